/*
 * Builds a window's terminal area as a column: tab strip, a faint one-pixel divider, and a stacked
 * widget that switches between an empty state and a split-pane view created with the first session
 * and deleted with the last. Session manager signals funnel into sessionsChanged and the update
 * helpers, which recompute visibility, the enabled and checked states of the Panes, Snippets and
 * AI Assistant actions, and the window title and subtitle. Only the current view model is watched
 * for its assistant flag; the last value seen is copied onto whichever session becomes active. The
 * new-session and switcher sheets live in guarded pointers, so asking again raises the open one.
 */
#include "terminal/TerminalTabsView.h"

#include "model/SnippetsStore.h"
#include "session/TerminalSession.h"
#include "terminal/ContentUnavailableView.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "widgets/SymbolIcon.h"
#include "terminal/TabStrip.h"
#include "widgets/FlushColumn.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The switch has no default, so the return after it covers values outside the enum.
SymbolIcon::Name layoutSymbol(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single:
        return SymbolIcon::Name::rectangle;
    case SplitLayout::horizontal:
        return SymbolIcon::Name::rectangleSplit2x1;
    case SplitLayout::vertical:
        return SymbolIcon::Name::rectangleSplit1x2;
    case SplitLayout::grid:
        return SymbolIcon::Name::rectangleSplit2x2;
    }
    return SymbolIcon::Name::rectangle;
}

// A toolbar button for one of the view's on/off actions, its title beside
// the symbol; clicking it leaves the keyboard focus in the terminal.
QToolButton* toggleButton(QAction* action, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TerminalTabsView::TerminalTabsView(SessionManagerViewModel* manager, ThemeStore* themeStore, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_themeStore(themeStore)
{
    auto* layout = flushColumn(this);

    m_tabStrip = new TabStrip(manager, this);
    connect(m_tabStrip, &TabStrip::newServerConnectionRequested, this,
            &TerminalTabsView::newServerConnectionRequested);
    layout->addWidget(m_tabStrip);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    QColor line = dividerPalette.color(QPalette::WindowText);
    // The divider is the text colour at 15% opacity, so it follows light or dark palettes at build
    // time.
    line.setAlphaF(0.15);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);
    m_stripDivider = divider;
    layout->addWidget(divider);

    m_stack = new QStackedWidget(this);
    // Stretch 1 gives the stack all spare height; the strip and divider keep their own heights.
    layout->addWidget(m_stack, 1);

    m_emptyState = new ContentUnavailableView(
        SymbolIcon::Name::terminal, tr("No Open Sessions"),
        tr("Open a shell on this computer, or double-click a server in the sidebar to connect."),
        m_stack);
    QPushButton* openShell = m_emptyState->addButton(tr("Open Local Shell"));
    QPushButton* newServer = m_emptyState->addButton(tr("New Server Connection…"));
    // The prominent, default action: the accent colour, and Return.
    QPalette prominent = openShell->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    openShell->setPalette(prominent);
    openShell->setDefault(true);
    connect(openShell, &QPushButton::clicked, this, &TerminalTabsView::openLocalShell);
    connect(newServer, &QPushButton::clicked, this, &TerminalTabsView::newServerConnectionRequested);
    // Both Return and the keypad Enter open a shell, and only while focus is inside the empty
    // state, which is why it is given StrongFocus below.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* returnKey = new QShortcut(keys, m_emptyState);
        returnKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(returnKey, &QShortcut::activated, this, &TerminalTabsView::openLocalShell);
    }
    m_emptyState->setFocusPolicy(Qt::StrongFocus);
    m_stack->addWidget(m_emptyState);

    m_panesMenu = new QMenu(tr("Panes"), this);
    m_layoutGroup = new QActionGroup(this);
    // Exclusive, so exactly one layout item shows a check once updatePanesAction has set them from
    // the manager.
    m_layoutGroup->setExclusive(true);
    const QColor iconColor = palette().color(QPalette::WindowText);
    for (SplitLayout splitLayout : allSplitLayouts()) {
        QAction* item = m_panesMenu->addAction(SymbolIcon::icon(layoutSymbol(splitLayout), iconColor),
                                               layoutTitle(splitLayout));
        item->setCheckable(true);
        // The layout is stored as an int so updatePanesAction and changeEvent can match and redraw
        // each item.
        item->setData(int(splitLayout));
        m_layoutGroup->addAction(item);
        // The item only asks the manager; the check marks follow when splitLayoutChanged arrives.
        connect(item, &QAction::triggered, this, [this, splitLayout] {
            if (m_manager)
                m_manager->setSplitLayout(splitLayout);
        });
    }
    m_panesAction = new QAction(tr("Panes"), this);
    m_panesAction->setMenu(m_panesMenu);
    m_panesAction->setToolTip(tr("Split Panes"));
    m_panesAction->setStatusTip(tr("Choose single, horizontal split, vertical split, or grid layout"));
    m_panesAction->setWhatsThis(tr("Split Pane Layout"));

    m_snippetsAction = new QAction(SymbolIcon::icon(SymbolIcon::Name::textBadgePlus, iconColor), tr("Snippets"), this);
    m_snippetsAction->setObjectName(QStringLiteral("snippetsAction"));
    m_snippetsAction->setToolTip(tr("Insert Snippet (Ctrl+Shift+Space)"));
    m_snippetsAction->setCheckable(true);
    // The store's flag is flipped rather than read from the action, then updateSnippetsAction
    // syncs the check mark back from the store, so without a store the action stays unchecked.
    connect(m_snippetsAction, &QAction::triggered, this, [this] {
        if (SnippetsStore* store = m_paletteSupport.store)
            store->setPaletteVisible(!store->isPaletteVisible());
        updateSnippetsAction();
    });

    m_aiAssistantAction = new QAction(SymbolIcon::icon(SymbolIcon::Name::sparkles, iconColor), tr("AI Assistant"), this);
    m_aiAssistantAction->setObjectName(QStringLiteral("aiAssistantAction"));
    m_aiAssistantAction->setToolTip(tr("Show or hide the AI assistant"));
    m_aiAssistantAction->setCheckable(true);
    // The flag is written to the current view model, then updateAssistant re-syncs the check;
    // assistantOpenedByUser fires only when turning the panel on.
    connect(m_aiAssistantAction, &QAction::triggered, this, [this](bool checked) {
        if (TerminalViewModel* vm = currentViewModel())
            vm->setIsAIPanelVisible(checked);
        updateAssistant();
        if (checked)
            Q_EMIT assistantOpenedByUser();
    });

    if (m_manager) {
        connect(m_manager, &SessionManagerViewModel::sessionsChanged, this, &TerminalTabsView::sessionsChanged);
        connect(m_manager, &SessionManagerViewModel::activeSessionIDChanged, this, &TerminalTabsView::updateTitles);
        connect(m_manager, &SessionManagerViewModel::activeSessionIDChanged, this,
                &TerminalTabsView::activeSessionChanged);
        connect(m_manager, &SessionManagerViewModel::viewModelsChanged, this, &TerminalTabsView::updateAssistant);
        connect(m_manager, &SessionManagerViewModel::splitLayoutChanged, this, &TerminalTabsView::updatePanesAction);
    }
    // Must come after every action and the layout group exist, since sessionsChanged and its
    // helpers use them; it also picks the first stack page.
    sessionsChanged();
    updatePanesAction();
}

TerminalTabsView::~TerminalTabsView()
{
    // Hand the list back to nobody rather than deleting it with the sheet.
    if (m_newSessionContent && m_newSessionSheet && m_newSessionContent->parent() == m_newSessionSheet)
        m_newSessionContent->setParent(nullptr);
}

// The empty string after the switch covers values outside the enum.
QString TerminalTabsView::layoutTitle(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single:
        return tr("Single");
    case SplitLayout::horizontal:
        return tr("Split Horizontal");
    case SplitLayout::vertical:
        return tr("Split Vertical");
    case SplitLayout::grid:
        return tr("2×2 Grid");
    }
    return QString();
}

void TerminalTabsView::setSnippetPaletteSupport(const SnippetPaletteSupport& support)
{
    m_paletteSupport.replace(support, this, [this] { updateSnippetsAction(); });
    // An existing split view gets the support now; one created later gets it in sessionsChanged,
    // so the order of this call and the first session does not matter.
    if (m_splitPanes)
        m_splitPanes->setSnippetPaletteSupport(support);
    updateSnippetsAction();
}

void TerminalTabsView::setAssistantPaneSupport(const AssistantPaneSupport& support)
{
    m_assistantSupport = support;
    if (m_splitPanes)
        m_splitPanes->setAssistantPaneSupport(support);
}

TerminalViewModel* TerminalTabsView::currentViewModel() const
{
    TerminalSession* session = currentSession();
    // Null when there is no session or the manager is gone.
    return session && m_manager ? m_manager->viewModel(session->id()) : nullptr;
}

bool TerminalTabsView::isAIPanelShown() const
{
    TerminalViewModel* vm = currentViewModel();
    return vm && vm->isAIPanelVisible();
}

QToolButton* TerminalTabsView::createAIAssistantButton(QWidget* parent) const
{
    return toggleButton(m_aiAssistantAction, QStringLiteral("aiAssistantButton"), parent);
}

// Example: the panel is open on session A, then B becomes active with its flag off; B's flag is
// set on, so the column stays visible.
void TerminalTabsView::activeSessionChanged()
{
    // The column stays as it was for the session now in front.
    if (TerminalViewModel* vm = currentViewModel())
        vm->setIsAIPanelVisible(m_lastAIPanelVisible);
    updateAssistant();
}

void TerminalTabsView::updateAssistant()
{
    TerminalViewModel* vm = currentViewModel();
    // Only one view model is watched at a time; dropping the old connection stops its lambda from
    // overwriting m_lastAIPanelVisible with a session no longer in front.
    if (vm != m_watchedViewModel) {
        if (m_watchedViewModel)
            disconnect(m_watchedViewModel, &TerminalViewModel::isAIPanelVisibleChanged, this, nullptr);
        m_watchedViewModel = vm;
        if (vm) {
            // Records the flag so activeSessionChanged can carry it to the next session, then
            // re-syncs the action.
            connect(vm, &TerminalViewModel::isAIPanelVisibleChanged, this, [this, vm] {
                m_lastAIPanelVisible = vm->isAIPanelVisible();
                updateAssistant();
            });
        }
    }
    const bool shown = isAIPanelShown();
    m_aiAssistantAction->setEnabled(vm != nullptr);
    m_aiAssistantAction->setChecked(shown);
    // Emitted on every call, even when nothing changed.
    Q_EMIT assistantChanged();
}

void TerminalTabsView::updateSnippetsAction()
{
    const bool hasSessions = m_manager && !m_manager->sessions().isEmpty();
    // Needs both an open session and a store.
    m_snippetsAction->setEnabled(hasSessions && m_paletteSupport.store);
    m_snippetsAction->setChecked(m_paletteSupport.store && m_paletteSupport.store->isPaletteVisible());
}

QToolButton* TerminalTabsView::createSnippetsButton(QWidget* parent) const
{
    return toggleButton(m_snippetsAction, QStringLiteral("snippetsButton"), parent);
}

QToolButton* TerminalTabsView::createPanesButton(QWidget* parent) const
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(m_panesAction);
    // InstantPopup opens the layout menu on any click rather than triggering the action.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAccessibleName(tr("Split Pane Layout"));
    button->setAccessibleDescription(tr("Choose single, horizontal split, vertical split, or grid layout"));
    return button;
}

// Falls back to the first session when there is no active id or it matches none.
TerminalSession* TerminalTabsView::currentSession() const
{
    if (!m_manager || m_manager->sessions().isEmpty())
        return nullptr;
    const std::optional<QUuid> active = m_manager->activeSessionID();
    if (active) {
        for (TerminalSession* session : m_manager->sessions()) {
            if (session->id() == *active)
                return session;
        }
    }
    return m_manager->sessions().first();
}

QString TerminalTabsView::windowTitleText() const
{
    const TerminalSession* session = currentSession();
    return session ? session->title() : QStringLiteral("Brisvane");
}

QString TerminalTabsView::windowSubtitle() const
{
    return subtitleFor(currentSession());
}

QString TerminalTabsView::subtitleFor(const TerminalSession* session)
{
    if (!session)
        return QString();
    const SessionStatus status = session->status();
    const ConnectionProfilePtr profile = session->profile();
    // Any non-local profile counts as a server: status and host are shown whatever the status is.
    if (profile && profile->authType() != AuthType::local)
        return status.label() + QStringLiteral(" · ") + profile->host();
    const std::optional<QString> directory = session->currentDirectory();
    // Example with home /home/user: /home/user gives "~", /home/user/src gives "~/src",
    // /home/user2 is shown unchanged because the prefix test appends "/", and a root home never
    // shortens.
    if (status.kind() == SessionStatus::Kind::connected && directory && !directory->isEmpty()) {
        const QString home = QDir::homePath();
        if (*directory == home)
            return QStringLiteral("~");
        if (home != QLatin1String("/") && directory->startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + directory->mid(home.size());
        return *directory;
    }
    // Local shells that are not connected, or have no folder, show only their status.
    return status.label();
}

bool TerminalTabsView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_emptyState;
}

void TerminalTabsView::sessionsChanged()
{
    const bool hasSessions = m_manager && !m_manager->sessions().isEmpty();
    m_tabStrip->setVisible(hasSessions);
    m_stripDivider->setVisible(hasSessions);
    // Created once on the first session and kept while any session exists; it gets both supports
    // because they may have been set before it existed.
    if (hasSessions && !m_splitPanes) {
        // A container shown anew starts with every divider in the middle.
        m_splitPanes = new SplitPaneView(m_manager, m_themeStore, m_stack);
        m_splitPanes->setSnippetPaletteSupport(m_paletteSupport);
        m_splitPanes->setAssistantPaneSupport(m_assistantSupport);
        m_stack->addWidget(m_splitPanes);
        m_stack->setCurrentWidget(m_splitPanes);
    } else if (!hasSessions) {
        m_stack->setCurrentWidget(m_emptyState);
        // The focus was in a pane that is gone (or nowhere): the empty
        // state takes it, so Return opens a local shell.
        QWidget* focused = QApplication::focusWidget();
        // Focus elsewhere, visible and outside this view, is left where it is.
        if (!focused || isAncestorOf(focused) || !focused->isVisible())
            m_emptyState->setFocus(Qt::OtherFocusReason);
        if (m_splitPanes) {
            m_stack->removeWidget(m_splitPanes);
            // Deletion is deferred to the event loop; the pointer is cleared now so the next
            // session builds a fresh view.
            m_splitPanes->deleteLater();
            m_splitPanes = nullptr;
        }
    }
    // Any growth in the session count since the sheet opened closes it. Example: opened with 2,
    // one closed sets the baseline to 1, a new one makes 2 > 1 and rejects the sheet.
    if (m_newSessionSheet && m_manager && m_manager->sessions().size() > m_sessionCountAtSheet)
        m_newSessionSheet->reject();
    if (m_manager)
        m_sessionCountAtSheet = m_manager->sessions().size();
    watchSessions();
    updatePanesAction();
    updateSnippetsAction();
    updateTitles();
    updateAssistant();
}

void TerminalTabsView::watchSessions()
{
    // Connections are rebuilt from the full list each time, so closed sessions leave none behind
    // and none are doubled.
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    if (!m_manager)
        return;
    for (TerminalSession* session : m_manager->sessions()) {
        m_sessionConnections.append(
            connect(session, &TerminalSession::titleChanged, this, &TerminalTabsView::updateTitles));
        m_sessionConnections.append(
            connect(session, &TerminalSession::statusChanged, this, &TerminalTabsView::updateTitles));
        m_sessionConnections.append(
            connect(session, &TerminalSession::currentDirectoryChanged, this, &TerminalTabsView::updateTitles));
    }
}

void TerminalTabsView::updateTitles()
{
    const QString title = windowTitleText();
    const QString subtitle = windowSubtitle();
    // Signal only on a real change.
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = title;
    m_subtitle = subtitle;
    Q_EMIT windowTitlesChanged();
}

void TerminalTabsView::updatePanesAction()
{
    const bool hasSessions = m_manager && !m_manager->sessions().isEmpty();
    m_panesAction->setEnabled(hasSessions);
    // Without a manager the icon and checks show the single layout.
    const SplitLayout current = m_manager ? m_manager->splitLayout() : SplitLayout::single;
    m_panesAction->setIcon(SymbolIcon::icon(layoutSymbol(current), palette().color(QPalette::WindowText)));
    for (QAction* item : m_layoutGroup->actions())
        item->setChecked(item->data().toInt() == int(current));
}

void TerminalTabsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Symbols are drawn in the text colour: redraw them for a new palette.
    if (event->type() != QEvent::PaletteChange)
        return;
    const QColor iconColor = palette().color(QPalette::WindowText);
    for (QAction* item : m_layoutGroup->actions())
        item->setIcon(SymbolIcon::icon(layoutSymbol(SplitLayout(item->data().toInt())), iconColor));
    m_aiAssistantAction->setIcon(SymbolIcon::icon(SymbolIcon::Name::sparkles, iconColor));
    // Also redraws the Panes action's own icon in the new colour.
    updatePanesAction();
}

void TerminalTabsView::openLocalShell()
{
    if (m_manager)
        m_manager->requestLocalShell(std::nullopt, false);
}

void TerminalTabsView::setNewSessionContent(QWidget* content)
{
    // Only stored; the sheet takes it in on the next showNewSessionSheet, and the guarded pointer
    // clears if it is deleted.
    m_newSessionContent = content;
}

void TerminalTabsView::showNewSessionSheet()
{
    // A second request raises the open sheet instead of making another.
    if (m_newSessionSheet) {
        m_newSessionSheet->raise();
        return;
    }
    auto* sheet = new QDialog(this);
    // Deleted on close, which clears m_newSessionSheet so the next call builds a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(tr("New Session"));
    sheet->resize(380, 460);
    auto* layout = new QVBoxLayout(sheet);
    if (m_newSessionContent)
        layout->addWidget(m_newSessionContent);
    auto* buttons = new QDialogButtonBox(sheet);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    // Hidden and unparented on close so the sheet's deletion does not take the content along.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_newSessionContent && m_newSessionContent->parent() == sheet) {
            m_newSessionContent->hide();
            m_newSessionContent->setParent(nullptr);
        }
    });
    // Baseline for the auto-close in sessionsChanged.
    m_sessionCountAtSheet = m_manager ? m_manager->sessions().size() : 0;
    m_newSessionSheet = sheet;
    // open() shows the sheet window-modal and returns at once.
    sheet->open();
}

void TerminalTabsView::showSessionSwitcher()
{
    if (m_sessionSwitcher) {
        m_sessionSwitcher->raise();
        return;
    }
    // Same lifetime pattern as the new-session sheet: deleted on close, guarded pointer cleared.
    auto* sheet = new SessionSwitcherSheet(m_manager, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sessionSwitcher = sheet;
    sheet->open();
}
