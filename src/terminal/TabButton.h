#pragma once

#include "session/SessionStatus.h"
#include "session/TerminalSession.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TerminalSession;

// One tab of the tab strip: a 180 × 26 rounded tab (with 1 px of room on
// each side) showing a close button while the pointer is over it, the
// session's status dot and its title, shortened in the middle. A click
// selects, the close button closes, and the tab is a drag source (the
// session's id as text) and a drop target for reordering.
class TabButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int tabWidth = 180;
    static constexpr int tabHeight = 26;
    static constexpr int outerPadding = 1;
    static constexpr int innerPadding = 6;
    static constexpr int closeSize = 16;
    static constexpr int dotDiameter = 6;

    explicit TabButton(TerminalSession* session, QWidget* parent = nullptr);

    TerminalSession* session() const { return m_session; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    bool isHovering() const { return m_isHovering; }

    // Run on a click outside the close button, and by the close button.
    std::function<void()> onSelect;
    std::function<void()> onClose;
    // Asked when text is dropped on the tab; true when the drop was taken.
    std::function<bool(const QString&)> onDrop;

    // The dot colour of a status in the tab strip: the status dot colour,
    // faint for an idle session.
    static QColor dotColor(const SessionStatus& status);

    QRect closeButtonRect() const;
    QRect tabRect() const;
    // The title as drawn, shortened in the middle to fit.
    QString shownTitle() const;
    // The tooltip's text as the user reads it: the title, " — ", the status.
    QString toolTipText() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    QRect titleRect() const;
    QFont titleFont() const;

    QPointer<TerminalSession> m_session;
    bool m_isActive = false;
    bool m_isHovering = false;
    bool m_pressedClose = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
};
