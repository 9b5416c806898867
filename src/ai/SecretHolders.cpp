/*
 * Finds secret values by what holds them rather than by their own label, using a Reader that keeps
 * state from line to line and reads each line once. Each line goes through three independent
 * checks in turn: a Secret manifest, a block whose quoted name is a strong label, and a comma
 * table. The manifest check buffers the values under data: or stringData: until the document
 * closes at "---", a prompt line or the end of the text, and keeps them only if a kind: Secret
 * line was seen. The block check takes default and value assignments, and the table check takes
 * the cells under header columns that name a secret.
 */
#include "ai/SecretHolders.h"

#include "ai/SecretText.h"

#include <QString>

namespace secretholder {

using namespace secrettext;

namespace {

// Whether the text starts with one of the ASCII items, compared in place.
bool startsWithAny(QStringView text, std::initializer_list<const char*> items)
{
    for (const char* item : items) {
        qsizetype i = 0;
        while (item[i] && i < text.size() && text[i].unicode() == char16_t(uchar(item[i])))
            ++i;
        // The item matched only if its terminator was reached; a text shorter than the item stops
        // the loop early and fails here.
        if (!item[i])
            return true;
    }
    return false;
}

class Reader : public SpanCollector
{
public:
    using SpanCollector::SpanCollector;

    QList<SecretForms::Span> run()
    {
        eachLine([this](int i, qsizetype start, qsizetype end, qsizetype indent) {
            current = i;
            line(start, end, indent);
        });
        // Manifest values wait in dataValues until endDocument, so this final call flushes a
        // manifest that the text ends inside.
        endDocument();
        return spans;
    }

private:
    // Lets manifest look up the prompt note of the line being read.
    int current = 0; // the line being read
    // A manifest: the values under data: wait for its kind.
    QList<SecretForms::Span> dataValues;
    bool secretKind = false;
    qsizetype dataIndent = -1; // the data: key's indent while its values follow
    // Set when data: opened with a quoted key; the block then ends at a line starting with '}'
    // rather than by indent.
    bool dataJson = false;
    // The indent of a block named after a secret while its lines follow.
    qsizetype blockIndent = -1;
    // A comma table under a secret column.
    QList<int> csvColumns;
    // The header's comma count, which every row must match; -1 without a header.
    qsizetype csvCommas = -1;

    void line(qsizetype ls, qsizetype le, qsizetype indent)
    {
        // content starts at the first nonblank character, and positions in t are rebuilt as ls
        // plus indent.
        const QStringView whole = t.mid(ls, le - ls);
        const QStringView content = whole.mid(indent);
        manifest(ls, le, indent, content);
        namedBlock(ls + indent, le, indent, content);
        commaTable(ls, le, content);
    }

    // ---- Secret manifests ----------------------------------------------------------

    void endDocument()
    {
        if (secretKind)
            spans.append(dataValues);
        dataValues.clear();
        secretKind = false;
        dataIndent = -1;
    }

    void manifest(qsizetype ls, qsizetype le, qsizetype indent, QStringView content)
    {
        // A manifest is open while any of its state is set; only then can a separator or a prompt
        // close it.
        const bool open = secretKind || dataIndent >= 0 || !dataValues.isEmpty();
        if (open && (textscan::equalsAny(content, {"---"}) || (!content.isEmpty() && !content.startsWith(QChar(u'#'))
                                           && notes.prompt(current).command >= 0))) {
            endDocument();
            return;
        }
        // Outside a manifest, only lines starting with k, d, s or a quote can open one, a cheap
        // skip for most lines.
        if (content.isEmpty() || (!open && !isOneOf(content.front(), "kds\"")))
            return;
        if (startsWithAny(content, {"kind:", "\"kind\":"})) {
            QStringView kind = content.mid(content.indexOf(QChar(u':')) + 1).trimmed();
            if (kind.endsWith(QChar(u',')))
                kind.chop(1);
            // Example: `kind: "Secret",` has its comma chopped, then its quotes stripped, leaving
            // Secret.
            if (kind.size() >= 2 && isQuote(kind.front()) && kind.back() == kind.front())
                kind = kind.mid(1, kind.size() - 2);
            if (kind == u"Secret")
                secretKind = true;
        }
        if (dataIndent >= 0) {
            const bool inside = dataJson ? !content.startsWith(QChar(u'}')) : indent > dataIndent;
            if (inside) {
                dataValue(ls + indent, le);
                return;
            }
            // A line at or left of the data: key's indent ends the block but not the document, and
            // is then tested as a new data: key.
            dataIndent = -1;
        }
        if (textscan::equalsAny(content, {"data:", "stringData:", "\"data\": {", "\"stringData\": {"})) {
            dataIndent = indent;
            dataJson = content.startsWith(QChar(u'"'));
        }
    }

    // "key: value" or "\"key\": \"value\"," — the value.
    void dataValue(qsizetype from, qsizetype le)
    {
        qsizetype colon = from;
        if (colon < le && isQuote(t[colon])) {
            // Example: for `"password": "abc",` the closing quote is at offset 8 of the rest, so
            // colon moves 10 places to the ':' after the key.
            const qsizetype close = t.mid(colon + 1, le - colon - 1).indexOf(t[colon]);
            if (close < 0)
                return;
            colon += close + 2;
        }
        while (colon < le && t[colon] != QChar(u':'))
            ++colon;
        if (colon >= le)
            return;
        qsizetype v = colon + 1;
        while (v < le && isBlank(t[v]))
            ++v;
        qsizetype end = le;
        // Trailing blanks and a JSON comma go first, then matching quotes, so `"abc",` yields abc.
        while (end > v && (isBlank(t[end - 1]) || t[end - 1] == QChar(u',')))
            --end;
        if (end - v >= 2 && isQuote(t[v]) && t[end - 1] == t[v]) {
            ++v;
            --end;
        }
        if (end > v)
            dataValues.append({v, end});
    }

    // ---- blocks named after a secret ------------------------------------------------

    // variable "db_password" { default = "…" }, output "api_token" { value = … }:
    // a block whose quoted name names a secret; its default and value go.
    void namedBlock(qsizetype from, qsizetype le, qsizetype indent, QStringView content)
    {
        if (blockIndent >= 0) {
            // Only a brace at or left of the block's own indent ends it; a deeper one closes a
            // nested block.
            if (indent <= blockIndent && content.startsWith(QChar(u'}'))) {
                blockIndent = -1;
                return;
            }
            for (const char16_t* key : {u"default", u"value"}) {
                const QStringView name(key);
                if (!content.startsWith(name))
                    continue;
                qsizetype k = name.size();
                while (k < content.size() && isBlank(content[k]))
                    ++k;
                if (k >= content.size() || content[k] != QChar(u'='))
                    continue;
                ++k;
                while (k < content.size() && isBlank(content[k]))
                    ++k;
                // The value runs from after '=' to the line end, with whatever follows it on the
                // line.
                const Word value{from + k, le};
                if (!SecretForms::isHarmlessValue(text(value)))
                    addValue(value);
            }
            return;
        }
        // The line must end with a quote, one character, then '{', as in `variable "db_password"
        // {`, so index size-3 is the closing quote.
        if (!content.endsWith(QChar(u'{')) || !isQuote(content.size() > 2 ? content[content.size() - 3] : QChar()))
            return;
        // The quoted name right before the brace.
        const qsizetype close = content.size() - 3;
        const qsizetype open = content.left(close).lastIndexOf(content[close]);
        // The opening quote must follow a blank and the name must be a strong label; the header's
        // indent marks where the block closes.
        if (open > 0 && isBlank(content[open - 1])
            && SecretForms::label(content.mid(open + 1, close - open - 1)) == SecretForms::Label::strong)
            blockIndent = indent;
    }

    // ---- comma tables -------------------------------------------------------------

    void commaTable(qsizetype ls, qsizetype le, QStringView content)
    {
        // The commas are counted from the first, which most lines lack.
        const qsizetype firstComma = textscan::findChar(content, u',');
        const qsizetype commas = firstComma < 0 ? 0 : textscan::countChar(content.mid(firstComma), u',');
        if (commas == 0) { // no row, no header
            if (!csvColumns.isEmpty())
                csvColumns.clear();
            csvCommas = -1;
            return;
        }
        // A row needs the header's comma count; any other count falls through and is tested as a
        // new header.
        if (!csvColumns.isEmpty() && commas == csvCommas) {
            qsizetype cellStart = ls;
            int column = 0;
            // k reaches le so the last cell closes at the line end; cells count from ls, so column
            // 0 includes any indent.
            for (qsizetype k = ls; k <= le; ++k) {
                if (k < le && t[k] != QChar(u','))
                    continue;
                if (csvColumns.contains(column) && !SecretForms::isHarmlessValue(t.mid(cellStart, k - cellStart)))
                    add(cellStart, k);
                ++column;
                cellStart = k + 1;
            }
            return;
        }
        csvColumns.clear();
        csvCommas = -1;
        if (commas == 0 || commas > 32)
            return;
        // A header: names of a few words only, one of them a secret's
        // ("username,password", "User name,Password,Access key ID").
        int column = 0;
        // Example: "username,password" gives csvColumns {1} and csvCommas 1, so a following
        // "alice,hunter2" marks hunter2.
        for (QStringView cell : content.tokenize(QChar(u','))) {
            cell = cell.trimmed();
            // One unfit cell, such as a sentence fragment or one with other symbols, means the
            // line is no header at all.
            if (cell.isEmpty() || !cell.front().isLetter() || cell.count(QChar(u' ')) > 3
                || cell.startsWith(u"and ") || cell.startsWith(u"or ")
                || !std::all_of(cell.begin(), cell.end(), [](QChar c) {
                       return c.isLetterOrNumber() || isOneOf(c, "_-. ");
                   })) {
                csvColumns.clear();
                return;
            }
            if (SecretForms::label(cell) == SecretForms::Label::strong)
                csvColumns.append(column);
            ++column;
        }
        if (!csvColumns.isEmpty())
            csvCommas = commas;
    }
};

} // namespace
} // namespace secretholder

QList<SecretForms::Span> SecretHolders::find(QStringView text, outputlines::LineNotes& notes)
{
    return secretholder::Reader(text, notes).run();
}
