#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <type_traits>

class ObjectStore;
class PersistentRecord;
using PersistentRecordPtr = std::shared_ptr<PersistentRecord>;

// The kinds of value a stored field can hold. Optional fields read and write
// a null QVariant for "no value".
enum class StoredFieldType {
    uuid,      // QUuid
    text,      // QString
    textList,  // QStringList
    integer,   // qint64
    boolean,   // bool
    dateTime,  // QDateTime
};

struct StoredField
{
    QString name;
    StoredFieldType type = StoredFieldType::text;
    bool optional = false;
};

// Describes one kind of stored record: its table name, its stored fields in
// order, and how to make an empty record before filling it from storage.
struct EntityDescription
{
    QString name;
    QList<StoredField> fields;
    std::function<PersistentRecordPtr()> make;
};

// Base of every record kept by ObjectStore. A record is a QObject held by
// std::shared_ptr; its identity is the object itself, never its field values.
// Subclasses expose typed getters and setters and report each change of a
// stored field through storedFieldChanged(), which emits changed() and lets
// the store that holds the record mark it as edited.
class PersistentRecord : public QObject
{
    Q_OBJECT
public:
    ~PersistentRecord() override;

    virtual const EntityDescription& entity() const = 0;

    // The value of a stored field, or a null QVariant for an unset optional.
    virtual QVariant storedValue(const QString& field) const = 0;
    // Assigns a stored field from a QVariant of the field's type (a null
    // QVariant clears an optional). Emits the usual change signals.
    virtual void setStoredValue(const QString& field, const QVariant& value) = 0;

    // The store whose context holds this record (stored or pending insert),
    // or none while it has not been inserted anywhere.
    ObjectStore* objectStore() const;

Q_SIGNALS:
    // Any observed field changed.
    void changed();
    // A stored field changed (emitted together with changed()).
    void storedFieldsChanged();

protected:
    explicit PersistentRecord(QObject* parent = nullptr);
    void storedFieldChanged();

private:
    friend class ObjectStore;
    QPointer<QObject> m_store;
};

// Records hash by identity, like their equality: QSet<ConnectionProfilePtr> etc.
template <typename T, std::enable_if_t<std::is_base_of_v<PersistentRecord, T>, bool> = true>
inline size_t qHash(const std::shared_ptr<T>& record, size_t seed = 0) noexcept
{
    return qHash(static_cast<const void*>(record.get()), seed);
}
