#include "assistant/SuggestedCommandsView.h"

#include "assistant/AssistantColors.h"
#include "assistant/SuggestedCommandCard.h"
#include "widgets/SystemColors.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

SuggestedCommandsView::SuggestedCommandsView(const QStringList& commands, int spacing, Action onInsert,
                                             Action onCopy, Action onRun, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    m_caption = new QLabel(captionText(commands.size()), this);
    QFont captionFont = AssistantColors::caption(font());
    captionFont.setWeight(QFont::Medium);
    m_caption->setFont(captionFont);
    column->addWidget(m_caption);
    for (const QString& command : commands) {
        auto* card = new SuggestedCommandCard(
            command, [onInsert, command] { onInsert(command); }, [onCopy, command] { onCopy(command); },
            [onRun, command] { onRun(command); }, this);
        column->addWidget(card);
        m_cards.append(card);
    }
    SystemColors::setTextColor(m_caption, AssistantColors::secondaryLabel(palette()));
}

QString SuggestedCommandsView::captionText(int count)
{
    return count == 1 ? tr("Suggested command") : tr("Suggested commands");
}

void SuggestedCommandsView::copyToClipboard(const QString& command)
{
    QGuiApplication::clipboard()->setText(command, QClipboard::Clipboard);
}

void SuggestedCommandsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_caption)
        SystemColors::setTextColor(m_caption, AssistantColors::secondaryLabel(palette()));
}
