/*
 * Runs command-line tools as subprocesses for keyring tests: dbus-send to see whether a Secret
 * Service owns its bus name, secret-tool searches to count stored items or read their labels, and
 * ssh-keygen to make key files. Each tool runs synchronously through QProcess with a timeout and
 * is killed when it overruns. The counting helpers return -1 when the search itself failed, so a
 * caller can tell a failure from zero items.
 */
#include "support/KeyringFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

namespace KeyringFixture {

bool secretServiceAvailable(QString* why)
{
    // Without a session bus address there is no bus to ask, so no process is started.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (why)
            *why = QStringLiteral("no session bus (run the tests through scripts/test)");
        return false;
    }
    QProcess process;
    process.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        if (why)
            *why = QStringLiteral("dbus-send did not finish");
        return false;
    }
    // NameHasOwner's reply contains "boolean true" only when the name is owned; a dbus-send that
    // failed prints no such text and so counts as unavailable.
    const bool owned = process.readAllStandardOutput().contains("boolean true");
    if (!owned && why)
        *why = QStringLiteral("no Secret Service on the session bus (run through scripts/test)");
    return owned;
}

QString uniqueAccount(const QString& prefix)
{
    // Gives, for example, "prefix.", then a hyphenated UUID without braces.
    return prefix + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

// The output of `secret-tool search --all` for the program's items with the
// attributes; empty when it failed. It holds the secrets: never print it.
QByteArray searchItems(const QStringList& attributes)
{
    QProcess process;
    // The schema attribute limits the search to the program's items; the caller's attributes
    // follow as name/value pairs.
    process.start(QStringLiteral("secret-tool"),
                  QStringList{QStringLiteral("search"), QStringLiteral("--all"),
                              QStringLiteral("xdg:schema"), QStringLiteral("com.brisvane.Keychain")}
                      + attributes);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        // Empty only on timeout: the success path appends a newline, so a search with no matches
        // (exit 1, no output) is still non-empty and counts as 0.
        return QByteArray();
    }
    // secret-tool exits 1 when nothing matches.
    return process.readAllStandardOutput() + "\n";
}

int countItems(const QStringList& attributes)
{
    const QByteArray output = searchItems(attributes);
    if (output.isEmpty())
        return -1;
    // Only the item lines are counted, nothing is printed.
    int count = 0;
    for (const QByteArray& line : output.split('\n')) {
        // Each item in the search output starts with a line beginning "[/"; its attribute lines do
        // not.
        if (line.startsWith("[/"))
            ++count;
    }
    return count;
}

} // namespace

int secretToolGroupCount(const QString& accessGroup)
{
    return countItems({QStringLiteral("accessGroup"), accessGroup});
}

int secretToolCount(const QString& account, bool synchronizable)
{
    // The synchronizable attribute is stored as the text "true" or "false", so it is matched as
    // text.
    return countItems({QStringLiteral("account"), account, QStringLiteral("synchronizable"),
                       synchronizable ? QStringLiteral("true") : QStringLiteral("false")});
}

QStringList secretToolLabels(const QString& account, bool synchronizable)
{
    const QByteArray output =
        searchItems({QStringLiteral("account"), account, QStringLiteral("synchronizable"),
                     synchronizable ? QStringLiteral("true") : QStringLiteral("false")});
    QStringList labels;
    for (const QByteArray& line : output.split('\n')) {
        // "label = " is eight characters, so mid(8) leaves the label itself; when the search
        // failed, the output is empty and so is the list.
        if (line.startsWith("label = "))
            labels.append(QString::fromUtf8(line.mid(8)));
    }
    return labels;
}

QString generatePrivateKey(const QString& directory, const QStringList& extraArgs,
                           const QString& passphrase)
{
    // Id128 gives 32 hex digits without braces or hyphens, so the file name holds no special
    // characters.
    const QString path =
        QDir(directory).filePath(QStringLiteral("key-") + QUuid::createUuid().toString(QUuid::Id128));
    QProcess process;
    // Quiet mode, output path, passphrase (-N) and comment (-C); the caller's arguments for type
    // and format are appended after them.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-f"), path, QStringLiteral("-N"),
                     passphrase, QStringLiteral("-C"), QStringLiteral("test key")};
    args += extraArgs;
    process.start(QStringLiteral("ssh-keygen"), args);
    // A timeout or a non-zero exit gives an empty string.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Returns the private key file's text; ssh-keygen also writes the public key next to it, at
    // the same path with ".pub".
    return QString::fromUtf8(file.readAll());
}

} // namespace KeyringFixture
