/*
 * Checks how the command line of a later start becomes a CommandLineRequest and reaches a running
 * instance. CommandLineRequest::parse turns the arguments and a working folder into either a
 * request or an exit code with a message; validate() refuses requests without a usable folder, and
 * toJson/fromJson carry a request across. InstanceChannel listens on a socket in the runtime
 * folder and emits requestReceived, while InstanceLauncher::decide sends to a listener, refuses,
 * or says to run as primary, and finish() prints the message and returns the exit code. Because
 * decide blocks while the channel answers on this thread, the helpers run each client on a worker
 * and keep this thread's event loop turning.
 */
#include "app/CommandLineRequest.h"
#include "app/FolderRequestQueue.h"
#include "app/InstanceChannel.h"
#include "app/InstanceLauncher.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Action = CommandLineRequest::Action;
// Registers the enum with the meta-type system, which QTest::addColumn<Action> and QFETCH need.
Q_DECLARE_METATYPE(Action)

namespace {

// The refusal text that both validate() and the channel's answers are compared against.
const QString noFolder = QString::fromUtf8(FolderRequestQueue::noFolderMessage);

// A private runtime folder holding the socket, as XDG_RUNTIME_DIR would.
struct RuntimeFolder
{
    // QTemporaryDir fills in the XXXXXX part with a unique name and removes the folder, along with
    // the socket in it, when the struct goes out of scope.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bv-XXXXXX")};
    // Owner-only access (0700), which defaultSocketPath() requires; runtimeFolderMustBePrivate
    // shows that a folder open to others is refused.
    RuntimeFolder() { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    QString socket() const { return dir.filePath(QStringLiteral("brisvane.sock")); }
};

// Runs the launcher's decision on a worker thread, as a second process would,
// while this thread keeps serving the channel.
InstanceLauncher::Decision decideElsewhere(const QStringList& arguments, const QString& cwd,
                                           const std::optional<QString>& socket)
{
    QFuture<InstanceLauncher::Decision> future =
        QtConcurrent::run([=] { return InstanceLauncher::decide(arguments, cwd, socket, 3000); });
    QDeadlineTimer deadline(10000);
    // qWait runs the event loop between polls, so the channel on this thread can accept and answer
    // the worker's connection; a plain blocking wait would stall both sides.
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    // If the deadline has passed, result() still blocks until decide returns.
    return future.result();
}

// Sends raw bytes to the socket and returns whatever comes back before it closes.
QByteArray rawExchange(const QString& socketPath, const QByteArray& bytes)
{
    // The client runs on a worker for the same reason as in decideElsewhere: the server answering
    // it lives on this thread.
    QFuture<QByteArray> future = QtConcurrent::run([=] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(2000))
            return QByteArray("<no connection>");
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        QByteArray answer;
        QDeadlineTimer deadline(8000);
        // Reads until the server closes the connection or 8 s pass, gathering every chunk of the
        // answer.
        while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            if (socket.waitForReadyRead(100))
                answer += socket.readAll();
        }
        // Picks up any bytes that arrived together with the close.
        answer += socket.readAll();
        return answer;
    });
    QDeadlineTimer deadline(12000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    return future.result();
}

} // namespace

// The command line of a later start reaches the running instance over a
// private socket; a request without a folder is refused before anything is
// sent, and the first instance checks every request again.
class InstanceChannelTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folders;
    // m_b contains a space, to check that a URL with %20 and a path with a space come out as the
    // same folder; m_file is an empty regular file.
    QString m_a, m_b, m_file;

private Q_SLOTS:
    void initTestCase()
    {
        m_a = m_folders.filePath(QStringLiteral("a"));
        m_b = m_folders.filePath(QStringLiteral("b c"));
        m_file = m_folders.filePath(QStringLiteral("hostname"));
        QVERIFY(QDir().mkpath(m_a));
        QVERIFY(QDir().mkpath(m_b));
        QFile file(m_file);
        // Opening for writing is enough to create the empty file.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void parsesArguments_data()
    {
        // "@" stands for the fixture folder, which is also the working directory.
        QTest::addColumn<QStringList>("arguments");
        // An exit code of 0 means help and 2 a usage error; in both cases no request is made.
        QTest::addColumn<int>("exitCode");        // -1: parsed into a request
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("folders"); // as the request carries them
        QTest::addColumn<bool>("valid");          // validate() passes

        // Rows of note: the web address is taken as a relative path, and cleaning collapses its
        // double slash into "@/https:/example.org/a", which is no folder; a file among real
        // folders still validates, while a lone missing path or a file after --new-tab does not;
        // after "--", "a" counts as a folder, not an option.
        QTest::newRow("nothing: a window") << QStringList{} << -1 << Action::openWindow << QStringList{} << true;
        QTest::newRow("new tab, relative") << QStringList{QStringLiteral("--new-tab"), QStringLiteral("a")} << -1
                                           << Action::newTab << QStringList{QStringLiteral("@/a")} << true;
        QTest::newRow("new window, file URL")
            << QStringList{QStringLiteral("--new-window"), QStringLiteral("file://@/b%20c")} << -1
            << Action::newWindow << QStringList{QStringLiteral("@/b c")} << true;
        QTest::newRow("open folders, a file among them")
            << QStringList{QStringLiteral("a"), QStringLiteral("@/hostname"), QStringLiteral("./b c/")} << -1
            << Action::openFolders
            << QStringList{QStringLiteral("@/a"), QStringLiteral("@/hostname"), QStringLiteral("@/b c")} << true;
        QTest::newRow("new tab at a file") << QStringList{QStringLiteral("--new-tab"), QStringLiteral("hostname")}
                                           << -1 << Action::newTab << QStringList{QStringLiteral("@/hostname")}
                                           << false;
        QTest::newRow("new tab without folder") << QStringList{QStringLiteral("--new-tab")} << -1 << Action::newTab
                                                << QStringList{} << false;
        QTest::newRow("only a missing path") << QStringList{QStringLiteral("missing")} << -1 << Action::openFolders
                                             << QStringList{QStringLiteral("@/missing")} << false;
        QTest::newRow("a web address is no folder")
            << QStringList{QStringLiteral("--new-tab"), QStringLiteral("https://example.org/a")} << -1
            << Action::newTab << QStringList{QStringLiteral("@/https:/example.org/a")} << false;
        QTest::newRow("after --, a folder") << QStringList{QStringLiteral("--new-tab"), QStringLiteral("--"),
                                                           QStringLiteral("a")}
                                            << -1 << Action::newTab << QStringList{QStringLiteral("@/a")} << true;
        QTest::newRow("only --: a window") << QStringList{QStringLiteral("--")} << -1 << Action::openWindow
                                           << QStringList{} << true;
        QTest::newRow("both actions")
            << QStringList{QStringLiteral("--new-tab"), QStringLiteral("--new-window"), QStringLiteral("a")} << 2
            << Action::openWindow << QStringList{} << false;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << Action::openWindow
                                        << QStringList{} << false;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << Action::openWindow << QStringList{}
                              << false;
    }

    void parsesArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(Action, action);
        QFETCH(QStringList, folders);
        QFETCH(bool, valid);
        for (QString& argument : arguments)
            argument.replace(QLatin1Char('@'), m_folders.path());
        for (QString& folder : folders)
            folder.replace(QLatin1Char('@'), m_folders.path());
        const CommandLineParseResult parsed =
            CommandLineRequest::parse(QStringList{QStringLiteral("brisvane")} + arguments, m_folders.path());
        // For help or a usage error there is no request, only the exit code and a non-empty
        // message.
        if (exitCode >= 0) {
            QVERIFY(!parsed.request);
            QCOMPARE(parsed.exitCode, exitCode);
            QVERIFY(!parsed.message.isEmpty());
            return;
        }
        QVERIFY(parsed.request);
        QCOMPARE(parsed.request->action, action);
        QCOMPARE(parsed.request->folders, folders);
        // validate() returns the error text, or nothing when the request may go ahead.
        QCOMPARE(!parsed.request->validate().has_value(), valid);
        if (!valid)
            QCOMPARE(*parsed.request->validate(), noFolder);
    }

    // Help is printed before any application object exists: it still names
    // the program and every option.
    void helpNamesTheProgram()
    {
        const CommandLineParseResult parsed =
            CommandLineRequest::parse({QStringLiteral("/usr/local/bin/brisvane"), QStringLiteral("--help")}, m_folders.path());
        QCOMPARE(parsed.exitCode, 0);
        // argv[0] is a full path, yet the usage line names only "brisvane".
        QVERIFY2(parsed.message.startsWith(QStringLiteral("Usage: brisvane [options] [DIR...]\n")),
                 qPrintable(parsed.message));
        for (const char* option : {"--new-tab", "--new-window", "--help"})
            QVERIFY(parsed.message.contains(QLatin1String(option)));
    }

    void desktopFileCommandsParse_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<Action>("action");
        QTest::newRow("open with") << QStringLiteral("Desktop Entry") << Action::openFolders;
        QTest::newRow("new tab") << QStringLiteral("Desktop Action new-tab") << Action::newTab;
        QTest::newRow("new window") << QStringLiteral("Desktop Action new-window") << Action::newWindow;
    }

    // The file manager runs the desktop file's commands with the selected
    // folders in place of %F.
    void desktopFileCommandsParse()
    {
        QFETCH(QString, group);
        QFETCH(Action, action);
        // Reads the real desktop file from the source tree, not a copy.
        QFile file(QStringLiteral(BRISVANE_SOURCE_DIR "/data/brisvane.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The entry must claim folders, which is how the file manager comes to offer it.
        QVERIFY(lines.contains(QStringLiteral("MimeType=inode/directory;")));
        // Finds the exact header line "[group]"; indexOf returns -1 when it is missing.
        const qsizetype start = lines.indexOf(QLatin1Char('[') + group + QLatin1Char(']'));
        QVERIFY(start >= 0);
        QString exec;
        // Scans only that group and stops at the next header; a later Exec line in the group
        // replaces an earlier one.
        for (qsizetype i = start + 1; i < lines.size() && !lines.at(i).startsWith(QLatin1Char('[')); ++i) {
            if (lines.at(i).startsWith(QLatin1String("Exec=")))
                exec = lines.at(i).mid(5);
        }
        // The command is split on single spaces; its first word must be the program and its last
        // %F, which is dropped so the folders can take its place.
        QStringList arguments = exec.split(QLatin1Char(' '));
        QCOMPARE(arguments.first(), QStringLiteral("brisvane"));
        QCOMPARE(arguments.last(), QStringLiteral("%F"));
        arguments.removeLast();

        // The folders are absolute, so the root working folder does not change them.
        CommandLineParseResult parsed = CommandLineRequest::parse(arguments + QStringList{m_a, m_b}, QDir::rootPath());
        QVERIFY(parsed.request);
        QCOMPARE(parsed.request->action, action);
        QCOMPARE(parsed.request->folders, (QStringList{m_a, m_b}));
        // Started from the menu, without a selection: the file manager's
        // actions refuse, opening with nothing opens a window.
        parsed = CommandLineRequest::parse(arguments, QDir::rootPath());
        QVERIFY(parsed.request);
        // The expected value is true for new tab and new window, which are refused, and false for
        // opening folders, which is valid.
        QCOMPARE(parsed.request->validate().has_value(), action != Action::openFolders);
    }

    void jsonRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        // The round-trip row starts from toJson of the same request the test compares against, so
        // a field lost in either direction fails it.
        QTest::newRow("round trip") << CommandLineRequest{Action::newTab, {QStringLiteral("/tmp")}}.toJson() << true;
        // fromJson accepts only an object with a known action and absolute text folders; anything
        // else yields no request.
        QTest::newRow("relative path") << QByteArray(R"({"action":"newTab","folders":["tmp"]})") << false;
        QTest::newRow("unknown action") << QByteArray(R"({"action":"runCommand","folders":["/tmp"]})") << false;
        QTest::newRow("folder not text") << QByteArray(R"({"action":"newTab","folders":[1]})") << false;
        QTest::newRow("not an object") << QByteArray(R"(["newTab"])") << false;
        QTest::newRow("not JSON") << QByteArray("newTab /tmp") << false;
    }

    void jsonRefusesWhatItDoesNotKnow()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        const auto request = CommandLineRequest::fromJson(json);
        QCOMPARE(request.has_value(), accepted);
        if (accepted)
            QCOMPARE(*request, (CommandLineRequest{Action::newTab, {QStringLiteral("/tmp")}}));
    }

    void runtimeFolderMustBePrivate()
    {
        RuntimeFolder runtime;
        // The variable is restored at the end so later tests see the runner's own runtime folder.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.dir.path()));
        QString reason;
        // With a private folder, the socket path is that folder plus "brisvane.sock".
        QCOMPARE(InstanceChannel::defaultSocketPath(&reason), std::optional<QString>(runtime.socket()));

        // Adding read and search for others is enough to refuse the folder, both when asking for
        // the path and when listening in it.
        QFile::setPermissions(runtime.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther);
        QVERIFY(!InstanceChannel::defaultSocketPath(&reason));
        QVERIFY(reason.contains(QStringLiteral("other users")));
        InstanceChannel open(runtime.socket());
        QVERIFY(!open.listen(&reason));

        // A relative XDG_RUNTIME_DIR yields no path, and the reason pointer may be left out.
        qputenv("XDG_RUNTIME_DIR", "relative/run");
        QVERIFY(!InstanceChannel::defaultSocketPath());
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    void secondStartHandsItsRequestToTheFirst()
    {
        RuntimeFolder runtime;
        InstanceChannel first(runtime.socket());
        QString error;
        QVERIFY2(first.listen(&error), qPrintable(error));

        // Owner-only socket.
        struct stat info {};
        // stat on the socket path: it must be a socket, owned by this effective user, with no
        // group or other permission bits (mode & 0077 == 0).
        QCOMPARE(::stat(QFile::encodeName(runtime.socket()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0077, 0u);

        QSignalSpy received(&first, &InstanceChannel::requestReceived);
        // "a" is relative to m_folders, and the request arrives with the absolute m_a.
        InstanceLauncher::Decision decision =
            decideElsewhere({QStringLiteral("brisvane"), QStringLiteral("--new-tab"), QStringLiteral("a")},
                            m_folders.path(), runtime.socket());
        // Not primary with exit code 0 means the request was handed over and the caller should
        // just exit.
        QVERIFY(!decision.runAsPrimary);
        QCOMPARE(decision.exitCode, 0);
        QTRY_COMPARE(received.count(), 1);
        // The first emission's first argument, read back as a CommandLineRequest.
        const auto request = received.first().first().value<CommandLineRequest>();
        QCOMPARE(request.action, Action::newTab);
        QCOMPARE(request.folders, QStringList{m_a});

        // A file, not a folder: refused before anything is sent.
        decision = decideElsewhere({QStringLiteral("brisvane"), QStringLiteral("--new-tab"), m_file},
                                   m_folders.path(), runtime.socket());
        QVERIFY(!decision.runAsPrimary);
        QVERIFY(decision.exitCode != 0);
        // The launcher validates before it connects, so only its message comes back; received
        // stays at 1, as the next step's count of 2 shows.
        QCOMPARE(decision.message, noFolder);

        // Plain start: a window in the running instance.
        decision = decideElsewhere({QStringLiteral("brisvane")}, m_folders.path(), runtime.socket());
        QCOMPARE(decision.exitCode, 0);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.last().first().value<CommandLineRequest>().action, Action::openWindow);

        // A live instance keeps its socket: a second server cannot take it.
        InstanceChannel second(runtime.socket());
        // Listening on a path where a live server answers fails, and the first channel keeps
        // listening.
        QVERIFY(!second.listen(&error));
        QVERIFY(first.isListening());
    }

    void coldStartServesTheRequestItself()
    {
        RuntimeFolder runtime;
        InstanceLauncher::Decision decision =
            decideElsewhere({QStringLiteral("brisvane"), QStringLiteral("--new-window"), m_b}, m_folders.path(),
                            runtime.socket());
        // Nobody listens at the socket, so decide says to run as primary and passes the request
        // along to be served by the program itself.
        QVERIFY(decision.runAsPrimary);
        QCOMPARE(decision.request.action, Action::newWindow);
        QCOMPARE(decision.request.folders, QStringList{m_b});

        // No usable runtime folder: the program runs on its own.
        decision = InstanceLauncher::decide({QStringLiteral("brisvane"), m_a}, m_folders.path(), std::nullopt);
        QVERIFY(decision.runAsPrimary);

        // A request without a folder never starts the program: the message
        // goes to the error stream and the process ends with 1.
        decision = InstanceLauncher::decide({QStringLiteral("brisvane"), QStringLiteral("--new-tab")},
                                            m_folders.path(), runtime.socket());
        QVERIFY(!decision.runAsPrimary);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // finish writes the message plus a newline to the error stream, writes nothing to the
        // output and returns 1.
        QCOMPARE(InstanceLauncher::finish(decision, outStream, errStream), 1);
        QCOMPARE(err, noFolder + QLatin1Char('\n'));
        QVERIFY(out.isEmpty());
        // The refusal created no socket file either.
        QVERIFY(!QFileInfo::exists(runtime.socket()));
    }

    void staleSocketIsReplaced()
    {
        RuntimeFolder runtime;
        // A socket file nobody listens on, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(runtime.socket());
        // qstrncpy cuts the path to fit sun_path and always ends it with a zero byte.
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(runtime.socket()));

        InstanceChannel channel(runtime.socket());
        QString error;
        // listen replaces the dead socket, and a later start then reaches the new channel.
        QVERIFY2(channel.listen(&error), qPrintable(error));
        QSignalSpy received(&channel, &InstanceChannel::requestReceived);
        QCOMPARE(decideElsewhere({QStringLiteral("brisvane"), m_a}, m_folders.path(), runtime.socket()).exitCode, 0);
        QTRY_COMPARE(received.count(), 1);

        // A regular file in the socket's place is never removed.
        channel.close();
        QFile blocker(runtime.socket());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("keep");
        blocker.close();
        InstanceChannel other(runtime.socket());
        // A regular file at the socket path makes listen fail, and the file keeps its four bytes.
        QVERIFY(!other.listen(&error));
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("keep"));
    }

    void silentPeersDoNotBlockARealStart()
    {
        RuntimeFolder runtime;
        InstanceChannel channel(runtime.socket());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::requestReceived);
        // More connections than the channel serves at once, all silent.
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        // Four more idle clients than maxClients, none of which ever sends anything.
        for (int i = 0; i < InstanceChannel::maxClients + 4; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(runtime.socket());
            QVERIFY(idle.back()->waitForConnected(2000));
        }
        // Gives the channel time to accept the idle connections before the real client arrives.
        QTest::qWait(50);
        const InstanceLauncher::Decision decision =
            decideElsewhere({QStringLiteral("brisvane"), QStringLiteral("--new-tab"), QStringLiteral("a")},
                            m_folders.path(), runtime.socket());
        // The real request still gets through and is delivered once; on failure, the launcher's
        // message is shown.
        QVERIFY2(!decision.runAsPrimary && decision.exitCode == 0, qPrintable(decision.message));
        QTRY_COMPARE(received.count(), 1);
    }

    void serverChecksWhatArrives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answerContains"); // empty: the connection is dropped without an answer
        QTest::addColumn<bool>("delivered");
        const auto frame = [](const QByteArray& payload) { return InstanceChannel::frame(payload); };
        // frame() wraps a payload the way the channel reads it; the rows cover a valid request, a
        // file where a folder must be, a payload that is not JSON, and an oversized header.
        QTest::newRow("folder") << frame(CommandLineRequest{Action::newTab, {QDir::tempPath()}}.toJson())
                                << QByteArray(R"("ok":true)") << true;
        QTest::newRow("file, not folder") << frame(R"({"action":"newTab","folders":["/etc/hostname"]})")
                                          << noFolder.toUtf8() << false;
        QTest::newRow("unreadable") << frame("rm -rf /") << QByteArray("could not read") << false;
        // A hand-built 4-byte big-endian length one byte over maxMessageSize, followed by 100
        // bytes: the channel must drop the connection without answering or emitting.
        QByteArray oversized(4, '\0');
        qToBigEndian<quint32>(quint32(InstanceChannel::maxMessageSize + 1), oversized.data());
        QTest::newRow("too long") << oversized + QByteArray(100, 'x') << QByteArray() << false;
    }

    void serverChecksWhatArrives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answerContains);
        QFETCH(bool, delivered);
        RuntimeFolder runtime;
        InstanceChannel channel(runtime.socket());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::requestReceived);
        const QByteArray answer = rawExchange(runtime.socket(), bytes);
        // When an empty answer is expected, the reply must be truly empty; the "<no connection>"
        // marker from rawExchange would fail this check.
        if (answerContains.isEmpty())
            QVERIFY(answer.isEmpty());
        else
            QVERIFY2(answer.contains(answerContains), answer.constData());
        // Only the valid folder row reaches requestReceived; the refusals are answered but not
        // delivered.
        QCOMPARE(received.count(), delivered ? 1 : 0);
    }
};

BRISVANE_TEST_MAIN(InstanceChannelTest)
#include "tst_instancechannel.moc"
