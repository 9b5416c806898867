#include "widgets/PlainText.h"

#include <QStringView>

#include <algorithm>

namespace {

// Lines up to this many characters stay whole in a tooltip (a tab's title
// and status on one line); a longer one wraps.
constexpr qsizetype longestUnwrappedLine = 160;

} // namespace

namespace PlainText {

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longest = std::max(longest, line.size());
    // Escaped inside a paragraph tag, so the tooltip is always read as rich
    // text and that text holds no markup of its own.
    const QString style = longest <= longestUnwrappedLine ? QStringLiteral("pre") : QStringLiteral("pre-wrap");
    return QStringLiteral("<p style=\"white-space:%1\">").arg(style) + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString windowTitle(const QString& text)
{
    // "[*][*]" is how a title says a literal "[*]".
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace PlainText
