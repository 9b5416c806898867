// libFuzzer target: arbitrary output, cut into chunks chosen by the input,
// with resizes, resets and scroll-back clearing in between, then every
// line read back, searched and exported, and some input encoded.
//
// Input layout: 4 header bytes (columns, rows, scroll-back size, flags), then
// records: one control byte and, for a feed, up to 63 bytes of output.

#include "vt/TerminalEmulator.h"
#include "vt/TerminalSearch.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vt;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkInvariants(const TerminalEmulator& term)
{
    check(term.cursorRow() >= 0 && term.cursorRow() < term.rows());
    check(term.cursorCol() >= 0 && term.cursorCol() < term.cols());
    check(term.scrollbackLines() >= 0 && term.scrollbackLines() <= term.scrollbackCapacity());
    check(term.totalLines() == term.scrollbackLines() + term.rows());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int cols = 1 + data[0] % 120;
    const int rows = 1 + data[1] % 40;
    const int capacity = data[2] % 64;
    const uint8_t flags = data[3];
    TerminalEmulator term(cols, rows, capacity);
    size_t outputBytes = 0;
    term.onOutput = [&outputBytes](const char*, size_t n) { outputBytes += n; };
    term.onTitle = [](const QString& title) { check(title.size() >= 0); };
    term.onDamage = [&term] { term.takeDamage(); };

    size_t pos = 4;
    for (int guard = 0; pos < size && guard < 100000; ++guard) {
        const uint8_t control = data[pos++];
        switch (control >> 6) {
        case 0:
        case 1:
        case 2: {
            // Feed the next 1..64 bytes.
            const size_t n = std::min<size_t>(1 + (control & 0x3F), size - pos);
            term.feed(reinterpret_cast<const char*>(data + pos), n);
            pos += n;
            break;
        }
        default:
            switch (control & 0x0F) {
            case 0:
                term.reset();
                break;
            case 1:
                term.clearScrollback();
                break;
            case 2:
            case 3:
                if (pos + 2 <= size) {
                    term.resize(1 + data[pos] % 150, 1 + data[pos + 1] % 60);
                    pos += 2;
                }
                break;
            case 4:
                term.sendKey(Key(control & 0x30 ? int(Key::F1) + (control >> 4 & 3) : int(Key::Up)), control >> 4);
                break;
            case 5:
                term.mouseButton(1 + (control >> 4 & 3), true, 0);
                term.mouseMove(control >> 4, control >> 2, 0);
                break;
            case 6:
                (void)term.isBracketedPasteOn();
                (void)term.isFocusReportingOn();
                (void)term.isApplicationCursorKeys();
                term.focusIn();
                break;
            default: {
                // Feed the rest in one go.
                term.feed(reinterpret_cast<const char*>(data + pos), size - pos);
                pos = size;
                break;
            }
            }
            break;
        }
        checkInvariants(term);
    }

    // Read everything back the ways a view does.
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
    term.sendText(all.left(64));
    (void)outputBytes;
    return 0;
}
