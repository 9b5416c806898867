#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QToolButton;
class QWidget;

// The line symbols of the snippet views, drawn from paths so they look the
// same with or without an icon theme.
namespace SnippetSymbol {

enum class Name {
    prompt,             // the search row's mark: a shell prompt
    xmarkCircleFill,    // clears a search
    magnifyingGlass,    // the manager's filter
    textMagnifier,      // nothing found
    chevronSquare,      // a palette row's tile
    plus,
    textBadgePlus,      // snippets as such
    pencil,
    trash,
    curlyBraces,        // placeholders
};

// The symbol in a square of `size` logical pixels.
QPixmap pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A borderless button showing the symbol, named by `help` for assistive
// technology and its tooltip (no tooltip when `help` is empty).
QToolButton* button(Name name, int size, const QColor& color, const QString& help, QWidget* parent);

} // namespace SnippetSymbol
