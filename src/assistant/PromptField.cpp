/*
 * A borderless plain-text editor whose height hint follows its wrapped line count, from one line
 * up to the maximum; past that the vertical scroll bar takes over. Text changes and document-size
 * changes call updateGeometry so the layout asks for the new hint. Key presses turn Return into
 * the submitted signal, and focus changes are passed on as focusChanged.
 */
#include "assistant/PromptField.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

PromptField::PromptField(const QString& placeholder, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_maximumLines(maximumLines)
{
    setPlaceholderText(placeholder);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &QWidget::updateGeometry);
    // Wrapping can change the line count without any text change, for example when the field is
    // resized, so a change in layout size also asks for a new hint.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

int PromptField::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    // For example, 3 lines at 16 px line spacing with no margins ask for 3 × 16 + 2 = 50 px.
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2;
}

QSize PromptField::sizeHint() const
{
    // Visual lines, wrapped ones counted.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, m_maximumLines);
    return QSize(QPlainTextEdit::sizeHint().width(), heightForLines(lines));
}

QSize PromptField::minimumSizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 6, heightForLines(1));
}

void PromptField::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return or Enter with any modifiers except Shift submits; the text stays in the field for the
    // owner to read and clear.
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    if (isReturn) {
        // Shift+Return: a line break, never a submit.
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PromptField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void PromptField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}
