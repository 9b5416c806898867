/*
 * Lays out one conversation message as a row. A user's message sits in a tinted rounded panel
 * pushed to the trailing edge. Any other role shows a sparkles pixmap beside text that wraps
 * across the full width. setContent stores the raw text and shows assistant text through the view
 * model's shownAnswer, and the mark is drawn again whenever the palette or font changes.
 */
#include "assistant/PanelMessageBubble.h"

#include "ai/AIAssistantViewModel.h"
#include "assistant/AssistantColors.h"
#include "assistant/FilledPanel.h"
#include "widgets/SelectableTextView.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PanelMessageBubble::PanelMessageBubble(AIMessage::Role role, const QString& content, QWidget* parent)
    : QWidget(parent)
    , m_role(role)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new SelectableTextView;
    if (isUserBubble()) {
        // The fixed gap and then the stretch keep the bubble at least leadingGap from the leading
        // edge and push it to the trailing one.
        row->addSpacing(leadingGap);
        row->addStretch(1);
        m_bubble = new FilledPanel(
            [](const QPalette& palette) {
                // The highlight colour at 16% opacity, worked out at each paint, so it follows a
                // change of appearance.
                QColor tint = palette.color(QPalette::Highlight);
                tint.setAlphaF(0.16);
                return tint;
            },
            12, this);
        auto* inside = new QVBoxLayout(m_bubble);
        inside->setContentsMargins(11, 7, 11, 7);
        m_text->setParent(m_bubble);
        inside->addWidget(m_text);
        // As wide as its text, up to the row's width.
        m_bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(m_bubble);
    } else {
        row->setSpacing(8);
        m_mark = new QLabel(this);
        m_mark->setAccessibleName(QString()); // decoration only
        m_mark->setAlignment(Qt::AlignTop);
        m_mark->setContentsMargins(0, 3, 0, 0);
        row->addWidget(m_mark, 0, Qt::AlignTop);
        m_text->setParent(this);
        QSizePolicy policy = m_text->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        // Height for width lets the row give the text the height its wrapped lines need at the
        // width it receives.
        policy.setHeightForWidth(true);
        m_text->setSizePolicy(policy);
        // No alignment: an aligned item would get the height of its size
        // hint rather than the height its wrapped lines need.
        row->addWidget(m_text, 1);
    }
    setContent(content);
    updateColors();
}

void PanelMessageBubble::setContent(const QString& content, bool arriving)
{
    m_content = content;
    // Only assistant text goes through shownAnswer; user and system text is shown as given, and
    // content() always returns what was passed in.
    m_text->setText(m_role == AIMessage::Role::assistant ? AIAssistantViewModel::shownAnswer(content, arriving)
                                                         : content);
}

void PanelMessageBubble::updateColors()
{
    if (!m_mark)
        return;
    // The mark is one caption line tall plus 2 px, so a 13 px caption gives a 15 px pixmap, drawn
    // in the highlight colour at the device pixel ratio.
    const int size = QFontMetrics(AssistantColors::caption(font())).height() + 2;
    m_mark->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::sparkles, size, palette().color(QPalette::Highlight),
                                         devicePixelRatioF()));
}

void PanelMessageBubble::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        updateColors();
}
