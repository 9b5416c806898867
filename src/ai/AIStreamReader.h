#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a server-sent-event answer as its bytes arrive: splits it into lines
// (at LF, CR or CRLF; a line or a UTF-8 character may be cut between reads),
// keeps the lines that begin with "data: " and turns each payload into a
// text piece. "data: [DONE]" ends the answer; whatever follows is ignored.
class AIStreamReader
{
public:
    struct Output
    {
        QStringList pieces;
        bool done = false; // "[DONE]" was read
    };

    // The pieces carried by the complete lines of `bytes` and what came before.
    Output feed(const QByteArray& bytes);
    // The body has ended: the last line, when it had no line break.
    Output finish();
    bool isDone() const { return m_done; }

    // The text a data line's payload carries: choices[0].delta.content when
    // it is a string (which may be empty); none for anything else.
    static std::optional<QString> parseStreamLine(const QString& payload);

private:
    void takeLine(const QByteArray& line, Output& output);

    QByteArray m_pending;
    bool m_done = false;
};
