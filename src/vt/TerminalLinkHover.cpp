/*
 * Keeps a plain-text label over the terminal view in step with the Ctrl key and the pointer.
 * pointerMoved() and modifiersChanged() ask the widget for the link under the last known pointer,
 * then show() its target or hide() the label. click() opens a link only when the label showed that
 * link or showed nothing. m_shown names the link on display and is empty while the label is
 * hidden. layout() re-wraps the target for the viewport's width, and place() puts the label at the
 * bottom or the top edge.
 */
#include "vt/TerminalLinkHover.h"

#include "vt/TerminalFindBar.h"
#include "vt/TerminalWidget.h"

#include <QLabel>
#include <QUrl>

#include <algorithm>

namespace {

// Lines the label takes at most; a longer target keeps its start and its
// end, with an ellipsis between.
constexpr int maxTargetLines = 4;
// The gap in pixels between the label and the edges of the viewport.
constexpr int labelMargin = 4;

// `text` broken into lines of at most `width` pixels, at any character.
QStringList wrapAnywhere(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    int lineWidth = 0;
    for (const QChar c : text) {
        const int advance = metrics.horizontalAdvance(c);
        // A line is never left empty before a character goes on it, so a character wider than
        // `width` gets a line of its own and the loop always moves on; a width of 1 gives one
        // character per line.
        if (!line.isEmpty() && lineWidth + advance > width) {
            lines.append(line);
            line.clear();
            lineWidth = 0;
        }
        line += c;
        lineWidth += advance;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// `text` in at most maxTargetLines lines of `width` pixels.
QString fitted(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines = wrapAnywhere(text, metrics, width);
    if (lines.size() <= maxTargetLines)
        return lines.join(u'\n');
    // The first lines, then the end of the text after an ellipsis.
    const QChar ellipsis(0x2026);
    // The tail grows from the end backwards for as long as it fits on one line after the ellipsis.
    // With a width of 100 px, a 10 px ellipsis and 9 px characters, it keeps the last 10
    // characters (10 + 90 = 100).
    int tailWidth = metrics.horizontalAdvance(ellipsis);
    qsizetype tailStart = text.size();
    while (tailStart > 0 && tailWidth + metrics.horizontalAdvance(text.at(tailStart - 1)) <= width)
        tailWidth += metrics.horizontalAdvance(text.at(--tailStart));
    // Three head lines and the tail line make the four that maxTargetLines allows.
    lines = lines.mid(0, maxTargetLines - 1);
    lines.append(ellipsis + text.mid(tailStart));
    return lines.join(u'\n');
}

} // namespace

TerminalLinkHover::TerminalLinkHover(TerminalWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    // A child of the viewport, so its geometry is in the same coordinates as the pointer positions
    // passed in.
    m_label = new QLabel(widget->viewport());
    m_label->setObjectName(QStringLiteral("terminalLinkTarget"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFrameShape(QFrame::Box);
    m_label->setMargin(2);
    m_label->setAutoFillBackground(true);
    // Mouse events pass through, so the label never takes hover or clicks away from the view under
    // it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->hide();
}

void TerminalLinkHover::pointerMoved(const QPointF& pos, Qt::KeyboardModifiers modifiers)
{
    m_pointer = pos;
    m_pointerKnown = true;
    modifiersChanged(modifiers);
}

void TerminalLinkHover::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    QString link;
    // A link is looked for only while Ctrl is held and once a pointer position is known. A link
    // that fails isOpenableLink counts as no link at all.
    if ((modifiers & Qt::ControlModifier) && m_pointerKnown) {
        link = m_widget->linkAt(m_pointer);
        if (!TerminalWidget::isOpenableLink(link))
            link.clear();
    }
    if (link.isEmpty())
        hide();
    else
        show(link);
}

void TerminalLinkHover::hide()
{
    m_widget->viewport()->setCursor(Qt::IBeamCursor);
    m_shown.clear();
    m_label->hide();
}

bool TerminalLinkHover::click(const QPointF& pos)
{
    m_pointer = pos;
    m_pointerKnown = true;
    const QString link = m_widget->linkAt(pos);
    if (link.isEmpty())
        return false;
    // A link that cannot be opened still counts as a link for the return value, but it is neither
    // shown nor opened.
    if (!TerminalWidget::isOpenableLink(link))
        return true;
    // This is decided before show() replaces m_shown. If the label showed a different target, this
    // click only shows the new one, and a second click opens it.
    const bool seen = m_shown.isEmpty() || m_shown == link;
    show(link);
    if (seen)
        m_widget->activateLink(link);
    return true;
}

void TerminalLinkHover::show(const QString& link)
{
    m_widget->viewport()->setCursor(Qt::PointingHandCursor);
    // Same link, already visible: only its place is redone, since the pointer may have moved onto
    // the label's corner.
    if (link == m_shown && m_label->isVisible()) {
        place();
        return;
    }
    m_shown = link;
    layout();
    m_label->show();
    m_label->raise();
}

void TerminalLinkHover::layout()
{
    if (m_shown.isEmpty())
        return;
    QUrl url;
    // The result is ignored: m_shown is only ever set to a link that passed isOpenableLink, so
    // `url` is filled.
    TerminalWidget::isOpenableLink(m_shown, &url);
    const int frame = 2 * (m_label->frameWidth() + m_label->margin());
    // The viewport width minus the outer margins and the label's frame and margin on both sides,
    // at least 1 so that wrapAnywhere gets a positive width.
    const int width = std::max(1, m_widget->viewport()->width() - 2 * labelMargin - frame);
    m_label->setText(fitted(url.toString(QUrl::FullyEncoded), m_label->fontMetrics(), width));
    // The palette is rebuilt on each layout so the label follows the terminal's current default
    // colours.
    m_label->setPalette(
        terminalControlsPalette(m_label->palette(), m_widget->defaultForeground(), m_widget->defaultBackground()));
    m_label->adjustSize();
    place();
}

// Bottom left, unless the pointer is down there: then top left.
void TerminalLinkHover::place()
{
    const QRect view = m_widget->viewport()->rect();
    // The test rectangle reaches labelMargin above the label, so a pointer just above it also
    // sends the label to the top.
    QRect at(QPoint(labelMargin, view.bottom() + 1 - labelMargin - m_label->height()), m_label->size());
    if (at.adjusted(0, -labelMargin, 0, 0).contains(m_pointer.toPoint()))
        at.moveTop(labelMargin);
    m_label->setGeometry(at);
}

QString TerminalLinkHover::shownText() const
{
    return m_label->isVisible() ? m_label->text() : QString();
}
