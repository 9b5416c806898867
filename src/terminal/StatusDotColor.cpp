/*
 * Maps each status kind to a fixed RGB dot colour; idle leaves the switch and takes the colour
 * returned after it.
 */
#include "terminal/StatusDotColor.h"

#include "session/SessionStatus.h"

QColor statusDotColor(const SessionStatus& status)
{
    switch (status.kind()) {
    case SessionStatus::Kind::connected:
        return QColor(52, 199, 89);
    case SessionStatus::Kind::connecting:
    case SessionStatus::Kind::reconnecting:
        return QColor(255, 204, 0);
    case SessionStatus::Kind::disconnected:
    case SessionStatus::Kind::failed:
        return QColor(255, 59, 48);
    case SessionStatus::Kind::idle:
        break;
    }
    return QColor(142, 142, 147);
}
