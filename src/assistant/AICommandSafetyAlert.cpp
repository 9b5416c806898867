/*
 * Builds a dialog that shows one risky command's warning and turns each of its three buttons, or
 * any dismissal, into at most one call of the matching callback before it closes. The constructor
 * keeps the optional warning and the three callbacks; with a warning it builds a scrolling column
 * (tinted header, command and reason panels, buttons) and sizes the window to fit, and without one
 * it stays an empty sheet. answer and reject share m_answered, so whichever runs first calls its
 * callback and anything later only closes. Colours come from the warning's level and are set once
 * after building and again on each palette change. forSession connects the callbacks to a session
 * through a guarded pointer.
 */
#include "assistant/AICommandSafetyAlert.h"

#include "assistant/AssistantColors.h"
#include "assistant/FilledPanel.h"
#include "session/TerminalViewModel.h"
#include "widgets/SelectableTextView.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

const QString AICommandSafetyAlert::windowTitleText = QStringLiteral("Safety Warning");
const QString AICommandSafetyAlert::suggestTitle = QStringLiteral("Let AI Suggest Safer Alternative");
const QString AICommandSafetyAlert::proceedTitle = QStringLiteral("Proceed Anyway");
const QString AICommandSafetyAlert::cancelTitle = QStringLiteral("Cancel");

namespace {

// Used both for the header label's fixed size and for the pixmap drawn into it in updateColors, so
// the icon fills its label exactly.
constexpr int iconSize = 26;
constexpr int groupIconSize = 14;

// Only danger is red; every other level falls through to orange.
QColor levelColor(SafetyLevel level, const QPalette& palette)
{
    return level == SafetyLevel::danger ? SystemColors::red(palette)
                                        : SystemColors::orange(palette);
}

SymbolIcon::Name levelSymbol(SafetyLevel level)
{
    return level == SafetyLevel::danger ? SymbolIcon::Name::exclamationmarkTriangleFill
                                        : SymbolIcon::Name::exclamationmarkCircleFill;
}

QPushButton* answerButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // No answer is taken by Return: each needs a deliberate click.
    button->setAutoDefault(false);
    // Clearing default as well as autoDefault leaves no button that Return could press.
    button->setDefault(false);
    button->setMinimumHeight(30);
    // Expanding width makes the three answers stretch across the full column; fixed height keeps
    // them all 30 px or more.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

AICommandSafetyAlert::AICommandSafetyAlert(const std::optional<SafetyWarning>& warning,
                                           std::function<void()> onProceed,
                                           std::function<void()> onAISuggestion,
                                           std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , m_warning(warning)
    , m_onProceed(std::move(onProceed))
    , m_onAISuggestion(std::move(onAISuggestion))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("commandSafetyAlert"));
    setWindowTitle(windowTitleText);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no warning nothing is built and every part pointer stays null. updateColors is skipped
    // here because it reads m_warning, and changeEvent checks m_title for the same reason.
    if (!m_warning) {
        resize(sheetWidth, 200);
        return;
    }
    // buildContent must come first: updateColors writes to the labels and buttons it creates.
    buildContent(*m_warning);
    updateColors();

    // As tall as the content needs, up to a limit; the rest scrolls.
    QWidget* content = m_scroll->widget();
    // Measured at the width left beside a vertical scroll bar, so the height is right even when
    // the bar shows. For example, 460 minus a 15 px bar measures at 445.
    const int contentWidth = sheetWidth - m_scroll->verticalScrollBar()->sizeHint().width();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                           : content->sizeHint().height();
    // Clamped to 240..620, with 2 px spare. A content height of 300 gives 302; 100 gives 240 and
    // the stretch fills the rest; 700 gives 620 and the scroll area takes the remainder.
    resize(sheetWidth, qBound(240, contentHeight + 2, maximumSheetHeight));
}

AICommandSafetyAlert* AICommandSafetyAlert::forSession(TerminalViewModel& viewModel, QWidget* window)
{
    // Each callback checks the guarded session, so answering after the session is destroyed still
    // closes the alert but does nothing else.
    QPointer<TerminalViewModel> session(&viewModel);
    return new AICommandSafetyAlert(
        viewModel.pendingSafetyWarning(),
        [session] {
            if (session)
                session->proceedWithPendingCommand();
        },
        [session] {
            if (session)
                session->askForSaferAlternative();
        },
        [session] {
            if (session)
                session->cancelPendingCommand();
        },
        window);
}

// Any level other than danger gets the milder title; subtitle follows the same rule.
QString AICommandSafetyAlert::title(SafetyLevel level)
{
    return level == SafetyLevel::danger ? QStringLiteral("Dangerous Command")
                                        : QStringLiteral("Potentially Risky Command");
}

QString AICommandSafetyAlert::subtitle(SafetyLevel level)
{
    return level == SafetyLevel::danger ? QStringLiteral("This action may be irreversible.")
                                        : QStringLiteral("Proceed with caution.");
}

void AICommandSafetyAlert::buildContent(const SafetyWarning& warning)
{
    m_scroll = new QScrollArea(this);
    // Resizable content follows the viewport's width, and with the horizontal bar off, long
    // commands must wrap instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout()->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("safetyAlertContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // Header: the level's icon, title and subtitle on a faint tint of its colour.
    const SafetyLevel level = warning.level;
    // The panel gets a function from palette to colour, not a fixed colour; the level is copied
    // into the lambda so it does not depend on warning living on. An alpha of 0.08 makes the tint
    // about 8% opaque.
    auto* header = new FilledPanel(
        [level](const QPalette& palette) {
            QColor tint = levelColor(level, palette);
            tint.setAlphaF(0.08);
            return tint;
        },
        10, content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(10);
    // Left empty here; updateColors draws the level's symbol into it.
    m_icon = new QLabel(header);
    m_icon->setFixedSize(iconSize, iconSize);
    headerRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(title(level), header);
    m_title->setObjectName(QStringLiteral("safetyTitle"));
    m_title->setFont(AssistantColors::headline(font()));
    m_subtitle = new QLabel(subtitle(level), header);
    m_subtitle->setFont(AssistantColors::caption(font()));
    // Every label in this list is recoloured to the secondary label colour in updateColors.
    m_secondaryLabels << m_subtitle;
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    column->addWidget(header);

    // A titled box: the label row over a faint rounded panel.
    auto group = [&](SymbolIcon::Name symbol, const QString& label, QWidget* body) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        auto* labelRow = new QHBoxLayout;
        labelRow->setSpacing(6);
        auto* icon = new QLabel(content);
        icon->setFixedSize(groupIconSize, groupIconSize);
        // The symbol is kept on the label as an int so updateColors can redraw every group icon in
        // a new colour without a separate record.
        icon->setProperty("symbol", int(symbol));
        m_groupIcons << icon;
        auto* text = new QLabel(label, content);
        QFont labelFont = AssistantColors::subheadline(font());
        labelFont.setWeight(QFont::Medium);
        text->setFont(labelFont);
        labelRow->addWidget(icon);
        labelRow->addWidget(text);
        labelRow->addStretch(1);
        box->addLayout(labelRow);
        auto* panel = new FilledPanel(&AssistantColors::quaternaryFill, 8, content);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(10, 8, 10, 8);
        // The body is created without a parent and only gets one here, inside its panel.
        body->setParent(panel);
        panelLayout->addWidget(body);
        box->addWidget(panel);
        column->addLayout(box);
    };

    m_command = new SelectableTextView(warning.command);
    m_command->setObjectName(QStringLiteral("safetyCommand"));
    m_command->setFont(AssistantColors::monospaced(font()));
    m_command->setAccessibleName(QStringLiteral("Command"));
    group(SymbolIcon::Name::terminal, QStringLiteral("Command"), m_command);

    // Wraps like the command (anywhere, if it must), but is not selectable.
    m_reason = new SelectableTextView(warning.reason);
    m_reason->setObjectName(QStringLiteral("safetyReason"));
    // No text interaction and no focus: the reason cannot be selected or reached with Tab, unlike
    // the command above it.
    m_reason->setTextInteractionFlags(Qt::NoTextInteraction);
    m_reason->setFocusPolicy(Qt::NoFocus);
    group(SymbolIcon::Name::infoCircle, QStringLiteral("Why this is risky"), m_reason);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(10);
    m_suggest = answerButton(suggestTitle, content);
    m_suggest->setObjectName(QStringLiteral("suggestSaferButton"));
    m_proceed = answerButton(proceedTitle, content);
    m_proceed->setObjectName(QStringLiteral("proceedButton"));
    m_cancel = answerButton(cancelTitle, content);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_suggest);
    buttons->addWidget(m_proceed);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // Takes up any height the sheet has beyond the content, such as when the 240 px minimum
    // applies.
    column->addStretch(1);

    // Suggest and proceed end with Accepted, cancel with Rejected, so whoever shows the dialog can
    // tell cancel apart from the other two by its result.
    connect(m_suggest, &QPushButton::clicked, this, [this] { answer(m_onAISuggestion, Accepted); });
    connect(m_proceed, &QPushButton::clicked, this, [this] { answer(m_onProceed, Accepted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(m_onCancel, Rejected); });

    m_scroll->setWidget(content);
}

// m_answered is set before the action runs, so a second click or a reject that the action triggers
// cannot run a second callback.
void AICommandSafetyAlert::answer(const std::function<void()>& action, int result)
{
    if (m_answered)
        return;
    m_answered = true;
    // The action may delete this dialog; done is called only if the guard shows it still exists.
    QPointer<AICommandSafetyAlert> self(this);
    if (action)
        action();
    if (self)
        done(result);
}

// The first dismissal calls m_onCancel once, even on an empty sheet. If an answer already ran,
// this only closes.
void AICommandSafetyAlert::reject()
{
    // Escape, the close button or a close by the presenter: as "Cancel".
    if (!m_answered) {
        m_answered = true;
        QPointer<AICommandSafetyAlert> self(this);
        if (m_onCancel)
            m_onCancel();
        if (!self)
            return;
    }
    QDialog::reject();
}

void AICommandSafetyAlert::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // m_title is non-null only when a warning was built, so updateColors never runs on the empty
    // sheet.
    if (event->type() == QEvent::PaletteChange && m_title)
        updateColors();
}

void AICommandSafetyAlert::updateColors()
{
    // Requires m_warning to hold a value and buildContent to have run.
    const QPalette base = palette();
    const QColor color = levelColor(m_warning->level, base);
    // The device pixel ratio keeps the icon sharp on high-density screens.
    m_icon->setPixmap(SymbolIcon::pixmap(levelSymbol(m_warning->level), iconSize, color,
                                              devicePixelRatioF()));
    SystemColors::setTextColor(m_title, color);
    for (QLabel* label : std::as_const(m_secondaryLabels))
        SystemColors::setTextColor(label, AssistantColors::secondaryLabel(base));
    for (QLabel* icon : std::as_const(m_groupIcons))
        icon->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name(icon->property("symbol").toInt()),
                                                groupIconSize, base.color(QPalette::WindowText),
                                                devicePixelRatioF()));

    // The suggestion is the prominent answer, filled with the accent colour;
    // proceeding is the destructive one, in red.
    QPalette prominent = base;
    // Button and ButtonText take the selection colours, so the suggestion button is filled with
    // the accent colour.
    prominent.setColor(QPalette::Button, base.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, base.color(QPalette::HighlightedText));
    m_suggest->setPalette(prominent);
    m_suggest->setIcon(SymbolIcon::icon(SymbolIcon::Name::sparkles,
                                             base.color(QPalette::HighlightedText)));
    QPalette destructive = base;
    destructive.setColor(QPalette::ButtonText, SystemColors::red(base));
    m_proceed->setPalette(destructive);
}
