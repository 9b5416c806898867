#include "terminal/TerminalView.h"

#include "model/ConnectionProfile.h"
#include "model/SnippetsStore.h"
#include "model/ThemeStore.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "terminal/SessionStatusBadge.h"
#include "terminal/TerminalCanvasView.h"
#include "widgets/AlertSizing.h"
#include "widgets/FlushColumn.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

const char* const noticeFallbackText = "The connection could not be opened.";

// Keeps a window-modal alert of the view in step with its text: without a
// text the open alert is cancelled; an open alert takes the new text. Else,
// while the view is shown, returns a new alert with the icon, the title as
// title and text and the text as details, for the caller to add its buttons
// to and present (which sizes it to its whole content); null when there is
// nothing to open.
QMessageBox* alertToOpen(QWidget* view, QPointer<QMessageBox>& alert, const std::optional<QString>& text,
                         QMessageBox::Icon icon, const QString& title)
{
    if (!text) {
        if (alert)
            alert->done(QMessageBox::Cancel);
        return nullptr;
    }
    if (alert) {
        alert->setInformativeText(*text);
        return nullptr;
    }
    if (!view->isVisible())
        return nullptr;

    auto* box = new QMessageBox(view->window());
    box->setIcon(icon);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(*text);
    // The text comes from outside (a server's error, a host name): never
    // read as markup, in every label the box has made.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    alert = box;
    return box;
}

} // namespace

TerminalView::TerminalView(SessionManagerViewModel* manager, ThemeStore* themeStore, TerminalSession* session,
                           QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_themeStore(themeStore)
    , m_session(session)
{
    flushColumn(this);

    if (m_manager && m_session)
        m_viewModel = m_manager->viewModel(m_session->id());
    if (m_manager)
        connect(m_manager, &SessionManagerViewModel::viewModelsChanged, this, &TerminalView::checkViewModel);
    if (m_session)
        connect(m_session, &TerminalSession::statusChanged, this, &TerminalView::updateStatusStrip);
    if (m_themeStore) {
        connect(m_themeStore, &ThemeStore::effectiveThemeChanged, this, [this] {
            // Only while shown: a pane shown later takes the theme then.
            if (isVisible())
                applyStoreTheme();
        });
    }

    // The font-size keys, wherever the focus is inside the pane. While the
    // terminal itself has the focus it keeps Ctrl combinations for the
    // shell, so the same keys are also taken from it (eventFilter).
    const struct
    {
        const char* keys;
        bool increase;
    } fontKeys[] = {{"Ctrl+=", true}, {"Ctrl++", true}, {"Ctrl+-", false}};
    for (const auto& binding : fontKeys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(binding.keys)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const bool increase = binding.increase;
        connect(shortcut, &QShortcut::activated, this,
                [this, increase] { increase ? increaseFontSize() : decreaseFontSize(); });
        m_shortcuts.append(shortcut);
    }

    buildContent();
}

TerminalView::~TerminalView()
{
    watchTerminalKeys(false);
    delete m_palette;
    for (QDialog* dialog : {m_commandSheet.data(), m_selectionPopover.data(), m_safetyAlert.data()}) {
        if (dialog) {
            disconnect(dialog, nullptr, this, nullptr);
            dialog->deleteLater();
        }
    }
    if (m_hostKeyAlert)
        m_hostKeyAlert->deleteLater();
    if (m_noticeAlert)
        m_noticeAlert->deleteLater();
}

TerminalViewModel* TerminalView::viewModel() const
{
    if (!m_manager || !m_session)
        return nullptr;
    TerminalViewModel* current = m_manager->viewModel(m_session->id());
    return current == m_viewModel ? current : nullptr;
}

double TerminalView::increasedFontSize(double size)
{
    return std::min(size + 1, maximumFontSize);
}

double TerminalView::decreasedFontSize(double size)
{
    return std::max(size - 1, minimumFontSize);
}

QString TerminalView::hostKeyMessage(const HostKeyInfo& hostKey)
{
    return QStringLiteral("Host: %1:%2\nAlgorithm: %3\nFingerprint: %4")
        .arg(hostKey.host())
        .arg(hostKey.port())
        .arg(hostKey.algorithm(), hostKey.fingerprint());
}

bool TerminalView::showsStatusStrip(const SessionStatus& status)
{
    return status.kind() != SessionStatus::Kind::connected;
}

bool TerminalView::showsMessageInline(const SessionStatus& status)
{
    return status.kind() == SessionStatus::Kind::disconnected && status.reason() == DisconnectReason::serverClosed;
}

bool TerminalView::offersReconnect(const SessionStatus& status)
{
    switch (status.kind()) {
    case SessionStatus::Kind::reconnecting:
    case SessionStatus::Kind::disconnected:
    case SessionStatus::Kind::failed:
        return true;
    case SessionStatus::Kind::idle:
    case SessionStatus::Kind::connecting:
    case SessionStatus::Kind::connected:
        return false;
    }
    return false;
}

void TerminalView::increaseFontSize()
{
    if (m_themeStore)
        m_themeStore->setFontSize(increasedFontSize(m_themeStore->fontSize()));
}

void TerminalView::decreaseFontSize()
{
    if (m_themeStore)
        m_themeStore->setFontSize(decreasedFontSize(m_themeStore->fontSize()));
}

void TerminalView::buildContent()
{
    if (!m_viewModel)
        return;
    TerminalViewModel* viewModel = m_viewModel;

    // The host applies the controller's theme as soon as it is made: give
    // it the store's theme first, so the terminal never shows another one.
    if (m_themeStore)
        viewModel->setTheme(m_themeStore->effectiveTheme());

    m_background = new QWidget(this);
    m_background->setAutoFillBackground(true);
    auto* backgroundLayout = new QVBoxLayout(m_background);
    // A margin of the terminal's own background: text never touches the
    // pane's edge; the scroll bar stays at the right edge.
    backgroundLayout->setContentsMargins(textInset, textInset / 2, 0, 0);
    m_canvas = new TerminalCanvasView(viewModel, m_background);
    backgroundLayout->addWidget(m_canvas);
    layout()->addWidget(m_background);

    m_statusStrip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_statusStrip);
    strip->setContentsMargins(12, 6, 12, 6);
    m_badge = new SessionStatusBadge(m_session->status(), m_statusStrip);
    strip->addWidget(m_badge);
    m_endedMessage = new QLabel(m_statusStrip);
    m_endedMessage->setObjectName(QStringLiteral("endedMessage"));
    m_endedMessage->setTextFormat(Qt::PlainText); // a server's or library's words
    m_endedMessage->setWordWrap(true);
    m_endedMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_endedMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_endedMessage->setForegroundRole(QPalette::PlaceholderText);
    m_endedMessage->hide();
    strip->addWidget(m_endedMessage, 1);
    // Takes the room only while the message is hidden.
    strip->addStretch(0);
    m_reconnect = new QPushButton(tr("Reconnect"), m_statusStrip);
    strip->addWidget(m_reconnect);
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        if (TerminalViewModel* vm = this->viewModel())
            vm->reconnect();
    });
    layout()->addWidget(m_statusStrip);

    connect(viewModel, &TerminalViewModel::isShowingHostKeyTrustChanged, this, &TerminalView::updateHostKeyAlert);
    connect(viewModel, &TerminalViewModel::pendingHostKeyChanged, this, &TerminalView::updateHostKeyAlert);
    connect(viewModel, &TerminalViewModel::errorMessageChanged, this, &TerminalView::updateNoticeAlert);
    connect(viewModel, &TerminalViewModel::themeChanged, this, &TerminalView::updateBackground);
    connect(viewModel, &TerminalViewModel::isAIPopoverVisibleChanged, this, &TerminalView::updateAssistantViews);
    connect(viewModel, &TerminalViewModel::isAIInputSheetVisibleChanged, this, &TerminalView::updateAssistantViews);
    connect(viewModel, &TerminalViewModel::isShowingSafetyAlertChanged, this, &TerminalView::updateAssistantViews);
    connect(viewModel, &TerminalViewModel::isSuggestionChipsVisibleChanged, this, &TerminalView::updateSuggestionChips);

    updateBackground();
    updateStatusStrip();
}

void TerminalView::dropContent()
{
    watchTerminalKeys(false);
    if (m_palette) {
        m_palette->hide();
        m_palette->deleteLater();
        m_palette = nullptr;
    }
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = nullptr;
    updateAssistantViews();
    updateSuggestionChips();
    delete m_background;
    m_background = nullptr;
    m_canvas = nullptr;
    delete m_statusStrip;
    m_statusStrip = nullptr;
    m_badge = nullptr;
    m_reconnect = nullptr;
    m_endedMessage = nullptr;
    if (m_hostKeyAlert)
        m_hostKeyAlert->done(QMessageBox::Cancel);
    if (m_noticeAlert)
        m_noticeAlert->done(QMessageBox::Cancel);
}

void TerminalView::checkViewModel()
{
    if (!m_viewModel)
        return;
    if (!m_manager || !m_session || m_manager->viewModel(m_session->id()) != m_viewModel)
        dropContent();
}

void TerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!viewModel())
        return;
    watchTerminalKeys(true);
    // After the show has been laid out, like a task started on appearance.
    QMetaObject::invokeMethod(this, &TerminalView::startSession, Qt::QueuedConnection);
}

void TerminalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    watchTerminalKeys(false);
}

void TerminalView::startSession()
{
    TerminalViewModel* vm = viewModel();
    if (!vm || !isVisible())
        return;
    TerminalNSView* terminal = vm->terminalSurface();
    // A click into the terminal selects this pane's session unless it is
    // the active one already. Held weakly: the terminal outlives the pane.
    QPointer<TerminalSession> session = m_session;
    QPointer<SessionManagerViewModel> manager = m_manager;
    terminal->onFocus = [session, manager] {
        if (!session || !manager)
            return;
        const std::optional<QUuid> active = manager->activeSessionID();
        if (active && *active == session->id())
            return;
        manager->selectSession(session);
    };
    const std::optional<QUuid> active = m_manager->activeSessionID();
    if (active && *active == m_session->id())
        vm->setTerminalFocusRequested(true);

    applyStoreTheme();
    updateHostKeyAlert();
    updateNoticeAlert();
    updateAssistantViews();
    // Starts only a session that has never been started.
    vm->connectIfNeeded();
}

void TerminalView::applyStoreTheme()
{
    TerminalViewModel* vm = viewModel();
    if (vm && m_themeStore)
        vm->setTheme(m_themeStore->effectiveTheme());
    updateBackground();
}

void TerminalView::updateBackground()
{
    if (!m_background || !m_viewModel)
        return;
    const TerminalTheme theme = m_themeStore ? m_themeStore->effectiveTheme() : m_viewModel->theme();
    QPalette pal = m_background->palette();
    pal.setColor(QPalette::Window,
                 QColor::fromRgbF(theme.backgroundRed, theme.backgroundGreen, theme.backgroundBlue, 1.0));
    m_background->setPalette(pal);
}

void TerminalView::updateStatusStrip()
{
    if (!m_statusStrip || !m_session)
        return;
    const SessionStatus status = m_session->status();
    m_badge->setStatus(status);
    m_statusStrip->setVisible(showsStatusStrip(status));
    m_reconnect->setVisible(offersReconnect(status));
    updateNoticeAlert();
}

void TerminalView::updateHostKeyAlert()
{
    TerminalViewModel* vm = viewModel();
    const bool wanted = vm && vm->isShowingHostKeyTrust() && vm->pendingHostKey().has_value();
    QMessageBox* box = alertToOpen(this, m_hostKeyAlert,
                                   wanted ? std::optional<QString>(hostKeyMessage(*vm->pendingHostKey())) : std::nullopt,
                                   QMessageBox::Question, tr("Verify Host Key"));
    if (!box)
        return;
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* trust = box->addButton(tr("Trust"), QMessageBox::AcceptRole);
    // Return while typing elsewhere must never trust a key.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, trust] {
        TerminalViewModel* current = viewModel();
        // Whatever closed it, the question is answered once: by the button,
        // or as "Cancel" while it is still being asked.
        if (current && current->isShowingHostKeyTrust())
            current->resolveHostKeyTrust(box->clickedButton() == trust);
    });
    present(box);
}

void TerminalView::updateNoticeAlert()
{
    TerminalViewModel* vm = viewModel();
    std::optional<QString> message = vm ? vm->errorMessage() : std::nullopt;
    // The end of an open connection is told once, in the status strip that
    // already says "Disconnected" and offers "Reconnect"; a modal alert on
    // top of it would say it twice and hide the button.
    const bool inlineMessage = m_session && showsMessageInline(m_session->status());
    if (m_endedMessage) {
        const QString ended = inlineMessage && message ? message->trimmed() : QString();
        m_endedMessage->setText(ended);
        m_endedMessage->setVisible(!ended.isEmpty());
    }
    if (inlineMessage)
        message.reset();
    const std::optional<QString> text =
        message ? std::optional<QString>(message->isEmpty() ? tr(noticeFallbackText) : *message) : std::nullopt;
    QMessageBox* box = alertToOpen(this, m_noticeAlert, text, QMessageBox::Warning, tr("Terminal Notice"));
    if (!box)
        return;
    QPushButton* setup = nullptr;
    const ConnectionProfilePtr profile = m_session ? m_session->profile() : nullptr;
    if (profile && profile->authType() == AuthType::local && !LocalShellService::isSupported())
        setup = box->addButton(tr("Local Terminal Setup…"), QMessageBox::ActionRole);
    QPushButton* ok = box->addButton(tr("OK"), QMessageBox::RejectRole);
    box->setEscapeButton(ok);
    box->setDefaultButton(ok);
    connect(box, &QMessageBox::finished, this, [this, box, setup] {
        TerminalViewModel* current = viewModel();
        const bool wantsSetup = setup && box->clickedButton() == setup;
        if (current)
            current->setErrorMessage(std::nullopt);
        if (wantsSetup && m_manager)
            m_manager->requestLocalShell(std::nullopt, true);
    });
    present(box);
}

void TerminalView::selectOwnSession()
{
    if (!m_manager || !m_session || !viewModel())
        return;
    const std::optional<QUuid> active = m_manager->activeSessionID();
    if (active && *active == m_session->id())
        return;
    m_manager->selectSession(m_session);
}

void SnippetPaletteSupport::replace(const SnippetPaletteSupport& next, QObject* watcher,
                                    const std::function<void()>& onFlagChange)
{
    if (store)
        QObject::disconnect(store, nullptr, watcher, nullptr);
    *this = next;
    if (store)
        QObject::connect(store, &SnippetsStore::isPaletteVisibleChanged, watcher, onFlagChange);
}

void TerminalView::setSnippetPaletteSupport(const SnippetPaletteSupport& support)
{
    m_paletteSupport.replace(support, this, [this] { updateSnippetPalette(); });
    updateSnippetPalette();
}

bool TerminalView::isSnippetPaletteKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == Qt::Key_Space && mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

void TerminalView::updateSnippetPalette()
{
    SnippetsStore* store = m_paletteSupport.store;
    const bool wanted = store && store->isPaletteVisible() && m_paletteSupport.makePalette && viewModel();
    if (!wanted) {
        if (!m_palette)
            return;
        const bool hadFocus = m_palette->isAncestorOf(QApplication::focusWidget())
                              || m_palette->isAncestorOf(window()->focusWidget());
        // Later: the palette may be the one clearing the flag.
        m_palette->hide();
        m_palette->deleteLater();
        m_palette = nullptr;
        if (hadFocus) {
            if (TerminalViewModel* vm = viewModel())
                vm->terminalSurface()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (m_palette)
        return;
    QPointer<TerminalView> pane = this;
    QWidget* palette = m_paletteSupport.makePalette(this, [pane](const QString& text) {
        // To this pane's own session, with the carriage return that runs it.
        if (!pane)
            return;
        if (TerminalViewModel* vm = pane->viewModel())
            vm->sendText(text + QLatin1Char('\r'));
    });
    if (!palette)
        return;
    m_palette = palette;
    // Its sheets are the session's too (eventFilter).
    palette->installEventFilter(this);
    palette->setGeometry(rect());
    palette->raise();
    auto* fade = new QGraphicsOpacityEffect(palette);
    fade->setOpacity(0);
    palette->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", palette);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QPropertyAnimation::finished, palette, [palette] { palette->setGraphicsEffect(nullptr); });
    palette->show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TerminalView::setAssistantPaneSupport(const AssistantPaneSupport& support)
{
    m_assistantSupport = support;
    updateAssistantViews();
    updateSuggestionChips();
}

void TerminalView::updateAssistantViews()
{
    TerminalViewModel* vm = viewModel();
    updateAssistantDialog(m_selectionPopover, vm && vm->isAIPopoverVisible(),
                          m_assistantSupport.makeSelectionPopover,
                          [](TerminalViewModel& model) { model.setIsAIPopoverVisible(false); });
    updateAssistantDialog(m_commandSheet, vm && vm->isAIInputSheetVisible(), m_assistantSupport.makeCommandSheet,
                          [](TerminalViewModel& model) { model.setIsAIInputSheetVisible(false); });
    updateAssistantDialog(m_safetyAlert, vm && vm->isShowingSafetyAlert(), m_assistantSupport.makeSafetyAlert,
                          [](TerminalViewModel& model) {
                              // Closed without an answer: nothing is sent.
                              if (model.isShowingSafetyAlert())
                                  model.cancelPendingCommand();
                          });
}

void TerminalView::updateAssistantDialog(QPointer<QDialog>& slot, bool wanted,
                                         const AssistantPaneSupport::DialogMaker& maker,
                                         void (*onClosed)(TerminalViewModel&))
{
    if (!wanted) {
        if (!slot)
            return;
        // Closed by the flag, not by the user: the dialog's own close
        // handling (e.g. a sheet's Cancel) does not run.
        QDialog* dialog = slot;
        slot = nullptr;
        disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->deleteLater();
        return;
    }
    TerminalViewModel* vm = viewModel();
    // Shown by a pane on screen; a pane shown later opens it then.
    if (slot || !maker || !vm || !isVisible())
        return;
    QDialog* dialog = maker(*vm, window());
    if (!dialog)
        return;
    connect(dialog, &QDialog::finished, this, [this, onClosed] {
        if (TerminalViewModel* current = viewModel())
            onClosed(*current);
    });
    slot = dialog;
    present(dialog);
}

void TerminalView::present(QDialog* dialog)
{
    // An alert is sized with its buttons in place, to its whole text.
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        AlertSizing::fitToText(box);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Its hiding hands the keyboard back to the terminal (eventFilter).
    dialog->installEventFilter(this);
    dialog->open();
}

bool TerminalView::isPresenting() const
{
    for (const QDialog* dialog : {static_cast<QDialog*>(m_commandSheet.data()), m_selectionPopover.data(),
                                  m_safetyAlert.data(), static_cast<QDialog*>(m_hostKeyAlert.data()),
                                  static_cast<QDialog*>(m_noticeAlert.data())}) {
        if (dialog && dialog->isVisible())
            return true;
    }
    return false;
}

void TerminalView::focusTerminalAfterDialog(bool activate)
{
    // Once the closing dialog is gone; another of the session's sheets or
    // alerts that took its place hands the keyboard back when it closes.
    QTimer::singleShot(0, this, [this, activate] {
        TerminalViewModel* vm = viewModel();
        if (!vm || !isVisible() || isPresenting())
            return;
        // As a window manager does when a window's dialog closes.
        if (activate && !window()->isActiveWindow())
            window()->activateWindow();
        // The snippet palette covers the terminal while it is open: one of
        // its sheets hands the keyboard back to it.
        if (m_palette && m_palette->isVisible())
            m_palette->setFocus(Qt::OtherFocusReason);
        else
            vm->terminalSurface()->setFocus(Qt::OtherFocusReason);
    });
}

void TerminalView::updateSuggestionChips()
{
    TerminalViewModel* vm = viewModel();
    const bool wanted = vm && vm->isSuggestionChipsVisible() && m_assistantSupport.makeSuggestionChips;
    if (!wanted) {
        if (m_suggestionChips) {
            m_suggestionChips->hide();
            m_suggestionChips->deleteLater();
            m_suggestionChips = nullptr;
        }
        return;
    }
    if (m_suggestionChips)
        return;
    // Below the terminal and its status strip.
    m_suggestionChips = m_assistantSupport.makeSuggestionChips(*vm, this);
    if (m_suggestionChips) {
        layout()->addWidget(m_suggestionChips);
        m_suggestionChips->show();
    }
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_palette)
        m_palette->setGeometry(rect());
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    selectOwnSession();
    QWidget::mousePressEvent(event);
}

void TerminalView::watchTerminalKeys(bool watch)
{
    if (m_watchedTerminal) {
        m_watchedTerminal->removeEventFilter(this);
        m_watchedTerminal = nullptr;
    }
    if (!watch)
        return;
    TerminalViewModel* vm = viewModel();
    if (!vm)
        return;
    m_watchedTerminal = vm->terminalSurface();
    m_watchedTerminal->installEventFilter(this);
}

bool TerminalView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow() && watched != window()) {
        // One of the session's sheets or alerts closed (see present()),
        // however it was closed: the keyboard goes back to the terminal, and
        // the window takes it back when it was in the dialog (not when the
        // user is in another program).
        const QWindow* focusWindow = QGuiApplication::focusWindow();
        focusTerminalAfterDialog(focusWindow && focusWindow == static_cast<QWidget*>(watched)->windowHandle());
        return false;
    }
    if (watched == m_palette && event->type() == QEvent::ChildPolished) {
        // A sheet of the palette, fully made by now: closing it is watched
        // like the pane's own.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow())
            child->installEventFilter(this);
    }
    if (watched == m_watchedTerminal && event->type() == QEvent::ShortcutOverride
        && isSnippetPaletteKey(static_cast<QKeyEvent*>(event)) && m_paletteSupport.store) {
        // The pane's own key: no window shortcut takes it.
        event->accept();
        return true;
    }
    if (watched == m_watchedTerminal && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isSnippetPaletteKey(key) && m_paletteSupport.store) {
            m_paletteSupport.store->setPaletteVisible(!m_paletteSupport.store->isPaletteVisible());
            return true;
        }
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::ControlModifier) {
            if (key->key() == Qt::Key_Equal || key->key() == Qt::Key_Plus) {
                increaseFontSize();
                return true;
            }
            if (key->key() == Qt::Key_Minus && !(key->modifiers() & Qt::ShiftModifier)) {
                decreaseFontSize();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
