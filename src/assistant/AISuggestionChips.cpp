/*
 * Builds the strip of follow-ups shown after a failed command: a rounded grey panel with a
 * demi-bold caption heading over a fixed-height row of chips. Each chip is a ChipButton made from
 * a title and a closure. Three closures go through ask(), which re-reads the session's AI settings
 * and then sends one request; "Retry with sudo" calls the session directly. The session is held
 * through a QPointer, so a chip clicked after the session is gone does nothing. Only the heading's
 * colour follows palette changes here.
 */
#include "assistant/AISuggestionChips.h"

#include "assistant/AssistantColors.h"
#include "assistant/ChipButton.h"
#include "assistant/FilledPanel.h"
#include "session/TerminalViewModel.h"
#include "widgets/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

const QString AISuggestionChips::headingText = QStringLiteral("Command Failed");
const QString AISuggestionChips::fixPrompt = QStringLiteral("Fix this command error");

AISuggestionChips::AISuggestionChips(TerminalViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
{
    setObjectName(QStringLiteral("suggestionChips"));
    // Fixed vertically, the strip is always as tall as its contents and never stretches with the
    // pane.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin, verticalMargin, outerMargin, verticalMargin);

    auto* panel = new FilledPanel(
        [](const QPalette& palette) {
            QColor grey(142, 142, 147);
            // The fill is a grey made stronger on a dark window: 18% opacity against 10% on a
            // light one.
            grey.setAlphaF(SystemColors::isDark(palette) ? 0.18 : 0.1);
            return grey;
        },
        8, this);
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_heading = new QLabel(headingText, panel);
    QFont headingFont = AssistantColors::caption(font());
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    m_heading->setContentsMargins(12, 8, 12, 0);
    column->addWidget(m_heading);

    m_row = new QScrollArea(panel);
    m_row->setFrameShape(QFrame::NoFrame);
    m_row->setWidgetResizable(true);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the viewport and the row's content left unfilled, the panel's grey shows behind the
    // chips.
    m_row->viewport()->setAutoFillBackground(false);
    auto* rowContent = new QWidget(m_row);
    auto* row = new QHBoxLayout(rowContent);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(8);

    QPointer<TerminalViewModel> session = m_viewModel;
    // Wraps a request in a closure that checks the session still exists and re-reads its AI
    // settings right before each request.
    const auto ask = [session](auto&& request) {
        return [session, request] {
            if (!session)
                return;
            session->configureAIFromSettings();
            request(*session);
        };
    };
    const QList<std::pair<QString, std::function<void()>>> entries{
        {QStringLiteral("Fix this"),
         ask([](TerminalViewModel& vm) { vm.askAI(fixPrompt, AIAction::naturalToShell); })},
        {QStringLiteral("Explain error"), ask([](TerminalViewModel& vm) { vm.askAI(AIAction::explain); })},
        // Types "sudo " and the command that just ran, for the user to review.
        {QStringLiteral("Retry with sudo"),
         [session] {
             if (session)
                 session->retryWithSudo();
         }},
        {QStringLiteral("Show logs"), ask([](TerminalViewModel& vm) { vm.askAI(AIAction::summarize); })},
    };
    for (const auto& [title, action] : entries) {
        auto* chip = new ChipButton(title, action, rowContent);
        m_chips << chip;
        row->addWidget(chip);
    }
    row->addStretch(1);
    m_row->setWidget(rowContent);
    rowContent->setAutoFillBackground(false); // setWidget() turned it on
    // The row is pinned to its content's own height, so it takes exactly the chips plus their
    // margins.
    m_row->setFixedHeight(rowContent->sizeHint().height());
    column->addWidget(m_row);
    updateColors();
}

ChipButton* AISuggestionChips::chip(const QString& title) const
{
    for (ChipButton* chip : m_chips) {
        if (chip->text() == title)
            return chip;
    }
    return nullptr;
}

void AISuggestionChips::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The null check keeps a palette change that arrives before the heading is built from reaching
    // updateColors().
    if (event->type() == QEvent::PaletteChange && m_heading)
        updateColors();
}

void AISuggestionChips::updateColors()
{
    SystemColors::setTextColor(m_heading, AssistantColors::secondaryLabel(palette()));
}
