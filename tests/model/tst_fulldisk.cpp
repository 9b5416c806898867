// A full disk: the key list and the settings file are replaced whole or left
// as they were, and the failure reaches the caller with the system's reason.

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "support/KeyringFixture.h"
#include "support/SmallTmpfs.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>

using KeyringFixture::failureOf;
using KeyType = SSHKey::KeyType;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class FullDiskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyListKeepsItsKeys()
    {
        SmallTmpfs disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        KeychainService keychain(QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128));
        const QString folder = disk.path() + QStringLiteral("/Brisvane");
        QList<SSHKey> kept;
        {
            SSHKeyStore store(keychain, folder);
            for (int i = 0; i < 3; ++i) {
                // Long names: the list is larger than the room left below.
                const SSHKey key(QStringLiteral("key %1 ").arg(i) + QString(3000, QLatin1Char('n')), KeyType::ed25519,
                                 QStringLiteral("tag-%1").arg(i), false);
                store.add(key).waitForFinished();
                kept.append(key);
            }
        }
        const QString path = folder + QStringLiteral("/ssh_keys.json");
        const QByteArray before = contents(path);
        QVERIFY(before.contains("key 2"));
        QVERIFY(before.size() > 8192);

        QVERIFY(disk.fill(4096));
        {
            SSHKeyStore store(keychain, folder);
            const auto added = failureOf<SSHKeyStoreError>(
                store.add(SSHKey(QStringLiteral("one too many"), KeyType::rsa, QStringLiteral("t"), false)));
            QVERIFY(added);
            QCOMPARE(added->kind(), SSHKeyStoreError::Kind::fileWriteFailed);
            // The system's reason, and the file it was writing.
            QVERIFY2(added->description().startsWith(QStringLiteral("The key list could not be saved: "))
                         && added->description().contains(folder + QStringLiteral("/ssh_keys.json"))
                         && added->description().contains(qt_error_string(ENOSPC)),
                     qPrintable(added->description()));
            const auto deleted = failureOf<SSHKeyStoreError>(store.deleteKey(kept.first().id()));
            QVERIFY(deleted);
            QCOMPARE(store.keys().result().size(), qsizetype(3));
        }
        QCOMPARE(contents(path), before);
        // The failed writes took their temporary copies with them.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ssh_keys.json")});

        disk.release();
        SSHKeyStore reopened(keychain, folder);
        QCOMPARE(reopened.keys().result().size(), 3);
        QVERIFY(reopened.keys().result().first().name().startsWith(QStringLiteral("key 0")));
    }

    void settingsFileKeepsItsSettings()
    {
        SmallTmpfs disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.path() + QStringLiteral("/Brisvane.conf");
        {
            UserDefaults defaults(path);
            QVERIFY(defaults.setDouble(QStringLiteral("termFontSize"), 15));
            QVERIFY(defaults.setString(QStringLiteral("selectedThemeID"), QStringLiteral("custom-1")));
            // A value long enough that a cut file would lose part of it.
            QVERIFY(defaults.setData(QStringLiteral("customThemes"), QByteArray(9000, 'c')));
        }
        const QByteArray before = contents(path);
        QVERIFY(before.size() > 9000);

        QVERIFY(disk.fill(4096));
        {
            UserDefaults defaults(path);
            ThemeStore themes(defaults);
            QSignalSpy told(&defaults, &UserDefaults::writeFailed);
            // Ctrl+= on a full disk.
            themes.setFontSize(16);
            QCOMPARE(told.size(), 1);
            QVERIFY(!defaults.setString(QStringLiteral("selectedThemeID"), QStringLiteral("other")));
            // Said once for the run of failures, with the file's name.
            QCOMPARE(told.size(), 1);
            const QString message = told.first().first().toString();
            QVERIFY2(message.contains(path) && message.contains(qt_error_string(ENOSPC)), qPrintable(message));
            // The change still reads back while the program runs.
            QCOMPARE(defaults.doubleValue(QStringLiteral("termFontSize")), 16.0);
        }
        QCOMPARE(contents(path), before);
        // Beside the filler, only the file itself: no temporary copy, no lock.
        QCOMPARE(QDir(disk.path()).entryList({QStringLiteral("*Brisvane.conf*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Brisvane.conf")});

        // Read as the next start would.
        disk.release();
        const QString nextStart = disk.path() + QStringLiteral("/next-start.conf");
        QVERIFY(QFile::copy(path, nextStart));
        UserDefaults reopened(nextStart);
        QCOMPARE(reopened.doubleValue(QStringLiteral("termFontSize")), 15.0);
        QCOMPARE(reopened.stringValue(QStringLiteral("selectedThemeID")), QStringLiteral("custom-1"));
        QCOMPARE(reopened.dataValue(QStringLiteral("customThemes")), QByteArray(9000, 'c'));
        // With room again, writes are taken.
        QVERIFY(reopened.setString(QStringLiteral("selectedThemeID"), QStringLiteral("custom-2")));
    }
};

BRISVANE_TEST_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
