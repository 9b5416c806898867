#include "vt/TerminalLinks.h"

#include "vt/LogicalLineText.h"
#include "vt/TerminalEmulator.h"

#include <QDesktopServices>
#include <QRegularExpression>

#include <algorithm>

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

    // A URL written out in the text, read as search and copy read it. A
    // row of c columns gives at least c / 2 units of text (a wide character
    // one for its two cells; the room a wide character leaves at the edge
    // none, and only beside another), so a URL of maxWrittenUrlLength
    // covering the cell lies within `reach` rows of it. A match cut off
    // where that part of the line is cut is longer than that, and no link.
    LogicalLineText logical;
    const int reach = maxWrittenUrlLength / std::max(1, terminal.cols() / 2) + 1;
    logical.loadAround(terminal, cell.row, reach);
    const QString& text = logical.text();
    static const QRegularExpression urlPattern(
        QStringLiteral("(?:https?://|mailto:)[^\\s<>\"'`]+"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = urlPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString url = match.captured();
        while (!url.isEmpty() && QStringLiteral(".,;:!?)]}").contains(url.back()))
            url.chop(1);
        if (url.isEmpty() || url.size() > maxWrittenUrlLength)
            continue;
        const TextRange cells = logical.rangeOf(match.capturedStart(), url.size());
        if (!(cell < cells.start) && cell < cells.end)
            return url;
    }
    return {};
}

} // namespace vt
