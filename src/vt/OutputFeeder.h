#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vt {

// Passes program output on to the parser so that the place where the output
// happens to be split never matters. The parser forgets a string command
// (OSC, DCS) and breaks a UTF-8 character that straddle two writes, so the
// end of each chunk is held back while it is
//   - an unfinished UTF-8 sequence,
//   - an unfinished escape or control sequence (a lone ESC, ESC [ ... without
//     its final byte, ESC with intermediates only),
//   - an unterminated OSC or DCS string,
// and handed on in front of the next chunk. At most `holdLimit` bytes are
// held: a longer unfinished escape sequence is passed on as it is, and a
// string command that grows past the limit is dropped up to its end
// (libvterm mishandles a string left open at the end of a write).
class OutputFeeder
{
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    static constexpr size_t defaultHoldLimit = 4096;

    explicit OutputFeeder(Sink sink, size_t holdLimit = defaultHoldLimit);

    void feed(const char* data, size_t size);
    // Hands the held-back bytes on as they are.
    void flush();
    // Forgets the held-back bytes.
    void clear()
    {
        m_pending.clear();
        m_discarding = false;
        m_discardInEsc = false;
    }
    size_t pendingSize() const { return m_pending.size(); }

    // Length of the leading part of `data` that may be handed on now. When
    // the rest is a string command already longer than `holdLimit`, sets
    // *discard (if given).
    static size_t completePrefix(const char* data, size_t size, size_t holdLimit = defaultHoldLimit,
                                 bool* discard = nullptr);

private:
    // Bytes of a new chunk joined to the held-back ones to complete them.
    static constexpr size_t joinBytes = 256;

    Sink m_sink;
    size_t m_holdLimit;
    std::string m_pending;
    bool m_discarding = false;     // inside a string command that was too long
    bool m_discardInEsc = false;   // ... just after an ESC in it
};

} // namespace vt
