#include "ai/WindowLead.h"

#include "ai/LogPrefixes.h"
#include "ai/ShellPrompts.h"
#include "ai/TextScan.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace windowlead {
namespace {

bool isBlank(QChar c) { return textscan::isLineBlank(c); }

qsizetype indentOf(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && isBlank(line[n]))
        ++n;
    return n;
}

QStringView trimmed(QStringView text) { return textscan::trimmedLine(text); }

bool opensArmour(QStringView content)
{
    return content.startsWith(QLatin1StringView("-----BEGIN ")) || content.startsWith(QLatin1StringView("---- BEGIN "));
}

bool closesArmour(QStringView content)
{
    return content.startsWith(QLatin1StringView("-----END ")) || content.startsWith(QLatin1StringView("---- END "));
}

// Whether one of the lines of the text is the word alone.
bool standsAlone(QStringView text, QStringView word)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = textscan::lineEnd(text, at);
        const QStringView line = text.mid(at, end - at);
        if (trimmed(line.mid(LogPrefixes::messageStart(line))) == word)
            return true;
        at = end + 1;
    }
    return false;
}

// The first "<<" of the line at or after `from`, or -1: looked for by its
// first character, whose search is the vectorised one, as a long line
// holds few of them.
qsizetype nextRedirection(QStringView line, qsizetype from)
{
    for (qsizetype at = line.indexOf(QChar(u'<'), from); at >= 0; at = line.indexOf(QChar(u'<'), at + 1)) {
        if (at + 1 < line.size() && line[at + 1] == QChar(u'<'))
            return at;
    }
    return -1;
}

// The last line feed of the text at or before `from` (0 or more), or -1.
// A short line's is found by a look back at each character; a longer
// line is read forward by the vectorised search, in stretches that grow
// towards the text's start, for the last one of each.
qsizetype lastLineFeed(QStringView text, qsizetype from)
{
    const char16_t* chars = text.utf16();
    const qsizetype near = std::max<qsizetype>(-1, from - 64);
    for (qsizetype k = from; k > near; --k) {
        if (chars[k] == u'\n')
            return k;
    }
    qsizetype width = 256;
    for (qsizetype end = near + 1; end > 0; width = std::min<qsizetype>(width * 2, 1 << 16)) {
        const qsizetype start = std::max<qsizetype>(0, end - width);
        const QStringView stretch = text.mid(start, end - start);
        qsizetype last = -1;
        for (qsizetype k = stretch.indexOf(QChar(u'\n')); k >= 0; k = stretch.indexOf(QChar(u'\n'), k + 1))
            last = k;
        if (last >= 0)
            return start + last;
        end = start;
    }
    return -1;
}

// The end word of a here-document the line starts ("<<EOF", "<<-'END'"),
// or an empty view.
QStringView hereDocumentWord(QStringView line)
{
    for (qsizetype at = nextRedirection(line, 0); at >= 0; at = nextRedirection(line, at + 2)) {
        qsizetype k = at + 2;
        if (k < line.size() && line[k] == QChar(u'<')) { // a here-string
            at = k;
            continue;
        }
        if (k < line.size() && line[k] == QChar(u'-'))
            ++k;
        while (k < line.size() && isBlank(line[k]))
            ++k;
        const qsizetype start = k;
        while (k < line.size() && !isBlank(line[k]) && line[k] != QChar(u';') && line[k] != QChar(u'|')
               && line[k] != QChar(u'&') && line[k] != QChar(u')'))
            ++k;
        QStringView word = line.mid(start, k - start);
        if (word.size() >= 2 && (word.front() == QChar(u'\'') || word.front() == QChar(u'"'))
            && word.back() == word.front())
            word = word.mid(1, word.size() - 2);
        if (!word.isEmpty())
            return word;
    }
    return {};
}

} // namespace
} // namespace windowlead

QString WindowLead::of(QStringView text, qsizetype start)
{
    using namespace windowlead;
    if (start <= 0 || start > text.size())
        return {};
    // The line the window starts in (a cut may fall inside one).
    qsizetype lineStart = lastLineFeed(text, start - 1) + 1;
    // Only a line indented less than the window's first one holds it.
    qsizetype within = -1;
    {
        qsizetype at = lineStart;
        for (int n = 0; n < 16 && at < text.size(); ++n) {
            qsizetype end = text.indexOf(QChar(u'\n'), at);
            if (end < 0)
                end = text.size();
            QStringView line = text.mid(at, end - at);
            line = line.mid(LogPrefixes::messageStart(line));
            if (!trimmed(line).isEmpty()) {
                within = indentOf(line);
                break;
            }
            at = end + 1;
        }
    }
    const qsizetype windowLine = lineStart;
    std::vector<QStringView> lead;    // from the nearest line up
    bool armourClosed = false;        // an END stands between the line read and the window
    bool documentEnded = false;       // a YAML document separator stands between
    bool hereDocumentRead = false;    // the nearest here-document's start was read
    qsizetype read = 0;
    for (int n = 0; n < maxLines && lineStart > 0 && read < maxChars; ++n) {
        const qsizetype end = lineStart - 1;
        // An empty first line ends at 0: a search back from -1 would
        // start again at the text's end.
        lineStart = end > 0 ? lastLineFeed(text, end - 1) + 1 : 0;
        const QStringView whole = text.mid(lineStart, end - lineStart);
        read += whole.size() + 1;
        // A log line reads from its message on.
        const QStringView line = whole.mid(LogPrefixes::messageStart(whole));
        const QStringView content = trimmed(line);
        if (content.isEmpty())
            continue;
        const qsizetype indent = indentOf(line);
        bool keep = false;
        if (within >= 0 && indent < within) {
            keep = true;
            within = indent;
        }
        if (closesArmour(content))
            armourClosed = true;
        else if (opensArmour(content) && !armourClosed)
            keep = true;
        if (indent == 0 && textscan::equalsAny(content, {"---"}))
            documentEnded = true;
        else if (indent == 0 && !documentEnded && content.startsWith(QLatin1StringView("kind:")))
            keep = true;
        if (const QStringView word = hereDocumentRead ? QStringView() : hereDocumentWord(line); !word.isEmpty()) {
            // Still open when its end word stands alone on no line below.
            hereDocumentRead = true;
            keep = keep || !standsAlone(text.mid(end + 1, windowLine - end - 1), word);
        }
        const bool prompt = ShellPrompts::startsCommand(line);
        if (keep || prompt)
            lead.push_back(whole);
        if (prompt)
            break;
    }
    QString result;
    for (auto it = lead.rbegin(); it != lead.rend(); ++it)
        result += it->toString() + QLatin1Char('\n');
    return result;
}
