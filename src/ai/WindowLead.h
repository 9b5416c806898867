#pragma once

#include <QString>
#include <QStringView>

// What the lines above a window of terminal text say about how its first
// lines read. Redaction reads some lines by what stands above them: the
// output of a command that reveals a secret or shows a credential file (up
// to the next prompt), a private key's armour, a YAML value under a secret
// key or a Secret manifest's data, a here-document fed to a password reader.
// A window that starts inside such a stretch is read with these lines put
// before it.
//
// The lines above are looked at back to the nearest prompt, over at most
// maxLines lines and maxChars characters: the cost does not grow with the
// terminal text.
class WindowLead
{
public:
    static constexpr int maxLines = 10000;
    static constexpr qsizetype maxChars = qsizetype(1) << 18;

    // The lines of `text` above `start` that open a stretch the text from
    // `start` on may still be in, in their order, each ended by a newline;
    // empty when there are none or `start` is 0.
    static QString of(QStringView text, qsizetype start);
};
