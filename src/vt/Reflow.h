#pragma once

#include "vt/Grid.h"
#include "vt/Scrollback.h"

namespace vt {

// Rewraps the primary screen and its scroll-back to a new width: the rows of
// a line that wrapped are joined and cut again at the new width, so that
// text narrowed away comes back whole when the screen widens again.
//
// Where the screen lands: when the old screen's text reached its last row,
// the new screen ends at the text's end (taking lines back from the
// scroll-back when the text got shorter); otherwise it starts with the line
// that was at its top, moved down only as far as the text's end needs. The
// cursor stays on its character; `anchorRow` (an absolute row, 0 the oldest
// scroll-back line) is followed to the row its text moves to.
class Reflow
{
public:
    struct Position
    {
        int row = 0;
        int col = 0;
    };
    struct Result
    {
        Position cursor;      // on the new screen
        int anchorRow = -1;   // -1 when there was none, or its text is gone
        int linesDropped = 0; // oldest lines that no longer fit the scroll-back
    };

    // `cursor` is where the program's cursor is on the old screen, or
    // nothing meaningful when `cursorOnScreen` is false (another screen is
    // active; the primary screen keeps no cursor of its own then).
    static Result apply(Grid& screen, Scrollback& scrollback, int newCols, int newRows, Position cursor,
                        bool cursorOnScreen, int anchorRow);
};

} // namespace vt
