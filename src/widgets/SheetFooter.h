#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The bottom of a sheet: a divider across the sheet, then a bar for its buttons.
class SheetFooter
{
public:
    // Adds the divider to the sheet's root layout and returns the bar for the
    // caller to fill and add under it.
    static QHBoxLayout* addDivider(QVBoxLayout* root, QWidget* parent);
};
