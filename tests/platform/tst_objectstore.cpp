/*
 * Tests the object store against real SQLite files in a temporary folder, using Gadget, a record
 * with one field of each stored kind. Each test opens an ObjectStore on a fresh path of its own.
 * It then inserts, edits, removes or rolls back records and checks both what the store reports and
 * what the file holds. The file is read through sqlScalar on a separate connection, so the store's
 * pending changes stay invisible to those checks. Open failures are checked with file hashes taken
 * before and after, showing that a refused open leaves the file untouched.
 */
#include "platform/ObjectStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <sqlite3.h>

// A record with one field of every stored kind, so the store is tested on
// its own terms. "group" is a word SQL reserves.
class Gadget : public PersistentRecord
{
    Q_OBJECT
public:
    // The defaults give every new Gadget a random id and the current UTC time, so records made
    // without setting these still have distinct ids and a valid madeAt.
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList labels;
    qint64 count = 0;
    bool enabled = false;
    QDateTime madeAt = QDateTime::currentDateTimeUtc();
    // Held as std::optional so a missing group and an empty one stay distinct; the round-trip test
    // checks that the first comes back as nullopt and the second as a present value.
    std::optional<QString> group;

    // Built once on first call and shared after that. Each entry gives a field name, its stored
    // kind and a flag that is true only for group, the one optional field; the last argument is
    // the factory for empty Gadgets. Field names must match the strings storedValue and
    // setStoredValue dispatch on.
    static const EntityDescription& entityDescription()
    {
        static const EntityDescription description{
            QStringLiteral("Gadget"),
            {{QStringLiteral("id"), StoredFieldType::uuid, false},
             {QStringLiteral("name"), StoredFieldType::text, false},
             {QStringLiteral("labels"), StoredFieldType::textList, false},
             {QStringLiteral("count"), StoredFieldType::integer, false},
             {QStringLiteral("enabled"), StoredFieldType::boolean, false},
             {QStringLiteral("madeAt"), StoredFieldType::dateTime, false},
             {QStringLiteral("group"), StoredFieldType::text, true}},
            [] { return std::make_shared<Gadget>(); }};
        return description;
    }
    const EntityDescription& entity() const override { return entityDescription(); }

    // Values go out as QVariants keyed by the names in entityDescription; an unknown name falls
    // through to an invalid QVariant.
    QVariant storedValue(const QString& f) const override
    {
        if (f == "id") return id;
        if (f == "name") return name;
        if (f == "labels") return labels;
        if (f == "count") return count;
        if (f == "enabled") return enabled;
        if (f == "madeAt") return madeAt;
        // An absent group becomes a null QVariant rather than an empty string, which keeps it
        // apart from a group set to "".
        if (f == "group") return group ? QVariant(*group) : QVariant();
        return {};
    }
    // A null QVariant for group resets it to nullopt; an unknown name changes no field but still
    // reaches storedFieldChanged.
    void setStoredValue(const QString& f, const QVariant& v) override
    {
        if (f == "id") id = v.toUuid();
        else if (f == "name") name = v.toString();
        else if (f == "labels") labels = v.toStringList();
        else if (f == "count") count = v.toLongLong();
        else if (f == "enabled") enabled = v.toBool();
        else if (f == "madeAt") madeAt = v.toDateTime();
        else if (f == "group") group = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        // Called after every assignment, as setName and setCount also do; the tests make edits
        // after insert only through these setters, never by writing fields directly.
        storedFieldChanged();
    }
    void setName(const QString& n)
    {
        name = n;
        storedFieldChanged();
    }
    void setCount(qint64 c)
    {
        count = c;
        storedFieldChanged();
    }
};
using GadgetPtr = std::shared_ptr<Gadget>;

namespace {

// Returns an empty array when the file can't be opened, so a before-and-after comparison also
// holds for a path with no file.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs one statement on the file through a connection of its own.
QString sqlScalar(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Opened read-write without the create flag, so on a missing file the open and prepare fail
    // and an empty string comes back instead of a new file being made.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QString result;
    // Only the first column of the first row is read. Statements that return no row, such as
    // UPDATE or CREATE TRIGGER, still run during the step and yield an empty string, and a NULL
    // column also reads back as empty.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // Finalize and close run on every path, including a failed prepare where stmt stays null.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace

class ObjectStoreTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The counter behind freshPath; each call raises it before use, so the first path is in
    // store1.
    int m_files = 0;

    // Each call gives a new subfolder of the temporary folder, for example store1 then store2, so
    // no test sees another's file. The folder itself is not made here, which is why tests that
    // write raw files call mkpath first.
    QString freshPath() { return m_dir.filePath(QStringLiteral("store%1/Brisvane.sqlite").arg(++m_files)); }

    // Opening the file fails with `code`, names the file, and changes nothing.
    static void verifyOpenRefused(const QString& path, ObjectStoreError::Code code)
    {
        // Hashing before and after shows that the failed open wrote nothing at all to the file.
        const QByteArray before = fileHash(path);
        ObjectStore store(path, schema());
        try {
            store.open();
            QFAIL("opening should fail");
        } catch (const ObjectStoreError& error) {
            QCOMPARE(error.code(), code);
            // The message must contain the file's path.
            QVERIFY2(error.description().contains(path), qPrintable(error.description()));
        }
        // A failed open leaves the store closed.
        QVERIFY(!store.isOpen());
        QCOMPARE(fileHash(path), before);
    }
    static QList<EntityDescription> schema() { return {Gadget::entityDescription()}; }

private Q_SLOTS:
    void defaultPathIsInTheDataFolder()
    {
        const QString path = ObjectStore::defaultFilePath();
        // Both checks are needed: the first ties the path to this application's writable data
        // location, the second fixes the exact folder and file name under the generic one.
        QVERIFY2(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), qPrintable(path));
        // One folder of our own under the desktop's data folder.
        QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/Brisvane/Brisvane.sqlite"));
    }

    void everyFieldKindSurvivesReopen()
    {
        const QString path = freshPath();
        // A leap day, a time just before midnight and milliseconds check that the date-time kind
        // keeps every part exactly.
        const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC);
        const QUuid id = QUuid::createUuid();
        // Texts that would change a statement if they were ever put into SQL.
        const QString hostile = QStringLiteral("x'); DROP TABLE \"Gadget\"; -- \"ü\" \n\t ?1 :a");
        {
            ObjectStore store(path, schema());
            store.open();
            auto g = std::make_shared<Gadget>();
            g->id = id;
            g->name = hostile;
            // A comma, an empty string and brackets with a quote inside must come back as the same
            // three items, neither joined nor split.
            g->labels = {QStringLiteral("a,b"), QString(), QStringLiteral("[\"]")};
            // The two extremes of qint64 check that the integer kind keeps all 64 bits; h keeps
            // its default nullopt group.
            g->count = std::numeric_limits<qint64>::min();
            g->enabled = true;
            g->madeAt = when;
            // An empty but present group, to be told apart from h's missing one after reopening.
            g->group = QStringLiteral("");
            store.insert(g);
            auto h = std::make_shared<Gadget>();
            h->count = std::numeric_limits<qint64>::max();
            store.insert(h);
            QVERIFY(store.hasChanges());
            store.save();
            QVERIFY(!store.hasChanges());
        }
        ObjectStore store(path, schema());
        store.open();
        // true gives ascending order, so g, holding the smallest count, comes first.
        const auto all = store.fetch<Gadget>({{QStringLiteral("count"), true}});
        QCOMPARE(all.size(), 2);
        const GadgetPtr g = all[0];
        QCOMPARE(g->id, id);
        QCOMPARE(g->name, hostile);
        QCOMPARE(g->labels, (QStringList{QStringLiteral("a,b"), QString(), QStringLiteral("[\"]")}));
        QCOMPARE(g->count, std::numeric_limits<qint64>::min());
        QCOMPARE(g->enabled, true);
        QCOMPARE(g->madeAt, when);
        QCOMPARE(g->group, std::optional<QString>(QString()));
        QCOMPARE(all[1]->group, std::nullopt);
        QCOMPARE(all[1]->count, std::numeric_limits<qint64>::max());
        // Read straight from the file, the metadata table holds the schema version and store name
        // written on open.
        QCOMPARE(sqlScalar(path, "SELECT value FROM _metadata WHERE key = 'schemaVersion'"), QStringLiteral("1.0.0"));
        QCOMPARE(sqlScalar(path, "SELECT value FROM _metadata WHERE key = 'storeName'"), QStringLiteral("Brisvane"));
        // The column is read with quotes because group is a word SQL reserves; the store must have
        // created it under that exact name.
        QCOMPARE(sqlScalar(path, "SELECT \"group\" FROM Gadget WHERE \"count\" < 0"), QString());
    }

    // Identity is per object: two records with equal values stay two, and fetching again returns
    // the same shared pointers, not new copies.
    void fetchedTwiceIsTheSameObject()
    {
        const QString path = freshPath();
        {
            ObjectStore store(path, schema());
            store.open();
            auto a = std::make_shared<Gadget>();
            auto b = std::make_shared<Gadget>();
            b->id = a->id; // equal values, two records
            store.insert(a);
            store.insert(b);
            store.save();
            // Before any reopen, fetch returns the very pointers that were inserted, in insertion
            // order.
            QCOMPARE(store.fetch<Gadget>(), (QList<GadgetPtr>{a, b}));
        }
        ObjectStore store(path, schema());
        store.open();
        const auto first = store.fetch<Gadget>();
        const auto second = store.fetch<Gadget>();
        QCOMPARE(first.size(), 2);
        QCOMPARE(first, second);
        QVERIFY(first[0] != first[1]);
        // Fetched records are attached to the store that loaded them.
        QCOMPARE(first[0]->objectStore(), &store);
        // An edited record is not replaced by what the file holds.
        first[0]->setName(QStringLiteral("edited"));
        QCOMPARE(store.fetch<Gadget>()[0]->name, QStringLiteral("edited"));
    }

    // Inserts, edits and removals show in fetch at once but reach the file only on save, and each
    // save emits didSave once.
    void changesStayPendingUntilSave()
    {
        const QString path = freshPath();
        ObjectStore store(path, schema());
        store.open();
        QSignalSpy saved(&store, &ObjectStore::didSave);
        auto a = std::make_shared<Gadget>();
        a->name = QStringLiteral("a");
        store.insert(a);
        QVERIFY(store.isPendingInsert(a));
        QCOMPARE(store.fetch<Gadget>(), QList<GadgetPtr>{a});
        // The separate connection still sees no row, although fetch already lists a.
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("0"));
        store.save();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("1"));

        a->setName(QStringLiteral("b"));
        QVERIFY(store.hasChanges());
        a->setName(QStringLiteral("a")); // back to the stored value: nothing to save
        QVERIFY(!store.hasChanges());
        a->setName(QStringLiteral("b"));
        // The file keeps the saved name until the next save.
        QCOMPARE(sqlScalar(path, "SELECT name FROM Gadget"), QStringLiteral("a"));
        store.save();
        QCOMPARE(sqlScalar(path, "SELECT name FROM Gadget"), QStringLiteral("b"));

        store.remove(a);
        QVERIFY(store.isPendingDelete(a));
        // A pending delete is hidden from fetch at once, while its row stays in the file until
        // save.
        QVERIFY(store.fetch<Gadget>().isEmpty());
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("1"));
        store.save();
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("0"));
        // Once the delete is saved, the record is detached from the store.
        QCOMPARE(a->objectStore(), nullptr);
        // One didSave per save call: for the insert, the rename and the delete.
        QCOMPARE(saved.size(), 3);
    }

    // rollback with a record undoes only that record's pending change, whatever its kind; rollback
    // with no argument undoes every change that is left.
    void rollbackOfOneRecord()
    {
        ObjectStore store(freshPath(), schema());
        store.open();
        auto kept = std::make_shared<Gadget>();
        auto edited = std::make_shared<Gadget>();
        auto deleted = std::make_shared<Gadget>();
        kept->name = edited->name = deleted->name = QStringLiteral("stored");
        for (const auto& g : {kept, edited, deleted})
            store.insert(g);
        store.save();

        edited->setName(QStringLiteral("typed"));
        edited->setCount(9);
        kept->setName(QStringLiteral("also typed"));
        store.remove(deleted);
        auto fresh = std::make_shared<Gadget>();
        store.insert(fresh);

        // Both field edits of edited are undone by one call, back to the last saved values.
        store.rollback(edited);
        QCOMPARE(edited->name, QStringLiteral("stored"));
        QCOMPARE(edited->count, 0);
        // Rolling back a removal puts the record back in the store.
        store.rollback(deleted);
        QVERIFY(store.contains(deleted));
        // Rolling back an insert drops the record and detaches it, as a saved delete does.
        store.rollback(fresh);
        QVERIFY(!store.contains(fresh));
        QCOMPARE(fresh->objectStore(), nullptr);
        // The other record's change is untouched and still pending.
        QCOMPARE(kept->name, QStringLiteral("also typed"));
        QVERIFY(store.hasChanges());
        store.rollback();
        QVERIFY(!store.hasChanges());
        QCOMPARE(kept->name, QStringLiteral("stored"));
        // The pending delete and insert were already rolled back, so just the three saved records
        // remain.
        QCOMPARE(store.fetch<Gadget>().size(), 3);
    }

    // A failed save writes nothing, keeps every change pending and reports a
    // readable error; once writing works again the same changes are saved.
    void failedSaveKeepsChangesPending()
    {
        const QString path = freshPath();
        ObjectStore store(path, schema());
        store.open();
        auto stored = std::make_shared<Gadget>();
        store.insert(stored);
        store.save();

        QSignalSpy saved(&store, &ObjectStore::didSave);
        auto added = std::make_shared<Gadget>();
        store.insert(added);
        stored->setName(QStringLiteral("renamed"));
        // Turns writing off for this store, so the save below fails while the file stays readable.
        store.setQueryOnly(true);
        try {
            store.save();
            QFAIL("the save should fail");
        } catch (const ObjectStoreError& error) {
            QCOMPARE(error.code(), ObjectStoreError::Code::saveFailed);
            // The error carries a plain sentence, not a raw SQLite code.
            QCOMPARE(error.description(), QStringLiteral("The database file is read-only."));
        }
        QCOMPARE(saved.size(), 0);
        QVERIFY(store.hasChanges());
        QVERIFY(store.isPendingInsert(added));
        // The file still holds only the first saved row, and that row's name is still the empty
        // default.
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("1"));
        QCOMPARE(sqlScalar(path, "SELECT name FROM Gadget"), QString());

        store.setQueryOnly(false);
        store.save();
        QCOMPARE(saved.size(), 1);
        QVERIFY(!store.hasChanges());
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("2"));
        // sqlScalar reads only the first row, so ordering by _pk picks the first saved record, the
        // renamed one.
        QCOMPARE(sqlScalar(path, "SELECT name FROM Gadget ORDER BY _pk"), QStringLiteral("renamed"));
    }

    // Another program holding the write lock makes the save fail once the
    // wait runs out; after it lets go the same changes are saved.
    void lockedFileFailsSave()
    {
        const QString path = freshPath();
        ObjectStore store(path, schema());
        store.open();
        // A short wait keeps the test from hanging while the lock is held; save fails once the
        // wait runs out.
        store.setBusyTimeout(50);
        auto g = std::make_shared<Gadget>();
        store.insert(g);

        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // An exclusive transaction on a second connection holds the write lock until the COMMIT
        // below.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        try {
            store.save();
            QFAIL("the save should fail while the file is locked");
        } catch (const ObjectStoreError& error) {
            QCOMPARE(error.code(), ObjectStoreError::Code::saveFailed);
            QCOMPARE(error.description(), QStringLiteral("The database is in use by another program."));
        }
        // The failed save keeps g pending, and after the lock is released the same save call
        // succeeds.
        QVERIFY(store.isPendingInsert(g));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        store.save();
        QVERIFY(!store.hasChanges());
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("1"));
    }

    // A save that fails half-way (the second insert breaks a rule of the
    // file) leaves the first one unwritten too.
    void saveIsOneTransaction()
    {
        const QString path = freshPath();
        ObjectStore store(path, schema());
        store.open();
        store.insert(std::make_shared<Gadget>());
        store.save();
        // The trigger aborts any insert whose name is bad, so the second of the two pending
        // inserts fails partway through the save.
        QCOMPARE(sqlScalar(path, "CREATE TRIGGER refuse BEFORE INSERT ON Gadget WHEN NEW.name = 'bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"), QString());
        auto good = std::make_shared<Gadget>();
        auto bad = std::make_shared<Gadget>();
        bad->name = QStringLiteral("bad");
        store.insert(good);
        store.insert(bad);
        // A pending update on the saved record too, to show it is undone along with good's insert.
        store.fetch<Gadget>()[0]->setCount(5);
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, store.save());
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("1"));
        // The stored count is still 0, so the update was rolled back with the inserts.
        QCOMPARE(sqlScalar(path, "SELECT \"count\" FROM Gadget"), QStringLiteral("0"));
        QVERIFY(store.isPendingInsert(good));
        // Removing a pending insert just drops it; the next save writes good and the count update,
        // giving 2 rows and a maximum count of 5.
        store.remove(bad);
        store.save();
        QCOMPARE(sqlScalar(path, "SELECT count(*) FROM Gadget"), QStringLiteral("2"));
        QCOMPARE(sqlScalar(path, "SELECT max(\"count\") FROM Gadget"), QStringLiteral("5"));
    }

    void fetchSortsByFields()
    {
        ObjectStore store(freshPath(), schema());
        store.open();
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        // Pairs of count and seconds after t0; each name records both, so the order can be read
        // off the names.
        const QList<std::pair<qint64, int>> rows{{1, 0}, {3, 1}, {1, 2}, {3, 0}, {2, 5}};
        for (const auto& [count, seconds] : rows) {
            auto g = std::make_shared<Gadget>();
            g->count = count;
            g->madeAt = t0.addSecs(seconds);
            g->name = QStringLiteral("%1/%2").arg(count).arg(seconds);
            store.insert(g);
        }
        store.save();
        QStringList names;
        // false gives descending order. Count sorts first and madeAt breaks ties: the two count-3
        // rows come as 3/1 then 3/0, then 2/5, then 1/2 before 1/0.
        for (const auto& g : store.fetch<Gadget>({{QStringLiteral("count"), false}, {QStringLiteral("madeAt"), false}}))
            names.append(g->name);
        QCOMPARE(names, (QStringList{"3/1", "3/0", "2/5", "1/2", "1/0"}));
        // Sorting on a field the entity lacks throws rather than being ignored.
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, store.fetch<Gadget>({{QStringLiteral("nope"), true}}));
    }

    void openFailuresChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("code");
        // Three kinds of non-database file: plain text, a block of one repeated byte, and a file
        // holding only the 16-byte SQLite header string. All must be refused with openFailed.
        QTest::newRow("text file") << QByteArray("just some notes\n") << int(ObjectStoreError::Code::openFailed);
        QTest::newRow("binary junk") << QByteArray(8192, '\x5a') << int(ObjectStoreError::Code::openFailed);
        QTest::newRow("truncated header") << QByteArray("SQLite format 3\0", 16) << int(ObjectStoreError::Code::openFailed);
    }
    void openFailuresChangeNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, code);
        const QString path = freshPath();
        // freshPath does not make the folder, so it is made before the file is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        verifyOpenRefused(path, ObjectStoreError::Code(code));
        // Only the original file remains, so the open left no journal or other file beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"Brisvane.sqlite"});
    }

    void damagedFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("page"); // which page is overwritten
        QTest::newRow("second") << "second";
        QTest::newRow("middle") << "middle";
        QTest::newRow("last") << "last";
    }
    void damagedFileIsRefusedAndKept()
    {
        QFETCH(QString, page);
        const QString path = freshPath();
        {
            ObjectStore store(path, schema());
            store.open();
            // 300 rows with names of about 50 characters give the file more pages than the check
            // below requires.
            for (int i = 0; i < 300; ++i) {
                auto g = std::make_shared<Gadget>();
                g->name = QStringLiteral("gadget %1 ").arg(i) + QString(40, QLatin1Char('g'));
                g->count = i;
                store.insert(g);
            }
            store.save();
        }
        // Page size and count are read from the file through a separate connection.
        const qint64 pageSize = sqlScalar(path, "PRAGMA page_size").toLongLong();
        const qint64 pages = sqlScalar(path, "PRAGMA page_count").toLongLong();
        QVERIFY(pages > 4);
        // Pages are numbered from 1: second is page 2, middle is pages/2 (page 5 of 10), last is
        // the final page.
        const qint64 damaged = page == QLatin1String("second") ? 2 : page == QLatin1String("middle") ? pages / 2 : pages;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Page n starts at byte (n-1) times the page size; with 4096-byte pages, page 2 starts
            // at byte 4096.
            QVERIFY(file.seek((damaged - 1) * pageSize));
            // The whole page is overwritten with one repeated byte, so the file's size stays the
            // same.
            QCOMPARE(file.write(QByteArray(int(pageSize), '\x5a')), pageSize);
        }
        // The refusal must leave the damaged file exactly as it is.
        verifyOpenRefused(path, ObjectStoreError::Code::openFailed);
    }

    // A valid SQLite file the store did not make, and one of the store's own files with a changed
    // schema version, are both refused without any write.
    void foreignDatabaseIsLeftAlone()
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        sqlScalar(path, "SELECT 1"); // nothing made yet: open_v2 without CREATE fails
        {
            sqlite3* db = nullptr;
            // Unlike the open in sqlScalar, sqlite3_open creates the file.
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me');", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // The code is incompatibleStore, not openFailed: the file is valid SQLite but was not made
        // by the store.
        verifyOpenRefused(path, ObjectStoreError::Code::incompatibleStore);

        // Another version of our own store is refused the same way.
        const QString other = freshPath();
        {
            ObjectStore mine(other, schema());
            mine.open();
        }
        // Opening once wrote schema version 1.0.0; raising it to 2.0.0 makes the file look like a
        // later version.
        sqlScalar(other, "UPDATE _metadata SET value = '2.0.0' WHERE key = 'schemaVersion'");
        const QByteArray otherBefore = fileHash(other);
        ObjectStore newer(other, schema());
        // This check covers only that the open throws, not which code it carries.
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, newer.open());
        QCOMPARE(fileHash(other), otherBefore);
    }

    void folderThatCannotBeMade()
    {
        // A plain file where a folder should be: fails even for root.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The store's folder would have to be made inside a plain file, which the file system
        // refuses.
        ObjectStore store(blocker + QStringLiteral("/data/Brisvane.sqlite"), schema());
        try {
            store.open();
            QFAIL("opening should fail");
        } catch (const ObjectStoreError& error) {
            QCOMPARE(error.code(), ObjectStoreError::Code::folderNotCreated);
            QVERIFY(error.description().contains(QStringLiteral("could not be created")));
        }
        // The blocking file still holds its single byte.
        QCOMPARE(fileHash(blocker), QCryptographicHash::hash("x", QCryptographicHash::Sha256));
    }

    void cloudMirroringFailsThenLocalOpens()
    {
        const QString path = freshPath();
        ObjectStore store(path, schema());
        // Mirroring is asked for only through OpenOptions; the plain open() below uses the
        // defaults.
        ObjectStore::OpenOptions options;
        options.cloudMirroring = true;
        try {
            store.open(options);
            QFAIL("cloud mirroring should not open");
        } catch (const ObjectStoreError& error) {
            QCOMPARE(error.code(), ObjectStoreError::Code::cloudMirroringUnavailable);
            QVERIFY(!error.description().isEmpty());
        }
        // The failed open made no file, and the same store object can still be opened locally
        // afterwards.
        QVERIFY(!QFile::exists(path));
        store.open();
        QVERIFY(store.isOpen());
        QVERIFY(QFile::exists(path));
    }

    // Without open(), both reading and writing throw ObjectStoreError.
    void closedStoreRefusesWork()
    {
        ObjectStore store(freshPath(), schema());
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, store.fetch<Gadget>());
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, store.save());
    }
};

BRISVANE_TEST_MAIN(ObjectStoreTest)
#include "tst_objectstore.moc"
