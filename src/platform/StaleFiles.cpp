/*
 * Builds the hidden ".<name>.brisvane-tmp-XXXXXX" names of temporary files, fills their six
 * placeholder characters with random letters and digits, and gives a pattern for exactly those
 * names. remove() deletes stale matching files this user owns.
 */
#include "platform/StaleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <unistd.h>

namespace {

const QLatin1String temporaryTag(".brisvane-tmp-");
const QLatin1String randomPlaceholder("XXXXXX");

} // namespace

int StaleFiles::remove(const QString& directory, const QRegularExpression& name, int olderThanSeconds)
{
    if (directory.isEmpty() || !name.isValid())
        return 0;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-qint64(olderThanSeconds));
    // Anchoring makes the pattern match the whole name, so a name that only contains a match, such
    // as one with ".backup" appended, is left alone.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(name.pattern()), name.patternOptions());
    int removed = 0;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!whole.match(entry.fileName()).hasMatch())
            continue;
        if (entry.isSymLink() || !entry.isFile() || entry.ownerId() != uint(::getuid()))
            continue;
        // A file modified at or after the cutoff stays: with 600 seconds, one written 599 seconds
        // ago is kept.
        if (entry.lastModified().toUTC() >= before)
            continue;
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

QString StaleFiles::temporaryName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + temporaryTag + randomPlaceholder;
}

QString StaleFiles::randomTemporaryName(const QString& fileName)
{
    static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = temporaryName(fileName);
    // The last six characters are the placeholder, since temporaryName ends with it; sizeof minus
    // one leaves out the terminating null, so each character is one of 62.
    for (qsizetype i = name.size() - randomPlaceholder.size(); i < name.size(); ++i)
        name[i] = QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
    return name;
}

QRegularExpression StaleFiles::temporaryNames(const QString& fileName)
{
    // The name and tag are escaped so their dots match only dots. The pattern has no anchors;
    // remove() adds them.
    return QRegularExpression(QStringLiteral("\\.") + QRegularExpression::escape(fileName + temporaryTag)
                              + QStringLiteral("[A-Za-z0-9]{6}"));
}
