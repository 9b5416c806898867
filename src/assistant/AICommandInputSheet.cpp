/*
 * A modal dialog in which one types a request, picks a mode with one of the pills and reads the
 * assistant's answer, then inserts, copies or runs a suggested command, which closes the dialog.
 * Requests go out through the session's view model (settings are reapplied first, then askAI with
 * the chosen action). Answers come back only through the assistant's stateChanged signal:
 * updateState rebuilds everything under m_answerLayout for each state kind, except that a running
 * stream only updates its text in place. The chosen pill's action is the one piece of sheet state
 * that submit reads; Cancel and closing both cancel a request still running.
 */
#include "assistant/AICommandInputSheet.h"

#include "ai/AIAssistantViewModel.h"
#include "assistant/AssistantColors.h"
#include "assistant/AssistantLayout.h"
#include "assistant/AssistantStatusRow.h"
#include "assistant/FilledPanel.h"
#include "assistant/PromptField.h"
#include "assistant/SuggestedCommandCard.h"
#include "assistant/SuggestedCommandsView.h"
#include "session/TerminalViewModel.h"
#include "widgets/AIGlassPillStyle.h"
#include "widgets/SelectableTextView.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Chooses the pill's icon; naturalToShell, and any action not listed, gets the text cursor.
SymbolIcon::Name pillSymbol(AIAction action)
{
    switch (action) {
    case AIAction::suggestCommand:
        return SymbolIcon::Name::wandAndStars;
    case AIAction::improveSafety:
        return SymbolIcon::Name::checkmarkShield;
    default:
        return SymbolIcon::Name::textCursor;
    }
}

// Transparent viewport and content so the sheet's own background shows through; the area takes
// over the content widget, so callers may create it without a parent.
QScrollArea* makeScrollArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

} // namespace

// The pill order follows this list: choosePill and updateColors find a pill's action by its index
// here.
QList<AICommandInputSheet::QuickAction> AICommandInputSheet::quickActions()
{
    return {{tr("Natural → Shell"), AIAction::naturalToShell},
            {tr("Improve command"), AIAction::suggestCommand},
            {tr("Make safer"), AIAction::improveSafety}};
}

AICommandInputSheet::AICommandInputSheet(TerminalViewModel& viewModel, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
    , m_assistant(viewModel.aiViewModel())
{
    setObjectName(QStringLiteral("aiCommandInputSheet"));
    setWindowTitle(tr(title));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(560, 520);
    setMinimumSize(420, 360);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(buildInput());
    m_dividers.append(AssistantLayout::makeDivider(this));
    column->addWidget(m_dividers.last());
    column->addWidget(buildPills());
    m_dividers.append(AssistantLayout::makeDivider(this));
    column->addWidget(m_dividers.last());
    m_answerLayout = new QVBoxLayout;
    m_answerLayout->setContentsMargins(0, 0, 0, 0);
    m_answerLayout->setSpacing(0);
    column->addLayout(m_answerLayout, 1);

    // Without an assistant nothing updates the sheet, it stays in the idle state and canSubmit
    // keeps Send disabled.
    if (m_assistant) {
        connect(m_assistant, &AIAssistantViewModel::stateChanged, this, &AICommandInputSheet::updateState);
        connect(m_assistant, &AIAssistantViewModel::isEnabledChanged, this, &AICommandInputSheet::updateControls);
    }
    // Runs only after every build step, because updateColors ends in updateControls, which uses
    // the Stop and Send buttons.
    updateColors();
    updateState();
}

AICommandInputSheet::~AICommandInputSheet() = default;

QWidget* AICommandInputSheet::buildTopBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 6);
    m_cancelButton = new QPushButton(tr("Cancel"), bar);
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &AICommandInputSheet::reject);
    m_titleLabel = new QLabel(tr(title), bar);
    m_titleLabel->setFont(AssistantColors::headline(font()));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_stopButton = new QPushButton(tr("Stop"), bar);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAutoDefault(false);
    connect(m_stopButton, &QPushButton::clicked, this, &AICommandInputSheet::stop);
    // The title stays centred whether Stop shows or not.
    auto* trailing = new QWidget(bar);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->addStretch(1);
    trailingRow->addWidget(m_stopButton);
    // Both side slots take the wider button's width, so the stretched title sits in the true
    // centre; e.g. Cancel 80 px and Stop 64 px give both sides 80 px, even while Stop is hidden.
    const int sideWidth = qMax(m_cancelButton->sizeHint().width(), m_stopButton->sizeHint().width());
    m_cancelButton->setFixedWidth(sideWidth);
    trailing->setFixedWidth(sideWidth);
    row->addWidget(m_cancelButton);
    row->addWidget(m_titleLabel, 1);
    row->addWidget(trailing);
    return bar;
}

QWidget* AICommandInputSheet::buildInput()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    m_headingLabel = new QLabel(tr(heading), area);
    m_headingLabel->setFont(AssistantColors::subheadline(font()));
    column->addWidget(m_headingLabel);

    auto* box = new FilledPanel(&AssistantColors::quaternaryFill, 12, area);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    m_prompt = new PromptField(tr(placeholder), promptMaximumLines, box);
    m_prompt->setAccessibleName(tr(heading));
    connect(m_prompt, &PromptField::submitted, this, &AICommandInputSheet::submit);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &AICommandInputSheet::updateControls);
    // The field grows up to promptMaximumLines lines; aligning both widgets to the bottom keeps
    // Send beside the last line.
    row->addWidget(m_prompt, 1, Qt::AlignBottom);
    m_sendButton = new QToolButton(box);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setAutoRaise(true);
    m_sendButton->setIconSize(QSize(22, 22));
    m_sendButton->setFixedSize(24, 24);
    m_sendButton->setAccessibleName(tr("Send prompt"));
    m_sendButton->setToolTip(tr("Send prompt"));
    // Clicking Send leaves keyboard focus in the prompt, so Return keeps working.
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QToolButton::clicked, this, &AICommandInputSheet::submit);
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
    column->addWidget(box);
    return area;
}

QWidget* AICommandInputSheet::buildPills()
{
    // No parent here: makeScrollArea hands the strip to the scroll area.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    const QList<QuickAction> actions = quickActions();
    for (int i = 0; i < actions.size(); ++i) {
        auto* pill = new QPushButton(actions[i].label, strip);
        pill->setAutoDefault(false);
        pill->setIconSize(QSize(12, 12));
        AIGlassPillStyle::apply(pill, actions[i].action == m_selectedAction);
        // The lambda captures the index, not the action; choosePill looks the action up again in
        // quickActions.
        connect(pill, &QPushButton::clicked, this, [this, i] { choosePill(i); });
        row->addWidget(pill);
        m_pills.append(pill);
    }
    row->addStretch(1);
    // Scrolls sideways when the sheet is narrow, without scroll bars.
    auto* area = makeScrollArea(strip, this);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is fixed to the strip's hint so it never scrolls vertically; the minimum width
    // stops the layout squeezing the pills, so a narrow sheet scrolls sideways instead.
    area->setFixedHeight(strip->sizeHint().height());
    area->setWidgetResizable(true);
    strip->setMinimumWidth(strip->sizeHint().width());
    return area;
}

bool AICommandInputSheet::canSubmit() const
{
    return !m_prompt->trimmedText().isEmpty() && m_assistant && m_assistant->isEnabled();
}

void AICommandInputSheet::submit()
{
    const QString text = m_prompt->trimmedText();
    if (text.isEmpty())
        return;
    // Copied before the request starts, so later pill changes do not alter it.
    const AIAction action = m_selectedAction;
    // Only the blank check: a disabled assistant answers with its own error.
    m_viewModel.configureAIFromSettings();
    m_viewModel.askAI(text, action);
}

// An index outside the list is ignored. The accent moves to the chosen pill, icons are redrawn,
// and if the prompt holds any text the request is sent at once; text that is only whitespace
// passes this check but submit then drops it as blank.
void AICommandInputSheet::choosePill(int index)
{
    const QList<QuickAction> actions = quickActions();
    if (index < 0 || index >= actions.size())
        return;
    m_selectedAction = actions[index].action;
    for (int i = 0; i < m_pills.size(); ++i)
        AIGlassPillStyle::setAccent(m_pills[i], i == index);
    updateColors();
    if (!m_prompt->text().isEmpty())
        submit();
}

// Only asks for cancellation; the sheet changes when the assistant reports its new state.
void AICommandInputSheet::stop()
{
    if (m_assistant)
        m_assistant->cancelCurrentRequest();
}

// Cancel, Escape and closing the window all land here, so a request in flight is cancelled before
// the dialog closes.
void AICommandInputSheet::reject()
{
    stop();
    QDialog::reject();
}

// The action runs synchronously before done(), so the callers' lambdas may capture the command by
// reference.
void AICommandInputSheet::finishWith(const std::function<void()>& action)
{
    action();
    done(QDialog::Accepted);
}

QLabel* AICommandInputSheet::commandsCaption() const
{
    return m_commands ? m_commands->caption() : nullptr;
}

QList<SuggestedCommandCard*> AICommandInputSheet::commandCards() const
{
    return m_commands ? m_commands->cards() : QList<SuggestedCommandCard*>();
}

// The cached pointers are reset before AssistantLayout::clear removes their widgets, so
// updateState never reuses a removed view.
void AICommandInputSheet::clearAnswer()
{
    m_statusRow = nullptr;
    m_streamingText = nullptr;
    m_commands = nullptr;
    m_resultText = nullptr;
    AssistantLayout::clear(m_answerLayout);
}

void AICommandInputSheet::updateState()
{
    // With no assistant the sheet behaves as idle.
    const AIAssistantState state = m_assistant ? m_assistant->state() : AIAssistantState::idle();
    using Kind = AIAssistantState::Kind;
    // While a stream continues, only the text is replaced instead of the view being rebuilt for
    // every chunk; the first streaming state after loading finds no view yet and builds one below.
    if (state.kind == Kind::streaming && m_streamingText) {
        m_streamingText->setText(AIAssistantViewModel::shownAnswer(state.text, true));
        updateControls();
        return;
    }
    clearAnswer();
    const QFont callout = AssistantColors::subheadline(font());
    switch (state.kind) {
    case Kind::idle:
        break;
    case Kind::loading: {
        auto* holder = new QWidget(this);
        auto* row = new QVBoxLayout(holder);
        row->setContentsMargins(16, 16, 16, 16);
        m_statusRow = AssistantStatusRow::thinking(holder);
        row->addWidget(m_statusRow);
        m_answerLayout->addWidget(holder);
        break;
    }
    case Kind::streaming: {
        auto* content = new QWidget;
        auto* inside = new QVBoxLayout(content);
        inside->setContentsMargins(16, 16, 16, 16);
        m_streamingText = new SelectableTextView(AIAssistantViewModel::shownAnswer(state.text, true), content);
        m_streamingText->setFont(AssistantColors::monospaced(callout));
        inside->addWidget(m_streamingText);
        inside->addStretch(1);
        auto* area = makeScrollArea(content, this);
        // The growing answer stays capped at streamingMaximumHeight and scrolls inside its area.
        area->setMaximumHeight(streamingMaximumHeight);
        m_answerLayout->addWidget(area);
        break;
    }
    case Kind::result: {
        auto* content = new QWidget;
        auto* inside = new QVBoxLayout(content);
        inside->setContentsMargins(16, 16, 16, 16);
        inside->setSpacing(16);
        // With no commands, neither the command cards nor the divider is added, and only the
        // answer text shows.
        if (!state.commands.isEmpty()) {
            // Exactly the commands the assistant picked out, control characters removed.
            m_commands = new SuggestedCommandsView(
                state.commands, 16,
                [this](const QString& command) { finishWith([&] { m_viewModel.insertCommand(command); }); },
                [this](const QString& command) { finishWith([&] { SuggestedCommandsView::copyToClipboard(command); }); },
                [this](const QString& command) { finishWith([&] { m_viewModel.runCommand(command); }); }, content);
            inside->addWidget(m_commands);
            inside->addWidget(AssistantLayout::makeDivider(content));
        }
        m_resultText = new SelectableTextView(AIAssistantViewModel::shownAnswer(state.text), content);
        m_resultText->setFont(callout);
        inside->addWidget(m_resultText);
        inside->addStretch(1);
        // The result takes all leftover height; every other kind gets the trailing stretch below,
        // which keeps its widgets at the top.
        m_answerLayout->addWidget(makeScrollArea(content, this), 1);
        break;
    }
    case Kind::error: {
        auto* holder = new QWidget(this);
        auto* row = new QVBoxLayout(holder);
        row->setContentsMargins(16, 16, 16, 16);
        m_statusRow = AssistantStatusRow::error(state.text, false, holder);
        row->addWidget(m_statusRow);
        m_answerLayout->addWidget(holder);
        break;
    }
    }
    if (state.kind != Kind::result)
        m_answerLayout->addStretch(1);
    // Recolours the secondary labels just created in the answer area and refreshes the buttons.
    updateColors();
}

void AICommandInputSheet::updateControls()
{
    // Stop shows only while streaming, not while loading.
    const bool streaming = m_assistant && m_assistant->state().kind == AIAssistantState::Kind::streaming;
    m_stopButton->setVisible(streaming);
    const bool submittable = canSubmit();
    m_sendButton->setEnabled(submittable);
    const QPalette pal = palette();
    // The send icon turns blue when a request can be sent and takes the secondary label colour
    // otherwise.
    m_sendButton->setIcon(SymbolIcon::icon(SymbolIcon::Name::arrowUpCircleFill,
                                           submittable ? SystemColors::blue(pal)
                                                       : AssistantColors::secondaryLabel(pal)));
}

void AICommandInputSheet::updateColors()
{
    const QPalette pal = palette();
    const QColor secondary = AssistantColors::secondaryLabel(pal);
    // Labels are found by the object name "secondaryText" anywhere in the sheet, so labels in
    // newly built answer widgets are included on each call.
    QList<QLabel*> secondaryLabels = findChildren<QLabel*>(QStringLiteral("secondaryText"));
    secondaryLabels.append(m_headingLabel);
    for (QLabel* label : secondaryLabels)
        SystemColors::setTextColor(label, secondary);
    QPalette stopPalette = m_stopButton->palette();
    stopPalette.setColor(QPalette::ButtonText, SystemColors::red(pal));
    m_stopButton->setPalette(stopPalette);
    const QList<QuickAction> actions = quickActions();
    // m_pills was built from the same list, so its indexes match the actions.
    for (int i = 0; i < m_pills.size(); ++i) {
        const bool accent = AIGlassPillStyle::isAccent(m_pills[i]);
        m_pills[i]->setIcon(SymbolIcon::icon(pillSymbol(actions[i].action),
                                             accent ? pal.color(QPalette::Highlight) : pal.color(QPalette::ButtonText)));
    }
    for (QFrame* divider : std::as_const(m_dividers))
        AssistantLayout::recolorDivider(divider);
    updateControls();
}

void AICommandInputSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The prompt takes focus each time the sheet is shown, so one can type at once.
    m_prompt->setFocus(Qt::OtherFocusReason);
}

void AICommandInputSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Palette changes can arrive before the top bar exists; updateColors is skipped until then
    // because it uses those buttons.
    if (event->type() == QEvent::PaletteChange && m_stopButton)
        updateColors();
}
