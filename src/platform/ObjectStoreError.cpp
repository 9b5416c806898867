#include "platform/ObjectStoreError.h"

#include <sqlite3.h>

ObjectStoreError::ObjectStoreError(Code code, const QString& description, int sqliteCode)
    : m_code(code)
    , m_description(description)
    , m_sqliteCode(sqliteCode)
    , m_what(description.toUtf8())
{
}

void ObjectStoreError::raise() const
{
    throw *this;
}

ObjectStoreError* ObjectStoreError::clone() const
{
    return new ObjectStoreError(*this);
}

const char* ObjectStoreError::what() const noexcept
{
    return m_what.constData();
}

QString ObjectStoreError::describeSqliteCode(int sqliteCode, const QString& sqliteMessage)
{
    QString text;
    switch (sqliteCode & 0xff) {
    case SQLITE_READONLY:
        text = QStringLiteral("The database file is read-only.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("The database is in use by another program.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("The disk is full.");
        break;
    case SQLITE_NOTADB:
        text = QStringLiteral("The file is not a database.");
        break;
    case SQLITE_CORRUPT:
        text = QStringLiteral("The database file is damaged.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("The database file could not be opened.");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        text = QStringLiteral("Access to the database file was denied.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("The database file could not be read or written.");
        break;
    case SQLITE_CONSTRAINT:
        text = QStringLiteral("A stored record broke a rule of the database.");
        break;
    default:
        if (!sqliteMessage.isEmpty())
            return QStringLiteral("The database reported an error: %1.").arg(sqliteMessage);
        text = QStringLiteral("The database reported an error.");
        break;
    }
    return text;
}
