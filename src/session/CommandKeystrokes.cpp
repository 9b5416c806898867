#include "session/CommandKeystrokes.h"

#include <algorithm>
#include <iterator>

namespace {

// Characters a terminal driver acts on before the program reads them.
constexpr char16_t untypeableCharacters[] = {
    0x00, // NUL: no shell keeps it in a line
    0x03, // Ctrl+C: interrupt
    0x11, // Ctrl+Q: start output
    0x13, // Ctrl+S: stop output
    0x14, // Ctrl+T: status request (BSD)
    0x19, // Ctrl+Y: delayed suspend (BSD)
    0x1A, // Ctrl+Z: suspend
    0x1C, // Ctrl+\: quit
};

// The end marker of a bracketed paste in its 7-bit and 8-bit forms, and the
// text each leaves when cut down.
struct PasteEnd
{
    QStringView marker;
    QStringView text;
};
constexpr PasteEnd pasteEnds[] = {
    {u"\x1b[201~", u"[201~"},
    {u"\u009b201~", u"201~"},
};

QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

const QByteArray CommandKeystrokes::pasteStart = QByteArrayLiteral("\x1b[200~");
const QByteArray CommandKeystrokes::pasteEnd = QByteArrayLiteral("\x1b[201~");

bool CommandKeystrokes::untypeable(QChar character)
{
    return std::find(std::begin(untypeableCharacters), std::end(untypeableCharacters),
                     character.unicode())
        != std::end(untypeableCharacters);
}

bool CommandKeystrokes::isTypeable(const QString& text)
{
    return std::none_of(text.begin(), text.end(), untypeable);
}

bool CommandKeystrokes::isControl(QChar character)
{
    return character.unicode() < 0x20 || character.unicode() == 0x7F;
}

QString CommandKeystrokes::withoutPasteEnd(QString text)
{
    // Cutting one marker may join its neighbours into a new one: repeat.
    bool cut = true;
    while (cut) {
        cut = false;
        for (const PasteEnd& end : pasteEnds) {
            if (text.contains(end.marker)) {
                text.replace(end.marker.toString(), end.text.toString());
                cut = true;
            }
        }
    }
    return text;
}

QString CommandKeystrokes::asTyped(const QString& command)
{
    return withLineFeeds(command);
}

std::optional<QByteArray> CommandKeystrokes::encode(const QString& command, bool bracketedPaste,
                                                    Ending ending)
{
    const QString text = withLineFeeds(command);
    if (!isTypeable(text))
        return std::nullopt;
    const bool run = ending == Ending::run;
    // Line breaks of a command that is run end its lines, as typed.
    const bool literal = std::any_of(text.begin(), text.end(), [run](QChar character) {
        return isControl(character) && !(run && character == QLatin1Char('\n'));
    });

    QByteArray keys;
    if (!literal) {
        keys = text.toUtf8();
    } else if (bracketedPaste) {
        // Taken as text up to the end marker, which the text cannot hold.
        // A line break goes as the Return a paste sends.
        QString pasted = withoutPasteEnd(text);
        pasted.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        keys = pasteStart + pasted.toUtf8() + pasteEnd;
    } else {
        QString typed;
        for (const QChar character : text) {
            if (character == QLatin1Char('\n')) {
                if (!run)
                    return std::nullopt; // it would run the lines before it
            } else if (isControl(character)) {
                typed += QChar(quoteNext);
            }
            typed += character;
        }
        keys = typed.toUtf8();
    }
    if (run)
        keys += '\n';
    return keys;
}
