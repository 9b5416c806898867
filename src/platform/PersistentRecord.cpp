#include "platform/PersistentRecord.h"

#include "platform/ObjectStore.h"

PersistentRecord::PersistentRecord(QObject* parent)
    : QObject(parent)
{
}

PersistentRecord::~PersistentRecord() = default;

void PersistentRecord::storedFieldChanged()
{
    Q_EMIT storedFieldsChanged();
    Q_EMIT changed();
}

ObjectStore* PersistentRecord::objectStore() const
{
    return static_cast<ObjectStore*>(m_store.data());
}
