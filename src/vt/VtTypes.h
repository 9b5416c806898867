#pragma once

// Value types of the terminal engine: colours, cell attributes, cells, a
// line copied out of the engine, text positions and the keyboard vocabulary.
// Qt Core only; nothing here knows about widgets.

#include "model/CursorStyle.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// A colour as the program in the terminal chose it: the default colour of
// its role (foreground or background), one of the 256 palette entries, or
// 24-bit RGB. Resolving palette and defaults to real colours is the view's
// business (the theme decides).
class Color
{
public:
    enum Kind : uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr Color() = default;
    static constexpr Color defaultColor() { return Color(); }
    static constexpr Color indexed(uint8_t index) { return Color(uint32_t(Indexed) << 24 | index); }
    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b)
    {
        return Color(uint32_t(Rgb) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr bool isDefault() const { return kind() == Default; }
    constexpr uint8_t index() const { return uint8_t(m_value); }   // Indexed only
    constexpr uint8_t red() const { return uint8_t(m_value >> 16); }  // Rgb only
    constexpr uint8_t green() const { return uint8_t(m_value >> 8); }
    constexpr uint8_t blue() const { return uint8_t(m_value); }
    constexpr uint32_t raw() const { return m_value; }
    static constexpr Color fromRaw(uint32_t raw) { return Color(raw); }

    friend constexpr bool operator==(Color a, Color b) { return a.m_value == b.m_value; }

private:
    constexpr explicit Color(uint32_t v) : m_value(v) {}
    uint32_t m_value = 0;
};

// Bits of Cell::attrs. Underline is a two-bit style (UnderlineMask).
namespace Attr {
enum : uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    UnderlineSingle = 1 << 2,
    UnderlineDouble = 2 << 2,
    UnderlineCurly = 3 << 2,
    UnderlineMask = 3 << 2,
    Blink = 1 << 4,
    Reverse = 1 << 5,
    Strike = 1 << 6,
    Protected = 1 << 7,  // DECSCA: survives a selective erase
    Combined = 1 << 8,   // the cell carries combining characters (see TerminalLine)
    Wide = 1 << 9,       // first half of a double-width character
    Dim = 1 << 10,       // faint (SGR 2)
    Hidden = 1 << 11,    // concealed (SGR 8): not drawn, still copied
    Overline = 1 << 12,  // SGR 53
};
}

// The drawing state a program selects with SGR; every printed or erased cell
// takes a copy of it.
struct Pen
{
    Color fg;
    Color bg;
    uint16_t attrs = 0;   // Attr bits except Combined and Wide
    uint16_t link = 0;    // hyperlink id (TerminalEmulator::linkUri), 0 = none

    friend bool operator==(const Pen&, const Pen&) = default;
};

// One character cell, 16 bytes.
//  ch == 0                : empty (draws as a space, copies as a space)
//  ch == Cell::wideTail   : right half of the double-width character to its left
//  attrs & Attr::Wide     : this cell holds a double-width character
//  attrs & Attr::Combined : the line's `combining` list has marks for this cell
struct Cell
{
    static constexpr char32_t wideTail = 0xFFFFFFFFu;

    char32_t ch = 0;
    Color fg;
    Color bg;
    uint16_t attrs = 0;
    uint16_t link = 0;

    int width() const { return ch == wideTail ? 0 : (attrs & Attr::Wide) ? 2 : 1; }
    bool isEmpty() const { return ch == 0; }
    Pen pen() const { return Pen{fg, bg, uint16_t(attrs & ~(Attr::Combined | Attr::Wide)), link}; }
    int underline() const { return (attrs & Attr::UnderlineMask) >> 2; }  // 0 none, 1 single, 2 double, 3 curly

    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 16);

// Combining characters that follow the base character of one cell.
struct CombiningMarks
{
    int col = 0;
    std::u32string marks;
    friend bool operator==(const CombiningMarks&, const CombiningMarks&) = default;
};

// In a list of marks sorted by column, the first entry at or after `col`.
template <typename List>
auto marksFrom(List& list, int col)
{
    return std::lower_bound(list.begin(), list.end(), col,
                            [](const CombiningMarks& m, int c) { return m.col < c; });
}

// The marks of a line's cells, looked up left to right: each lookup goes on
// from where the last one stopped in the list (sorted by column).
class MarksCursor
{
public:
    explicit MarksCursor(const std::vector<CombiningMarks>& list) : m_list(list) {}
    // Passes over the marks of the columns before `col`.
    void skipTo(int col)
    {
        while (m_next < m_list.size() && m_list[m_next].col < col)
            ++m_next;
    }
    // The marks of column `col` (no lower than the last asked for), or null.
    const CombiningMarks* at(int col)
    {
        skipTo(col);
        return m_next < m_list.size() && m_list[m_next].col == col ? &m_list[m_next] : nullptr;
    }

private:
    const std::vector<CombiningMarks>& m_list;
    size_t m_next = 0;
};

// The combining marks of one cell on their way into a grid, kept in place
// (libvterm keeps at most five a cell).
struct CellMarks
{
    static constexpr int capacity = 5;
    int col = 0;
    int count = 0;
    char32_t marks[capacity] = {};
};

// One line copied out of the engine (screen row or scroll-back line).
// `cells` has exactly TerminalEmulator::cols() entries.
struct TerminalLine
{
    std::vector<Cell> cells;
    std::vector<CombiningMarks> combining;   // sorted by column
    bool doubleWidth = false;                 // DECDWL line (drawn at twice the width)
    bool wrapped = false;                     // continues on the next row (the text ran past the edge)

    // Text of one cell: base character plus its combining marks; a space for
    // an empty cell, nothing for the right half of a wide character.
    QString cellText(int col) const;
    // The whole line as plain text, trailing blanks trimmed, empty cells as spaces.
    QString text() const;
};

// Whether a row that wraps ends in the room a wide character leaves at the
// edge when it does not fit there (and goes to the next row): its last cell
// left blank. That cell holds no text; the line's text goes on with the
// next row.
inline bool endsInEdgeRoom(const TerminalLine& row)
{
    return !row.cells.empty() && row.cells.back() == Cell();
}

// A position in the engine's lines: row counted from the oldest scroll-back
// line (0) through the screen rows; col is a cell column.
struct TextPosition
{
    int row = 0;
    int col = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
    friend bool operator<(const TextPosition& a, const TextPosition& b)
    {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }
};

// A range of cells from `start` (inclusive) to `end` (exclusive column on
// end.row). A search match runs on across the rows of a line that wraps.
struct TextRange
{
    TextPosition start;
    TextPosition end;
    bool isValid() const { return start.row >= 0 && start < end; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Which mouse events the program asked for (none: the mouse selects text).
enum class MouseMode : uint8_t { None, Click, Drag, Move };

// Keyboard modifiers, combinable.
enum KeyModifier : uint8_t { NoModifier = 0, ShiftModifier = 1, AltModifier = 2, ControlModifier = 4 };

// Keys that are not plain characters. Function keys: Key(int(Key::F1) + n - 1)
// for F1..F24, or functionKey(n).
enum class Key : uint16_t {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMultiply, KeypadPlus, KeypadComma, KeypadMinus, KeypadPeriod, KeypadDivide,
    KeypadEnter, KeypadEqual,
    F1 = 0x100,  // F1..F24 follow
};
inline Key functionKey(int n) { return Key(int(Key::F1) + n - 1); }

} // namespace vt
