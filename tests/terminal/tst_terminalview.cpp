/*
 * Exercises a single terminal pane. It covers the status strip and reconnect button for each
 * status, the font-size steps and the shortcuts that change the shared theme store, and the
 * host-key and notice alerts with the answers they give back. It also checks that server-sent text
 * is shown as plain text, the message shown when a connection ends, teardown when the session
 * closes, connection start on first show, and the latest-output button. A private session bus with
 * a running keyring is started in initTestCase and stopped in cleanupTestCase. Tests open sessions
 * through a SurfaceFixture and reach into the view model for the terminal surface and alert state.
 */
#include "terminal/TerminalView.h"

#include "session/TerminalNSView.h"
#include "session/TerminalPlatformView.h"
#include "terminal/SessionStatusBadge.h"
#include "terminal/TerminalCanvasView.h"

#include "SurfaceTestSupport.h"
#include "support/PrivateSessionBus.h"
#include "support/Screenshot.h"
#include "support/SilentTcpListener.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Returns the box's button texts sorted alphabetically, so callers must compare with a sorted
// list.
QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text());
    // Buttons are laid out by role; compare in the order they were added.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Returns the first button whose text matches exactly, or null when none does.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TerminalViewTest : public QObject
{
    Q_OBJECT

    // A keyring of this test's own on a bus of its own: the program's
    // keyring calls never reach the user's, and run where none is set up.
    QTemporaryDir m_busDir;
    // The bus is owned by the test object and released in cleanupTestCase.
    std::unique_ptr<PrivateSessionBus> m_bus;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void statusStrip_data();
    void statusStrip();
    void fontSizes_data();
    void fontSizes();
    void fontKeysReachTheTerminal();
    void hostKeyAlert_data();
    void hostKeyAlert();
    void noticeAlert_data();
    void noticeAlert();
    void serverTextShownAsText();
    void endedConnectionToldOnce();
    void paneWithoutController();
    void connectsWhenFirstShown();
    void latestOutputButton();
};

void TerminalViewTest::initTestCase()
{
    // The temporary directory must exist before the bus is given its path.
    QVERIFY(m_busDir.isValid());
    m_bus = std::make_unique<PrivateSessionBus>(m_busDir.path());
    QString why;
    // On failure why is filled in, and QVERIFY2 prints it.
    QVERIFY2(m_bus->startAsSessionBus(PrivateSessionBus::Keyring::running, &why), qPrintable(why));
}

void TerminalViewTest::cleanupTestCase()
{
    // The bus is stopped while its directory still exists; the directory goes when the test object
    // is destroyed.
    m_bus.reset();
}

void TerminalViewTest::statusStrip_data()
{
    // The strip shows for every status except connected. Reconnect is offered only for
    // reconnecting, disconnected and failed. The badge label drops a failed status's message.
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QString>("label");

    QTest::newRow("idle") << SessionStatus::idle() << true << false << "Idle";
    QTest::newRow("connecting") << SessionStatus::connecting() << true << false << "Connecting…";
    QTest::newRow("connected") << SessionStatus::connected() << false << false << "Connected";
    QTest::newRow("reconnecting") << SessionStatus::reconnecting(3) << true << true << "Reconnecting (3)…";
    QTest::newRow("disconnected") << SessionStatus::disconnected(DisconnectReason::serverClosed) << true << true
                                  << "Disconnected";
    QTest::newRow("failed") << SessionStatus::failed(QStringLiteral("Connection refused")) << true << true
                            << "Failed";
}

void TerminalViewTest::statusStrip()
{
    QFETCH(SessionStatus, status);
    QFETCH(bool, strip);
    QFETCH(bool, reconnect);
    QFETCH(QString, label);

    SurfaceFixture f;
    // The session starts out connecting, so each row checks that the strip follows a change of
    // status.
    TerminalSession* session = f.open(QStringLiteral("Db"), SessionStatus::connecting());
    TerminalView view(&f.manager, &f.themeStore, session);
    // The strip follows the status as it changes.
    session->setStatus(status);
    QCOMPARE(view.statusStrip()->isVisibleTo(&view), strip);
    // Reconnect visibility is checked relative to the strip, since the strip itself may be hidden.
    QCOMPARE(view.reconnectButton()->isVisibleTo(view.statusStrip()), reconnect);
    QCOMPARE(view.reconnectButton()->text(), QStringLiteral("Reconnect"));
    QCOMPARE(view.statusBadge()->text(), label);
    QCOMPARE(view.statusBadge()->status(), status);
    // The static rules agree with what the widgets show.
    QCOMPARE(TerminalView::showsStatusStrip(status), strip);
    QCOMPARE(TerminalView::offersReconnect(status), reconnect);
}

void TerminalViewTest::fontSizes_data()
{
    // Sizes are kept between 8 and 24 in steps of one. Above the top, larger clamps to 24 while
    // smaller still subtracts one (30 gives 29). Below the bottom, smaller clamps to 8 while
    // larger still adds one (5 gives 6).
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("larger");
    QTest::addColumn<double>("smaller");

    QTest::newRow("default") << 13.0 << 14.0 << 12.0;
    QTest::newRow("at the top") << 24.0 << 24.0 << 23.0;
    QTest::newRow("above the top") << 30.0 << 24.0 << 29.0;
    QTest::newRow("at the bottom") << 8.0 << 9.0 << 8.0;
    QTest::newRow("one above the bottom") << 9.0 << 10.0 << 8.0;
    QTest::newRow("below the bottom") << 5.0 << 6.0 << 8.0;
}

void TerminalViewTest::fontSizes()
{
    QFETCH(double, size);
    QFETCH(double, larger);
    QFETCH(double, smaller);
    QCOMPARE(TerminalView::increasedFontSize(size), larger);
    QCOMPARE(TerminalView::decreasedFontSize(size), smaller);
}

void TerminalViewTest::fontKeysReachTheTerminal()
{
    SurfaceFixture f;
    // At 23 the first step up reaches the top of 24, so the next step up must hold.
    f.themeStore.setFontSize(23);
    TerminalSession* session = f.open(QStringLiteral("Db"));
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));
    TerminalViewModel* vm = f.viewModel(session);
    // The store's size reaches the view model's theme after the view is shown.
    QTRY_COMPARE(vm->theme().fontSize, 23.0);

    // The terminal has the focus and keeps Ctrl keys for the shell, but
    // not these.
    TerminalNSView* terminal = vm->terminalSurface();
    QByteArray sent;
    // Every byte the terminal would send to the shell is collected, so the test can show the font
    // keys send nothing.
    terminal->onInput = [&sent](const QByteArray& bytes) { sent += bytes; };
    // Ctrl+= raises 23 to 24, Ctrl+Shift+Plus at 24 stays at 24, and Ctrl+- lowers to 23.
    QTest::keyClick(terminal, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(f.themeStore.fontSize(), 24.0);
    QTest::keyClick(terminal, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.themeStore.fontSize(), 24.0);
    QTest::keyClick(terminal, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(f.themeStore.fontSize(), 23.0);
    QVERIFY(sent.isEmpty());
    // The store's new size flows to the session's theme.
    QCOMPARE(vm->theme().fontSize, 23.0);
    // The new size is also stored in the fixture's defaults under the font size key.
    QCOMPARE(f.defaults.doubleValue(ThemeStore::fontSizeKey), 23.0);

    // Focus on the pane's own button: the shortcuts answer there.
    session->setStatus(SessionStatus::disconnected(DisconnectReason::serverClosed));
    view.reconnectButton()->setFocus();
    QTest::keyClick(view.reconnectButton(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(f.themeStore.fontSize(), 22.0);
}

void TerminalViewTest::hostKeyAlert_data()
{
    // An empty answer stands for pressing Escape.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("trusted");

    QTest::newRow("Trust") << "Trust" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Escape") << "" << false;
    // Cancel is the default: Return never trusts a key.
    QTest::newRow("Return") << "Return" << false;
}

void TerminalViewTest::hostKeyAlert()
{
    QFETCH(QString, answer);
    QFETCH(bool, trusted);

    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Db"), SessionStatus::connecting());
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));
    TerminalViewModel* vm = f.viewModel(session);

    // confirmHostKey returns a future that the alert's answer resolves.
    QFuture<bool> question = vm->confirmHostKey(
        HostKeyInfo(QStringLiteral("SHA256:q2XmU6l3aTeVNX1xyZ0Vqb5gWvbm3SZ2zXJDuAfeiv8"), QStringLiteral("ssh-ed25519"),
                    QStringLiteral("db.example"), 2222));
    // The alert appears asynchronously after the request.
    QTRY_VERIFY(view.hostKeyAlert());
    QMessageBox* box = view.hostKeyAlert();
    QCOMPARE(box->windowTitle(), QStringLiteral("Verify Host Key"));
    QCOMPARE(box->text(), QStringLiteral("Verify Host Key"));
    // The informative text lists the host as host:port, then the algorithm, then the fingerprint,
    // one per line.
    QCOMPARE(box->informativeText(), QStringLiteral("Host: db.example:2222\n"
                                                    "Algorithm: ssh-ed25519\n"
                                                    "Fingerprint: SHA256:q2XmU6l3aTeVNX1xyZ0Vqb5gWvbm3SZ2zXJDuAfeiv8"));
    QCOMPARE(buttonTexts(box), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Trust")}));
    // The alert is window-modal and its default button is Cancel.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY(box->defaultButton());
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));

    if (answer.isEmpty())
        QTest::keyClick(box, Qt::Key_Escape);
    else if (answer == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else
        buttonWithText(box, answer)->click();
    // Only Trust resolves the future to true. Every answer clears the view model's trust flag and
    // removes the alert.
    QTRY_VERIFY(question.isFinished());
    QCOMPARE(question.result(), trusted);
    QVERIFY(!vm->isShowingHostKeyTrust());
    QTRY_VERIFY(!view.hostKeyAlert());
}

void TerminalViewTest::noticeAlert_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("press");

    // An empty message is replaced by a fixed sentence. The local row adds the setup button. An
    // empty press stands for Escape.
    QTest::newRow("server, OK") << false << "Connection refused" << "Connection refused" << QStringList{"OK"} << "OK";
    QTest::newRow("server, empty text, Escape")
        << false << "" << "The connection could not be opened." << QStringList{"OK"} << "";
    QTest::newRow("local shell that cannot be spawned, setup")
        << true << "Permission denied" << "Permission denied" << QStringList{"Local Terminal Setup…", "OK"}
        << "Local Terminal Setup…";
}

void TerminalViewTest::noticeAlert()
{
    QFETCH(bool, local);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);

    // A local shell offers the setup only where this program may not spawn
    // processes: run as if inside a Flatpak sandbox.
    if (local)
        qputenv("FLATPAK_ID", "com.brisvane.Test");
    // The guard unsets the variable whenever the test leaves, including on a failed check.
    auto unsetSandbox = qScopeGuard([] { qunsetenv("FLATPAK_ID"); });

    SurfaceFixture f;
    TerminalSession* session = nullptr;
    if (local) {
        // Asked for a local shell without a profile, an unconfigured and sandboxed manager shows
        // the setup instead of opening a session.
        f.manager.requestLocalShell(std::nullopt, false);
        // Unconfigured and sandboxed: the setup sheet, no session yet.
        QVERIFY(f.manager.isShowingLocalTerminalSetup());
        // The setup flag is reset so that the final check sees only what the alert's button does.
        f.manager.setIsShowingLocalTerminalSetup(false);
        // A local-auth profile is opened directly and marked failed with the row's message.
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                                 QStringLiteral("127.0.0.1"), 22, QStringLiteral("root"),
                                                 AuthType::local);
        session = f.manager.openSession(profile);
        session->setStatus(SessionStatus::failed(message));
    } else {
        session = f.open(QStringLiteral("Db"), SessionStatus::failed(message));
    }
    QVERIFY(session);
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));
    TerminalViewModel* vm = f.viewModel(session);
    // Setting the error message on the view model is what brings up the alert.
    vm->setErrorMessage(message);

    QTRY_VERIFY(view.noticeAlert());
    QMessageBox* box = view.noticeAlert();
    QCOMPARE(box->windowTitle(), QStringLiteral("Terminal Notice"));
    QCOMPARE(box->informativeText(), shown);
    // The expected texts are sorted to match buttonTexts.
    QStringList expected = buttons;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(buttonTexts(box), expected);

    if (press.isEmpty())
        QTest::keyClick(box, Qt::Key_Escape);
    else
        buttonWithText(box, press)->click();
    QTRY_VERIFY(!view.noticeAlert());
    // Closing the alert clears the view model's error message.
    QVERIFY(!vm->errorMessage().has_value());
    // The setup flag is on afterwards only when the setup button was pressed.
    QCOMPARE(f.manager.isShowingLocalTerminalSetup(), press == QStringLiteral("Local Terminal Setup…"));
}

void TerminalViewTest::serverTextShownAsText()
{
    // A server whose version line is markup: its text reaches the alert
    // through the SSH library's error and must show as it stands.
    const QByteArray versionLine =
        "SSH-1.5-<h1 style=\"color:red\">Big red text</h1><a href=\"http://127.0.0.1/\">a link</a>";
    // The listener is given the version line followed by CR LF. start returns its port, and zero
    // fails the check.
    SilentTcpListener server(nullptr, versionLine + "\r\n");
    const quint16 port = server.start();
    QVERIFY(port);

    SurfaceFixture f;
    // The profile's name is markup too.
    const auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("<b>x</b>"),
                                                   QStringLiteral("127.0.0.1"), port, QStringLiteral("alice"),
                                                   AuthType::password);
    // The profile refers to a keychain entry, which is saved and awaited before the session opens.
    profile->setKeychainPasswordTag(KeychainService::passwordAccount(profile->id()));
    QFuture<void> saved = f.keychain.savePassword(QStringLiteral("unused"), profile->id());
    QTRY_VERIFY(saved.isFinished());
    saved.waitForFinished();
    TerminalSession* session = f.manager.openSession(profile);
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));

    // The SSH attempt can take a while to fail, so the alert is awaited for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(view.noticeAlert(), 20000);
    QMessageBox* box = view.noticeAlert();
    // The version line reaches the informative text unchanged. The text is printed if the check
    // fails.
    QVERIFY2(box->informativeText().contains(QString::fromLatin1(versionLine)), qPrintable(box->informativeText()));
    QStringList shown;
    // Every label in the box uses plain text, and the informative text appears unaltered among
    // their texts.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        shown.append(label->text());
    }
    QVERIFY(shown.contains(box->informativeText()));
    QTest::qWait(50);
    QVERIFY(saveScreenshot(box, QStringLiteral("notice-html-version-line.png")));
    // done closes the box without pressing any of its buttons.
    box->done(QMessageBox::Cancel);
    QTRY_VERIFY(!view.noticeAlert());
    f.manager.closeSession(session);
}

void TerminalViewTest::endedConnectionToldOnce()
{
    // A connection that was open ends with an error (the server went away):
    // the strip says "Disconnected", offers "Reconnect" and gives the
    // reason beside them, and no alert covers it.
    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Db"), SessionStatus::connected());
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));
    TerminalViewModel* vm = f.viewModel(session);
    // The ended-connection label is hidden while the session is connected.
    QVERIFY(!view.endedMessageLabel()->isVisibleTo(&view));

    const QString reason = QStringLiteral("SSH channel error: Socket error: <b>disconnected</b>");
    // The status is set first and the message after it. For a connection that was open, the
    // message goes to the strip's label instead of an alert.
    session->setStatus(SessionStatus::disconnected(DisconnectReason::serverClosed));
    vm->setErrorMessage(reason);
    // The short wait gives any alert time to appear before the check that none did.
    QTest::qWait(50);
    QVERIFY(!view.noticeAlert());
    QVERIFY(view.statusStrip()->isVisible());
    QVERIFY(view.reconnectButton()->isVisible());
    QCOMPARE(view.statusBadge()->text(), QStringLiteral("Disconnected"));
    QVERIFY(view.endedMessageLabel()->isVisible());
    QCOMPARE(view.endedMessageLabel()->text(), reason);
    // The label shows the reason's markup as plain text.
    QCOMPARE(view.endedMessageLabel()->textFormat(), Qt::PlainText);
    QVERIFY(saveScreenshot(&view, QStringLiteral("terminal-view-connection-ended.png")));
    // A dark palette is set for a second screenshot and reset afterwards.
    QPalette dark = view.palette();
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    view.setPalette(dark);
    QVERIFY(saveScreenshot(&view, QStringLiteral("terminal-view-connection-ended-dark.png")));
    view.setPalette(QPalette());

    // A new attempt that fails to connect is told by the alert again, and
    // the strip's message goes.
    session->setStatus(SessionStatus::failed(QStringLiteral("Connection refused")));
    vm->setErrorMessage(QStringLiteral("Connection refused"));
    QTRY_VERIFY(view.noticeAlert());
    QCOMPARE(view.noticeAlert()->informativeText(), QStringLiteral("Connection refused"));
    QVERIFY(!view.endedMessageLabel()->isVisibleTo(&view));
    view.noticeAlert()->done(QMessageBox::Cancel);
    QTRY_VERIFY(!view.noticeAlert());

    // An end without a message shows only the status.
    session->setStatus(SessionStatus::disconnected(DisconnectReason::serverClosed));
    QVERIFY(!view.endedMessageLabel()->isVisibleTo(&view));
    QVERIFY(!view.noticeAlert());
}

void TerminalViewTest::paneWithoutController()
{
    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Db"), SessionStatus::idle());
    // The view is on the heap so that it can be checked after its session closes.
    auto view = std::make_unique<TerminalView>(&f.manager, &f.themeStore, session);
    QVERIFY(view->canvas());

    // The session closes: the pane drops everything it showed.
    QPointer<TerminalViewModel> vm = f.viewModel(session);
    f.manager.closeSession(session);
    // Once the session closes, the pane's view model, canvas and status strip are all gone.
    QVERIFY(!view->viewModel());
    QVERIFY(!view->canvas());
    QVERIFY(!view->statusStrip());

    // A pane for a session the manager never held shows nothing and
    // connects nothing when shown.
    TerminalSession stranger(SurfaceFixture::serverProfile(QStringLiteral("Other")));
    TerminalView orphan(&f.manager, &f.themeStore, &stranger);
    QVERIFY(showAt(orphan, 300, 200));
    QTest::qWait(20);
    QVERIFY(!orphan.canvas());
    QVERIFY(!orphan.viewModel());
    QCOMPARE(stranger.status(), SessionStatus::idle());
    QCOMPARE(orphan.findChildren<QWidget*>().size(), 0);
}

void TerminalViewTest::connectsWhenFirstShown()
{
    SurfaceFixture f;
    // Without the sandbox variable, requesting a local shell opens a session at once.
    f.manager.requestLocalShell(std::nullopt, false);
    QCOMPARE(f.manager.sessions().size(), 1);
    TerminalSession* session = f.manager.sessions().first();
    TerminalViewModel* vm = f.viewModel(session);

    // Made but not shown: nothing starts.
    auto view = std::make_unique<TerminalView>(&f.manager, &f.themeStore, session);
    // Queued work is flushed first, so the check shows that building the view alone starts
    // nothing.
    QCoreApplication::processEvents();
    QVERIFY(!vm->hasStartedConnection());
    QCOMPARE(session->status(), SessionStatus::idle());

    view->resize(640, 400);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The first show starts the connection, which goes on to reach connected.
    QTRY_VERIFY(vm->hasStartedConnection());
    QTRY_COMPARE(session->status(), SessionStatus::connected());
    // The pane's session is the active one: its terminal asked for the focus.
    QTRY_VERIFY(!vm->terminalFocusRequested());
    // The epoch is noted so that a second connection would show up as a change.
    const quint64 epoch = vm->connectionEpoch();

    // Shown again, and in a new pane view: no second connection.
    view->hide();
    view->show();
    view.reset();
    TerminalView again(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(again, 640, 400));
    QTest::qWait(50);
    QCOMPARE(vm->connectionEpoch(), epoch);
    QCOMPARE(session->status(), SessionStatus::connected());
    QCOMPARE(again.canvas()->host()->terminalView(), vm->terminalSurface());
    f.manager.closeSession(session);
}

void TerminalViewTest::latestOutputButton()
{
    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Db"));
    TerminalView view(&f.manager, &f.themeStore, session);
    QVERIFY(showAt(view, 640, 400));
    TerminalViewModel* vm = f.viewModel(session);
    TerminalNSView* terminal = vm->terminalSurface();
    // Two hundred lines are more than a 640×400 pane shows, so there is history to scroll back
    // into.
    for (int i = 0; i < 200; ++i)
        terminal->feedText(QStringLiteral("line %1\r\n").arg(i));
    QTRY_VERIFY(terminal->hasLine(0));

    QPushButton* button = view.canvas()->latestOutputButton();
    QVERIFY(!button->isVisible());
    // Scrolling to the top puts the view model into history mode, and that shows the button.
    terminal->scrollToPosition(0.0);
    QTRY_VERIFY(vm->isViewingHistory());
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Latest Output"));
    // Bottom-right corner, 12 px in.
    const QRect canvas = view.canvas()->rect();
    // The button sits in the bottom-right corner, inset 12 px from the canvas's right and bottom
    // edges.
    QCOMPARE(button->geometry().right(), canvas.right() - 12);
    QCOMPARE(button->geometry().bottom(), canvas.bottom() - 12);
    // A click returns the view to the latest output and hides the button again.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!vm->isViewingHistory());
    QVERIFY(!button->isVisible());
}

BRISVANE_TEST_MAIN(TerminalViewTest)
#include "tst_terminalview.moc"
