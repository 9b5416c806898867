/*
 * Builds a main window's content: a splitter holding the connection sidebar, the tab host and a
 * hidden assistant column. It follows the session manager's flags to open and close the restore
 * question and the local-terminal setup sheet. Each dialog is made only while the view is visible
 * and kept in a QPointer slot, and showEvent catches up on requests made while hidden. Saved
 * profiles are reread on every store change and feed the restore check.
 */
#include "app/RootView.h"

#include "assistant/AIAssistantInspector.h"
#include "assistant/AIAssistantPanel.h"
#include "assistant/PromptField.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/ConnectionListView.h"
#include "connections/LocalTerminalSetupSheet.h"
#include "platform/ObjectStore.h"
#include "platform/ObjectStoreError.h"
#include "settings/SSHKeyImportSheet.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalViewModel.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/TerminalTabsView.h"
#include "widgets/AlertSizing.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Hides and frees the dialog in `slot`, emptying the slot first, so that the
// dialog's own handlers can tell it went because the manager no longer asks.
template <class Dialog>
void dismissDialog(QPointer<Dialog>& slot)
{
    if (Dialog* dialog = slot) {
        slot = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

} // namespace

RootView::RootView(SessionManagerViewModel& manager, ObjectStore& store, ThemeStore* themeStore,
                   UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_store(store)
    , m_themeStore(themeStore)
    , m_defaults(defaults)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The splitter panes are indexed 0 for the sidebar, 1 for the tab host and 2 for the assistant
    // column; updateAssistantInspector relies on that order.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    m_sidebar = new ConnectionListView(m_store, m_splitter);
    m_sidebar->setSessionManager(&m_manager);
    m_sidebar->setUserDefaults(&m_defaults);
    m_sidebar->setKeyImportPresenter(SSHKeyImportSheet::presenter());
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_tabsView = new TerminalTabsView(&m_manager, themeStore, m_splitter);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_tabsView);
    m_inspector = new AIAssistantInspector(m_splitter);
    m_splitter->addWidget(m_inspector);
    m_inspector->hide();
    // Only the tab host takes extra width when the window grows; the sidebar and the assistant
    // column keep theirs.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({sidebarIdealWidth, 1000, 0});

    // The tab host's "New Session" sheet lists the connections as the sidebar does.
    // The sheet hands the list back without a parent: this view owns it.
    m_newSessionList = new ConnectionListView(m_store);
    m_newSessionList->setSessionManager(&m_manager);
    m_newSessionList->setUserDefaults(&m_defaults);
    m_newSessionList->setKeyImportPresenter(SSHKeyImportSheet::presenter());
    m_tabsView->setNewSessionContent(m_newSessionList);

    connect(m_tabsView, &TerminalTabsView::windowTitlesChanged, this, &RootView::windowTitlesChanged);
    connect(m_tabsView, &TerminalTabsView::newServerConnectionRequested, this, &RootView::showNewConnectionSheet);
    connect(m_tabsView, &TerminalTabsView::assistantChanged, this, &RootView::updateAssistantInspector);
    connect(m_tabsView, &TerminalTabsView::assistantOpenedByUser, this, &RootView::focusAssistant);
    // Brings the column in line with the session the tab host starts with, before any
    // assistantChanged arrives.
    updateAssistantInspector();

    connect(&m_manager, &SessionManagerViewModel::showRestoreConfirmationChanged, this,
            &RootView::updateRestorePrompt);
    connect(&m_manager, &SessionManagerViewModel::isShowingLocalTerminalSetupChanged, this,
            &RootView::updateSetupSheet);
    connect(&m_store, &ObjectStore::didSave, this, &RootView::reloadProfiles);
    connect(&m_store, &ObjectStore::recordsChanged, this, &RootView::reloadProfiles);

    // This first load happens while the view is still hidden, so it does not start the restore
    // check; the first showing does.
    reloadProfiles();
}

RootView::~RootView()
{
    delete m_newSessionList;
    if (m_restorePrompt)
        delete m_restorePrompt;
}

QString RootView::restoreMessage(int count)
{
    // A count of 1 gives "session"; any other count, 0 included, gives "sessions".
    return QStringLiteral("Restore %1 session%2 from your last session?")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

void RootView::reloadProfiles()
{
    // Only the move from no profiles to some profiles triggers the check, so later edits to the
    // list do not ask again.
    const bool wasEmpty = m_allProfiles.isEmpty();
    try {
        m_allProfiles = m_store.fetch<ConnectionProfile>();
    } catch (const ObjectStoreError& error) {
        // On a failed read the previous list is kept unchanged.
        qWarning("Saved connections could not be read: %s", qPrintable(error.description()));
        return;
    }
    // Before the view is on screen its first showing makes the check.
    if (wasEmpty && !m_allProfiles.isEmpty() && isVisible())
        checkForRestorableSessions();
}

void RootView::checkForRestorableSessions()
{
    if (m_offersRestore && !m_allProfiles.isEmpty())
        m_manager.checkForRestorableSessions(m_allProfiles);
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; only a show the program asks for runs the restore check again.
    if (!event->spontaneous())
        checkForRestorableSessions();
    // Both dialogs are refused while the view is hidden, so requests made before it came on screen
    // are served here.
    updateRestorePrompt();
    updateSetupSheet();
}

void RootView::updateRestorePrompt()
{
    const bool wanted = m_manager.showRestoreConfirmation();
    if (!wanted) {
        dismissDialog(m_restorePrompt);
        return;
    }
    if (m_restorePrompt || !isVisible())
        return;

    // Parented to the window and window-modal, so it blocks only this window and is destroyed
    // along with it.
    auto* prompt = new QMessageBox(window());
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setIcon(QMessageBox::Question);
    prompt->setWindowTitle(QString::fromUtf8(restoreTitle));
    prompt->setText(QString::fromUtf8(restoreTitle));
    prompt->setInformativeText(restoreMessage(int(m_manager.pendingRestoreProfiles().size())));
    QPushButton* restore = prompt->addButton(QString::fromUtf8(restoreButtonTitle), QMessageBox::AcceptRole);
    QPushButton* skip = prompt->addButton(QString::fromUtf8(skipButtonTitle), QMessageBox::RejectRole);
    prompt->setDefaultButton(restore);
    prompt->setEscapeButton(skip);
    AlertSizing::fitToText(prompt);
    m_restorePrompt = prompt;
    // restore is captured to compare against clickedButton(); deleteLater keeps the prompt
    // readable for the rest of this handler.
    connect(prompt, &QMessageBox::finished, this, [this, prompt, restore] {
        if (m_restorePrompt != prompt)
            return; // closed because the manager ended the question
        m_restorePrompt = nullptr;
        prompt->deleteLater();
        // Any way of closing it other than "Restore" is "Skip".
        if (prompt->clickedButton() == restore)
            m_manager.restorePendingSessions();
        else
            m_manager.skipPendingRestore();
    });
    prompt->open();
}

void RootView::updateSetupSheet()
{
    if (!m_manager.isShowingLocalTerminalSetup()) {
        dismissDialog(m_setupSheet);
        return;
    }
    // The same rule as the restore prompt: one sheet at a time, and none while the view is hidden.
    if (m_setupSheet || !isVisible())
        return;

    // The sheet never closes itself: both answers end with the manager
    // hiding it, which closes it above.
    auto* sheet = new LocalTerminalSetupSheet([this] { m_manager.completeLocalTerminalSetup(); },
                                              [this] { m_manager.cancelLocalTerminalSetup(); }, window());
    sheet->setUserDefaults(&m_defaults);
    sheet->setKeyImportPresenter(SSHKeyImportSheet::presenter());
    m_setupSheet = sheet;
    sheet->open();
}

void RootView::showNewConnectionSheet()
{
    // A second request brings the open editor forward instead of opening another one.
    if (m_newConnectionSheet) {
        m_newConnectionSheet->raise();
        m_newConnectionSheet->activateWindow();
        return;
    }
    // The QPointer lets the save callback return false, refusing the save, if the store is gone by
    // the time the user saves.
    QPointer<ObjectStore> store = &m_store;
    auto* sheet = new ConnectionEditorSheet(nullptr, [store](const ConnectionProfilePtr& profile) {
        if (!store)
            return false;
        // Each save builds a fresh model over the store and loads the current profiles before
        // saving into it.
        ConnectionListModel model(*store);
        model.loadProfiles();
        return model.saveProfile(profile);
    }, window());
    // The sheet is deleted on close, which empties m_newConnectionSheet so the next request opens
    // a new editor.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setUserDefaults(&m_defaults);
    sheet->setKeyImportPresenter(SSHKeyImportSheet::presenter());
    m_newConnectionSheet = sheet;
    sheet->open();
}

void RootView::setSidebarVisible(bool visible)
{
    m_sidebar->setVisible(visible);
}

bool RootView::isSidebarVisible() const
{
    // isHidden reports the sidebar's own flag, so the answer holds even while the whole view is
    // off screen.
    return !m_sidebar->isHidden();
}

void RootView::focusAssistant()
{
    updateAssistantInspector();
    if (AIAssistantPanel* panel = m_inspector->currentPanel(); panel && m_inspector->isVisibleTo(this))
        panel->composer()->setFocus(Qt::ShortcutFocusReason);
}

void RootView::updateAssistantInspector()
{
    // The column is pointed at the current session on every call, even when its visibility does
    // not change.
    m_inspector->setViewModel(m_tabsView->currentViewModel());
    const bool shown = m_tabsView->isAIPanelShown();
    if (shown == m_inspector->isVisibleTo(this))
        return;
    if (!shown) {
        const QWidget* focus = window()->focusWidget();
        // This is checked before hiding, because hiding a widget that has focus moves the focus
        // elsewhere.
        const bool hadKeyboard = focus && m_inspector->isAncestorOf(focus);
        m_inspectorWidth = m_inspector->width();
        m_inspector->hide();
        // Typing goes on in the session's terminal, not wherever the focus
        // chain leads.
        if (hadKeyboard) {
            if (TerminalViewModel* vm = m_tabsView->currentViewModel(); vm && vm->terminalSurface())
                vm->terminalSurface()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Back at the width it had, else at its ideal width, taken from the terminals.
    const int width = m_inspectorWidth > 0 ? m_inspectorWidth : AIAssistantInspector::idealColumnWidth;
    // The sizes are read before show(), while the hidden column still counts as 0 in them.
    QList<int> sizes = m_splitter->sizes();
    m_inspector->show();
    if (sizes.size() == 3) {
        // The column's width is taken out of the tab host's: sizes {260, 1020, 0} with a width of
        // 320 become {260, 700, 320}, and the tab host never goes below 0.
        sizes[1] = qMax(0, sizes[1] - width);
        sizes[2] = width;
        m_splitter->setSizes(sizes);
    }
}
