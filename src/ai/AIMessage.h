#pragma once

#include <QString>

// One entry of a session's local conversation, shown by the panel and never
// sent to the model.
struct AIMessage
{
    enum class Role { user, assistant, system };

    Role role = Role::user;
    QString content;

    friend bool operator==(const AIMessage&, const AIMessage&) = default;
};

// One message of a chat request, sent as {"role": ..., "content": ...}.
struct AIMessage_API
{
    QString role;
    QString content;

    friend bool operator==(const AIMessage_API&, const AIMessage_API&) = default;
};
