#include "ai/AIContextBuilder.h"

#include "ai/SecretForms.h"
#include "ai/WindowLead.h"

#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

const QString AIContextBuilder::redactedText = QStringLiteral("[REDACTED]");

AIContextBuilder::AIContextBuilder(int tokenBudget, QList<QRegularExpression> sensitivePatterns,
                                   bool secretForms)
    : m_tokenBudget(tokenBudget), m_patterns(std::move(sensitivePatterns)), m_secretForms(secretForms)
{
}

QList<QRegularExpression> AIContextBuilder::basicPatterns()
{
    return {
        QRegularExpression(
            QStringLiteral(R"((?i)(?:password|passwd|pass|secret|token|api.?key)\s*[=:]\s*\S+)")),
        QRegularExpression(QStringLiteral(
            R"(-----BEGIN [A-Z ]+PRIVATE KEY-----[\s\S]+?-----END [A-Z ]+PRIVATE KEY-----)")),
        QRegularExpression(QStringLiteral(R"([A-Za-z0-9+/]{40,}={0,2})")),
    };
}

AIContextBuilder AIContextBuilder::standard()
{
    return AIContextBuilder(2000, basicPatterns(), true);
}

namespace {

bool isPrivateKeyBlock(const QRegularExpression& pattern)
{
    static const QString block = AIContextBuilder::basicPatterns()[1].pattern();
    return pattern.pattern() == block;
}

// The first basic pattern: a secret's word, "=" or ":", and the word after.
bool isCredential(const QRegularExpression& pattern)
{
    static const QString credential = AIContextBuilder::basicPatterns()[0].pattern();
    return pattern.pattern() == credential;
}

// The credential pattern with its blanks kept to one line: it finds what
// the pattern finds on a line without first finding, and turning away, a
// match that runs on into the next line (a label at a line's end).
const QRegularExpression& credentialOnOneLine()
{
    static const QRegularExpression onOneLine = [] {
        QString text = AIContextBuilder::basicPatterns()[0].pattern();
        text.replace(QStringLiteral("\\s*"), QStringLiteral("[^\\S\\n]*"));
        QRegularExpression expression(text);
        expression.optimize();
        return expression;
    }();
    return onOneLine;
}

// The text as a search may read it without checking it: a lone surrogate
// becomes U+FFFD, so every character keeps its place.
QString validUtf16(const QString& text)
{
    // Most texts hold no surrogate at all: a plain look at each code unit
    // says so for less than decoding them.
    const char16_t* chars = QStringView(text).utf16();
    if (std::none_of(chars, chars + text.size(), [](char16_t c) { return (c & 0xF800) == 0xD800; })
        || QStringView(text).isValidUtf16())
        return text;
    QString valid = text;
    for (qsizetype k = 0; k < valid.size(); ++k) {
        const QChar c = valid[k];
        if (c.isHighSurrogate() && k + 1 < valid.size() && valid[k + 1].isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            valid[k] = QChar::ReplacementCharacter;
    }
    return valid;
}

// The credential pattern on one line, searched for by its own reading of
// the characters: a search by the expression makes a match object each
// time, and a text of short lines has a match on every line. The reading
// is the expression's: its words in any ASCII case, in its order
// (password|passwd|pass|secret|token|api.?key), blanks other than a line
// feed, "=" or ":", such blanks, then the run of characters that are no
// blank (the blanks of \s: space, tab, line feed, vertical tab, form feed,
// carriage return). Where the expression would read a character otherwise
// than plain ASCII does (a letter whose case folds to a word's letter, a
// line end that "." may not take), the expression itself is asked: from
// the first such letter on, and for such a line end once.
class CredentialSearch
{
public:
    explicit CredentialSearch(const QString& subject)
        : m_subject(subject), m_text(QStringView(subject).utf16()), m_size(subject.size())
    {
    }

    // The first match at or after `at` as [start, end), or {-1, -1}.
    std::pair<qsizetype, qsizetype> next(qsizetype at) const
    {
        if (m_byExpression)
            return byExpression(at);
        // Each word is known by its first two letters: "pa", "se", "to", "ap".
        static constexpr std::array<char16_t, 128> secondLetter = [] {
            std::array<char16_t, 128> table{};
            for (const char* pair : {"pa", "se", "to", "ap"}) {
                table[size_t(pair[0])] = char16_t(pair[1]);
                table[size_t(pair[0] - 32)] = char16_t(pair[1]);
            }
            return table;
        }();
        // Every match starts with one of these three letters and has more
        // than three characters. The third character of a place is looked at
        // first: a character that is no such letter's third, second or first
        // lets the look go that far on (0: it may be a third). A letter
        // that folds into a word's letter stands in none of them.
        static constexpr std::array<unsigned char, 128> shift = [] {
            std::array<unsigned char, 128> table{};
            table.fill(3);
            for (const char* start : {"pas", "sec", "tok", "api"}) {
                for (int k = 0; k < 3; ++k) {
                    for (const int c : {start[k] - 0, start[k] - 32})
                        table[size_t(c)] = std::min(table[size_t(c)], static_cast<unsigned char>(2 - k));
                }
            }
            return table;
        }();
        const char16_t* text = m_text;
        for (qsizetype p = at; p + 2 < m_size;) {
            const char16_t third = text[p + 2];
            if (third >= 128) {
                if (folds(third))
                    return fromHereByExpression(at);
                p += 3;
                continue;
            }
            if (const unsigned go = shift[third]) {
                p += go;
                continue;
            }
            const char16_t first = text[p];
            if (first < 128 && secondLetter[first] && lower(text[p + 1]) == secondLetter[first]) {
                bool ask = false;
                const qsizetype end = matchAt(p, ask);
                if (m_folds)
                    return fromHereByExpression(at);
                if (ask)
                    return byExpression(p);
                if (end > p)
                    return {p, end};
            } else if (folds(first) || folds(text[p + 1])) {
                return fromHereByExpression(at);
            }
            ++p;
        }
        return {-1, -1};
    }

private:
    const QString& m_subject;
    const char16_t* m_text;
    qsizetype m_size;
    // Whether the expression reads the rest of the text.
    mutable bool m_byExpression = false;
    // Whether a word's letter was read where a letter that folds into one
    // stands.
    mutable bool m_folds = false;
    // The subject made valid for the expression, once it is first asked.
    mutable QString m_valid;
    mutable bool m_validMade = false;

    static bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
    // U+017F folds to "s", U+212A to "k": only the expression reads those.
    static bool folds(char16_t c) { return c == 0x017F || c == 0x212A; }

    // A match the plain reading turned away from `at` on may hold a letter
    // that folds, and so may every one after it: the expression reads the
    // rest, and the first match it finds from `at` on is the first.
    std::pair<qsizetype, qsizetype> fromHereByExpression(qsizetype at) const
    {
        m_byExpression = true;
        return byExpression(at);
    }
    // An ASCII letter in lower case; any other character as it is.
    static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

    std::pair<qsizetype, qsizetype> byExpression(qsizetype at) const
    {
        if (!m_validMade) {
            m_valid = validUtf16(m_subject);
            m_validMade = true;
        }
        const QRegularExpressionMatch match = credentialOnOneLine().match(
            m_valid, at, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return {-1, -1};
        return {match.capturedStart(), match.capturedEnd()};
    }

    // Whether the letters (in lower case) stand at `p` in any ASCII case.
    bool wordAt(qsizetype p, const char* word) const
    {
        for (qsizetype k = 0; word[k]; ++k) {
            if (p + k >= m_size)
                return false;
            if (const char16_t c = m_text[p + k]; lower(c) != char16_t(word[k])) {
                m_folds = m_folds || folds(c);
                return false;
            }
        }
        return true;
    }

    // The end of the separator and the value after a word that ends at
    // `k`, or -1.
    qsizetype valueAfter(qsizetype k) const
    {
        while (k < m_size && m_text[k] != u'\n' && isSpace(m_text[k]))
            ++k;
        if (k >= m_size || (m_text[k] != u'=' && m_text[k] != u':'))
            return -1;
        ++k;
        while (k < m_size && m_text[k] != u'\n' && isSpace(m_text[k]))
            ++k;
        const qsizetype value = k;
        while (k < m_size && !isSpace(m_text[k]))
            ++k;
        return k > value ? k : -1;
    }

    // The end of a match that starts at `p`, whose first two letters
    // start a word, or -1; `ask` when the expression must read it. The
    // words are tried in the expression's order.
    qsizetype matchAt(qsizetype p, bool& ask) const
    {
        switch (lower(m_text[p])) {
        case u'p': {
            if (!wordAt(p + 2, "ss"))
                return -1;
            for (const auto& [rest, size] : {std::pair{"word", 8}, std::pair{"wd", 6}}) {
                if (wordAt(p + 4, rest)) {
                    if (const qsizetype end = valueAfter(p + size); end > 0)
                        return end;
                }
            }
            return valueAfter(p + 4);
        }
        case u's':
            return wordAt(p + 2, "cret") ? valueAfter(p + 6) : -1;
        case u't':
            return wordAt(p + 2, "ken") ? valueAfter(p + 5) : -1;
        default:
            break;
        }
        if (!wordAt(p + 2, "i"))
            return -1;
        // api.?key: "." takes any character but a line feed; a character
        // that may end a line otherwise is left to the expression.
        if (p + 3 < m_size) {
            const char16_t any = m_text[p + 3];
            if (any == u'\r' || any == u'\v' || any == u'\f' || any == 0x85 || any == 0x2028 || any == 0x2029) {
                ask = true;
                return -1;
            }
            if (any != u'\n' && wordAt(p + 4, "key")) {
                if (const qsizetype end = valueAfter(p + 7); end > 0)
                    return end;
            }
        }
        if (wordAt(p + 3, "key"))
            return valueAfter(p + 6);
        return -1;
    }
};

// Whether the secret's word of a credential match at [start, end) stands
// as a word of its name, not inside a longer word ("sshpass: command not
// found", "bypass=1"): after no letter, after a lower-case letter as a
// capital ("dbPassword"), inside a name written in capitals as environment
// variables are ("PGPASSWORD"), or as the end of a longer word in lower
// case other than "pass" ("mytoken"). Ending such a word, "pass" holds only
// a value that reads as a secret ("mypass=Xk29fa").
bool standsAsWord(QStringView text, qsizetype start, qsizetype end)
{
    if (start == 0 || !text[start - 1].isLetter())
        return true;
    if (text[start - 1].isLower() && text[start].isUpper())
        return true;
    // The word's end: every alternative has four characters before it.
    qsizetype wordEnd = std::min(start + 4, end);
    while (wordEnd < end && text[wordEnd].isLetter())
        ++wordEnd;
    qsizetype wordStart = start;
    while (wordStart > 0 && text[wordStart - 1].isLetter())
        --wordStart;
    const QStringView word = text.mid(wordStart, wordEnd - wordStart);
    if (std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); }))
        return true;
    // A longer word that ends in "token", "secret" or "password" names one
    // ("mytoken", "dbpassword"); many words end in "pass" ("bypass",
    // "compass", "sshpass").
    if (text.mid(start, wordEnd - start).compare(u"pass", Qt::CaseInsensitive) != 0)
        return true;
    // The value: past the separator and the blanks around it.
    qsizetype value = wordEnd;
    while (value < end && (text[value].isSpace() || text[value] == QLatin1Char('=') || text[value] == QLatin1Char(':')))
        ++value;
    return SecretForms::valueLooksSecret(text.mid(value, end - value));
}

bool isLongBase64Run(const QRegularExpression& pattern)
{
    static const QString run = AIContextBuilder::basicPatterns()[2].pattern();
    return pattern.pattern() == run;
}

// The base64 characters, by their code: one look-up a character.
constexpr std::array<bool, 128> base64Chars = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                           || c == '/';
    return table;
}();

bool isBase64Char(char16_t c)
{
    return c < 128 && base64Chars[c];
}

// The next run of 40 or more base64 characters at or after `from`, as
// [start, end); {-1, -1} when there is none. `from` is the text's start or
// follows a character that is none. The whole text is read for most
// requests: a run that starts at `k` must hold the character 39 further
// on, so that one is looked at first, and from there back to the start
// only as far as the last character that is none; from there the next
// look is 40 further on. Most characters are never read.
std::pair<qsizetype, qsizetype> nextLongBase64Run(QStringView text, qsizetype from)
{
    constexpr qsizetype least = 40;
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    qsizetype k = from;     // where a run may start
    qsizetype known = from; // [k, known) are base64 characters
    while (k + least <= n) {
        qsizetype j = k + least - 1;
        while (j >= known && isBase64Char(chars[j]))
            --j;
        if (j < known) {
            qsizetype end = k + least;
            while (end < n && isBase64Char(chars[end]))
                ++end;
            return {k, end};
        }
        // [j + 1, k + least) are base64 characters.
        known = k + least;
        k = j + 1;
    }
    return {-1, -1};
}

// Where the long base64 run pattern can match: each such run and the two
// characters after it. Elsewhere it would try 39 characters at each
// position of every shorter run for nothing.
QList<std::pair<qsizetype, qsizetype>> longBase64Windows(QStringView text)
{
    QList<std::pair<qsizetype, qsizetype>> windows;
    for (auto run = nextLongBase64Run(text, 0); run.first >= 0; run = nextLongBase64Run(text, run.second))
        windows.append({run.first, std::min(run.second + 2, text.size())});
    return windows;
}

// How much of the text the private-key block pattern needs to see: up to
// the line of the last END boundary of a private key. A BEGIN after it can
// find no END, and reading on from each such BEGIN to the end of the text
// would take time that grows with the square of the text.
qsizetype privateKeyBlockReach(QStringView text)
{
    static const QRegularExpression endBoundary(QStringLiteral(R"(\A-----END [A-Z ]+PRIVATE KEY-----)"));
    if (!text.contains(u"PRIVATE KEY-----"))
        return 0;
    qsizetype at = text.size();
    while (at > 0) {
        at = text.lastIndexOf(QLatin1StringView("-----END "), at - 1);
        if (at < 0)
            return 0;
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        const QStringView line = text.mid(at, (lineEnd < 0 ? text.size() : lineEnd) - at);
        if (endBoundary.match(line).hasMatch())
            return lineEnd < 0 ? text.size() : lineEnd;
    }
    return 0;
}

// The text with "[REDACTED]" for each of the sorted, disjoint cuts, written
// in place; `placed` gets where each "[REDACTED]" starts.
template <typename Cuts>
QString withCutsReplaced(const QString& text, const Cuts& cuts, std::vector<qsizetype>* placed = nullptr)
{
    const QString& mark = AIContextBuilder::redactedText;
    qsizetype covered = 0;
    for (const auto& cut : cuts)
        covered += cut.end - cut.start;
    QString result(text.size() - covered + cuts.size() * mark.size(), Qt::Uninitialized);
    QChar* out = result.data();
    const QChar* in = text.constData();
    if (placed) {
        placed->clear();
        placed->reserve(size_t(cuts.size()));
    }
    qsizetype at = 0;
    for (const auto& cut : cuts) {
        out = std::copy(in + at, in + cut.start, out);
        if (placed)
            placed->push_back(out - result.constData());
        out = std::copy(mark.cbegin(), mark.cend(), out);
        at = cut.end;
    }
    std::copy(in + at, in + text.size(), out);
    return result;
}

// Where text read from `from` on can start with no value cut off its label:
// `from` at a line's start, else the next line's start in the first half of
// [from, to); in a line that runs past that, just after the first blank (or,
// without one, the first character that is no letter or digit) a short way
// on, so the word the cut fell in is dropped whole.
qsizetype cleanStart(QStringView text, qsizetype from, qsizetype to)
{
    if (from <= 0)
        return 0;
    if (text[from - 1] == QLatin1Char('\n'))
        return from;
    // A line start that leaves at least half of what was asked for.
    const qsizetype newline = text.mid(from, (to - from) / 2).indexOf(QLatin1Char('\n'));
    if (newline >= 0)
        return from + newline + 1;
    constexpr qsizetype wordReach = 256;
    const qsizetype end = std::min(to, from + wordReach);
    for (qsizetype k = from; k < end; ++k) {
        if (text[k] == QLatin1Char(' ') || text[k] == QLatin1Char('\t'))
            return k + 1;
    }
    for (qsizetype k = from; k < end; ++k) {
        if (!text[k].isLetterOrNumber())
            return k + 1;
    }
    return from;
}

// The end of the line that holds `at - 1`, at most `to`.
qsizetype lineEnd(QStringView text, qsizetype at, qsizetype to)
{
    const qsizetype newline = text.mid(at, to - at).indexOf(QLatin1Char('\n'));
    return newline < 0 ? to : at + newline;
}

} // namespace

QStringView AIContextBuilder::window(QStringView text, int budgets) const
{
    const qsizetype width = qsizetype(budgets) * m_tokenBudget * 4;
    if (text.size() <= width)
        return text;
    return text.mid(cleanStart(text, text.size() - width, text.size()));
}

QString AIContextBuilder::recentOutputForBudget(const QString& text) const
{
    const QString ellipsis = QStringLiteral("\u2026\n");
    const qsizetype limit = qsizetype(m_tokenBudget) * 4;
    constexpr int rounds = 3;
    int budgets = windowBudgets;
    for (int round = 1;; ++round, budgets *= 2) {
        const QStringView part = window(text, budgets);
        const QString redacted = redactWindow(text, part);
        QString output = truncateToBudget(redacted);
        if (part.size() == text.size())
            return output;
        // What is shown starts at least this far into the window: a budget
        // away from its start, no value whose label lay before it shows.
        const bool whole = output.isSharedWith(redacted);
        const qsizetype shown = whole ? output.size() : output.size() - ellipsis.size();
        const qsizetype shrink = std::max<qsizetype>(0, part.size() - redacted.size());
        if (part.size() - shown - shrink >= limit)
            return whole ? ellipsis + output : output;
        if (round < rounds)
            continue;
        // Redaction took nearly all of even the widest window: what is shown
        // loses its first line, or in a line what stands before its first
        // redaction.
        QStringView rest = QStringView(output).mid(whole ? 0 : ellipsis.size());
        qsizetype drop = rest.indexOf(QLatin1Char('\n')) + 1;
        const qsizetype mark = rest.indexOf(redactedText);
        if (mark >= 0 && (drop == 0 || mark < drop))
            drop = mark;
        return ellipsis + (drop == 0 && mark < 0 ? QString() : rest.mid(drop).toString());
    }
}

QList<AIContextBuilder::Cut> AIContextBuilder::cuts(const QString& text) const
{
    // The patterns run one after the other on the text the previous ones
    // left; each match is kept as the part of the original text it covers
    // (a match that takes in an earlier "[REDACTED]" covers what that one
    // covered).
    QList<Cut> cuts;
    QString work = text;
    // Whether `work` still lacks the last matches' "[REDACTED]"s: it is
    // written again only for a pattern that can match.
    bool workIsStale = false;
    // Where each cut's "[REDACTED]" stands in `work`.
    std::vector<qsizetype> placed;
    const qsizetype width = redactedText.size();
    // The cut whose "[REDACTED]" starts at or before `at` in `work`, or -1.
    const auto cutBefore = [&](qsizetype at) {
        const auto it = std::upper_bound(placed.begin(), placed.end(), at);
        return qsizetype(it - placed.begin()) - 1;
    };
    // The position in `text` of the character at `at` in `work`.
    const auto startOf = [&](qsizetype at) {
        const qsizetype c = cutBefore(at);
        if (c < 0)
            return at;
        const qsizetype past = at - placed[size_t(c)];
        return past < width ? cuts[c].start : cuts[c].end + past - width;
    };
    // The position in `text` just after the character before `at` in `work`.
    const auto endOf = [&](qsizetype at) {
        if (at == 0)
            return qsizetype(0);
        const qsizetype c = cutBefore(at - 1);
        if (c < 0)
            return at;
        const qsizetype past = at - 1 - placed[size_t(c)];
        return past < width ? cuts[c].end : cuts[c].end + past - width + 1;
    };
    for (qsizetype p = 0; p < m_patterns.size(); ++p) {
        const QRegularExpression& pattern = m_patterns[p];
        // A private-key block or a long base64 run in `work` is one in the
        // original text too ("[REDACTED]" holds neither a dash nor a base64
        // character at its ends): without one there, the pattern finds
        // nothing and `work` need not be written for it.
        if ((isPrivateKeyBlock(pattern) && privateKeyBlockReach(text) == 0)
            || (isLongBase64Run(pattern) && nextLongBase64Run(text, 0).first < 0))
            continue;
        if (workIsStale) {
            work = withCutsReplaced(text, cuts, &placed);
            workIsStale = false;
        }
        QStringView subject(work);
        if (isPrivateKeyBlock(pattern))
            subject = subject.left(privateKeyBlockReach(subject));
        const bool credential = isCredential(pattern);
        // The parts of the subject the pattern reads: all of it, or the
        // windows where the long base64 pattern can match.
        QList<std::pair<qsizetype, qsizetype>> windows{{0, subject.size()}};
        if (isLongBase64Run(pattern))
            windows = longBase64Windows(subject);
        // Matches come in order and apart. A match covers an earlier cut
        // whole or not at all: earlier cuts inside a new one become part of
        // it, the others stay.
        QList<Cut> merged;
        merged.reserve(cuts.size());
        auto earlier = cuts.cbegin();
        for (const auto& [from, to] : std::as_const(windows)) {
            const auto take = [&](qsizetype start, qsizetype end) {
                const Cut found{startOf(start), end > start ? endOf(end) : startOf(start), true};
                for (; earlier != cuts.cend() && earlier->end <= found.end; ++earlier) {
                    if (earlier->start < found.start)
                        merged.append(*earlier);
                }
                merged.append(found);
            };
            const QStringView part = subject.mid(from, to - from);
            if (!credential) {
                QRegularExpressionMatchIterator it = pattern.globalMatch(part);
                while (it.hasNext()) {
                    const QRegularExpressionMatch match = it.next();
                    take(from + match.capturedStart(), from + match.capturedEnd());
                }
                continue;
            }
            // A credential's word and its value keep to their line and the
            // word stands as a word: a match whose word does not is looked
            // for again past its first character. Each search is asked of
            // the whole subject.
            Q_ASSERT(from == 0 && part.size() == work.size());
            const CredentialSearch search(work);
            for (qsizetype at = 0; at < part.size();) {
                const auto [start, end] = search.next(at);
                if (start < 0)
                    break;
                if (!standsAsWord(part, start, end)) {
                    at = start + 1;
                    continue;
                }
                take(from + start, from + end);
                at = std::max(end, start + 1);
            }
        }
        if (merged.isEmpty()) // no match
            continue;
        merged.append(earlier, cuts.cend());
        cuts = std::move(merged);
        workIsStale = true;
    }
    if (!m_secretForms)
        return cuts;

    // The forms' spans in the order of the cuts: by start, the longer first.
    QList<SecretForms::Span> spans = SecretForms::find(text);
    const auto before = [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    };
    if (!std::is_sorted(spans.cbegin(), spans.cend(), before))
        std::sort(spans.begin(), spans.end(), before);
    // Both lists merged in that order; a form's cut takes in what it
    // overlaps or touches, two pattern matches side by side stay two.
    QList<Cut> merged;
    merged.reserve(cuts.size() + spans.size());
    const auto take = [&merged](const Cut& cut) {
        if (!merged.isEmpty()) {
            Cut& last = merged.back();
            const bool touching = cut.start == last.end && (!cut.fromPattern || !last.fromPattern);
            if (cut.start < last.end || touching) {
                last.end = std::max(last.end, cut.end);
                last.fromPattern = last.fromPattern && cut.fromPattern;
                return;
            }
        }
        merged.append(cut);
    };
    auto cut = cuts.cbegin();
    for (const SecretForms::Span& span : std::as_const(spans)) {
        const Cut form{span.start, span.end, false};
        for (; cut != cuts.cend() && !before(form, *cut); ++cut)
            take(*cut);
        take(form);
    }
    for (; cut != cuts.cend(); ++cut)
        take(*cut);
    return merged;
}

QString AIContextBuilder::redact(const QString& text) const
{
    const QList<Cut> list = cuts(text);
    if (list.isEmpty())
        return text;
    return withCutsReplaced(text, list);
}

QString AIContextBuilder::redactWindow(QStringView text, QStringView part) const
{
    const QList<Cut> inPart = windowCuts(text, part);
    const QString window = part.toString();
    return inPart.isEmpty() ? window : withCutsReplaced(window, inPart);
}

QList<AIContextBuilder::Cut> AIContextBuilder::windowCuts(QStringView text, QStringView part) const
{
    const QString lead = WindowLead::of(text, part.data() - text.data());
    if (lead.isEmpty())
        return cuts(part.toString());
    // Read with the lines above that open what the window starts in; what
    // is cut in them is no part of the window.
    const QList<Cut> all = cuts(lead + part.toString());
    QList<Cut> inPart;
    inPart.reserve(all.size());
    for (const Cut& cut : all) {
        if (cut.end > lead.size())
            inPart.append({std::max(cut.start, lead.size()) - lead.size(), cut.end - lead.size(), cut.fromPattern});
    }
    return inPart;
}

QString AIContextBuilder::redactExcerpt(const QString& excerpt, const QString& source) const
{
    if (excerpt.isEmpty())
        return excerpt;
    std::vector<char> secret(size_t(excerpt.size()), 0);
    const auto mark = [&](const QList<Cut>& list, qsizetype offset) {
        // Cuts are sorted and disjoint: start at the first that ends inside.
        auto it = std::lower_bound(list.begin(), list.end(), offset,
                                   [](const Cut& cut, qsizetype at) { return cut.end <= at; });
        for (; it != list.end() && it->start < offset + excerpt.size(); ++it) {
            const qsizetype from = std::max(it->start, offset) - offset;
            const qsizetype to = std::min(it->end, offset + excerpt.size()) - offset;
            std::fill(secret.begin() + from, secret.begin() + std::max(from, to), char(1));
        }
    };
    mark(cuts(excerpt), 0);
    if (!source.isEmpty()) {
        // Each place with the budget's width of the source before and after
        // it, read once for the places it holds; the reading stops after a
        // few windows.
        constexpr int maxPlaces = 64;
        const qsizetype reach = qsizetype(m_tokenBudget) * 4;
        const qsizetype maxRead = windowBudgets * reach;
        qsizetype read = 0;
        qsizetype regionStart = 0;
        qsizetype regionEnd = -1;
        QList<Cut> regionCuts;
        qsizetype at = source.indexOf(excerpt);
        for (int places = 0; at >= 0 && places < maxPlaces; ++places) {
            if (at + excerpt.size() > regionEnd) {
                if (read >= maxRead)
                    break;
                const qsizetype end = at + excerpt.size();
                regionStart = cleanStart(source, std::max<qsizetype>(0, at - reach), at);
                regionEnd = lineEnd(source, end, std::min(source.size(), end + reach));
                // Read as a window is: with the lines above it that open
                // what it starts in (a revealing command's output).
                regionCuts = windowCuts(source, QStringView(source).mid(regionStart, regionEnd - regionStart));
                read += regionEnd - regionStart;
            }
            mark(regionCuts, at - regionStart);
            at = source.indexOf(excerpt, at + 1);
        }
    }
    QString result;
    result.reserve(excerpt.size());
    for (qsizetype k = 0; k < excerpt.size();) {
        if (!secret[size_t(k)]) {
            result += excerpt[k++];
            continue;
        }
        result += redactedText;
        while (k < excerpt.size() && secret[size_t(k)])
            ++k;
    }
    return result;
}

QString AIContextBuilder::truncateToBudget(const QString& text) const
{
    const qsizetype limit = qsizetype(m_tokenBudget) * 4;
    if (text.size() <= limit)
        return text; // never more graphemes than UTF-16 units
    // Walk back from the end over grapheme boundaries.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype count = 0;
    qsizetype start = text.size();
    while (count < limit) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text; // the whole text fits
        start = previous;
        ++count;
    }
    if (start == 0)
        return text;
    return QStringLiteral("\u2026\n") + text.mid(start);
}

QString AIContextBuilder::buildUserMessage(const AIContext& context) const
{
    QStringList sections;
    if (context.userPrompt && !context.userPrompt->isEmpty())
        sections << QStringLiteral("User request: ") + redact(*context.userPrompt);
    if (context.currentCommand && !context.currentCommand->isEmpty())
        sections << QStringLiteral("Current command: `") + redact(*context.currentCommand)
                        + QLatin1Char('`');
    if (context.selectedText && !context.selectedText->isEmpty()) {
        const QString selection = context.selectionSource
                                      ? redactExcerpt(*context.selectedText, *context.selectionSource)
                                      : redact(*context.selectedText);
        sections << QStringLiteral("Selected text:\n```\n") + selection + QStringLiteral("\n```");
    }
    const QString output = recentOutputForBudget(context.recentOutput);
    if (!output.isEmpty())
        sections << QStringLiteral("Recent terminal output:\n```\n") + output
                        + QStringLiteral("\n```");
    return sections.join(QStringLiteral("\n\n"));
}
