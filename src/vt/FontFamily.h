#pragma once

#include <QString>

class QRawFont;

namespace vt {

// The family a font's own name table gives (its family of up to four
// styles, else its typographic family), read without asking the font
// engine: a font Qt found for a fallback may have no family name in the
// engine at all. Empty for a font without a name table (a bitmap font, or
// Qt's stand-in where it found none).
QString fontFamilyOf(const QRawFont& font);

} // namespace vt
