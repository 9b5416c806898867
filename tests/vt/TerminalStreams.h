#pragma once

// Output streams shaped like what real programs write: a coloured shell
// session, a full-screen editor, a pager, and the harder corners (wide and
// combining characters, insert/delete, scroll regions, truecolor). Built in
// code so that every byte is visible and deterministic.

#include <QByteArray>
#include <QString>

namespace streams {

inline QByteArray csi(const char* s) { return QByteArray("\x1b[") + s; }

inline QByteArray prompt(const char* cwd)
{
    return QByteArray("\x1b[01;32muser@host\x1b[00m:\x1b[01;34m") + cwd + "\x1b[00m$ ";
}

// A shell: prompts, `ls --color` style listings, a long wrapping line,
// tabs, backspace and carriage-return progress output, plenty of scrolling.
inline QByteArray shellSession()
{
    QByteArray out;
    out += "\x1b]0;user@host: ~\x07";
    out += prompt("~") + "ls --color\r\n";
    const char* names[] = {"Desktop", "Documents", "build.sh", "notes.txt", "archive.tar.gz", "link", "src", "a b"};
    const char* colours[] = {"01;34", "01;34", "01;32", "00", "01;31", "01;36", "01;34", "40;33;01"};
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 8; ++i) {
            out += "\x1b[" + QByteArray(colours[i]) + "m" + names[i] + "\x1b[0m";
            out += (i % 4 == 3) ? "\r\n" : "\t";
        }
        out += prompt("~/src") + "seq 1 12\r\n";
        for (int n = 1; n <= 12; ++n)
            out += QByteArray::number(n * (round + 1)) + "\r\n";
    }
    out += prompt("~") + "echo ";
    for (int i = 0; i < 130; ++i)
        out += char('a' + i % 26);
    out += "\r\n";
    out += "progress  10%\rprogress  55%\rprogress 100%\r\n";
    out += "typo\b\b\b\bfixed\r\n";
    out += "\x1b[1mbold\x1b[22m \x1b[3mitalic\x1b[23m \x1b[4munder\x1b[24m \x1b[7mreverse\x1b[27m \x1b[9mstrike\x1b[29m\r\n";
    out += "\x1b]2;build: done\x1b\\";
    out += prompt("~") + "\x1b[K";
    return out;
}

// A full-screen editor on the alternate screen: clear, draw, status line in
// reverse video, scroll region scrolling both ways, insert/delete lines,
// then leave again.
inline QByteArray editorSession(int rows = 24)
{
    QByteArray out;
    out += "line before the editor\r\n";
    out += "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[H\x1b[2J";
    out += "\x1b[1;" + QByteArray::number(rows - 2) + "r";
    for (int r = 1; r <= rows - 2; ++r)
        out += "\x1b[" + QByteArray::number(r) + ";1H\x1b[34m~\x1b[39m";
    out += "\x1b[" + QByteArray::number(rows - 1) + ";1H\x1b[7m main.cpp [+]  \x1b[K\x1b[27m";
    out += "\x1b[H";
    for (int i = 0; i < 30; ++i) {
        out += "\x1b[" + QByteArray::number(rows - 2) + ";1H\r\n";  // scroll the region up
        out += "\x1b[" + QByteArray::number(rows - 2) + ";1H\x1b[K";
        out += "\x1b[33mint\x1b[0m value" + QByteArray::number(i) + " = \x1b[35m" + QByteArray::number(i * 7)
            + "\x1b[0m;";
    }
    out += "\x1b[H\x1bM\x1bM\x1b[1;1H\x1b[32m// header\x1b[0m";   // reverse index scrolls down
    out += "\x1b[5;1H\x1b[3L\x1b[5;1Hinserted\x1b[8;1H\x1b[2M";
    out += "\x1b[10;5H\x1b[44m\x1b[2K\x1b[0m";
    out += "\x1b[12;20H\x1b[4@XY\x1b[12;1H\x1b[3P";
    out += "\x1b[r\x1b[" + QByteArray::number(rows) + ";1H:wq\r";
    out += "\x1b[?1l\x1b>\x1b[?1049l";
    out += "after the editor\r\n";
    return out;
}

// A pager on the primary screen: pages of text with bold and underlined
// words, a reverse-video prompt, erase to end of line with a background.
inline QByteArray pagerSession()
{
    QByteArray out;
    for (int page = 0; page < 3; ++page) {
        for (int line = 0; line < 23; ++line) {
            out += "\x1b[1mSECTION\x1b[0m " + QByteArray::number(page) + "." + QByteArray::number(line)
                + " \x1b[4munderlined\x1b[0m text that says something\r\n";
        }
        out += "\x1b[7m--More--(" + QByteArray::number(33 * (page + 1)) + "%)\x1b[27m";
        out += "\r\x1b[K";
    }
    out += "\x1b[41m\x1b[Kred to the end\x1b[0m\r\n";
    out += "\x1b[42mgreen\x1b[2Jafter clear\x1b[0m";
    out += "\x1b[H\x1b[46m\x1b[1J\x1b[0m";
    return out;
}

// Wide (CJK, emoji) and combining characters, including a wide character
// that does not fit at the end of a line and has to wrap.
inline QByteArray unicodeSession()
{
    QString s;
    s += QStringLiteral("日本語のテキスト and ASCII\r\n");
    s += QStringLiteral("e\u0301 a\u0308\u0304 n\u0303o\r\n");
    s += QStringLiteral("emoji \U0001F600 \U0001F680 done\r\n");
    s += QStringLiteral("\x1b[31m中文\x1b[0m \x1b[42m한국어\x1b[0m\r\n");
    s += QString(78, QLatin1Char('-')) + QStringLiteral("x漢字\r\n");
    s += QStringLiteral("\x1b[5;3H\u4e00\u4e8c\x1b[5;3H\u4e09\u56db");  // replace wide chars whole
    s += QStringLiteral("\x1b[7;1H\u00c5ngstr\u00f6m \u2192 \u221e \u03bb\r\n");
    return s.toUtf8();
}

// Character and line editing inside and outside scroll regions.
inline QByteArray insertDeleteSession()
{
    QByteArray out;
    for (int r = 0; r < 24; ++r) {
        out += "\x1b[" + QByteArray::number(r + 1) + ";1H";
        for (int c = 0; c < 80; ++c)
            out += char('A' + (r + c) % 26);
    }
    out += "\x1b[3;10H\x1b[5@";       // insert characters
    out += "\x1b[4;10H\x1b[7P";       // delete characters
    out += "\x1b[5;10H\x1b[43m\x1b[6X\x1b[0m";  // erase characters with a background
    out += "\x1b[5;20r\x1b[6;1H\x1b[2L\x1b[10;1H\x1b[3M";   // lines inside a region
    out += "\x1b[3S\x1b[2T";          // scroll the region up and down
    out += "\x1b[r\x1b[1;1H\x1b[2S";  // whole screen scroll up
    out += "\x1b[?69h\x1b[10;40s\x1b[8;12r\x1b[8;10H\x1b[2S\x1b[2T\x1b[s\x1b[?69l\x1b[r";  // left/right margins
    out += "\x1b[20;1H\x1b[1K\x1b[21;40H\x1b[0K\x1b[22;1H\x1b[2K";
    out += "\x1b[23;70H\x1b[0J";
    return out;
}

// Every colour form: 16 colours, bright, 256-colour palette, truecolor,
// and the remaining attributes.
inline QByteArray colourSession()
{
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        out += "\x1b[3" + QByteArray::number(i) + ";4" + QByteArray::number(7 - i) + "mc" + QByteArray::number(i);
    out += "\x1b[0m\r\n";
    for (int i = 0; i < 8; ++i)
        out += "\x1b[9" + QByteArray::number(i) + ";10" + QByteArray::number(i) + "mb";
    out += "\x1b[0m\r\n";
    for (int i = 0; i < 256; i += 5)
        out += "\x1b[38;5;" + QByteArray::number(i) + ";48;5;" + QByteArray::number(255 - i) + "m#";
    out += "\x1b[0m\r\n";
    for (int i = 0; i < 60; ++i)
        out += "\x1b[38;2;" + QByteArray::number(i * 4) + ";100;" + QByteArray::number(255 - i * 4) + "m*";
    out += "\x1b[48;2;10;20;30m truecolor background \x1b[0m\r\n";
    out += "\x1b[4:3mcurly\x1b[0m \x1b[21mdouble\x1b[0m \x1b[5mblink\x1b[0m \x1b[11mfont1\x1b[10m\r\n";
    out += "\x1b[1;7;38;5;208mmixed\x1b[0m\r\n";
    return out;
}

} // namespace streams
