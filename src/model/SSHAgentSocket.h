#pragma once

#include <QString>

#include <optional>

// The value of SSH_AUTH_SOCK in this process's environment, unchanged (an
// empty value gives an empty text), or none when the variable is not set.
// Nothing else is checked.
std::optional<QString> sshAgentSocketPath();
