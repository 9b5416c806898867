#pragma once

#include <QString>

class QRegularExpression;

// The program's own temporary files, and removing what a killed run left of
// them. Every temporary file the program writes, beside a real file or in a
// scratch folder, is named by temporaryName(): hidden, tagged with the
// program's name and ending in six random letters or digits. No user names a
// file like that, so the clean-up can match that form whole and leaves every
// other file alone, however much it looks like a copy ("Brisvane.conf.backup").
// Only files of this user, and only those nobody has written for
// staleAfterSeconds: a write of another running instance takes far less than
// that, so its files are left alone.
class StaleFiles
{
public:
    static constexpr int staleAfterSeconds = 600;

    // Removes the regular files (not links) directly in `directory` whose
    // name matches `name` whole, that this user owns and that were last
    // modified more than `olderThanSeconds` ago. Returns how many went.
    static int remove(const QString& directory, const QRegularExpression& name,
                      int olderThanSeconds = staleAfterSeconds);

    // The name of a temporary file written on the way to `fileName`:
    // ".<fileName>.brisvane-tmp-XXXXXX", the six X left for QTemporaryFile
    // to fill, or filled with random letters and digits by randomTemporaryName.
    static QString temporaryName(const QString& fileName);
    static QString randomTemporaryName(const QString& fileName);

    // Exactly the names temporaryName() gives for `fileName`.
    static QRegularExpression temporaryNames(const QString& fileName);
};
