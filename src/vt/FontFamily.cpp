#include "vt/FontFamily.h"

#include <QRawFont>
#include <QStringDecoder>

namespace vt {

namespace {

// Name IDs of the table: the family (of at most four styles, as
// fontconfig and Qt know it, "DejaVu Sans Condensed"), else the
// typographic one ("DejaVu Sans").
constexpr int family = 1;
constexpr int typographicFamily = 16;

quint16 word(const QByteArray& table, qsizetype at)
{
    return quint16(quint16(uchar(table[at])) << 8 | uchar(table[at + 1]));
}

// How well a record's encoding suits: Windows Unicode in US English first,
// any Windows or Unicode record next, a Macintosh Roman one last; 0 for
// anything else.
int encodingRank(quint16 platform, quint16 encoding, quint16 language)
{
    if (platform == 3 && (encoding == 1 || encoding == 10))
        return language == 0x409 ? 4 : 3;
    if (platform == 0)
        return 2;
    if (platform == 1 && encoding == 0)
        return 1;
    return 0;
}

} // namespace

QString fontFamilyOf(const QRawFont& font)
{
    if (!font.isValid())
        return {};
    const QByteArray table = font.fontTable("name");
    if (table.size() < 6)
        return {};
    const int count = word(table, 2);
    const qsizetype strings = word(table, 4);
    int bestRank = 0;
    int bestId = 0;
    QString best;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (record + 12 > table.size())
            break;
        const quint16 id = word(table, record + 6);
        if (id != typographicFamily && id != family)
            continue;
        const int rank = encodingRank(word(table, record), word(table, record + 2), word(table, record + 4));
        // A family outranks a typographic family in any encoding.
        if (rank == 0 || (bestId == family && id == typographicFamily) || (id == bestId && rank <= bestRank))
            continue;
        const qsizetype length = word(table, record + 8);
        const qsizetype offset = strings + word(table, record + 10);
        if (length == 0 || offset + length > table.size())
            continue;
        const QByteArray bytes = table.mid(offset, length);
        QString name = rank == 1 ? QString::fromLatin1(bytes)
                                 : QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
        if (name.trimmed().isEmpty())
            continue;
        best = name;
        bestRank = rank;
        bestId = id;
    }
    return best;
}

} // namespace vt
