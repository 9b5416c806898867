#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

// The keystrokes that type a command at a shell's prompt so that the line
// editor takes every character of it as text: a tab is not completion, an
// ESC or a Ctrl+letter is not an editing key. Plain text goes as it stands.
// A command holding a control character goes as a bracketed paste when the
// shell has turned bracketed paste on, else with each control character
// quoted by Ctrl+V (readline's and zsh's quoted-insert, and the terminal
// driver's literal-next in a shell that reads whole lines), which works in
// every shell that edits its own line or lets the terminal driver do it.
// Some characters cannot be typed at all: the terminal driver acts on them
// (a signal, stopping output) before any program reads them, in a paste or
// after Ctrl+V alike.
class CommandKeystrokes
{
public:
    // What follows the command: nothing (it stands at the prompt to be
    // edited) or a line feed that runs it.
    enum class Ending { none, run };

    // Line breaks (CR, LF, CR LF) are line ends: a command that holds one,
    // typed with Ending::none, needs bracketed paste, or a line of it would
    // run. The keystrokes, or none when the command holds a character that
    // cannot be typed (untypeable()) or, without bracketed paste, a line
    // break to be kept at the prompt.
    static std::optional<QByteArray> encode(const QString& command, bool bracketedPaste,
                                            Ending ending);
    // The command as the shell receives it from encode(): each line break
    // (CR, LF or CR LF) a line feed. What is checked before it runs.
    static QString asTyped(const QString& command);

    // A character that no keystroke can deliver as text: NUL (no shell keeps
    // it in a line), and the characters a terminal driver acts on by default
    // whatever the program reading asked for (interrupt, quit, suspend,
    // stop and start output, and BSD's delayed suspend and status request).
    static bool untypeable(QChar character);
    // The text holds no untypeable character.
    static bool isTypeable(const QString& text);
    // A character the line editor acts on instead of inserting it: the C0
    // controls and DEL, line breaks included.
    static bool isControl(QChar character);
    // The bracketed-paste end marker, and its 8-bit form, cut down to
    // their text, until none is left (so no paste ends early).
    static QString withoutPasteEnd(QString text);

    static constexpr char quoteNext = 0x16; // Ctrl+V
    static const QByteArray pasteStart;     // ESC [ 200 ~
    static const QByteArray pasteEnd;       // ESC [ 201 ~
};
