/*
 * Shows a terminal selection with a list of AI actions and, once one is picked, the session
 * assistant's answer to it. An outer stack holds the action list (page 0) and an inner stack of
 * idle, loading, answer and error pages (page 1); showState picks the inner page from the
 * assistant's state kind each time stateChanged fires. pickAction moves to page 1 and sends the
 * request, and goBack returns to page 0 and cancels it. Commands in an answer become cards whose
 * insert, copy or run each closes the popover with accept. m_viewModel is checked before each use,
 * so a vanished session leaves the popover as it is.
 */
#include "assistant/AISelectionPopover.h"

#include "ai/AIAssistantViewModel.h"
#include "assistant/AIActionButton.h"
#include "assistant/AssistantColors.h"
#include "assistant/FilledPanel.h"
#include "assistant/OpenSettingsButton.h"
#include "assistant/SuggestedCommandCard.h"
#include "assistant/SuggestedCommandsView.h"
#include "session/TerminalViewModel.h"
#include "widgets/SelectableTextView.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

const QString AISelectionPopover::windowTitleText = QStringLiteral("AI Assistant");

namespace {

// Outer margin of every page; the preview uses padding minus 4, that is 10 px, as its document
// margin.
constexpr int padding = 14;
constexpr int errorIconSize = 14;

// Not auto-default, so Return presses neither Done nor Back.
QPushButton* barButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// One button is built per action, in the given order.
AISelectionPopover::AISelectionPopover(const QString& selectedText, TerminalViewModel& viewModel,
                                       const QList<AIAction>& actions, QWidget* parent)
    : QDialog(parent)
    , m_selectedText(selectedText)
    , m_viewModel(&viewModel)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("selectionPopover"));
    setWindowTitle(windowTitleText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    buildPreview(column);

    auto* divider = new FilledPanel(&AssistantColors::separator, 0, this);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildActionList());
    m_pages->addWidget(buildAnswerView());
    column->addWidget(m_pages, 1);

    // Follows whatever state the session's assistant is in. showState also runs once below so the
    // inner page matches the state at opening.
    connect(viewModel.aiViewModel(), &AIAssistantViewModel::stateChanged, this,
            &AISelectionPopover::showState);
    updateColors();
    showState();
    resize(sheetWidth, sheetHeight);
}

AISelectionPopover* AISelectionPopover::forSession(TerminalViewModel& viewModel, QWidget* window)
{
    // With no selection the popover gets an empty string, and pickAction still sends it as the
    // selection.
    return new AISelectionPopover(viewModel.selectedText().value_or(QString()), viewModel,
                                  {AIAction::explain, AIAction::fixError, AIAction::suggestCommand,
                                   AIAction::summarize},
                                  window);
}

// Returns at most limit grapheme clusters from the start. A text of at most limit UTF-16 units
// cannot hold more graphemes than that, so it comes back whole. Otherwise the boundaries are
// walked: for "e" plus a combining accent, then "abc" (5 units) with limit 3, the boundaries fall
// at 2, 3 and 4, giving left(4). If boundaries run out first, the whole text is returned.
QString AISelectionPopover::leadingGraphemes(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text; // never more graphemes than UTF-16 units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

void AISelectionPopover::buildHeader(QVBoxLayout* column)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(padding, 10, padding, 10);
    m_done = barButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_back = barButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_heading = new QLabel(windowTitleText, this);
    m_heading->setFont(AssistantColors::headline(font()));
    m_heading->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_done);
    bar->addWidget(m_heading, 1);
    bar->addWidget(m_back);
    column->addLayout(bar);
    // The title stays centred whether or not Back shows.
    QSizePolicy keepSpace = m_back->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepSpace);
    m_back->setVisible(false);
    // The wider of the two size hints, so neither label is cut off.
    const int barButtonWidth = qMax(m_done->sizeHint().width(), m_back->sizeHint().width());
    m_done->setFixedWidth(barButtonWidth);
    m_back->setFixedWidth(barButtonWidth);

    // Done only accepts; it does not cancel a request in flight, unlike Back.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_back, &QPushButton::clicked, this, &AISelectionPopover::goBack);
}

void AISelectionPopover::buildPreview(QVBoxLayout* column)
{
    m_preview = new QTextEdit(this);
    m_preview->setObjectName(QStringLiteral("selectionPreview"));
    m_preview->setReadOnly(true);
    // Read-only but selectable, so part of the selection can be copied.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setLineWrapMode(QTextEdit::WidgetWidth);
    m_preview->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_preview->setFont(AssistantColors::caption(AssistantColors::monospaced(font())));
    m_preview->document()->setDocumentMargin(padding - 4);
    // Only the first previewLimit graphemes are shown; the request in pickAction uses the full
    // m_selectedText.
    m_preview->setPlainText(leadingGraphemes(m_selectedText, previewLimit));
    m_preview->setAccessibleName(QStringLiteral("Selection"));
    column->addWidget(m_preview);
    // Re-fits the height whenever the document's size changes, including rewraps when the width
    // changes.
    connect(m_preview->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, &AISelectionPopover::fitPreviewHeight);
}

void AISelectionPopover::fitPreviewHeight()
{
    // As tall as its text, at most the limit; beyond that it scrolls.
    const qreal documentHeight = m_preview->document()->size().height();
    // Rounded up so a fractional height does not clip the last line: 83.4 becomes 84. Anything
    // above previewMaximumHeight is capped there and the vertical bar appears.
    m_preview->setFixedHeight(qMin(previewMaximumHeight, qCeil(documentHeight)));
}

QWidget* AISelectionPopover::buildActionList()
{
    auto* page = new QWidget(this);
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(padding, padding, padding, padding);
    list->setSpacing(6);
    for (const AIAction action : std::as_const(m_actions)) {
        // The action is captured by value, so each button picks its own action.
        auto* button = new AIActionButton(action, [this, action] { pickAction(action); }, page);
        m_actionButtons << button;
        list->addWidget(button);
    }
    list->addStretch(1);
    return page;
}

QWidget* AISelectionPopover::buildAnswerView()
{
    m_answerPages = new QStackedWidget(this);

    m_idlePage = new QWidget(m_answerPages);
    m_answerPages->addWidget(m_idlePage);

    m_loadingPage = new QWidget(m_answerPages);
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->setContentsMargins(padding, padding, padding, padding);
    loading->setSpacing(8);
    m_spinner = new QProgressBar(m_loadingPage);
    // A 0..0 range makes the bar an endless busy indicator.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(120, 6);
    m_thinking = new QLabel(QStringLiteral("Thinking\u2026"), m_loadingPage);
    m_thinking->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loading->addWidget(m_thinking);
    loading->addStretch(1);
    m_answerPages->addWidget(m_loadingPage);

    // The answer and, when it holds commands, a card for each, 16 px apart.
    m_answerArea = new QScrollArea(m_answerPages);
    m_answerArea->setWidgetResizable(true);
    m_answerArea->setFrameShape(QFrame::NoFrame);
    m_answerArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* answerContent = new QWidget(m_answerArea);
    auto* answerColumn = new QVBoxLayout(answerContent);
    answerColumn->setContentsMargins(padding, padding, padding, padding);
    answerColumn->setSpacing(16);
    m_answer = new SelectableTextView(QString(), answerContent);
    m_answer->setObjectName(QStringLiteral("answerText"));
    answerColumn->addWidget(m_answer);
    m_commandsBox = new QWidget(answerContent);
    auto* commands = new QVBoxLayout(m_commandsBox);
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(8);
    m_commandsCaption = new QLabel(QStringLiteral("Command actions"), m_commandsBox);
    m_commandsCaption->setFont(AssistantColors::caption(font()));
    commands->addWidget(m_commandsCaption);
    m_commandsColumn = new QVBoxLayout;
    m_commandsColumn->setSpacing(10);
    commands->addLayout(m_commandsColumn);
    // Hidden until setCommands receives a non-empty list.
    m_commandsBox->setVisible(false);
    answerColumn->addWidget(m_commandsBox);
    answerColumn->addStretch(1);
    m_answerArea->setWidget(answerContent);
    m_answerPages->addWidget(m_answerArea);

    m_errorPage = new QWidget(m_answerPages);
    auto* error = new QVBoxLayout(m_errorPage);
    error->setContentsMargins(padding, padding, padding, padding);
    error->setSpacing(8);
    auto* errorRow = new QHBoxLayout;
    errorRow->setSpacing(6);
    m_errorIcon = new QLabel(m_errorPage);
    m_errorIcon->setFixedSize(errorIconSize, errorIconSize);
    m_error = new QLabel(m_errorPage);
    m_error->setObjectName(QStringLiteral("errorMessage"));
    // Plain text, so the error message is never read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretches on both sides centre the icon and message; the message's factor of 10 gives it
    // most of the width.
    errorRow->addStretch(1);
    errorRow->addWidget(m_errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(m_error, 10);
    errorRow->addStretch(1);
    error->addLayout(errorRow);
    m_openSettings = new OpenSettingsButton(m_errorPage);
    error->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    error->addStretch(1);
    m_answerPages->addWidget(m_errorPage);

    return m_answerPages;
}

void AISelectionPopover::pickAction(AIAction action)
{
    // The page switches before any request, so the loading or answer state shows on page 1.
    // Without a session the switch still happens but nothing is sent.
    m_selectedAction = action;
    m_pages->setCurrentIndex(1);
    m_back->setVisible(true);
    if (!m_viewModel)
        return;
    m_viewModel->configureAIFromSettings();
    // The sheet's own selection, also when it is empty.
    m_viewModel->askAI(action, std::optional<QString>(m_selectedText));
}

void AISelectionPopover::goBack()
{
    // Clears the choice and returns to the list; the running request is cancelled only while the
    // session exists.
    m_selectedAction.reset();
    m_pages->setCurrentIndex(0);
    m_back->setVisible(false);
    if (m_viewModel)
        m_viewModel->aiViewModel()->cancelCurrentRequest();
}

void AISelectionPopover::showState()
{
    if (!m_viewModel)
        return;
    const AIAssistantState& state = m_viewModel->aiViewModel()->state();
    switch (state.kind) {
    case AIAssistantState::Kind::idle:
        m_answerPages->setCurrentWidget(m_idlePage);
        break;
    case AIAssistantState::Kind::loading:
        m_answerPages->setCurrentWidget(m_loadingPage);
        break;
    case AIAssistantState::Kind::streaming:
    case AIAssistantState::Kind::result:
        // Runs on every streaming update as well as the final result; the flag tells shownAnswer
        // whether the text is still arriving.
        m_answer->setText(
            AIAssistantViewModel::shownAnswer(state.text, state.kind == AIAssistantState::Kind::streaming));
        // Called on each update, but setCommands rebuilds cards only when the list changes.
        setCommands(state.commands);
        m_answerPages->setCurrentWidget(m_answerArea);
        break;
    case AIAssistantState::Kind::error:
        m_error->setText(state.text);
        m_answerPages->setCurrentWidget(m_errorPage);
        break;
    }
}

void AISelectionPopover::setCommands(const QStringList& commands)
{
    // Visibility is updated on every call, even when the list is unchanged.
    m_commandsBox->setVisible(!commands.isEmpty());
    if (commands == m_shownCommands)
        return;
    m_shownCommands = commands;
    // Old cards and the overflow label are deleted before rebuilding; std::exchange also nulls
    // m_moreCommands so updateColors never touches a deleted label.
    qDeleteAll(m_cards);
    m_cards.clear();
    delete std::exchange(m_moreCommands, nullptr);
    // Cards hold a guarded session: a click after the session is gone still closes the popover
    // without inserting or running.
    QPointer<TerminalViewModel> session = m_viewModel;
    // Only the first shownCardLimit commands get cards. With a limit of 3 and 5 commands, 3 cards
    // are built and moreText receives 2.
    const qsizetype cards = std::min<qsizetype>(commands.size(), SuggestedCommandsView::shownCardLimit);
    for (const QString& command : commands.first(cards)) {
        auto* card = new SuggestedCommandCard(
            command,
            [this, session, command] {
                if (session)
                    session->insertCommand(command);
                accept();
            },
            [this, command] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(command);
                accept();
            },
            [this, session, command] {
                if (session)
                    session->runCommand(command);
                accept();
            },
            m_commandsBox);
        m_cards << card;
        m_commandsColumn->addWidget(card);
        card->show();
    }
    // moreText gets the number of commands without a card; an empty result means no overflow
    // label.
    if (const QString more = SuggestedCommandsView::moreText(commands.size() - m_cards.size()); !more.isEmpty()) {
        m_moreCommands = new QLabel(more, m_commandsBox);
        m_moreCommands->setTextFormat(Qt::PlainText);
        m_moreCommands->setWordWrap(true);
        // Coloured at creation because updateColors has already run; later palette changes
        // recolour it there.
        SystemColors::setTextColor(m_moreCommands, AssistantColors::secondaryLabel(palette()));
        m_commandsColumn->addWidget(m_moreCommands);
        m_moreCommands->show();
    }
}

void AISelectionPopover::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // m_preview is null until buildPreview runs, so a palette change during construction skips
    // updateColors.
    if (event->type() == QEvent::PaletteChange && m_preview)
        updateColors();
}

void AISelectionPopover::updateColors()
{
    const QPalette colors = palette();
    QPalette preview = colors;
    // The window colour with the faint fill over it, opaque.
    const QColor window = colors.color(QPalette::Window);
    const QColor fill = AssistantColors::quaternaryFill(colors);
    const qreal a = fill.alphaF();
    preview.setColor(QPalette::Base,
                     QColor::fromRgbF(window.redF() * (1 - a) + fill.redF() * a,
                                      window.greenF() * (1 - a) + fill.greenF() * a,
                                      window.blueF() * (1 - a) + fill.blueF() * a));
    // The preview's text uses the window's text colour, matching the rest of the popover.
    preview.setColor(QPalette::Text, colors.color(QPalette::WindowText));
    m_preview->setPalette(preview);
    SystemColors::setTextColor(m_commandsCaption, AssistantColors::secondaryLabel(colors));
    if (m_moreCommands)
        SystemColors::setTextColor(m_moreCommands, AssistantColors::secondaryLabel(colors));
    const QColor red = SystemColors::red(colors);
    SystemColors::setTextColor(m_error, red);
    m_errorIcon->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::exclamationmarkTriangle,
                                                   errorIconSize, red, devicePixelRatioF()));
}
