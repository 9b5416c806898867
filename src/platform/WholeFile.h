#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading and writing a file as one piece.
class WholeFile
{
public:
    // What a read gave: the bytes, or why there are none.
    struct ReadResult
    {
        std::optional<QByteArray> bytes;
        // Set when the file holds more than the limit; nothing is kept then.
        bool tooLarge = false;
        QString error;
    };

    // Reads at most `maximumBytes`. Memory is taken by what the file holds,
    // never by the limit; a file larger than the limit (or one that grows
    // past it while it is read) is refused without being read to its end.
    static ReadResult read(const QString& path, qint64 maximumBytes);

    // Who may read a file that write() makes new: the program's own stored
    // files are the user's alone (see PrivateFiles); a file the user picked
    // (an export) gets what any new file gets under the umask.
    enum class NewFile { privateToUser, asUmaskAllows };

    // Replaces the file with `bytes`, or leaves it as it was and says why in
    // `error` (the system's reason: "No space left on device"). The bytes
    // go to a temporary file beside it, named as StaleFiles says and made
    // with the new file's permissions from the start; once every byte is
    // written they are synced to the disk, the temporary file takes the old
    // file's place in one rename, and the folder is synced so that the
    // rename lasts too. A power cut leaves the old file or the new one,
    // never an empty one. A link is followed; a file that was there keeps
    // its permissions.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      NewFile newFile = NewFile::privateToUser);

    // The system calls that make a write last, in the order write() makes
    // them. Tests put their own in place to see the order or make one fail.
    struct DiskCalls
    {
        int (*syncData)(int fd);
        int (*rename)(const char* from, const char* to);
        int (*syncFolder)(int fd);
    };
    static DiskCalls systemDiskCalls();
    // Puts `calls` in place for every later write; returns those it replaced.
    static DiskCalls setDiskCalls(const DiskCalls& calls);
};
