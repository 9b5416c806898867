/*
 * Builds a column with a caption, one card for each command up to shownCardLimit, and a note that
 * counts the rest. Each card gets three lambdas that capture the command by value and pass it to
 * the owner's action, so every button reports its own card's command. The caption and the note
 * share the secondary label colour, which is applied again on each palette change.
 */
#include "assistant/SuggestedCommandsView.h"

#include "assistant/AssistantColors.h"
#include "assistant/SuggestedCommandCard.h"
#include "widgets/SystemColors.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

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
    // With 34 commands, the first 30 get cards; with 30 or fewer, every command gets one.
    for (const QString& command : commands.first(std::min<qsizetype>(commands.size(), shownCardLimit))) {
        auto* card = new SuggestedCommandCard(
            command, [onInsert, command] { onInsert(command); }, [onCopy, command] { onCopy(command); },
            [onRun, command] { onRun(command); }, this);
        column->addWidget(card);
        m_cards.append(card);
    }
    // The hidden count is the number of commands minus the number of cards: 34 commands leave 4.
    // An empty note adds no label, and m_more stays null.
    if (const QString more = moreText(commands.size() - m_cards.size()); !more.isEmpty()) {
        m_more = new QLabel(more, this);
        m_more->setTextFormat(Qt::PlainText);
        m_more->setWordWrap(true);
        m_more->setFont(AssistantColors::caption(font()));
        column->addWidget(m_more);
    }
    updateColors();
}

void SuggestedCommandsView::updateColors()
{
    const QColor secondary = AssistantColors::secondaryLabel(palette());
    SystemColors::setTextColor(m_caption, secondary);
    if (m_more)
        SystemColors::setTextColor(m_more, secondary);
}

QString SuggestedCommandsView::moreText(qsizetype hidden)
{
    if (hidden <= 0)
        return QString();
    // Exactly 1 takes the singular sentence; larger counts use the plural, with the number
    // formatted for the user's locale.
    return hidden == 1 ? tr("1 more command has no card; the answer's text has it.")
                       : tr("%1 more commands have no card; the answer's text has them all.")
                             .arg(QLocale().toString(hidden));
}

QString SuggestedCommandsView::captionText(int count)
{
    // A count of zero falls into the plural caption.
    return count == 1 ? tr("Suggested command") : tr("Suggested commands");
}

void SuggestedCommandsView::copyToClipboard(const QString& command)
{
    // Writes the main clipboard, not the mouse selection.
    QGuiApplication::clipboard()->setText(command, QClipboard::Clipboard);
}

void SuggestedCommandsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_caption)
        updateColors();
}
