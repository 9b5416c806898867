#include "platform/UserDefaults.h"

#include "platform/IniCodec.h"
#include "platform/PrivateFiles.h"
#include "platform/StaleFiles.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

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

// Earlier versions parsed and made the settings text through QSettings over
// scratch copies in the runtime folder; what a killed run of theirs left
// there is still cleaned up at start.
QString scratchFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QDir::tempPath();
    return folder;
}

// What the scratch copies stood for; their names are temporary names of it.
QString scratchName()
{
    return QStringLiteral("brisvane-settings.conf");
}

// The settings file is read whole; no settings file comes near this size.
constexpr qint64 maximumFileBytes = std::numeric_limits<int>::max();

// The text of the settings file: empty when there is none, none when it is
// there but cannot be read (it is then never written over).
std::optional<QByteArray> readSettingsFile(const QString& path, QString* reason = nullptr)
{
    if (!QFileInfo::exists(path))
        return QByteArray();
    WholeFile::ReadResult file = WholeFile::read(path, maximumFileBytes);
    if (!file.bytes && reason)
        *reason = file.tooLarge ? QStringLiteral("the file is too large") : file.error;
    return std::move(file.bytes);
}

// A list of text as it reads from the file. Lists are written as plain
// text: nothing for an empty list, the entry itself for one, entries
// between commas for more. Earlier versions wrote an empty list as
// "@Invalid()" (a key without a value) and a one-entry list as a
// "@Variant(...)" of a list.
std::optional<QStringList> stringListOf(const QVariant& v, bool present)
{
    if (!v.isValid())
        return present ? std::optional<QStringList>(QStringList()) : std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        return text.isEmpty() ? QStringList() : QStringList{text};
    }
    return std::nullopt;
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
    // The settings are the user's alone; what an earlier version left open
    // to others is narrowed.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    PrivateFiles::makeFolder(folder);
    PrivateFiles::narrow(folder);
    PrivateFiles::narrow(m_filePath);
    PrivateFiles::narrow(m_filePath + QStringLiteral(".lock"));
    if (const std::optional<QByteArray> text = readSettingsFile(m_filePath))
        m_values = IniDocument(*text).values();
    m_retry.setSingleShot(true);
    m_retry.setInterval(lockRetryMilliseconds);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_unwritten.isEmpty())
            storeAndReport();
    });
}

UserDefaults::~UserDefaults()
{
    // A last try for changes a busy lock kept back.
    QString reason;
    if (!m_unwritten.isEmpty())
        store(&reason);
}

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
    // A QSettings over a scratch copy added its lock and, where the file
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
    return stringListOf(raw(key), contains(key));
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
    if (!IniDocument::canHoldKey(key)) {
        qWarning("Settings key \"%s\" refused: the settings file cannot hold it as it is", qUtf8Printable(key));
        return false;
    }
    applyChange(m_values, key, value);
    // Only a key's last change is written: an earlier one waiting for the
    // file goes.
    m_unwritten.removeIf([&](const QPair<QString, QVariant>& change) { return change.first == key; });
    m_refused.removeIf([&](const QPair<QString, QVariant>& change) { return change.first == key; });
    m_unwritten.append({key, value});
    const bool written = storeAndReport();
    Q_EMIT valueChanged(key);
    return written;
}

bool UserDefaults::storeAndReport()
{
    QString reason;
    switch (store(&reason)) {
    case Store::written:
        m_failureReported = false;
        m_busySince.invalidate();
        m_retry.stop();
        return true;
    case Store::busy:
        // Another instance is writing: the changes go in once it is done.
        if (!m_busySince.isValid())
            m_busySince.start();
        else if (m_busySince.hasExpired(lockPatienceMilliseconds))
            reportFailure(QStringLiteral("another program keeps \"%1.lock\" locked").arg(m_filePath));
        m_retry.start();
        return false;
    case Store::failed:
        reportFailure(reason);
        return false;
    case Store::refused:
        // The file took the rest; this change is told on its own.
        m_failureReported = false;
        m_busySince.invalidate();
        m_retry.stop();
        Q_EMIT writeFailed(QStringLiteral("Brisvane could not save %1 to \"%2\": in the file as it stands, the line "
                                          "before its place goes on into the next line (it ends in a backslash or "
                                          "holds an unclosed double quote), so the file would not read it back. The "
                                          "change applies until Brisvane quits. End that line in the file, then make "
                                          "the change again.")
                               .arg(reason, m_filePath));
        return false;
    }
    return false;
}

void UserDefaults::reportFailure(const QString& reason)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    Q_EMIT writeFailed(QStringLiteral("Brisvane could not save its settings to \"%1\" (%2). Changes apply until "
                                      "Brisvane quits, and are saved once the file can be written again.")
                           .arg(m_filePath, reason));
}

UserDefaults::Store UserDefaults::store(QString* reason)
{
    // The lock QSettings takes too, so that a running instance of an earlier
    // version and this one do not write at once.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMilliseconds)) {
        if (lock.error() == QLockFile::LockFailedError)
            return Store::busy;
        *reason = QStringLiteral("its lock file \"%1\" cannot be made").arg(m_filePath + QStringLiteral(".lock"));
        return Store::failed;
    }
    // The file as it is now, with this object's changes written into it; a
    // file that cannot be read is not written over.
    const std::optional<QByteArray> text = readSettingsFile(m_filePath, reason);
    if (!text)
        return Store::failed;
    IniDocument document(*text);
    QStringList refused;
    for (const auto& [key, value] : std::as_const(m_unwritten)) {
        if (!document.set(key, value))
            refused.append(key);
    }
    if (document.text() != *text && !WholeFile::write(m_filePath, document.text(), reason))
        return Store::failed;
    // A refused change is not tried again: the file would not take it
    // until it is edited. It still reads back while the program runs.
    for (const auto& change : std::as_const(m_unwritten)) {
        if (refused.contains(change.first)) {
            m_refused.removeIf([&](const QPair<QString, QVariant>& earlier) { return earlier.first == change.first; });
            m_refused.append(change);
        }
    }
    m_unwritten.clear();
    m_values = valuesOf(document);
    if (refused.isEmpty())
        return Store::written;
    for (QString& key : refused)
        key = u'"' + key + u'"';
    *reason = refused.join(QStringLiteral(", "));
    return Store::refused;
}

QSettings::SettingsMap UserDefaults::valuesOf(const IniDocument& document) const
{
    QSettings::SettingsMap values = document.values();
    for (const auto& [key, value] : std::as_const(m_refused))
        applyChange(values, key, value);
    return values;
}

bool UserDefaults::setBool(const QString& key, bool value) { return write(key, value); }
bool UserDefaults::setInt(const QString& key, qint64 value) { return write(key, value); }
bool UserDefaults::setDouble(const QString& key, double value) { return write(key, value); }
bool UserDefaults::setString(const QString& key, const QString& value) { return write(key, value); }
bool UserDefaults::setData(const QString& key, const QByteArray& value) { return write(key, value); }

bool UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    // As plain text a person can read and edit (see stringListOf), unless
    // that would not read back as the same list (one empty entry): then as
    // a variant list, which the file holds typed.
    const QVariant plain = value.isEmpty()     ? QVariant(QString())
                           : value.size() == 1 ? QVariant(value.first())
                                               : QVariant(value);
    if (stringListOf(IniCodec::decodedValue(IniCodec::encodedValue(plain)), true) == value)
        return write(key, plain);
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
        storeAndReport();
        return;
    }
    if (const std::optional<QByteArray> text = readSettingsFile(m_filePath))
        m_values = valuesOf(IniDocument(*text));
}
