#include "ai/SecretScanner.h"

#include "ai/CommandLineSecrets.h"
#include "ai/OutputLines.h"

#include <algorithm>
#include <array>

// The scanner's reading of a line: a block of lines first, then every
// reader of one line.

namespace secretscan {

Scanner::CharSet::CharSet(QStringView text)
{
    // Each character's bit, by its code; past ASCII, the untracked one.
    static constexpr std::array<quint64, 129> bitOfCode = [] {
        std::array<quint64, 129> table{};
        for (size_t c = 0; c < 128; ++c)
            table[c] = quint64(1) << bitOf[c];
        table[128] = quint64(1) << untracked;
        return table;
    }();
    quint64 bits = 0;
    const char16_t* chars = text.utf16();
    for (qsizetype k = 0; k < text.size(); ++k)
        bits |= bitOfCode[std::min<unsigned>(chars[k], 128)];
    seen = bits;
}

Scanner::Scanner(QStringView text, outputlines::LineNotes& notes) : t(text), notes(notes), lines(notes.lines())
{
}

int Scanner::readLine(int i)
{
    lineChars = CharSet(lineView(i));
    int next = blockAt(i);
    if (next <= i)
        next = scanLine(i);
    return std::max(next, i + 1);
}

// A block that starts at line i: returns the line after it, or i.
int Scanner::blockAt(int i)
{
    const QStringView line = trimmed(lineView(i));
    if (line.isEmpty())
        return i;
    if (lineChars.hasAll("-Lines:") && line.contains(u"-Lines:"))
        return puttyLines(i, line);
    return foldedToken(i);
}

int Scanner::scanLine(int i)
{
    const qsizetype ls = lines[i].start;
    const qsizetype le = lines[i].end;
    int next = i + 1;
    // Armour has dashes; shadow and .pgpass lines have colons, cookie jars tabs.
    if (const int armour = lineChars.has(u'-') ? armourIn(i) : i; armour > i)
        return armour;
    if (lineChars.has(u':') || lineChars.has(u'\t'))
        fieldLines(ls, le);
    const bool header = tables(i);
    // A dump's key in brackets is read as one, not as labels.
    if (!(lineChars.has(u'[') && lineChars.has(u'>') && dumpedKey(i, next)))
        labelsIn(i, next, header);
    if (lineChars.has(u'(') && lineChars.hasAny("'\""))
        connectionCalls(ls, le);
    const QStringView line = lineView(i);
    // A secret's word starts with one of these letters.
    const bool namesSecret = lineChars.hasAny("pPsStTcCbBaAkK") && mayNameSecret(line);
    // Whether the line names a program of CommandLineSecrets' tables; -1: not asked.
    int namesProgram = -1;
    if (namesSecret || lineChars.has(u'%') || lineChars.has(u'$') || lineChars.has(u'{')
        || (namesProgram = int(CommandLineSecrets::namesKnownProgram(line))) > 0) {
        wordForms(i, notes.words(i), namesSecret, namesProgram, next);
    }
    // A token in a log prefix's tag is one too.
    shapesIn(outputlines::wholeStart(lines, size_t(i)), le);
    return next;
}

} // namespace secretscan
