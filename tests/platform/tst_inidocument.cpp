/*
 * Holds IniDocument to QSettings' INI format byte for byte and value for value, with QSettings
 * itself as the reference. qsettingsRead writes a text to a temporary file and collects every key
 * QSettings reads from it; qsettingsWrite returns the file QSettings writes for a single key. The
 * tests check that a set key yields exactly QSettings' text and that any text parses to QSettings'
 * map. They also check that a change rewrites or inserts only its key's line, that unusual
 * last-line endings never swallow an added line, and which keys canHoldKey accepts.
 */
#include "platform/IniDocument.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

// The settings text is read and written in memory the way QSettings reads
// and writes an INI file, so that older versions and other programs read
// the same values; a change touches only the line of its key.
namespace {

// What QSettings makes of `text`: every key with its value.
QSettings::SettingsMap qsettingsRead(const QByteArray& text)
{
    // The temporary directory and its file go away when the function returns; a failed write gives
    // an empty map.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    file.close();
    QSettings ini(path, QSettings::IniFormat);
    QSettings::SettingsMap map;
    // allKeys gives grouped keys joined with '/', the form document.values() is compared against.
    for (const QString& key : ini.allKeys())
        map.insert(key, ini.value(key));
    return map;
}

// The file QSettings writes for one key.
QByteArray qsettingsWrite(const QString& key, const QVariant& value)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("write.conf"));
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(key, value);
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps each string in a QVariant so a row holds a QVariantList; the string list row covers
// QStringList separately.
QVariantList variants(const QStringList& strings)
{
    QVariantList list;
    for (const QString& s : strings)
        list.append(s);
    return list;
}

} // namespace

class IniDocumentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWhatQSettingsWrites_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QStringLiteral("aiEnabled") << QVariant(false);
        // A value beyond the 32-bit range checks that integers are written whole.
        QTest::newRow("int") << QStringLiteral("termFontSize") << QVariant(qint64(-9000000000LL));
        // 0.1 has no exact binary form and 14.0 is whole, so these rows check how a double is
        // turned into digits.
        QTest::newRow("double") << QStringLiteral("ratio") << QVariant(0.1);
        QTest::newRow("whole double") << QStringLiteral("size") << QVariant(14.0);
        QTest::newRow("plain text") << QStringLiteral("localTerminal.username") << QVariant(QStringLiteral("ana lyst"));
        QTest::newRow("empty text") << QStringLiteral("k") << QVariant(QString());
        QTest::newRow("text needing quotes") << QStringLiteral("k") << QVariant(QStringLiteral("a;b,c=d"));
        QTest::newRow("text with spaces at the ends") << QStringLiteral("k") << QVariant(QStringLiteral("  padded "));
        QTest::newRow("text with escapes") << QStringLiteral("k")
                                           << QVariant(QStringLiteral("tab\tline\nquote\" back\\ bell\a \x01" "f"));
        // Four UTF-16 units: a, NUL, 1 and b. Splitting the literal keeps the 1 from joining \0 as
        // an octal digit, and the length is given because the NUL would otherwise end the text.
        QTest::newRow("text with a nul") << QStringLiteral("k") << QVariant(QString::fromUtf16(u"a\0" "1b", 4));
        QTest::newRow("text beyond ASCII") << QStringLiteral("k") << QVariant(QString::fromUtf8("é 中文 😀 \u0710"));
        // A leading @ marks typed values such as @Invalid() in QSettings' text, so plain text
        // starting with one must still read back as text.
        QTest::newRow("text starting with @") << QStringLiteral("k") << QVariant(QStringLiteral("@Invalid()"));
        QTest::newRow("json") << QStringLiteral("customThemes")
                              << QVariant(QByteArray(R"([{"id":"a b","font":{"size":13},"x":[1,2]}])"));
        // Twelve bytes: five from the first part, starting with a NUL, then 9, a, semicolon,
        // equals, comma, quote and backslash. The split stops 9 and a from extending the \xff
        // escape.
        QTest::newRow("binary bytes") << QStringLiteral("k") << QVariant(QByteArray("\x00\x01\x7f\x80\xff" "9a;=,\"\\", 12));
        QTest::newRow("empty list") << QStringLiteral("emptyList") << QVariant(QVariantList());
        QTest::newRow("one-entry list") << QStringLiteral("ids") << QVariant(variants({QStringLiteral("A-1")}));
        QTest::newRow("list") << QStringLiteral("ids")
                              << QVariant(variants({QStringLiteral("A"), QString(), QStringLiteral("b, c"), QStringLiteral("@x")}));
        QTest::newRow("string list") << QStringLiteral("ids") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral(" b")});
        // Spaces, a colon and non-ASCII letters in a key must be written as QSettings writes them.
        QTest::newRow("key with odd characters") << QStringLiteral("a key: é中") << QVariant(1);
        QTest::newRow("key in a group") << QStringLiteral("about/supportEmail") << QVariant(QStringLiteral("me@example.com"));
        QTest::newRow("key in a group in a group") << QStringLiteral("a/b/c") << QVariant(true);
        // General names the section of ungrouped keys, so a group with that name must stay apart
        // from it.
        QTest::newRow("group named General") << QStringLiteral("General/x") << QVariant(2);
        QTest::newRow("rect") << QStringLiteral("geometry") << QVariant(QRect(1, 2, 30, 40));
        QTest::newRow("date and time") << QStringLiteral("when")
                                       << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }

    void writesWhatQSettingsWrites()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        IniDocument document;
        document.set(key, value);
        // The text must equal QSettings' file exactly, and QSettings reading that text must find
        // the map the document reports.
        QCOMPARE(document.text(), qsettingsWrite(key, value));
        QCOMPARE(qsettingsRead(document.text()), document.values());
    }

    void readsWhatQSettingsReads_data()
    {
        QTest::addColumn<QByteArray>("text");
        // These rows state no outcome of their own: whatever QSettings makes of the text,
        // including lines it skips, IniDocument must make the same.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("keys before any section") << QByteArray("a=1\nb = two words \n");
        QTest::newRow("comments") << QByteArray("; first\n[General]\n;a=1\nb=2 ; trailing\n  ; indented\nc=\"x;y\"\n");
        QTest::newRow("hash lines") << QByteArray("[General]\n# a comment?\n# k=v\nd=4\n");
        QTest::newRow("unreadable lines") << QByteArray("[General]\nno equals here\n[broken\nk=v\n");
        // [%General], [general] and [x%20y] cover header escapes and the case of General.
        QTest::newRow("sections") << QByteArray("[General]\na=1\n[grp]\nb=2\n[%General]\nc=3\n[general]\nd=4\n[x%20y]\ne=5\n");
        QTest::newRow("section given twice") << QByteArray("[g]\na=1\n[h]\nb=2\n[g]\nc=3\n");
        QTest::newRow("key given twice") << QByteArray("[General]\nk=first\nk=second\n");
        QTest::newRow("escaped keys") << QByteArray("[General]\na\\b=1\n%U4E2D%E9=2\n%zz=3\n%=4\nend%=5\n");
        QTest::newRow("quotes and escapes") << QByteArray("[General]\nq=\"  a \" b \nx=\\x41\\x4a1 \\101\\1010 \\q\\n\ny=\\\n");
        QTest::newRow("continued line") << QByteArray("[General]\nk=one\\\n two\nj=\"multi\nline\"\n");
        // List rows mix spaces around commas, quoted entries, a doubled @, an @Invalid() entry and
        // empty entries.
        QTest::newRow("lists") << QByteArray("[General]\nl=a, b ,\"c \", @@d\nm=@Invalid(), x\nn=, \no=\"a,b\"\n");
        QTest::newRow("typed values") << QByteArray("[General]\nb=@ByteArray(abc)\ni=@Invalid()\nr=@Rect(1 2 3 4)\ns=@@at\nt=@odd\n");
        QTest::newRow("byte order mark and CRLF") << QByteArray("\xEF\xBB\xBF[General]\r\na=1\r\nb=2\r\n");
        QTest::newRow("no line break at the end") << QByteArray("[General]\na=1");
        QTest::newRow("utf-8") << QByteArray("[General]\nk=caf\xC3\xA9 \xE4\xB8\xAD\n");
    }

    void readsWhatQSettingsReads()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(IniDocument(text).values(), qsettingsRead(text));
    }

    // A change writes the line of its key and nothing else: comments, blank
    // lines, lines QSettings cannot read and the order stay as they were.
    void keepsTheLinesAChangeLeaves_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("after");
        const QByteArray handEdited("; Brisvane settings, edited by hand\n"
                                    "\n"
                                    "[General]\n"
                                    "; the size I like\n"
                                    "  termFontSize = 14   ; was 13\n"
                                    "\n"
                                    "aiModel=gpt-x\n"
                                    "not a setting\n"
                                    "\n"
                                    "[about]\n"
                                    "supportEmail=me@example.com\n");
        // Only the number changes; the spaces around the equals sign and the trailing comment
        // stay.
        QTest::newRow("change a value") << handEdited << QStringLiteral("termFontSize") << QVariant(16)
                                        << QByteArray(handEdited).replace("= 14   ;", "= 16   ;");
        // A new key goes straight after the last key line of its section, ahead of the unreadable
        // and blank lines that follow it.
        QTest::newRow("add a key") << handEdited << QStringLiteral("aiEnabled") << QVariant(true)
                                   << QByteArray(handEdited).replace("aiModel=gpt-x\n", "aiModel=gpt-x\naiEnabled=true\n");
        // The key's section is last in the file, so its line is appended at the very end.
        QTest::newRow("add a key to another section") << handEdited << QStringLiteral("about/termsURL")
                                                      << QVariant(QStringLiteral("https://example.com/t"))
                                                      << handEdited + "termsURL=https://example.com/t\n";
        // A new section follows a blank line after the last line.
        QTest::newRow("add a section") << handEdited << QStringLiteral("new/key") << QVariant(1)
                                       << handEdited + "\n[new]\nkey=1\n";
        QTest::newRow("remove a key") << handEdited << QStringLiteral("termFontSize") << QVariant()
                                      << QByteArray(handEdited).replace("  termFontSize = 14   ; was 13\n", "");
        // Removing a key drops every line that sets it; the comment between them stays.
        QTest::newRow("remove a key given twice") << QByteArray("[General]\nk=1\n;x\nk=2\nj=3\n") << QStringLiteral("k")
                                                  << QVariant() << QByteArray("[General]\n;x\nj=3\n");
        // Of two lines for the key, only the second is rewritten; the first stays as it was.
        QTest::newRow("change a key given twice") << QByteArray("[General]\nk=1\nk=2\n") << QStringLiteral("k")
                                                  << QVariant(3) << QByteArray("[General]\nk=1\nk=3\n");
        // The value's two lines become one, and the comment after its closing quote is kept.
        QTest::newRow("change a quoted multi-line value") << QByteArray("[General]\nk=\"a\nb\" ; c\nj=1\n") << QStringLiteral("k")
                                                         << QVariant(QStringLiteral("x")) << QByteArray("[General]\nk=x ; c\nj=1\n");
        // A line break is added to the last line before the new key is appended.
        QTest::newRow("add to a file without a last line break") << QByteArray("[General]\na=1") << QStringLiteral("b")
                                                                 << QVariant(2) << QByteArray("[General]\na=1\nb=2\n");
        // A file of comments gets a blank line before the new header, while an empty file starts
        // with the header.
        QTest::newRow("add to a file of comments only") << QByteArray("; nothing yet\n") << QStringLiteral("a")
                                                        << QVariant(1) << QByteArray("; nothing yet\n\n[General]\na=1\n");
        QTest::newRow("add to an empty file") << QByteArray() << QStringLiteral("a") << QVariant(1)
                                              << QByteArray("[General]\na=1\n");
        QTest::newRow("remove the last key") << QByteArray("[General]\na=1\n") << QStringLiteral("a") << QVariant()
                                             << QByteArray("[General]\n");
        QTest::newRow("CRLF lines stay") << QByteArray("[General]\r\na=1\r\nb=2\r\n") << QStringLiteral("a") << QVariant()
                                         << QByteArray("[General]\r\nb=2\r\n");
    }

    void keepsTheLinesAChangeLeaves()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, after);
        IniDocument document(before);
        QVERIFY(document.set(key, value));
        QCOMPARE(document.text(), after);
        // The expected map is QSettings' reading of the old text with the change applied. The new
        // value takes the form QSettings reads back after writing it, so a set 16 is compared as
        // what the INI text yields, not as an int.
        QSettings::SettingsMap expected = qsettingsRead(before);
        if (value.isValid())
            expected.insert(key, qsettingsRead(qsettingsWrite(key, value)).value(key));
        else
            expected.remove(key);
        QCOMPARE(document.values(), expected);
        QCOMPARE(qsettingsRead(document.text()), expected);
    }

    // However the file's last lines end, a change reads back in QSettings
    // as made, every other key reads as before, and the lines already there
    // stay whole; where no place in the text can take the change so, it is
    // refused and the text stays as it was.
    void changesWhateverTheLinesBeforeEnd_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("taken");
        // Each text leaves its last lines in a state that could join text added after them. These
        // include a trailing backslash, an unclosed quote, lone CRs, no final break, a byte order
        // mark, and comments or unreadable lines holding a backslash or quote.
        const QList<QPair<const char*, QByteArray>> endings{
            {"backslash", "[General]\na=1\nwordSeparators=-_.\\\n"},
            {"backslash at the end of the file", "[General]\na=1\nwordSeparators=-_.\\"},
            {"backslash before CRLF", "[General]\r\na=1\r\nwordSeparators=-_.\\\r\n"},
            {"backslash before CR", "[General]\ra=1\rwordSeparators=-_.\\\r"},
            {"backslash before LF CR", "[General]\na=1\nwordSeparators=-_.\\\n\r"},
            {"escaped backslash", "[General]\na=1\npath=C:\\\\\n"},
            {"unclosed quote", "[General]\na=1\ntitle=\"abc\n"},
            {"unclosed quote at the end of the file", "[General]\na=1\ntitle=\"abc"},
            {"unclosed quote in a group", "[General]\na=1\n[grp]\nb=2\ntitle=\"abc\n"},
            {"backslash in a group", "[General]\na=1\n[grp]\nb=2\\\n"},
            {"CR", "[General]\ra=1\rb=2\r"},
            {"CRLF", "[General]\r\na=1\r\nb=2\r\n"},
            {"no final line break", "[General]\na=1\nb=2"},
            {"byte order mark", "\xEF\xBB\xBF" "a=1\n"},
            {"byte order mark and a backslash", "\xEF\xBB\xBF" "a=1\\"},
            {"byte order mark and an unclosed quote", "\xEF\xBB\xBF" "a=1\ntitle=\"abc\n"},
            {"comment", "[General]\na=1\n; last words\n"},
            {"comment ending in a backslash", "[General]\na=1\n; see C:\\\n"},
            {"comment with a quote", "[General]\na=1\n; say \"hi\n"},
            {"comment after the value", "[General]\na=1 ; note \"\\\n"},
            {"unreadable line", "[General]\na=1\nno equals here\n"},
            {"unreadable line with a quote", "[General]\na=1\njunk \"open\n"},
            {"unreadable line ending in a backslash", "[General]\na=1\njunk\\"},
            {"spaces after the last line", "[General]\na=1\n  \t"},
        };
        // Five changes: adding a key to General, changing and removing the existing key a, adding
        // a new group, and adding to grp, which only some texts already have.
        const QList<QPair<const char*, QPair<QString, QVariant>>> changes{
            {"new key", {QStringLiteral("termFontSize"), QVariant(14)}},
            {"existing key", {QStringLiteral("a"), QVariant(QStringLiteral("changed"))}},
            {"removed key", {QStringLiteral("a"), QVariant()}},
            {"new group", {QStringLiteral("about/supportEmail"), QVariant(QStringLiteral("me@example.com"))}},
            {"key in the last group", {QStringLiteral("grp/c"), QVariant(3)}},
        };
        // 24 endings times 5 changes gives 120 rows.
        for (const auto& [ending, text] : endings) {
            for (const auto& [change, keyValue] : changes) {
                // A line with an unclosed quote, and no header before it,
                // holds every section that could follow it.
                const bool taken = !(QByteArray(ending) == "byte order mark and an unclosed quote"
                                     && keyValue.first.contains(u'/'));
                QTest::addRow("%s, %s", ending, change) << text << keyValue.first << keyValue.second << taken;
            }
        }
    }

    void changesWhateverTheLinesBeforeEnd()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, taken);
        const QSettings::SettingsMap read = qsettingsRead(before);
        // The text is first checked to parse as QSettings parses it, so the later comparisons
        // start from agreeing maps.
        QCOMPARE(IniDocument(before).values(), read);
        QSettings::SettingsMap expected = read;
        if (value.isValid())
            expected.insert(key, qsettingsRead(qsettingsWrite(key, value)).value(key));
        else
            expected.remove(key);

        IniDocument document(before);
        // set reports whether the change was taken; a refused change must leave both text and map
        // untouched.
        QCOMPARE(document.set(key, value), taken);
        if (!taken) {
            QCOMPARE(document.text(), before);
            QCOMPARE(document.values(), read);
            return;
        }
        QCOMPARE(qsettingsRead(document.text()), expected);
        QCOMPARE(document.values(), expected);
        if (!read.contains(key)) {
            // Only lines were added: what was there is still there, whole.
            const QByteArray& after = document.text();
            // head counts bytes matching from the front and tail those matching from the back,
            // capped so the two never overlap in before. They cover all of before only if after is
            // before with one run inserted at head. For [General]\na=1 grown to
            // [General]\na=1\nb=2\n, head is 13 and tail 0, the whole of before.
            qsizetype head = 0;
            while (head < before.size() && before.at(head) == after.at(head))
                ++head;
            qsizetype tail = 0;
            while (tail < before.size() - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
                ++tail;
            QVERIFY2(head + tail == before.size(), document.text().constData());
        }
    }

    // The rows refuse an empty key, a leading, trailing or doubled slash, a lone slash, and
    // general spelled in another case than General.
    void keysTheTextCanHold_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("holds");
        QTest::newRow("plain") << QStringLiteral("termFontSize") << true;
        QTest::newRow("dotted") << QStringLiteral("localTerminal.username") << true;
        QTest::newRow("grouped") << QStringLiteral("about/termsURL") << true;
        QTest::newRow("odd characters") << QStringLiteral("a b=c;d\\e") << true;
        QTest::newRow("the General group") << QStringLiteral("General/x") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("leading slash") << QStringLiteral("/lead") << false;
        QTest::newRow("trailing slash") << QStringLiteral("trail/") << false;
        QTest::newRow("double slash") << QStringLiteral("a//b") << false;
        QTest::newRow("only a slash") << QStringLiteral("/") << false;
        QTest::newRow("general in other case") << QStringLiteral("general/x") << false;
    }

    void keysTheTextCanHold()
    {
        QFETCH(QString, key);
        QFETCH(bool, holds);
        QCOMPARE(IniDocument::canHoldKey(key), holds);
        if (holds) {
            IniDocument document;
            document.set(key, 1);
            // A key the document accepts must come back from QSettings as exactly that key and no
            // other.
            QCOMPARE(qsettingsRead(document.text()).keys(), QStringList{key});
        }
    }
};

BRISVANE_TEST_MAIN(IniDocumentTest)
#include "tst_inidocument.moc"
