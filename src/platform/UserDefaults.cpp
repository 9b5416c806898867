#include "platform/UserDefaults.h"

#include "platform/StaleFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>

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

// The INI text QSettings writes, with the checks its own INI writing lacks:
// on a full disk QSettings takes a short write for success and puts the cut
// file in place of the old one. This format makes and parses the same text
// through a QSettings over a private temporary file in the runtime folder
// (memory on a desktop, so apart from the disk that may be full), parses
// what it made once more to be sure it is whole, and checks every write to
// the real file; a false answer makes QSettings keep the old file and report
// AccessError.
QByteArray readBack(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

QString scratchTemplate()
{
    return scratchFolder() + QStringLiteral("/brisvane-settings-XXXXXX.conf");
}

// Parses INI text through a QSettings over a new temporary file (a new path
// each time, so QSettings' cache of parsed files never answers instead).
bool parseIni(const QByteArray& text, QSettings::SettingsMap& map)
{
    QTemporaryFile file(scratchTemplate());
    if (!file.open() || !writeAll(file, text))
        return false;
    file.close();
    QSettings ini(file.fileName(), QSettings::IniFormat);
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys)
        map.insert(key, ini.value(key));
    return ini.status() == QSettings::NoError;
}

bool readCheckedIni(QIODevice& device, QSettings::SettingsMap& map)
{
    return parseIni(device.readAll(), map);
}

bool writeCheckedIni(QIODevice& device, const QSettings::SettingsMap& map)
{
    QTemporaryFile file(scratchTemplate());
    if (!file.open())
        return false;
    file.close();
    {
        QSettings ini(file.fileName(), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    const QByteArray text = readBack(file.fileName());
    QSettings::SettingsMap parsed;
    // Whole text ends its last line; a cut one lacks keys or the line end.
    if ((!map.isEmpty() && !text.endsWith('\n')) || !parseIni(text, parsed) || parsed.keys() != map.keys())
        return false;
    return writeAll(device, text);
}

QSettings::Format checkedIniFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readCheckedIni, writeCheckedIni);
    return format;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
{
    const QString path = filePath.isEmpty() ? standardPath() : filePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, checkedIniFormat());
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* shared = new UserDefaults();
    return *shared;
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

int UserDefaults::removeStaleScratchFiles() const
{
    // QTemporaryFile fills the six X of the template with letters and digits.
    static const QRegularExpression scratch(QStringLiteral("brisvane-settings-[A-Za-z0-9]{6}\\.conf"));
    const QFileInfo file(filePath());
    return StaleFiles::remove(scratchFolder(), scratch)
           + StaleFiles::remove(file.absolutePath(), StaleFiles::saveFileCopies(file.fileName()));
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant UserDefaults::raw(const QString& key) const
{
    return m_settings->value(key);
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
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString) {
        // QSettings writes an empty list as "@Invalid()" and a one-entry list
        // as a plain string.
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
    if (m_settings->status() != QSettings::NoError) {
        // QSettings keeps its first error for good: start again over the
        // file and carry over the changes it has not taken yet.
        const QString path = m_settings->fileName();
        m_settings = std::make_unique<QSettings>(path, checkedIniFormat());
        for (const auto& [unwrittenKey, unwrittenValue] : std::as_const(m_unwritten)) {
            if (unwrittenValue.isValid())
                m_settings->setValue(unwrittenKey, unwrittenValue);
            else
                m_settings->remove(unwrittenKey);
        }
    }
    if (value.isValid())
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
    m_settings->sync();
    // A file that could not be parsed when read (FormatError) is still
    // written over; only a failed write counts.
    const bool written = m_settings->status() != QSettings::AccessError;
    const bool firstFailure = !written && m_unwritten.isEmpty();
    if (written)
        m_unwritten.clear();
    else
        m_unwritten.append({key, value});
    Q_EMIT valueChanged(key);
    if (firstFailure) {
        Q_EMIT writeFailed(QStringLiteral("Brisvane could not save its settings to \"%1\". Changes apply until "
                                          "Brisvane quits, and are saved once the file can be written again.")
                               .arg(m_settings->fileName()));
    }
    return written;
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
    m_settings->sync();
}
