#include "ai/SecretScanner.h"

// Lines of fields and tables: shadow and .pgpass lines, cookie jars,
// tables whose header names a secret column, a row's label and its cell.

namespace secretscan {

// Lines of fields: /etc/shadow, .pgpass, a cookie jar.
void Scanner::fieldLines(qsizetype ls, qsizetype le)
{
    const QStringView line = t.mid(ls, le - ls);
    // The fields start the line: no blank before its first colon.
    const bool fieldsFirst = !hasChar(line.left(findChar(line, u':')), u' ');
    const qsizetype colons = fieldsFirst ? countChar(line, u':') : 0;
    if (colons >= 4) {
        const QList<QStringView> fields = line.split(QChar(u':'));
        // shadow: name:hash:lastchange:min:max:warn:inactive:expire:
        const bool numeric2 = std::all_of(fields[2].begin(), fields[2].end(), isDigit);
        if (colons == 8 && numeric2) {
            if (!fields[0].isEmpty() && !equalsAny(fields[1], {"", "*", "!", "!!", "x", "!*", "*LK*", "NP", "LK"})) {
                const qsizetype at = ls + fields[0].size() + 1;
                add(at, at + fields[1].size());
            }
            return;
        }
        // .pgpass: host:port:database:user:password
        const bool port = fields[1] == u"*"
                          || (!fields[1].isEmpty() && std::all_of(fields[1].begin(), fields[1].end(), isDigit));
        const bool hostLike = std::any_of(fields[0].begin(), fields[0].end(), [](QChar c) {
            return isLower(c) || isUpper(c) || isOneOf(c, "*.");
        });
        if (port && hostLike && !fields[2].isEmpty() && !fields[3].isEmpty()
            && !hasChar(line.left(fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 3),
                    u' ')) {
            const qsizetype at = ls + fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 4;
            add(at, le);
            return;
        }
    }
    // Netscape cookie jar: domain, flag, path, secure, expiry, name, value.
    if (lineChars.has(u'\t') && countChar(line, u'\t') == 6) {
        const QList<QStringView> fields = line.split(QChar(u'\t'));
        if (equalsAny(fields[1], {"TRUE", "FALSE"}) && equalsAny(fields[3], {"TRUE", "FALSE"}))
            add(le - fields[6].size(), le);
    }
}

// A row of psql's one-column result; false once the result has ended.
bool Scanner::loneColumnRow(qsizetype ls, QStringView line)
{
    const QStringView cell = trimmed(line);
    if (!line.startsWith(QChar(u' ')) || (cell.startsWith(QChar(u'(')) && (cell.endsWith(u" row)") || cell.endsWith(u" rows)")))) {
        loneColumn = false;
        return false;
    }
    if (!isHarmlessValue(cell)) {
        const qsizetype at = ls + (cell.data() - line.data());
        add(at, at + cell.size());
    }
    return true;
}

// Tables: a header that names a secret column; its cells below.
// Returns true on a header line.
bool Scanner::tables(int i)
{
    const QStringView line = lineView(i);
    const qsizetype ls = lines[i].start;
    if (trimmed(line).isEmpty()) {
        pipeColumns.clear();
        spaceColumns.clear();
        loneColumn = false;
        return false;
    }
    const auto isRule = [](QStringView l) {
        l = trimmed(l);
        return !l.isEmpty() && hasChar(l, u'-')
               && std::all_of(l.begin(), l.end(), [](QChar c) { return isOneOf(c, "-+|:= "); });
    };
    // A rule has dashes.
    if (lineChars.has(u'-') && isRule(line))
        return false;
    if (loneColumn && loneColumnRow(ls, line))
        return false;
    // psql's result of one column: " password", a rule of dashes as wide
    // as the column, rows that start with a blank, then "(1 row)".
    if (line.startsWith(QChar(u' ')) && i + 1 < int(lines.size())) {
        const QStringView name = trimmed(line);
        const QStringView rule = lineView(i + 1);
        if (rule.startsWith(u"--") && rule.size() >= name.size() + 2
            && std::all_of(rule.begin(), rule.end(), [](QChar c) { return c == u'-'; })
            && std::all_of(name.begin(), name.end(), isLabelChar) && classify(name) == Label::strong) {
            loneColumn = true;
            return true;
        }
    }
    // Cells of a table drawn with "|".
    if (lineChars.has(u'|')) {
        // Only a table's header (over a rule) and its rows are cut into cells.
        const bool header = pipeColumns.isEmpty() && i + 1 < int(lines.size()) && isRule(lineView(i + 1));
        if (pipeColumns.isEmpty() && !header)
            return false;
        const QList<QStringView> cells = line.split(QChar(u'|'));
        if (!pipeColumns.isEmpty()) {
            qsizetype at = ls;
            for (int k = 0; k < cells.size(); ++k) {
                if (pipeColumns.contains(k)) {
                    const QStringView cell = trimmed(cells[k]);
                    const qsizetype offset = cells[k].isEmpty() ? 0 : cell.data() - cells[k].data();
                    if (!isHarmlessValue(cell))
                        add(at + offset, at + offset + cell.size());
                }
                at += cells[k].size() + 1;
            }
            return false;
        }
        for (int k = 0; k < cells.size(); ++k) {
            const QStringView cell = trimmed(cells[k]);
            if (!cell.isEmpty() && std::all_of(cell.begin(), cell.end(), isLabelChar)
                && classify(cell) == Label::strong && pipeColumns.size() < 16)
                pipeColumns.append(k);
        }
        return true;
    }
    pipeColumns.clear();
    // A table aligned with spaces under an upper-case header (TOKEN  TTL).
    if (!spaceColumns.isEmpty()) {
        for (const qsizetype column : spaceColumns) {
            qsizetype at = column;
            if (at >= line.size())
                continue;
            while (at > 0 && !isBlank(line[at - 1]))
                --at;
            while (at < line.size() && isBlank(line[at]))
                ++at;
            qsizetype end = at;
            while (end < line.size() && !isBlank(line[end]))
                ++end;
            if (!isHarmlessValue(line.mid(at, end - at)))
                add(ls + at, ls + end);
        }
        return false;
    }
    QList<qsizetype> secretColumns;
    int cells = 0;
    qsizetype k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k]))
            ++k;
        if (k >= line.size())
            break;
        if (!isUpper(line[k])) // every cell of a header starts in upper case
            return false;
        const qsizetype start = k;
        while (k < line.size() && !(isBlank(line[k]) && (k + 1 >= line.size() || isBlank(line[k + 1]))))
            ++k;
        const QStringView cell = line.mid(start, k - start);
        if (!std::all_of(cell.begin(), cell.end(), [](QChar c) {
                return isUpper(c) || isDigit(c) || isOneOf(c, " _-/");
            }) || !isUpper(cell.front()))
            return false;
        ++cells;
        if (classify(cell) == Label::strong && secretColumns.size() < 16)
            secretColumns.append(start);
    }
    if (cells < 2)
        return false;
    spaceColumns = secretColumns;
    return true;
}

// A table row: a label, then two blanks, a tab or "|", then its value.
void Scanner::firstCell(int i)
{
    const QStringView line = lineView(i);
    const qsizetype ls = lines[i].start;
    qsizetype k = 0;
    while (k < line.size() && isBlank(line[k]))
        ++k;
    if (k < line.size() && line[k] == QChar(u'|'))
        ++k;
    while (k < line.size() && isBlank(line[k]))
        ++k;
    const qsizetype start = k;
    while (k < line.size() && isLabelChar(line[k]))
        ++k;
    if (k == start || k >= line.size())
        return;
    const QStringView name = line.mid(start, k - start);
    qsizetype gap = k;
    while (gap < line.size() && isBlank(line[gap]))
        ++gap;
    bool bar = false;
    if (gap < line.size() && line[gap] == QChar(u'|')) {
        bar = true;
        ++gap;
        while (gap < line.size() && isBlank(line[gap]))
            ++gap;
    }
    const bool wide = bar || gap - k >= 2 || (gap > k && line[k] == QChar(u'\t'));
    if (!wide || gap >= line.size())
        return;
    const Label strength = classify(name);
    if (strength == Label::none)
        return;
    qsizetype end = gap;
    while (end < line.size() && line[end] != QChar(u'|')
           && !(isBlank(line[end]) && end + 1 < line.size() && isBlank(line[end + 1])) && line[end] != QChar(u'\t'))
        ++end;
    const QStringView value = line.mid(gap, end - gap);
    if (isSecretValue(value, strength))
        add(ls + gap, ls + end);
}

} // namespace secretscan
