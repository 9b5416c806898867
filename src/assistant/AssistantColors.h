#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The system colours and text styles of the assistant views, taken from a
// widget's palette: the faded roles a little stronger on a dark window.
namespace AssistantColors {

// The label colour at the secondary strength.
QColor secondaryLabel(const QPalette& palette);
// The faint fill behind previews and buttons.
QColor quaternaryFill(const QPalette& palette);
// Hairlines and outlines.
QColor separator(const QPalette& palette);

// Text styles relative to the widget's own font.
QFont caption(const QFont& base);     // smaller
QFont subheadline(const QFont& base); // a little smaller
QFont headline(const QFont& base);    // body size, semibold
QFont title2(const QFont& base);      // larger
QFont monospaced(const QFont& base);  // body size, fixed pitch

} // namespace AssistantColors
