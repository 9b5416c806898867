#include "ai/ShellPrompts.h"
#include "ai/TextScan.h"

#include <QList>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shellprompts {
namespace {

bool isRepositoryState(QChar c) { return c == QChar(u'\u2717') || c == QChar(u'\u2714'); }
bool isBlank(QChar c) { return textscan::isLineBlank(c); }
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

QStringView trimmed(QStringView text) { return textscan::trimmedLine(text); }

// What may stand before a prompt's mark.
bool isPromptPrefix(QStringView prefix)
{
    prefix = trimmed(prefix);
    while (prefix.startsWith(QChar(u'('))) {
        const qsizetype close = prefix.indexOf(QChar(u')'));
        if (close < 0)
            return false;
        prefix = trimmed(prefix.mid(close + 1));
    }
    if (prefix.isEmpty())
        return true;
    if (prefix.size() > 100)
        return false;
    if (prefix.startsWith(QChar(u'[')) && prefix.endsWith(QChar(u']')))
        return true;
    // Its chunks between spaces, read in place: the first, the last, how many.
    int chunks = 0;
    QStringView first;
    QStringView last;
    for (qsizetype k = 0; k < prefix.size();) {
        while (k < prefix.size() && prefix[k] == QChar(u' '))
            ++k;
        const qsizetype start = k;
        while (k < prefix.size() && prefix[k] != QChar(u' '))
            ++k;
        if (k == start)
            break;
        if (++chunks > 3)
            return false;
        last = prefix.mid(start, k - start);
        if (chunks == 1)
            first = last;
    }
    if (textscan::hasChar(last, u'@') || textscan::hasChar(last, u':') || textscan::hasChar(last, u'~')
        || last.startsWith(QChar(u'/')) || textscan::hasChar(first, u'@'))
        return true;
    // bash-5.2, sh-5.1
    for (const char16_t* shell : {u"bash", u"sh", u"zsh", u"ksh", u"dash"}) {
        const QStringView name(shell);
        if (chunks == 1 && last.startsWith(name)
            && (last.size() == name.size() || last[name.size()] == QChar(u'-')))
            return true;
    }
    return false;
}

// " 1020  mysql …": a number, two blanks, the command (bash's history).
qsizetype historyCommand(QStringView line)
{
    qsizetype k = 0;
    while (k < line.size() && k < 8 && isBlank(line[k]))
        ++k;
    const qsizetype digits = k;
    while (k < line.size() && isDigit(line[k]) && k - digits < 7)
        ++k;
    if (k == digits || k - digits > 6)
        return -1;
    if (k < line.size() && line[k] == QChar(u'*'))
        ++k;
    const qsizetype blanks = k;
    while (k < line.size() && isBlank(line[k]))
        ++k;
    if (k - blanks < 2 || k >= line.size())
        return -1;
    return k;
}

qsizetype skipBlanks(QStringView line, qsizetype k)
{
    while (k < line.size() && isBlank(line[k]))
        ++k;
    return k;
}

// After a zsh "➜  dir" mark: the folder, then "git:(main)" and a "✗" when
// shown.
qsizetype pastFolder(QStringView line, qsizetype k)
{
    const auto wordEnd = [&](qsizetype at) {
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        return at;
    };
    const qsizetype folderEnd = wordEnd(k);
    if (folderEnd >= line.size())
        return k; // "➜ ls": a bare mark and a command
    k = skipBlanks(line, folderEnd);
    const QStringView rest = line.mid(k);
    if (rest.startsWith(u"git:(") || rest.startsWith(u"hg:(") || rest.startsWith(u"svn:("))
        k = skipBlanks(line, wordEnd(k));
    if (k < line.size() && isRepositoryState(line[k]))
        k = skipBlanks(line, k + 1);
    return k;
}

} // namespace
} // namespace shellprompts

bool ShellPrompts::isWideMark(char16_t c)
{
    switch (c) {
    case 0x276F: // ❯
    case 0x279C: // ➜
    case 0x03BB: // λ
    case 0x00BB: // »
    case 0x2192: // →
    case 0x25B6: // ▶
    case 0x203A: // ›
    case 0x27A4: // ➤
        return true;
    default:
        return false;
    }
}

bool ShellPrompts::startsCommand(QStringView line)
{
    return startsCommand(line, of(line));
}

bool ShellPrompts::startsCommand(QStringView line, const Prompt& prompt)
{
    using namespace shellprompts;
    if (prompt.command < 0)
        return false;
    const QStringView rest = line.mid(prompt.command);
    // Programs print labels after marks like these too ("›   Warning: …");
    // no command's name ends in a colon.
    qsizetype mark = prompt.command - 1;
    while (mark > 0 && isBlank(line[mark]))
        --mark;
    if (mark >= 0 && line[mark].unicode() >= 128 && isWideMark(line[mark].unicode())) {
        qsizetype wordEnd = 0;
        while (wordEnd < rest.size() && !isBlank(rest[wordEnd]))
            ++wordEnd;
        if (wordEnd >= 2 && rest[wordEnd - 1] == QChar(u':') && rest[wordEnd - 2].isLetter())
            return false;
    }
    if (!prompt.bareHash)
        return true;
    const QChar first = rest.isEmpty() ? QChar() : rest[0];
    return rest.isEmpty()
           || (((first.unicode() >= 'a' && first.unicode() <= 'z') || first == QChar(u'.') || first == QChar(u'/'))
               && !rest.contains(QChar(u'\t')));
}

bool ShellPrompts::showsFolder(QStringView line)
{
    using namespace shellprompts;
    const qsizetype first = skipBlanks(line, 0);
    return first < line.size() && line[first] == QChar(u'\u279C');
}

bool ShellPrompts::endsPromptWord(QStringView word)
{
    using namespace shellprompts;
    return !word.isEmpty() && (isMark(word.back()) || isRepositoryState(word.back()));
}

namespace shellprompts {
namespace {

// Where the first character at or after `from` and before `to` stands that
// may be a prompt's mark ('#', '$', '%', '>' or one past ASCII), or `to`:
// most lines hold none, and are read eight characters at a time where the
// processor compares them so.
bool mayBeMark(char16_t c) { return c >= 128 || c == u'#' || c == u'$' || c == u'%' || c == u'>'; }

Q_ALWAYS_INLINE qsizetype nextMarkCandidate(const char16_t* chars, qsizetype from, qsizetype to)
{
    qsizetype k = from;
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi16('#');
    const __m128i dollar = _mm_set1_epi16('$');
    const __m128i percent = _mm_set1_epi16('%');
    const __m128i greater = _mm_set1_epi16('>');
    const __m128i wide = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= to; k += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, hash), _mm_cmpeq_epi16(block, dollar)),
                                           _mm_or_si128(_mm_cmpeq_epi16(block, percent), _mm_cmpeq_epi16(block, greater)));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, wide), zero);
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_or_si128(marks, _mm_xor_si128(ascii, _mm_cmpeq_epi16(zero, zero)))));
        if (found)
            return k + __builtin_ctz(found) / 2;
    }
#endif
    for (; k < to; ++k) {
        if (mayBeMark(chars[k]))
            return k;
    }
    return to;
}

// The history number a line without a prompt starts with: blanks, then a
// digit.
Q_NEVER_INLINE ShellPrompts::Prompt historyPrompt(QStringView line)
{
    ShellPrompts::Prompt prompt;
    const char16_t* chars = line.utf16();
    qsizetype first = 0;
    while (first < line.size() && first < 9 && isBlank(QChar(chars[first])))
        ++first;
    if (first < line.size() && isDigit(QChar(chars[first])))
        prompt.command = historyCommand(line);
    return prompt;
}

// The prompt of a line whose first mark candidate stands at `k`.
Q_NEVER_INLINE ShellPrompts::Prompt markedPrompt(QStringView line, qsizetype k, qsizetype limit)
{
    const char16_t* chars = line.utf16();
    for (; k < limit; k = nextMarkCandidate(chars, k + 1, limit)) {
        if (!ShellPrompts::isMark(QChar(chars[k])))
            continue;
        if (k + 1 < line.size() && !isBlank(line[k + 1]))
            continue; // "$HOME", "#include", "->"
        // Nothing before a bare mark.
        if (k > 0 && !isPromptPrefix(line.first(k)))
            break;
        ShellPrompts::Prompt prompt;
        qsizetype command = skipBlanks(line, k + 1);
        // robbyrussell's "➜  dir": two blanks, then the folder.
        if (line[k] == QChar(u'\u279C') && command >= k + 3 && command < line.size()
            && trimmed(line.left(k)).isEmpty())
            command = pastFolder(line, command);
        prompt.command = command;
        prompt.bareHash = line[k] == QChar(u'#') && trimmed(line.left(k)).isEmpty();
        return prompt;
    }
    return historyPrompt(line);
}

} // namespace
} // namespace shellprompts

ShellPrompts::Prompt ShellPrompts::of(QStringView line)
{
    using namespace shellprompts;
    const qsizetype limit = std::min<qsizetype>(line.size(), 200);
    const char16_t* chars = line.utf16();
    if (limit > 0 && mayBeMark(chars[0])) {
        // A bare prompt: an ASCII mark first, then a blank or nothing.
        if (chars[0] < 128 && (line.size() == 1 || chars[1] == u' ' || chars[1] == u'\t'))
            return {skipBlanks(line, 1), chars[0] == u'#'};
        return markedPrompt(line, 0, limit);
    }
    const qsizetype k = nextMarkCandidate(chars, 0, limit);
    return k < limit ? markedPrompt(line, k, limit) : historyPrompt(line);
}
