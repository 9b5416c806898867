#include "vt/OutputFeeder.h"

#include <cstring>
#include <utility>

namespace vt {

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bel = 0x07;
constexpr unsigned char Can = 0x18;
constexpr unsigned char Sub = 0x1A;

const unsigned char* lastEsc(const unsigned char* begin, const unsigned char* end)
{
    return static_cast<const unsigned char*>(memrchr(begin, Esc, size_t(end - begin)));
}

// Is the string command whose introducer (ESC ] or ESC P) starts at `s`
// terminated before `end`? BEL, CAN, SUB and ESC followed by any byte (ST is
// ESC \) all end it.
bool stringTerminated(const unsigned char* s, const unsigned char* end)
{
    for (const unsigned char* p = s + 2; p < end; ++p) {
        const unsigned char b = *p;
        if (b == Bel || b == Can || b == Sub)
            return true;
        if (b == Esc)
            return p + 1 < end;
    }
    return false;
}

// Is the escape sequence starting at `e` complete before `end`?
bool escapeComplete(const unsigned char* e, const unsigned char* end)
{
    if (e + 1 >= end)
        return false;
    const unsigned char next = e[1];
    if (next == '[') {
        for (const unsigned char* p = e + 2; p < end; ++p) {
            if ((*p >= 0x40 && *p <= 0x7E) || *p == Can || *p == Sub)
                return true;
        }
        return false;
    }
    if (next >= 0x20 && next <= 0x2F) {
        for (const unsigned char* p = e + 1; p < end; ++p) {
            if ((*p >= 0x30 && *p <= 0x7E) || *p == Can || *p == Sub)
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

size_t OutputFeeder::completePrefix(const char* data, size_t size, size_t holdLimit)
{
    if (size == 0)
        return 0;
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    const auto* end = begin + size;
    const auto* window = size > holdLimit ? end - holdLimit : begin;

    // An unterminated string command: the last introducer within reach.
    for (const unsigned char* e = lastEsc(window, end); e; e = (e > window) ? lastEsc(window, e) : nullptr) {
        if (e + 1 < end && (e[1] == ']' || e[1] == 'P')) {
            if (!stringTerminated(e, end))
                return size_t(e - begin);
            break;
        }
    }

    // An unfinished escape sequence at the end.
    if (const unsigned char* e = lastEsc(window, end)) {
        const bool isString = e + 1 < end && (e[1] == ']' || e[1] == 'P');
        if (!isString && !escapeComplete(e, end))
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
    if (m_pending.empty()) {
        const size_t cut = completePrefix(data, size, m_holdLimit);
        if (cut < size)
            m_pending.assign(data + cut, size - cut);
        if (cut > 0)
            m_sink(data, cut);
        return;
    }
    std::string buffer = std::move(m_pending);
    m_pending.clear();
    buffer.append(data, size);
    const size_t cut = completePrefix(buffer.data(), buffer.size(), m_holdLimit);
    if (cut < buffer.size())
        m_pending.assign(buffer, cut, std::string::npos);
    if (cut > 0)
        m_sink(buffer.data(), cut);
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
