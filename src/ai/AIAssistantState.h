#pragma once

#include <QString>
#include <QStringList>

// What a session's assistant views show. Two states are equal when they have
// the same kind and the same payload.
struct AIAssistantState
{
    enum class Kind { idle, loading, streaming, result, error };

    Kind kind = Kind::idle;
    // streaming: the answer so far; result: the final answer; error: the message.
    QString text;
    // result: the commands found in the answer, in order.
    QStringList commands;

    static AIAssistantState idle() { return {}; }
    static AIAssistantState loading() { return {Kind::loading, {}, {}}; }
    static AIAssistantState streaming(const QString& partial) { return {Kind::streaming, partial, {}}; }
    static AIAssistantState result(const QString& text, const QStringList& commands)
    {
        return {Kind::result, text, commands};
    }
    static AIAssistantState error(const QString& message) { return {Kind::error, message, {}}; }

    bool isBusy() const { return kind == Kind::loading || kind == Kind::streaming; }

    friend bool operator==(const AIAssistantState&, const AIAssistantState&) = default;
};
