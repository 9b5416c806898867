/*
 * Turns a line copied out of the engine into plain text: cellText() gives one cell, text() the
 * whole row with trailing blanks trimmed. Both write each code point as one or two UTF-16 units
 * and add the cell's combining marks, which they find by binary search in the line's column-sorted
 * list whenever the cell's Combined bit is set.
 */
#include "vt/VtTypes.h"

namespace vt {

namespace {

void appendCodePoint(QString& s, char32_t c)
{
    // UTF-16 cannot hold anything above U+10FFFF, so U+FFFD takes its place; U+1F600, for
    // instance, becomes the pair D83D DE00.
    if (c > 0x10FFFF)
        c = 0xFFFD;
    if (c > 0xFFFF) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
}

const CombiningMarks* marksAt(const std::vector<CombiningMarks>& list, int col)
{
    auto it = marksFrom(list, col);
    return (it != list.end() && it->col == col) ? &*it : nullptr;
}

} // namespace

QString TerminalLine::cellText(int col) const
{
    QString s;
    if (col < 0 || col >= int(cells.size()))
        return s;
    const Cell& cell = cells[size_t(col)];
    if (cell.ch == Cell::wideTail)
        return s;
    appendCodePoint(s, cell.ch == 0 ? U' ' : cell.ch);
    if (cell.attrs & Attr::Combined) {
        if (const CombiningMarks* m = marksAt(combining, col))
            for (char32_t c : m->marks)
                appendCodePoint(s, c);
    }
    return s;
}

QString TerminalLine::text() const
{
    QString s;
    s.reserve(qsizetype(cells.size()));
    for (int col = 0; col < int(cells.size()); ++col) {
        const Cell& cell = cells[size_t(col)];
        // The right half of a wide character adds nothing, so each wide character appears once in
        // the text.
        if (cell.ch == Cell::wideTail)
            continue;
        appendCodePoint(s, cell.ch == 0 ? U' ' : cell.ch);
        if (cell.attrs & Attr::Combined) {
            if (const CombiningMarks* m = marksAt(combining, col))
                for (char32_t c : m->marks)
                    appendCodePoint(s, c);
        }
    }
    // Empty cells became spaces above, so trimming drops them together with trailing spaces the
    // program wrote.
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    s.truncate(end);
    return s;
}

} // namespace vt
