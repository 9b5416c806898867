/*
 * Implements the session record. The constructor fixes the id, profile, initial title and creation
 * time, and each setter stores a value and signals only on a real change, through assignIfChanged.
 */
#include "session/TerminalSession.h"

#include "platform/Observable.h"
#include "platform/PathComponent.h"

// A null profile leaves the title empty instead of being dereferenced.
TerminalSession::TerminalSession(ConnectionProfilePtr profile, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_profile(std::move(profile))
    , m_title(m_profile ? initialTitle(*m_profile) : QString())
    , m_createdAt(QDateTime::currentDateTimeUtc())
{
}

TerminalSession::~TerminalSession() = default;

QString TerminalSession::initialTitle(const ConnectionProfile& profile)
{
    // Any auth type other than local gives user and host; user "root" on host "host1" yields
    // "root@host1".
    if (profile.authType() != AuthType::local)
        return profile.username() + QLatin1Char('@') + profile.host();
    const std::optional<QString> folder = profile.workingDirectory();
    // An empty folder string is treated like no folder.
    if (folder && !folder->isEmpty())
        return lastPathComponent(*folder);
    return QStringLiteral("Local Shell");
}

void TerminalSession::setStatus(const SessionStatus& status)
{
    if (assignIfChanged(m_status, status))
        Q_EMIT statusChanged(m_status);
}

void TerminalSession::setTitle(const QString& title)
{
    if (assignIfChanged(m_title, title))
        Q_EMIT titleChanged(m_title);
}

void TerminalSession::setCurrentDirectory(const std::optional<QString>& directory)
{
    if (assignIfChanged(m_currentDirectory, directory))
        Q_EMIT currentDirectoryChanged();
}

void TerminalSession::setConnectedAt(const std::optional<QDateTime>& at)
{
    if (assignIfChanged(m_connectedAt, at))
        Q_EMIT connectedAtChanged();
}
