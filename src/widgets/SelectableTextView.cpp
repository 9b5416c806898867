#include "widgets/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Up to this many characters the longest line is measured exactly; beyond,
// each paragraph's start is measured (a paragraph that long is wider than
// any window anyway).
constexpr qsizetype exactIdealLength = 2000;
constexpr qsizetype measuredParagraphStart = 400;
// Up to this many characters a height for another width is measured.
constexpr qsizetype exactHeightLength = 4000;
// How much text one step of a slice puts into the document: at most
// stepLength, less for text that is dear to lay out (glyphs from fallback
// fonts, colour emoji), so that a step takes about stepMs; a view not shown
// yet takes at most hiddenStepLength, which its first width lays out again.
constexpr qsizetype stepLength = 4096;
constexpr qsizetype shortestStep = 256;
constexpr qsizetype hiddenStepLength = 1024;
constexpr qint64 stepNs = 4'000'000;

bool contains(const std::vector<int>& sorted, int position)
{
    return std::binary_search(sorted.begin(), sorted.end(), position);
}

} // namespace

SelectableTextView::SelectableTextView(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    // Nothing is edited: no copy of every insertion is kept for undo.
    document()->setUndoRedoEnabled(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_feedTimer.setSingleShot(true);
    m_feedTimer.setInterval(0);
    connect(&m_feedTimer, &QTimer::timeout, this, &SelectableTextView::feed);
    setText(text);
}

void SelectableTextView::setText(const QString& text)
{
    if (text.size() == m_text.size() && text == m_text) {
        m_text = text; // the caller's copy: the one held so far may be let go
        return;
    }
    // An answer arriving only grows: what is in the view stays.
    const bool grows = !m_text.isEmpty() && text.size() > m_text.size() && QStringView(text).startsWith(m_text);
    m_text = text;
    if (!grows)
        restart();
    else if (m_feedTimer.isActive())
        return; // the slice on its way takes what came too
    feed();
}

void SelectableTextView::restart()
{
    m_feedTimer.stop();
    QTextEdit::setPlainText(QString());
    m_shownSource = 0;
    m_run = 0;
    m_sinceSpace = 0;
    m_afterCarriageReturn = false;
    m_addedBreaks.clear();
    m_replacedSpaces.clear();
    m_noticeStart = -1;
    forgetMeasures();
}

void SelectableTextView::forgetMeasures()
{
    m_idealMeasured = 0;
    m_idealScanned = 0;
    m_lastParagraphMeasured = -1;
    textChanged();
}

void SelectableTextView::feed()
{
    if (m_noticeStart >= 0) {
        QTextCursor notice(document());
        notice.setPosition(m_noticeStart);
        notice.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        notice.removeSelectedText();
        m_noticeStart = -1;
    }
    const qsizetype target = std::min(m_text.size(), shownLimit);
    QElapsedTimer slice;
    slice.start();
    // A view not shown yet takes a step at a time: the width it gets when it
    // is shown lays out again what is in it.
    const bool shown = isVisible();
    for (int steps = 0; m_shownSource < target && (shown || steps == 0); ++steps) {
        qsizetype length = std::min({m_stepLength, shown ? stepLength : hiddenStepLength, target - m_shownSource});
        // A character of two UTF-16 units goes in whole.
        if (m_shownSource + length < m_text.size() && length > 1
            && m_text.at(m_shownSource + length - 1).isHighSurrogate())
            --length;
        const qint64 before = slice.nsecsElapsed();
        appendSlice(QStringView(m_text).sliced(m_shownSource, length));
        m_shownSource += length;
        const qint64 took = std::max<qint64>(slice.nsecsElapsed() - before, 1);
        m_stepLength = std::clamp<qsizetype>(qsizetype(double(length) * stepNs / took), shortestStep, stepLength);
        if (slice.elapsed() >= sliceMs)
            break;
    }
    updateNotice();
    textChanged();
    if (m_shownSource < target)
        m_feedTimer.start();
}

void SelectableTextView::appendSlice(QStringView slice)
{
    const int base = document()->characterCount() - 1;
    QString out;
    out.reserve(slice.size() + slice.size() / blockLength + 2);
    qsizetype lastSpace = -1; // in `out`, within the current run
    for (const QChar c : slice) {
        if (c == u'\n' && m_afterCarriageReturn) {
            m_afterCarriageReturn = false; // a CR LF pair is one line break
            continue;
        }
        m_afterCarriageReturn = c == u'\r';
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            out += u'\n';
            m_run = 0;
            m_sinceSpace = 0;
            lastSpace = -1;
            continue;
        }
        // A run without a space is wrapped anywhere, at a cost that grows
        // with the square of its block: it gets blocks half as long.
        if ((m_run >= blockLength || m_sinceSpace >= blockLength / 2) && !c.isLowSurrogate()) {
            // A block break at the last space nearby (where the line would
            // likely end anyway), else right here.
            if (lastSpace >= 0 && out.size() - lastSpace < blockLength / 2) {
                out[lastSpace] = u'\n';
                m_replacedSpaces.push_back(base + int(lastSpace));
                m_run = int(out.size() - lastSpace - 1);
            } else {
                m_addedBreaks.push_back(base + int(out.size()));
                out += u'\n';
                m_run = 0;
            }
            m_sinceSpace = 0;
            lastSpace = -1;
        }
        if (c == u' ') {
            lastSpace = out.size();
            m_sinceSpace = 0;
        } else {
            ++m_sinceSpace;
        }
        out += c;
        ++m_run;
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(out);
}

void SelectableTextView::updateNotice()
{
    if (m_text.size() <= shownLimit || m_shownSource < shownLimit)
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    m_noticeStart = end.position();
    const qsizetype more = m_text.size() - m_shownSource;
    end.insertText(QStringLiteral("\n\n")
                   + tr("(%1 more characters are not shown. Select All and Copy take the whole text.)")
                         .arg(QLocale().toString(more)));
}

void SelectableTextView::textChanged()
{
    m_heights.clear();
    m_ideal = -1;
    updateGeometry();
}

QString SelectableTextView::selectedText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QString();
    const int textEnd = m_noticeStart >= 0 ? m_noticeStart : document()->characterCount() - 1;
    const int start = cursor.selectionStart();
    const int end = std::min(cursor.selectionEnd(), textEnd);
    if (start == 0 && end >= textEnd)
        return m_text;
    if (start >= end)
        return QString();
    QTextCursor part(document());
    part.setPosition(start);
    part.setPosition(end, QTextCursor::KeepAnchor);
    const QString shown = part.selectedText();
    QString result;
    result.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c != QChar::ParagraphSeparator) {
            result += c;
            continue;
        }
        const int position = start + int(i);
        if (contains(m_addedBreaks, position))
            continue;
        result += contains(m_replacedSpaces, position) ? u' ' : u'\n';
    }
    return result;
}

QMimeData* SelectableTextView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

int SelectableTextView::chromeWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right();
}

int SelectableTextView::heightForWidth(int width) const
{
    const int contentWidth = qMax(1, width - chromeWidth());
    if (const auto known = m_heights.constFind(contentWidth); known != m_heights.cend())
        return *known;
    QTextDocument* text = document();
    const QMargins margins = contentsMargins();
    const qreal laidOut = text->textWidth();
    if (laidOut != contentWidth && laidOut > 0 && m_shownSource > exactHeightLength) {
        // A long text stays laid out for the width it has: the height for
        // another width is told from the area its lines take, and the exact
        // one is known once the view is given that width.
        const qreal area = text->size().height() * laidOut;
        return int(std::ceil(area / contentWidth)) + margins.top() + margins.bottom();
    }
    // Laid out in the document itself, which is then ready for that width.
    if (laidOut != contentWidth)
        text->setTextWidth(contentWidth);
    const int height = int(std::ceil(text->size().height())) + margins.top() + margins.bottom();
    m_heights.insert(contentWidth, height);
    return height;
}

qreal SelectableTextView::idealWidth() const
{
    if (m_ideal >= 0)
        return m_ideal;
    if (m_shownSource <= exactIdealLength) {
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setDefaultFont(font());
        measure->setTextWidth(-1); // unwrapped: the longest line
        m_ideal = measure->idealWidth();
        return m_ideal;
    }
    // Whole paragraphs are measured once; the last one again while it grows,
    // until its measured start is whole.
    const QFontMetricsF metrics(font());
    const QStringView shown = QStringView(m_text).first(m_shownSource);
    const auto measure = [&](qsizetype start, qsizetype end) {
        const QStringView line = shown.sliced(start, std::min(end - start, measuredParagraphStart));
        return metrics.horizontalAdvance(line.toString());
    };
    for (qsizetype end = shown.indexOf(u'\n', m_idealScanned); end >= 0; end = shown.indexOf(u'\n', m_idealScanned)) {
        m_idealMeasured = std::max(m_idealMeasured, measure(m_idealScanned, end));
        m_idealScanned = end + 1;
        m_lastParagraphMeasured = -1;
    }
    const qsizetype open = std::min(shown.size() - m_idealScanned, measuredParagraphStart);
    if (open != m_lastParagraphMeasured) {
        m_lastParagraphStart = measure(m_idealScanned, shown.size());
        m_lastParagraphMeasured = open;
    }
    m_ideal = std::max(m_idealMeasured, m_lastParagraphStart);
    return m_ideal;
}

QSize SelectableTextView::sizeHint() const
{
    const int ideal = int(std::ceil(idealWidth())) + chromeWidth() + 2;
    // A long text keeps the width it is laid out at: it wraps at any width
    // a window has, and a second layout would cost as much as the first.
    const qreal laidOut = document()->textWidth();
    const int width = m_shownSource > exactIdealLength && laidOut > 0 ? int(laidOut) + chromeWidth() : ideal;
    return QSize(ideal, heightForWidth(width));
}

QSize SelectableTextView::minimumSizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 2 + chromeWidth(), fontMetrics().height());
}

void SelectableTextView::resizeEvent(QResizeEvent* event)
{
    // Laid out for this width already (the layout asked its height): not again.
    const int before = m_heights.value(viewport()->width(), -1);
    if (document()->textWidth() == viewport()->width())
        QAbstractScrollArea::resizeEvent(event);
    else
        QTextEdit::resizeEvent(event);
    // The layout asked for a height for this width; the scroll position stays at the top.
    verticalScrollBar()->setValue(0);
    // A long text's height for this width was told, not measured: now it is known.
    if (before < 0 && heightForWidth(width()) != height())
        updateGeometry();
}

void SelectableTextView::paintEvent(QPaintEvent* event)
{
    // A height asked for another width left the document laid out for it.
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    QTextEdit::paintEvent(event);
}

void SelectableTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
}
