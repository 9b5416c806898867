#pragma once

#include "platform/ObjectStoreError.h"
#include "platform/PersistentRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

struct sqlite3;

// One sort key of a fetch: a stored field and its direction.
struct SortDescriptor
{
    QString field;
    bool ascending = true;
};

// The program's store of saved records (connection profiles and command
// snippets), one SQLite file under the XDG data folder. An ObjectStore is
// also the context through which records are used: records fetched twice
// are the same object, and inserts, field edits and deletes stay pending
// until save() writes them all in one transaction. A failed save rolls the
// transaction back and keeps every change pending.
//
// Used on the main thread only. Operations that can fail throw ObjectStoreError.
class ObjectStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* storeName = "Brisvane";
    static constexpr const char* schemaVersion = "1.0.0";

    struct OpenOptions
    {
        // Mirroring through a cloud account. Not available on this system:
        // opening with it fails (and changes nothing), so callers retry without.
        bool cloudMirroring = false;
    };

    // "<XDG data folder>/Brisvane/Brisvane.sqlite" (~/.local/share/Brisvane).
    static QString defaultFilePath();

    // A store over the default file, holding the given kinds of record.
    explicit ObjectStore(const QList<EntityDescription>& schema, QObject* parent = nullptr);
    // A store over an explicit file.
    ObjectStore(const QString& filePath, const QList<EntityDescription>& schema,
                QObject* parent = nullptr);
    ~ObjectStore() override;

    QString filePath() const { return m_filePath; }
    const QList<EntityDescription>& schema() const { return m_schema; }

    // Opens the file, making the folder and an empty store when there is none.
    // Never deletes, moves or resets anything: a file that is not a database
    // or a store of another kind fails with an error and stays as it was.
    void open();
    void open(const OpenOptions& options);
    bool isOpen() const { return m_db != nullptr; }
    // Closes the file and forgets every record and pending change.
    void close();

    // Every stored record of the kind (pending inserts included, pending
    // deletes left out), sorted by the given fields; equal elements keep
    // the order in which they were stored.
    QList<PersistentRecordPtr> fetch(const QString& entityName,
                                     const QList<SortDescriptor>& sortBy = {});
    template <typename T>
    QList<std::shared_ptr<T>> fetch(const QList<SortDescriptor>& sortBy = {})
    {
        QList<std::shared_ptr<T>> result;
        for (const PersistentRecordPtr& record : fetch(T::entityDescription().name, sortBy)) {
            if (auto typed = std::dynamic_pointer_cast<T>(record))
                result.append(typed);
        }
        return result;
    }

    // Adds a new record; stored by the next save. Inserting a record that is
    // already in this store does nothing (a pending delete of it is cancelled);
    // one held by another store is refused.
    void insert(const PersistentRecordPtr& record);
    // Deletes a record; removed from the file by the next save. Deleting a
    // pending insert simply drops it.
    void remove(const PersistentRecordPtr& record);

    // Writes every pending insert, edit and delete in one transaction.
    // Emits didSave() on success; throws ObjectStoreError on failure, with
    // every change still pending.
    void save();

    bool hasChanges() const;
    // Whether the record is in this store (stored or pending insert, not deleted).
    bool contains(const PersistentRecordPtr& record) const;
    bool isPendingInsert(const PersistentRecordPtr& record) const;
    bool isPendingDelete(const PersistentRecordPtr& record) const;

    // Undoes the pending change of one record: its fields get their stored
    // values back, a pending insert leaves the store, a pending delete is
    // cancelled.
    void rollback(const PersistentRecordPtr& record);
    // Undoes every pending change.
    void rollback();

    // How long a save waits for another program's lock on the file before
    // failing (5 seconds unless changed).
    void setBusyTimeout(int milliseconds);

    // Test hook: while on, the file is opened for reading only in effect
    // (PRAGMA query_only), so every save fails as on a read-only disk.
    void setQueryOnly(bool on);

Q_SIGNALS:
    // After every successful save: live lists reload.
    void didSave();
    // After an insert, delete or rollback changed which records the store holds.
    void recordsChanged();

private:
    struct Entry
    {
        QString entityName;
        qint64 key = 0;          // row key in the file; 0 while a pending insert
        QVariantList snapshot;   // stored values as last read or written
        bool inserted = false;
        bool deleted = false;
    };

    const EntityDescription* entityNamed(const QString& name) const;
    void requireOpen() const;
    // Throws openFailed when SQLite's quick check finds the file damaged.
    void checkIntegrity();
    void createOrCheckSchema();
    void track(const PersistentRecordPtr& record, Entry entry);
    // The record's bookkeeping; m_entries.end() for a null or untracked record.
    QHash<PersistentRecord*, Entry>::iterator entryFor(const PersistentRecordPtr& record);
    QVariantList currentValues(const PersistentRecord& record, const EntityDescription& entity) const;
    bool isEdited(const PersistentRecord& record, const Entry& entry) const;
    [[noreturn]] void fail(ObjectStoreError::Code code, const QString& prefix, int rc) const;
    void execute(const QString& sql);

    QString m_filePath;
    QList<EntityDescription> m_schema;
    sqlite3* m_db = nullptr;

    // Identity map: one object per stored row, per kind.
    QHash<QString, QHash<qint64, PersistentRecordPtr>> m_byKey;
    // Every record this store holds, with its bookkeeping.
    QHash<PersistentRecord*, Entry> m_entries;
    QHash<PersistentRecord*, PersistentRecordPtr> m_owned;
    std::vector<PersistentRecordPtr> m_insertOrder;
};
