#include "vt/OutputFeeder.h"

#include "vt/ControlBytes.h"

#include <cstring>
#include <utility>

namespace vt {

namespace {

const unsigned char* lastEsc(const unsigned char* begin, const unsigned char* end)
{
    return begin < end ? static_cast<const unsigned char*>(memrchr(begin, control::esc, size_t(end - begin))) : nullptr;
}

// The byte that says what the sequence at the ESC `e` is; `end` when it has
// not arrived yet.
const unsigned char* escapeFollower(const unsigned char* e, const unsigned char* end)
{
    const unsigned char* p = e + 1;
    while (p < end && control::keptInEscape(*p))
        ++p;
    return p;
}

bool isStringIntroducer(const unsigned char* e, const unsigned char* end)
{
    const unsigned char* f = escapeFollower(e, end);
    return f < end && (*f == ']' || *f == 'P');
}

// Does the string command whose content starts at `p` end before `end`?
// BEL, CAN and SUB end it, and so does ESC followed by a printable byte
// (ST is ESC \; anything else abandons the string).
bool stringEnds(const unsigned char* p, const unsigned char* end, bool& inEsc)
{
    for (; p < end; ++p) {
        const unsigned char b = *p;
        if (b == control::bel || b == control::can || b == control::sub)
            return true;
        if (b == control::esc) {
            inEsc = true;
            continue;
        }
        if (control::executedInside(b))
            continue;
        if (inEsc)
            return true;
    }
    return false;
}

// Is the escape sequence starting at `e` complete before `end`?
bool escapeComplete(const unsigned char* e, const unsigned char* end)
{
    const unsigned char* f = escapeFollower(e, end);
    if (f >= end)
        return false;
    if (*f == '[') {
        for (const unsigned char* p = f + 1; p < end; ++p) {
            if ((*p >= 0x40 && *p <= 0x7E) || *p == control::can || *p == control::sub)
                return true;
        }
        return false;
    }
    return true;
}

} // namespace

OutputFeeder::OutputFeeder(Sink sink, size_t holdLimit)
    : m_sink(std::move(sink))
    , m_holdLimit(holdLimit)
{
}

size_t OutputFeeder::completePrefix(const char* data, size_t size, size_t holdLimit, bool* discard)
{
    if (discard)
        *discard = false;
    if (size == 0)
        return 0;
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    const auto* end = begin + size;

    // An unterminated string command: the last introducer in the chunk. One
    // longer than the limit is not held; the caller may drop it.
    for (const unsigned char* e = lastEsc(begin, end); e; e = lastEsc(begin, e)) {
        if (isStringIntroducer(e, end)) {
            bool inEsc = false;
            if (!stringEnds(escapeFollower(e, end) + 1, end, inEsc)) {
                if (size_t(end - e) <= holdLimit)
                    return size_t(e - begin);
                if (discard)
                    *discard = true;
                return size_t(e - begin);
            }
            break;
        }
    }

    const auto* window = size > holdLimit ? end - holdLimit : begin;
    // An unfinished escape sequence at the end.
    if (const unsigned char* e = lastEsc(window, end)) {
        if (!isStringIntroducer(e, end) && !escapeComplete(e, end))
            return size_t(e - begin);
    }

    // An unfinished UTF-8 character at the end.
    const unsigned char* p = end - 1;
    int continuation = 0;
    while (p > begin && (*p & 0xC0) == 0x80 && continuation < 3) {
        --p;
        ++continuation;
    }
    const unsigned char lead = *p;
    int needed = 0;
    if (lead >= 0xF0 && lead <= 0xF7)
        needed = 3;
    else if (lead >= 0xE0)
        needed = (lead <= 0xEF) ? 2 : 0;
    else if (lead >= 0xC0)
        needed = 1;
    if (needed > continuation && (lead & 0xC0) == 0xC0)
        return size_t(p - begin);
    return size;
}

void OutputFeeder::feed(const char* data, size_t size)
{
    if (size == 0)
        return;
    if (m_discarding) {
        // Skip the rest of an over-long string command.
        const auto* begin = reinterpret_cast<const unsigned char*>(data);
        const auto* end = begin + size;
        const unsigned char* p = begin;
        for (; p < end; ++p) {
            const unsigned char b = *p;
            if (b == control::bel || b == control::can || b == control::sub)
                break;
            if (b == control::esc) {
                m_discardInEsc = true;
                continue;
            }
            if (!control::executedInside(b) && m_discardInEsc)
                break;
        }
        if (p == end)
            return;
        m_discarding = false;
        // ST and the controls that end a string are consumed; any other
        // byte after ESC starts an escape sequence, so the ESC comes back.
        const bool restoreEsc = m_discardInEsc && *p != control::bel && *p != control::can && *p != control::sub
            && *p != '\\';
        m_discardInEsc = false;
        if (*p == control::bel || *p == control::can || *p == control::sub || *p == '\\')
            ++p;
        if (restoreEsc) {
            const char esc = char(control::esc);
            feed(&esc, 1);
        }
        feed(reinterpret_cast<const char*>(p), size_t(end - p));
        return;
    }
    std::string buffer;
    const char* chunk = data;
    size_t chunkSize = size;
    if (!m_pending.empty()) {
        // The held-back bytes go on with only as much of the new chunk as
        // completes them, so the chunk itself is not copied; a string
        // command that takes longer to end is joined with all of it.
        const size_t joined = std::min(size, joinBytes);
        buffer = m_pending;
        buffer.append(data, joined);
        bool discard = false;
        const size_t cut = completePrefix(buffer.data(), buffer.size(), m_holdLimit, &discard);
        if (!discard && cut >= m_pending.size() && joined < size) {
            m_sink(buffer.data(), cut);
            m_pending.clear();
            const size_t used = cut - (buffer.size() - joined);
            feed(data + used, size - used);
            return;
        }
        buffer.resize(m_pending.size());
        m_pending.clear();
        buffer.append(data, size);
        chunk = buffer.data();
        chunkSize = buffer.size();
    }
    bool discard = false;
    const size_t cut = completePrefix(chunk, chunkSize, m_holdLimit, &discard);
    if (cut > 0)
        m_sink(chunk, cut);
    if (discard) {
        // Everything from the introducer on goes; so does whatever follows
        // until the string ends. CAN stands in for its ESC, which would
        // have ended any sequence still open before it.
        const char cancel = char(control::can);
        m_sink(&cancel, 1);
        m_discarding = true;
        m_discardInEsc = false;
        const auto* b = reinterpret_cast<const unsigned char*>(chunk) + cut;
        const auto* e = reinterpret_cast<const unsigned char*>(chunk) + chunkSize;
        const unsigned char* content = escapeFollower(b, e) + 1;
        for (const unsigned char* q = content; q < e; ++q)
            if (*q == control::esc)
                m_discardInEsc = true;
        return;
    }
    if (cut < chunkSize)
        m_pending.assign(chunk + cut, chunkSize - cut);
}

void OutputFeeder::flush()
{
    if (m_pending.empty())
        return;
    std::string buffer = std::move(m_pending);
    m_pending.clear();
    m_sink(buffer.data(), buffer.size());
}

} // namespace vt
