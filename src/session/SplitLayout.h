#pragma once

#include <QList>
#include <QMetaType>

// How a window arranges its panes: one pane, two side by side, two stacked,
// or a 2×2 grid. The session manager always keeps four pane slots; a layout
// only decides how many of them are visible (the first one, two or four).
enum class SplitLayout { single, horizontal, vertical, grid };

// Every layout, in declaration order.
inline QList<SplitLayout> allSplitLayouts()
{
    return {SplitLayout::single, SplitLayout::horizontal, SplitLayout::vertical, SplitLayout::grid};
}

// The number of pane slots the layout shows: 1, 2, 2 or 4.
constexpr int visiblePaneCount(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single:
        return 1;
    case SplitLayout::horizontal:
    case SplitLayout::vertical:
        return 2;
    case SplitLayout::grid:
        return 4;
    }
    return 1;
}

Q_DECLARE_METATYPE(SplitLayout)
