#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

class QLabel;
class TerminalWidget;

// Ctrl held over a link (a URL written out, or one a program marked with
// OSC 8) that a click would open: the pointer becomes a pointing hand and
// the link's target shows, as plain text and as it will be opened (every
// character outside printable ASCII percent-encoded, the host in its ASCII
// form), in a label at the bottom of the view (at the top while the pointer
// is down there). So the text of a link cannot name one address and open
// another unseen. The label goes when Ctrl is let go, the pointer leaves the
// link or the view, or the view loses the keyboard. A Ctrl+click opens the
// link under it, unless the label shows another target (what is under the
// pointer changed since): then the label shows this one and nothing opens.
class TerminalLinkHover : public QObject
{
public:
    explicit TerminalLinkHover(TerminalWidget* widget);

    // The pointer moved in the view (viewport coordinates).
    void pointerMoved(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    // The keyboard's modifiers changed with the pointer where it was.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // The pointer left the view, or the view its keyboard or its mouse.
    void hide();
    // A Ctrl+click at `pos`: whether it was on a link (then opened, or
    // shown when the label showed another target).
    bool click(const QPointF& pos);
    // The view was resized.
    void layout();

    // The text the label shows, empty while it is hidden.
    QString shownText() const;

private:
    void show(const QString& link);
    void place();

    TerminalWidget* m_widget = nullptr;
    QLabel* m_label = nullptr;
    QPointF m_pointer;
    bool m_pointerKnown = false;
    QString m_shown;   // the link whose target the label shows
};
