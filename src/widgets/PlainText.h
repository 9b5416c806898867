#pragma once

#include <QString>

// Text from outside the program (a title a remote program sets, a server's
// message, a connection's name or host, a file's name) shown as the
// characters it holds. Labels take it with Qt::PlainText; the two places
// below read text by rules of their own and need it converted.
namespace PlainText {

// A tooltip that shows `text` as written. A tooltip whose text looks like
// markup is otherwise read as rich text: "<h1>" draws a heading and an
// image tag loads the file it names. Spaces and line breaks are kept; a
// line stays whole unless it is very long. Empty for empty text (no tooltip).
QString toolTip(const QString& text);

// A window title that shows `text` as written: "[*]" otherwise stands for
// the window's modified mark and disappears.
QString windowTitle(const QString& text);

} // namespace PlainText
