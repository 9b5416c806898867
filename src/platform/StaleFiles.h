#pragma once

#include <QString>

class QRegularExpression;

// Removes what a killed run of the program left behind: the scratch and
// half-written copies its own writes make beside or apart from the real
// files. Only files of this user whose whole name matches, and only those
// nobody has written for staleAfterSeconds: a write of another running
// instance takes far less than that, so its files are left alone.
class StaleFiles
{
public:
    static constexpr int staleAfterSeconds = 600;

    // Removes the regular files (not links) directly in `directory` whose
    // name matches `name` whole, that this user owns and that were last
    // modified more than `olderThanSeconds` ago. Returns how many went.
    static int remove(const QString& directory, const QRegularExpression& name,
                      int olderThanSeconds = staleAfterSeconds);

    // The name pattern of the copies QSaveFile writes before it replaces
    // `fileName`: the name, a dot and six letters or digits.
    static QRegularExpression saveFileCopies(const QString& fileName);
};
