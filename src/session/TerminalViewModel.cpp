/*
 * Controls one session. It starts either a local shell process or an SSH connection, feeds their
 * output into the shared terminal view in slices, queues typed and command input towards the
 * connection, and answers host-key questions. A connection epoch tags every callback, queued chunk
 * and output job with the attempt that made it, so raising the epoch turns everything older into a
 * no-op. Asynchronous steps return futures finished by shared promises, which lets reconnect chain
 * disconnect and connectIfNeeded. m_feedingOutput marks input the terminal produces while parsing
 * output as answers, which are checked against m_answers.
 */
#include "session/TerminalViewModel.h"

#include "ai/AIAssistantViewModel.h"
#include "model/ConnectionProfile.h"
#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "model/SSHAgentSocket.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/FutureWatch.h"
#include "platform/ObjectStore.h"
#include "platform/Observable.h"
#include "platform/PathComponent.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHError.h"
#include "session/SSHService.h"
#include "session/SessionSettings.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QFuture>
#include <QFutureWatcher>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcViewModel, "brisvane.session.viewmodel")

QFuture<void> finished()
{
    // Used for paths that end at once, so callers can always chain on the returned future.
    return QtFuture::makeReadyFuture();
}

std::shared_ptr<QPromise<void>> startedPromise()
{
    // Started at once, so its future reports running until finish() is called; shared so several
    // callbacks can capture it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

const QString TerminalViewModel::inputQueueFullMessage = QStringLiteral(
    "This paste was not sent because the input queue is full (8 MB). Wait for the previous input "
    "to finish, then try again.");
const QString TerminalViewModel::inputNotSentMessage = QStringLiteral(
    "Input was not sent. The connection is closed or its input queue is full. Check the terminal "
    "before retrying.");
const QString TerminalViewModel::localTerminalFailedMessage = QStringLiteral(
    "Local terminal connection failed. Make sure the SSH server (sshd) is running on this "
    "computer and your user name and credentials are correct.");
const QString TerminalViewModel::unsafeFolderMessage = QStringLiteral(
    "The folder was not opened because its path contains control characters.");
QString TerminalViewModel::missingKeyMessage(const std::optional<QString>& keyName)
{
    const QString key = keyName ? QStringLiteral("The SSH key \u201C%1\u201D").arg(*keyName)
                                : QStringLiteral("The SSH key");
    return key + QStringLiteral(" that this connection signs in with is no longer in the keyring. "
                                "Choose another key in Edit Connection.");
}

const QString TerminalViewModel::processCompletedText =
    QStringLiteral("\r\n[Process completed]\r\n");
const QString TerminalViewModel::multiLineInsertMessage =
    QStringLiteral("This command has several lines; use Run or Copy.");
const QString TerminalViewModel::untypeableCommandMessage = QStringLiteral(
    "This command holds a control character that cannot be typed at a prompt; use Copy.");

TerminalViewModel::TerminalViewModel(TerminalSession* session, ObjectStore* store,
                                     UserDefaults& defaults, KeychainService* keychain,
                                     QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_store(store)
    , m_defaults(defaults)
    , m_keychain(keychain)
    , m_sshService(std::make_unique<SSHService>())
    , m_theme(TerminalTheme::defaultDark())
{
    Q_ASSERT(m_session);
    m_sliceTimer.setSingleShot(true);
    // A zero-interval single-shot timer runs feedNextSlice on the next turn of the event loop.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &TerminalViewModel::feedNextSlice);
    m_directoryTimer.setSingleShot(true);
    // Restarted on every output, so the directory is read only after output has paused for
    // directoryCheckDelayMs.
    m_directoryTimer.setInterval(directoryCheckDelayMs);
    connect(&m_directoryTimer, &QTimer::timeout, this, &TerminalViewModel::checkDirectory);

    m_assistant = new SessionAssistant(*this, m_defaults, m_keychain, this);
    // Views watch the assistant's state through this controller.
    connect(m_assistant, &SessionAssistant::isAIPanelVisibleChanged, this,
            &TerminalViewModel::isAIPanelVisibleChanged);
    connect(m_assistant, &SessionAssistant::isAIPopoverVisibleChanged, this,
            &TerminalViewModel::isAIPopoverVisibleChanged);
    connect(m_assistant, &SessionAssistant::isAIInputSheetVisibleChanged, this,
            &TerminalViewModel::isAIInputSheetVisibleChanged);
    connect(m_assistant, &SessionAssistant::isShowingSafetyAlertChanged, this,
            &TerminalViewModel::isShowingSafetyAlertChanged);
    connect(m_assistant, &SessionAssistant::pendingSafetyWarningChanged, this,
            &TerminalViewModel::pendingSafetyWarningChanged);
    connect(m_assistant, &SessionAssistant::pendingCommandChanged, this,
            &TerminalViewModel::pendingCommandChanged);
    connect(m_assistant, &SessionAssistant::isSuggestionChipsVisibleChanged, this,
            &TerminalViewModel::isSuggestionChipsVisibleChanged);
    // A new history length applies to the open terminal at once.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == SessionSettings::scrollbackLinesKey && m_surface)
            m_surface->setScrollbackLimit(SessionSettings::scrollbackLines(m_defaults));
    });
}

TerminalViewModel::~TerminalViewModel()
{
    m_inputQueue.clear();
    // Output jobs are finished, so anything waiting on their futures is released.
    dropOutputJobs();
    if (m_hostKeyTrustContinuation) {
        // A pending host-key question is answered with a refusal, so the side waiting on it gets
        // an answer.
        auto waiting = std::move(m_hostKeyTrustContinuation);
        waiting->addResult(false);
        waiting->finish();
    }
    if (m_localShell) {
        // The shell's callbacks are emptied, so it cannot call back into this object while it is
        // being destroyed.
        m_localShell->setOnOutput({});
        m_localShell->setOnExit({});
    }
    if (m_sshService)
        m_sshService->setHostKeyDelegate(nullptr);
    // terminalSurface creates the view without a parent, and hosts give it up when they are
    // destroyed, so this controller deletes it.
    delete m_surface.data();
}

// --- observed fields -------------------------------------------------------

void TerminalViewModel::setTheme(const TerminalTheme& theme)
{
    if (assignIfChanged(m_theme, theme))
        Q_EMIT themeChanged();
}

void TerminalViewModel::setTerminalFocusRequested(bool requested)
{
    if (assignIfChanged(m_terminalFocusRequested, requested))
        Q_EMIT terminalFocusRequestedChanged();
}

void TerminalViewModel::setSelectedText(const std::optional<QString>& text)
{
    if (assignIfChanged(m_selectedText, text))
        Q_EMIT selectedTextChanged();
}

void TerminalViewModel::setCommandInput(const QString& text)
{
    if (assignIfChanged(m_commandInput, text))
        Q_EMIT commandInputChanged();
}

void TerminalViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (assignIfChanged(m_errorMessage, message))
        Q_EMIT errorMessageChanged();
}

void TerminalViewModel::setIsShowingHostKeyTrust(bool showing)
{
    if (assignIfChanged(m_isShowingHostKeyTrust, showing))
        Q_EMIT isShowingHostKeyTrustChanged();
}

void TerminalViewModel::setPendingHostKey(const std::optional<HostKeyInfo>& key)
{
    if (assignIfChanged(m_pendingHostKey, key))
        Q_EMIT pendingHostKeyChanged();
}

void TerminalViewModel::setIsViewingHistory(bool viewing)
{
    if (assignIfChanged(m_isViewingHistory, viewing))
        Q_EMIT isViewingHistoryChanged();
}

void TerminalViewModel::setHasStartedConnection(bool started)
{
    if (assignIfChanged(m_hasStartedConnection, started))
        Q_EMIT hasStartedConnectionChanged();
}

void TerminalViewModel::setPendingInputBytes(qint64 bytes)
{
    // Clamped to 0..inputLimitBytes; releasing 100 from a count of 40 stores 0.
    bytes = std::clamp<qint64>(bytes, 0, inputLimitBytes);
    if (assignIfChanged(m_pendingInputBytes, bytes))
        Q_EMIT pendingInputBytesChanged();
}

quint64 TerminalViewModel::raiseEpoch()
{
    ++m_connectionEpoch;
    Q_EMIT connectionEpochChanged();
    return m_connectionEpoch;
}

// --- terminal view ---------------------------------------------------------

TerminalNSView* TerminalViewModel::terminalSurface()
{
    // Made once and kept for the controller's life; every host shows this same view.
    if (m_surface)
        return m_surface;
    auto* view = new TerminalNSView();
    view->setScrollbackLimit(SessionSettings::scrollbackLines(m_defaults));
    m_surface = view;
    // The callbacks hold a QPointer, so one fired after this controller is gone does nothing.
    QPointer<TerminalViewModel> self(this);
    view->onInput = [self](const QByteArray& bytes) {
        if (self)
            self->sendInput(bytes);
    };
    view->onSizeChange = [self](int columns, int rows) {
        if (self)
            self->handleSizeChange(columns, rows);
    };
    view->onSelectionChange = [self](const std::optional<QString>& text) {
        if (self)
            self->setSelectedText(text);
    };
    view->onScroll = [self](bool awayFromLatest) {
        if (self)
            self->setIsViewingHistory(awayFromLatest);
    };
    view->onTitleChange = [self](const QString& title) {
        if (self)
            self->handleTitleChange(title);
    };
    return view;
}

void TerminalViewModel::handleSizeChange(int columns, int rows)
{
    // The SSH service is resized as well, even when a local shell is running.
    if (m_localShell)
        m_localShell->resize(columns, rows);
    m_sshService->resize(columns, rows);
}

void TerminalViewModel::handleTitleChange(const QString& title)
{
    const ConnectionProfilePtr profile = m_session->profile();
    // Local sessions take their title from the working directory instead, in checkDirectory.
    if (!profile || profile->authType() == AuthType::local)
        return;
    const QString trimmed = title.trimmed();
    // A title that is empty or longer than titleLimit after trimming is ignored, and the old title
    // stays.
    if (trimmed.isEmpty() || trimmed.size() > titleLimit)
        return;
    m_session->setTitle(trimmed);
}

// --- connection lifecycle --------------------------------------------------

bool TerminalViewModel::spawnsLocalShell() const
{
    const ConnectionProfilePtr profile = m_session->profile();
    // A local profile on a platform without local shell support goes through performConnect
    // instead, which has its own handling for local profiles.
    return profile && profile->authType() == AuthType::local && LocalShellService::isSupported();
}

void TerminalViewModel::failBeforeConnecting(const QString& text)
{
    // The started flag is cleared, but the failed status still keeps connectIfNeeded from trying
    // again until reconnect sets the status to idle.
    setHasStartedConnection(false);
    m_session->setStatus(SessionStatus::failed(text));
    setErrorMessage(text);
}

QFuture<void> TerminalViewModel::connectIfNeeded()
{
    // Acts once per idle session; a started attempt or any other status gets a finished future.
    if (m_hasStartedConnection || m_session->status().kind() != SessionStatus::Kind::idle)
        return finished();
    setHasStartedConnection(true);

    if (spawnsLocalShell()) {
        startLocalShell();
        return finished();
    }

    const ConnectionProfilePtr profile = m_session->profile();
    if (!profile) {
        failBeforeConnecting(SSHError::credentialMissing().description());
        return finished();
    }

    // The current epoch lets the keychain callback tell whether a disconnect or another attempt
    // came in while the credential was loading.
    const quint64 epoch = m_connectionEpoch;
    auto done = startedPromise();
    QFuture<SSHCredential> credential;
    // A keychain that throws at once is turned into a failed future, so both kinds of failure are
    // handled in the one callback below.
    try {
        KeychainService& keychain = m_keychain ? *m_keychain : KeychainService::shared();
        credential = keychain.credential(*profile);
    } catch (const KeychainError& error) {
        credential = QtFuture::makeExceptionalFuture<SSHCredential>(error);
    }

    // The imported key the profile names, to say which one is missing.
    std::optional<QUuid> keyID;
    // Only a key-based profile with a tag can report a missing key by name.
    if (profile->authType() == AuthType::sshKey && profile->keychainKeyTag())
        keyID = uuidFromText(*profile->keychainKeyTag());

    FutureWatch::onFinished(this, credential, [this, epoch, done, keyID](QFuture<SSHCredential> result) {
        std::optional<QString> failure;
        bool keyMissing = false;
        try {
            result.waitForFinished(); // rethrows the keychain's failure
            if (!result.isCanceled() && result.resultCount() > 0) {
                const SSHCredential loaded = result.result();
                // performConnect runs only if no later attempt took over and the started flag is
                // still set; done finishes when that connection attempt does.
                if (m_connectionEpoch == epoch && m_hasStartedConnection) {
                    FutureWatch::onFinished(this, performConnect(loaded),
                                 [done](const QFuture<void>&) { done->finish(); });
                    return;
                }
            }
        } catch (const KeychainError& error) {
            failure = error.description();
            // A missing keychain item counts as a missing key only when the profile named one.
            keyMissing = keyID && error.kind() == KeychainError::Kind::itemNotFound;
        } catch (const QException& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (keyMissing && m_connectionEpoch == epoch) {
            SSHKeyStore& keys = m_keyStore ? *m_keyStore : SSHKeyStore::shared();
            // The key's name is looked up for the message; if the lookup fails, the message names
            // no key.
            FutureWatch::onFinished(this, keys.keyName(*keyID),
                                    [this, epoch, done](QFuture<std::optional<QString>> name) {
                                        if (m_connectionEpoch == epoch)
                                            failBeforeConnecting(missingKeyMessage(
                                                FutureWatch::failure(name) ? std::nullopt : name.result()));
                                        done->finish();
                                    });
            return;
        }
        if (failure && m_connectionEpoch == epoch) {
            failBeforeConnecting(*failure);
        } else if (m_connectionEpoch == epoch) {
            // The load was given up without an answer: let the next showing
            // of the pane try again.
            setHasStartedConnection(false);
        }
        // A superseded attempt reports nothing, but done is still finished so that callers chained
        // on it continue.
        done->finish();
    });
    return done->future();
}

void TerminalViewModel::startLocalShell()
{
    // A session that was connected before keeps its old text, followed by a marker, when the shell
    // restarts.
    if (m_session->connectedAt())
        terminalSurface()->resetForNewConnection();
    // The epoch is raised before the shell is made, so its callbacks carry the new value and
    // output from an earlier shell is ignored.
    const quint64 epoch = raiseEpoch();
    m_session->setStatus(SessionStatus::connecting());

    auto shell = std::make_unique<LocalShellService>();
    QPointer<TerminalViewModel> self(this);
    shell->setOnOutput([self, epoch](const QByteArray& chunk) {
        if (self)
            self->handleLocalOutput(chunk, epoch);
    });
    shell->setOnExit([self, epoch](std::optional<qint32>) {
        if (self)
            self->handleLocalExit(epoch);
    });

    TerminalNSView* view = terminalSurface();
    try {
        const ConnectionProfilePtr profile = m_session->profile();
        // The shell begins with the terminal's current columns and rows.
        shell->start(profile->workingDirectory(), view->columns(), view->rows());
    } catch (const LocalShellService::LocalShellError& error) {
        setHasStartedConnection(false);
        m_session->setStatus(SessionStatus::failed(error.description()));
        setErrorMessage(error.description());
        return;
    }
    // Stored only after start succeeds; on failure the unique_ptr destroys the shell object on
    // return.
    m_localShell = std::move(shell);
    m_session->setStatus(SessionStatus::connected());
    m_session->setConnectedAt(QDateTime::currentDateTime());
    // The first check picks up the starting folder even before any output arrives.
    scheduleDirectoryCheck();
}

QFuture<void> TerminalViewModel::performConnect(const SSHCredential& credential)
{
    const SessionStatus status = m_session->status();
    // Only an idle session or one the user disconnected may connect; a server-closed or failed one
    // returns at once, and reconnect sets idle first for that reason.
    const bool mayConnect =
        status.kind() == SessionStatus::Kind::idle
        || (status.kind() == SessionStatus::Kind::disconnected
            && status.reason() == DisconnectReason::userInitiated);
    if (!mayConnect)
        return finished();

    if (m_session->connectedAt())
        terminalSurface()->resetForNewConnection();
    m_session->setStatus(SessionStatus::connecting());
    const quint64 epoch = raiseEpoch();

    // This controller answers host-key questions through confirmHostKey.
    m_sshService->setHostKeyDelegate(this);
    QPointer<TerminalViewModel> self(this);
    // The output and close handlers are tagged with this epoch, so handleOutput and
    // handleConnectionClosed drop late events from an earlier connection.
    m_sshService->setAsyncOutputHandler([self, epoch](const QByteArray& chunk) -> QFuture<void> {
        if (!self)
            return finished();
        return self->handleOutput(chunk, epoch);
    });
    m_sshService->setCloseHandler([self, epoch](const std::optional<QString>& message) {
        if (self)
            self->handleConnectionClosed(message, epoch);
    });

    const ConnectionProfilePtr profile = m_session->profile();
    SSHConnectionProfile target = SSHConnectionProfile::fromProfile(*profile);
    target.keepaliveIntervalSeconds = SessionSettings::keepaliveInterval(m_defaults);
    // The agent socket is passed only when agent forwarding is turned on in the settings.
    if (SessionSettings::agentForwardingEnabled(m_defaults))
        target.agentSocketPath = sshAgentSocketPath();
    // A local-auth profile that connects over SSH sends the system locale's UTF-8 name for both
    // LANG and LC_CTYPE.
    if (profile->authType() == AuthType::local) {
        const QString locale = LocalShellService::utf8LocaleName(QLocale::system());
        target.environment.insert(QStringLiteral("LANG"), locale);
        target.environment.insert(QStringLiteral("LC_CTYPE"), locale);
    }

    auto done = startedPromise();
    FutureWatch::onFinished(this, m_sshService->connect(target, credential, connectTimeoutSeconds),
                 [this, epoch, done](QFuture<void> result) {
                     try {
                         result.waitForFinished();
                         if (m_connectionEpoch != epoch) {
                             // Given up by a later attempt or a disconnect.
                         } else if (!result.isCanceled()) {
                             shellReady(epoch);
                         } else {
                             // Ended without a word while still current: never
                             // leave the session connecting.
                             connectFailed(epoch, SSHError::channelError(
                                                      SSHError::closedBeforeReadyDetail())
                                                      .description());
                         }
                     } catch (const SSHError& error) {
                         connectFailed(epoch, error.description());
                     } catch (const QException& error) {
                         connectFailed(epoch, QString::fromUtf8(error.what()));
                     }
                     done->finish();
                 });
    return done->future();
}

void TerminalViewModel::shellReady(quint64 epoch)
{
    m_session->setStatus(SessionStatus::connected());
    m_session->setConnectedAt(QDateTime::currentDateTime());

    // A fingerprint the service saw during this connect is trusted and saved.
    if (const std::optional<QString> fingerprint = m_sshService->lastSeenFingerprint())
        recordHostKey(*fingerprint);

    const ConnectionProfilePtr profile = m_session->profile();
    // Only local profiles get the folder change, and only if no newer attempt has started.
    if (profile->authType() != AuthType::local || m_connectionEpoch != epoch)
        return;
    const std::optional<QString> folder = profile->workingDirectory();
    if (!folder || folder->isEmpty())
        return;
    const std::optional<QByteArray> line = folderCommandLine(*folder);
    // A folder with control characters is refused instead of typed, since a CR in it would end the
    // command line early.
    if (!line) {
        setErrorMessage(unsafeFolderMessage);
        return;
    }
    m_sshService->send(*line);
}

void TerminalViewModel::recordHostKey(const QString& fingerprint)
{
    const ConnectionProfilePtr profile = m_session->profile();
    // The fingerprint is trusted on the profile in memory first; it is written to disk only if a
    // store is found below.
    profile->trustHostKey(fingerprint);
    // Local sessions also keep the fingerprint in the user defaults.
    if (profile->authType() == AuthType::local)
        m_defaults.setString(LocalTerminalConfiguration::hostKeyFingerprintKey, fingerprint);

    ObjectStore* store = profile->objectStore();
    // A profile without its own store is saved through this controller's store, but only if that
    // store holds the profile.
    if (!store && m_store && m_store->contains(profile))
        store = m_store;
    if (!store)
        return;
    try {
        store->save();
    } catch (const ObjectStoreError& error) {
        // A failed save is only logged; the connection stays up.
        qCWarning(lcViewModel, "The trusted host key could not be saved: %s", error.what());
    }
}

void TerminalViewModel::connectFailed(quint64 epoch, const QString& description)
{
    if (m_connectionEpoch != epoch)
        return;
    // A pending host-key question belongs to the failed attempt and is refused.
    dismissHostKeyQuestion();
    setHasStartedConnection(false);
    m_session->setStatus(SessionStatus::failed(description));
    const ConnectionProfilePtr profile = m_session->profile();
    // For local-auth profiles the hint about the SSH server comes first, followed by a blank line
    // and the description.
    if (profile && profile->authType() == AuthType::local)
        setErrorMessage(localTerminalFailedMessage + QStringLiteral("\n\n") + description);
    else
        setErrorMessage(description);
    // Queued chunks are dropped, and their bytes are taken off the pending count.
    cancelInput();
}

void TerminalViewModel::handleConnectionClosed(const std::optional<QString>& message,
                                               quint64 epoch)
{
    if (m_connectionEpoch != epoch)
        return;
    // Raising the epoch turns any further output, queued chunks and repeated close calls from this
    // connection into no-ops.
    raiseEpoch();
    cancelInput();
    setPendingInputBytes(0);
    dropOutputJobs();
    setHasStartedConnection(false);
    m_session->setStatus(SessionStatus::disconnected(DisconnectReason::serverClosed));
    setErrorMessage(message);
}

void TerminalViewModel::handleLocalOutput(const QByteArray& chunk, quint64 epoch)
{
    if (m_connectionEpoch != epoch || chunk.isEmpty())
        return;
    // Local output is fed whole, without the slicing that handleOutput applies to SSH output.
    feedTerminal(chunk.constData(), chunk.size());
    Q_EMIT outputFed(chunk.size());
    scheduleDirectoryCheck();
}

void TerminalViewModel::handleLocalExit(quint64 epoch)
{
    if (m_connectionEpoch != epoch)
        return;
    if (m_localShell) {
        // The service is still on the call stack: let it finish first.
        m_localShell->setOnOutput({});
        m_localShell->setOnExit({});
        // release hands ownership to deleteLater, so the service is deleted only after its own
        // callback has returned.
        m_localShell.release()->deleteLater();
    }
    m_directoryTimer.stop();
    terminalSurface()->feedText(processCompletedText);
    // The close runs on a later turn, after the completion text, with the same epoch check, so a
    // disconnect made in between takes precedence.
    QMetaObject::invokeMethod(
        this, [this, epoch] { handleConnectionClosed(std::nullopt, epoch); },
        Qt::QueuedConnection);
}

void TerminalViewModel::scheduleDirectoryCheck()
{
    // start restarts a running timer, so a burst of output leads to a single check.
    m_directoryTimer.start();
}

void TerminalViewModel::checkDirectory()
{
    if (!m_localShell)
        return;
    const std::optional<QString> directory = m_localShell->currentDirectory();
    // Nothing changes when the shell reports no directory or the same one as before.
    if (!directory || m_session->currentDirectory() == directory)
        return;
    m_session->setCurrentDirectory(directory);
    // Paths are compared cleaned, so "/home/user/" and "/home/user" both show "~".
    if (cleanPath(*directory) == cleanPath(LocalShellService::homeDirectory()))
        m_session->setTitle(QStringLiteral("~"));
    else
        m_session->setTitle(lastPathComponent(*directory));
}

QFuture<void> TerminalViewModel::reconnect()
{
    // A connect already in progress is not interrupted.
    if (m_session->status().kind() == SessionStatus::Kind::connecting)
        return finished();
    setErrorMessage(std::nullopt);
    auto done = startedPromise();
    // disconnect finishes first; then the status is forced to idle, the only state connectIfNeeded
    // acts on.
    FutureWatch::onFinished(this, disconnect(), [this, done](const QFuture<void>&) {
        setHasStartedConnection(false);
        m_session->setStatus(SessionStatus::idle());
        FutureWatch::onFinished(this, connectIfNeeded(), [done](const QFuture<void>&) { done->finish(); });
    });
    return done->future();
}

QFuture<void> TerminalViewModel::disconnect()
{
    // The epoch goes up first, so callbacks of the ended attempt that are still in flight are
    // ignored.
    raiseEpoch();
    // A question about the ended attempt's host key has no one to answer.
    dismissHostKeyQuestion();
    cancelInput();
    setPendingInputBytes(0);
    dropOutputJobs();
    if (m_localShell) {
        m_localShell->setOnOutput({});
        m_localShell->setOnExit({});
        // The callbacks are removed before terminating, so the shell's exit reports nothing back
        // here.
        m_localShell->terminate();
        m_localShell.reset();
    }
    m_directoryTimer.stop();

    auto done = startedPromise();
    // The final status is set only once the SSH service has finished disconnecting, even for a
    // local shell.
    FutureWatch::onFinished(this, m_sshService->disconnect(), [this, done](const QFuture<void>&) {
        setHasStartedConnection(false);
        m_session->setStatus(SessionStatus::disconnected(DisconnectReason::userInitiated));
        done->finish();
    });
    return done->future();
}

// --- host key ----------------------------------------------------------------

QFuture<bool> TerminalViewModel::confirmHostKey(const HostKeyInfo& hostKey)
{
    if (m_hostKeyTrustContinuation) {
        // Only one question at a time: an earlier unanswered one is refused.
        auto earlier = std::move(m_hostKeyTrustContinuation);
        earlier->addResult(false);
        earlier->finish();
    }
    auto waiting = std::make_shared<QPromise<bool>>();
    waiting->start();
    // The promise is kept so that resolveHostKeyTrust, or dismissHostKeyQuestion through it, can
    // answer later.
    m_hostKeyTrustContinuation = waiting;
    setPendingHostKey(hostKey);
    setIsShowingHostKeyTrust(true);
    return waiting->future();
}

void TerminalViewModel::dismissHostKeyQuestion()
{
    // There is nothing to dismiss when no question is shown, pending or waiting.
    if (!m_isShowingHostKeyTrust && !m_pendingHostKey && !m_hostKeyTrustContinuation)
        return;
    resolveHostKeyTrust(false);
}

void TerminalViewModel::resolveHostKeyTrust(bool trust)
{
    setIsShowingHostKeyTrust(false);
    // Trust is recorded only on the profile in memory; no store is saved here.
    if (trust && m_pendingHostKey) {
        const ConnectionProfilePtr profile = m_session->profile();
        profile->trustHostKey(m_pendingHostKey->fingerprint());
    }
    setPendingHostKey(std::nullopt);
    // The promise is moved out before it is finished, so code run from the answer sees no question
    // still waiting.
    if (m_hostKeyTrustContinuation) {
        auto waiting = std::move(m_hostKeyTrustContinuation);
        waiting->addResult(trust);
        waiting->finish();
    }
}

// --- input -------------------------------------------------------------------

qint64 TerminalViewModel::unwrittenInputBytes() const
{
    // For a local shell only its own pending bytes count; for SSH, the bytes in this queue plus
    // those queued in the service.
    if (m_localShell)
        return m_localShell->pendingInputBytes();
    return m_pendingInputBytes + m_sshService->queuedInputBytes();
}

void TerminalViewModel::sendInput(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Input is dropped without notice while the session is not connected.
    if (m_session->status().kind() != SessionStatus::Kind::connected)
        return;
    // The terminal answers the program's queries as it reads its output.
    const bool answer = m_feedingOutput;
    const qint64 size = bytes.size();
    // Answers produced while output is being fed are checked against m_answers together with the
    // bytes not yet written.
    if (answer && !m_answers.admits(size, unwrittenInputBytes()))
        return;
    if (!answer)
        m_answers.endBurst();
    if (m_localShell) {
        // A local shell that is no longer running gets nothing, and the bytes are not counted.
        if (m_localShell->hasProcess() && m_localShell->isRunning()) {
            m_localShell->send(bytes);
            m_answers.append(size, answer);
        }
        return;
    }
    // A write to the channel never waits for the remote program to read:
    // the answers of one burst of its output are held to what a terminal
    // holds of input nobody reads.
    if (answer && !m_answers.admitsInBurst(size))
        return;
    // The check subtracts instead of adding: with 100 bytes left below the limit, a 150-byte paste
    // is refused whole, and only typed input, not an answer, shows the message.
    if (inputLimitBytes - m_pendingInputBytes < size) {
        if (!answer)
            setErrorMessage(inputQueueFullMessage);
        return;
    }
    m_answers.append(size, answer);
    setPendingInputBytes(m_pendingInputBytes + size);
    // Each chunk is tagged with the epoch, so pumpInput drops it if the connection changes before
    // it is sent.
    m_inputQueue.push_back(InputChunk{bytes, m_connectionEpoch});
    scheduleInputPump();
}

void TerminalViewModel::scheduleInputPump()
{
    // At most one pump is queued; chunks added in the meantime are sent by that same pump.
    if (m_inputPumpScheduled)
        return;
    m_inputPumpScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_inputPumpScheduled = false;
            pumpInput();
        },
        Qt::QueuedConnection);
}

void TerminalViewModel::pumpInput()
{
    while (!m_inputQueue.empty()) {
        const InputChunk chunk = std::move(m_inputQueue.front());
        m_inputQueue.pop_front();
        // Chunks of an older connection are never sent; their bytes were
        // already taken off the count when that connection ended.
        if (chunk.epoch != m_connectionEpoch)
            continue;
        qint64 released = chunk.bytes.size();
        if (!m_sshService->send(chunk.bytes)) {
            // The chunks behind a refused one are dropped as well, so the
            // other side never gets input with a piece missing from it.
            for (const InputChunk& later : m_inputQueue)
                released += later.bytes.size();
            m_inputQueue.clear();
            setErrorMessage(inputNotSentMessage);
        }
        // The count drops by this chunk, plus every chunk dropped after a refusal.
        setPendingInputBytes(m_pendingInputBytes - released);
    }
}

void TerminalViewModel::cancelInput()
{
    qint64 released = 0;
    for (const InputChunk& chunk : m_inputQueue)
        released += chunk.bytes.size();
    m_inputQueue.clear();
    // The count goes down by the queued bytes only; clamping keeps it at 0 or more.
    setPendingInputBytes(m_pendingInputBytes - released);
}

void TerminalViewModel::sendText(const QString& text)
{
    sendInput(text.toUtf8());
}

bool TerminalViewModel::typeCommand(const QString& command, CommandKeystrokes::Ending ending)
{
    // Without a view there is no bracketed paste to use.
    const bool bracketed = m_surface && m_surface->isBracketedPasteEnabled();
    const std::optional<QByteArray> keys = CommandKeystrokes::encode(command, bracketed, ending);
    if (!keys) {
        const bool multiLine = command.contains(QLatin1Char('\n')) || command.contains(QLatin1Char('\r'));
        // Without bracketed paste, lines typed as they stand would run the
        // first ones at once.
        aiViewModel()->setNotice(CommandKeystrokes::isTypeable(command) && multiLine
                                     ? multiLineInsertMessage
                                     : untypeableCommandMessage);
        return false;
    }
    // A successful type clears any earlier notice.
    aiViewModel()->setNotice(QString());
    sendInput(*keys);
    return true;
}

void TerminalViewModel::insertCommand(const QString& command)
{
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!typeCommand(trimmed, CommandKeystrokes::Ending::none))
        return;
    // The trimmed command is also put in the command field, and the terminal asks for focus so the
    // user can edit and run the command there.
    setCommandInput(trimmed);
    setTerminalFocusRequested(true);
}

void TerminalViewModel::runCommand(const QString& command)
{
    // Checked as the shell will read it: a CR in it ends a line there.
    const QString trimmed = CommandKeystrokes::asTyped(command).trimmed();
    if (trimmed.isEmpty())
        return;
    if (!CommandKeystrokes::isTypeable(trimmed)) {
        aiViewModel()->setNotice(untypeableCommandMessage);
        return;
    }
    // The one place a command is checked before it is sent.
    if (m_assistant->holdsBack(trimmed))
        return;
    // The field is cleared before typing, and the command is sent with the run ending.
    setCommandInput(QString());
    typeCommand(trimmed, CommandKeystrokes::Ending::run);
}

// --- output ------------------------------------------------------------------

QFuture<void> TerminalViewModel::handleOutput(const QByteArray& chunk, quint64 epoch)
{
    // Stale or empty chunks finish at once, so the output handler's future never waits on them.
    if (epoch != m_connectionEpoch || chunk.isEmpty())
        return finished();
    auto done = startedPromise();
    m_outputJobs.push_back(OutputJob{chunk, 0, epoch, done});
    // Feeding starts here only when this is the sole job and no slice is scheduled; otherwise the
    // running sequence reaches the job in turn.
    if (m_outputJobs.size() == 1 && !m_sliceTimer.isActive())
        feedNextSlice();
    return done->future();
}

void TerminalViewModel::feedNextSlice()
{
    while (!m_outputJobs.empty()) {
        OutputJob& job = m_outputJobs.front();
        // Jobs of an ended connection, or ones already fed in full, are finished and removed
        // without feeding.
        if (job.epoch != m_connectionEpoch || job.offset >= job.bytes.size()) {
            job.done->finish();
            m_outputJobs.pop_front();
            continue;
        }
        // A job larger than outputSliceBytes takes several turns: with a slice of 4 and 10 bytes,
        // it feeds 4, then 4, then 2.
        const qsizetype size = std::min(outputSliceBytes, job.bytes.size() - job.offset);
        feedTerminal(job.bytes.constData() + job.offset, size);
        job.offset += size;
        Q_EMIT outputFed(size);
        if (job.offset >= job.bytes.size()) {
            job.done->finish();
            m_outputJobs.pop_front();
        }
        // Only one slice is fed per call; stale jobs ahead of it are skipped within the same call.
        break;
    }
    // The next slice waits one turn of the event loop, so that drawing and
    // keystrokes are served between slices.
    if (!m_outputJobs.empty())
        m_sliceTimer.start();
    else
        m_answers.endBurst(); // caught up with the program's output
}

void TerminalViewModel::feedTerminal(const char* data, qsizetype size)
{
    // The flag is set only for the duration of the feed and is restored even if feed throws, so
    // sendInput can tell answers from typing.
    const QScopedValueRollback<bool> feeding(m_feedingOutput, true);
    terminalSurface()->feed(data, size);
}

void TerminalViewModel::dropOutputJobs()
{
    m_sliceTimer.stop();
    for (OutputJob& job : m_outputJobs)
        job.done->finish();
    m_outputJobs.clear();
}

// --- folder line -------------------------------------------------------------

std::optional<QByteArray> TerminalViewModel::folderCommandLine(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, including CR and LF, make the path unusable; UTF-8 bytes of 0x80 and
        // above pass.
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    QByteArray quoted = utf8;
    // Each single quote becomes '\'' (close the quote, add an escaped quote, reopen), so the path
    // it's becomes 'it'\''s'.
    quoted.replace("'", "'\\''");
    QByteArray line = "cd -- '";
    line += quoted;
    // After a successful cd, the line clears the screen and homes the cursor, and it ends with CR,
    // the byte a Return key sends.
    line += "' && printf '\\033[2J\\033[H'\r";
    return line;
}
