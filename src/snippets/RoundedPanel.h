#pragma once

#include <QColor>
#include <QWidget>

// A box drawn as a rounded rectangle: a fill, and optionally an outline half
// a pixel wide. Its children are laid out inside it as usual.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    RoundedPanel(const QColor& fill, const QColor& stroke, double radius, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_stroke; // invalid: no outline
    double m_radius;
};
