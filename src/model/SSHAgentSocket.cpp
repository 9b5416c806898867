/*
 * Reads the agent socket path from the environment, decoding it as a file name.
 */
#include "model/SSHAgentSocket.h"

#include <QFile>

#include <cstdlib>

std::optional<QString> sshAgentSocketPath()
{
    const char* value = std::getenv("SSH_AUTH_SOCK");
    if (!value)
        return std::nullopt;
    return QFile::decodeName(QByteArray(value));
}
