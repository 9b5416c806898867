#include "platform/WholeFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <limits>

#include <unistd.h>

namespace {

// What the disk calls of one write saw, in order: each call, and for the
// data sync the file it synced and what the target held at that moment.
struct DiskLog
{
    QStringList calls;
    QString syncedFile;
    QByteArray targetAtSync;
    QString target;
    int failSyncWith = 0;
};
DiskLog* diskLog = nullptr;

QString pathOfDescriptor(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

int loggedSyncData(int fd)
{
    diskLog->calls.append(QStringLiteral("sync data"));
    diskLog->syncedFile = pathOfDescriptor(fd);
    diskLog->targetAtSync = WholeFile::read(diskLog->target, 1000).bytes.value_or("<none>");
    if (diskLog->failSyncWith != 0) {
        errno = diskLog->failSyncWith;
        return -1;
    }
    return WholeFile::systemDiskCalls().syncData(fd);
}

int loggedRename(const char* from, const char* to)
{
    diskLog->calls.append(QStringLiteral("rename"));
    return WholeFile::systemDiskCalls().rename(from, to);
}

int loggedSyncFolder(int fd)
{
    diskLog->calls.append(QStringLiteral("sync folder ") + pathOfDescriptor(fd));
    return WholeFile::systemDiskCalls().syncFolder(fd);
}

// Logs the disk calls of the writes made while it lives.
class LoggedDiskCalls
{
public:
    explicit LoggedDiskCalls(DiskLog& log)
        : m_previous(WholeFile::setDiskCalls({loggedSyncData, loggedRename, loggedSyncFolder}))
    {
        diskLog = &log;
    }
    ~LoggedDiskCalls()
    {
        WholeFile::setDiskCalls(m_previous);
        diskLog = nullptr;
    }

private:
    WholeFile::DiskCalls m_previous;
};

} // namespace

// A whole-file write replaces the file in one piece, keeps what the old file
// had (its permissions, a link to it) and leaves no temporary copy behind,
// whether it succeeds or fails.
class WholeFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesTheFileWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("new file") << QStringLiteral("new");
        QTest::newRow("new file the user picked") << QStringLiteral("picked");
        QTest::newRow("private file") << QStringLiteral("private");
        QTest::newRow("file others may read") << QStringLiteral("shared");
        QTest::newRow("link to a file elsewhere") << QStringLiteral("link");
    }

    void replacesTheFileWhole()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("list.json"));
        const QString target = kind == QLatin1String("link") ? elsewhere.filePath(QStringLiteral("real.json")) : path;
        // What a file made new here gets, whatever the umask.
        QFile probe(dir.filePath(QStringLiteral("probe")));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.close();
        const QFileDevice::Permissions ownerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        // A file of the program's own is the user's alone; one the user
        // picked gets what any new file gets.
        QFileDevice::Permissions expected = kind == QLatin1String("picked") ? probe.permissions() : ownerOnly;
        QVERIFY(probe.remove());
        if (kind != QLatin1String("new") && kind != QLatin1String("picked")) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            if (kind == QLatin1String("shared"))
                expected |= QFileDevice::ReadGroup | QFileDevice::ReadOther;
            QVERIFY(old.setPermissions(expected));
        }
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));

        QString error;
        QVERIFY2(WholeFile::write(path, "new bytes", &error,
                                  kind == QLatin1String("picked") ? WholeFile::NewFile::asUmaskAllows
                                                                  : WholeFile::NewFile::privateToUser),
                 qPrintable(error));
        QCOMPARE(WholeFile::read(path, 100).bytes, std::optional<QByteArray>("new bytes"));
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("link"));
        QCOMPARE(QFileInfo(target).permissions(), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("list.json")});
        if (kind == QLatin1String("link")) {
            QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{QStringLiteral("real.json")});
        }
    }

    // The new bytes are on the disk before they take the old file's place,
    // and the folder is synced after the rename; a sync that fails leaves
    // the old file as it was, and a file system that cannot sync at all
    // does not stop the write.
    void syncsBeforeItRenames_data()
    {
        QTest::addColumn<int>("syncError");
        QTest::newRow("sync succeeds") << 0;
        QTest::newRow("sync fails (I/O error)") << EIO;
        QTest::newRow("sync fails (disk full)") << ENOSPC;
        QTest::newRow("file system cannot sync") << EINVAL;
    }

    void syncsBeforeItRenames()
    {
        QFETCH(int, syncError);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        QVERIFY(WholeFile::write(path, "old"));
        DiskLog log;
        log.target = path;
        log.failSyncWith = syncError;
        QString error;
        bool written = false;
        {
            LoggedDiskCalls logged(log);
            written = WholeFile::write(path, "new", &error);
        }
        QCOMPARE(log.targetAtSync, QByteArray("old"));
        QCOMPARE(QFileInfo(log.syncedFile).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY2(QFileInfo(log.syncedFile).fileName().startsWith(QStringLiteral(".Brisvane.conf.brisvane-tmp-")),
                 qPrintable(log.syncedFile));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("Brisvane.conf")});
        if (syncError == 0 || syncError == EINVAL) {
            QVERIFY2(written, qPrintable(error));
            QCOMPARE(log.calls, (QStringList{QStringLiteral("sync data"), QStringLiteral("rename"),
                                             QStringLiteral("sync folder ") + QFileInfo(path).absolutePath()}));
            QCOMPARE(WholeFile::read(path, 100).bytes, std::optional<QByteArray>("new"));
        } else {
            QVERIFY(!written);
            QCOMPARE(error, qt_error_string(syncError));
            QCOMPARE(log.calls, QStringList{QStringLiteral("sync data")});
            QCOMPARE(WholeFile::read(path, 100).bytes, std::optional<QByteArray>("old"));
        }
    }

    // A bounded read takes memory by what the file holds and refuses what
    // is larger than the limit, also a file with no size of its own that
    // turns out larger while it is read.
    void boundedReads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("tooLarge");
        const QString file = QDir::tempPath() + QStringLiteral("/brisvane-wholefile-read.txt");
        QTest::newRow("within the limit") << file << qint64(1000) << false;
        QTest::newRow("exactly the limit") << file << qint64(700) << false;
        QTest::newRow("one byte over") << file << qint64(699) << true;
        QTest::newRow("no limit to speak of") << file << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("sizeless file within") << QStringLiteral("/proc/self/status") << qint64(1 << 20) << false;
        QTest::newRow("sizeless file over") << QStringLiteral("/proc/self/status") << qint64(64) << true;
        QTest::newRow("sizeless file, no limit") << QStringLiteral("/proc/self/status") << std::numeric_limits<qint64>::max()
                                                 << false;
    }

    void boundedReads()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(bool, tooLarge);
        const QByteArray content(700, 'x');
        if (!path.startsWith(QStringLiteral("/proc")))
            QVERIFY(WholeFile::write(path, content));
        const WholeFile::ReadResult read = WholeFile::read(path, limit);
        if (!path.startsWith(QStringLiteral("/proc")))
            QFile::remove(path);
        QCOMPARE(read.tooLarge, tooLarge);
        QCOMPARE(read.bytes.has_value(), !tooLarge);
        QVERIFY(read.error.isEmpty());
        if (read.bytes && !path.startsWith(QStringLiteral("/proc")))
            QCOMPARE(*read.bytes, content);
        if (read.bytes && path.startsWith(QStringLiteral("/proc")))
            QVERIFY(read.bytes->startsWith("Name:"));
    }

    void failedWriteLeavesNothing()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!WholeFile::write(dir.filePath(QStringLiteral("missing/list.json")), "bytes", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

BRISVANE_TEST_MAIN(WholeFileTest)
#include "tst_wholefile.moc"
