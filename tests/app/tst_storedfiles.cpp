/*
 * Checks the permissions of everything the program stores under the XDG config and data folders,
 * which are redirected to a temporary root with the umask set to 022. One row starts clean. The
 * other row first lays down settings, a key list, a leftover unreadable key list and a database,
 * with files at 0644 and folders at 0755. The program then writes a setting, boots and saves a
 * snippet, and adds an SSH key. After that, SQLite's journal mode is read during a transaction,
 * and every entry in both folders is walked; any folder not 0700 or file not 0600 is listed in the
 * failure message.
 */
#include "app/AppBootstrapper.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// lstat reports a symlink's own bits rather than its target's, and the mask keeps the permission,
// setuid, setgid and sticky bits. A failed lstat gives 07777, which equals neither 0700 nor 0600,
// so a missing path counts as wrong.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(07777);
}

void writeOpenFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Sets 0644 explicitly instead of relying on the umask to produce it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
}

// Points the XDG folders at a fresh place for one test, and back after it.
class XdgFolders
{
public:
    // Saves the current values so the destructor can write them back.
    explicit XdgFolders(const QString& root)
        : m_config(qgetenv("XDG_CONFIG_HOME")), m_data(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    }
    ~XdgFolders()
    {
        qputenv("XDG_CONFIG_HOME", m_config);
        qputenv("XDG_DATA_HOME", m_data);
    }

private:
    QByteArray m_config;
    QByteArray m_data;
};

// The umask most desktops run with, for one test.
class UsualUmask
{
public:
    // umask returns the previous mask, which is restored on destruction. With 022, new files come
    // out 0644 and folders 0755, so 0600 and 0700 appear only if the program sets them itself.
    UsualUmask() : m_previous(::umask(022)) {}
    ~UsualUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

// What the program stores (the settings, the connection database and its
// journal, the key list, and their folders) is the user's alone: folders
// 0700 and files 0600, after a fresh start and after a start over the files
// an earlier version left open to every local user.
class StoredFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("earlierFiles");
        QTest::newRow("fresh start") << false;
        QTest::newRow("start over files others may read") << true;
    }

    void storedFilesAreTheUsersAlone()
    {
        QFETCH(bool, earlierFiles);
        const UsualUmask umask;
        QTemporaryDir root;
        const XdgFolders xdg(root.path());
        const QString configFolder = root.filePath(QStringLiteral("config/Brisvane"));
        const QString dataFolder = root.filePath(QStringLiteral("data/Brisvane"));
        const QString settingsPath = configFolder + QStringLiteral("/Brisvane.conf");
        const QString storePath = ObjectStore::defaultFilePath();
        // Confirms that the store's default path follows the redirected XDG_DATA_HOME before
        // anything is written.
        QCOMPARE(QFileInfo(storePath).absolutePath(), dataFolder);

        if (earlierFiles) {
            // As an earlier version left them: 0755 folders, 0644 files.
            QVERIFY(QDir().mkpath(configFolder) && QDir().mkpath(dataFolder));
            writeOpenFile(settingsPath, "[General]\ntermFontSize=13\n");
            writeOpenFile(dataFolder + QStringLiteral("/ssh_keys.json"), "[]");
            // A leftover copy beside the key list; the walk checks it like any other entry.
            writeOpenFile(dataFolder + QStringLiteral("/ssh_keys.json.unreadable-20260101T000000Z"), "[{");
            {
                // Scoped so the store is closed before its mode is loosened below.
                ObjectStore earlier(storePath, AppBootstrapper::schema());
                earlier.open();
            }
            QVERIFY(::chmod(QFile::encodeName(storePath).constData(), 0644) == 0);
            for (const QString& folder : {configFolder, dataFolder})
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }

        // A start: the settings, the store with a snippet saved, the key list.
        UserDefaults defaults;
        // Shows that the default settings path also follows XDG_CONFIG_HOME.
        QCOMPARE(defaults.filePath(), settingsPath);
        QVERIFY(defaults.setInt(QStringLiteral("termFontSize"), 14));
        AppBootstrapper bootstrapper(defaults);
        bootstrapper.start();
        QTRY_VERIFY_WITH_TIMEOUT(bootstrapper.isReady(), 10000);
        QVERIFY(bootstrapper.snippetsStore()->addSnippet(QStringLiteral("uptime"), QStringLiteral("uptime"), {}));
        // A fresh UUID in the service name keeps this run's keychain entries apart from any other
        // run's.
        KeychainService keychain(QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128));
        {
            // Scoped so the key store is destroyed once the add has finished.
            SSHKeyStore keys(keychain);
            keys.add(SSHKey(QStringLiteral("work"), SSHKey::KeyType::ed25519, QStringLiteral("tag"), false))
                .waitForFinished();
        }

        // SQLite makes its journal itself, with the store's permissions.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // An open write transaction with a schema change makes SQLite create a rollback journal
        // beside the store; its mode is read before the rollback ends the transaction.
        QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE; CREATE TABLE probe (x)", nullptr, nullptr, nullptr), SQLITE_OK);
        const mode_t journalMode = modeOf(storePath + QStringLiteral("-journal"));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        QCOMPARE(journalMode, mode_t(0600));

        QStringList seen;
        QStringList open;
        for (const QString& folder : {configFolder, dataFolder}) {
            if (modeOf(folder) != 0700)
                open.append(QStringLiteral("%1 %2").arg(folder).arg(modeOf(folder), 0, 8));
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                seen.append(QFileInfo(path).fileName());
                // Every folder inside must be 0700 and every file 0600, whatever its name.
                const mode_t expected = QFileInfo(path).isDir() ? 0700 : 0600;
                if (modeOf(path) != expected)
                    open.append(QStringLiteral("%1 %2").arg(path).arg(modeOf(path), 0, 8));
            }
        }
        // The folders a fresh start made above its own are the user's too.
        if (!earlierFiles) {
            for (const QString& folder : {root.filePath(QStringLiteral("config")), root.filePath(QStringLiteral("data"))}) {
                if (modeOf(folder) != 0700)
                    open.append(QStringLiteral("%1 %2").arg(folder).arg(modeOf(folder), 0, 8));
            }
        }
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QStringLiteral(", "))));
        // Without these names the walk could pass by finding nothing; if one is absent, the
        // failure prints the list of names seen.
        for (const char* name : {"Brisvane.conf", "Brisvane.sqlite", "ssh_keys.json"})
            QVERIFY2(seen.contains(QLatin1String(name)), qPrintable(seen.join(QStringLiteral(", "))));
    }
};

BRISVANE_TEST_MAIN(StoredFilesTest)
#include "tst_storedfiles.moc"
