#include "vt/PlainTextTracker.h"

#include "vt/ClusterReader.h"
#include "vt/ControlBytes.h"

#include <algorithm>
#include <string_view>

namespace vt {

namespace {
constexpr unsigned char shiftOut = 0x0E;   // G1 into GL
constexpr unsigned char shiftIn = 0x0F;    // G0 into GL
} // namespace

void PlainTextTracker::step(unsigned char b)
{
    // Cancel and substitute end whatever libvterm was reading.
    if (b == control::can || b == control::sub) {
        m_state = State::Text;
        return;
    }
    if (b == control::esc) {
        m_state = m_state == State::String ? State::StringEscape : State::Escape;
        m_intermediates = 0;
        m_designatesG0 = false;
        m_parenSeen = false;
        return;
    }
    if (b == shiftOut) {
        m_glIsG0 = false;
        m_glSet = CharacterSet::Unknown;
        return;
    }
    if (b == shiftIn) {
        // Inside a string command it may not take effect.
        if (m_state != State::String && m_state != State::StringEscape) {
            m_glIsG0 = true;
            m_glSet = m_g0Set;
        } else {
            m_glSet = CharacterSet::Unknown;
        }
        return;
    }
    switch (m_state) {
    case State::Text:
        return;
    case State::ControlSequence:
        stepControlSequence(b);
        return;
    case State::String:
        if (b == control::bel)
            m_state = State::Text;
        return;
    case State::StringEscape:
        if (control::executedInside(b))
            return;
        if (b == '\\') {
            m_state = State::Text;
            return;
        }
        // Any other escape ends the string and is read as an escape.
        m_state = State::Escape;
        [[fallthrough]];
    case State::Escape:
        if (b >= 0x20 && b <= 0x2F) {
            ++m_intermediates;
            m_designatesG0 = m_intermediates == 1 && b == '(';
            m_parenSeen = m_parenSeen || b == '(';
            return;
        }
        // libvterm skips a byte above 0x7F here: no decoder reads it.
        if (control::keptInEscape(b))
            return;
        endEscape(b);
        return;
    }
}

void PlainTextTracker::endEscape(unsigned char final)
{
    m_state = State::Text;
    // A single shift (SS2, SS3), whatever comes between: libvterm reads
    // an escape's letter as its C1 control.
    if (final == 'N' || final == 'O') {
        m_shiftedBytes = 6;
        m_waiting = AsciiLed | Utf8Led;
    }
    if (m_intermediates > 0) {
        // ESC ( B designates US-ASCII; any other final, or any other form
        // with '(' in it, may designate something else (or nothing).
        if (m_designatesG0)
            m_g0Ascii = final == 'B';
        else if (m_parenSeen)
            m_g0Ascii = false;
        // US-ASCII, the line drawing and the UK sets have tables; for
        // anything else libvterm may keep what G0 had.
        if (m_designatesG0 && (final == 'B' || final == '0' || final == 'A'))
            m_g0Set = CharacterSet::Table;
        else if (m_parenSeen)
            m_g0Set = CharacterSet::Unknown;
        m_glSet = m_glIsG0 ? m_g0Set : CharacterSet::Unknown;
        // libvterm reads "ESC ( [" as the start of a control sequence.
        if (final == '[')
            startControlSequence();
        return;
    }
    switch (final) {
    case '[': startControlSequence(); break;
    case ']':
    case 'P': m_state = State::String; break;
    case 'n':   // G2 into GL
    case 'o':   // G3 into GL
        m_glIsG0 = false;
        m_glSet = CharacterSet::Unknown;
        break;
    case '7':   // save the cursor, with the modes a restore brings back
        m_savedModes |= m_modes;
        break;
    case 'c':   // full reset: the sets, and the decoder of pieces led by ASCII
        m_g0Ascii = true;
        m_glIsG0 = true;
        m_g0Set = CharacterSet::Utf8;
        m_glSet = CharacterSet::Utf8;
        m_waiting &= ~AsciiLed;
        break;
    default: break;
    }
}

void PlainTextTracker::afterUtf8Text(const unsigned char* run, size_t size)
{
    // Whether the run leaves a sequence cut short: ASCII after its last
    // byte above 0x7F ends any, else its last sequence must be whole.
    bool cut = false;
    if (run[size - 1] >= 0x80) {
        size_t lead = size - 1;
        while (lead > 0 && size - 1 - lead < 3 && (run[lead] & 0xC0) == 0x80)
            --lead;
        char32_t ignored = 0;
        const int length = ClusterReader::decode(run + lead, run + size, ignored);
        cut = !(length > 0 && lead + size_t(length) == size);
    }
    const auto leave = [this, cut](unsigned char decoder) {
        m_waiting = cut ? (m_waiting | decoder) : (m_waiting & ~decoder);
    };
    if (run[0] >= 0x80) {
        leave(Utf8Led);   // read whole by that decoder, whatever GL holds
        return;
    }
    switch (m_glSet) {
    case CharacterSet::Utf8:
        leave(AsciiLed);
        return;
    case CharacterSet::Table:
        leave(Utf8Led);   // from the first byte above 0x7F on
        return;
    case CharacterSet::Unknown:
        if (cut)
            m_waiting = AsciiLed | Utf8Led;
        return;
    }
}

// A byte of a control sequence, read as libvterm reads it: a leader
// (< = > ?) first, then parameters (digits, ; and :), then intermediates
// (space to /), then the final byte. C0 controls are carried out on the
// way and DEL is skipped. Any other byte (a leader after a parameter, a
// parameter after an intermediate, anything above 0x7F) ends the sequence
// unread, and libvterm drops that byte: what follows is read afresh, a
// byte above 0x7F after it as the start of text.
void PlainTextTracker::stepControlSequence(unsigned char b)
{
    // The final byte, the one most sequences reach first, before the
    // controls a sequence runs on its way (the two ranges do not meet).
    if (b >= 0x40 && b <= 0x7E) {
        endControlSequence(b);
        return;
    }
    if (control::executedInside(b))
        return;
    if (b >= 0x20 && b <= 0x2F) {
        m_sequencePart = SequencePart::Intermediates;
        m_oddBytes = true;
        return;
    }
    if (isParamByte(b) && m_sequencePart != SequencePart::Intermediates) {
        m_sequencePart = SequencePart::Parameters;
        addParamByte(b);
        return;
    }
    if (b >= 0x3C && b <= 0x3F && m_sequencePart == SequencePart::Leader) {
        // Only a leader of one '?' makes a private mode sequence.
        if (b == '?' && !m_private && !m_oddBytes)
            m_private = true;
        else
            m_oddBytes = true;
        return;
    }
    m_state = State::Text;
}

void PlainTextTracker::startControlSequence()
{
    m_state = State::ControlSequence;
    m_sequencePart = SequencePart::Leader;
    m_private = false;
    m_oddBytes = false;
    m_paramLength = 0;
}

void PlainTextTracker::endControlSequence(unsigned char final)
{
    m_state = State::Text;
    if (final != 'h' && final != 'l')
        return;
    const int length = std::min(m_paramLength, int(sizeof m_params));
    const std::string_view params(m_params, size_t(length));
    if (final == 'l') {
        if (m_private && !m_oddBytes && m_paramLength == length) {
            if (params == "69")
                m_modes &= ~Margins;
            else if (params == "6")
                m_modes &= ~Origin;
        }
        return;
    }
    // Set mode: any 6 or 69 among the numbers, or numbers not all read, may
    // mean those modes (any leader, in case libvterm reads it otherwise).
    if (m_paramLength > length) {
        m_modes |= Margins | Origin;
        return;
    }
    size_t start = 0;
    while (start <= params.size()) {
        size_t end = params.find_first_of(";:", start);
        if (end == std::string_view::npos)
            end = params.size();
        std::string_view number = params.substr(start, end - start);
        while (number.size() > 1 && number.front() == '0')
            number.remove_prefix(1);
        if (number == "69")
            m_modes |= Margins;
        else if (number == "6")
            m_modes |= Origin;
        else if (number == "1048" || number == "1049")   // saves the cursor
            m_savedModes |= m_modes;
        start = end + 1;
    }
}

} // namespace vt
