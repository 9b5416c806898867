// The terminal view model without a connection: output pacing, window
// titles, the folder line for a shell reached over SSH, dropped input, and
// the widget host that shows the session's one terminal view.

#include "ai/CommandSafetyRules.h"
#include "model/ConnectionProfile.h"
#include "model/TerminalTheme.h"
#include "platform/UserDefaults.h"
#include "session/SSHService.h"
#include "session/TerminalNSView.h"
#include "session/TerminalPlatformView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

ConnectionProfilePtr serverProfile()
{
    return ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Server"),
                                     QStringLiteral("127.0.0.1"), 22, QStringLiteral("tester"),
                                     AuthType::password);
}

// Same host and user as serverProfile but AuthType::local, which makes the session ignore title
// sequences from the terminal.
ConnectionProfilePtr localProfile()
{
    return ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                     QStringLiteral("127.0.0.1"), 22, QStringLiteral("tester"),
                                     AuthType::local);
}

// Members are built in declaration order, so the temporary directory exists before defaults opens
// its file there, and the session exists before the view model takes its address; they are
// destroyed in reverse, so the view model goes first.
struct Fixture
{
    explicit Fixture(ConnectionProfilePtr profile = serverProfile())
        : defaults(dir.filePath(QStringLiteral("defaults.conf")))
        , session(std::move(profile))
        , viewModel(&session, nullptr, defaults)
    {
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    TerminalSession session;
    TerminalViewModel viewModel;
};

// Builds an xterm OSC 2 sequence (ESC ] 2 ; title BEL), which sets the window title.
QByteArray titleSequence(const QString& title)
{
    return "\x1b]2;" + title.toUtf8() + "\x07";
}

} // namespace

class TerminalViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // handleOutput feeds 16384-byte slices and returns to the event loop between them: 40000 bytes
    // are 16384 + 16384 + 7232. The first slice is fed before handleOutput returns, so the queued
    // marker lands between the first and second slices.
    void outputIsFedInSlicesWithTurnsBetween()
    {
        Fixture f;
        QList<qsizetype> fed;
        connect(&f.viewModel, &TerminalViewModel::outputFed, this,
                [&fed](qsizetype size) { fed.append(size); });

        QByteArray chunk(40000, 'x');
        QFuture<void> done = f.viewModel.handleOutput(chunk, f.viewModel.connectionEpoch());
        // Work queued after the first slice runs before the second one.
        QMetaObject::invokeMethod(this, [&fed] { fed.append(-1); }, Qt::QueuedConnection);
        QCOMPARE(fed, QList<qsizetype>{16384});
        QVERIFY(!done.isFinished());

        QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 5000);
        QCOMPARE(fed, (QList<qsizetype>{16384, -1, 16384, 7232}));
        QCOMPARE(f.viewModel.terminalSurface()->lineText(0), QString(80, QLatin1Char('x')));
    }

    // A disconnect during the turn after the first slice must stop the rest: the other 23616 bytes
    // are never fed, and disconnect raises the epoch by exactly one.
    void outputOfAnEndedConnectionIsNotFed()
    {
        Fixture f;
        QList<qsizetype> fed;
        connect(&f.viewModel, &TerminalViewModel::outputFed, this, [&](qsizetype size) {
            fed.append(size);
            if (fed.size() == 1)
                f.viewModel.disconnect(); // during the first turn between slices
        });
        const quint64 epoch = f.viewModel.connectionEpoch();
        QFuture<void> done = f.viewModel.handleOutput(QByteArray(40000, 'y'), epoch);
        QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 5000);
        // Gives any stray queued slice time to run before the count is checked.
        QTest::qWait(50);
        QCOMPARE(fed, QList<qsizetype>{16384});
        QCOMPARE(f.viewModel.connectionEpoch(), epoch + 1);

        // A chunk that still carries the old number is dropped whole.
        QFuture<void> late = f.viewModel.handleOutput(QByteArray("STALE"), epoch);
        // A chunk with an old epoch finishes at once, without waiting for an event-loop turn.
        QVERIFY(late.isFinished());
        QCOMPARE(fed, QList<qsizetype>{16384});
        // QTRY because the status change to disconnected may land only after later event-loop
        // turns.
        QTRY_COMPARE(f.session.status(), SessionStatus::disconnected(DisconnectReason::userInitiated));
    }

    void windowTitles_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");

        const QString initial = QStringLiteral("tester@127.0.0.1");
        // Titles are trimmed; 120 characters are accepted and 121 are ignored; a title that is
        // blank after trimming is ignored and the first title stays.
        QTest::newRow("trimmed") << false << QStringLiteral(" vim main.c ")
                                 << QStringLiteral("vim main.c");
        QTest::newRow("120 characters") << false << QString(120, QLatin1Char('t'))
                                        << QString(120, QLatin1Char('t'));
        QTest::newRow("121 characters ignored") << false << QString(121, QLatin1Char('t'))
                                                << initial;
        QTest::newRow("blank ignored") << false << QStringLiteral("   ") << initial;
        QTest::newRow("local shell ignores titles") << true << QStringLiteral("vim main.c")
                                                    << QStringLiteral("Local Shell");
    }

    void windowTitles()
    {
        QFETCH(bool, local);
        QFETCH(QString, title);
        QFETCH(QString, expected);

        Fixture f(local ? localProfile() : serverProfile());
        // Fed straight to the surface rather than through handleOutput, so the title is handled
        // without waiting for slices.
        f.viewModel.terminalSurface()->feed(titleSequence(title));
        QCOMPARE(f.session.title(), expected);
    }

    void folderLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("refused");

        // The path is put in single quotes, and an embedded quote becomes '\'' ("it's" gives
        // 'it'\''s'). The "--" stops cd from reading the path as options, the printf clears and
        // homes the screen, and a CR ends the line. Shell characters stay literal inside the
        // quotes, and non-ASCII is sent as UTF-8.
        QTest::newRow("quote") << QStringLiteral("/tmp/it's")
                               << QByteArray("cd -- '/tmp/it'\\''s' && printf '\\033[2J\\033[H'\r")
                               << false;
        QTest::newRow("spaces and shell characters")
            << QStringLiteral("/tmp/a b;$(x)`y`")
            << QByteArray("cd -- '/tmp/a b;$(x)`y`' && printf '\\033[2J\\033[H'\r") << false;
        QTest::newRow("non-ASCII") << QStringLiteral("/tmp/caf\u00e9")
                                   << QByteArray("cd -- '/tmp/caf\xc3\xa9' && printf '\\033[2J\\033[H'\r")
                                   << false;
        // CR, LF, ESC and DEL are refused outright (nullopt) rather than quoted, because inside
        // the quotes they could still end the line or drive the terminal.
        QTest::newRow("carriage return") << QStringLiteral("/tmp/a\rrm -rf ~") << QByteArray()
                                         << true;
        QTest::newRow("line feed") << QStringLiteral("/tmp/a\nb") << QByteArray() << true;
        QTest::newRow("escape") << QStringLiteral("/tmp/\x1b[2J") << QByteArray() << true;
        QTest::newRow("delete") << QStringLiteral("/tmp/a\x7f") << QByteArray() << true;
    }

    void folderLine()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QFETCH(bool, refused);

        const std::optional<QByteArray> line = TerminalViewModel::folderCommandLine(path);
        QCOMPARE(!line.has_value(), refused);
        if (line)
            QCOMPARE(*line, expected);
    }

    void inputBeforeConnectingIsDropped()
    {
        // With no connection, sendText and runCommand drop their input: nothing is queued, no
        // error is set, and the command field is left empty.
        Fixture f;
        f.viewModel.sendText(QStringLiteral("ls\r"));
        f.viewModel.runCommand(QStringLiteral(" ls "));
        QCOMPARE(f.viewModel.pendingInputBytes(), 0);
        QVERIFY(!f.viewModel.errorMessage());
        QVERIFY(f.viewModel.commandInput().isEmpty());

        // insertCommand trims whitespace and the newline and asks for terminal focus; an insert
        // that is only whitespace leaves the earlier text.
        f.viewModel.insertCommand(QStringLiteral("  ls -la \n"));
        QCOMPARE(f.viewModel.commandInput(), QStringLiteral("ls -la"));
        QVERIFY(f.viewModel.terminalFocusRequested());
        f.viewModel.insertCommand(QStringLiteral(" \n "));
        QCOMPARE(f.viewModel.commandInput(), QStringLiteral("ls -la"));
    }

    // Run checks a command as the shell will read it: a CR in it reaches the
    // shell as a line end, so the line after it is checked as a command.
    void runChecksTheLinesACarriageReturnMakes()
    {
        Fixture f;
        QStringList checked;
        // The hook records each command as it is checked while still using the real rules, so the
        // test can see the rewritten text.
        f.viewModel.setCommandSafetyCheck([&checked](const QString& command) {
            checked.append(command);
            return CommandSafetyRules::check(command);
        });
        f.viewModel.runCommand(QStringLiteral("ls\rrm -rf /nonexistent-brisvane-CR\r"));
        // Each CR becomes a line feed and the trailing CR is dropped, so the checker sees the rm
        // line on its own and raises the alert; the held command has no CR left.
        QCOMPARE(checked, QStringList{QStringLiteral("ls\nrm -rf /nonexistent-brisvane-CR")});
        QVERIFY(f.viewModel.isShowingSafetyAlert());
        QVERIFY(!f.viewModel.pendingCommand().contains(QLatin1Char('\r')));
        f.viewModel.cancelPendingCommand();

        f.viewModel.runCommand(QStringLiteral("echo one\r\necho two"));
        // A CRLF pair becomes one line feed, not two.
        QCOMPARE(checked.last(), QStringLiteral("echo one\necho two"));
        QVERIFY(!f.viewModel.isShowingSafetyAlert());
        // An empty function resets the check hook.
        f.viewModel.setCommandSafetyCheck({});
    }

    void hostsShareTheOneTerminal()
    {
        // The view model owns one terminal surface and returns the same pointer each time. A new
        // host takes the surface from the previous host, whose terminalView becomes null.
        // Destroying a host leaves the surface alive, and showing the old host takes it back with
        // its text kept.
        Fixture f;
        TerminalNSView* terminal = f.viewModel.terminalSurface();
        QCOMPARE(f.viewModel.terminalSurface(), terminal);
        terminal->feed("kept line\r\n");
        QPointer<TerminalNSView> alive(terminal);

        auto first = std::make_unique<TerminalPlatformView>(&f.viewModel);
        QCOMPARE(first->terminalView(), terminal);
        {
            TerminalPlatformView second(&f.viewModel);
            QCOMPARE(second.terminalView(), terminal);
            QCOMPARE(first->terminalView(), nullptr);
        }
        QVERIFY(alive);
        first->show();
        QCOMPARE(first->terminalView(), terminal);
        first.reset();
        QVERIFY(alive);
        QCOMPARE(terminal->lineText(0), QStringLiteral("kept line"));

        // The terminal goes with its controller, also out of a host.
        auto owner = std::make_unique<TerminalViewModel>(&f.session, nullptr, f.defaults);
        TerminalPlatformView otherHost(owner.get());
        QPointer<TerminalNSView> otherTerminal(owner->terminalSurface());
        QCOMPARE(otherHost.terminalView(), otherTerminal.data());
        owner.reset();
        QVERIFY(!otherTerminal);
        QCOMPARE(otherHost.terminalView(), nullptr);
    }

    void hostAppliesThemeAndMotionSetting()
    {
        Fixture f;
        TerminalNSView* terminal = f.viewModel.terminalSurface();
        // No theme is applied until a host exists; the host then applies the view model's theme
        // and its cursor-blink setting.
        QVERIFY(!terminal->appliedTheme());

        TerminalPlatformView host(&f.viewModel);
        host.setReduceMotion(false);
        QCOMPARE(terminal->appliedTheme(), std::optional<TerminalTheme>(f.viewModel.theme()));
        QVERIFY(terminal->cursorBlinks() == f.viewModel.theme().cursorBlinks);

        // The last built-in theme is used as a different theme; the check confirms it differs from
        // the current one, so the next comparison shows that setTheme reached the surface.
        const TerminalTheme other = TerminalTheme::builtInThemes().last();
        QVERIFY(!(other == f.viewModel.theme()));
        f.viewModel.setTheme(other);
        QCOMPARE(terminal->appliedTheme(), std::optional<TerminalTheme>(other));

        // Reduced motion stops cursor blinking whatever the theme says.
        host.setReduceMotion(true);
        QVERIFY(terminal->appliedReduceMotion());
        QVERIFY(!terminal->cursorBlinks());
    }

    void focusRequests()
    {
        Fixture f;
        TerminalPlatformView host(&f.viewModel);
        TerminalNSView* terminal = f.viewModel.terminalSurface();

        // Not in a shown window: the request is used up without a focus change.
        f.viewModel.setTerminalFocusRequested(true);
        // The request is cleared asynchronously, hence QTRY.
        QTRY_VERIFY(!f.viewModel.terminalFocusRequested());
        // Not even kept for later: no window's focus widget is the terminal.
        QVERIFY(terminal->window()->focusWidget() != terminal);

        // Once the host sits in a shown, active window, the same request gives keyboard focus to
        // the terminal.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&host);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.viewModel.setTerminalFocusRequested(true);
        QTRY_VERIFY(!f.viewModel.terminalFocusRequested());
        QTRY_VERIFY(terminal->hasFocus());
        // window is declared after host, so it is destroyed first and would delete its child host
        // before the stack object host is destroyed again; removing the parent prevents that
        // double delete.
        layout->removeWidget(&host);
        host.setParent(nullptr);
    }
};

BRISVANE_TEST_MAIN(TerminalViewModelTest)
#include "tst_terminalviewmodel.moc"
