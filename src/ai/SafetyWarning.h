#pragma once

#include <QString>

enum class SafetyLevel { warning, danger };

// A command held back before it runs, with why.
struct SafetyWarning
{
    QString command;
    SafetyLevel level = SafetyLevel::warning;
    QString reason;

    friend bool operator==(const SafetyWarning&, const SafetyWarning&) = default;
};
