// The terminal view model over a directly spawned local shell on a real
// pseudo-terminal: the child's environment, argument zero and folder, the
// title that follows the shell's folder, commands (typed as text, whatever
// characters they hold), the end of the shell, a reconnect that keeps the
// old screen under "[New connection]", and answers to queries that the
// program never reads.

#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/AnswerBacklog.h"
#include "session/LocalShellService.h"
#include "session/SessionAssistant.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/QueryFlood.h"
#include "support/TestEnvironment.h"

#include "ai/AIAssistantViewModel.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ConnectionProfilePtr localProfile(const std::optional<QString>& folder = std::nullopt)
{
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                             QStringLiteral("127.0.0.1"), 22,
                                             LocalShellService::loginName(), AuthType::local);
    profile->setWorkingDirectory(folder);
    return profile;
}

QString screen(TerminalViewModel& viewModel)
{
    return viewModel.terminalSurface()->recentTerminalText(400);
}

QList<QByteArray> nulSeparated(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> parts = file.readAll().split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

class TerminalViewModelLocalTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
    }

    void environmentArgumentZeroAndFolder()
    {
        qputenv("EDITOR", "vi");
        qputenv("SSH_AUTH_SOCK", "/tmp/agent.test.sock");
        UserDefaults defaults(m_dir.filePath(QStringLiteral("env.conf")));
        TerminalSession session(localProfile(QStringLiteral("/nonexistent/brisvane-folder")));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        qunsetenv("EDITOR");
        qunsetenv("SSH_AUTH_SOCK");

        QCOMPARE(session.status(), SessionStatus::connected());
        QVERIFY(viewModel.localShell());
        const pid_t pid = viewModel.localShell()->processId();
        QVERIFY(pid > 0);
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);

        const QList<QByteArray> argv = nulSeparated(proc + QStringLiteral("cmdline"));
        QVERIFY(!argv.isEmpty());
        QVERIFY2(argv.first().startsWith('-'), argv.first().constData());

        QSet<QByteArray> names;
        QHash<QByteArray, QByteArray> values;
        for (const QByteArray& entry : nulSeparated(proc + QStringLiteral("environ"))) {
            const qsizetype eq = entry.indexOf('=');
            names.insert(entry.left(eq));
            values.insert(entry.left(eq), entry.mid(eq + 1));
        }
        QSet<QByteArray> expected{"TERM", "COLORTERM", "TERM_PROGRAM", "LANG", "SHELL", "HOME",
                                  "USER", "LOGNAME", "PATH", "SSH_AUTH_SOCK"};
        if (!QCoreApplication::applicationVersion().isEmpty())
            expected.insert("TERM_PROGRAM_VERSION");
        if (qEnvironmentVariableIsSet("TMPDIR"))
            expected.insert("TMPDIR");
        QCOMPARE(names, expected);
        QCOMPARE(values.value("TERM"), QByteArray("xterm-256color"));
        QCOMPARE(values.value("COLORTERM"), QByteArray("truecolor"));
        QCOMPARE(values.value("TERM_PROGRAM"), QByteArray("Brisvane"));
        QCOMPARE(values.value("PATH"), QByteArray("/usr/bin:/bin:/usr/sbin:/sbin"));
        QCOMPARE(values.value("SSH_AUTH_SOCK"), QByteArray("/tmp/agent.test.sock"));
        QCOMPARE(values.value("HOME"), QFile::encodeName(LocalShellService::homeDirectory()));

        // A folder that does not exist starts the shell at home.
        const QString cwd = QFileInfo(proc + QStringLiteral("cwd")).symLinkTarget();
        QCOMPARE(QDir(cwd).canonicalPath(), QDir(LocalShellService::homeDirectory()).canonicalPath());
        QTRY_COMPARE_WITH_TIMEOUT(session.title(), QStringLiteral("~"), 3000);

        // Showing the pane again leaves the running shell alone.
        const quint64 epoch = viewModel.connectionEpoch();
        viewModel.connectIfNeeded();
        QCOMPARE(viewModel.connectionEpoch(), epoch);
        QCOMPARE(viewModel.localShell()->processId(), pid);
        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }

    void titleCommandsExitAndReconnect()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("title.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        QList<SessionStatus> statuses;
        connect(&session, &TerminalSession::statusChanged, this,
                [&statuses](const SessionStatus& status) { statuses.append(status); });
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());
        QCOMPARE(session.title(), QFileInfo(QDir::tempPath()).fileName());
        // Wait until the shell has read its start-up files and answers.
        viewModel.runCommand(QStringLiteral("echo READY_$((1+1))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("READY_2")), 10000);

        // The title follows the shell's folder, never the program's window title.
        viewModel.sendText(QStringLiteral("cd /usr/local; echo CD_$((1+2))\r"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("CD_3")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(session.title(), QStringLiteral("local"), 1000);
        QCOMPARE(session.currentDirectory(), std::optional<QString>(QStringLiteral("/usr/local")));
        viewModel.sendText(
            QStringLiteral("printf '\\033]2;%s\\007' window-title; cd; echo CD_$((2+2))\r"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("CD_4")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(session.title(), QStringLiteral("~"), 1000);
        QCOMPARE(viewModel.terminalSurface()->title(), QStringLiteral("window-title"));

        // A command inserted stands at the prompt until it is run.
        viewModel.insertCommand(QStringLiteral("  echo INSERTED_$((20+3)) \n"));
        QCOMPARE(viewModel.commandInput(), QStringLiteral("echo INSERTED_$((20+3))"));
        QVERIFY(viewModel.terminalFocusRequested());
        QTRY_VERIFY(screen(viewModel).contains(QStringLiteral("echo INSERTED_$((20+3))")));
        QTest::qWait(200);
        QVERIFY(!screen(viewModel).contains(QStringLiteral("INSERTED_23")));
        viewModel.sendText(QStringLiteral("\r"));
        QTRY_VERIFY(screen(viewModel).contains(QStringLiteral("INSERTED_23")));

        viewModel.runCommand(QStringLiteral("  echo RUN_$((40+2))  "));
        QVERIFY(viewModel.commandInput().isEmpty());
        QTRY_VERIFY(screen(viewModel).contains(QStringLiteral("RUN_42")));

        // The end of the shell, whatever its exit status.
        viewModel.sendText(QStringLiteral("exit 3\r"));
        QTRY_COMPARE_WITH_TIMEOUT(session.status(),
                                  SessionStatus::disconnected(DisconnectReason::serverClosed), 5000);
        QCOMPARE(session.status().label(), QStringLiteral("Disconnected"));
        QVERIFY(!viewModel.localShell());
        QVERIFY(!viewModel.hasStartedConnection());
        QVERIFY(!viewModel.errorMessage());
        const QStringList lines = screen(viewModel).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Process completed]")));
        viewModel.sendText(QStringLiteral("ignored\r"));

        // A reconnect after a shell that ran keeps the old text above the
        // "[New connection]" line.
        QVERIFY(session.connectedAt());
        viewModel.reconnect();
        QTRY_COMPARE(session.status(), SessionStatus::connected());
        const QString after = screen(viewModel);
        QVERIFY(after.contains(QStringLiteral("RUN_42")));
        QVERIFY(after.contains(QStringLiteral("[New connection]")));
        QVERIFY(after.indexOf(QStringLiteral("RUN_42")) < after.indexOf(QStringLiteral("[New connection]")));
        QVERIFY(statuses.contains(SessionStatus::disconnected(DisconnectReason::userInitiated)));
        QVERIFY(statuses.contains(SessionStatus::idle()));

        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
        QCOMPARE(session.status(), SessionStatus::disconnected(DisconnectReason::userInitiated));
    }

    // A paste never lets an ESC through (it could run or change what
    // stands at the prompt) and sends line breaks as Return; an inserted
    // command is typed as text, its ESC quoted so that a line editor
    // inserts it and a terminal that reads whole lines takes it literally.
    // `cat -v` shows what arrives.
    void insertedCommandAndPasteArriveAsText()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("insert.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());
        viewModel.runCommand(QStringLiteral("stty -echo; echo CAT_$((2+3)); cat -v"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("CAT_5")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!viewModel.terminalSurface()->isBracketedPasteEnabled(), 5000);

        viewModel.insertCommand(QStringLiteral("  ins\x1b[31mert\x1b.  "));
        QCOMPARE(viewModel.commandInput(), QStringLiteral("ins\x1b[31mert\x1b."));
        viewModel.sendText(QStringLiteral("\r"));
        QGuiApplication::clipboard()->setText(QStringLiteral("pa\x1b[32mste\r\nnext\rlast\n"));
        viewModel.terminalSurface()->paste();
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("last")), 10000);
        const QStringList lines = screen(viewModel).split(QLatin1Char('\n'));
        const qsizetype at = lines.indexOf(QStringLiteral("ins^[[31mert^[."));
        QVERIFY2(at >= 0, qPrintable(screen(viewModel)));
        QCOMPARE(lines.mid(at, 4), (QStringList{"ins^[[31mert^[.", "pa[32mste", "next", "last"}));
        viewModel.sendText(QStringLiteral("\x03"));
        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }

    // A command holding a tab or another character the line editor acts on
    // reaches bash as the card shows it, whether bash turned bracketed paste
    // on or not; Run runs it once, an inserted one runs on Return.
    void commandsReachTheShellAsText_data()
    {
        QTest::addColumn<bool>("bracketedPaste");
        QTest::addColumn<bool>("insert");
        QTest::newRow("bracketed paste, run") << true << false;
        QTest::newRow("bracketed paste, insert") << true << true;
        QTest::newRow("quoted, run") << false << false;
        QTest::newRow("quoted, insert") << false << true;
    }

    void commandsReachTheShellAsText()
    {
        QFETCH(bool, bracketedPaste);
        QFETCH(bool, insert);

        UserDefaults defaults(m_dir.filePath(QStringLiteral("text.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());
        // bash as it comes (bracketed paste on at its prompt), whatever the
        // user's login shell and start-up files.
        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));
        if (!bracketedPaste)
            viewModel.runCommand(QStringLiteral("bind 'set enable-bracketed-paste off'"));
        viewModel.runCommand(QStringLiteral("echo BASH_$((6*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("BASH_42")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.terminalSurface()->isBracketedPasteEnabled(), bracketedPaste, 5000);

        const QString file = m_dir.filePath(QStringLiteral("typed-%1-%2").arg(bracketedPaste).arg(insert));
        const QString literal = QStringLiteral("a\tb\x1b[1mc\x01" "d\x15" "e\x7f" "f\x17" "g\x12" "h\x16" "i\x04" "j\x08" "k\x0f" "l");
        // Two tabs in a row list completions when typed as keys.
        const QString command = QStringLiteral("printf '%s\\n' '") + literal + QStringLiteral("\t\t' >> '") + file + QLatin1Char('\'');
        if (insert) {
            viewModel.insertCommand(command);
            QCOMPARE(viewModel.commandInput(), command);
            QTest::qWait(300);
            QVERIFY(!QFile::exists(file));
            viewModel.sendText(QStringLiteral("\r"));
        } else {
            viewModel.runCommand(command);
        }
        QVERIFY(viewModel.aiViewModel()->notice().isEmpty());
        viewModel.runCommand(QStringLiteral("echo TYPED_$((7*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("TYPED_49")), 10000);
        QFile written(file);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(screen(viewModel)));
        QCOMPARE(written.readAll(), (literal + QStringLiteral("\t\t\n")).toUtf8());
        written.remove();

        // What the terminal driver acts on is never typed; the assistant says why.
        viewModel.runCommand(QStringLiteral("echo 'a\x03" "b' >> '") + file + QLatin1Char('\''));
        QCOMPARE(viewModel.aiViewModel()->notice(), TerminalViewModel::untypeableCommandMessage);
        viewModel.runCommand(QStringLiteral("echo DONE_$((8*8))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("DONE_64")), 10000);
        QVERIFY(!QFile::exists(file));

        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }

    // The assistant's current command is what stands on the prompt line
    // now: an inserted command until it runs or the line is cleared, and
    // what the user types there instead. Behind a prompt that cannot be
    // read, the inserted command while the line still ends with it.
    void currentCommandIsWhatStandsOnThePromptLine_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("keys");     // typed after the insert
        QTest::addColumn<QString>("expected"); // empty for none
        const QString inserted = QStringLiteral("echo INSERTED_$((2+3))");
        const QStringList prompts{QStringLiteral("me@box:~$ "), QStringLiteral("ready ")};
        for (const QString& prompt : prompts) {
            const QByteArray name = prompt.trimmed().toUtf8();
            QTest::addRow("%s: inserted", name.constData()) << prompt << QString() << inserted;
            QTest::addRow("%s: inserted and run", name.constData()) << prompt << QStringLiteral("\r") << QString();
            QTest::addRow("%s: cleared with Ctrl+U", name.constData()) << prompt << QStringLiteral("\x15") << QString();
            QTest::addRow("%s: another command typed and run", name.constData())
                << prompt << QStringLiteral("\x15" "echo OTHER_$((3+3))\r") << QString();
        }
        QTest::newRow("another command typed") << prompts[0] << QStringLiteral("\x15" "uname -r") << QStringLiteral("uname -r");
        QTest::newRow("more typed after the inserted command")
            << prompts[0] << QStringLiteral(" | wc -c") << inserted + QStringLiteral(" | wc -c");
    }

    void currentCommandIsWhatStandsOnThePromptLine()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("current.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());
        SessionAssistant& assistant = *viewModel.assistant();
        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));
        viewModel.runCommand(QStringLiteral("PS1='%1'; echo READY_$((1+1))").arg(prompt));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("READY_2")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.terminalSurface()->logicalLineText(viewModel.terminalSurface()->cursorLine()),
                                  prompt.trimmed(), 5000);
        QCOMPARE(assistant.currentCommand(), std::nullopt);

        const QString inserted = QStringLiteral("echo INSERTED_$((2+3))");
        viewModel.insertCommand(inserted);
        QTRY_COMPARE_WITH_TIMEOUT(assistant.currentCommand(), std::optional<QString>(inserted), 5000);
        viewModel.sendText(keys);
        const std::optional<QString> want = expected.isEmpty() ? std::nullopt : std::optional<QString>(expected);
        QTRY_COMPARE_WITH_TIMEOUT(assistant.currentCommand(), want, 5000);
        if (keys.endsWith(QLatin1Char('\r'))) {
            // It stays so once the command's output and the next prompt are shown.
            const QString output = keys.contains(QStringLiteral("OTHER")) ? QStringLiteral("OTHER_6\n")
                                                                           : QStringLiteral("INSERTED_5\n");
            QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(output + prompt.trimmed()), 5000);
            QCOMPARE(assistant.currentCommand(), std::nullopt);
        }
        QCOMPARE(assistant.buildContext(std::nullopt, QStringLiteral("why")).currentCommand, want);

        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }

    // A program that asks the terminal questions (device attributes, cursor
    // position, secondary attributes) and never reads the answers: the
    // answers waiting to be written stay under the limit, the rest are
    // dropped, and the shell takes typed input again once it reads.
    void answersToUnreadQueriesStayBounded()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("flood.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());

        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));
        // About 2.2 MB of queries whose answers (about 5 MB) back up.
        const QueryFlood flood = floodWithUnreadQueries(viewModel, 100, [&viewModel] {
            return viewModel.localShell() ? qint64(viewModel.localShell()->pendingInputBytes()) : 0;
        });
        QVERIFY(flood.finished);
        QVERIFY2(flood.fed > 2000000, qPrintable(QString::number(flood.fed)));
        QVERIFY2(flood.mostUnwritten > 0, "the program's input should have backed up");
        QVERIFY2(flood.mostUnwritten <= AnswerBacklog::limitBytes,
                 qPrintable(QString::number(flood.mostUnwritten)));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("DRAINED_7")), 30000);
        QCOMPARE(viewModel.localShell()->pendingInputBytes(), 0);

        const QString sentinel = QStringLiteral("echo AFTER_$((4+4))");
        viewModel.runCommand(sentinel);
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("AFTER_8")), 10000);
        QVERIFY2(echoedRightBehindPrompt(echoedLine(viewModel, sentinel), sentinel),
                 qPrintable(echoedLine(viewModel, sentinel)));
        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }

    // A program that asks and ends without reading (`yes` through `head`):
    // the shell reads what it leaves in its input at once, Ctrl+C clears
    // the line and the next command is typed on a clean line.
    void answersLeftByAProgramThatEndsAreFew()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("quit.conf")));
        TerminalSession session(localProfile(QDir::tempPath()));
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.connectIfNeeded();
        QCOMPARE(session.status(), SessionStatus::connected());
        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));

        const QString problem = floodAndQuit(viewModel, [&viewModel] {
            return viewModel.localShell() ? qint64(viewModel.localShell()->pendingInputBytes()) : 0;
        });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(viewModel.localShell()->pendingInputBytes(), 0);

        QFuture<void> disconnected = viewModel.disconnect();
        QTRY_VERIFY(disconnected.isFinished());
    }
};

BRISVANE_TEST_MAIN(TerminalViewModelLocalTest)
#include "tst_terminalviewmodel_local.moc"
