#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
// Text loses the C1 controls encoded in UTF-8 (U+0080..U+009F), which
// libvterm takes for characters of width -1 (the cursor steps back); they
// neither print nor move the cursor. A C2 lead byte that a control or a
// sequence follows becomes U+FFFD: libvterm would finish it with a byte
// after them.
// A few control sequences that libvterm 0.1.4 gets wrong are handed to the
// engine's handler instead (see Sequence); the handler does them itself or
// writes libvterm a form it gets right.
// Sequences are expected whole (the feeder holds back unfinished ones); one
// that is still open at the end of a write is dropped up to its final byte.
class ParserGuard
{
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    static constexpr int maxParameters = 16;

    // Text that stands in for REP (CSI n b, repeat the last character n
    // times), given n; empty to drop it.
    using Repeater = std::function<std::string(int count)>;

    // A complete control sequence ESC [ leader params final without
    // intermediates, controls inside it taken out (they were handed on
    // before it). Offered to the handler only when it is one of: DEC
    // private or ANSI mode set/reset with several modes, or of mode 47 or
    // 1047; SGR that needs rewriting (sgrNeedsRewrite), or that resets the
    // pen while offerResets is on; ED 3 (CSI 3 J); CSI s and CSI u without
    // parameters. ESC 8 (restore the cursor) and ESC c (full reset) are
    // offered too, as final '8' or 'c' with escape set.
    struct Sequence
    {
        std::string_view leader;
        std::string_view params;
        char final = 0;
        bool escape = false;   // ESC final, not ESC [ ... final
    };
    // Returns true when it took the sequence; false hands it on unchanged.
    using Handler = std::function<bool(const Sequence&)>;

    explicit ParserGuard(Sink sink, Repeater repeater = {}, Handler handler = {});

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

    // Whether SGR parameters hold a colon form or one of 2, 8, 22, 28, 53,
    // 55, 58, which libvterm gets wrong.
    static bool sgrNeedsRewrite(std::string_view params);
    // Whether SGR resets (0 or empty) are offered too: the engine turns it
    // on while the pen holds attributes that libvterm's reset does not clear.
    void setOfferResets(bool on) { m_offerResets = on; }

    // Whether the sequence is one the handler is offered (exposed for tests).
    static bool isOffered(std::string_view leader, std::string_view params, char final, bool resets);

private:
    // sequenceFollows: the text ends where a sequence starts, not where the write ends.
    void pass(const char* data, size_t size, bool sequenceFollows = true);
    void passControls(const char* from, const char* to);
    const char* cleanString(const char* e, const char* f, const char* end, const char*& passed);

    Sink m_sink;
    Repeater m_repeater;
    Handler m_handler;
    bool m_offerResets = false;
    bool m_inCsi = false;      // the last write ended among a sequence's parameters
    int m_csiSeparators = 0;   // ... after this many separators
    bool m_skipping = false;   // inside an over-long sequence cut off by the end of a write
    enum class Dropping { Nothing, Escape, String };
    Dropping m_dropping = Dropping::Nothing;   // what follows an ESC dropped at the end of a write
};

} // namespace vt
