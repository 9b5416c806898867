#pragma once

#include "session/SessionStatus.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// One row of the sidebar: an icon, a title over a smaller secondary subtitle
// (elided in the middle), and at the trailing end the status dot of the
// window's sessions on it. While the pointer is over the row the dot gives
// way to a play button that connects.
class SidebarConnectionRow : public QWidget
{
    Q_OBJECT
public:
    SidebarConnectionRow(const QString& title, const QString& subtitle, const QIcon& icon,
                         const std::optional<SessionStatus>& status, std::function<void()> onConnect,
                         QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    std::optional<SessionStatus> status() const { return m_status; }
    bool isHovering() const { return m_isHovering; }
    void setHovering(bool hovering);
    // A selected row shows its texts and dot in the selection's colours.
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QToolButton* connectButton() const { return m_connectButton; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Dot;
    void updateTrailing();
    void elide();
    void updateColors();

    QString m_title;
    QString m_subtitle;
    std::optional<SessionStatus> m_status;
    std::function<void()> m_onConnect;
    bool m_isHovering = false;
    bool m_isSelected = false;
    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel;
    Dot* m_dot;
    QToolButton* m_connectButton;
};
