#pragma once

#include <cstddef>

namespace vt {

// Reads the bytes libvterm reads, alongside it, and keeps two answers:
// whether libvterm is most likely printing text (not reading an escape
// sequence or a string command), and whether printable ASCII prints as
// itself (G0 holds US-ASCII and is the one in use, not the line drawing or
// the UK set). The second answer is never wrong in the unsafe direction:
// anything that might change the character set makes it false until an
// exact designation of US-ASCII (ESC ( B), a shift back to G0 (SI) or a
// full reset makes it true again. The first is only a hint: the engine
// checks what libvterm did with the first character of a run.
class PlainTextTracker
{
public:
    void observe(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            observe(static_cast<unsigned char>(data[i]));
    }
    void observe(unsigned char b)
    {
        // Printable ASCII in plain text changes nothing.
        if (m_state == State::Text && b != 0x1B && b >= 0x20) {
            if (b >= 0x80)
                m_waiting = AsciiLed | Utf8Led;   // where it ends is for later runs to tell
            return;
        }
        step(b);
    }
    // Reads at least one byte of p (not text in plain text): the digits and
    // separators of a control sequence in one go. Returns how many it read.
    size_t observeSome(const unsigned char* p, size_t size)
    {
        size_t i = 0;
        if (m_state == State::ControlSequence && m_sequencePart != SequencePart::Intermediates) {
            for (; i < size && isParamByte(p[i]); ++i)
                addParamByte(p[i]);
            if (i > 0) {
                m_sequencePart = SequencePart::Parameters;
                return i;
            }
        }
        observe(p[0]);
        return 1;
    }
    // A run of text (no controls) went to libvterm, in one write or at the
    // end of one; hasUtf8: it holds bytes above 0x7F.
    void afterText(const unsigned char* run, size_t size, bool hasUtf8)
    {
        if (m_shiftedBytes > 0) {
            // Read, in part, through the decoder of a single shift.
            m_waiting = AsciiLed | Utf8Led;
            m_shiftedBytes = size >= m_shiftedBytes ? 0 : (unsigned char)(m_shiftedBytes - size);
            return;
        }
        if (hasUtf8)
            afterUtf8Text(run, size);
        else if (m_glSet == CharacterSet::Utf8)
            m_waiting &= ~AsciiLed;   // ASCII ends whatever waited in its decoder
    }

    bool readingText() const { return m_state == State::Text; }
    // Whether libvterm may read ASCII that leads a piece of text through
    // a table, apart from the UTF-8 after it (G0 designated; see
    // decodersClean()).
    bool asciiLedPiecesSplit() const { return m_glSet != CharacterSet::Utf8; }
    bool asciiPrintsAsItself() const { return m_g0Ascii && m_glIsG0; }
    // libvterm 0.1.4 reads text with two UTF-8 decoders, each keeping its
    // state from one piece of text to the next (a piece ends at a control,
    // a sequence or the end of a write). While G0 holds no designated set
    // (from a reset on), a piece that starts with ASCII has a decoder of
    // its own; once one is designated (ESC ( B too), ASCII goes through the
    // set's table and UTF-8, from its first byte to the piece's end, through
    // the other decoder. A sequence cut short waits in its decoder, across
    // controls and writes, and the next piece that decoder reads starts
    // with U+FFFD. A single shift (ESC N, ESC O) reads text through the
    // decoder of G2 or G3 until that gives a character, 6 bytes at most;
    // the decoders are not known to wait for nothing until those have
    // passed. Whether the decoders a run of text may meet wait for
    // nothing (hasUtf8: the run holds bytes above 0x7F):
    bool decodersClean(bool hasUtf8) const
    {
        if (m_shiftedBytes > 0)
            return false;
        if (m_glSet == CharacterSet::Table)
            return !hasUtf8 || !(m_waiting & Utf8Led);
        return hasUtf8 ? m_waiting == 0 : !(m_waiting & AsciiLed);
    }
    // Modes under which text or cursor movement follow rules of their own
    // may be on: left and right margins (69), origin mode (6, which keeps
    // the cursor in the scroll region). Turned on by any set-mode sequence
    // that may name them; off only by the exact reset of each, and only
    // while no saved cursor may bring them back.
    bool specialModesMayBeOn() const { return m_modes != 0 || m_savedModes != 0; }

    // libvterm was reset (its character sets too).
    void reset() { *this = PlainTextTracker(); }

private:
    enum class State : unsigned char { Text, Escape, ControlSequence, String, StringEscape };
    void step(unsigned char b);
    void stepControlSequence(unsigned char b);
    void afterUtf8Text(const unsigned char* run, size_t size);
    void endEscape(unsigned char final);
    void startControlSequence();
    void endControlSequence(unsigned char final);
    // The digits and separators of a control sequence's parameters.
    static bool isParamByte(unsigned char b) { return (b >= '0' && b <= '9') || b == ';' || b == ':'; }
    void addParamByte(unsigned char b)
    {
        if (m_paramLength < int(sizeof m_params))
            m_params[m_paramLength] = char(b);
        ++m_paramLength;
    }

    State m_state = State::Text;
    bool m_g0Ascii = true;
    bool m_glIsG0 = true;
    // The decoders that may wait for the rest of a sequence: after a byte
    // above 0x7F whose piece is not known (in a sequence, or written by
    // the engine itself), both.
    enum Decoder : unsigned char { AsciiLed = 1, Utf8Led = 2 };
    unsigned char m_waiting = 0;
    // Intermediates of the escape being read: how many, whether the only
    // one is '(', whether any is.
    int m_intermediates = 0;
    bool m_designatesG0 = false;
    bool m_parenSeen = false;
    enum Mode : unsigned char { Margins = 1, Origin = 2 };
    unsigned char m_modes = 0;
    unsigned char m_savedModes = 0;
    // The control sequence being read: the part libvterm reads (leader,
    // parameters, intermediates; a byte of an earlier part ends the
    // sequence unread), its leader, and its digits and separators (as far
    // as they fit; beyond, only what may turn mode 69 on is taken).
    enum class SequencePart : unsigned char { Leader, Parameters, Intermediates };
    SequencePart m_sequencePart = SequencePart::Leader;
    bool m_private = false;
    bool m_oddBytes = false;
    // How ASCII is read in G0 and in the set in GL: by the decoder of
    // pieces that start with ASCII, through a table, or either. (Here, in
    // room the members around leave, the tracker keeps its size.)
    enum class CharacterSet : unsigned char { Utf8, Table, Unknown };
    CharacterSet m_g0Set = CharacterSet::Utf8;
    CharacterSet m_glSet = CharacterSet::Utf8;
    // Text bytes a single shift may still read (libvterm's longest UTF-8
    // sequence is 6 bytes).
    unsigned char m_shiftedBytes = 0;
    int m_paramLength = 0;
    char m_params[24] = {};
};

} // namespace vt
