/*
 * Maps a Qt key press to one of the encoder's outcomes, tried in a fixed order: a key that is not
 * a character, then a control byte when Ctrl is held, then the press's printable text. An Encoded
 * left at Kind::None means the press sends nothing. modifiers() turns Qt's flags into the vt bit
 * set carried by the Key and Text kinds. paste() works on its own: it turns line breaks into
 * Return, removes ESC and can wrap the UTF-8 in the bracketed-paste markers.
 */
#include "vt/TerminalKeyEncoder.h"

uint8_t TerminalKeyEncoder::modifiers(Qt::KeyboardModifiers modifiers)
{
    uint8_t result = vt::NoModifier;
    if (modifiers & Qt::ShiftModifier)
        result |= vt::ShiftModifier;
    if (modifiers & Qt::AltModifier)
        result |= vt::AltModifier;
    if (modifiers & Qt::ControlModifier)
        result |= vt::ControlModifier;
    return result;
}

std::optional<vt::Key> TerminalKeyEncoder::specialKey(int key, bool keypad)
{
    // Keypad keys are looked up first so that keypad Enter and the four operators get keys of
    // their own; any other keypad key falls through to the main table or to text.
    if (keypad) {
        switch (key) {
        case Qt::Key_Enter: return vt::Key::KeypadEnter;
        case Qt::Key_Asterisk: return vt::Key::KeypadMultiply;
        case Qt::Key_Plus: return vt::Key::KeypadPlus;
        case Qt::Key_Minus: return vt::Key::KeypadMinus;
        case Qt::Key_Slash: return vt::Key::KeypadDivide;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vt::Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vt::Key::Tab;
    case Qt::Key_Backspace: return vt::Key::Backspace;
    case Qt::Key_Escape: return vt::Key::Escape;
    case Qt::Key_Up: return vt::Key::Up;
    case Qt::Key_Down: return vt::Key::Down;
    case Qt::Key_Left: return vt::Key::Left;
    case Qt::Key_Right: return vt::Key::Right;
    case Qt::Key_Insert: return vt::Key::Insert;
    case Qt::Key_Delete: return vt::Key::Delete;
    case Qt::Key_Home: return vt::Key::Home;
    case Qt::Key_End: return vt::Key::End;
    case Qt::Key_PageUp: return vt::Key::PageUp;
    case Qt::Key_PageDown: return vt::Key::PageDown;
    default: break;
    }
    // Qt numbers F1 to F24 one after another, so Key_F5 gives functionKey(5).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vt::functionKey(key - Qt::Key_F1 + 1);
    return std::nullopt;
}

int TerminalKeyEncoder::controlByte(int key)
{
    // Qt reports letters with uppercase codes, so Ctrl+C gives Key_C - Key_A + 1 = 3, whatever the
    // Shift state.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return (key - Qt::Key_A + 1);
    // Several keys share a byte here, as they do in xterm, so Ctrl with a digit still works on
    // layouts without the punctuation.
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2: return 0x00;
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return 0x1b;
    case Qt::Key_Backslash:
    case Qt::Key_4: return 0x1c;
    case Qt::Key_BracketRight:
    case Qt::Key_5: return 0x1d;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return 0x1e;
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_7: return 0x1f;
    case Qt::Key_8: return 0x7f;
    default: return -1;
    }
}

TerminalKeyEncoder::Encoded TerminalKeyEncoder::encode(int key, Qt::KeyboardModifiers mods, const QString& text)
{
    Encoded result;
    // Special keys are checked before the control bytes, so Ctrl+Up stays a modified Up and is
    // never read as a byte.
    if (const std::optional<vt::Key> special = specialKey(key, mods & Qt::KeypadModifier)) {
        result.kind = Encoded::Kind::Key;
        result.key = *special;
        result.modifiers = modifiers(mods);
        // Qt reports Shift+Tab as Key_Backtab, and the table maps it to Tab; the Shift bit is
        // added so the engine still sees a shifted Tab, whether or not Qt left Shift in the
        // modifiers.
        if (key == Qt::Key_Backtab)
            result.modifiers |= vt::ShiftModifier;
        return result;
    }
    const bool alt = mods & Qt::AltModifier;
    if (mods & Qt::ControlModifier) {
        const int byte = controlByte(key);
        if (byte >= 0) {
            result.kind = Encoded::Kind::Bytes;
            // Alt puts ESC before the control byte, so Alt+Ctrl+C sends ESC and then 3.
            if (alt)
                result.bytes.append('\x1b');
            result.bytes.append(char(byte));
            return result;
        }
    }
    // Text that starts with a control character or DEL (a Ctrl combination with no entry in the
    // table, for example) is dropped, and the result stays Kind::None.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f) {
        result.kind = Encoded::Kind::Text;
        result.text = text;
        // Only the Alt bit is kept for text; Shift and Ctrl are not carried with it.
        result.modifiers = alt ? vt::AltModifier : vt::NoModifier;
    }
    return result;
}

QByteArray TerminalKeyEncoder::paste(QString text, bool bracketed)
{
    // No ESC may reach the program from a paste: it could end bracketed
    // paste early and have the rest run as typed commands.
    text.remove(QChar(0x1b));
    // CRLF has to be handled before a lone LF: "a\r\nb" becomes "a\rb", but with the other order
    // it would become "a\r\rb", two Returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QByteArray bytes = text.toUtf8();
    if (bracketed)
        bytes = QByteArray("\x1b[200~") + bytes + QByteArray("\x1b[201~");
    return bytes;
}
