/*
 * Checks CommandSnippet's handling of {{name}} placeholders: listing them, filling them from a
 * name-to-value table and checking that every one has a value. Data rows fix the token rules, such
 * as first-appearance order, case and spaces kept, and broken tokens skipped. Further cases cover
 * the values a new snippet is created with, and an ObjectStore round trip of every field. That
 * round trip also shows that two identical snippets stay separate records, and that fetching
 * returns the same object each time.
 */
#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "platform/ObjectStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

class CommandSnippetTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void placeholders_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two names") << "rsync -avz ./dist {{user}}@{{host}}:/var/www/" << QStringList{"user", "host"};
        // Names come in the order they first appear; a repeated name is listed once.
        QTest::newRow("repeat dropped") << "{{host}} {{user}} {{host}}" << QStringList{"host", "user"};
        QTest::newRow("spaces kept") << "{{ user }}" << QStringList{" user "};
        QTest::newRow("case kept") << "{{User}} {{user}}" << QStringList{"User", "user"};
        // An empty name between the braces yields no placeholder.
        QTest::newRow("empty braces") << "{{}}" << QStringList{};
        // A name containing a single "}" is not taken as a placeholder.
        QTest::newRow("closing brace inside") << "{{a}b}}" << QStringList{};
        // The name starts after the first "{{" and runs to "}}", so the extra opening brace
        // becomes part of the name "{x".
        QTest::newRow("third opening brace") << "{{{x}}" << QStringList{"{x"};
        QTest::newRow("no placeholder") << "echo hello" << QStringList{};
        QTest::newRow("line break in name") << "{{a\nb}}" << QStringList{"a\nb"};
        QTest::newRow("empty content") << "" << QStringList{};
        // The broken "{{open}" does not swallow the text up to the next "}}"; scanning goes on and
        // still finds "done".
        QTest::newRow("broken token then a whole one") << "{{open} and {{done}}" << QStringList{"done"};
    }
    void placeholders()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, names);
        // The static scan of raw text and a created snippet's own list must agree on every row.
        QCOMPARE(CommandSnippet::placeholders(content), names);
        auto snippet = CommandSnippet::create("t", content, {});
        QCOMPARE(snippet->placeholders(), names);
    }

    void filling_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("pairs"); // name, value, name, value...
        QTest::addColumn<QString>("filled");
        QTest::newRow("every occurrence") << "ssh {{user}}@{{host}} # {{host}}" << QStringList{"user", "ana", "host", "h1"} << "ssh ana@h1 # h1";
        // The token is replaced by nothing, and both spaces around it stay: "ls {{flags}} /"
        // becomes "ls  /".
        QTest::newRow("empty value removes token") << "ls {{flags}} /" << QStringList{"flags", ""} << "ls  /";
        // The value goes in exactly as typed: no quoting, escaping or trimming of the shell
        // characters or the outer spaces.
        QTest::newRow("value kept as typed") << "echo {{msg}}" << QStringList{"msg", " 'a;b' $(x) "} << "echo  'a;b' $(x) ";
        // A name with no entry in the table is left as its literal token.
        QTest::newRow("unfilled token stays") << "{{a}} {{b}}" << QStringList{"a", "1"} << "1 {{b}}";
        QTest::newRow("case sensitive") << "{{User}} {{user}}" << QStringList{"user", "x"} << "{{User}} x";
        QTest::newRow("spaces in name") << "{{ user }}" << QStringList{" user ", "x"} << "x";
        QTest::newRow("empty braces stay") << "{{}} {{a}}" << QStringList{"a", "1"} << "{{}} 1";
        QTest::newRow("third brace") << "{{{x}}" << QStringList{"{x", "v"} << "v";
        // A value that looks like a placeholder is put in as it is, whatever
        // the order in which the values are taken.
        QTest::newRow("value not rescanned") << "{{a}} {{b}}" << QStringList{"a", "{{b}}", "b", "B"} << "{{b}} B";
        QTest::newRow("value not rescanned 2") << "{{b}} {{a}}" << QStringList{"a", "{{b}}", "b", "B"} << "B {{b}}";
    }
    void filling()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, pairs);
        QFETCH(QString, filled);
        QHash<QString, QString> values;
        // Pairs are read two at a time. A trailing name without a value is dropped, and a repeated
        // name keeps its last value.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            values.insert(pairs[i], pairs[i + 1]);
        QCOMPARE(CommandSnippet::filledContent(content, values), filled);
    }

    void allFilled()
    {
        const QStringList names{"a", "b"};
        // No names and no values count as all filled.
        QVERIFY(CommandSnippet::allPlaceholdersFilled({}, {}));
        QVERIFY(!CommandSnippet::allPlaceholdersFilled(names, {{"a", "1"}}));
        // An empty string counts as unfilled, but a single space in the next line counts as
        // filled.
        QVERIFY(!CommandSnippet::allPlaceholdersFilled(names, {{"a", "1"}, {"b", ""}}));
        QVERIFY(CommandSnippet::allPlaceholdersFilled(names, {{"a", "1"}, {"b", " "}}));
    }

    void newSnippetDefaults()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // Title, content and tags are kept as given: no trimming, and "b,c" stays one tag.
        const auto s = CommandSnippet::create(" Title ", "echo {{x}}\n", {" Tag", "b,c"});
        QVERIFY(!s->id().isNull());
        QCOMPARE(s->title(), QStringLiteral(" Title "));
        QCOMPARE(s->content(), QStringLiteral("echo {{x}}\n"));
        QCOMPARE(s->tags(), (QStringList{" Tag", "b,c"}));
        QCOMPARE(s->usageCount(), 0);
        QVERIFY(s->createdAt() >= before && s->createdAt() <= QDateTime::currentDateTimeUtc());
        // A new snippet's update time equals its creation time.
        QCOMPARE(s->updatedAt(), s->createdAt());
        QVERIFY(CommandSnippet::create("", "", {})->id() != s->id());
    }

    void roundTripAndIdentity()
    {
        const QString path = m_dir.filePath("snippets.sqlite");
        const QList<EntityDescription> schema{ConnectionProfile::entityDescription(), CommandSnippet::entityDescription()};
        // The milliseconds in both times check that stored timestamps keep that precision.
        const QDateTime created(QDate(2023, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
        const QDateTime updated(QDate(2026, 1, 1), QTime(0, 0, 0, 1), Qt::UTC);
        QUuid id;
        {
            ObjectStore store(path, schema);
            store.open();
            auto s = CommandSnippet::create("Deploy", "rsync {{src}} {{user}}@{{host}}:\n", {"deploy", "", "Ünïcode"});
            id = s->id();
            s->setUsageCount(41);
            s->setCreatedAt(created);
            s->setUpdatedAt(updated);
            // The twin has the same values but its own identity, to show that equal content still
            // gives two records.
            auto twin = CommandSnippet::create("Deploy", "rsync {{src}} {{user}}@{{host}}:\n", {"deploy", "", "Ünïcode"});
            store.insert(s);
            store.save();
            store.insert(twin);
            store.save();
        }
        ObjectStore store(path, schema);
        store.open();
        const auto all = store.fetch<CommandSnippet>();
        QCOMPARE(all.size(), 2);
        // The first fetched snippet is expected to be the first one saved.
        const CommandSnippetPtr s = all[0];
        QCOMPARE(s->id(), id);
        QCOMPARE(s->title(), QStringLiteral("Deploy"));
        QCOMPARE(s->content(), QStringLiteral("rsync {{src}} {{user}}@{{host}}:\n"));
        QCOMPARE(s->tags(), (QStringList{"deploy", "", "Ünïcode"}));
        QCOMPARE(s->usageCount(), 41);
        QCOMPARE(s->createdAt(), created);
        QCOMPARE(s->updatedAt(), updated);
        QCOMPARE(s->placeholders(), (QStringList{"src", "user", "host"}));
        // Snippets compare by object, not by content, so the twin is a different entry.
        QVERIFY(all[0] != all[1]);
        // Fetching again returns the very same object for the same record.
        QVERIFY(store.fetch<CommandSnippet>()[0] == s);
        // Snippets and profiles share the schema but not their records.
        QCOMPARE(store.fetch<ConnectionProfile>().size(), 0);
    }
};

BRISVANE_TEST_MAIN(CommandSnippetTest)
#include "tst_commandsnippet.moc"
