#pragma once

class QBoxLayout;
class QFrame;
class QWidget;

// Small layout pieces the assistant views share.
namespace AssistantLayout {

// A one-pixel line in the separator colour (kept in step by recolorDivider()).
QFrame* makeDivider(QWidget* parent);
void recolorDivider(QFrame* divider);
// Removes every item of the layout; its widgets are hidden and deleted later.
void clear(QBoxLayout* layout);

} // namespace AssistantLayout
