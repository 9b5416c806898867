#include "vt/TerminalLinks.h"

#include "vt/TerminalEmulator.h"

#include <QDesktopServices>
#include <QList>
#include <QRegularExpression>

namespace vt {

TerminalLinks::TerminalLinks()
    : m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

bool TerminalLinks::activate(const QString& linkText) const
{
    QUrl url;
    if (!isOpenable(linkText, &url))
        return false;
    if (m_opener)
        m_opener(url);
    return true;
}

bool TerminalLinks::isOpenable(const QString& linkText, QUrl* url)
{
    const QUrl parsed(linkText.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")
        && scheme != QLatin1String("mailto"))
        return false;
    if (url)
        *url = parsed;
    return true;
}

QString TerminalLinks::linkAt(const TerminalEmulator& terminal, TextPosition cell)
{
    TerminalLine line;
    if (!terminal.line(cell.row, line) || cell.col < 0 || cell.col >= int(line.cells.size()))
        return {};
    // A link the program marked (OSC 8).
    const uint16_t linkId = line.cells[size_t(cell.col)].link;
    if (linkId != 0)
        return terminal.linkUri(linkId);

    // A URL written out in the text: build the line, with the rows it wraps
    // onto, with each character's cell.
    QString text;
    QList<TextPosition> cellOf;
    const int last = terminal.logicalLineEnd(cell.row);
    for (int row = terminal.logicalLineStart(cell.row); row <= last; ++row) {
        terminal.line(row, line);
        for (int c = 0; c < int(line.cells.size()); ++c) {
            if (row < last && line.cells[size_t(c)].isEmpty())
                continue;   // room left at the edge by a wide character
            const QString cellText = line.cellText(c);
            for (QChar ch : cellText) {
                text.append(ch);
                cellOf.append({row, c});
            }
        }
    }
    static const QRegularExpression urlPattern(
        QStringLiteral("(?:https?://|mailto:)[^\\s<>\"'`]+"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = urlPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString url = match.captured();
        while (!url.isEmpty() && QStringLiteral(".,;:!?)]}").contains(url.back()))
            url.chop(1);
        if (url.isEmpty())
            continue;
        const TextPosition first = cellOf[match.capturedStart()];
        const TextPosition end = cellOf[match.capturedStart() + url.size() - 1];
        if (!(cell < first) && !(end < cell))
            return url;
    }
    return {};
}

} // namespace vt
