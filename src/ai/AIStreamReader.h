#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a server-sent-event answer as its bytes arrive: splits it into lines
// (at LF, CR or CRLF; a line or a UTF-8 character may be cut between reads),
// keeps the lines that begin with "data: " and turns each payload into a
// text piece.
//
// The answer ends with "data: [DONE]" or with a chunk that names its
// finish_reason (the content that chunk carries still counts); whatever
// follows is ignored. A body that stops before either was cut off.
//
// A server that answers 200 with something else reports its own failure:
// a data line carrying an "error" object, or a body that holds no event
// line at all (an HTML error page, an error JSON, plain text). Both end the
// answer with that message, made one line of plain text. (A whole
// chat-completions object, from a server that does not stream, is taken as
// the answer.)
//
// Each byte is looked at once, however the lines are split between reads,
// and a line longer than maxLineBytes stops the reader (its bytes are let go).
class AIStreamReader
{
public:
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;
    // How much of a body that is not an event stream is kept to read the
    // server's message (or a whole answer) from.
    static constexpr qsizetype maxPlainBodyBytes = 1024 * 1024;
    // The longest server message shown, in characters.
    static constexpr qsizetype maxServerMessageLength = 300;

    struct Output
    {
        QStringList pieces;
        bool done = false;        // the answer has ended
        bool lineTooLong = false; // a line grew past maxLineBytes; nothing more is read
        // Bytes other than comment lines, blank lines and line breaks came:
        // the server is doing something (a relay's ": keep-alive" alone is not).
        bool progress = false;
        std::optional<QString> serverError; // the server's own failure; nothing more is read
    };

    // The pieces carried by the complete lines of `bytes` and what came before.
    Output feed(const QByteArray& bytes);
    // The body has ended: the last line, when it had no line break, and the
    // message of a body that was no event stream.
    Output finish();

    // `text` as one line of plain text: markup and character references of
    // an HTML page read as text, controls and runs of white space as single
    // spaces, at most maxServerMessageLength characters (cut with "…").
    static QString oneLine(const QString& text);

private:
    void takeLine(QByteArrayView line, Output& output);
    // Whether `more` bytes on top of what is pending pass the line cap; if
    // so the reader stops, lets the pending bytes go and says so in output.
    bool lineTooLong(qsizetype more, Output& output);
    // Keeps a line of a body that has shown no event line so far.
    void keepPlainLine(QByteArrayView line);
    void stopWith(const QString& message, Output& output);

    QByteArray m_pending;     // the start of a line whose break has not come yet
    QByteArray m_plainBody;   // the body's lines while none was an event line
    bool m_sawEventLine = false;
    bool m_done = false;
    bool m_stopped = false;   // a line was too long, or the server reported a failure
};
