#pragma once

#include "platform/IniDocument.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <optional>

// The application's preferences, kept in one INI file under the XDG config
// folder (Brisvane/Brisvane.conf). INI files do not keep types, so every read
// names the type it wants and gets the caller's default when the value is
// absent or cannot be read as that type. Keys are the same names the rest of
// the program uses ("termFontSize", "localTerminal.username", ...). The
// file is read and changed in memory (see IniDocument): a change rewrites
// its key's line and leaves the user's comments, blank lines and order.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // A store over the given file; an empty path means the standard file.
    explicit UserDefaults(const QString& filePath = QString(), QObject* parent = nullptr);
    ~UserDefaults() override;

    // The shared store over the standard file, made on first use (main thread).
    static UserDefaults& standard();

    QString filePath() const;

    // Removes temporary copies of the settings that a killed run left:
    // beside the settings file, and in the runtime folder where earlier
    // versions made scratch copies, once they are stale (see StaleFiles).
    // Returns how many went. Called at start.
    int removeStaleScratchFiles() const;

    bool contains(const QString& key) const;

    bool boolValue(const QString& key, bool defaultValue = false) const;
    qint64 intValue(const QString& key, qint64 defaultValue = 0) const;
    double doubleValue(const QString& key, double defaultValue = 0.0) const;
    QString stringValue(const QString& key, const QString& defaultValue = QString()) const;
    QStringList stringListValue(const QString& key, const QStringList& defaultValue = {}) const;
    QByteArray dataValue(const QString& key, const QByteArray& defaultValue = {}) const;

    // Typed reads that tell "absent or unreadable" apart from a value.
    std::optional<bool> optionalBool(const QString& key) const;
    std::optional<qint64> optionalInt(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    std::optional<QStringList> optionalStringList(const QString& key) const;
    std::optional<QByteArray> optionalData(const QString& key) const;

    // Each write goes to the file at once and tells whether the file took
    // it. A value the file did not take still reads back from this object,
    // and the next write tries to store it again; while another instance
    // holds the file's lock, it is written as soon as the lock is free,
    // without waiting here. A key the file cannot hold as itself (empty,
    // or with '/' at an end or twice in a row) is refused: nothing changes
    // and the write returns false. So is a change the file as it stands
    // would not read back as set (a line before the key's place goes on
    // into it): the other changes are saved, writeFailed tells the user,
    // and the value reads back from this object until the program quits.
    // A list of text is stored as plain text (nothing for an empty list,
    // the entry for one, entries between commas for more); the typed forms
    // earlier versions wrote still read.
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setData(const QString& key, const QByteArray& value);
    bool remove(const QString& key);

    // Writes the changes the file has not taken yet, or else reads again
    // what the file holds now (another instance may have changed it).
    void sync();

Q_SIGNALS:
    // Emitted after every write or removal of a key through this object.
    void valueChanged(const QString& key);
    // The file did not take a write, after earlier writes went well (or
    // none was made): said once for a run of failures, not for each one.
    // A change the file refuses as it stands (see the setters) is told
    // each time, naming its key.
    void writeFailed(const QString& message);

private:
    // refused: the file took the other changes, but not one that would not
    // read back as set from it (see IniDocument).
    enum class Store { written, busy, failed, refused };

    QVariant raw(const QString& key) const;
    // An invalid value removes the key.
    bool write(const QString& key, const QVariant& value);
    // Writes the unwritten changes into the file as it is now (another
    // instance may have changed it). `reason` says why a failed store failed.
    Store store(QString* reason);
    // store(), and what follows from its outcome: a retry while the lock is
    // busy, the message of a failure.
    bool storeAndReport();
    void reportFailure(const QString& reason);
    // The document's values with the refused changes over them.
    QSettings::SettingsMap valuesOf(const IniDocument& document) const;

    // How long a write waits for another instance's write to end: a
    // moment, never long enough for the window to notice.
    static constexpr int lockWaitMilliseconds = 50;
    // How often a change kept back by a busy lock tries again, and after
    // how long of that the user is told.
    static constexpr int lockRetryMilliseconds = 250;
    static constexpr int lockPatienceMilliseconds = 10000;

    QString m_filePath;
    // The file as last read or written, with this object's changes over it.
    QSettings::SettingsMap m_values;
    // A failure was reported and no write has gone through since.
    bool m_failureReported = false;
    QTimer m_retry;
    // Since when the lock has kept changes back (invalid when it has not).
    QElapsedTimer m_busySince;
    // Changes the file has not taken yet (an invalid value: a removal), the
    // last of each key, in the order they were made. Every one is one the
    // file can hold.
    QList<QPair<QString, QVariant>> m_unwritten;
    // Changes the file refused as it is (see IniDocument::set); they read
    // back until the program quits or the key is written again.
    QList<QPair<QString, QVariant>> m_refused;
};
