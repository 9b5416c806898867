// libFuzzer target: arbitrary output, cut into chunks chosen by the input,
// with resizes, resets and scroll-back clearing in between, then every
// line read back, searched and exported, and some input encoded.
//
// Differential mode (BRISVANE_FUZZ_DIFFERENTIAL=1 in the environment): every
// input also goes to a second terminal that prints all text through libvterm
// (setDirectText(false)); both must end alike, cell for cell, with the same
// titles, answers and cursor.
//
// Input layout: 4 header bytes (columns, rows, scroll-back size, flags), then
// records: one control byte and, for a feed, up to 63 bytes of output.

#include "vt/TerminalEmulator.h"
#include "vt/TerminalSearch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vt;

namespace {

// Stops at the first check that fails, naming its line.
void check(bool condition, unsigned line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %u of %s\n", line, __FILE__);
        std::abort();
    }
}

void checkInvariants(const TerminalEmulator& term)
{
    check(term.cursorRow() >= 0 && term.cursorRow() < term.rows());
    check(term.cursorCol() >= 0 && term.cursorCol() < term.cols());
    check(term.scrollbackLines() >= 0 && term.scrollbackLines() <= term.scrollbackCapacity());
    check(term.totalLines() == term.scrollbackLines() + term.rows());
}

// One terminal and what it told the program and the view.
struct Side
{
    Side(int cols, int rows, int capacity, bool direct)
        : term(cols, rows, capacity)
    {
        term.setDirectText(direct);
        term.onOutput = [this](const char* data, size_t n) { output.append(data, qsizetype(n)); };
        term.onTitle = [this](const QString& title) { titles << title; };
        term.onDamage = [this] { term.takeDamage(); };
    }
    TerminalEmulator term;
    QByteArray output;
    QStringList titles;
};

bool differential = false;

// Everything a view can read of a terminal's end, field by field.
void checkAlike(Side& a, Side& b)
{
    // What comes next must land alike too: a mark joins the last glyph, REP
    // repeats it, and the cursor is where it was.
    const QByteArray next = QStringLiteral("\u0301\x1b[2b|").toUtf8();
    a.term.feed(next);
    b.term.feed(next);
    check(a.output == b.output);
    check(a.titles == b.titles);
    check(a.term.cursorRow() == b.term.cursorRow() && a.term.cursorCol() == b.term.cursorCol());
    check(a.term.totalLines() == b.term.totalLines() && a.term.cols() == b.term.cols());
    check(a.term.isAlternateScreen() == b.term.isAlternateScreen());
    TerminalLine la;
    TerminalLine lb;
    for (int row = 0; row < a.term.totalLines(); ++row) {
        check(a.term.line(row, la) && b.term.line(row, lb));
        check(la.wrapped == lb.wrapped && la.doubleWidth == lb.doubleWidth);
        check(la.cells.size() == lb.cells.size());
        for (int c = 0; c < int(la.cells.size()); ++c) {
            const Cell& ca = la.cells[size_t(c)];
            const Cell& cb = lb.cells[size_t(c)];
            check(ca.ch == cb.ch && ca.fg == cb.fg && ca.bg == cb.bg && ca.attrs == cb.attrs);
            check(la.cellText(c) == lb.cellText(c));
            check(a.term.linkUri(ca.link) == b.term.linkUri(cb.link));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    differential = qEnvironmentVariableIntValue("BRISVANE_FUZZ_DIFFERENTIAL") != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int cols = 1 + data[0] % 120;
    const int rows = 1 + data[1] % 40;
    const int capacity = data[2] % 64;
    const uint8_t flags = data[3];
    // The terminal under test first; in differential mode the one that
    // prints every character through libvterm second.
    std::vector<std::unique_ptr<Side>> sides;
    sides.push_back(std::make_unique<Side>(cols, rows, capacity, true));
    if (differential)
        sides.push_back(std::make_unique<Side>(cols, rows, capacity, false));
    const auto feed = [&sides](const uint8_t* bytes, size_t n) {
        for (auto& side : sides)
            side->term.feed(reinterpret_cast<const char*>(bytes), n);
    };

    size_t pos = 4;
    for (int guard = 0; pos < size && guard < 100000; ++guard) {
        const uint8_t control = data[pos++];
        switch (control >> 6) {
        case 0:
        case 1:
        case 2: {
            // Feed the next 1..64 bytes.
            const size_t n = std::min<size_t>(1 + (control & 0x3F), size - pos);
            feed(data + pos, n);
            pos += n;
            break;
        }
        default:
            switch (control & 0x0F) {
            case 2:
            case 3:
                if (pos + 2 <= size) {
                    for (auto& side : sides)
                        side->term.resize(1 + data[pos] % 150, 1 + data[pos + 1] % 60);
                    pos += 2;
                }
                break;
            case 0:
            case 1:
            case 4:
            case 5:
            case 6:
                for (auto& side : sides) {
                    TerminalEmulator& term = side->term;
                    switch (control & 0x0F) {
                    case 0:
                        term.reset();
                        break;
                    case 1:
                        term.clearScrollback();
                        break;
                    case 4:
                        term.sendKey(Key(control & 0x30 ? int(Key::F1) + (control >> 4 & 3) : int(Key::Up)),
                                     control >> 4);
                        break;
                    case 5:
                        term.mouseButton(1 + (control >> 4 & 3), true, 0);
                        term.mouseMove(control >> 4, control >> 2, 0);
                        break;
                    default:
                        (void)term.isBracketedPasteOn();
                        (void)term.isFocusReportingOn();
                        (void)term.isApplicationCursorKeys();
                        term.focusIn();
                        break;
                    }
                }
                break;
            default:
                // Feed the rest in one go.
                feed(data + pos, size - pos);
                pos = size;
                break;
            }
            break;
        }
        for (auto& side : sides)
            checkInvariants(side->term);
    }

    // Read everything back the ways a view does.
    TerminalEmulator& term = sides.front()->term;
    TerminalLine line;
    for (int row = 0; row < term.totalLines(); ++row) {
        check(term.line(row, line));
        check(int(line.cells.size()) == term.cols());
        for (int c = 0; c < int(line.cells.size()); ++c)
            (void)line.cellText(c);
        (void)term.linkUri(line.cells[0].link);
    }
    const QString all = term.text(TextRange{{0, 0}, {term.totalLines() - 1, term.cols()}});
    if (flags & 1) {
        // Text taken from a line is found again.
        const QList<uint> middle = term.lineText(term.totalLines() / 2).toUcs4();
        const QList<uint> part = middle.mid(middle.size() / 2, 3);
        const QString needle = QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
        if (!needle.trimmed().isEmpty())
            check(TerminalSearch::find(term, needle, {0, 0}, (flags & 2) != 0).has_value());
    }
    if (differential) {
        check(all == sides.back()->term.text(TextRange{{0, 0}, {term.totalLines() - 1, term.cols()}}));
        checkAlike(*sides.front(), *sides.back());
    }
    term.sendText(all.left(64));
    return 0;
}
