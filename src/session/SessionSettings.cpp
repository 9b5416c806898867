/*
 * Reads the session settings from the defaults, falling back to a default and clamping each number
 * into its range.
 */
#include "session/SessionSettings.h"

#include "platform/UserDefaults.h"

#include <algorithm>

int SessionSettings::scrollbackLines(const UserDefaults& defaults)
{
    const qint64 value = defaults.intValue(scrollbackLinesKey, defaultScrollbackLines);
    // Example: a stored 200 reads as 1000, and 80000 reads as 50000.
    return int(std::clamp<qint64>(value, minimumScrollbackLines, maximumScrollbackLines));
}

int SessionSettings::keepaliveInterval(const UserDefaults& defaults)
{
    const qint64 value = defaults.intValue(keepaliveIntervalKey, defaultKeepaliveInterval);
    // At most a day: beyond that nothing idles out anyway.
    return int(std::clamp<qint64>(value, 0, 24 * 60 * 60));
}

bool SessionSettings::agentForwardingEnabled(const UserDefaults& defaults)
{
    return defaults.boolValue(agentForwardingEnabledKey, defaultAgentForwardingEnabled);
}
