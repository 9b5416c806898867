#include "ai/AIStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <utility>

namespace {

struct StreamChunk
{
    std::optional<QString> content;
    bool finished = false; // choices[0].finish_reason is a non-empty string
};

StreamChunk parseChunk(QByteArrayView payload)
{
    StreamChunk chunk;
    QJsonParseError error;
    // Bytes that are not UTF-8 are read as replacement characters, not refused.
    const QJsonDocument document =
        QJsonDocument::fromJson(QString::fromUtf8(payload).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return chunk;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return chunk;
    const QJsonArray array = choices.toArray();
    for (const QJsonValue& choice : array) {
        if (!choice.isObject())
            return chunk;
    }
    const QJsonObject first = array.first().toObject();
    const QJsonValue reason = first.value(QLatin1String("finish_reason"));
    chunk.finished = reason.isString() && !reason.toString().isEmpty();
    const QJsonValue delta = first.value(QLatin1String("delta"));
    if (!delta.isObject())
        return chunk;
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    if (content.isString())
        chunk.content = content.toString();
    return chunk;
}

// The first CR or LF in [from, end), or end.
const char* nextBreak(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p == '\n' || *p == '\r')
            return p;
    }
    return end;
}

} // namespace

bool AIStreamReader::lineTooLong(qsizetype more, Output& output)
{
    if (m_pending.size() + more <= maxLineBytes)
        return false;
    m_pending = QByteArray();
    m_stopped = true;
    output.lineTooLong = true;
    return true;
}

AIStreamReader::Output AIStreamReader::feed(const QByteArray& bytes)
{
    Output output;
    if (m_done || m_stopped) {
        output.done = m_done;
        return output;
    }
    // Only the new bytes are searched for a break: what is pending has none.
    const char* data = bytes.constData();
    const char* end = data + bytes.size();
    const char* lineStart = data;
    for (const char* brk = nextBreak(data, end); brk < end && !m_done; brk = nextBreak(lineStart, end)) {
        if (lineTooLong(brk - lineStart, output))
            return output;
        if (m_pending.isEmpty()) {
            takeLine(QByteArrayView(lineStart, brk - lineStart), output);
        } else {
            m_pending.append(lineStart, brk - lineStart);
            const QByteArray line = std::exchange(m_pending, QByteArray());
            takeLine(line, output);
        }
        lineStart = brk + 1; // a CR LF pair leaves an empty line, which carries nothing
    }
    if (m_done) {
        m_pending = QByteArray();
    } else if (lineStart < end) {
        if (lineTooLong(end - lineStart, output))
            return output;
        m_pending.append(lineStart, end - lineStart);
    }
    output.done = m_done;
    return output;
}

AIStreamReader::Output AIStreamReader::finish()
{
    Output output;
    if (!m_done && !m_stopped && !m_pending.isEmpty())
        takeLine(m_pending, output);
    m_pending = QByteArray();
    output.done = m_done;
    return output;
}

void AIStreamReader::takeLine(QByteArrayView line, Output& output)
{
    static const QByteArrayView prefix("data: ");
    if (!line.startsWith(prefix))
        return;
    const QByteArrayView payload = line.sliced(prefix.size());
    if (payload == QByteArrayView("[DONE]")) {
        m_done = true;
        return;
    }
    const StreamChunk chunk = parseChunk(payload);
    if (chunk.finished)
        m_sawFinishReason = true;
    if (chunk.content)
        output.pieces << *chunk.content;
}

