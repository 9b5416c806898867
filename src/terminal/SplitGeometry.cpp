/*
 * Clamps split shares: a share is kept within [m, 1 - m], where m is the pane's minimum length
 * over the available length, capped at 0.5.
 */
#include "terminal/SplitGeometry.h"

#include <algorithm>

double SplitGeometry::availableLength(double length, double divider)
{
    return std::max(0.0, length - divider);
}

double SplitGeometry::minimumShare(double minimumPaneLength, double available)
{
    if (available <= 0)
        return 0.5;
    return std::min(minimumPaneLength / available, 0.5);
}

double SplitGeometry::shownFraction(double requested, double minimumPaneLength, double available)
{
    if (available <= 0)
        return 0.5;
    const double m = minimumShare(minimumPaneLength, available);
    // For 500 pixels less a 7-pixel divider, 493 remain; with a 200-pixel minimum m is about
    // 0.406, so 0.1 shows as 0.406 and 0.9 as 0.594.
    return std::min(std::max(requested, m), 1 - m);
}

double SplitGeometry::draggedFraction(double startFraction, double translation, double minimumPaneLength,
                                      double available)
{
    if (available <= 0)
        return startFraction;
    return shownFraction(startFraction + translation / available, minimumPaneLength, available);
}
