#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs mounted on a fresh folder, for tests of what a full disk
// does to our files. Mounting needs root; without it, or where the kernel
// refuses, isMounted() is false and skipReason() says why. The destructor
// unmounts it (lazily if it is still busy) and removes the folder.
//
//     SmallTmpfs disk(256 * 1024);
//     if (!disk.isMounted()) QSKIP(qPrintable(disk.skipReason()));
//     ... write files under disk.path() ...
//     QVERIFY(disk.fill(4096));   // one page left: a larger write is cut
//     ... a write must now fail and leave the old file as it was ...
//     disk.release();             // room again
class SmallTmpfs
{
public:
    explicit SmallTmpfs(qint64 sizeBytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }

    // Fills the file system with a filler file until only `leaveBytes`
    // (rounded to whole pages) are free.
    bool fill(qint64 leaveBytes = 0);
    // Removes the filler.
    void release();
    // Bytes still free.
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};
