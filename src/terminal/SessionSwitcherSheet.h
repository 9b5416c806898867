#pragma once

#include "session/SessionManagerViewModel.h"
#include "session/SessionStatus.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QListWidgetItem;
class TerminalSession;

// The open sessions of a window as a list, in tab order: each row with its
// status dot, title and status text, the active one with a checkmark.
// Choosing a row selects its session and closes the sheet; a row's "Close"
// (context menu or Delete) closes its session at once, and the sheet with
// the last one; dragging rows reorders the tabs. Everything goes through the
// session manager; the sheet keeps nothing of its own.
class SessionSwitcherSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SessionSwitcherSheet(SessionManagerViewModel* manager, QWidget* parent = nullptr);

    // "Connecting...", "Failed: <message>", "Reconnecting (n)..." and so on.
    static QString statusText(const SessionStatus& status);

    QListWidget* list() const { return m_list; }
    // The session shown in a row, or null.
    TerminalSession* sessionAt(int row) const;

    void chooseRow(int row);
    void closeRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleReload();
    void reload();
    QWidget* makeRow(TerminalSession* session, bool active);
    void showRowMenu(const QPoint& position);
    void rowsMoved(int first, int destination);

    QPointer<SessionManagerViewModel> m_manager;
    QListWidget* m_list = nullptr;
    QList<QPointer<TerminalSession>> m_rows;
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_reloadScheduled = false;
};
