/*
 * Keeps records of the kinds the schema describes in an SQLite file, with one table per kind plus
 * a metadata table. open() creates the tables in an empty file or checks that an existing file is
 * this store at this schema version; fetch, save, insert and remove throw or do nothing until it
 * has run. fetch() turns rows into record objects and tracks each in m_entries with a snapshot of
 * its field values, m_owned keeps tracked records alive, m_byKey maps each kind's stored key to
 * its record so a row fetched twice yields the same object, and m_insertOrder lists records not
 * yet written. Inserts, removals and edits stay in memory until save() writes them all in one
 * transaction, and rollback() puts the snapshots back. close() detaches every record and drops
 * unsaved changes.
 */
#include "platform/ObjectStore.h"

#include "platform/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The integer primary key every kind's table gets; AUTOINCREMENT keeps SQLite from reusing the
// keys of deleted rows.
const QString keyColumn = QStringLiteral("_pk");
// Holds the "storeName" and "schemaVersion" rows that mark a file as this store in this format.
const QString metadataTable = QStringLiteral("_metadata");
// How long SQLite keeps retrying a locked database before it reports it busy; set on each open,
// and setBusyTimeout can change it later.
constexpr int busyTimeoutMs = 5000;

// Identifiers come from the record descriptions compiled into the program;
// they are still quoted so that names such as "group" are taken as names.
QString quoted(const QString& identifier)
{
    // An embedded double quote is doubled, so a"b becomes "a""b".
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Only integers and booleans get INTEGER columns; lists are kept as JSON text and times as ISO
// text.
QString columnType(StoredFieldType type)
{
    switch (type) {
    case StoredFieldType::integer:
    case StoredFieldType::boolean:
        return QStringLiteral("INTEGER");
    case StoredFieldType::uuid:
    case StoredFieldType::text:
    case StoredFieldType::textList:
    case StoredFieldType::dateTime:
        return QStringLiteral("TEXT");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("TEXT");
}

// A prepared statement; values are only ever bound, never written into SQL.
class Statement
{
public:
    // A failed prepare does not throw: the result code is kept for callers to check through ok()
    // or prepareResult(), and m_stmt stays null, which sqlite3_finalize accepts.
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepareResult() const { return m_rc; }
    bool ok() const { return m_rc == SQLITE_OK; }
    sqlite3_stmt* get() const { return m_stmt; }

    void bindText(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this method returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }

    void bindValue(int index, const QVariant& value, StoredFieldType type)
    {
        // A null or invalid value binds SQL NULL whatever the field type, and the tables have no
        // NOT NULL columns to refuse it.
        if (value.isNull() || !value.isValid()) {
            bindNull(index);
            return;
        }
        switch (type) {
        case StoredFieldType::uuid:
            bindText(index, value.toUuid().toString(QUuid::WithoutBraces));
            break;
        case StoredFieldType::text:
            bindText(index, value.toString());
            break;
        case StoredFieldType::textList:
            // A list is written as a compact JSON array, so {"a", "b"} is stored as the text
            // ["a","b"].
            bindText(index, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList()))
                                                  .toJson(QJsonDocument::Compact)));
            break;
        case StoredFieldType::integer:
            bindInt(index, value.toLongLong());
            break;
        case StoredFieldType::boolean:
            bindInt(index, value.toBool() ? 1 : 0);
            break;
        case StoredFieldType::dateTime:
            // Times are stored in UTC with milliseconds, so the same instant gives the same text
            // whatever zone the value was in.
            bindText(index, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
            break;
        }
    }

    QString columnText(int column) const
    {
        // The text is fetched before its length, which is the order SQLite needs so that the byte
        // count matches the converted text.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? QString::fromUtf8(data, size) : QString();
    }

    QVariant columnValue(int column, StoredFieldType type, bool optional) const
    {
        // An optional field reads NULL as an invalid QVariant, which bindValue turns back into
        // NULL on the next save.
        if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) {
            if (optional)
                return QVariant();
            // A required field left empty by some other writer reads as empty.
            switch (type) {
            case StoredFieldType::integer:
                return qint64(0);
            case StoredFieldType::boolean:
                return false;
            case StoredFieldType::textList:
                return QStringList();
            default:
                return QVariant();
            }
        }
        switch (type) {
        case StoredFieldType::uuid:
            // Text that is not a UUID reads as the null UUID.
            return QUuid::fromString(columnText(column));
        case StoredFieldType::text:
            return columnText(column);
        case StoredFieldType::textList: {
            // Text that is not a JSON array gives an empty list, and items that are not strings
            // read as empty strings.
            const QJsonDocument doc = QJsonDocument::fromJson(columnText(column).toUtf8());
            QStringList list;
            for (const QJsonValue& item : doc.array())
                list.append(item.toString());
            return list;
        }
        case StoredFieldType::integer:
            return qint64(sqlite3_column_int64(m_stmt, column));
        case StoredFieldType::boolean:
            return sqlite3_column_int64(m_stmt, column) != 0;
        case StoredFieldType::dateTime:
            return QDateTime::fromString(columnText(column), Qt::ISODateWithMs);
        }
        return QVariant();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Returns -1, 0 or 1. A null or invalid value sorts before any other value, and two of them are
// equal.
int compareValues(const QVariant& a, const QVariant& b, StoredFieldType type)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return int(bNull) - int(aNull) == 0 ? 0 : (aNull ? -1 : 1);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case StoredFieldType::integer:
        return sign(a.toLongLong(), b.toLongLong());
    case StoredFieldType::boolean:
        return sign(int(a.toBool()), int(b.toBool()));
    case StoredFieldType::dateTime:
        // Compared as instants, so equal times in different zones tie.
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case StoredFieldType::uuid:
        return sign(a.toUuid().toString(), b.toUuid().toString());
    case StoredFieldType::text:
        return sign(a.toString(), b.toString());
    case StoredFieldType::textList:
        // Joined with a NUL so entry borders count: {"a","b"} becomes "a\0b" and sorts before
        // {"ab"}, since '\0' < 'b'.
        return sign(a.toStringList().join(QChar(0)), b.toStringList().join(QChar(0)));
    }
    return 0;
}

} // namespace

// The app data folder, or when Qt gives none, a fixed folder under the generic data location; the
// file is storeName plus ".sqlite".
QString ObjectStore::defaultFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                 + QStringLiteral("/Brisvane");
    return folder + QLatin1Char('/') + QLatin1String(storeName) + QStringLiteral(".sqlite");
}

ObjectStore::ObjectStore(const QList<EntityDescription>& schema, QObject* parent)
    : ObjectStore(defaultFilePath(), schema, parent)
{
}

// Only records the path and schema; nothing touches the file until open().
ObjectStore::ObjectStore(const QString& filePath, const QList<EntityDescription>& schema,
                         QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_schema(schema)
{
}

ObjectStore::~ObjectStore()
{
    // Detaches every tracked record and drops unsaved changes.
    close();
}

const EntityDescription* ObjectStore::entityNamed(const QString& name) const
{
    for (const EntityDescription& entity : m_schema) {
        if (entity.name == name)
            return &entity;
    }
    return nullptr;
}

void ObjectStore::requireOpen() const
{
    // Every public method that needs the database goes through here first, so it throws notOpen
    // instead of using a null handle.
    if (!m_db)
        throw ObjectStoreError(ObjectStoreError::Code::notOpen,
                               QStringLiteral("The data store is not open."));
}

// Always throws. The message joins the prefix, the description of rc and SQLite's last message for
// this connection when one is open.
void ObjectStore::fail(ObjectStoreError::Code code, const QString& prefix, int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    throw ObjectStoreError(code, prefix + ObjectStoreError::describeSqliteCode(rc, message), rc);
}

// For statements that have no bound values. Only one step is run, and SQLITE_ROW counts as
// success. Errors come out as saveFailed, which open() turns into openFailed.
void ObjectStore::execute(const QString& sql)
{
    Statement statement(m_db, sql);
    int rc = statement.prepareResult();
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return;
    }
    fail(ObjectStoreError::Code::saveFailed, QString(), rc);
}

void ObjectStore::open()
{
    open(OpenOptions());
}

void ObjectStore::open(const OpenOptions& options)
{
    // Refused before anything else, even when the store is already open.
    if (options.cloudMirroring)
        throw ObjectStoreError(ObjectStoreError::Code::cloudMirroringUnavailable,
                               QStringLiteral("Cloud mirroring is not available on this system; "
                                              "the data can only be kept on this computer."));
    // A second open() is a no-op, so the connection and its tracked records stay.
    if (m_db)
        return;

    const QFileInfo info(m_filePath);
    const QDir folder = info.absoluteDir();
    if (!folder.exists() && !PrivateFiles::makeFolder(folder.absolutePath()))
        throw ObjectStoreError(ObjectStoreError::Code::folderNotCreated,
                               QStringLiteral("The folder %1 could not be created.")
                                   .arg(QDir::toNativeSeparators(folder.absolutePath())));
    // A folder or other non-file at the path stops here, before SQLite sees it.
    if (info.exists() && !info.isFile())
        throw ObjectStoreError(ObjectStoreError::Code::openFailed,
                               QStringLiteral("The data store %1 could not be opened: it is not a file.")
                                   .arg(QDir::toNativeSeparators(info.absoluteFilePath())));

    const QString openPrefix = QStringLiteral("The data store %1 could not be opened: ")
                                   .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    // The store is the user's alone: a new one is made 0600 here (SQLite
    // would make it 0644, and gives its journal the store's permissions);
    // one an earlier version left open to others is narrowed.
    PrivateFiles::narrow(folder.absolutePath());
    // The store file and SQLite's side files each get the same narrowing.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        PrivateFiles::narrow(info.absoluteFilePath() + QLatin1String(suffix));
    QString notMade;
    // Throws only if the file could not be made and still does not exist, so a file something else
    // created in between is used.
    if (!info.exists() && !PrivateFiles::makeEmptyFile(info.absoluteFilePath(), &notMade)
        && !QFileInfo::exists(info.absoluteFilePath()))
        throw ObjectStoreError(ObjectStoreError::Code::openFailed, openPrefix + notMade);
    // No SQLITE_OPEN_CREATE: SQLite opens only the file made above, with its narrowed permissions,
    // and never makes one itself.
    const int flags = SQLITE_OPEN_READWRITE;
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    // A failed open can still return a handle. Its message is read first, then the handle is
    // closed.
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close_v2(db);
        throw ObjectStoreError(ObjectStoreError::Code::openFailed,
                               openPrefix + ObjectStoreError::describeSqliteCode(rc, message), rc);
    }
    // Extended codes give the error descriptions more detail than the primary codes do.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    m_db = db;
    // A schema error closes the connection and is thrown again with the path in front.
    // incompatibleStore keeps its code, and any other code becomes openFailed.
    try {
        createOrCheckSchema();
    } catch (const ObjectStoreError& error) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ObjectStoreError(error.code() == ObjectStoreError::Code::incompatibleStore
                                   ? error.code()
                                   : ObjectStoreError::Code::openFailed,
                               openPrefix + error.description(), error.sqliteCode());
    }
}

void ObjectStore::createOrCheckSchema()
{
    // Reading the table list is the first access to the file: a file that is
    // not a database fails here, before anything could be written to it.
    QSet<QString> tables;
    {
        // The type is bound, not written into the SQL.
        Statement statement(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"));
        if (!statement.ok())
            fail(ObjectStoreError::Code::openFailed, QString(), statement.prepareResult());
        statement.bindText(1, QStringLiteral("table"));
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
            tables.insert(statement.columnText(0));
        if (rc != SQLITE_DONE)
            fail(ObjectStoreError::Code::openFailed, QString(), rc);
    }

    // No tables is taken as a new file, either the empty one made in open() or one left empty by
    // another program.
    if (tables.isEmpty()) {
        // A new, empty database: lay out the store in one transaction.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            execute(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY NOT NULL, value TEXT)")
                        .arg(quoted(metadataTable)));
            for (const auto& [key, value] : {std::pair{QStringLiteral("storeName"), QString::fromLatin1(storeName)},
                                             std::pair{QStringLiteral("schemaVersion"), QString::fromLatin1(schemaVersion)}}) {
                Statement insert(m_db, QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)")
                                           .arg(quoted(metadataTable)));
                insert.bindText(1, key);
                insert.bindText(2, value);
                const int rc = insert.ok() ? sqlite3_step(insert.get()) : insert.prepareResult();
                if (rc != SQLITE_DONE)
                    fail(ObjectStoreError::Code::openFailed, QString(), rc);
            }
            for (const EntityDescription& entity : m_schema) {
                // The key column comes first, then one column per field in schema order, the order
                // fetch() reads them back in.
                QStringList columns{quoted(keyColumn) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")};
                for (const StoredField& field : entity.fields)
                    columns.append(quoted(field.name) + QLatin1Char(' ') + columnType(field.type));
                execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity.name), columns.join(QStringLiteral(", "))));
            }
            execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // Undoes any tables already made, so a failed layout leaves the file empty and a later
            // open tries again.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return;
    }

    // An existing database: it must be whole (a damaged page may still leave
    // the table list readable, and would read as missing records), and this
    // program's store of this version, with every table and column. Nothing
    // is changed when it is not.
    checkIntegrity();
    // Returns the error rather than throwing it, so each check below reads as "throw
    // incompatible(...)".
    auto incompatible = [](const QString& why) {
        return ObjectStoreError(ObjectStoreError::Code::incompatibleStore, why);
    };
    if (!tables.contains(metadataTable))
        throw incompatible(QStringLiteral("The file is a database of some other program."));
    QHash<QString, QString> metadata;
    {
        Statement statement(m_db, QStringLiteral("SELECT key, value FROM %1").arg(quoted(metadataTable)));
        if (!statement.ok())
            fail(ObjectStoreError::Code::openFailed, QString(), statement.prepareResult());
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
            metadata.insert(statement.columnText(0), statement.columnText(1));
        if (rc != SQLITE_DONE)
            fail(ObjectStoreError::Code::openFailed, QString(), rc);
    }
    if (metadata.value(QStringLiteral("storeName")) != QLatin1String(storeName))
        throw incompatible(QStringLiteral("The file is a database of some other program."));
    const QString version = metadata.value(QStringLiteral("schemaVersion"));
    // Any other version is refused, older or newer, and so is a file with no version row, whose
    // version reads as empty.
    if (version != QLatin1String(schemaVersion))
        throw incompatible(QStringLiteral("The data was saved in format %1, which this version cannot read.").arg(version));
    for (const EntityDescription& entity : m_schema) {
        if (!tables.contains(entity.name))
            throw incompatible(QStringLiteral("The table of %1 records is missing.").arg(entity.name));
        QSet<QString> columns;
        Statement statement(m_db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        statement.bindText(1, entity.name);
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
            columns.insert(statement.columnText(0));
        if (rc != SQLITE_DONE)
            fail(ObjectStoreError::Code::openFailed, QString(), rc);
        // Only required columns and tables are checked; extra tables or columns in the file are
        // accepted.
        for (const StoredField& field : entity.fields) {
            if (!columns.contains(field.name))
                throw incompatible(QStringLiteral("The field %1 of %2 records is missing.").arg(field.name, entity.name));
        }
        if (!columns.contains(keyColumn))
            throw incompatible(QStringLiteral("The table of %1 records has no key.").arg(entity.name));
    }
}

void ObjectStore::checkIntegrity()
{
    // quick_check returns a single row "ok" for a sound file, else one row per problem; only the
    // first is reported, cut to 200 characters.
    Statement statement(m_db, QStringLiteral("PRAGMA quick_check"));
    if (!statement.ok())
        fail(ObjectStoreError::Code::openFailed, QStringLiteral("The file is damaged: "), statement.prepareResult());
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW)
        fail(ObjectStoreError::Code::openFailed, QStringLiteral("The file is damaged: "), rc);
    const QString first = statement.columnText(0);
    if (first != QLatin1String("ok"))
        throw ObjectStoreError(ObjectStoreError::Code::openFailed,
                               QStringLiteral("The file is damaged (%1).").arg(first.left(200)));
}

void ObjectStore::close()
{
    // Records that outlive the store stop pointing at it; their unsaved changes are dropped with
    // the bookkeeping.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        it.key()->m_store = nullptr;
    m_entries.clear();
    m_owned.clear();
    m_byKey.clear();
    m_insertOrder.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QVariantList ObjectStore::currentValues(const PersistentRecord& record,
                                        const EntityDescription& entity) const
{
    // Values follow the order of entity.fields; snapshots are compared and restored by position in
    // this order.
    QVariantList values;
    values.reserve(entity.fields.size());
    for (const StoredField& field : entity.fields)
        values.append(record.storedValue(field.name));
    return values;
}

bool ObjectStore::isEdited(const PersistentRecord& record, const Entry& entry) const
{
    const EntityDescription* entity = entityNamed(entry.entityName);
    // An edit set back to the snapshot's value counts as no edit, and an entry of an unknown kind
    // never counts as edited.
    return entity && currentValues(record, *entity) != entry.snapshot;
}

void ObjectStore::track(const PersistentRecordPtr& record, Entry entry)
{
    // A pending insert has no key yet, so it is listed by order instead of by key; m_owned keeps a
    // strong reference, so the record lives as long as it is tracked even if callers drop theirs.
    record->m_store = this;
    if (!entry.inserted)
        m_byKey[entry.entityName].insert(entry.key, record);
    else
        m_insertOrder.push_back(record);
    m_entries.insert(record.get(), std::move(entry));
    m_owned.insert(record.get(), record);
}

QList<PersistentRecordPtr> ObjectStore::fetch(const QString& entityName,
                                              const QList<SortDescriptor>& sortBy)
{
    // Sort fields are resolved before any row is read, so an unknown field throws without tracking
    // anything.
    requireOpen();
    const EntityDescription* entity = entityNamed(entityName);
    if (!entity)
        throw ObjectStoreError(ObjectStoreError::Code::readFailed,
                               QStringLiteral("The data store holds no records of kind %1.").arg(entityName));
    QList<int> sortIndexes;
    for (const SortDescriptor& sort : sortBy) {
        int index = -1;
        for (int i = 0; i < entity->fields.size(); ++i) {
            if (entity->fields[i].name == sort.field)
                index = i;
        }
        if (index < 0)
            throw ObjectStoreError(ObjectStoreError::Code::readFailed,
                                   QStringLiteral("%1 records have no field %2 to sort by.").arg(entityName, sort.field));
        sortIndexes.append(index);
    }

    QStringList columns{quoted(keyColumn)};
    for (const StoredField& field : entity->fields)
        columns.append(quoted(field.name));
    // Rows come in key order, which is the order of an unsorted result and the tie order of a
    // sorted one.
    Statement statement(m_db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                  .arg(columns.join(QStringLiteral(", ")), quoted(entity->name), quoted(keyColumn)));
    if (!statement.ok())
        fail(ObjectStoreError::Code::readFailed, QString(), statement.prepareResult());

    QList<PersistentRecordPtr> result;
    QHash<qint64, PersistentRecordPtr>& known = m_byKey[entity->name];
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(statement.get(), 0);
        // A row already tracked returns the existing object with its unsaved edits instead of the
        // row's values; one pending deletion is left out.
        if (PersistentRecordPtr existing = known.value(key)) {
            if (!m_entries.value(existing.get()).deleted)
                result.append(existing);
            continue;
        }
        PersistentRecordPtr record = entity->make();
        for (int i = 0; i < entity->fields.size(); ++i) {
            const StoredField& field = entity->fields[i];
            // Column 0 is the key, so field i is read from column i + 1.
            record->setStoredValue(field.name, statement.columnValue(i + 1, field.type, field.optional));
        }
        Entry entry;
        entry.entityName = entity->name;
        entry.key = key;
        // Taken after the fields are filled, so a freshly read record is not seen as edited.
        entry.snapshot = currentValues(*record, *entity);
        track(record, std::move(entry));
        result.append(record);
    }
    if (rc != SQLITE_DONE)
        fail(ObjectStoreError::Code::readFailed, QStringLiteral("The data could not be read: "), rc);

    // Pending inserts of this kind follow the stored rows, in the order they were inserted.
    for (const PersistentRecordPtr& record : m_insertOrder) {
        if (m_entries.value(record.get()).entityName == entity->name)
            result.append(record);
    }

    if (!sortIndexes.isEmpty()) {
        // Stable, so ties keep key order then insert order. For a descending field, compareValues
        // returning 1 puts a first.
        std::stable_sort(result.begin(), result.end(),
                         [&](const PersistentRecordPtr& a, const PersistentRecordPtr& b) {
                             for (int s = 0; s < sortIndexes.size(); ++s) {
                                 const StoredField& field = entity->fields[sortIndexes[s]];
                                 const int order = compareValues(a->storedValue(field.name),
                                                                 b->storedValue(field.name), field.type);
                                 if (order != 0)
                                     return sortBy[s].ascending ? order < 0 : order > 0;
                             }
                             return false;
                         });
    }
    return result;
}

void ObjectStore::insert(const PersistentRecordPtr& record)
{
    // Null records are ignored, and a record held by another store or of a kind outside the schema
    // is refused with only a warning.
    if (!record)
        return;
    if (record->m_store && record->m_store != this) {
        qWarning("ObjectStore: a record held by another store cannot be inserted");
        return;
    }
    const EntityDescription* entity = entityNamed(record->entity().name);
    if (!entity) {
        qWarning("ObjectStore: record kind %s is not part of this store", qPrintable(record->entity().name));
        return;
    }
    auto it = m_entries.find(record.get());
    // Inserting a record that is already tracked only undoes a pending deletion; it is never added
    // twice.
    if (it != m_entries.end()) {
        if (it->deleted) {
            it->deleted = false;
            Q_EMIT recordsChanged();
        }
        return;
    }
    Entry entry;
    entry.entityName = entity->name;
    entry.inserted = true;
    entry.snapshot = currentValues(*record, *entity);
    track(record, std::move(entry));
    Q_EMIT recordsChanged();
}

QHash<PersistentRecord*, ObjectStore::Entry>::iterator ObjectStore::entryFor(const PersistentRecordPtr& record)
{
    return record ? m_entries.find(record.get()) : m_entries.end();
}

// A pending insert is forgotten at once and detached; a stored record is only marked and is
// deleted on save; a second remove does nothing and signals nothing.
void ObjectStore::remove(const PersistentRecordPtr& record)
{
    auto it = entryFor(record);
    if (it == m_entries.end())
        return;
    if (it->inserted) {
        m_insertOrder.erase(std::remove(m_insertOrder.begin(), m_insertOrder.end(), record),
                            m_insertOrder.end());
        m_entries.erase(it);
        record->m_store = nullptr;
        m_owned.remove(record.get());
    } else if (!it->deleted) {
        it->deleted = true;
    } else {
        return;
    }
    Q_EMIT recordsChanged();
}

bool ObjectStore::hasChanges() const
{
    // Any pending insert counts as a change even if nothing else does.
    if (!m_insertOrder.empty())
        return true;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->deleted || isEdited(*it.key(), *it))
            return true;
    }
    return false;
}

bool ObjectStore::contains(const PersistentRecordPtr& record) const
{
    // Records pending deletion are not counted as contained.
    auto it = m_entries.constFind(record.get());
    return it != m_entries.cend() && !it->deleted;
}

bool ObjectStore::isPendingInsert(const PersistentRecordPtr& record) const
{
    auto it = m_entries.constFind(record.get());
    return it != m_entries.cend() && it->inserted;
}

bool ObjectStore::isPendingDelete(const PersistentRecordPtr& record) const
{
    auto it = m_entries.constFind(record.get());
    return it != m_entries.cend() && it->deleted;
}

// With nothing to write, save() opens no transaction and emits no signal.
void ObjectStore::save()
{
    requireOpen();
    if (!hasChanges())
        return;

    const QString prefix;
    // IMMEDIATE takes the write lock before the first write, so writes from another connection
    // cannot come between the statements of one save.
    if (int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        fail(ObjectStoreError::Code::saveFailed, prefix, rc);

    QHash<PersistentRecord*, qint64> newKeys;
    try {
        auto step = [this](Statement& statement) {
            const int rc = statement.ok() ? sqlite3_step(statement.get()) : statement.prepareResult();
            if (rc != SQLITE_DONE)
                fail(ObjectStoreError::Code::saveFailed, QString(), rc);
        };
        // Deletions and updates of stored records go first, then inserts; an UPDATE rewrites every
        // field, not just the changed ones.
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            const Entry& entry = *it;
            if (entry.inserted)
                continue;
            const EntityDescription* entity = entityNamed(entry.entityName);
            if (entry.deleted) {
                Statement statement(m_db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                              .arg(quoted(entity->name), quoted(keyColumn)));
                statement.bindInt(1, entry.key);
                step(statement);
            } else if (isEdited(*it.key(), entry)) {
                QStringList assignments;
                for (const StoredField& field : entity->fields)
                    assignments.append(quoted(field.name) + QStringLiteral(" = ?"));
                Statement statement(m_db, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                              .arg(quoted(entity->name), assignments.join(QStringLiteral(", ")),
                                                   quoted(keyColumn)));
                int index = 1;
                for (const StoredField& field : entity->fields)
                    statement.bindValue(index++, it.key()->storedValue(field.name), field.type);
                statement.bindInt(index, entry.key);
                step(statement);
            }
        }
        // Inserts run in insertion order, so their new keys grow in that order.
        for (const PersistentRecordPtr& record : m_insertOrder) {
            const EntityDescription* entity = entityNamed(m_entries.value(record.get()).entityName);
            QStringList columns;
            QStringList marks;
            for (const StoredField& field : entity->fields) {
                columns.append(quoted(field.name));
                marks.append(QStringLiteral("?"));
            }
            Statement statement(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(quoted(entity->name), columns.join(QStringLiteral(", ")),
                                               marks.join(QStringLiteral(", "))));
            int index = 1;
            for (const StoredField& field : entity->fields)
                statement.bindValue(index++, record->storedValue(field.name), field.type);
            step(statement);
            // _pk is an INTEGER PRIMARY KEY, so the rowid of the row just inserted is its key.
            newKeys.insert(record.get(), sqlite3_last_insert_rowid(m_db));
        }
        if (int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            fail(ObjectStoreError::Code::saveFailed, prefix, rc);
    } catch (...) {
        // Rolls back only if a transaction is still open, since an error may already have ended
        // it. The bookkeeping is untouched, so every change stays pending and save() can be tried
        // again.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }

    // The file now holds every change: bring the bookkeeping up to date.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        PersistentRecord* record = it.key();
        Entry& entry = *it;
        const EntityDescription* entity = entityNamed(entry.entityName);
        // A deleted row is gone from the file, so its record is forgotten and detached.
        if (entry.deleted) {
            m_byKey[entry.entityName].remove(entry.key);
            record->m_store = nullptr;
            m_owned.remove(record);
            it = m_entries.erase(it);
            continue;
        }
        // A written insert becomes a stored record under its new key, with the strong reference
        // m_owned holds.
        if (entry.inserted) {
            entry.inserted = false;
            entry.key = newKeys.value(record);
            m_byKey[entry.entityName].insert(entry.key, m_owned.value(record));
        }
        // The saved values become the new snapshot, so the record no longer counts as edited.
        entry.snapshot = currentValues(*record, *entity);
        ++it;
    }
    m_insertOrder.clear();
    // Emitted only after a successful commit; recordsChanged is not emitted by a save.
    Q_EMIT didSave();
}

void ObjectStore::rollback(const PersistentRecordPtr& record)
{
    auto it = entryFor(record);
    if (it == m_entries.end())
        return;
    // A pending insert is undone by forgetting it, which emits recordsChanged.
    if (it->inserted) {
        remove(record);
        return;
    }
    const bool wasDeleted = it->deleted;
    it->deleted = false;
    const QVariantList snapshot = it->snapshot;
    const EntityDescription* entity = entityNamed(it->entityName);
    // Every field gets its snapshot value back; snapshot.value(i) gives an invalid QVariant past
    // the snapshot's end.
    for (int i = 0; i < entity->fields.size(); ++i)
        record->setStoredValue(entity->fields[i].name, snapshot.value(i));
    // Only undoing a deletion changes which records the store holds, so only that signals.
    if (wasDeleted)
        Q_EMIT recordsChanged();
}

void ObjectStore::rollback()
{
    // Copied because rollback(record) removes each insert from m_insertOrder; the inserts also
    // leave m_owned, so the loop below restores only stored records.
    const std::vector<PersistentRecordPtr> inserted = m_insertOrder;
    for (const PersistentRecordPtr& record : inserted)
        rollback(record);
    const QList<PersistentRecordPtr> records = m_owned.values();
    for (const PersistentRecordPtr& record : records)
        rollback(record);
}

void ObjectStore::setQueryOnly(bool on)
{
    requireOpen();
    // With query_only on, SQLite refuses statements that would write, so a save then fails at its
    // first write.
    sqlite3_exec(m_db, on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
}

void ObjectStore::setBusyTimeout(int milliseconds)
{
    requireOpen();
    // Replaces the waiting time open() set from busyTimeoutMs, for this connection only.
    sqlite3_busy_timeout(m_db, milliseconds);
}
