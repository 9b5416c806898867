#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <functional>

// A plain container that draws a filled rounded rectangle behind its
// children, in a colour worked out from its palette each time it paints (so
// it follows a change of appearance).
class FilledPanel : public QWidget
{
    Q_OBJECT
public:
    using Fill = std::function<QColor(const QPalette&)>;

    FilledPanel(Fill fill, qreal cornerRadius, QWidget* parent = nullptr);

    QColor fillColor() const { return m_fill(palette()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
    qreal m_cornerRadius;
};
