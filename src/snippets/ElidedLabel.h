#pragma once

#include <QLabel>

// A one-line plain-text label that never asks for more width than an ellipsis:
// text that does not fit ends in "…". text() stays the whole text, which the
// tooltip shows too.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
