/*
 * Builds the six session states through named factories that fill unused payloads with fixed
 * defaults, and maps each state to its display label and colour. Equality compares the kind first
 * and then only the payload that kind carries. So two disconnected statuses differ only by reason,
 * and the filler values of the other kinds never affect the result.
 */
#include "session/SessionStatus.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The fixed status colours, the same in light and dark surroundings.
const QColor orange(255, 149, 0);
const QColor red(255, 59, 48);
const QColor green(52, 199, 89);

} // namespace

SessionStatus::SessionStatus(Kind kind, int attempt, DisconnectReason reason,
                             const QString& message)
    : m_kind(kind)
    , m_attempt(attempt)
    , m_reason(reason)
    , m_message(message)
{
}

SessionStatus SessionStatus::reconnecting(int attempt)
{
    // Reason is only a filler here; equality ignores it for this kind, so reconnecting(3) equals
    // any other reconnecting(3).
    return SessionStatus(Kind::reconnecting, attempt, DisconnectReason::userInitiated, QString());
}

SessionStatus SessionStatus::disconnected(DisconnectReason reason)
{
    return SessionStatus(Kind::disconnected, 0, reason, QString());
}

SessionStatus SessionStatus::failed(const QString& message)
{
    return SessionStatus(Kind::failed, 0, DisconnectReason::userInitiated, message);
}

SessionStatus SessionStatus::idle()
{
    return SessionStatus();
}

SessionStatus SessionStatus::connecting()
{
    return SessionStatus(Kind::connecting, 0, DisconnectReason::userInitiated, QString());
}

SessionStatus SessionStatus::connected()
{
    return SessionStatus(Kind::connected, 0, DisconnectReason::userInitiated, QString());
}

QString SessionStatus::label() const
{
    switch (m_kind) {
    case Kind::reconnecting:
        return QStringLiteral("Reconnecting (") + QString::number(m_attempt) + QStringLiteral(")\u2026");
    case Kind::disconnected:
        return QStringLiteral("Disconnected");
    case Kind::failed:
        return QStringLiteral("Failed");
    case Kind::idle:
        return QStringLiteral("Idle");
    case Kind::connecting:
        return QStringLiteral("Connecting\u2026");
    case Kind::connected:
        return QStringLiteral("Connected");
    }
    // Reached only if m_kind holds a value outside the six enumerators, since each case above
    // returns.
    return QString();
}

QColor SessionStatus::color() const
{
    switch (m_kind) {
    case Kind::reconnecting:
    case Kind::connecting:
        return orange;
    case Kind::disconnected:
    case Kind::failed:
        return red;
    case Kind::connected:
        return green;
    case Kind::idle:
        break;
    }
    // The counterpart of a tertiary label: dimmer than any text around it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::PlaceholderText);
    // Without a QGuiApplication instance there is no palette to ask, so a fixed mid grey is
    // returned instead.
    return QColor(128, 128, 128);
}

bool operator==(const SessionStatus& a, const SessionStatus& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case SessionStatus::Kind::reconnecting:
        return a.m_attempt == b.m_attempt;
    case SessionStatus::Kind::disconnected:
        return a.m_reason == b.m_reason;
    case SessionStatus::Kind::failed:
        return a.m_message == b.m_message;
    case SessionStatus::Kind::idle:
    case SessionStatus::Kind::connecting:
    case SessionStatus::Kind::connected:
        break;
    }
    return true;
}
