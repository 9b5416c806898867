#include "ai/AIStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

AIStreamReader::Output AIStreamReader::feed(const QByteArray& bytes)
{
    Output output;
    if (m_done)
        return output;
    m_pending += bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_pending.size() && !m_done; ++i) {
        const char c = m_pending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        takeLine(m_pending.mid(start, i - start), output);
        start = i + 1; // a CR LF pair leaves an empty line, which carries nothing
    }
    m_pending.remove(0, start);
    if (m_done)
        m_pending.clear();
    output.done = m_done;
    return output;
}

AIStreamReader::Output AIStreamReader::finish()
{
    Output output;
    if (!m_done && !m_pending.isEmpty())
        takeLine(m_pending, output);
    m_pending.clear();
    output.done = m_done;
    return output;
}

void AIStreamReader::takeLine(const QByteArray& line, Output& output)
{
    static const QByteArray prefix("data: ");
    if (!line.startsWith(prefix))
        return;
    const QString payload = QString::fromUtf8(line.mid(prefix.size()));
    if (payload == QLatin1String("[DONE]")) {
        m_done = true;
        return;
    }
    if (std::optional<QString> piece = parseStreamLine(payload))
        output.pieces << *piece;
}

std::optional<QString> AIStreamReader::parseStreamLine(const QString& payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    for (const QJsonValue& choice : choices.toArray()) {
        if (!choice.isObject())
            return std::nullopt;
    }
    const QJsonValue delta = choices.toArray().first().toObject().value(QLatin1String("delta"));
    if (!delta.isObject())
        return std::nullopt;
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}
