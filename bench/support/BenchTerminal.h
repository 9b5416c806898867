#pragma once

class TerminalWidget;

namespace bench {

// Shows the view sized to hold columns x rows cells beside its scroll bar.
// The style decides the bar's width, so the size is settled by a few
// resizes; the caller checks columns() and rows() for what it got.
void showInCells(TerminalWidget& view, int columns, int rows);

} // namespace bench
