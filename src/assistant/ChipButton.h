#pragma once

#include <QAbstractButton>

#include <functional>

// A small follow-up button: white text on a blue rounded rectangle. A click
// calls `action` once.
class ChipButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 6;
    static constexpr int cornerRadius = 6;

    ChipButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
