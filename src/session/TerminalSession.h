#pragma once

#include "model/ConnectionProfile.h"
#include "session/SessionStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The record of one open session (one tab): the profile it was opened with,
// its connection status, the tab title, the shell's current directory and
// when it was created and last connected. The session's controller is the
// only writer of the changeable fields; every setter stores the value and
// emits its change signal only when the value differs from the old one.
class TerminalSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    // A new session for the profile: a new random id, status idle, the title
    // from the profile, no current directory, created now, never connected.
    explicit TerminalSession(ConnectionProfilePtr profile, QObject* parent = nullptr);
    ~TerminalSession() override;

    // The title a new session gets for the profile: the folder's name for a
    // local shell opened at a folder, "user@host" for a server (no port),
    // "Local Shell" for a local shell without a folder.
    static QString initialTitle(const ConnectionProfile& profile);

    QUuid id() const { return m_id; }
    ConnectionProfilePtr profile() const { return m_profile; }
    SessionStatus status() const { return m_status; }
    QString title() const { return m_title; }
    std::optional<QString> currentDirectory() const { return m_currentDirectory; }
    QDateTime createdAt() const { return m_createdAt; }
    std::optional<QDateTime> connectedAt() const { return m_connectedAt; }

    void setStatus(const SessionStatus& status);
    void setTitle(const QString& title);
    void setCurrentDirectory(const std::optional<QString>& directory);
    void setConnectedAt(const std::optional<QDateTime>& at);

Q_SIGNALS:
    void statusChanged(const SessionStatus& status);
    void titleChanged(const QString& title);
    void currentDirectoryChanged();
    void connectedAtChanged();

private:
    const QUuid m_id;
    const ConnectionProfilePtr m_profile;
    SessionStatus m_status;
    QString m_title;
    std::optional<QString> m_currentDirectory;
    const QDateTime m_createdAt;
    std::optional<QDateTime> m_connectedAt;
};
