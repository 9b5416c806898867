/*
 * Builds one session's assistant column: a header with the session title and an options menu, a
 * scrolling conversation, and a composer with a send button. It keeps the column in step with that
 * session's assistant view model, whose history, state and notice signals drive the three update
 * methods. History is shown as bubbles in the messages layout. The request in progress (thinking
 * row, streaming bubble, suggested commands or error) lives in a separate state layout below it. A
 * streamed answer moves from the state area into the history once its result arrives.
 * updateControls re-derives button states after each change. Requests go through the terminal view
 * model.
 */
#include "assistant/AIAssistantPanel.h"

#include "ai/AIAssistantViewModel.h"
#include "assistant/AssistantColors.h"
#include "assistant/AssistantLayout.h"
#include "assistant/AssistantStatusRow.h"
#include "assistant/PanelMessageBubble.h"
#include "assistant/PromptField.h"
#include "assistant/SuggestedCommandCard.h"
#include "assistant/SuggestedCommandsView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "widgets/PlainText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

SymbolIcon::Name actionSymbol(AIAction action)
{
    switch (action) {
    case AIAction::summarize:
        return SymbolIcon::Name::textAlignLeft;
    case AIAction::explain:
        return SymbolIcon::Name::questionmarkBubble;
    case AIAction::fixError:
        return SymbolIcon::Name::wrenchAndScrewdriver;
    case AIAction::suggestCommand:
        return SymbolIcon::Name::terminal;
    case AIAction::naturalToShell:
        return SymbolIcon::Name::textCursor;
    case AIAction::improveSafety:
        return SymbolIcon::Name::checkmarkShield;
    }
    // Reached only for a value outside the listed actions.
    return SymbolIcon::Name::sparkles;
}

// A bordered button whose icon and title sit at its leading edge.
class LeadingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        // The style draws only the bordered frame: text and icon are taken out of the option so
        // the style cannot centre them, and this method draws them left-aligned instead.
        initStyleOption(&option);
        const QString title = option.text;
        const QIcon icon = option.icon;
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);

        // Content area inset 7 px on the leading side and 4 px on the trailing side.
        QRect area = rect().adjusted(7, 0, -4, 0);
        if (!icon.isNull()) {
            const QSize size = iconSize();
            // Vertically centred on the area, then nudged one pixel down.
            const QRect iconRect(area.left(), area.center().y() - size.height() / 2 + 1, size.width(), size.height());
            icon.paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            // The title starts 5 px after the icon's right edge; without an icon it starts at the
            // inset.
            area.setLeft(iconRect.right() + 5);
        }
        // Elided to the space left, so narrow grid columns end the title in an ellipsis.
        const QString shown = fontMetrics().elidedText(title, Qt::ElideRight, area.width());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

// A label that shortens its one line in the middle to fit its width.
class MiddleElidedLabel : public QLabel
{
public:
    explicit MiddleElidedLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // An Ignored horizontal policy lets the layout make the label narrower than its text;
        // elide() then fits the text to whatever width it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        m_full = text;
        // The full text stays available as a tooltip when the visible line is shortened.
        setToolTip(PlainText::toolTip(text));
        elide();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    // Keeps the beginning and end of the text with an ellipsis between them. It is recomputed on
    // every resize and font change, and qMax stops a negative width reaching elidedText.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(0, width()))); }

    QString m_full;
};

// The composer's box: the control background with a thin separator edge,
// or a stronger accent edge while the field inside has the focus.
class ComposerFrame : public QWidget
{
public:
    using QWidget::QWidget;

    void setFocused(bool focused)
    {
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor edge;
        qreal width = 0.5;
        if (m_focused) {
            edge = palette().color(QPalette::Highlight);
            // While focused, the accent edge is 70% opaque and 1.5 px wide; otherwise it is a 0.5
            // px separator line.
            edge.setAlphaF(0.7);
            width = 1.5;
        } else {
            edge = AssistantColors::separator(palette());
        }
        painter.setPen(QPen(edge, width));
        painter.setBrush(palette().color(QPalette::Base));
        // The rectangle is inset by half the pen width so the whole stroke lies inside the widget:
        // 0.25 px normally, 0.75 px while focused.
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    }

private:
    bool m_focused = false;
};

} // namespace

QList<AIAction> AIAssistantPanel::quickActions()
{
    // Four of the six actions, in the order the grid fills, two to a row.
    return {AIAction::summarize, AIAction::explain, AIAction::fixError, AIAction::suggestCommand};
}

QString AIAssistantPanel::helpText(AIAction action)
{
    switch (action) {
    case AIAction::summarize:
        return tr("Summarize the recent terminal output");
    case AIAction::explain:
        return tr("Explain the current command or selection");
    case AIAction::fixError:
        return tr("Find the cause of the last error and suggest a fix");
    case AIAction::suggestCommand:
        return tr("Suggest a next command");
    case AIAction::naturalToShell:
        return tr("Turn a description into a shell command");
    case AIAction::improveSafety:
        return tr("Suggest a safer version of the command");
    }
    // Reached only for a value outside the listed actions.
    return QString();
}

AIAssistantPanel::AIAssistantPanel(TerminalViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_assistant(viewModel.aiViewModel())
{
    // setAutoFillBackground and the Window role paint the panel opaque over the stack it sits in.
    setObjectName(QStringLiteral("aiAssistantPanel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Top to bottom: header, divider, conversation, divider, composer. The build methods create
    // every widget that the updates below touch, so they must run first.
    buildHeader(column);
    m_dividers.append(AssistantLayout::makeDivider(this));
    column->addWidget(m_dividers.last());
    buildConversation(column);
    m_dividers.append(AssistantLayout::makeDivider(this));
    column->addWidget(m_dividers.last());
    buildComposer(column);

    if (TerminalSession* session = m_viewModel.session())
        connect(session, &TerminalSession::titleChanged, this, &AIAssistantPanel::updateTitle);
    // The assistant view model can be null. Every method here checks it and behaves as if the
    // assistant were idle with no history.
    if (m_assistant) {
        connect(m_assistant, &AIAssistantViewModel::conversationHistoryChanged, this,
                &AIAssistantPanel::updateHistory);
        connect(m_assistant, &AIAssistantViewModel::stateChanged, this, &AIAssistantPanel::updateState);
        connect(m_assistant, &AIAssistantViewModel::noticeChanged, this, &AIAssistantPanel::updateNotice);
    }

    // Colours are applied before history and state, so the icons exist when updateControls
    // compares the send button's icon.
    updateTitle();
    updateColors();
    // The conversation as it stands, without scrolling to it.
    updateHistory();
    updateState();
    updateNotice();
    // Set only after the first updateHistory, so opening a panel leaves the conversation
    // unscrolled; later growth of the history scrolls to the newest message.
    m_shown = true;
}

AIAssistantPanel::~AIAssistantPanel() = default;

void AIAssistantPanel::buildHeader(QVBoxLayout* column)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_headerTitle = new QLabel(tr("Assistant"), header);
    m_headerTitle->setFont(AssistantColors::headline(font()));
    titles->addWidget(m_headerTitle);
    auto* sessionTitle = new MiddleElidedLabel(header);
    sessionTitle->setFont(AssistantColors::caption(font()));
    m_sessionTitle = sessionTitle;
    titles->addWidget(m_sessionTitle);
    // Stretch 1 gives the titles all the width the options button does not need.
    row->addLayout(titles, 1);

    m_optionsButton = new QToolButton(header);
    m_optionsButton->setAutoRaise(true);
    m_optionsButton->setIconSize(QSize(18, 18));
    m_optionsButton->setToolTip(tr("More"));
    m_optionsButton->setAccessibleName(tr("Assistant options"));
    m_optionsButton->setFocusPolicy(Qt::TabFocus);
    // Parented to the button, so the menu lives and dies with it.
    m_optionsMenu = new QMenu(m_optionsButton);
    m_clearAction = m_optionsMenu->addAction(tr("Clear Conversation"));
    m_optionsMenu->addSeparator();
    m_settingsAction = m_optionsMenu->addAction(tr("AI Settings…"));
    connect(m_clearAction, &QAction::triggered, this, &AIAssistantPanel::clearConversation);
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    // A plain menu button: no arrow beside the symbol.
    connect(m_optionsButton, &QToolButton::clicked, this, [this] {
        // The menu opens just below the button's bottom-left corner.
        m_optionsMenu->popup(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    });
    row->addWidget(m_optionsButton, 0, Qt::AlignTop);
    column->addWidget(header);
}

void AIAssistantPanel::buildConversation(QVBoxLayout* column)
{
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("conversationArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scrollArea);
    content->setObjectName(QStringLiteral("conversationContent"));
    content->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);

    // The empty state.
    m_emptyState = new QWidget(content);
    // Margins leave 20 px above the mark and 4 px below the text.
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 20, 0, 4);
    empty->setSpacing(8);
    m_emptyMark = new QLabel(m_emptyState);
    m_emptyMark->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyMark);
    auto* emptyTitleLabel = new QLabel(tr(emptyTitle), m_emptyState);
    emptyTitleLabel->setFont(AssistantColors::headline(font()));
    emptyTitleLabel->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitleLabel);
    auto* emptyTextLabel = new QLabel(tr(emptyText), m_emptyState);
    emptyTextLabel->setObjectName(QStringLiteral("secondaryText"));
    emptyTextLabel->setWordWrap(true);
    emptyTextLabel->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTextLabel);
    layout->addWidget(m_emptyState);

    // The quick actions: two columns.
    auto* grid = new QGridLayout;
    // Spacing in both directions matches the 8 px between the composer and the send button.
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QList<AIAction> actions = quickActions();
    for (int i = 0; i < actions.size(); ++i) {
        const AIAction action = actions[i];
        auto* button = new LeadingButton(AIActions::title(action), content);
        button->setToolTip(helpText(action));
        button->setAccessibleName(AIActions::title(action));
        // The 12 px icons are drawn by LeadingButton at the leading edge of the button.
        button->setIconSize(QSize(12, 12));
        // The small minimum lets the expanding buttons shrink with the column, and LeadingButton
        // elides their titles to fit.
        button->setMinimumWidth(10);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] { runQuickAction(action); });
        // Index i goes to row i/2 and column i%2: 0→(0,0), 1→(0,1), 2→(1,0), 3→(1,1).
        grid->addWidget(button, i / 2, i % 2);
        m_quickButtons.append({action, button});
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_messagesLayout = new QVBoxLayout;
    m_messagesLayout->setSpacing(14);
    layout->addLayout(m_messagesLayout);
    m_stateLayout = new QVBoxLayout;
    m_stateLayout->setSpacing(8);
    layout->addLayout(m_stateLayout);
    m_notice = new QLabel(content);
    m_notice->setObjectName(QStringLiteral("secondaryText"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);
    layout->addStretch(1);

    m_scrollArea->setWidget(content);
    // Every change in the scroll range re-runs applyScrollTarget. That call moves the view only
    // while a recent target is set.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AIAssistantPanel::applyScrollTarget);
    column->addWidget(m_scrollArea, 1);
}

void AIAssistantPanel::buildComposer(QVBoxLayout* column)
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* frame = new ComposerFrame(bar);
    m_composerFrame = frame;
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(10, 7, 10, 7);
    // The field grows with its text up to composerMaximumLines.
    m_composer = new PromptField(tr(composerPlaceholder), composerMaximumLines, frame);
    m_composer->setAccessibleName(tr(composerPlaceholder));
    inside->addWidget(m_composer);
    connect(m_composer, &PromptField::submitted, this, &AIAssistantPanel::send);
    // Focus entering or leaving the field switches the frame between its accent edge and its
    // separator edge.
    connect(m_composer, &PromptField::focusChanged, this, [frame](bool focused) { frame->setFocused(focused); });
    // Every edit re-evaluates whether Send can be enabled.
    connect(m_composer, &QPlainTextEdit::textChanged, this, &AIAssistantPanel::updateControls);
    row->addWidget(frame, 1, Qt::AlignBottom);

    m_sendButton = new QToolButton(bar);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setAutoRaise(true);
    m_sendButton->setIconSize(QSize(24, 24));
    m_sendButton->setFixedSize(26, 26);
    m_sendButton->setToolTip(tr("Send (Return)"));
    m_sendButton->setAccessibleName(tr("Send"));
    // NoFocus keeps the keyboard focus in the composer when Send is clicked.
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QToolButton::clicked, this, &AIAssistantPanel::send);
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
    column->addWidget(bar);
}

void AIAssistantPanel::setOpenSettings(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
}

QPushButton* AIAssistantPanel::quickActionButton(AIAction action) const
{
    // Linear search over the four buttons; returns null for an action with no quick button.
    for (const auto& [each, button] : m_quickButtons) {
        if (each == action)
            return button;
    }
    return nullptr;
}

QList<PanelMessageBubble*> AIAssistantPanel::messageBubbles() const
{
    return m_bubbles;
}

QLabel* AIAssistantPanel::commandsCaption() const
{
    // Null while no suggested commands are shown.
    return m_commands ? m_commands->caption() : nullptr;
}

QList<SuggestedCommandCard*> AIAssistantPanel::commandCards() const
{
    return m_commands ? m_commands->cards() : QList<SuggestedCommandCard*>();
}

bool AIAssistantPanel::canSend() const
{
    // Send needs non-blank text and an assistant that is not busy. Without an assistant, busy
    // counts as false.
    const bool busy = m_assistant && m_assistant->state().isBusy();
    return !m_composer->trimmedText().isEmpty() && !busy;
}

void AIAssistantPanel::send()
{
    // Not held back while busy: the assistant replaces the running request.
    const QString text = m_composer->trimmedText();
    // Reached from both the button and the field's submit signal; blank input does nothing and is
    // left in place.
    if (text.isEmpty())
        return;
    // Clearing fires textChanged, so updateControls disables Send before the request starts.
    m_composer->clear();
    m_viewModel.configureAIFromSettings();
    // Typed text always goes out as a naturalToShell request, with the second argument left empty.
    m_viewModel.askAI(AIAction::naturalToShell, std::nullopt, text);
}

void AIAssistantPanel::runQuickAction(AIAction action)
{
    m_viewModel.configureAIFromSettings();
    m_viewModel.askAI(action);
}

void AIAssistantPanel::clearConversation()
{
    if (m_assistant)
        m_assistant->clearConversation();
}

void AIAssistantPanel::updateTitle()
{
    TerminalSession* session = m_viewModel.session();
    // The session title label is always built as a MiddleElidedLabel in buildHeader, which is what
    // makes this cast hold. With no session, the title is empty.
    static_cast<MiddleElidedLabel*>(m_sessionTitle)->setFullText(session ? session->title() : QString());
}

void AIAssistantPanel::updateHistory()
{
    const QList<AIMessage> history = m_assistant ? m_assistant->conversationHistory() : QList<AIMessage>();
    const int oldCount = m_shownHistory.size();
    // Usually one message more: keep the bubbles already shown.
    const bool extends = history.size() >= oldCount && history.mid(0, oldCount) == m_shownHistory;
    // Example: shown [u1, a1] and new [u1, a1, u2] extend, so only u2 gets a bubble. A shorter
    // history, such as after clearing, or any changed earlier message deletes every bubble and
    // rebuilds from the start.
    if (!extends) {
        qDeleteAll(m_bubbles);
        m_bubbles.clear();
        m_shownHistory.clear();
    }
    for (int i = m_shownHistory.size(); i < history.size(); ++i) {
        PanelMessageBubble* bubble = nullptr;
        // The first assistant message to arrive adopts the bubble kept from streaming, and its
        // content is replaced with the stored text.
        if (history[i].role == AIMessage::Role::assistant && m_finishedAnswer) {
            // The answer that streamed in: its text is in place already.
            bubble = m_finishedAnswer.data();
            m_finishedAnswer = nullptr;
            bubble->setContent(history[i].content);
        } else {
            bubble = new PanelMessageBubble(history[i].role, history[i].content);
        }
        m_messagesLayout->addWidget(bubble);
        m_bubbles.append(bubble);
    }
    // A kept answer that no new assistant message adopted is discarded here.
    dropFinishedAnswer();
    m_shownHistory = history;
    updateControls();
    // Scrolls only after construction and only when the message count changed, so a rebuild with
    // the same count does not move the view.
    if (m_shown && history.size() != oldCount && !history.isEmpty())
        scrollToMessage(history.size() - 1);
}

void AIAssistantPanel::dropFinishedAnswer()
{
    if (PanelMessageBubble* bubble = m_finishedAnswer.data()) {
        m_finishedAnswer = nullptr;
        bubble->hide();
        // The bubble is hidden at once and deleted on a later turn of the event loop.
        bubble->deleteLater();
    }
}

void AIAssistantPanel::clearStateView()
{
    // These pointers are reset so none of them refers to a row from the state layout that is
    // cleared next.
    m_streamingBubble = nullptr;
    m_commands = nullptr;
    m_statusRow = nullptr;
    AssistantLayout::clear(m_stateLayout);
}

void AIAssistantPanel::updateState()
{
    const AIAssistantState state = m_assistant ? m_assistant->state() : AIAssistantState::idle();
    using Kind = AIAssistantState::Kind;
    // Each further streaming update rewrites the same bubble instead of rebuilding the state area.
    if (state.kind == Kind::streaming && m_streamingBubble) {
        // Grows in place; no scrolling.
        m_streamingBubble->setContent(state.text, true);
        updateControls();
        return;
    }
    // An answer still kept from an earlier result that history never adopted is dropped before a
    // new state is shown.
    dropFinishedAnswer();
    if (state.kind == Kind::result && m_streamingBubble) {
        // Kept for the conversation, which gets the answer next.
        m_stateLayout->removeWidget(m_streamingBubble);
        // Taken out of the layout first, so clearStateView cannot remove it; updateHistory then
        // adopts it or drops it.
        m_finishedAnswer = m_streamingBubble;
        m_streamingBubble = nullptr;
    }
    clearStateView();
    QWidget* content = m_scrollArea->widget();
    switch (state.kind) {
    case Kind::idle:
        break;
    case Kind::loading:
        m_statusRow = AssistantStatusRow::thinking(content);
        m_stateLayout->addWidget(m_statusRow);
        break;
    case Kind::streaming:
        m_streamingBubble = new PanelMessageBubble(AIMessage::Role::assistant, QString(), content);
        m_streamingBubble->setContent(state.text, true);
        m_stateLayout->addWidget(m_streamingBubble);
        break;
    case Kind::result: {
        // A result without commands adds nothing here, since its answer reaches the conversation
        // through the history. Otherwise, Insert puts a command into the terminal, Copy puts it on
        // the clipboard and Run runs it.
        if (state.commands.isEmpty())
            break;
        // The commands as the assistant picked them out (control characters
        // already removed): what a card shows is what Run, Insert and Copy use.
        m_commands = new SuggestedCommandsView(
            state.commands, 8, [this](const QString& command) { m_viewModel.insertCommand(command); },
            &SuggestedCommandsView::copyToClipboard,
            [this](const QString& command) { m_viewModel.runCommand(command); }, content);
        m_stateLayout->addWidget(m_commands);
        break;
    }
    case Kind::error: {
        m_statusRow = AssistantStatusRow::error(state.text, true, content);
        QFont callout = font();
        // The error text is 5% smaller than the panel font: 13 pt becomes 12.35 pt.
        callout.setPointSizeF(font().pointSizeF() * 0.95);
        m_statusRow->textLabel()->setFont(callout);
        m_stateLayout->addWidget(m_statusRow);
        break;
    }
    }
    // The new rows' secondary texts; the symbols keep their colours.
    updateTextColors();
    // Quick actions and Send follow whether the new state is busy.
    updateControls();
}

void AIAssistantPanel::updateNotice()
{
    const QString notice = m_assistant ? m_assistant->notice() : QString();
    m_notice->setText(notice);
    // Hidden when there is no notice, so no blank row takes up space.
    m_notice->setVisible(!notice.isEmpty());
}

void AIAssistantPanel::updateControls()
{
    const AIAssistantState state = m_assistant ? m_assistant->state() : AIAssistantState::idle();
    const bool busy = state.isBusy();
    // Quick actions are disabled while a request is busy; send() itself does not check this.
    for (const auto& [action, button] : m_quickButtons)
        button->setEnabled(!busy);
    const bool historyEmpty = !m_assistant || m_assistant->conversationHistory().isEmpty();
    // The empty-state block shows only with no history and nothing in progress.
    m_emptyState->setVisible(historyEmpty && state.kind == AIAssistantState::Kind::idle);
    m_clearAction->setEnabled(!historyEmpty);
    const bool sendable = canSend();
    // The icon is rebuilt only when enablement flips, or when updateColors has cleared it so it is
    // redrawn in the new palette.
    if (m_sendButton->isEnabled() != sendable || m_sendButton->icon().isNull()) {
        m_sendButton->setEnabled(sendable);
        const QPalette pal = palette();
        m_sendButton->setIcon(SymbolIcon::icon(SymbolIcon::Name::arrowUpCircleFill,
                                               sendable ? pal.color(QPalette::Highlight)
                                                        : pal.color(QPalette::Disabled, QPalette::WindowText)));
    }
}

void AIAssistantPanel::updateTextColors()
{
    const QColor secondary = AssistantColors::secondaryLabel(palette());
    // Only labels named "secondaryText" are recoloured: the empty-state text, the notice and any
    // such labels in the state rows.
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("secondaryText")))
        SystemColors::setTextColor(label, secondary);
    SystemColors::setTextColor(m_sessionTitle, secondary);
}

void AIAssistantPanel::updateColors()
{
    const QPalette pal = palette();
    const QColor text = pal.color(QPalette::WindowText);
    m_optionsButton->setIcon(SymbolIcon::icon(SymbolIcon::Name::ellipsisCircle, text));
    m_clearAction->setIcon(SymbolIcon::icon(SymbolIcon::Name::trash, text));
    m_settingsAction->setIcon(SymbolIcon::icon(SymbolIcon::Name::gearshape, text));
    m_emptyMark->setPixmap(
        SymbolIcon::pixmap(SymbolIcon::Name::sparkles, 28, pal.color(QPalette::Highlight), devicePixelRatioF()));
    for (const auto& [action, button] : m_quickButtons)
        button->setIcon(SymbolIcon::icon(actionSymbol(action), pal.color(QPalette::ButtonText)));
    updateTextColors();
    for (QFrame* divider : std::as_const(m_dividers))
        AssistantLayout::recolorDivider(divider);
    // The send button's colour follows canSend().
    m_sendButton->setIcon(QIcon());
    updateControls();
}

void AIAssistantPanel::scrollToMessage(int index)
{
    // An index past the bubbles clears the target, and later range changes then do nothing.
    m_scrollTarget = index < m_bubbles.size() ? m_bubbles[index] : nullptr;
    // The timer limits how long later range changes keep pulling the view toward the target.
    m_scrollTargetAge.start();
    // The new message is laid out over the next turns of the event loop (the
    // area's range follows): its bottom edge goes to the bottom of the area
    // now and at each change of the range until then.
    QTimer::singleShot(0, this, &AIAssistantPanel::applyScrollTarget);
}

void AIAssistantPanel::applyScrollTarget()
{
    // After scrollSettleMs, the target is ignored, so range changes from later edits or resizes no
    // longer move the view.
    if (!m_scrollTarget || m_scrollTargetAge.elapsed() > scrollSettleMs)
        return;
    // The target's bottom edge is measured in the coordinates of the scrolled content widget.
    const int bottom = m_scrollTarget->mapTo(m_scrollArea->widget(), QPoint(0, m_scrollTarget->height())).y();
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // Example: a bubble whose bottom is at 900 with a 400 px viewport gives 500, which is then
    // clamped into the scroll bar's range.
    bar->setValue(qBound(bar->minimum(), bottom - m_scrollArea->viewport()->height(), bar->maximum()));
}

void AIAssistantPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The send-button check skips palette changes that arrive before buildComposer has run.
    if (event->type() == QEvent::PaletteChange && m_sendButton)
        updateColors();
}
