#include "ai/AIStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <utility>

namespace {

constexpr qsizetype maxMessageSourceBytes = 64 * 1024;
const QString noMessageGiven = QStringLiteral("The AI service reported an error without a message.");

struct StreamChunk
{
    std::optional<QString> content;
    bool finished = false;               // choices[0].finish_reason is a non-empty string
    std::optional<QString> serverError;  // an "error" member instead of (or beside) choices
};

QJsonObject jsonObject(QByteArrayView bytes, bool* ok)
{
    QJsonParseError error;
    // Bytes that are not UTF-8 are read as replacement characters, not refused.
    const QJsonDocument document =
        QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    return *ok ? document.object() : QJsonObject();
}

QString scalarText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QString();
}

// The message of an error object as servers write it: {"error": {"message":
// …}}, {"error": "…"} or {"errors": [{"message": …}]}; none when the object
// says nothing of an error.
std::optional<QString> errorMessageOf(const QJsonObject& object)
{
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString()) {
        const QString text = error.toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    if (error.isObject()) {
        const QJsonObject inner = error.toObject();
        for (const char* key : {"message", "error", "detail", "type", "code"}) {
            const QString text = scalarText(inner.value(QLatin1String(key))).trimmed();
            if (!text.isEmpty())
                return text;
        }
        return inner.isEmpty() ? std::nullopt : std::optional<QString>(noMessageGiven);
    }
    if (error == QJsonValue(true))
        return noMessageGiven;
    // {"errors": [{"message": …}, …]}: the first one.
    const QJsonValue errors = object.value(QLatin1String("errors"));
    if (errors.isArray() && !errors.toArray().isEmpty()) {
        const QJsonValue first = errors.toArray().first();
        const QString text = (first.isObject() ? scalarText(first.toObject().value(QLatin1String("message")))
                                               : scalarText(first)).trimmed();
        return text.isEmpty() ? noMessageGiven : text;
    }
    return std::nullopt; // absent, null, false, {}, "": no error
}

StreamChunk parseChunk(QByteArrayView payload)
{
    StreamChunk chunk;
    bool ok = false;
    const QJsonObject object = jsonObject(payload, &ok);
    if (!ok)
        return chunk;
    // A failure the server reports mid-answer (some also add a choice whose
    // finish_reason is "error"): the message counts, not the choice.
    if (std::optional<QString> message = errorMessageOf(object)) {
        chunk.serverError = message;
        return chunk;
    }
    const QJsonValue choices = object.value(QLatin1String("choices"));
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

// A line of the event-stream format: a comment or a field the format knows.
bool isEventLine(QByteArrayView line)
{
    if (line.startsWith(':'))
        return true;
    for (QByteArrayView field : {QByteArrayView("data"), QByteArrayView("event"), QByteArrayView("id"),
                                 QByteArrayView("retry")}) {
        if (line.startsWith(field) && (line.size() == field.size() || line.at(field.size()) == ':'))
            return true;
    }
    return false;
}

// The characters an HTML character reference stands for, or none.
std::optional<QString> characterReference(QStringView name)
{
    static const std::pair<const char*, char16_t> named[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u' '},
    };
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x") || name.startsWith(u"#X") ? name.sliced(2).toUInt(&ok, 16)
                                                                             : name.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        const char32_t ucs4 = char32_t(code);
        return QString::fromUcs4(&ucs4, 1);
    }
    for (const auto& [text, character] : named) {
        if (name == QLatin1String(text))
            return QString(QChar(character));
    }
    return std::nullopt;
}

// Where `open` (a tag name with its "<", in any case) begins at or after
// `from` as a whole tag name, or -1.
qsizetype findTag(QStringView html, QStringView open, qsizetype from)
{
    for (qsizetype at = html.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + open.size();
        if (after == html.size() || !html.at(after).isLetterOrNumber())
            return at;
    }
    return -1;
}

// The page without its scripts and styles and with every tag a space. One
// pass: an element that is never closed takes the rest of the page with it.
QString withoutMarkup(QStringView html)
{
    QString text;
    text.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c != u'<') {
            text += c;
            ++i;
            continue;
        }
        qsizetype resume = -1;
        for (QLatin1StringView element : {QLatin1StringView("script"), QLatin1StringView("style")}) {
            const QStringView rest = html.sliced(i + 1);
            if (rest.startsWith(element, Qt::CaseInsensitive)
                && (rest.size() == element.size() || !rest.at(element.size()).isLetterOrNumber())) {
                const qsizetype closing = findTag(html, QString(QStringLiteral("</") + element), i + 1);
                resume = closing < 0 ? html.size() : closing;
            }
        }
        if (resume < 0)
            resume = i;
        const qsizetype tagEnd = html.indexOf(u'>', resume);
        i = tagEnd < 0 ? html.size() : tagEnd + 1;
        text += u' ';
    }
    return text;
}

// What a reader sees of an HTML page: its title when it has one, else its
// text without scripts, styles and tags; character references resolved.
QString htmlText(QStringView html)
{
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,5});"));
    QString text;
    const qsizetype title = findTag(html, u"<title", 0);
    const qsizetype titleStart = title < 0 ? -1 : html.indexOf(u'>', title);
    if (titleStart >= 0) {
        const qsizetype titleEnd = html.indexOf(u'<', titleStart);
        const QStringView titleText = html.sliced(titleStart + 1, (titleEnd < 0 ? html.size() : titleEnd) - titleStart - 1);
        if (!titleText.trimmed().isEmpty())
            text = titleText.toString();
    }
    if (text.isEmpty())
        text = withoutMarkup(html);
    QString result;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).sliced(from, match.capturedStart() - from);
        result += characterReference(match.capturedView(1)).value_or(match.captured());
        from = match.capturedEnd();
    }
    result += QStringView(text).sliced(from);
    return result;
}

bool looksLikeHtml(QStringView text)
{
    const QStringView start = text.trimmed();
    return start.startsWith(u'<') && start.contains(u'>');
}

} // namespace

QString AIStreamReader::oneLine(const QString& text)
{
    QString line;
    line.reserve(std::min(text.size(), maxServerMessageLength + 1));
    bool space = false;
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            space = !line.isEmpty();
            continue;
        }
        if (space)
            line += QLatin1Char(' ');
        space = false;
        line += c;
        if (line.size() > maxServerMessageLength)
            break;
    }
    if (line.size() > maxServerMessageLength) {
        qsizetype cut = maxServerMessageLength - 1;
        if (line.at(cut - 1).isHighSurrogate())
            --cut;
        line.truncate(cut);
        line = line.trimmed() + QChar(0x2026);
    }
    return line;
}

bool AIStreamReader::lineTooLong(qsizetype more, Output& output)
{
    if (m_pending.size() + more <= maxLineBytes)
        return false;
    m_pending = QByteArray();
    m_plainBody = QByteArray();
    m_stopped = true;
    output.lineTooLong = true;
    return true;
}

void AIStreamReader::stopWith(const QString& message, Output& output)
{
    const QString line = oneLine(message);
    output.serverError = line.isEmpty() ? noMessageGiven : line;
    m_pending = QByteArray();
    m_plainBody = QByteArray();
    m_stopped = true;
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
    for (const char* brk = nextBreak(data, end); brk < end && !m_done && !m_stopped;
         brk = nextBreak(lineStart, end)) {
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
    if (m_stopped)
        return output;
    if (m_done) {
        m_pending = QByteArray();
    } else if (lineStart < end) {
        if (lineTooLong(end - lineStart, output))
            return output;
        // The start of a line that is no comment is progress already: a
        // long line may take a while to come whole.
        if ((m_pending.isEmpty() ? *lineStart : m_pending.front()) != ':')
            output.progress = true;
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
    if (!m_done && !m_stopped && !m_sawEventLine && !m_plainBody.trimmed().isEmpty()) {
        // The whole body, and not one event line in it: the server's own
        // answer to a request it did not stream.
        const QByteArray body = std::exchange(m_plainBody, QByteArray());
        bool isObject = false;
        const QJsonObject object = jsonObject(body, &isObject);
        if (isObject) {
            if (std::optional<QString> message = errorMessageOf(object)) {
                stopWith(*message, output);
                return output;
            }
            const QJsonValue content = object.value(QLatin1String("choices"))[0]
                                           [QLatin1String("message")][QLatin1String("content")];
            if (content.isString()) {
                output.pieces << content.toString();
                m_done = true;
                output.done = true;
                return output;
            }
            const QString message = scalarText(object.value(QLatin1String("message")));
            const QString detail = scalarText(object.value(QLatin1String("detail")));
            if (!message.trimmed().isEmpty() || !detail.trimmed().isEmpty()) {
                stopWith(message.trimmed().isEmpty() ? detail : message, output);
                return output;
            }
        }
        // A message is read from the start of the body; a page's title or
        // first words are near its top.
        const QString text = QString::fromUtf8(body.first(std::min(body.size(), maxMessageSourceBytes)));
        stopWith(looksLikeHtml(text) ? htmlText(text) : text, output);
        return output;
    }
    m_plainBody = QByteArray();
    output.done = m_done;
    return output;
}

void AIStreamReader::keepPlainLine(QByteArrayView line)
{
    if (m_plainBody.size() >= maxPlainBodyBytes)
        return;
    m_plainBody.append(line.first(std::min(line.size(), maxPlainBodyBytes - m_plainBody.size())));
    m_plainBody.append('\n');
}

void AIStreamReader::takeLine(QByteArrayView line, Output& output)
{
    if (line.isEmpty())
        return;
    static const QByteArrayView prefix("data: ");
    const bool dataLine = line.startsWith(prefix);
    if (line.front() != ':')
        output.progress = true;
    if (!m_sawEventLine) {
        if (!dataLine && !isEventLine(line)) {
            keepPlainLine(line);
            return;
        }
        m_sawEventLine = true;
        m_plainBody = QByteArray();
    }
    if (!dataLine)
        return;
    const QByteArrayView payload = line.sliced(prefix.size());
    if (payload == QByteArrayView("[DONE]")) {
        m_done = true;
        return;
    }
    StreamChunk chunk = parseChunk(payload);
    if (chunk.serverError) {
        stopWith(*chunk.serverError, output);
        return;
    }
    if (chunk.content)
        output.pieces << *chunk.content;
    if (chunk.finished)
        m_done = true;
}
