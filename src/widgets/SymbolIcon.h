#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QToolButton;
class QWidget;

// The small line symbols of the app, drawn from paths so they
// look the same with or without an icon theme and take the palette's colour.
class SymbolIcon
{
public:
    enum class Name {
        terminal,
        plus,
        xmark,
        serverRack,
        rectangle,
        rectangleSplit2x1,
        rectangleSplit1x2,
        rectangleSplit2x2,
        arrowDownToLine,
        checkmark,
        textBadgePlus,
        gearshape,
        paintpalette,
        sparkles,
        key,
        // The assistant's.
        playFill,
        textInsert,
        docOnDoc,
        ellipsisCircle,
        trash,
        textAlignLeft,
        questionmarkBubble,
        wrenchAndScrewdriver,
        textCursor,
        checkmarkShield,
        wandAndStars,
        arrowUpCircleFill,
        exclamationmarkTriangle,
        exclamationmarkTriangleFill,
        xmarkCircleFill,
        exclamationmarkCircleFill,
        infoCircle,
        textMagnifyingglass,
        listBulletRectangle,
        shieldLefthalfFilled,
        // The snippet views'.
        prompt,                 // a shell prompt: the palette's search row
        magnifyingGlass,        // the manager's filter
        docTextMagnifyingglass, // nothing found
        chevronSquare,          // a palette row's tile
        pencil,
        curlyBraces,            // placeholders
    };

    // The symbol in a square of `size` logical pixels, in `color`.
    static QPixmap pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
    // The symbol at the usual sizes; the disabled mode is drawn faded.
    static QIcon icon(Name name, const QColor& color);
    // A borderless button showing the symbol at `size`, named by `help` for
    // assistive technology and its tooltip (no tooltip when `help` is empty).
    static QToolButton* button(Name name, int size, const QColor& color, const QString& help, QWidget* parent);
};
