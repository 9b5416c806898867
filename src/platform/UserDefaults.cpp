#include "platform/UserDefaults.h"

#include "platform/StaleFiles.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

namespace {

// QSettings' INI format treats '/' as a group separator and would write a
// dotted key as is; keys are stored verbatim under [General].
QString standardPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/Brisvane/Brisvane.conf");
}

// Booleans arrive from INI files as text ("true", "1", ...), from setBool as bool.
std::optional<bool> toBool(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no"))
        return false;
    return std::nullopt;
}

// The settings file holds the INI text QSettings writes. The text is made
// and parsed through a QSettings over a private temporary file in the
// runtime folder (memory on a desktop, so apart from the disk that may be
// full), and what was made is parsed once more to be sure it is whole. The
// settings file itself is written by WholeFile, which checks every write and
// names its temporary copy in the program's own form: a QSettings over the
// settings file would leave copies named like a user's own
// ("Brisvane.conf.AbCdEf") when killed mid-write.
bool writeAll(QIODevice& device, const QByteArray& bytes)
{
    if (device.write(bytes) != bytes.size())
        return false;
    auto* file = qobject_cast<QFileDevice*>(&device);
    return !file || file->flush();
}

QString scratchFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QDir::tempPath();
    return folder;
}

// What the scratch copies stand for; their names are temporary names of it.
QString scratchName()
{
    return QStringLiteral("brisvane-settings.conf");
}

QString scratchTemplate()
{
    return scratchFolder() + QLatin1Char('/') + StaleFiles::temporaryName(scratchName());
}

enum class Parse { whole, partly, failed };

// Parses INI text through a QSettings over a new temporary file (a new path
// each time, so QSettings' cache of parsed files never answers instead).
// `partly`: QSettings found lines it could not read, and `map` holds the rest.
Parse parseIni(const QByteArray& text, QSettings::SettingsMap& map)
{
    QTemporaryFile file(scratchTemplate());
    if (!file.open() || !writeAll(file, text))
        return Parse::failed;
    file.close();
    QSettings ini(file.fileName(), QSettings::IniFormat);
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys)
        map.insert(key, ini.value(key));
    switch (ini.status()) {
    case QSettings::NoError:
        return Parse::whole;
    case QSettings::FormatError:
        return Parse::partly;
    case QSettings::AccessError:
        break;
    }
    return Parse::failed;
}

// The text of `map`, or none when it could not be made whole.
std::optional<QByteArray> iniText(const QSettings::SettingsMap& map)
{
    QTemporaryFile file(scratchTemplate());
    if (!file.open())
        return std::nullopt;
    file.close();
    {
        QSettings ini(file.fileName(), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return std::nullopt;
    }
    const WholeFile::ReadResult made = WholeFile::read(file.fileName(), std::numeric_limits<int>::max());
    if (!made.bytes)
        return std::nullopt;
    const QByteArray& text = *made.bytes;
    QSettings::SettingsMap parsed;
    // Whole text ends its last line; a cut one lacks keys or the line end.
    if ((!map.isEmpty() && !text.endsWith('\n')) || parseIni(text, parsed) != Parse::whole
        || parsed.keys() != map.keys()) {
        return std::nullopt;
    }
    return text;
}

// What the settings file holds: nothing when there is none, none when it is
// there but cannot be read. Lines QSettings cannot read are left out, as it
// would do itself.
std::optional<QSettings::SettingsMap> readSettingsFile(const QString& path)
{
    QSettings::SettingsMap map;
    if (!QFileInfo::exists(path))
        return map;
    const WholeFile::ReadResult file = WholeFile::read(path, std::numeric_limits<int>::max());
    if (!file.bytes || parseIni(*file.bytes, map) == Parse::failed)
        return std::nullopt;
    return map;
}

void applyChange(QSettings::SettingsMap& map, const QString& key, const QVariant& value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent),
      m_filePath(QFileInfo(filePath.isEmpty() ? standardPath() : filePath).absoluteFilePath())
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    m_values = readSettingsFile(m_filePath).value_or(QSettings::SettingsMap());
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* shared = new UserDefaults();
    return *shared;
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

int UserDefaults::removeStaleScratchFiles() const
{
    // Copies in the names of earlier versions ("Brisvane.conf.AbCdEf",
    // "brisvane-settings-AbCdEf.conf") cannot be told from a user's own
    // ("Brisvane.conf.backup") and stay.
    //
    // A QSettings over a scratch copy adds its lock and, where the file
    // system has no unnamed files, its own save copy ("<name>.AbCdEf").
    const QRegularExpression scratch(StaleFiles::temporaryNames(scratchName()).pattern()
                                     + QStringLiteral("(?:\\.lock|\\.[A-Za-z0-9]{6})?"));
    const QFileInfo file(filePath());
    return StaleFiles::remove(scratchFolder(), scratch)
           + StaleFiles::remove(file.absolutePath(), StaleFiles::temporaryNames(file.fileName()));
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::raw(const QString& key) const
{
    return m_values.value(key);
}

std::optional<bool> UserDefaults::optionalBool(const QString& key) const
{
    return toBool(raw(key));
}

std::optional<qint64> UserDefaults::optionalInt(const QString& key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return n;
    // A whole number written as a double ("14.0") still reads as a number.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<double> UserDefaults::optionalDouble(const QString& key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

std::optional<QString> UserDefaults::optionalString(const QString& key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
        // A list with several entries is not a string; INI reads a
        // single-entry list back as a plain string anyway.
        const QStringList l = v.toStringList();
        if (l.size() != 1)
            return std::nullopt;
        return l.first();
    }
    if (v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> UserDefaults::optionalStringList(const QString& key) const
{
    const QVariant v = raw(key);
    if (!v.isValid()) {
        // QSettings writes an empty list as "@Invalid()", which reads back
        // as a key without a value.
        return contains(key) ? std::optional<QStringList>(QStringList()) : std::nullopt;
    }
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString) {
        // QSettings writes a one-entry list as a plain string.
        return QStringList{v.toString()};
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::optionalData(const QString& key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

bool UserDefaults::boolValue(const QString& key, bool defaultValue) const
{
    return optionalBool(key).value_or(defaultValue);
}

qint64 UserDefaults::intValue(const QString& key, qint64 defaultValue) const
{
    return optionalInt(key).value_or(defaultValue);
}

double UserDefaults::doubleValue(const QString& key, double defaultValue) const
{
    return optionalDouble(key).value_or(defaultValue);
}

QString UserDefaults::stringValue(const QString& key, const QString& defaultValue) const
{
    return optionalString(key).value_or(defaultValue);
}

QStringList UserDefaults::stringListValue(const QString& key, const QStringList& defaultValue) const
{
    return optionalStringList(key).value_or(defaultValue);
}

QByteArray UserDefaults::dataValue(const QString& key, const QByteArray& defaultValue) const
{
    return optionalData(key).value_or(defaultValue);
}

bool UserDefaults::write(const QString& key, const QVariant& value)
{
    const bool firstFailure = m_unwritten.isEmpty();
    applyChange(m_values, key, value);
    m_unwritten.append({key, value});
    const bool written = store();
    Q_EMIT valueChanged(key);
    if (!written && firstFailure) {
        Q_EMIT writeFailed(QStringLiteral("Brisvane could not save its settings to \"%1\". Changes apply until "
                                          "Brisvane quits, and are saved once the file can be written again.")
                               .arg(m_filePath));
    }
    return written;
}

bool UserDefaults::store()
{
    // The lock QSettings takes too, so that a running instance of an earlier
    // version and this one do not write at once.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMilliseconds))
        return false;
    // Changes another instance made since this one last read stay, with this
    // object's own over them. A file that cannot be read is not written over.
    std::optional<QSettings::SettingsMap> merged = readSettingsFile(m_filePath);
    if (!merged)
        return false;
    for (const auto& [key, value] : std::as_const(m_unwritten))
        applyChange(*merged, key, value);
    const std::optional<QByteArray> text = iniText(*merged);
    if (!text || !WholeFile::write(m_filePath, *text))
        return false;
    m_values = *merged;
    m_unwritten.clear();
    return true;
}

bool UserDefaults::setBool(const QString& key, bool value) { return write(key, value); }
bool UserDefaults::setInt(const QString& key, qint64 value) { return write(key, value); }
bool UserDefaults::setDouble(const QString& key, double value) { return write(key, value); }
bool UserDefaults::setString(const QString& key, const QString& value) { return write(key, value); }
bool UserDefaults::setData(const QString& key, const QByteArray& value) { return write(key, value); }

bool UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    // Stored as a variant list so that a one-entry list stays a list.
    QVariantList list;
    for (const QString& s : value)
        list.append(s);
    return write(key, list);
}

bool UserDefaults::remove(const QString& key)
{
    return write(key, QVariant());
}

void UserDefaults::sync()
{
    if (!m_unwritten.isEmpty()) {
        store();
        return;
    }
    if (std::optional<QSettings::SettingsMap> values = readSettingsFile(m_filePath))
        m_values = std::move(*values);
}
