#include "platform/PersistentRecord.h"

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
