#pragma once

#include <QString>

#include <optional>

// What one assistant request is about, gathered from the session when the
// request starts.
struct AIContext
{
    std::optional<QString> userPrompt;     // what the user typed, or a fixed request
    std::optional<QString> selectedText;   // the terminal selection it is about
    // The terminal lines the selection was taken from: it is redacted as
    // part of them, so a selection that cuts a label off still loses the
    // value. Carried, not sent.
    std::optional<QString> selectionSource;
    QString recentOutput;                  // the newest lines of the terminal
    std::optional<QString> currentCommand; // what stands on the prompt line, not run yet
    QString profileHost;                   // "user@host"; carried, not sent

    friend bool operator==(const AIContext&, const AIContext&) = default;
};
