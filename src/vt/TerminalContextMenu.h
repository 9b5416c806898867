#pragma once

class QMenu;
class QPoint;
class TerminalWidget;

// The terminal's right-click menu: Copy, Paste, Select All, Find… and Clear
// Scrollback, doing what the window's menu commands of the same names do, and
// showing the same shortcuts. Copy needs a selection, Paste text on the
// clipboard.
class TerminalContextMenu
{
public:
    // A menu over the terminal that deletes itself once closed.
    static QMenu* create(TerminalWidget* terminal);
    // Shows that menu at a global position.
    static void popup(TerminalWidget* terminal, const QPoint& globalPosition);
};
