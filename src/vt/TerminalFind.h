#pragma once

#include "vt/TerminalSearch.h"

#include <QObject>
#include <QString>
#include <QTimer>

class TerminalFindBar;
class TerminalWidget;

// The find bar on a terminal widget: it places the bar over the view's
// top-right corner, searches the terminal's lines as the user types,
// steps through the matches and scrolls the view to the current one, and
// finds them again a few times a second while output arrives. The widget
// draws the matches kept here.
class TerminalFind : public QObject
{
    Q_OBJECT

public:
    explicit TerminalFind(TerminalWidget* widget);

    TerminalFindBar* bar() const { return m_bar; }
    const vt::TerminalSearch& search() const { return m_search; }
    // For the widget's bookkeeping of output: lines cleared or dropped.
    vt::TerminalSearch& search() { return m_search; }

    void show();
    void hide();
    bool isVisible() const;
    // Puts the bar in the top-right corner of the view.
    void layout();
    // Makes the next (+1) or previous (-1) match of `text` current and
    // scrolls to it; false when the text does not occur.
    bool step(const QString& text, int direction);
    // A frame was drawn: matches made stale by output are found again,
    // a few times a second rather than every frame.
    void followOutput();

private:
    void refresh();

    TerminalWidget* m_widget = nullptr;
    TerminalFindBar* m_bar = nullptr;
    vt::TerminalSearch m_search;
    QTimer m_refreshTimer;
};
