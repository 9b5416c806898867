#pragma once

#include "ai/LogPrefixes.h"
#include "ai/SecretForms.h"
#include "ai/TextScan.h"

#include <QStringView>

#include <vector>

// The lines of terminal text as the secret readers read them, found once
// for all of them: each as [start, end) without its line feed, its start
// past the line's log prefix, so that a reader sees a log line's message
// as it sees a line printed bare.
namespace outputlines {

using Line = SecretForms::Span;

inline std::vector<Line> read(QStringView text)
{
    std::vector<Line> lines;
    // One allocation for the lines of a long text.
    lines.reserve(size_t(textscan::countChar(text, u'\n') + 1));
    for (qsizetype start = 0;;) {
        const qsizetype end = textscan::lineEnd(text, start);
        lines.push_back({start + LogPrefixes::messageStart(text.mid(start, end - start)), end});
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}

// Where line i starts with its log prefix.
inline qsizetype wholeStart(const std::vector<Line>& lines, size_t i)
{
    return i == 0 ? 0 : lines[i - 1].end + 1;
}

} // namespace outputlines
