/*
 * Sets up a bold, plain-text title label named "titleLabel" for sheets.
 */
#include "settings/SheetTitleLabel.h"

SheetTitleLabel::SheetTitleLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("titleLabel"));
    setTextFormat(Qt::PlainText);
    QFont titleFont = font();
    titleFont.setBold(true);
    setFont(titleFont);
    setText(text);
}
