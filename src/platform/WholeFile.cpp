#include "platform/WholeFile.h"

#include "platform/PrivateFiles.h"
#include "platform/StaleFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

WholeFile::DiskCalls& diskCalls()
{
    static WholeFile::DiskCalls calls = WholeFile::systemDiskCalls();
    return calls;
}

// Syncs the folder that holds `path`, so that a rename in it lasts. File
// systems that cannot sync a folder say so; the rename is made either way.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    diskCalls().syncFolder(fd);
    ::close(fd);
}

} // namespace

WholeFile::DiskCalls WholeFile::systemDiskCalls()
{
    return {::fdatasync, ::rename, ::fsync};
}

WholeFile::DiskCalls WholeFile::setDiskCalls(const DiskCalls& calls)
{
    const DiskCalls previous = diskCalls();
    diskCalls() = calls;
    return previous;
}

WholeFile::ReadResult WholeFile::read(const QString& path, qint64 maximumBytes)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The size the file says it has decides the memory taken; a file with
    // no size (a pipe, /proc) grows its buffer as it is read.
    const qint64 size = file.size();
    if (size > maximumBytes) {
        result.tooLarge = true;
        return result;
    }
    QByteArray bytes;
    bytes.reserve(size);
    char chunk[64 * 1024];
    for (;;) {
        // One byte more than allowed tells a file that grew too large.
        const qint64 room = maximumBytes - bytes.size();
        const qint64 want = room < qint64(sizeof chunk) ? room + 1 : qint64(sizeof chunk);
        const qint64 got = file.read(chunk, want);
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        if (got > room) {
            result.tooLarge = true;
            return result;
        }
        bytes.append(chunk, got);
    }
    result.bytes = std::move(bytes);
    return result;
}

bool WholeFile::write(const QString& path, const QByteArray& bytes, QString* error, NewFile newFile)
{
    // A link is followed, so that the file it points to gets the new bytes
    // and the link stays.
    QFileInfo target(path);
    for (int depth = 0; depth < 32 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString finalPath = target.absoluteFilePath();

    // The new bytes go to a temporary file of the program's own form beside
    // the target (see StaleFiles), then take the target's place in one
    // rename: a reader sees the old file or the new one, never a part.
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(target.absolutePath() + QLatin1Char('/') + StaleFiles::randomTemporaryName(target.fileName()));
        // Made new, with its permissions from the start.
        const QFileDevice::Permissions permissions = newFile == NewFile::privateToUser
            ? PrivateFiles::filePermissions
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                  | QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, permissions)
            && !QFileInfo::exists(file.fileName())) {
            break;
        }
    }
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        if (file.isOpen()) {
            file.close();
            file.remove();
        }
        return false;
    };
    if (!file.isOpen())
        return fail(file.errorString());
    if (target.exists())
        file.setPermissions(target.permissions());
    // Written here rather than through QFile, which leaves no reason when a
    // write comes up short (a full disk): the system says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.constData() + done,
                                  size_t(std::min<qsizetype>(bytes.size() - done, qsizetype(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(qt_error_string(n < 0 ? errno : EIO));
        done += n;
    }
    // The bytes reach the disk before the name does: without this, some file
    // systems (XFS; ext4 mounted with noauto_da_alloc) can show an empty file
    // after a power cut.
    // A file system that cannot sync at all says EINVAL; the bytes are then
    // as safe as it makes them, and the write goes on.
    if (diskCalls().syncData(file.handle()) != 0 && errno != EINVAL)
        return fail(qt_error_string(errno));
    const QByteArray from = QFile::encodeName(file.fileName());
    if (diskCalls().rename(from.constData(), QFile::encodeName(finalPath).constData()) != 0)
        return fail(qt_error_string(errno));
    file.close();
    syncFolderOf(finalPath);
    return true;
}
