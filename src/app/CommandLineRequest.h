#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line, in a form that can
// travel to the running instance:
//
//   brisvane                       open a window
//   brisvane DIR...                open a local shell tab at each folder
//   brisvane --new-tab DIR...      a local shell in a new tab at the first folder
//   brisvane --new-window DIR...   a local shell in a new window at the first folder
//
// Folders may be given as paths (relative ones are taken from the caller's
// working directory) or as file:// URLs. A folder only ever becomes a
// shell's working directory.
struct CommandLineParseResult;

class CommandLineRequest
{
public:
    enum class Action {
        openWindow,  // no folder named: a new window
        openFolders, // folders opened with the program: one tab each
        newTab,      // the file manager's "new tab" action
        newWindow,   // the file manager's "new window" action
    };

    // Bounds on what a request may carry (also what the channel accepts).
    static constexpr int maxFolders = 256;
    static constexpr int maxPathLength = 4096;

    Action action = Action::openWindow;
    QStringList folders; // absolute, cleaned paths, in the given order

    // Reads the program's arguments (the program name first, as
    // QCoreApplication::arguments() gives them).
    static CommandLineParseResult parse(const QStringList& arguments, const QString& workingDirectory);

    // The reason the request cannot be served here, or none: a folder action
    // or folders opened with the program need at least one existing folder.
    std::optional<QString> validate() const;

    // The request as one JSON object, and back. fromJson refuses anything
    // that is not exactly such an object within the bounds above.
    QByteArray toJson() const;
    static std::optional<CommandLineRequest> fromJson(const QByteArray& json);

    static QString actionName(Action action);

    friend bool operator==(const CommandLineRequest&, const CommandLineRequest&) = default;
};

// The outcome of reading the arguments.
struct CommandLineParseResult
{
    std::optional<CommandLineRequest> request; // set when the arguments made sense
    QString message;                           // help text, or the reason they did not
    int exitCode = 0;                          // for the process when there is no request
};

Q_DECLARE_METATYPE(CommandLineRequest)
