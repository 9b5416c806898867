// The text an assistant request takes from a narrow terminal: rows the
// terminal wrapped come back as the one line the program wrote, so a secret
// that runs past the right edge is redacted whole, and a failure message cut
// by the edge is still recognised.

#include "ai/AIContextBuilder.h"
#include "session/TerminalNSView.h"
#include "session/TerminalViewModel.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <cmath>

namespace {

// Widens or narrows the view until it holds `columns` columns.
bool setColumns(TerminalNSView& view, int columns)
{
    view.show();
    for (int attempt = 0; attempt < 20 && view.columns() != columns; ++attempt) {
        const int extra = view.width() - view.viewport()->width();
        const int width = int(std::ceil(view.cellSize().width() * columns)) + extra + attempt % 3;
        view.resize(width, view.height());
        QCoreApplication::processEvents();
    }
    return view.columns() == columns;
}

QByteArray crlf(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace

class TerminalContextLinesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrappedSecretsAreRedactedWhole_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QStringList>("secrets"); // no piece of these may stay
        QTest::addColumn<QStringList>("kept");    // these lines come back whole

        QTest::newRow("bearer header")
            << "< HTTP/1.1 200 OK\nAuthorization: Bearer 7f3c9a1e5b2d8f4a6c0e9b3d7a1f5c2e"
            << QStringList{"7f3c9a1e", "5b2d8f4a6c0e9b3d7a1f5c2e"}
            << QStringList{"Authorization: Bearer [REDACTED]"};
        QTest::newRow("OpenSSH key")
            << "$ cat ~/.ssh/id_ed25519\n-----BEGIN OPENSSH PRIVATE KEY-----\n"
               "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
               "QyNTUxOQAAACDQk2l3VyF0c0gXbXpxq4v1Jc8kq5Xkq5Xkq5Xkq5XkqwAAAJgAAAAAAAA\n"
               "AAtzc2gtZWQyNTUxOQAAACDQk2l3\n-----END OPENSSH PRIVATE KEY-----\n$ ls"
            << QStringList{"b3BlbnNzaC1rZXkt", "AAAAMwAAAAtzc2gtZW", "QyNTUxOQAAACDQ", "Xkq5XkqwAAAJg",
                           "AAtzc2gtZWQyNTUxOQAAACDQk2l3", "OPENSSH PRIVATE"}
            << QStringList{"$ cat ~/.ssh/id_ed25519", "[REDACTED]", "$ ls"};
        QTest::newRow("key whose END has not arrived")
            << "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunV\nTLw7"
            << QStringList{"MIIEowIBAAKCAQEA", "ffAt0gunV", "TLw7", "RSA PRIVATE"} << QStringList{"[REDACTED]"};
        QTest::newRow("GitHub token in a clone URL")
            << "$ git clone https://ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d@github.com/me/repo.git"
            << QStringList{"ghp_", "u8jzPde0IgxLd6", "Kh8oOOL8d"}
            << QStringList{"$ git clone https://[REDACTED]@github.com/me/repo.git"};
        QTest::newRow("password option")
            << "$ mysql -h db.internal.example.com -u app --password Zq8mW2xV shop"
            << QStringList{"Zq8mW2xV"} << QStringList{"$ mysql -h db.internal.example.com -u app --password [REDACTED] shop"};
        QTest::newRow("prose is joined, not redacted")
            << "this line is longer than the pane is wide and stays whole\nnext"
            << QStringList{} << QStringList{"this line is longer than the pane is wide and stays whole", "next"};
    }

    void wrappedSecretsAreRedactedWhole()
    {
        QFETCH(QString, printed);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, kept);

        TerminalNSView view;
        QVERIFY(setColumns(view, 30));
        view.feed(crlf(printed));

        const QString recent = view.recentTerminalText(100);
        const QString redacted = AIContextBuilder::standard().redact(recent);
        for (const QString& secret : secrets)
            QVERIFY2(!redacted.contains(secret), qPrintable(secret + QLatin1String(" in:\n") + redacted));
        const QStringList lines = redacted.split(QLatin1Char('\n'));
        for (const QString& line : kept)
            QVERIFY2(lines.contains(line), qPrintable(line + QLatin1String(" not a line of:\n") + redacted));
    }

    void lineCountIsInLogicalLines()
    {
        TerminalNSView view;
        QVERIFY(setColumns(view, 30));
        for (int i = 0; i < 30; ++i)
            view.feed(crlf(QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('='))));
        const QStringList lines = view.recentTerminalText(3).split(QLatin1Char('\n'));
        // The two newest lines, each of two rows, and the empty row below.
        QCOMPARE(lines, QStringList({QStringLiteral("line 28 ") + QString(40, QLatin1Char('=')),
                                     QStringLiteral("line 29 ") + QString(40, QLatin1Char('=')), QString()}));
    }

    void failureCutByTheEdgeIsSeen()
    {
        TerminalNSView view;
        QVERIFY(setColumns(view, 30));
        // "Permission denied" runs across the right edge.
        view.feed(crlf(QStringLiteral("cp: cannot create x: Permission denied")));
        QCOMPARE(view.lineText(0), QStringLiteral("cp: cannot create x: Permissio"));
        QVERIFY(TerminalViewModel::looksLikeCommandFailure(view.recentTerminalText(50)));
    }

    void selectionIsRedactedWithItsLine_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("from");    // the selection starts at this text
        QTest::addColumn<QString>("secret");  // and must not be sent

        QTest::newRow("label cut") << "export password=hunter2go && ls" << "sword=" << "hunter2go";
        QTest::newRow("only the value") << "DB_PASSWORD='blue horse' # ok" << "horse" << "horse";
        QTest::newRow("value on the wrapped row")
            << "mysql -h db.internal.example.com --password Zq8mW2xVt shop" << "Zq8mW2" << "Zq8mW2xVt";
    }

    void selectionIsRedactedWithItsLine()
    {
        // The selection's own text reads harmless; the whole logical lines it
        // was taken from show the secret, and the message leaves it out.
        QFETCH(QString, printed);
        QFETCH(QString, from);
        QFETCH(QString, secret);
        TerminalNSView view;
        QVERIFY(setColumns(view, 30));
        view.feed(crlf(printed));
        const QString all = view.recentTerminalText(50);
        const qsizetype at = all.indexOf(from);
        QVERIFY(at >= 0);
        // Rows are 30 columns wide and the text is ASCII: offset -> row, column.
        int row = 0;
        qsizetype offset = at;
        for (int r = 0; r < view.lineCount(); ++r) {
            const int start = view.logicalLineStart(r);
            if (start != r)
                continue;
            const qsizetype length = view.logicalLineText(r).size();
            if (offset <= length) {
                row = r + int(offset / 30);
                offset %= 30;
                break;
            }
            offset -= length + 1;
        }
        view.setSelection({row, int(offset)}, {view.logicalLineEnd(row), 30});
        const QString selection = view.selectedText();
        QVERIFY2(selection.startsWith(from), qPrintable(selection));

        AIContext context;
        context.selectedText = selection;
        context.selectionSource = view.selectionLines();
        QVERIFY(context.selectionSource->contains(secret));
        const QString message = AIContextBuilder::standard().buildUserMessage(context);
        QVERIFY2(message.startsWith(QStringLiteral("Selected text:\n```\n")), qPrintable(message));
        QVERIFY2(!message.contains(secret), qPrintable(message));
        QVERIFY2(message.contains(AIContextBuilder::redactedText), qPrintable(message));
    }

    void selectionAcrossTheEdgeIsOneLine()
    {
        TerminalNSView view;
        QVERIFY(setColumns(view, 30));
        view.feed(crlf(QStringLiteral("Authorization: Bearer 7f3c9a1e5b2d8f4a6c0e9b3d7a1f5c2e")));
        view.setSelection({0, 0}, {1, 30});
        QCOMPARE(AIContextBuilder::standard().redact(view.selectedText()),
                 QStringLiteral("Authorization: Bearer [REDACTED]"));
    }
};

BRISVANE_TEST_MAIN(TerminalContextLinesTest)
#include "tst_terminalcontextlines.moc"
