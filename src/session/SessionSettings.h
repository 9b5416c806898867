#pragma once

#include <QString>

class UserDefaults;

// The user's settings that shape every session: how many lines of history a
// terminal keeps, how often an idle SSH connection sends a keep-alive, and
// whether the SSH agent of this computer is forwarded to servers. Absent or
// unreadable values read as the defaults; the Terminal settings tab writes
// them.
class SessionSettings
{
public:
    static inline const QString scrollbackLinesKey = QStringLiteral("terminalScrollbackLines");
    static inline const QString keepaliveIntervalKey = QStringLiteral("sshKeepaliveInterval");
    static inline const QString agentForwardingEnabledKey = QStringLiteral("sshAgentForwardingEnabled");

    static constexpr int defaultScrollbackLines = 10000;
    static constexpr int minimumScrollbackLines = 1000;
    static constexpr int maximumScrollbackLines = 50000;
    static constexpr int scrollbackStep = 1000;
    static constexpr int defaultKeepaliveInterval = 30;
    static constexpr bool defaultAgentForwardingEnabled = false;

    // Held within the offered range, so a hand-edited value can neither
    // empty the history nor take unbounded memory.
    static int scrollbackLines(const UserDefaults& defaults);
    // Seconds; 0 is off. A negative value counts as off.
    static int keepaliveInterval(const UserDefaults& defaults);
    static bool agentForwardingEnabled(const UserDefaults& defaults);
};
