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

    // Reads at most `maximumBytes`; a larger file is refused without being
    // read to its end.
    static ReadResult read(const QString& path, qint64 maximumBytes);

    // Replaces the file with `bytes`, or leaves it as it was and says why in
    // `error`. The bytes go to a temporary file beside it, named as
    // StaleFiles says, that takes the old file's place in one rename once
    // every write and the flush went through (a full disk shows only as a
    // short write). A link is followed; the file keeps its permissions.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};
