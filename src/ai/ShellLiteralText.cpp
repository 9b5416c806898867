/*
 * Works out the text that echo, printf, cat or tee write when their words alone settle it, and
 * decodes bash's backslash escapes for that text. decodedEscapes turns an escaped text into the
 * characters it stands for. literalOutput reads one SimpleCommand by echo's or printf's rules, or
 * gives back the here-document text of a bare cat or tee. The list overload strings the outputs of
 * several commands together as a substitution would give them. A null string throughout means the
 * output is not literal text.
 */
#include "ai/ShellSyntax.h"

#include "ai/ShellCommandLines.h"

#include <QStringList>

#include <algorithm>
#include <utility>

// The text echo and printf write, and bash's backslash escapes.
namespace shell_reading {

// Runs without a backslash are copied whole, and each backslash takes the character after it as
// its escape. With `echoOctal`, a leading 0 in \0NNN is not one of the three octal digits. When
// `stop` is given, \c ends the text there and sets it; without it, \c makes the next character a
// control character. A backslash at the very end is kept as it is.
QString decodedEscapes(QStringView text, bool echoOctal, bool* stop)
{
    if (stop)
        *stop = false;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // Up to `most` digits of `base` from `i`; `i` ends after them.
    const auto number = [&](qsizetype& i, int base, int most) {
        uint value = 0;
        int digits = 0;
        while (i < n && digits < most) {
            // Letters a to f count in either case in base 16: with most 2, "4Fz" gives 0x4F and
            // leaves i at z.
            const int digit = QChar(text[i]).digitValue() >= 0 && QChar(text[i]).digitValue() < base
                ? QChar(text[i]).digitValue()
                : (base == 16 && QChar(text[i]).isLetter() && text[i].toLower() >= QLatin1Char('a')
                           && text[i].toLower() <= QLatin1Char('f')
                       ? text[i].toLower().unicode() - 'a' + 10
                       : -1);
            if (digit < 0)
                break;
            value = value * uint(base) + uint(digit);
            ++i;
            ++digits;
        }
        return std::pair<uint, int>{value, digits};
    };
    for (qsizetype i = 0; i < n;) {
        if (text[i] != QLatin1Char('\\') || i + 1 == n) {
            // The text up to the next backslash goes in at once.
            qsizetype end = text.indexOf(QLatin1Char('\\'), i + 1);
            end = end < 0 ? n : end;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        const QChar e = text[i + 1];
        i += 2;
        switch (e.unicode()) {
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 'e': case 'E': out += QChar(27); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'v': out += QChar(11); break;
        case '\\': case '\'': case '"': case '?': out += e; break;
        case 'c':
            if (stop) {
                *stop = true;
                return out;
            }
            if (i < n) // a control character: \cA is 1
                out += QChar(text[i++].unicode() & 0x1f);
            break;
        case 'x': case 'u': case 'U': {
            const auto [value, digits] = number(i, 16, e == QLatin1Char('x') ? 2 : e == QLatin1Char('u') ? 4 : 8);
            if (digits == 0) {
                out += QLatin1Char('\\');
                out += e;
            } else if (value > 0xffff) {
                const char32_t code = char32_t(std::min<uint>(value, 0x10ffff));
                out += QString::fromUcs4(&code, 1);
            } else {
                out += QChar(char16_t(value));
            }
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                // \NNN; echo writes \0NNN.
                qsizetype from = i - 1;
                if (echoOctal && e == QLatin1Char('0'))
                    from = i;
                const auto [value, digits] = number(from, 8, 3);
                i = from;
                out += QChar(char16_t(value & 0xff));
                (void)digits;
            } else {
                out += QLatin1Char('\\');
                out += e;
            }
        }
    }
    return out;
}

QString literalOutput(const SimpleCommand& command)
{
    // Leading assignments (X=1 echo hi) are skipped. A command of nothing but assignments, or one
    // that starts with a redirection, writes no literal text.
    size_t first = 0;
    while (first < command.words.size() && !command.words[first].isRedirect
           && isAssignment(command.words[first].text))
        ++first;
    if (first == command.words.size() || command.words[first].isRedirect)
        return {};
    const QString name = ShellCommandLines::baseName(command.words[first].text);
    if (name != QLatin1String("echo") && name != QLatin1String("printf") && name != QLatin1String("cat")
        && name != QLatin1String("tee"))
        return {};
    // Only the words before the first redirection are its arguments.
    size_t end = first;
    while (end < command.words.size() && !command.words[end].isRedirect)
        ++end;
    if (name == QLatin1String("echo")) {
        // Escapes are decoded as sh's echo does, whether or not -e asks.
        size_t i = first + 1;
        bool newline = true;
        // Only words of n, e and E are its options; any other is printed.
        const auto isEchoOption = [](const QString& word) {
            if (word.size() < 2 || word[0] != QLatin1Char('-'))
                return false;
            for (qsizetype k = 1; k < word.size(); ++k) {
                if (word[k] != QLatin1Char('n') && word[k] != QLatin1Char('e') && word[k] != QLatin1Char('E'))
                    return false;
            }
            return true;
        };
        while (i < end && isEchoOption(command.words[i].text)) {
            // Any option word that holds n drops the newline: echo -en a writes "a" alone.
            newline = newline && !command.words[i].text.contains(QLatin1Char('n'));
            ++i;
        }
        // Its words, joined by blanks, without a list of them between.
        qsizetype size = 0;
        for (size_t k = i; k < end; ++k)
            size += command.words[k].text.size() + 1;
        QString joined;
        joined.reserve(size);
        for (size_t k = i; k < end; ++k) {
            if (k > i)
                joined += QLatin1Char(' ');
            joined += command.words[k].text;
        }
        bool stop = false;
        // \c ends the output and, as in echo, drops the newline too.
        const QString text = decodedEscapes(joined, true, &stop);
        return text + (newline && !stop ? QStringLiteral("\n") : QString());
    }
    QStringList args;
    for (size_t i = first; i < end; ++i)
        args.append(command.words[i].text);
    if (name == QLatin1String("printf")) {
        // What printf writes is read this far.
        constexpr qsizetype maxPrintfLength = 64 * 1024;
        // The format again for as long as arguments are left, each
        // conversion taking the next one.
        qsizetype i = 1;
        if (args.value(i) == QLatin1String("--"))
            ++i;
        if (i >= args.size())
            return {};
        const QString format = args[i];
        qsizetype next = i + 1;
        QString out;
        // Each pass writes the format once. A conversion, from % to its first letter ("%-5s" as a
        // whole), puts in the next argument as it stands, %% writes %, and past the last argument
        // an empty one is used. printf '%s\n' a b makes "a\n" and then "b\n".
        do {
            const qsizetype before = next;
            QString pass;
            for (qsizetype k = 0; k < format.size(); ++k) {
                if (format[k] != QLatin1Char('%') || k + 1 >= format.size()) {
                    pass += format[k];
                    continue;
                }
                qsizetype end = k + 1;
                while (end < format.size() && !format[end].isLetter() && format[end] != QLatin1Char('%'))
                    ++end;
                if (end < format.size() && format[end] == QLatin1Char('%'))
                    pass += QLatin1Char('%');
                else
                    pass += args.value(next++);
                k = end;
            }
            bool stop = false;
            out += decodedEscapes(pass, false, &stop);
            // A pass that took no argument would write the same text again, so the loop stops
            // there; it also stops at \c and past the length cap.
            if (stop || next == before || out.size() > maxPrintfLength)
                break;
        } while (next < args.size());
        return out;
    }
    // With no operand, only its own name, cat or tee writes the here-document it reads.
    if ((name == QLatin1String("cat") || name == QLatin1String("tee")) && args.size() == 1)
        return command.hereText;
    return {};
}

QString literalOutput(const std::vector<SimpleCommand>& commands)
{
    QString out;
    for (const SimpleCommand& command : commands) {
        const QString one = literalOutput(command);
        // One command that reads from a pipe, or whose output is not literal, makes the whole list
        // unknown.
        if (one.isNull() || command.pipedIn)
            return {};
        out += one;
    }
    if (commands.empty())
        return {};
    // Trailing newlines are dropped, as in $(…): "a\n\n" becomes "a".
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace shell_reading
