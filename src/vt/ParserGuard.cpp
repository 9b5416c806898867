#include "vt/ParserGuard.h"

#include "vt/ControlBytes.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vt {

namespace {

constexpr char escByte = char(control::esc);
constexpr char cancelByte = char(control::can);

bool isParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

std::vector<std::string> split(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A parameter with its colon parts cut to what libvterm can hold.
std::string capColons(const std::string& param)
{
    auto parts = split(param, ':');
    if (int(parts.size()) <= ParserGuard::maxParameters)
        return param;
    std::string out;
    for (int i = 0; i < ParserGuard::maxParameters; ++i) {
        if (i)
            out += ':';
        out += parts[size_t(i)];
    }
    return out;
}

int argumentCount(const std::string& param)
{
    int n = 1;
    for (char c : param)
        n += c == ':';
    return n;
}

// Does the parameter part [p, end) start with a private leader (< = > ?)?
bool hasLeader(const char* p, const char* end)
{
    while (p < end && control::executedInside(uint8_t(*p)))
        ++p;
    return p < end && *p >= 0x3C && *p <= 0x3F;
}

// Does [p, end), the bytes between ESC and its final byte, hold an
// intermediate (ESC # 8 is not ESC 8)?
bool hasIntermediate(const char* p, const char* end)
{
    return std::any_of(p, end, [](char c) { return isIntermediate(uint8_t(c)); });
}

} // namespace

ParserGuard::ParserGuard(Sink sink, Repeater repeater, Handler handler)
    : m_sink(std::move(sink))
    , m_repeater(std::move(repeater))
    , m_handler(std::move(handler))
{
}

bool ParserGuard::sgrNeedsRewrite(std::string_view params)
{
    // Parameters libvterm drops, or whose values it would take for
    // attributes, and colon forms.
    size_t start = 0;
    for (size_t i = 0; i <= params.size(); ++i) {
        if (i < params.size() && params[i] == ':')
            return true;
        if (i == params.size() || params[i] == ';') {
            // 2, 8, 22, 28, 53, 55 or 58, as written (this runs for every
            // SGR, so it looks at the characters, not at strings).
            const size_t n = i - start;
            const char a = n > 0 ? params[start] : 0;
            const char b = n > 1 ? params[start + 1] : 0;
            if ((n == 1 && (a == '2' || a == '8'))
                || (n == 2 && ((a == '2' && (b == '2' || b == '8')) || (a == '5' && (b == '3' || b == '5' || b == '8')))))
                return true;
            start = i + 1;
        }
    }
    return false;
}

bool ParserGuard::isOffered(std::string_view leader, std::string_view params, char final, bool resets)
{
    switch (final) {
    case 'h':
    case 'l':
        if (params.find(';') != std::string_view::npos)
            return leader == "?" || leader.empty();
        return leader == "?" && (params == "47" || params == "1047");
    case 'm': {
        if (!leader.empty())
            return false;
        if (sgrNeedsRewrite(params))
            return true;
        if (!resets)
            return false;
        // A reset, which must also end the attributes libvterm does not know.
        size_t start = 0;
        for (size_t i = 0; i <= params.size(); ++i) {
            if (i == params.size() || params[i] == ';') {
                const std::string_view p = params.substr(start, i - start);
                if (p.empty() || p == "0" || p == "00")
                    return true;
                start = i + 1;
            }
        }
        return false;
    }
    case 'J':
        return leader.empty() && params == "3";
    case 's':
    case 'u':
        return leader.empty() && params.empty();
    default:
        return false;
    }
}

// Hands text on without the C1 controls encoded in UTF-8 (C2 80 .. C2 9F).
// libvterm's UTF-8 decoder waits through controls and sequences for the
// rest of a character, so a C2 that a control follows, or that ends text a
// sequence follows, would take the next continuation byte after them for
// one of those: such a C2 becomes U+FFFD, as xterm shows a character cut
// short.
void ParserGuard::pass(const char* data, size_t size, bool sequenceFollows)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const char* c = static_cast<const char*>(std::memchr(p, 0xC2, size_t(end - p)));
        if (!c || (c + 1 == end && !sequenceFollows))
            break;
        const auto next = c + 1 < end ? uint8_t(c[1]) : uint8_t(control::esc);
        const bool c1 = next >= 0x80 && next <= 0x9F;
        if (c1 || next < 0x20 || next == 0x7F) {
            if (c > data)
                m_sink(data, size_t(c - data));
            if (!c1)
                m_sink("\xEF\xBF\xBD", 3);
            data = p = c + (c1 ? 2 : 1);
        } else {
            p = c + 1;
        }
    }
    if (data < end)
        m_sink(data, size_t(end - data));
}

// Hands on the controls among [from, to), which libvterm executes where
// they stand inside a sequence.
void ParserGuard::passControls(const char* from, const char* to)
{
    std::string controls;
    for (const char* c = from; c < to; ++c)
        if (control::executedInside(uint8_t(*c)))
            controls += *c;
    if (!controls.empty())
        m_sink(controls.data(), controls.size());
}

std::string ParserGuard::rewrite(const std::string& params, const std::string& intermediates, char final)
{
    std::string leader;
    size_t body = 0;
    while (body < params.size() && params[body] >= 0x3C && params[body] <= 0x3F)
        ++body;
    leader = params.substr(0, body);
    std::vector<std::string> list = split(params.substr(body), ';');
    for (auto& p : list)
        p = capColons(p);

    std::string out;
    if (final == 'm' && leader.empty() && intermediates.empty()) {
        // Group each colour with its values, then pack groups into sequences.
        std::vector<std::vector<std::string>> groups;
        for (size_t i = 0; i < list.size();) {
            size_t size = 1;
            const std::string& p = list[i];
            if (p.find(':') == std::string::npos && (p == "38" || p == "48" || p == "58") && i + 1 < list.size()) {
                if (list[i + 1] == "5")
                    size = 3;
                else if (list[i + 1] == "2")
                    size = 5;
                else
                    size = 2;
            }
            size = std::min(size, list.size() - i);
            groups.emplace_back(list.begin() + long(i), list.begin() + long(i + size));
            i += size;
        }
        std::vector<std::string> batch;
        int batchArgs = 0;
        auto emit = [&] {
            if (batch.empty())
                return;
            out += "\x1b[";
            for (size_t i = 0; i < batch.size(); ++i) {
                if (i)
                    out += ';';
                out += batch[i];
            }
            out += 'm';
            batch.clear();
            batchArgs = 0;
        };
        for (const auto& group : groups) {
            int args = 0;
            for (const auto& p : group)
                args += argumentCount(p);
            if (batchArgs + args > maxParameters)
                emit();
            for (const auto& p : group) {
                if (batchArgs + argumentCount(p) > maxParameters)
                    emit();
                batch.push_back(p);
                batchArgs += argumentCount(p);
            }
        }
        emit();
        return out;
    }

    // Anything else keeps its first parameters.
    out = "\x1b[" + leader;
    int args = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int n = argumentCount(list[i]);
        if (args + n > maxParameters)
            break;
        if (i)
            out += ';';
        out += list[i];
        args += n;
    }
    out += intermediates;
    out += final;
    return out;
}

const char* ParserGuard::cleanString(const char* e, const char* f, const char* end, const char*& passed)
{
    // Find where the string ends, as libvterm sees it.
    bool dirty = f != e + 1;
    const char* c = f + 1;
    const char* resume = nullptr;
    const char* terminator = nullptr;
    size_t terminatorSize = 0;
    for (; c < end; ++c) {
        const auto b = uint8_t(*c);
        if (b == 0x07 || b == 0x18 || b == 0x1A) {
            terminator = c;
            terminatorSize = 1;
            resume = c + 1;
            break;
        }
        if (b == 0x1B) {
            const char* g = c + 1;
            while (g < end && control::executedInside(uint8_t(*g)))
                ++g;
            if (g == end)
                return end;   // not finished; the feeder does not let this happen
            if (*g == '\\') {
                dirty = dirty || g != c + 1;
                terminator = "\x1b\\";
                terminatorSize = 2;
                resume = g + 1;
            } else {
                // Abandoned: the ESC starts something else. Controls right
                // after it would still count as inside the string, so the
                // string is cancelled (CAN) before the ESC.
                resume = c;
                if (g != c + 1) {
                    dirty = true;
                    terminator = "\x18";
                    terminatorSize = 1;
                }
            }
            break;
        }
        if (control::executedInside(b))
            dirty = true;
    }
    if (!resume)
        return end;
    if (!dirty)
        return resume;

    // Controls inside a string confuse libvterm's string buffer: leave them out.
    if (passed < e)
        pass(passed, size_t(e - passed));
    std::string clean;
    for (const char* x = e + 1; x < f; ++x)
        if (control::executedInside(uint8_t(*x)))
            clean += *x;   // executed before the string, as libvterm would
    clean += '\x1b';
    clean += *f;
    for (const char* x = f + 1; x < c; ++x)
        if (!control::executedInside(uint8_t(*x)))
            clean += *x;
    if (terminator)
        clean.append(terminator, terminatorSize);
    m_sink(clean.data(), clean.size());
    passed = resume;
    return resume;
}

void ParserGuard::write(const char* data, size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    if (m_dropping == Dropping::Escape) {
        // An ESC whose sequence did not arrive in time was dropped; so is
        // the rest of its sequence.
        while (p < end && control::keptInEscape(uint8_t(*p)))
            ++p;
        if (p == end)
            return;
        const auto b = uint8_t(*p);
        m_dropping = Dropping::Nothing;
        if (b == '[') {
            m_skipping = true;
            ++p;
        } else if (b == ']' || b == 'P') {
            m_dropping = Dropping::String;
            ++p;
        } else if (b != 0x1B && b != 0x18 && b != 0x1A) {
            ++p;
        }
    }
    if (m_dropping == Dropping::String) {
        while (p < end && *p != 0x07 && *p != 0x18 && *p != 0x1A && *p != escByte)
            ++p;
        if (p == end)
            return;
        m_dropping = Dropping::Nothing;
        if (*p != escByte)
            ++p;
    }
    if (m_inCsi) {
        // A control sequence whose parameters went on past the last write.
        const char* q = p;
        int separators = m_csiSeparators;
        for (; q < end; ++q) {
            const auto b = uint8_t(*q);
            if (isParameterByte(b)) {
                if ((b == ';' || b == ':') && ++separators >= maxParameters)
                    break;
            } else if (!control::executedInside(b)) {
                break;
            }
        }
        if (q == end) {
            m_csiSeparators = separators;
            pass(data, size, false);
            return;
        }
        m_inCsi = false;
        if (separators < maxParameters && *q == 'b') {
            // A REP that began more than the feeder holds ago: dropped,
            // as libvterm may loop forever on it.
            if (p < q)
                pass(p, size_t(q - p));
            m_sink(&cancelByte, 1);
            p = q + 1;
        } else if (separators >= maxParameters) {
            // Too many: it ends here, and its remaining bytes go.
            if (p < q)
                pass(p, size_t(q - p));
            m_sink(&cancelByte, 1);
            m_skipping = true;
            p = q;
        }
        // Otherwise the sequence ended normally; everything goes on below.
    }
    if (m_skipping) {
        while (p < end
               && (isParameterByte(uint8_t(*p)) || isIntermediate(uint8_t(*p)) || control::executedInside(uint8_t(*p))))
            ++p;
        if (p == end)
            return;
        m_skipping = false;
        if (isFinal(uint8_t(*p)))
            ++p;
    }
    const char* passed = p;   // bytes before this have been handed on
    while (p < end) {
        const char* e = static_cast<const char*>(std::memchr(p, escByte, size_t(end - p)));
        if (!e)
            break;
        const char* f = e + 1;
        while (f < end && control::keptInEscape(uint8_t(*f)))
            ++f;
        if (f >= end) {
            // Only an escape sequence longer than the feeder holds back ends
            // here; it is dropped, ESC and all.
            if (passed < e)
                pass(passed, size_t(e - passed));
            m_sink(&cancelByte, 1);
            m_dropping = Dropping::Escape;
            return;
        }
        if (*f == ']' || *f == 'P') {
            p = cleanString(e, f, end, passed);
            continue;
        }
        if ((*f == '8' || *f == 'c') && m_handler && !hasIntermediate(e + 1, f)) {
            // DECRC or RIS. Bytes libvterm skips inside an escape go;
            // controls inside it take effect first.
            if (passed < e)
                pass(passed, size_t(e - passed));
            passControls(e + 1, f);
            if (!m_handler(Sequence{{}, {}, *f, true})) {
                const char whole[2] = {'\x1b', *f};
                m_sink(whole, 2);
            }
            passed = p = f + 1;
            continue;
        }
        if (*f != '[') {
            p = f;
            continue;
        }
        // Count the arguments; only a long parameter part can hold too many.
        const char* q = f + 1;
        int separators = 0;
        bool controlsInside = f != e + 1;
        while (q < end) {
            const auto b = uint8_t(*q);
            if (isParameterByte(b)) {
                separators += (b == ';' || b == ':');
            } else if (!control::executedInside(b)) {
                break;
            } else {
                controlsInside = true;
            }
            ++q;
        }
        if (separators < maxParameters && q < end && m_handler && isFinal(uint8_t(*q)) && *q != 'b') {
            std::string cleaned;
            std::string_view all(f + 1, size_t(q - f - 1));
            if (controlsInside) {
                for (const char* c = f + 1; c < q; ++c)
                    if (!control::executedInside(uint8_t(*c)))
                        cleaned += *c;
                all = cleaned;
            }
            size_t leaderSize = 0;
            while (leaderSize < all.size() && all[leaderSize] >= 0x3C && all[leaderSize] <= 0x3F)
                ++leaderSize;
            const Sequence sequence{all.substr(0, leaderSize), all.substr(leaderSize), *q};
            if (isOffered(sequence.leader, sequence.params, sequence.final, m_offerResets)) {
                if (passed < e)
                    pass(passed, size_t(e - passed));
                // Controls inside the sequence take effect before it.
                if (controlsInside)
                    passControls(e + 1, q);
                if (!m_handler(sequence)) {
                    std::string whole = "\x1b[";
                    whole += all;
                    whole += *q;
                    m_sink(whole.data(), whole.size());
                }
                passed = p = q + 1;
                continue;
            }
        }
        if (separators < maxParameters) {
            if (q == end) {
                m_inCsi = true;
                m_csiSeparators = separators;
            } else if (*q == 'b' && !hasLeader(f + 1, q)) {
                // REP: everything before it goes first, so the repeater
                // knows the character to repeat.
                if (passed < e)
                    pass(passed, size_t(e - passed));
                // Its ESC would have ended a sequence still open before it.
                m_sink(&cancelByte, 1);
                std::string controls;
                int count = 0;
                bool firstArgument = true;
                for (const char* c = e + 1; c < q; ++c) {
                    const auto b = uint8_t(*c);
                    if (control::executedInside(b))
                        controls += *c;
                    else if (b == ';' || b == ':')
                        firstArgument = false;
                    else if (firstArgument && b >= '0' && b <= '9' && count < 100000)
                        count = count * 10 + (b - '0');
                }
                if (!controls.empty())
                    m_sink(controls.data(), controls.size());
                const std::string text = m_repeater ? m_repeater(std::max(count, 1)) : std::string();
                if (!text.empty())
                    m_sink(text.data(), text.size());
                passed = p = q + 1;
                continue;
            }
            p = q;
            continue;
        }
        const char* r = q;
        while (r < end && (isIntermediate(uint8_t(*r)) || control::executedInside(uint8_t(*r))))
            ++r;
        if (passed < e)
            pass(passed, size_t(e - passed));
        if (r == end) {
            m_sink(&cancelByte, 1);
            m_skipping = true;
            return;
        }
        if (!isFinal(uint8_t(*r))) {
            // Cut short by ESC, CAN or SUB (or a stray byte): the sequence
            // never ends; drop it. Its ESC still ends whatever came before
            // it, so CAN takes its place.
            m_sink(&cancelByte, 1);
            passed = p = r;
            continue;
        }
        // Controls inside the sequence still take effect, before it.
        std::string controls, params, intermediates;
        for (const char* c = e + 1; c < f; ++c)
            if (control::executedInside(uint8_t(*c)))
                controls += *c;
        for (const char* c = f + 1; c < r; ++c) {
            const auto b = uint8_t(*c);
            if (control::executedInside(b))
                controls += *c;
            else if (c < q)
                params += *c;
            else
                intermediates += *c;
        }
        if (!controls.empty())
            m_sink(controls.data(), controls.size());
        if (*r == 'b' && intermediates.empty() && !hasLeader(f + 1, q)) {
            // A REP with too many parameters: only the first counts.
            m_sink(&cancelByte, 1);
            if (!controls.empty())
                m_sink(controls.data(), controls.size());
            int count = 0;
            for (char c : params) {
                if (c < '0' || c > '9' || count >= 100000)
                    break;
                count = count * 10 + (c - '0');
            }
            const std::string text = m_repeater ? m_repeater(std::max(count, 1)) : std::string();
            if (!text.empty())
                m_sink(text.data(), text.size());
            passed = p = r + 1;
            continue;
        }
        // The rewritten form holds only short, complete sequences: they take
        // the usual way, so the handler sees them too.
        const std::string rewritten = rewrite(params, intermediates, *r);
        write(rewritten.data(), rewritten.size());
        passed = p = r + 1;
    }
    if (passed < end)
        pass(passed, size_t(end - passed), false);
}

} // namespace vt
