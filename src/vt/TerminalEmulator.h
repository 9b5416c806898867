#pragma once

// TerminalEmulator: an xterm-compatible terminal without a face.
//
// libvterm parses the output and keeps the terminal state (cursor, modes,
// pen); the cells live in our own grids (primary and alternate screen) and
// lines scrolled off the primary screen go to a compact scroll-back.
//
// How a view uses it (everything on one thread, the UI thread):
//   - Feed program output with feed(bytes, n), in chunks of any size split at
//     any byte; feedText() for text of our own (e.g. "[New connection]").
//   - Set onOutput: the bytes the terminal sends to the program (answers to
//     queries, and the encoded keys, mouse and focus events you pass in with
//     sendKey/sendText/mouseMove/mouseButton/focusIn/focusOut).
//   - onDamage fires (at most once per feed call) when something visible
//     changed. Do not draw from it: schedule one repaint per frame, then call
//     takeDamage() to learn which screen rows changed and how many lines went
//     into (and fell out of) the scroll-back since the last call.
//   - Lines are addressed by absolute row: 0 is the oldest scroll-back line,
//     scrollbackLines() + r is screen row r, totalLines() is one past the
//     last screen row. line(row, out) copies one line's cells (reuse `out`
//     across calls); lineText(row) gives its plain text. While the alternate
//     screen is active, scrollbackLines() is 0: full-screen programs have no
//     scroll-back (the primary screen's is kept for when they leave).
//   - Cursor: cursorRow()/cursorCol() on the screen, isCursorVisible(),
//     cursorShape(), isCursorBlinking(). Modes: mouseMode(),
//     isBracketedPasteOn(), isFocusReportingOn(), isAlternateScreen(),
//     isApplicationCursorKeys(), isReverseVideo(). title() and onTitle.
//   - resize(cols, rows) when the view's size in cells changes.
//   - reset() is a full reset with empty screen and scroll-back;
//     clearScrollback() discards the scroll-back only.
//   - Links: cells carry a link id from OSC 8; linkUri(id) gives its URI.
//     What may be opened is the view's decision.
//   - Never acted on: OSC 52 clipboard requests (neither set nor answered),
//     and the bell does nothing but call onBell.

#include "vt/VtTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vt {

class TerminalEmulator
{
public:
    static constexpr int defaultScrollbackLines = 3000;

    explicit TerminalEmulator(int cols = 80, int rows = 24, int scrollbackCapacity = defaultScrollbackLines);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // ---- Output of the program -------------------------------------------
    // Interprets bytes; an unfinished UTF-8 sequence, escape sequence or
    // string command (OSC/DCS, up to 4 KiB) at the end waits for the next call.
    void feed(const char* data, size_t size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    // Interprets text as UTF-8 output.
    void feedText(const QString& text);
    // Long runs of plain text (ASCII and UTF-8) go into the grid by a short
    // way that ends exactly as libvterm printing them would (on by default);
    // off, libvterm prints every character (to compare the two).
    void setDirectText(bool on);

    // ---- Size ------------------------------------------------------------
    // Both at least 1 (smaller values are raised to 1). A new width rewraps
    // the primary screen and the scroll-back (not the alternate screen),
    // keeping the cursor on its character; a taller screen takes lines back
    // from the scroll-back. Returns the row that the text of `anchorRow` (an
    // absolute row, e.g. the top of a view scrolled back) is on now, or -1.
    int resize(int cols, int rows, int anchorRow = -1);
    int cols() const;
    int rows() const;

    // ---- Lines -----------------------------------------------------------
    int scrollbackCapacity() const;
    // A smaller capacity drops the oldest scroll-back lines at once.
    void setScrollbackCapacity(int lines);
    int scrollbackLines() const;   // 0 while the alternate screen is active
    int totalLines() const;        // scrollbackLines() + rows()
    bool hasLine(int row) const { return row >= 0 && row < totalLines(); }
    // Copies line `row` into `out` (cols() cells). False, with `out` blank,
    // when there is no such line.
    bool line(int row, TerminalLine& out) const;
    // Read-only cells of screen row r (0..rows()-1), valid until the next
    // feed/resize/reset. Combining marks are not included; use line().
    const Cell* screenRow(int r) const;
    // Plain text of a line, trailing blanks trimmed, empty cells as spaces.
    QString lineText(int row) const;
    // Whether the row continues on the next one (its text ran past the
    // right edge), and the rows of the logical line a row belongs to.
    bool isWrapped(int row) const;
    int logicalLineStart(int row) const;
    int logicalLineEnd(int row) const;
    // Text of a range: lines joined with '\n', each trimmed of trailing
    // blanks; a row that wraps joins the next without either. Read as
    // LogicalLineText reads a line, as search and link detection do.
    QString text(const TextRange& range) const;
    // The text of the logical line `row` belongs to, trimmed of trailing blanks.
    QString logicalLineText(int row) const;

    // ---- Cursor and modes ---------------------------------------------------
    int cursorRow() const;   // screen row
    int cursorCol() const;
    bool isCursorVisible() const;
    void setCursorVisible(bool visible);
    bool isCursorBlinking() const;
    CursorStyle cursorShape() const;
    MouseMode mouseMode() const;
    bool isBracketedPasteOn() const;
    bool isFocusReportingOn() const;
    bool isApplicationCursorKeys() const;
    bool isAlternateScreen() const;
    bool isReverseVideo() const;   // DECSCNM
    QString title() const;
    QString linkUri(uint16_t id) const;   // empty for 0 or an unknown id

    // ---- Damage -----------------------------------------------------------
    struct Damage
    {
        int firstRow = -1;          // changed screen rows [firstRow, lastRow]; -1: none
        int lastRow = -1;
        int linesPushed = 0;        // lines added to the scroll-back
        int linesDropped = 0;       // oldest lines that fell out of the full scroll-back
        bool cursorChanged = false; // moved, shown/hidden or restyled
        bool modesChanged = false;  // any of the modes above, or the screen switched
        bool scrollbackCleared = false; // reset/clearScrollback/resize rebuilt the buffer
        bool isEmpty() const
        {
            return firstRow < 0 && linesPushed == 0 && linesDropped == 0 && !cursorChanged
                && !modesChanged && !scrollbackCleared;
        }
    };
    Damage takeDamage();

    // ---- Commands -----------------------------------------------------------
    void reset();             // full reset: empty screens and scroll-back, default modes
    void clearScrollback();

    // ---- Input from the user, encoded for the program (through onOutput) ----
    void sendKey(Key key, uint8_t modifiers = NoModifier);
    void sendChar(char32_t ch, uint8_t modifiers = NoModifier);
    void sendText(const QString& text, uint8_t modifiers = NoModifier);
    // Cell coordinates on the screen; button 1 left, 2 middle, 3 right, 4/5 wheel.
    void mouseMove(int row, int col, uint8_t modifiers = NoModifier);
    void mouseButton(int button, bool pressed, uint8_t modifiers = NoModifier);
    void focusIn();
    void focusOut();

    // ---- Notifications (all optional) ---------------------------------------
    std::function<void(const char* data, size_t size)> onOutput;
    std::function<void(const QString& title)> onTitle;
    std::function<void()> onBell;
    std::function<void()> onDamage;

    // Bytes held by the scroll-back (for memory accounting).
    size_t scrollbackMemoryBytes() const;

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace vt
