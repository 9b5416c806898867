/*
 * Tests SnippetsStore on top of an ObjectStore backed by a fresh SQLite file for each test. It
 * covers search filtering, ordering by use count and then update time, how save and load failures
 * appear in persistenceError, and the palette visibility signal. Each test creates its own
 * ObjectStore with the profile schema at a new path from freshPath, so no data is shared between
 * tests. runSql edits the database file directly to create states the store would not produce on
 * its own.
 */
#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "support/ProfileStoreFiles.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Titles are compared instead of pointers so a failing comparison prints readable names in order.
QStringList titles(const QList<CommandSnippetPtr>& snippets)
{
    QStringList result;
    for (const auto& s : snippets)
        result.append(s->title());
    return result;
}

// Opens an existing file read-write through a separate SQLite connection and ignores every return
// code. It is used only to change the schema behind the store's back.
void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

class SnippetsStoreTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;
    // The counter is incremented before use, so the first call yields s1.sqlite, and each later
    // call yields a new file in the temporary directory.
    QString freshPath() { return m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_files)); }

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // A query matches the title, the command or any tag, ignoring case, and it is not trimmed.
        // For example, " " matches every snippet with a space somewhere: not "Über", whose command
        // is "echo", but "Tabs", whose command contains a space. "PRODUCTION" matches only through
        // the tag "my production box".
        const QStringList all{"List files", "Docker", "Tagged", "Über", "Tabs"};
        QTest::newRow("empty query gives all") << "" << all;
        QTest::newRow("one space is a query") << " " << QStringList{"List files", "Docker", "Tagged", "Tabs"};
        QTest::newRow("capitals find small letters") << "DOCKER PS" << QStringList{"Docker"};
        QTest::newRow("title any case") << "list" << QStringList{"List files"};
        QTest::newRow("only one tag matches") << "PRODUCTION" << QStringList{"Tagged"};
        QTest::newRow("non-ASCII lower-casing") << "ÜBER" << QStringList{"Über"};
        QTest::newRow("substring across words") << "s -la" << QStringList{"List files"};
        QTest::newRow("nothing matches") << "kubectl" << QStringList{};
        QTest::newRow("not trimmed") << "docker " << QStringList{"Docker"};
        QTest::newRow("tab character") << "\t" << QStringList{"Tabs"};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The context is never opened here; the snippets are set directly with setAllSnippets and
        // filtered in memory.
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        SnippetsStore store(context);
        store.setAllSnippets({CommandSnippet::create("List files", "ls -la", {}),
                              CommandSnippet::create("Docker", "docker ps -a", {"containers"}),
                              CommandSnippet::create("Tagged", "uptime", {"ops", "my production box"}),
                              CommandSnippet::create("Über", "echo", {}),
                              CommandSnippet::create("Tabs", "printf 'a\tb'", {})});
        QCOMPARE(titles(store.filteredSnippets(query)), expected);
    }

    void orderAfterUse()
    {
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        context.open();
        SnippetsStore store(context);
        QVERIFY(store.addSnippet("three", "a", {}));
        QVERIFY(store.addSnippet("four", "b", {}));
        QVERIFY(store.addSnippet("tie-old", "c", {}));
        QVERIFY(store.addSnippet("tie-new", "d", {}));
        // A fixed past time lets updatedAt be set exactly for the tie-break between the "tie"
        // snippets.
        const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const auto& s : store.allSnippets()) {
            if (s->title() == "three")
                s->setUsageCount(3);
            if (s->title() == "four")
                s->setUsageCount(4);
            if (s->title() == "tie-old")
                s->setUpdatedAt(past);
            if (s->title() == "tie-new")
                s->setUpdatedAt(past.addSecs(10));
            // three and four get an older timestamp than the ties yet still sort first, which
            // shows that use count outranks recency.
            if (s->title() != "tie-old" && s->title() != "tie-new")
                s->setUpdatedAt(past.addSecs(-100));
        }
        QVERIFY(store.saveSnippets());
        QCOMPARE(titles(store.allSnippets()), (QStringList{"four", "three", "tie-new", "tie-old"}));

        const CommandSnippetPtr three = store.allSnippets()[1];
        QSignalSpy listChanged(&store, &SnippetsStore::allSnippetsChanged);
        // recordUsage raises three from 3 to 4, equal to four. three now sorts first, so recording
        // a use must also make it the more recent of the two.
        store.recordUsage(three);
        QCOMPARE(three->usageCount(), 4);
        QCOMPARE(titles(store.allSnippets()), (QStringList{"three", "four", "tie-new", "tie-old"}));
        QVERIFY(listChanged.size() >= 1);
        QCOMPARE(store.persistenceError(), std::nullopt);

        // The order comes from the file after a reopen too.
        ObjectStore reopened(context.filePath(), ProfileStoreFiles::schema());
        reopened.open();
        SnippetsStore again(reopened);
        again.reloadSnippets();
        QCOMPARE(titles(again.allSnippets()), (QStringList{"three", "four", "tie-new", "tie-old"}));
        QCOMPARE(again.allSnippets()[0]->usageCount(), 4);
    }

    // With writes refused the save fails with the store's message, the use
    // stays pending and a later successful save writes it.
    void failedSaveKeepsUsePending()
    {
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        context.open();
        SnippetsStore store(context);
        QVERIFY(store.addSnippet("s", "echo", {"t"}));
        const CommandSnippetPtr s = store.allSnippets().value(0);
        QVERIFY(s);

        // setQueryOnly makes every write fail. The expected message joins the store's prefix with
        // SQLite's read-only text, and the error signal fires exactly once.
        context.setQueryOnly(true);
        QSignalSpy errorChanged(&store, &SnippetsStore::persistenceErrorChanged);
        store.recordUsage(s);
        QCOMPARE(store.persistenceError(),
                 QStringLiteral("The snippet changes could not be saved: The database file is read-only."));
        QCOMPARE(errorChanged.size(), 1);
        // The use stays counted in memory, and the context still holds the unsaved change.
        QCOMPARE(s->usageCount(), 1);
        QVERIFY(context.hasChanges());
        QCOMPARE(store.allSnippets(), QList<CommandSnippetPtr>{s});

        // Adding fails as well and leaves no trace in the context or the list.
        QVERIFY(!store.addSnippet("new", "x", {}));
        QCOMPARE(titles(store.allSnippets()), QStringList{"s"});
        QCOMPARE(titles(context.fetch<CommandSnippet>()), QStringList{"s"});

        context.setQueryOnly(false);
        // Once writes are allowed again, the pending use is saved and the error clears; the
        // reopened file confirms a count of 1.
        QVERIFY(store.saveSnippets());
        QCOMPARE(store.persistenceError(), std::nullopt);

        ObjectStore reopened(context.filePath(), ProfileStoreFiles::schema());
        reopened.open();
        const auto stored = reopened.fetch<CommandSnippet>();
        QCOMPARE(titles(stored), QStringList{"s"});
        QCOMPARE(stored[0]->usageCount(), 1);
    }

    // The save succeeds (it only touches a profile) but the reload then finds
    // the snippet table gone: true, with the load message.
    void failedReloadAfterSuccessfulSave()
    {
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        context.open();
        SnippetsStore store(context);
        QVERIFY(store.addSnippet("kept", "echo", {}));
        const auto profile = ConnectionProfile::create(QUuid::createUuid(), "p", "h", 22, "u", AuthType::password);
        context.insert(profile);
        // The inserted profile gives the save something to write, and the table is dropped through
        // a separate connection so the store does not know about it.
        runSql(context.filePath(), "DROP TABLE CommandSnippet");
        QVERIFY(store.saveSnippets());
        QVERIFY(store.persistenceError().has_value());
        QVERIFY2(store.persistenceError()->startsWith("Snippets could not be loaded: "),
                 qPrintable(*store.persistenceError()));
        // After the failed reload, the list keeps the snippets it had before.
        QCOMPARE(titles(store.allSnippets()), QStringList{"kept"});
    }

    void closedContextReportsLoadError()
    {
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        SnippetsStore store(context);
        // The context was never opened, so the reload fails with the store's not-open message and
        // leaves the list empty. setPersistenceError can then clear the error.
        store.reloadSnippets();
        QCOMPARE(store.persistenceError(), QStringLiteral("Snippets could not be loaded: The data store is not open."));
        QVERIFY(store.allSnippets().isEmpty());
        store.setPersistenceError(std::nullopt);
        QCOMPARE(store.persistenceError(), std::nullopt);
    }

    void paletteFlagNotifiesOnChange()
    {
        ObjectStore context(freshPath(), ProfileStoreFiles::schema());
        SnippetsStore store(context);
        QVERIFY(!store.isPaletteVisible());
        QSignalSpy spy(&store, &SnippetsStore::isPaletteVisibleChanged);
        // Setting the same value emits nothing. Of these four calls, only false to true and true
        // to false change the flag, so two signals are expected.
        store.setPaletteVisible(false);
        store.setPaletteVisible(true);
        store.setPaletteVisible(true);
        store.setPaletteVisible(false);
        QCOMPARE(spy.size(), 2);
    }
};

BRISVANE_TEST_MAIN(SnippetsStoreTest)
#include "tst_snippetsstore.moc"
