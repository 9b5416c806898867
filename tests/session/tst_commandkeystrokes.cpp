// The keystrokes that type a command at a prompt as text: plain text as it
// stands, control characters in a bracketed paste (whose end marker the text
// cannot hold) or quoted with Ctrl+V, line breaks of a command that is run as
// line ends, and no keystrokes at all for a character the terminal driver
// acts on. The answers to queries that wait among a shell's input, and
// those of one burst of output.

#include "session/AnswerBacklog.h"
#include "session/CommandKeystrokes.h"

#include "support/TestEnvironment.h"

#include <QtTest>

using Ending = CommandKeystrokes::Ending;
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

const QByteArray start("\x1b[200~");
const QByteArray end("\x1b[201~");

} // namespace

class TestCommandKeystrokes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("bracketedPaste");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<std::optional<QByteArray>>("keys");

        const auto keys = [](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); };
        const std::optional<QByteArray> none;

        // Plain text is typed as it stands, in either mode.
        QTest::newRow("plain, run") << QStringLiteral("ls -la") << true << Ending::run << keys("ls -la\n");
        QTest::newRow("plain, insert") << QStringLiteral("ls -la") << false << Ending::none << keys("ls -la");
        QTest::newRow("C1 and emoji are text")
            << QStringLiteral("echo \u0085\U0001F600") << false << Ending::none
            << keys(QStringLiteral("echo \u0085\U0001F600").toUtf8());

        // A tab is text, never completion.
        QTest::newRow("tab, paste, run")
            << QStringLiteral("printf '%s\\n' 'a\tb'") << true << Ending::run
            << keys(start + "printf '%s\\n' 'a\tb'" + end + "\n");
        QTest::newRow("tab, paste, insert")
            << QStringLiteral("a\tb") << true << Ending::none << keys(start + "a\tb" + end);
        QTest::newRow("tab, quoted, run")
            << QStringLiteral("a\tb") << false << Ending::run << keys("a\x16\tb\n");
        QTest::newRow("editing keys, quoted")
            << QStringLiteral("a\x01" "b\x15" "c\x17" "d\x1b" "e\x7f" "f\x08" "g\x16" "h\x04" "i\x12")
            << false << Ending::none
            << keys("a\x16\x01" "b\x16\x15" "c\x16\x17" "d\x16\x1b" "e\x16\x7f" "f\x16\x08"
                    "g\x16\x16" "h\x16\x04" "i\x16\x12");
        QTest::newRow("quoted beside a surrogate pair")
            << QStringLiteral("\U0001F600\t") << false << Ending::none
            << keys(QStringLiteral("\U0001F600").toUtf8() + "\x16\t");

        // The paste cannot be ended early by the text, however the marker
        // is hidden in it; an ESC elsewhere stays.
        QTest::newRow("end marker")
            << QStringLiteral("echo '\x1b[201~x\x1b[1m'") << true << Ending::none
            << keys(start + "echo '[201~x\x1b[1m'" + end);
        QTest::newRow("end marker that cutting makes")
            << QStringLiteral("\x1b\x1b[201~[201~") << true << Ending::none
            << keys(start + "[201~[201~" + end);
        QTest::newRow("8-bit end marker")
            << QStringLiteral("a\u009b201~\tb") << true << Ending::none << keys(start + "a201~\tb" + end);

        // Line breaks end the lines of a command that is run; kept at the
        // prompt they need bracketed paste.
        QTest::newRow("lines, run")
            << QStringLiteral("echo a\r\necho b\recho c") << false << Ending::run
            << keys("echo a\necho b\necho c\n");
        QTest::newRow("lines with a tab, quoted, run")
            << QStringLiteral("cat <<-E\n\tx\nE") << false << Ending::run << keys("cat <<-E\n\x16\tx\nE\n");
        QTest::newRow("lines with a tab, paste, run")
            << QStringLiteral("cat <<-E\n\tx\nE") << true << Ending::run
            << keys(start + "cat <<-E\r\tx\rE" + end + "\n");
        QTest::newRow("lines, paste, insert")
            << QStringLiteral("a\r\nb") << true << Ending::none << keys(start + "a\rb" + end);
        QTest::newRow("lines, insert without paste") << QStringLiteral("a\nb") << false << Ending::none << none;

        // What the terminal driver acts on cannot be typed, in any mode.
        const QList<QPair<const char*, char16_t>> untypeable{
            {"NUL", 0x00}, {"Ctrl+C", 0x03}, {"Ctrl+Q", 0x11}, {"Ctrl+S", 0x13},
            {"Ctrl+T", 0x14}, {"Ctrl+Y", 0x19}, {"Ctrl+Z", 0x1A}, {"Ctrl+\\", 0x1C},
        };
        for (const auto& [name, character] : untypeable) {
            const QString command = QStringLiteral("echo a") + QChar(character) + QStringLiteral("b");
            QTest::addRow("%s, paste", name) << command << true << Ending::run << none;
            QTest::addRow("%s, quoted", name) << command << false << Ending::none << none;
        }
    }

    void encode()
    {
        QFETCH(QString, command);
        QFETCH(bool, bracketedPaste);
        QFETCH(Ending, ending);
        QFETCH(std::optional<QByteArray>, keys);

        QCOMPARE(CommandKeystrokes::encode(command, bracketedPaste, ending), keys);
    }

    // Only the answers among the bytes still waiting count, oldest written
    // first, whatever was typed between them.
    void answerBacklog()
    {
        AnswerBacklog backlog;
        QCOMPARE(backlog.waitingAnswerBytes(0), 0);
        backlog.append(10, false);   // [0, 10) typed
        backlog.append(7, true);     // [10, 17) answer
        backlog.append(7, true);     // [17, 24) answer, joined to the last
        backlog.append(100, false);  // [24, 124) typed
        backlog.append(5, true);     // [124, 129) answer
        QCOMPARE(backlog.waitingAnswerBytes(129), 19);
        QCOMPARE(backlog.waitingAnswerBytes(116), 19 - 3); // 3 bytes of the first run written
        QCOMPARE(backlog.waitingAnswerBytes(105), 5);           // only the last answer waits
        QCOMPARE(backlog.waitingAnswerBytes(2), 2);
        QCOMPARE(backlog.waitingAnswerBytes(0), 0);
        // More waiting than the stream ever held (a line of the owner's
        // own): nothing counts as written.
        backlog.append(AnswerBacklog::limitBytes - 1, true);
        QVERIFY(backlog.admits(1, 1 << 30));
        QVERIFY(!backlog.admits(2, 1 << 30));
        QVERIFY(backlog.admits(AnswerBacklog::limitBytes, 0));

        // A burst of output: its answers count up to the limit, typed input
        // does not count, and the end of the burst starts the count again.
        backlog.endBurst();
        backlog.append(AnswerBacklog::limitBytes - 10, true);
        backlog.append(500, false);
        QVERIFY(backlog.admitsInBurst(10));
        backlog.append(10, true);
        QVERIFY(!backlog.admitsInBurst(1));
        backlog.endBurst();
        QVERIFY(backlog.admitsInBurst(AnswerBacklog::limitBytes));
        QVERIFY(!backlog.admitsInBurst(AnswerBacklog::limitBytes + 1));
    }
};

BRISVANE_TEST_MAIN(TestCommandKeystrokes)
#include "tst_commandkeystrokes.moc"
