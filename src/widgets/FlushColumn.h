#pragma once

class QVBoxLayout;
class QWidget;

// A vertical layout of `owner` with no margins and no spacing, for views
// that stack their parts edge to edge (strip, divider, panes).
QVBoxLayout* flushColumn(QWidget* owner);
