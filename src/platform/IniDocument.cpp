#include "platform/IniDocument.h"

#include "platform/IniCodec.h"

#include <QByteArrayView>

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpaceOrBreak(char c)
{
    return isSpaceOrTab(c) || c == '\n' || c == '\r';
}

// One logical line: [begin, end), and where its first '=' outside quotes is.
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
};

// The next logical line at or after `pos`, split as QSettings splits a file:
// spaces, line breaks and whole-line "; comments" before it are skipped; it
// ends at a line break or a ';' outside double quotes (a line break inside
// them belongs to the value); a backslash takes the character after it
// along, so a backslash before a line break continues the line.
bool nextLine(const QByteArray& text, qsizetype& pos, Line& line)
{
    const qsizetype size = text.size();
    qsizetype begin = pos;
    while (begin < size && isSpaceOrBreak(text.at(begin)))
        ++begin;
    line.equals = -1;
    bool inQuotes = false;
    qsizetype i = begin;
    bool ended = false;
    while (i < size && !ended) {
        const char c = text.at(i++);
        switch (c) {
        case '=':
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
            break;
        case '\n':
        case '\r':
            if (i == begin + 1) {
                ++begin;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
            break;
        case '\\':
            if (i < size) {
                const char escaped = text.at(i++);
                if (i < size) {
                    const char after = text.at(i);
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
            break;
        case '"':
            inQuotes = !inQuotes;
            break;
        case ';':
            if (i == begin + 1) {
                while (i < size && text.at(i) != '\n' && text.at(i) != '\r')
                    ++i;
                while (i < size && isSpaceOrBreak(text.at(i)))
                    ++i;
                begin = i;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
            break;
        default:
            break;
        }
    }
    pos = i;
    line.begin = begin;
    line.end = i;
    return i > begin;
}

// Just after the line break that ends the physical line holding `pos`.
qsizetype endOfPhysicalLine(const QByteArray& text, qsizetype pos)
{
    const qsizetype size = text.size();
    while (pos < size && text.at(pos) != '\n' && text.at(pos) != '\r')
        ++pos;
    if (pos < size) {
        const char first = text.at(pos++);
        if (pos < size && text.at(pos) != first && (text.at(pos) == '\n' || text.at(pos) == '\r'))
            ++pos;
    }
    return pos;
}

} // namespace

IniDocument::IniDocument(const QByteArray& text) : m_text(text)
{
    parse();
}

bool IniDocument::canHoldKey(const QString& key)
{
    if (key.isEmpty() || key.startsWith(u'/') || key.endsWith(u'/') || key.contains(QLatin1String("//")))
        return false;
    // A section named like [General] in any case reads back as "General".
    const QString section = key.section(u'/', 0, 0);
    return key.indexOf(u'/') < 0 || section == QLatin1String("General")
           || section.compare(QLatin1String("general"), Qt::CaseInsensitive) != 0;
}

namespace {

// Where the line holding `pos` begins: back over its indentation, never
// before `start`.
qsizetype withIndentation(const QByteArray& text, qsizetype pos, qsizetype start)
{
    while (pos > start && isSpaceOrTab(text.at(pos - 1)))
        --pos;
    return pos;
}

} // namespace

void IniDocument::parse()
{
    m_values.clear();
    m_entries.clear();
    m_sections.clear();
    m_lastLineBegin = -1;
    const qsizetype start = m_text.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    m_sections.append({QString(), false, -1, start, false});
    qsizetype pos = start;
    Line line;
    while (nextLine(m_text, pos, line)) {
        m_lastLineBegin = withIndentation(m_text, line.begin, start);
        const QByteArrayView text = QByteArrayView(m_text).sliced(line.begin, line.end - line.begin);
        if (text.startsWith('[')) {
            // A header without ']' is named by the whole line, as QSettings does.
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            m_sections.append({IniCodec::sectionPrefix(text.first(close).sliced(1).trimmed()), true, m_lastLineBegin,
                               endOfPhysicalLine(m_text, line.end), false});
            continue;
        }
        // A line that is not a key (QSettings skips it) stays as it is.
        if (line.equals < 0)
            continue;
        Section& section = m_sections.last();
        const QByteArrayView all(m_text);
        const QString key =
            section.prefix + IniCodec::unescapedKey(all.sliced(line.begin, line.equals - line.begin).trimmed());
        Entry entry{key, m_lastLineBegin, line.equals + 1, line.end, endOfPhysicalLine(m_text, line.end)};
        while (entry.valueBegin < entry.valueEnd && isSpaceOrTab(m_text.at(entry.valueBegin)))
            ++entry.valueBegin;
        while (entry.valueEnd > entry.valueBegin && isSpaceOrTab(m_text.at(entry.valueEnd - 1)))
            --entry.valueEnd;
        m_values.insert(key, IniCodec::decodedValue(all.sliced(line.equals + 1, line.end - line.equals - 1)));
        m_entries.append(entry);
        section.insertAt = entry.lineEnd;
        section.hasKeys = true;
    }
}

QByteArray IniDocument::lineBreak() const
{
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (m_text.at(i) == '\n')
            return "\n";
        if (m_text.at(i) == '\r')
            return i + 1 < m_text.size() && m_text.at(i + 1) == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

bool IniDocument::takeIfReadsAs(const QByteArray& text, const QSettings::SettingsMap& expected)
{
    IniDocument candidate(text);
    if (candidate.m_values != expected)
        return false;
    *this = std::move(candidate);
    return true;
}

bool IniDocument::set(const QString& key, const QVariant& value)
{
    Q_ASSERT(canHoldKey(key));
    // What the text must read as afterwards: this key as its line reads
    // on its own, every other key as it was.
    QSettings::SettingsMap expected = m_values;
    if (value.isValid())
        expected.insert(key, IniCodec::decodedValue(IniCodec::encodedValue(value)));
    else
        expected.remove(key);

    QList<Entry> lines;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.key == key)
            lines.append(entry);
    }
    if (value.isValid() && lines.isEmpty())
        return insert(key, value, expected);
    QByteArray text = m_text;
    if (!value.isValid()) {
        // Every line of the key goes, the last first so that the places of
        // the others stay right.
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            text.remove(it->lineBegin, it->lineEnd - it->lineBegin);
    } else {
        // The line that counts is the last; its key, indentation and any
        // comment after the value stay.
        const Entry& last = lines.last();
        text.replace(last.valueBegin, last.valueEnd - last.valueBegin, IniCodec::encodedValue(value));
    }
    return takeIfReadsAs(text, expected);
}

bool IniDocument::insert(const QString& key, const QVariant& value, const QSettings::SettingsMap& expected)
{
    const qsizetype slash = key.indexOf(u'/');
    const QString prefix = slash < 0 ? QString() : key.left(slash + 1);
    const QByteArray br = lineBreak();
    const QByteArray line = IniCodec::escapedKey(key.mid(slash + 1)) + '=' + IniCodec::encodedValue(value) + br;
    const qsizetype start = m_text.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    const auto insertedAt = [&](qsizetype at, const QByteArray& lines) {
        QByteArray text = m_text;
        text.insert(at, lines);
        return takeIfReadsAs(text, expected);
    };
    // At the end of the text the last line may go on into what is added:
    // a backslash takes the line break after it along, so one more line
    // break ends the line.
    const auto appended = [&](const QByteArray& lines) {
        const bool endsLine = m_text.size() == start || m_text.endsWith('\n') || m_text.endsWith('\r');
        QByteArray breaks = endsLine ? QByteArray() : br;
        for (int extra = 0; extra < 3; ++extra, breaks += br) {
            if (insertedAt(m_text.size(), breaks + lines))
                return true;
        }
        return false;
    };

    for (auto it = m_sections.crbegin(); it != m_sections.crend(); ++it) {
        if (it->prefix != prefix || !(it->hasHeader || it->hasKeys))
            continue;
        // At the end of the last part of the file that holds the section.
        if (it->insertAt < m_text.size())
            return insertedAt(it->insertAt, line);
        // A line that nothing ends (an unclosed quote) holds whatever
        // follows it: the key goes before that line.
        return appended(line) || (m_lastLineBegin >= 0 && insertedAt(m_lastLineBegin, line));
    }

    // A new section at the end, after a blank line as QSettings writes one.
    const bool hasText = QByteArrayView(m_text).sliced(start).trimmed().size() > 0;
    const QByteArray section = IniCodec::sectionHeader(prefix.chopped(prefix.isEmpty() ? 0 : 1)) + br + line;
    if (appended(hasText ? br + section : section))
        return true;
    // Else before the section that holds the last line, or before that line.
    const Section& last = m_sections.last();
    return (last.hasHeader && insertedAt(last.headerBegin, section + br))
           || (m_lastLineBegin >= 0 && insertedAt(m_lastLineBegin, section + br));
}
