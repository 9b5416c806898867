#include "platform/WholeFile.h"

#include "platform/StaleFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

WholeFile::ReadResult WholeFile::read(const QString& path, qint64 maximumBytes)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // One byte more than allowed tells a file that is too large.
    QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    if (bytes.size() > maximumBytes) {
        result.tooLarge = true;
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

bool WholeFile::write(const QString& path, const QByteArray& bytes, QString* error)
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
        // Made new, with the permissions a new file gets (0666 less the umask).
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)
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
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(finalPath).constData()) != 0)
        return fail(qt_error_string(errno));
    file.close();
    return true;
}
