#include "widgets/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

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
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void SelectableTextView::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    updateGeometry();
}

int SelectableTextView::chromeWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right();
}

int SelectableTextView::heightForWidth(int width) const
{
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(qMax(1, width - chromeWidth()));
    const QMargins margins = contentsMargins();
    return int(std::ceil(measure->size().height())) + margins.top() + margins.bottom();
}

QSize SelectableTextView::sizeHint() const
{
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(-1); // unwrapped: the longest line
    const int ideal = int(std::ceil(measure->idealWidth())) + chromeWidth() + 2;
    return QSize(ideal, heightForWidth(ideal));
}

QSize SelectableTextView::minimumSizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 2 + chromeWidth(), fontMetrics().height());
}

void SelectableTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The layout asked for a height for this width; the scroll position stays at the top.
    verticalScrollBar()->setValue(0);
}

void SelectableTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
