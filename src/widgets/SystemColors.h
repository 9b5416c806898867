#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The desktop's own colours under the role names the views use, taken from a
// widget's palette; never the colours of a terminal theme. Each view folder
// sets the strengths of its faded roles on top of these.
namespace SystemColors {

// Whether the palette's window is dark.
bool isDark(const QPalette& palette);

QColor label(const QPalette& palette);             // the window's text
QColor accent(const QPalette& palette);            // the selection's highlight
QColor controlBackground(const QPalette& palette); // behind fields and lists
QColor windowBackground(const QPalette& palette);

// Fixed hues, the same in both appearances, a little brighter on a dark window.
QColor red(const QPalette& palette);
// A shade darker than the usual orange on light windows, so that a title in
// it stays readable.
QColor orange(const QPalette& palette);
QColor blue(const QPalette& palette);

// The colour `amount` of the way from `from` to `to` (0 is `from`, 1 is `to`).
QColor mix(const QColor& from, const QColor& to, double amount);
// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

// Gives the widget's text (window text, button text and text roles) this colour.
void setTextColor(QWidget* widget, const QColor& color);
// Fills the widget's background with the colour.
void setBackground(QWidget* widget, const QColor& color);

} // namespace SystemColors
