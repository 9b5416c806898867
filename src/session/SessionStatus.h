#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

// Why a session that had been open is now closed. Only userInitiated (the
// user disconnected, closed the session or reconnected) and serverClosed
// (the channel or the local shell ended) are produced by the program today.
enum class DisconnectReason { userInitiated, networkLost, serverClosed, authFailure, timeout };

// The connection state of one session, with the short label and the colour
// every view shows for it. Two statuses are equal when they are the same
// case with equal payloads.
class SessionStatus
{
public:
    // In declaration order.
    enum class Kind { reconnecting, disconnected, failed, idle, connecting, connected };

    // Idle.
    SessionStatus() = default;

    static SessionStatus reconnecting(int attempt);
    static SessionStatus disconnected(DisconnectReason reason);
    static SessionStatus failed(const QString& message);
    static SessionStatus idle();
    static SessionStatus connecting();
    static SessionStatus connected();

    Kind kind() const { return m_kind; }
    // Payloads: meaningful only for their own case (0, userInitiated and
    // an empty text otherwise).
    int attempt() const { return m_attempt; }
    DisconnectReason reason() const { return m_reason; }
    QString message() const { return m_message; }

    // "Idle", "Connecting…", "Connected", "Reconnecting (3)…", "Disconnected",
    // "Failed". Neither the reason nor the failure message is part of it.
    QString label() const;
    // Orange while connecting or reconnecting, green when connected, red when
    // disconnected or failed, the palette's placeholder-text colour when idle.
    QColor color() const;

    friend bool operator==(const SessionStatus& a, const SessionStatus& b);
    friend bool operator!=(const SessionStatus& a, const SessionStatus& b) { return !(a == b); }

private:
    SessionStatus(Kind kind, int attempt, DisconnectReason reason, const QString& message);

    Kind m_kind = Kind::idle;
    int m_attempt = 0;
    DisconnectReason m_reason = DisconnectReason::userInitiated;
    QString m_message;
};

Q_DECLARE_METATYPE(SessionStatus)
