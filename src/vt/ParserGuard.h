#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vt {

// Stands between the output feeder and libvterm and keeps away input that
// corrupts libvterm 0.1.4's memory:
//   - a string command (OSC, DCS) with C0 controls inside (between ESC and
//     its introducer, in its text, or between the ESC and the backslash of
//     its terminator) reaches libvterm without those controls;
//   - a control sequence (CSI) with more than 16 parameters is rewritten:
//   - SGR (ESC [ ... m) is split into several SGR sequences of at most 16
//     parameters each, never separating a colour from its values
//     (38;5;n, 38;2;r;g;b and their colon forms), so every attribute still
//     takes effect in order;
//   - any other sequence keeps its first 16 parameters (no standard
//     sequence uses more).
// A parameter with more than 16 colon-separated parts keeps its first 16.
// REP (CSI n b) never reaches libvterm, which loops forever repeating a
// character of width 0 when nothing has been printed yet; the repeater
// given here supplies the repeated text instead.
// Sequences are expected whole (the feeder holds back unfinished ones); one
// that is still open at the end of a write is dropped up to its final byte.
class ParserGuard
{
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    static constexpr int MaxParameters = 16;

    // Text that stands in for REP (CSI n b, repeat the last character n
    // times), given n; empty to drop it.
    using Repeater = std::function<std::string(int count)>;

    explicit ParserGuard(Sink sink, Repeater repeater = {});

    void write(const char* data, size_t size);
    void reset()
    {
        m_inCsi = false;
        m_skipping = false;
        m_dropping = Dropping::Nothing;
    }

    // The rewritten form of the complete sequence ESC [ params intermediates
    // final (exposed for tests).
    static std::string rewrite(const std::string& params, const std::string& intermediates, char final);

private:
    const char* cleanString(const char* e, const char* f, const char* end, const char*& passed);

    Sink m_sink;
    Repeater m_repeater;
    bool m_inCsi = false;      // the last write ended among a sequence's parameters
    int m_csiSeparators = 0;   // ... after this many separators
    bool m_skipping = false;   // inside an over-long sequence cut off by the end of a write
    enum class Dropping { Nothing, Escape, String };
    Dropping m_dropping = Dropping::Nothing;   // what follows an ESC dropped at the end of a write
};

} // namespace vt
