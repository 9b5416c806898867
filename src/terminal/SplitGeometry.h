#pragma once

// The arithmetic of a two-pane split: how much of the length the first pane
// gets for a requested share, and how a divider drag changes the share.
// Every pane keeps at least the minimum length while there is room for two
// of them; when there is not, both panes get half.
class SplitGeometry
{
public:
    // Thickness of every divider along its axis, in pixels.
    static constexpr double dividerThickness = 7;
    // Smallest width of panes side by side, and height of stacked panes.
    static constexpr double minimumPaneWidth = 200;
    static constexpr double minimumPaneHeight = 100;

    // The length left to the two panes: `length` less the divider, never
    // below zero.
    static double availableLength(double length, double divider = dividerThickness);
    // The smallest share a pane may get: min(minimum / available, 0.5).
    // Only meaningful for an available length above zero.
    static double minimumShare(double minimumPaneLength, double available);
    // The share the first pane is drawn with: the requested one clamped to
    // [m, 1 - m]; 0.5 when nothing is available.
    static double shownFraction(double requested, double minimumPaneLength, double available);
    // The share after a drag that moved the divider `translation` pixels
    // along the axis from where it started at `startFraction`, clamped like
    // shownFraction(). Without available length the start share stays.
    static double draggedFraction(double startFraction, double translation, double minimumPaneLength,
                                  double available);
};
