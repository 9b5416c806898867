#pragma once

#include <QLabel>

// The bold title at the top of a settings sheet, always plain text.
class SheetTitleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SheetTitleLabel(const QString& text = QString(), QWidget* parent = nullptr);
};
