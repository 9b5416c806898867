#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

// Two panes with a draggable divider between them, side by side or stacked.
// The share of the first pane is owned by the caller (a pointer to its
// value): layout never changes it, so a share clamped while the window is
// small shows again when it grows; only a drag of the divider writes it.
// Every multi-pane layout of a window is built from these.
class StableSplitView : public QWidget
{
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };

    // `fraction` must outlive the view. `first` and `second` become children.
    StableSplitView(Axis axis, double* fraction, double minimumPaneLength, QWidget* first, QWidget* second,
                    QWidget* parent = nullptr);

    Axis axis() const { return m_axis; }
    double fraction() const { return *m_fraction; }
    double minimumPaneLength() const { return m_minimumPaneLength; }
    QWidget* first() const { return m_first; }
    QWidget* second() const { return m_second; }

    // The length along the axis left to the panes, and the share they show.
    double availableLength() const;
    double shownFraction() const;
    // The divider strip, in this view's coordinates.
    QRect dividerRect() const;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A drag of the divider wrote a new share.
    void fractionDragged(double fraction);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutPanes();
    double lengthAlongAxis() const;
    double along(const QPointF& point) const;

    const Axis m_axis;
    double* const m_fraction;
    const double m_minimumPaneLength;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    std::optional<double> m_dragStartFraction;
    std::optional<double> m_dragOrigin;
};
