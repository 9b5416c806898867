#pragma once

#include "vt/VtTypes.h"

#include <QByteArray>
#include <QString>
#include <Qt>

#include <optional>

// Turns a key press into what the terminal sends for it, xterm's way: a key
// that is not a character (left to the engine, which knows the modes that
// change its bytes), a control byte for Ctrl with a key, or text. Shortcuts
// of the view itself (copy, paste, find, scrolling) are not keys here; the
// text a paste sends is made here too.
class TerminalKeyEncoder
{
public:
    struct Encoded
    {
        enum class Kind { None, Key, Bytes, Text };
        Kind kind = Kind::None;
        vt::Key key = vt::Key::Enter;    // Kind::Key
        uint8_t modifiers = vt::NoModifier; // Kind::Key and Kind::Text
        QByteArray bytes;                // Kind::Bytes
        QString text;                    // Kind::Text
    };

    static Encoded encode(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    static uint8_t modifiers(Qt::KeyboardModifiers modifiers);

    // The key that is not a character, or nothing.
    static std::optional<vt::Key> specialKey(int key, bool keypad);
    // The control byte xterm sends for Ctrl with this key, or -1.
    static int controlByte(int key);
    // The bytes a paste of `text` sends: line breaks as Return, no ESC, and
    // the bracketed-paste markers around it when the program asked for them.
    static QByteArray paste(QString text, bool bracketed);
};
