/*
 * Keeps a label to one line and lets layouts shrink it freely. It paints the text itself, elided
 * at the right to the contents width, and asks as its minimum only for an ellipsis plus the
 * margins. The full string stays in text() and the tooltip.
 */
#include "snippets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const
{
    // A collapsed label is elided to width 0 rather than to a negative width.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width()));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // TextSingleLine makes Qt draw every whitespace, line breaks included, as a space on one line.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}
