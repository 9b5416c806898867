#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The application's preferences, kept in one INI file under the XDG config
// folder (Brisvane/Brisvane.conf). INI files do not keep types, so every read
// names the type it wants and gets the caller's default when the value is
// absent or cannot be read as that type. Keys are the same names the rest of
// the program uses ("termFontSize", "localTerminal.username", ...).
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

    // Removes scratch copies of the settings that a killed run left: in the
    // runtime folder and beside the settings file, once they are stale (see
    // StaleFiles). Returns how many went. Called at start.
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
    // and the next write tries to store it again.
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
    void writeFailed(const QString& message);

private:
    QVariant raw(const QString& key) const;
    // An invalid value removes the key.
    bool write(const QString& key, const QVariant& value);
    // Writes the file anew: what it holds now with the unwritten changes
    // over it. True when the file took it.
    bool store();

    // How long a write waits for another instance's write to end.
    static constexpr int lockWaitMilliseconds = 10000;

    QString m_filePath;
    // The file as last read or written, with this object's changes over it.
    QSettings::SettingsMap m_values;
    // Changes the file has not taken yet (an invalid value: a removal), in
    // the order they were made.
    QList<QPair<QString, QVariant>> m_unwritten;
};
