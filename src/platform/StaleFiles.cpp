#include "platform/StaleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

int StaleFiles::remove(const QString& directory, const QRegularExpression& name, int olderThanSeconds)
{
    if (directory.isEmpty() || !name.isValid())
        return 0;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-qint64(olderThanSeconds));
    const QRegularExpression whole(QRegularExpression::anchoredPattern(name.pattern()), name.patternOptions());
    int removed = 0;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!whole.match(entry.fileName()).hasMatch())
            continue;
        if (entry.isSymLink() || !entry.isFile() || entry.ownerId() != uint(::getuid()))
            continue;
        if (entry.lastModified().toUTC() >= before)
            continue;
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

QRegularExpression StaleFiles::saveFileCopies(const QString& fileName)
{
    return QRegularExpression(QRegularExpression::escape(fileName) + QStringLiteral("\\.[A-Za-z0-9]{6}"));
}
