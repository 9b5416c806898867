#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The fixed system colours and text styles of the assistant views, taken
// from a widget's palette: the same hue in both appearances, a little
// brighter on a dark window. Never the colours of a terminal theme.
namespace AssistantColors {

// Whether the palette's window is dark.
bool isDark(const QPalette& palette);

QColor red(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor blue(const QPalette& palette);
// The label colour at the secondary strength.
QColor secondaryLabel(const QPalette& palette);
// The faint fill behind previews and buttons.
QColor quaternaryFill(const QPalette& palette);
// Hairlines and outlines.
QColor separator(const QPalette& palette);

// Gives the widget's text (window text and text roles) this colour.
void setTextColor(QWidget* widget, const QColor& color);

// Text styles relative to the widget's own font.
QFont caption(const QFont& base);     // smaller
QFont subheadline(const QFont& base); // a little smaller
QFont headline(const QFont& base);    // body size, semibold
QFont title2(const QFont& base);      // larger
QFont monospaced(const QFont& base);  // body size, fixed pitch

} // namespace AssistantColors
