#pragma once

#include <QException>
#include <QString>

// A failure of the object store: opening, reading or saving. description()
// is the readable text shown to the user (after a prefix of the caller's,
// such as "The snippet changes could not be saved: ").
class ObjectStoreError : public QException
{
public:
    enum class Code {
        cloudMirroringUnavailable, // opening with cloud mirroring: not available here
        folderNotCreated,          // the store's folder could not be made
        openFailed,                // the file could not be opened as a database
        incompatibleStore,         // a database, but not one of ours or of another version
        notOpen,                   // an operation on a store that is not open
        readFailed,                // a fetch failed
        saveFailed,                // a save failed (the transaction was rolled back)
    };

    ObjectStoreError(Code code, const QString& description, int sqliteCode = 0);

    Code code() const { return m_code; }
    QString description() const { return m_description; }
    // The SQLite result code behind the failure, or 0.
    int sqliteCode() const { return m_sqliteCode; }

    void raise() const override;
    ObjectStoreError* clone() const override;
    const char* what() const noexcept override;

    // A readable sentence for an SQLite result code ("The database file is
    // read-only."); SQLite's own message is used for codes without one.
    static QString describeSqliteCode(int sqliteCode, const QString& sqliteMessage = QString());

private:
    Code m_code;
    QString m_description;
    int m_sqliteCode = 0;
    QByteArray m_what;
};
