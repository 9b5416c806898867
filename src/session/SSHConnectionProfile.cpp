#include "session/SSHConnectionProfile.h"

#include "model/ConnectionProfile.h"

SSHConnectionProfile SSHConnectionProfile::fromProfile(const ConnectionProfile& profile)
{
    SSHConnectionProfile result;
    result.host = profile.host();
    result.port = int(profile.port());
    result.hostKeyFingerprint = profile.hostKeyFingerprint();
    result.hostKeyTrusted = profile.hostKeyTrusted();
    return result;
}

std::optional<QString> SSHConnectionProfile::expectedFingerprint() const
{
    if (hostKeyTrusted && hostKeyFingerprint && !hostKeyFingerprint->isEmpty())
        return hostKeyFingerprint;
    return std::nullopt;
}
