/*
 * Mounts a tmpfs of a given size on a temporary folder by running mount and umount as child tools.
 * The constructor mounts only as root with a valid folder and records a reason otherwise. fill,
 * release and freeBytes work on one filler file and on statvfs of that folder.
 */
#include "support/SmallTmpfs.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char* const fillerName = "/.filler";

// Answers -1 when the tool does not start within 5 s, does not end within 15 s (it is then killed)
// or crashes; its merged output is never read.
int run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

SmallTmpfs::SmallTmpfs(qint64 sizeBytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting a small tmpfs needs root");
        return;
    }
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder to mount on");
        return;
    }
    m_mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1,mode=0700").arg(sizeBytes),
                                              QStringLiteral("brisvane-test"), m_dir.path()})
        == 0;
    if (!m_mounted)
        m_skipReason = QStringLiteral("a tmpfs could not be mounted here");
}

SmallTmpfs::~SmallTmpfs()
{
    if (!m_mounted)
        return;
    // A busy mount, such as a file still open under it, makes the plain umount fail; the lazy one
    // detaches it anyway.
    if (run(QStringLiteral("umount"), {m_dir.path()}) != 0)
        run(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    // QTemporaryDir removes the folder, now empty.
}

bool SmallTmpfs::fill(qint64 leaveBytes)
{
    if (!m_mounted)
        return false;
    QFile filler(m_dir.path() + QLatin1String(fillerName));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Large pieces first, then single bytes, until the kernel takes no more.
    for (qint64 piece : {qint64(64 * 1024), qint64(4096), qint64(1)}) {
        const QByteArray bytes(int(piece), 'x');
        for (int i = 0; i < 100000 && filler.write(bytes) == piece; ++i) {
        }
    }
    if (freeBytes() != 0)
        return false;
    // Shrinking the file by leaveBytes gives that room back: with 4096, one page comes free, and
    // this is checked again after close.
    if (leaveBytes > 0 && !filler.resize(std::max<qint64>(0, filler.size() - leaveBytes)))
        return false;
    filler.close();
    return freeBytes() >= leaveBytes;
}

void SmallTmpfs::release()
{
    QFile::remove(m_dir.path() + QLatin1String(fillerName));
}

qint64 SmallTmpfs::freeBytes() const
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
