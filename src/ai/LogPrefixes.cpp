#include "ai/LogPrefixes.h"

#include "ai/SecretForms.h"
#include "ai/TextScan.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace logprefixes {
namespace {

using textscan::isAlnum;
using textscan::isDigit;
using textscan::isLineBlank;
using textscan::isUpper;

// The parts a prefix is made of. Each is read at a place of the line and
// gives where it ends (a blank or the line's end follows), or -1.
enum class Part : unsigned char {
    none,
    column,        // a container's log column: "db-1  | ", "web_1  | "
    podTag,        // kubectl's "[pod/web-1/app] "
    jobAndStep,    // a CI log's "job\tstep\t" before its time
    syslogDate,    // "Dec 14 02:11:09", "Dec  4 02:11:09.123456"
    isoTime,       // "2026-01-02T03:04:05.123Z", "2026/01/02 03:04:05", "[2026-01-02 03:04:05,123]"
    uptime,        // the kernel's "[ 1234.567890]"
    klogTime,      // "I0102 03:04:05.123456"
    severityMark,  // a logger's severity letter before its time: "I, ", "E, "
    host,          // a host name
    program,       // "sshd[812]: ", "kernel: "
    taggedProgram, // "app[web.1]: ": a program with its bracketed id
    items,         // levels, tags, numbers and marks, any number of them
    levelAndName,  // a Ruby logger's level and its program's name: " INFO -- app: ", "ERROR -- : "
};

// A prefix form: its parts in order. A form that only opens the line (a
// column) may be followed by any other form.
struct Form
{
    std::array<Part, 4> parts;
    bool opens = false;
};

constexpr Form forms[] = {
    {{Part::syslogDate, Part::host, Part::program}},           // syslog, the journal
    {{Part::isoTime, Part::host, Part::taggedProgram}},        // the journal with ISO times
    {{Part::isoTime, Part::taggedProgram}},                    // a platform's router and dynos
    {{Part::uptime, Part::host, Part::taggedProgram}},         // the journal in monotonic time
    {{Part::isoTime, Part::items}},                            // servers, applications, a CI's raw log
    {{Part::uptime, Part::items}},                             // the kernel's ring buffer
    {{Part::klogTime, Part::items}},                           // a cluster component's log
    {{Part::severityMark, Part::isoTime, Part::levelAndName}}, // a Ruby logger's "E, [time #pid] ERROR -- app: "
    {{Part::severityMark, Part::isoTime, Part::items}},        // one that writes its own items after the time
    {{Part::jobAndStep, Part::isoTime, Part::items}},          // a CI run's log with its columns
    {{Part::column}, true},                                    // docker compose
    {{Part::podTag}, true},                                    // kubectl logs --prefix
};

qsizetype skipBlanks(QStringView line, qsizetype k)
{
    while (k < line.size() && isLineBlank(line[k]))
        ++k;
    return k;
}

// A part's end: a blank or the line's end must follow it.
qsizetype ended(QStringView line, qsizetype k)
{
    if (k < 0 || (k < line.size() && !isLineBlank(line[k])))
        return -1;
    return k;
}

qsizetype digits(QStringView line, qsizetype k, int least, int most)
{
    qsizetype n = 0;
    while (k + n < line.size() && n < most && isDigit(line[k + n]))
        ++n;
    return n >= least ? k + n : -1;
}

bool charAt(QStringView line, qsizetype k, char16_t c)
{
    return k >= 0 && k < line.size() && line[k].unicode() == c;
}

// "03:04:05" with a fraction (".123", ",123") when there is one.
qsizetype clock(QStringView line, qsizetype k)
{
    k = digits(line, k, 2, 2);
    if (!charAt(line, k, u':'))
        return -1;
    k = digits(line, k + 1, 2, 2);
    if (!charAt(line, k, u':'))
        return -1;
    k = digits(line, k + 1, 2, 2);
    if (k >= 0 && (charAt(line, k, u'.') || charAt(line, k, u',')) && digits(line, k + 1, 1, 9) > 0)
        k = digits(line, k + 1, 1, 9);
    return k;
}

qsizetype syslogDate(QStringView line, qsizetype k)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (k + 3 > line.size() || !textscan::equalsAny(line.mid(k, 3), {months[0], months[1], months[2], months[3],
                                                                      months[4], months[5], months[6], months[7],
                                                                      months[8], months[9], months[10], months[11]}))
        return -1;
    k = skipBlanks(line, k + 3);
    k = digits(line, k, 1, 2);
    if (!charAt(line, k, u' '))
        return -1;
    return ended(line, clock(line, k + 1));
}

// "2026-01-02T03:04:05.123456Z", "2026-01-02 03:04:05,123+01:00",
// "2026/01/02 03:04:05", each also in brackets.
qsizetype isoTime(QStringView line, qsizetype k)
{
    const bool bracketed = charAt(line, k, u'[');
    qsizetype at = digits(line, k + (bracketed ? 1 : 0), 4, 4);
    const char16_t dateMark = charAt(line, at, u'-') ? u'-' : u'/';
    if (!charAt(line, at, dateMark))
        return -1;
    at = digits(line, at + 1, 2, 2);
    if (!charAt(line, at, dateMark))
        return -1;
    at = digits(line, at + 1, 2, 2);
    if (!(charAt(line, at, u'T') || charAt(line, at, u' ')))
        return -1;
    at = clock(line, at + 1);
    if (at < 0)
        return -1;
    if (charAt(line, at, u'Z')) {
        ++at;
    } else if (charAt(line, at, u'+') || charAt(line, at, u'-')) {
        const qsizetype hours = digits(line, at + 1, 2, 2);
        if (hours > 0)
            at = charAt(line, hours, u':') ? digits(line, hours + 1, 2, 2) : digits(line, hours, 0, 2);
        if (at < 0)
            return -1;
    }
    if (bracketed) {
        // A logger's "[2026-01-02T03:04:05.123456 #1234]" holds its process too.
        while (at < line.size() && at - k < 64 && !charAt(line, at, u']'))
            ++at;
        if (!charAt(line, at, u']'))
            return -1;
        ++at;
    }
    return ended(line, at);
}

qsizetype uptime(QStringView line, qsizetype k)
{
    if (!charAt(line, k, u'['))
        return -1;
    qsizetype at = digits(line, skipBlanks(line, k + 1), 1, 10);
    if (!charAt(line, at, u'.'))
        return -1;
    at = digits(line, at + 1, 1, 9);
    return charAt(line, at, u']') ? ended(line, at + 1) : -1;
}

// The severity letters a logger writes before its time.
constexpr const char* severityLetters = "DIWEFAU";

qsizetype severityMark(QStringView line, qsizetype k)
{
    if (!(k < line.size() && textscan::isOneOf(line[k], severityLetters) && charAt(line, k + 1, u',')))
        return -1;
    return ended(line, k + 2);
}

qsizetype klogTime(QStringView line, qsizetype k)
{
    if (!(k < line.size() && textscan::isOneOf(line[k], "IWEF")))
        return -1;
    const qsizetype at = digits(line, k + 1, 4, 4);
    if (!charAt(line, at, u' '))
        return -1;
    return ended(line, clock(line, at + 1));
}

bool isNameChar(QChar c) { return isAlnum(c) || textscan::isOneOf(c, "._-"); }

qsizetype host(QStringView line, qsizetype k)
{
    if (k >= line.size() || !isAlnum(line[k]))
        return -1;
    qsizetype at = k;
    while (at < line.size() && at - k < 64 && isNameChar(line[at]))
        ++at;
    return at > k ? ended(line, at) : -1;
}

// "sshd[812]:", "kernel:", "app[web.1]:"; with `tagged`, only with the brackets.
qsizetype program(QStringView line, qsizetype k, bool tagged)
{
    qsizetype at = k;
    while (at < line.size() && at - k < 64 && (isNameChar(line[at]) || textscan::isOneOf(line[at], "/@()")))
        ++at;
    if (at == k)
        return -1;
    if (charAt(line, at, u'[')) {
        const qsizetype open = at;
        while (at < line.size() && at - open < 32 && (isNameChar(line[at]) || charAt(line, at, u'[')))
            ++at;
        if (!charAt(line, at, u']'))
            return -1;
        ++at;
    } else if (tagged) {
        return -1;
    }
    return charAt(line, at, u':') ? ended(line, at + 1) : -1;
}

// A level as loggers write it: "INFO", "[warn]", "ERROR:", "Note".
bool isLevel(QStringView word)
{
    if (word.size() >= 3 && word.front() == QChar(u'[') && word.back() == QChar(u']'))
        word = word.mid(1, word.size() - 2);
    if (word.endsWith(QChar(u':')))
        word.chop(1);
    static const std::initializer_list<const char*> levels = {
        "trace", "debug", "info", "information", "notice", "note", "warn", "warning", "error", "err", "fatal",
        "critical", "crit", "alert", "emerg", "emergency", "severe", "fine", "log", "system", "stdout", "stderr"};
    if (word.size() < 3 || word.size() > 11)
        return false;
    std::array<char, 12> lower{};
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = word[k].unicode();
        if (c >= 128)
            return false;
        lower[size_t(k)] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    for (const char* level : levels) {
        if (QLatin1StringView(level) == QLatin1StringView(lower.data(), word.size()))
            return true;
    }
    return false;
}

// A logger's name: "app:" after a level, or a name a mark follows
// ("app - INFO", "c.e.App   : message").
bool isLoggerName(QStringView line, QStringView word, qsizetype end, bool afterLevel)
{
    const bool colon = word.size() > 1 && word.back() == QChar(u':');
    const QStringView name = colon ? word.chopped(1) : word;
    if (name.isEmpty() || name.size() > 64 || !textscan::isLower(name.front().toLower())
        || !std::all_of(name.begin(), name.end(), [](QChar c) { return isAlnum(c) || textscan::isOneOf(c, "._$"); })
        || SecretForms::mayNameSecret(name))
        return false;
    if (colon)
        return afterLevel;
    const qsizetype mark = skipBlanks(line, end);
    return mark + 1 < line.size() && textscan::isOneOf(line[mark], "-:") && isLineBlank(line[mark + 1]);
}

// One item after a time: a level, a bracketed tag, a number ("1234",
// "#1234", a CI's stream mark "00O"), a time zone, a mark ("-", "--",
// "---", "|", ":"), a logger's name before a colon or a mark ("app:",
// "app - ", "c.e.App : "). A word holding "=", or a name that may name a
// secret before its colon, is the message.
qsizetype item(QStringView line, qsizetype k, bool& level)
{
    const bool afterLevel = level;
    level = false;
    if (k >= line.size())
        return -1;
    qsizetype end = k;
    if (line[k] == QChar(u'[')) {
        while (end < line.size() && end - k < 64 && line[end] != QChar(u']') && line[end] != QChar(u'='))
            ++end;
        // A dump's key ("[password] => …") is the message's.
        if (!charAt(line, end, u']') || SecretForms::mayNameSecret(line.mid(k + 1, end - k - 1)))
            return -1;
        return ended(line, end + 1);
    }
    while (end < line.size() && !isLineBlank(line[end]))
        ++end;
    const QStringView word = line.mid(k, end - k);
    if (word.size() <= 12 && isLevel(word)) {
        // A logger's name may follow a level without a colon ("INFO app: …").
        level = word.back() != QChar(u':');
        return ended(line, end);
    }
    if (word.size() <= 12 && textscan::equalsAny(word, {"-", "--", "---", "|", ":", "UTC", "GMT"}))
        return ended(line, end);
    if (isLoggerName(line, word, end, afterLevel))
        return ended(line, end);
    // A level's "in app:".
    if (word == u"in") {
        const qsizetype name = skipBlanks(line, end);
        qsizetype nameEnd = name;
        while (nameEnd < line.size() && !isLineBlank(line[nameEnd]))
            ++nameEnd;
        if (afterLevel && nameEnd > name && line[nameEnd - 1] == QChar(u':')
            && isLoggerName(line, line.mid(name, nameEnd - name), nameEnd, true))
            return ended(line, nameEnd);
    }
    if (word.size() > 12)
        return -1;
    // "1234", "#1234", a process and its thread "123#0:".
    qsizetype at = k + (word.front() == QChar(u'#') ? 1 : 0);
    at = digits(line, at, 1, 10);
    if (at > 0 && charAt(line, at, u'#'))
        at = digits(line, at + 1, 1, 10);
    if (at > 0 && at + 1 == end && charAt(line, at, u':'))
        ++at;
    if (at == end)
        return ended(line, end);
    // A CI's stream mark: "00O", "01E", "00O+".
    if (at == k + 2 && at < end && textscan::isOneOf(line[at], "OE")
        && (at + 1 == end || (at + 2 == end && line[at + 1] == QChar(u'+'))))
        return ended(line, end);
    return -1;
}

// A Ruby logger's level, "--" and its program's name with a colon, which
// may be empty: " INFO -- app: ", "ERROR -- : ". A name that may name a
// secret ("-- password: hunter2") is the message's label.
qsizetype levelAndName(QStringView line, qsizetype k)
{
    qsizetype at = k;
    while (at < line.size() && at - k <= 12 && !isLineBlank(line[at]))
        ++at;
    const QStringView level = line.mid(k, at - k);
    if (level != u"ANY" && !isLevel(level))
        return -1;
    at = skipBlanks(line, at);
    if (!(charAt(line, at, u'-') && charAt(line, at + 1, u'-') && charAt(line, at + 2, u' ')))
        return -1;
    const qsizetype name = at + 3;
    at = name;
    while (at < line.size() && at - name <= 64 && (isNameChar(line[at]) || textscan::isOneOf(line[at], ":/@$")))
        ++at;
    if (at == name || line[at - 1] != QChar(u':'))
        return -1;
    const QStringView word = line.mid(name, at - 1 - name);
    if (!word.isEmpty() && SecretForms::mayNameSecret(word))
        return -1;
    return ended(line, at);
}

qsizetype items(QStringView line, qsizetype k)
{
    // An indented dash that no other item follows is a list's
    // ("INFO [main]   - item").
    bool level = false;
    qsizetype beforeDash = -1;
    for (int n = 0; n < 12; ++n) {
        const qsizetype at = skipBlanks(line, k);
        const qsizetype next = item(line, at, level);
        if (next < 0)
            break;
        beforeDash = next == at + 1 && line[at] == QChar(u'-') && at - k >= 2 ? k : -1;
        k = next;
    }
    return beforeDash >= 0 ? beforeDash : k;
}

// "db-1  | ", "project_web_1  | ": a service's name with its replica's number.
qsizetype column(QStringView line, qsizetype k)
{
    qsizetype at = k;
    while (at < line.size() && at - k < 64 && isNameChar(line[at]))
        ++at;
    qsizetype number = at;
    while (number > k && isDigit(line[number - 1]))
        --number;
    if (number == at || number - k < 2 || !textscan::isOneOf(line[number - 1], "-_"))
        return -1;
    const qsizetype bar = skipBlanks(line, at);
    if (bar == at || !charAt(line, bar, u'|'))
        return -1;
    return ended(line, bar + 1);
}

qsizetype podTag(QStringView line, qsizetype k)
{
    if (!line.mid(k).startsWith(u"[pod/"))
        return -1;
    qsizetype at = k + 5;
    while (at < line.size() && at - k < 128 && (isNameChar(line[at]) || line[at] == QChar(u'/')))
        ++at;
    return charAt(line, at, u']') ? ended(line, at + 1) : -1;
}

// A CI log's two columns, job and step, each ended by a tab.
qsizetype jobAndStep(QStringView line, qsizetype k)
{
    qsizetype at = k;
    for (int column = 0; column < 2; ++column) {
        const qsizetype start = at;
        while (at < line.size() && at - start < 128 && line[at] != QChar(u'\t'))
            ++at;
        if (at == start || !charAt(line, at, u'\t'))
            return -1;
        ++at;
    }
    return at;
}

qsizetype read(Part part, QStringView line, qsizetype k)
{
    switch (part) {
    case Part::none: return k;
    case Part::column: return column(line, k);
    case Part::podTag: return podTag(line, k);
    case Part::jobAndStep: return jobAndStep(line, k);
    case Part::syslogDate: return syslogDate(line, k);
    case Part::isoTime: return isoTime(line, k);
    case Part::uptime: return uptime(line, k);
    case Part::klogTime: return klogTime(line, k);
    case Part::severityMark: return severityMark(line, k);
    case Part::host: return host(line, k);
    case Part::program: return program(line, k, false);
    case Part::taggedProgram: return program(line, k, true);
    case Part::items: return items(line, k);
    case Part::levelAndName: return levelAndName(line, k);
    }
    return -1;
}

// Whether a form can start with the character: most lines are turned away
// by their first one.
bool mayStartForm(QChar c)
{
    return isAlnum(c) || c == QChar(u'[');
}

// Whether the part can start at `k`, by the few characters every instance
// of it starts with: most lines are turned away here, read in place.
bool mayRead(Part part, QStringView line, qsizetype k)
{
    const char16_t* p = line.utf16() + k;
    const qsizetype n = line.size() - k;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    switch (part) {
    case Part::syslogDate:
        return n > 4 && p[0] >= u'A' && p[0] <= u'Z' && p[1] >= u'a' && p[1] <= u'z' && p[3] == u' ';
    case Part::isoTime:
        if (n > 0 && p[0] == u'[')
            ++p;
        return n > 6 && digit(p[0]) && digit(p[1]) && digit(p[2]) && digit(p[3]) && (p[4] == u'-' || p[4] == u'/');
    case Part::uptime:
        return n > 3 && p[0] == u'[' && (p[1] == u' ' || digit(p[1]));
    case Part::klogTime:
        return n > 5 && (p[0] == u'I' || p[0] == u'W' || p[0] == u'E' || p[0] == u'F') && digit(p[1]);
    case Part::severityMark:
        return n > 3 && textscan::isOneOf(QChar(p[0]), severityLetters) && p[1] == u',' && p[2] == u' ';
    case Part::podTag:
        return n > 5 && p[0] == u'[' && p[1] == u'p';
    case Part::column:
        return n > 4 && isAlnum(QChar(p[0]));
    case Part::jobAndStep:
        // Its columns end in tabs, and a time follows them.
        return n > 24 && isAlnum(QChar(p[0])) && QStringView(p, std::min<qsizetype>(n, 258)).indexOf(QChar(u'\t')) > 0;
    default:
        return true;
    }
}

// The first form that reads at `k`, as the position after it, or -1.
qsizetype afterForm(QStringView line, qsizetype k, bool& opens)
{
    for (const Form& form : forms) {
        if (!mayRead(form.parts[0], line, k))
            continue;
        qsizetype at = k;
        for (const Part part : form.parts) {
            if (part == Part::none)
                break;
            // Items read past the blanks before each of them themselves.
            at = read(part, line, at == k || part == Part::items ? at : skipBlanks(line, at));
            if (at < 0)
                break;
        }
        if (at > k) {
            opens = form.opens;
            return at;
        }
    }
    return -1;
}

// Whether a line that starts with an ASCII letter or digit may start with
// a time, a month or a severity letter: by its first few characters, as
// mayRead reads them for those parts.
bool timeMayStart(const char16_t* p, qsizetype n)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const char16_t first = p[0];
    if (digit(first))
        return n > 6 && digit(p[1]) && digit(p[2]) && digit(p[3]) && (p[4] == u'-' || p[4] == u'/');
    if (first < u'A' || first > u'Z' || n < 4)
        return false;
    const char16_t second = p[1];
    if (second >= u'a' && second <= u'z') // a month
        return n > 4 && p[3] == u' ';
    if (digit(second)) // a component's severity and date
        return n > 5 && (first == u'I' || first == u'W' || first == u'E' || first == u'F');
    return second == u',' && p[2] == u' ' && textscan::isOneOf(QChar(first), severityLetters);
}

// Where the message of a line that may hold a prefix starts: kept apart
// from the look that turns most lines away, which so stays short.
[[gnu::noinline]] qsizetype prefixEnd(QStringView line)
{
    qsizetype at = 0;
    // A column opens the line; another form may follow it.
    for (int round = 0; round < 2; ++round) {
        bool opens = false;
        const qsizetype after = afterForm(line, round == 0 ? at : skipBlanks(line, at), opens);
        if (after < 0)
            break;
        at = after;
        if (!opens)
            break;
    }
    // The blank that parts the prefix from the message (two after a level's
    // colon, "LOG:  "); the message keeps the blanks it starts with.
    if (at > 0 && at < line.size()) {
        qsizetype word = at;
        while (word > 0 && !isLineBlank(line[word - 1]))
            --word;
        const bool levelColon = line[at - 1] == QChar(u':') && isLevel(line.mid(word, at - word));
        at += levelColon && at + 1 < line.size() && isLineBlank(line[at + 1]) ? 2 : 1;
    }
    return at;
}

} // namespace
} // namespace logprefixes

qsizetype LogPrefixes::messageStart(QStringView line)
{
    using namespace logprefixes;
    // Most lines start with a word that is no form's: no time, no month, no
    // column's replica number before a blank, and no tab after it for a CI
    // log's columns. They are turned away by their first word, read in
    // place.
    const char16_t* p = line.utf16();
    const qsizetype n = line.size();
    if (n == 0 || !mayStartForm(QChar(p[0])))
        return 0;
    if (p[0] != u'[' && !timeMayStart(p, n)) {
        static constexpr std::array<bool, 128> nameChars = [] {
            std::array<bool, 128> table{};
            for (int c = 0; c < 128; ++c)
                table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                                   || c == '_' || c == '-';
            return table;
        }();
        const qsizetype most = std::min<qsizetype>(n, 64);
        qsizetype word = 0;
        while (word < most && p[word] < 128 && nameChars[p[word]])
            ++word;
        // A column's name ends in its replica's number after "-" or "_".
        qsizetype number = word;
        while (number > 0 && p[number - 1] >= u'0' && p[number - 1] <= u'9')
            --number;
        const bool column = number >= 2 && number < word && word + 1 < n && p[word] == u' '
                            && (p[number - 1] == u'-' || p[number - 1] == u'_');
        if (!column && !(word < n && p[word] == u'\t') && !(n > 24 && mayRead(Part::jobAndStep, line, 0)))
            return 0;
    }
    return prefixEnd(line);
}
