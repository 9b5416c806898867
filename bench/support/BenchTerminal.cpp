/*
 * Resizes the view to columns x rows cells plus a guessed 20-pixel scroll bar and shows it. For up
 * to 20 rounds, it then adds the shortfall in cells, in pixels, and processes events so columns()
 * and rows() catch up.
 */
#include "BenchTerminal.h"

#include "vt/TerminalWidget.h"

#include <QApplication>

#include <cmath>

namespace bench {

void showInCells(TerminalWidget& view, int columns, int rows)
{
    const QSizeF cell = view.cellSize();
    const int barWidth = 20;
    QSize size(int(std::ceil(columns * cell.width())) + barWidth, int(std::ceil(rows * cell.height())));
    view.resize(size);
    view.show();
    QApplication::processEvents();
    for (int i = 0; i < 20 && (view.columns() != columns || view.rows() != rows); ++i) {
        size.rwidth() += int(std::ceil((columns - view.columns()) * cell.width()));
        size.rheight() += int(std::ceil((rows - view.rows()) * cell.height()));
        view.resize(size);
        QApplication::processEvents();
    }
}

} // namespace bench
