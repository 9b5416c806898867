#pragma once

// DirectText: the short way of long runs of text into the grid.
//
// Everything the terminal hands to libvterm passes through here: write()
// for program output, observe() for what the terminal writes itself. A
// PlainTextTracker reads it all along with libvterm. Runs of text (printable
// ASCII and UTF-8) of at least 16 bytes are written into the grid directly,
// and libvterm's cursor is moved over them; the terminal ends exactly as it
// would with libvterm printing every character (setEnabled(false) makes it
// do so, to compare the two).
//
// A run takes the short way only when every entry condition holds, and
// keeps to every edge rule; the test that fails when one is broken is named
// after it (tst_emulator_chunking's rows are those of
// directTextEndsAsLibvtermPrinting; "differential" is the fuzzer's
// differential mode, scripts/fuzz --ci, which feeds random output to a
// terminal with and without this path).
//
// Entry conditions (write()):
//   [ ] The tracker sees libvterm reading text, not a sequence or a string,
//       and ends a control sequence where libvterm does (so that text
//       libvterm reads as one piece is one run here). Chunking: "run cut
//       by a sequence", "cancelled sequence", "designation inside a
//       string", the rows "<G0>, <sequence>, <lead byte>, 40 letters".
//   [ ] libvterm's UTF-8 decoders (one for text that starts with ASCII, one
//       for UTF-8, see PlainTextTracker::decodersClean()) wait for nothing
//       before the run and after it: the run reaches libvterm in pieces that
//       may start either way. Chunking: "mixed text after a cut sequence",
//       "cut sequence, then text that starts with ASCII", "UTF-8 cut short
//       in text that starts with ASCII", "UTF-8 cut short after a
//       designation", "UTF-8 ending a control sequence, then marks",
//       the "single shift ..." rows;
//       resetForgetsCutOutput (a reset gives the terminal a new libvterm,
//       see reset()).
//   [ ] Printable ASCII prints as itself (G0 is US-ASCII and in use).
//       Chunking: "line drawing set", "shifted to G1", "UK set".
//   [ ] Neither left/right margins nor origin mode may be on. Chunking:
//       "margins", "origin mode, cursor restored outside the region".
//   [ ] libvterm printed the run's first character (with its marks) itself,
//       as that character, in one place, with nothing else happening (no
//       scroll, move, erase or line attribute change, see countSideEffect()),
//       unprotected, not on a double-width line and not replaying a glyph.
//       Chunking: "insert mode", "protected", "double width", "run opened by
//       a cell full of marks", "over wide characters and marks".
//   [ ] Handing libvterm the first cluster apart does not change how it
//       reads the rest: where G0 is designated and the cluster holds
//       UTF-8, ASCII after it that may reach the last column before more
//       UTF-8 leaves the run to libvterm whole (see the edge rule on UTF-8
//       below). Chunking: "<G0>, <opener>, then ASCII to column <n> and
//       marks".
//   [ ] At least 4 columns are left to write, and libvterm's cursor goes
//       all the way over them (else it is moved back). Chunking: "no
//       auto-wrap", "to the edge and past it".
//
// Edge rules (printRun()):
//   [ ] The cells written here end one short of the last column at most:
//       the glyph that reaches it is libvterm's, for its pending wrap.
//       Chunking: "to the edge and past it"; tst_emulator softWrapsAreKept.
//   [ ] The run's last cluster is libvterm's, for marks that may follow it
//       in the next chunk. Chunking: randomChunkingsMatchOneShot,
//       byteByByteMatchesOneShot, "mixed text".
//   [ ] From its first UTF-8 byte on, libvterm reads the run as UTF-8; where
//       the rest it is given would start with ASCII that reaches the edge,
//       cells are given back until it starts with UTF-8. Chunking: "cut
//       sequence, then text that starts with ASCII", "generated N".
//   [ ] A wide character or a cell with marks partly overwritten is blanked
//       as libvterm does (Grid::putCells). Chunking: "over wide characters
//       and marks", "mixed text over mixed text".
//   [ ] Cells read onto a fresh part of a row and not kept are made plain
//       again (Grid::freshCells). Differential; tst_emulator_differential
//       sameCellsAsScreenLayer.
//   [ ] On the primary screen the text as read is noted for the scroll-back
//       to keep as it is, and anything written over those cells later makes
//       the row forget it. tst_scrollback textReadIsKeptAsRead; chunking
//       "mixed text changed/moved by margins/written over, then scrolled
//       off".
//   [ ] The wrap waiting after the last glyph, the cursor and the glyph
//       libvterm remembers for REP and marks end as after libvterm's own
//       printing. Chunking: "real programs"; differential.

#include "vt/PlainTextTracker.h"
#include "vt/VtTypes.h"

#include <vterm.h>

#include <cstddef>
#include <vector>

namespace vt {

class Grid;

class DirectText
{
public:
    // What the terminal lends the short way.
    class Host
    {
    public:
        // The grid libvterm prints to now, and its pen.
        virtual Grid& textGrid() = 0;
        virtual const Pen& textPen() const = 0;
        // A glyph is replayed to libvterm only to restore its state.
        virtual bool replayingGlyph() const = 0;
        // The grid's rows go to the scroll-back (the primary screen).
        virtual bool keepsRowText() const = 0;
        // Cells of `row` were written, the last glyph at lastCol, lastWidth
        // wide: as after libvterm's putglyph for it.
        virtual void textPrinted(int row, int lastCol, int lastWidth) = 0;

    protected:
        ~Host() = default;
    };

    explicit DirectText(Host& host) : m_host(host) {}
    DirectText(const DirectText&) = delete;
    DirectText& operator=(const DirectText&) = delete;

    // The libvterm everything goes to; before the first write.
    void attach(VTerm* vt)
    {
        m_vt = vt;
        m_state = vterm_obtain_state(vt);
    }
    void setEnabled(bool on) { m_enabled = on; }

    // Program output on its way to libvterm.
    void write(const char* data, size_t size);
    // Anything else libvterm reads (written to it by the caller).
    void observe(const char* data, size_t size) const { m_text.observe(data, size); }
    // A new libvterm was attached: nothing of what the old one read counts.
    void reset() { m_text.reset(); }

    // For libvterm's putglyph: while probing, every glyph is noted.
    bool probing() const { return m_probing; }
    void noteProbe(const VTermGlyphInfo* info, VTermPos pos);
    // For libvterm's callbacks that change more than one cell: printing a
    // character that sets one off does more than print.
    void countSideEffect() { ++m_sideEffects; }

private:
    size_t printRun(const char* run, size_t size, size_t firstHigh);

    Host& m_host;
    VTerm* m_vt = nullptr;
    VTermState* m_state = nullptr;
    mutable PlainTextTracker m_text;   // reads along with libvterm, queries too
    bool m_enabled = true;
    struct Probe
    {
        int glyphs = 0;
        bool plain = false;     // every glyph unprotected, on a normal line, at one place
        VTermPos pos{0, -1};
        int width = 0;          // of the last glyph, with its characters:
        uint32_t chars[VTERM_MAX_CHARS_PER_CELL] = {};
    };
    bool m_probing = false;
    Probe m_probe;
    unsigned m_sideEffects = 0;
    std::vector<Cell> m_cells;          // room for a row of them
    std::vector<CellMarks> m_marks;     // and of their marks
};

} // namespace vt
