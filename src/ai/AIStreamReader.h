#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a server-sent-event answer as its bytes arrive: splits it into lines
// (at LF, CR or CRLF; a line or a UTF-8 character may be cut between reads),
// keeps the lines that begin with "data: " and turns each payload into a
// text piece. "data: [DONE]" ends the answer; whatever follows is ignored.
//
// The answer counts as complete once "[DONE]" or a chunk naming its
// finish_reason has been read: a body that stops before either was cut off.
// Each byte is looked at once, however the lines are split between reads,
// and a line longer than maxLineBytes stops the reader (its bytes are let go).
class AIStreamReader
{
public:
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;

    struct Output
    {
        QStringList pieces;
        bool done = false;        // "[DONE]" was read
        bool lineTooLong = false; // a line grew past maxLineBytes; nothing more is read
    };

    // The pieces carried by the complete lines of `bytes` and what came before.
    Output feed(const QByteArray& bytes);
    // The body has ended: the last line, when it had no line break.
    Output finish();
    bool isDone() const { return m_done; }
    // "[DONE]" or a finish_reason has been read.
    bool isComplete() const { return m_done || m_sawFinishReason; }

private:
    void takeLine(QByteArrayView line, Output& output);
    // Whether `more` bytes on top of what is pending pass the line cap; if
    // so the reader stops, lets the pending bytes go and says so in output.
    bool lineTooLong(qsizetype more, Output& output);

    QByteArray m_pending;     // the start of a line whose break has not come yet
    bool m_done = false;
    bool m_stopped = false;   // a line was too long
    bool m_sawFinishReason = false;
};
