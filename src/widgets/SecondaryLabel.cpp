/*
 * Makes a word-wrapped label whose text colour is taken from its palette's placeholder colour.
 */
#include "widgets/SecondaryLabel.h"

#include <QPalette>

SecondaryLabel::SecondaryLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    setPalette(colours);
}
