#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateFolderMode = 0700;
constexpr mode_t privateFileMode = 0600;
constexpr mode_t groupAndOthers = 077;

bool failWith(QString* error, int code)
{
    if (error)
        *error = qt_error_string(code);
    return false;
}

} // namespace

bool PrivateFiles::makeFolder(const QString& path, QString* error)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders to make, the outermost first.
    QStringList missing;
    for (QString at = folder; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString& each : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(each).constData(), privateFolderMode) != 0 && errno != EEXIST)
            return failWith(error, errno);
    }
    if (!QFileInfo(folder).isDir())
        return failWith(error, ENOTDIR);
    return true;
}

bool PrivateFiles::makeEmptyFile(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          privateFileMode);
    if (fd < 0)
        return failWith(error, errno);
    ::close(fd);
    return true;
}

void PrivateFiles::narrow(const QString& path)
{
    // Opened without following a link, so that what is narrowed is what
    // was looked at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        && (info.st_mode & groupAndOthers) != 0) {
        ::fchmod(fd, info.st_mode & 07777 & ~groupAndOthers);
    }
    ::close(fd);
}
