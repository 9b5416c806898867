#pragma once

#include "vt/VtTypes.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace vt {

class TerminalEmulator;

// Links in a terminal's text, found without a widget: the link a program
// marked a cell with (OSC 8), or a URL written out in the text, with the
// rows its line wraps onto, and the opening of them: only the schemes
// http, https and mailto are handed to the opener. The view decides when a
// link opens (Ctrl+click).
class TerminalLinks
{
public:
    using Opener = std::function<void(const QUrl&)>;

    // Opens links with the desktop's handler (QDesktopServices).
    TerminalLinks();
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Hands `linkText` to the opener when isOpenable(); returns whether it did.
    bool activate(const QString& linkText) const;

    // The longest URL written out in the text that is taken for a link, in
    // UTF-16 units.
    static constexpr int maxWrittenUrlLength = 4096;

    // The link at `cell` (absolute row, column), or an empty string. A URL
    // written out in the text is looked for only around the cell, as far
    // as a URL of maxWrittenUrlLength that covers it can reach: the cost
    // is the same on a line of a megabyte.
    static QString linkAt(const TerminalEmulator& terminal, TextPosition cell);
    // Whether `linkText` parses as a URL of an allowed scheme (any
    // capitalisation); `url` receives it.
    static bool isOpenable(const QString& linkText, QUrl* url = nullptr);

private:
    Opener m_opener;
};

} // namespace vt
