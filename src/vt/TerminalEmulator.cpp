#include "vt/TerminalEmulator.h"

#include "vt/DirectText.h"
#include "vt/LogicalLineText.h"
#include "vt/Grid.h"
#include "vt/OutputFeeder.h"
#include "vt/ParserGuard.h"
#include "vt/Reflow.h"
#include "vt/Scrollback.h"

#include <vterm.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <cstring>
#include <tuple>
#include <vector>

namespace vt {

namespace {

// Links remembered per terminal, and the longest URI taken; beyond that a
// link is shown as plain text.
constexpr int maxLinks = 4096;
constexpr int maxLinkUriBytes = 2048;

Color toColor(const VTermColor& c)
{
    if (c.type & VTERM_COLOR_DEFAULT_MASK)
        return Color();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return Color::indexed(c.indexed.idx);
    return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setBit(uint16_t& attrs, uint16_t bit, bool on)
{
    attrs = on ? uint16_t(attrs | bit) : uint16_t(attrs & ~bit);
}

} // namespace

class TerminalEmulator::Private final : DirectText::Host
{
public:
    explicit Private(TerminalEmulator* q, int cols, int rows, int capacity);
    ~Private();

    Grid& active() { return altScreen ? alt : primary; }
    const Grid& active() const { return altScreen ? alt : primary; }
    Cell blank() const
    {
        Cell c;
        c.bg = pen.bg;
        return c;
    }
    void markDirty(int r0, int r1)   // rows [r0, r1)
    {
        if (r1 <= r0)
            return;
        if (damage.firstRow < 0 || r0 < damage.firstRow)
            damage.firstRow = r0;
        if (r1 - 1 > damage.lastRow)
            damage.lastRow = r1 - 1;
    }
    void markAllDirty() { markDirty(0, active().rows()); }
    void pushToScrollback(int r)
    {
        const Grid& g = primary;
        ++damage.linesPushed;
        Scrollback::StoredRun known;
        const bool isKnown = g.notedText(r, known);
        if (scrollback.push(g.row(r), g.usedWidth(r), g.combining(r), g.isDoubleWidth(r), g.isWrapped(r),
                            isKnown ? &known : nullptr))
            ++damage.linesDropped;
    }
    void notifyDamage()
    {
        if (!damageNotified && !damage.isEmpty() && q->onDamage) {
            damageNotified = true;
            q->onDamage();
        }
    }
    QByteArray capture(const std::function<void()>& action) const;
    void openParser();
    // Everything libvterm reads goes through here or through direct.write(),
    // so that its tracker reads it too.
    void write(const char* data, size_t size) const
    {
        direct.observe(data, size);
        vterm_input_write(vt, data, size);
    }
    void write(const std::string& bytes) const { write(bytes.data(), bytes.size()); }
    bool handleSequence(const ParserGuard::Sequence& sequence);
    void setMode(bool dec, int mode, bool on);
    void restoreCursor() const;
    void applySgr(std::string_view params);
    void switchScreen(bool alternate);
    bool leftRightMarginsOn() const;
    std::string repeatLastGlyph(int count) const;
    uint16_t linkFor(const char* uri, size_t size);

    // libvterm state callbacks
    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    // Everything putglyph leaves out of its common case.
    [[gnu::noinline]] static int putglyphSlow(VTermGlyphInfo* info, VTermPos pos, void* user);
    // Where a glyph just written ends, for the wrap that may follow it.
    void noteGlyphEnd(VTermPos pos, int width)
    {
        const int cols = active().cols();
        wrapPending = pos.col + width >= cols - 1;
        wrapRow = pos.row;
        wrapAtEdge = pos.col + width >= cols;
        wrapCursorCol = wrapAtEdge ? pos.col : pos.col + width;
    }
    static int movecursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user);
    static int moverect(VTermRect dest, VTermRect src, void* user);
    static int erase(VTermRect rect, int selective, void* user);
    static int initpen(void* user);
    static int setpenattr(VTermAttr attr, VTermValue* val, void* user);
    static int settermprop(VTermProp prop, VTermValue* val, void* user);
    static int bell(void* user);
    static int resize(int rows, int cols, VTermPos* delta, void* user);
    static int setlineinfo(int row, const VTermLineInfo* newinfo, const VTermLineInfo* oldinfo, void* user);
    static int osc(const char* command, size_t size, void* user);
    static void output(const char* data, size_t size, void* user);

    TerminalEmulator* q;
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    Grid primary;
    // The alternate screen takes its cells at its first use; until then
    // (most shells never switch) it stays one cell.
    Grid alt{1, 1};
    bool altUsed = false;
    void resizeAlt(int cols, int rows, const Cell& blank)
    {
        if (altUsed)
            alt.resize(cols, rows, blank);
    }
    Scrollback scrollback;
    ParserGuard guard;
    OutputFeeder feeder;
    bool altScreen = false;
    Pen pen;
    int cursorRow = 0;
    int cursorCol = 0;
    bool cursorVisible = true;
    bool cursorBlink = true;
    CursorStyle cursorShape = CursorStyle::block;
    MouseMode mouseMode = MouseMode::None;
    bool reverseVideo = false;
    QString title;
    std::vector<QString> links;          // id - 1 -> URI
    QHash<QString, uint16_t> linkIds;
    Damage damage;
    bool damageNotified = false;
    mutable bool capturing = false;
    mutable QByteArray captured;
    mutable TerminalLine scratch;
    // The last character printed, with its marks.
    char32_t lastGlyph[VTERM_MAX_CHARS_PER_CELL] = {};
    int lastGlyphLength = 0;
    int lastGlyphWidth = 0;
    // Soft wraps. libvterm does not tell when it wraps: a glyph that ends at
    // (or one short of) the right edge may be followed by one at the start
    // of the next row with no cursor movement between them, which is a wrap.
    // wrapRow follows its row as it scrolls (negative: into the scroll-back,
    // -1 the newest line there).
    bool wrapPending = false;
    int wrapRow = 0;
    int wrapCursorCol = 0;   // where libvterm's cursor rests after that glyph
    bool wrapAtEdge = false; // that glyph ends at the right edge: libvterm's cursor stays on it
    // Where the cell under the cursor went in the last resize (row, col).
    int resizedCursorRow = 0;
    int resizedCursorCol = 0;
    // Replaying a glyph to libvterm only to restore its state: the screen
    // stays as it is.
    bool replaying = false;
    // Printing runs of text straight into the grid.
    DirectText direct{*this};
    Grid& textGrid() override { return active(); }
    const Pen& textPen() const override { return pen; }
    bool replayingGlyph() const override { return replaying; }
    bool keepsRowText() const override { return !altScreen; }
    void textPrinted(int row, int lastCol, int lastWidth) override
    {
        noteGlyphEnd(VTermPos{row, lastCol}, lastWidth);
        markDirty(row, row + 1);
    }
    void resumeWrap(int row, int col);
    int resizeAnchor = -1;   // a row followed through a resize (see resize())
    void markWrapped(int row);
};

// A libvterm callback that changes more than the cell of the glyph being
// printed, counted first as a side effect for the direct text path (see
// DirectText::countSideEffect()); its last argument is the Private.
template <auto callback>
struct CountsSideEffect;
template <typename... Args, int (*callback)(Args...)>
struct CountsSideEffect<callback>
{
    static int call(Args... args)
    {
        void* user = std::get<sizeof...(Args) - 1>(std::tie(args...));
        static_cast<TerminalEmulator::Private*>(user)->direct.countSideEffect();
        return callback(args...);
    }
};

static const VTermStateCallbacks stateCallbacks = {
    &TerminalEmulator::Private::putglyph,
    &TerminalEmulator::Private::movecursor,
    &CountsSideEffect<&TerminalEmulator::Private::scrollrect>::call,
    &CountsSideEffect<&TerminalEmulator::Private::moverect>::call,
    &CountsSideEffect<&TerminalEmulator::Private::erase>::call,
    &TerminalEmulator::Private::initpen,
    &TerminalEmulator::Private::setpenattr,
    &TerminalEmulator::Private::settermprop,
    &TerminalEmulator::Private::bell,
    &TerminalEmulator::Private::resize,
    &CountsSideEffect<&TerminalEmulator::Private::setlineinfo>::call,
};

static const VTermParserCallbacks stateFallbacks = {
    nullptr, nullptr, nullptr, nullptr,
    &TerminalEmulator::Private::osc,
    nullptr, nullptr,
};

TerminalEmulator::Private::Private(TerminalEmulator* owner, int cols, int rows, int capacity)
    : q(owner)
    , primary(cols, rows)
    , scrollback(capacity)
    , guard([this](const char* data, size_t size) { direct.write(data, size); },
            [this](int count) { return repeatLastGlyph(count); },
            [this](const ParserGuard::Sequence& sequence) { return handleSequence(sequence); })
    , feeder([this](const char* data, size_t size) { guard.write(data, size); })
{
    openParser();
}

// A libvterm of the screen's size, in its reset state, reporting here.
void TerminalEmulator::Private::openParser()
{
    if (vt)
        vterm_free(vt);
    vt = vterm_new(primary.rows(), primary.cols());
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Private::output, this);
    state = vterm_obtain_state(vt);
    vterm_state_set_callbacks(state, &stateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(state, &stateFallbacks, this);
    direct.attach(vt);
    direct.reset();
    vterm_state_reset(state, 1);
}

TerminalEmulator::Private::~Private()
{
    vterm_free(vt);
}

QByteArray TerminalEmulator::Private::capture(const std::function<void()>& action) const
{
    capturing = true;
    captured.clear();
    action();
    capturing = false;
    return captured;
}

uint16_t TerminalEmulator::Private::linkFor(const char* uri, size_t size)
{
    if (size == 0 || size > size_t(maxLinkUriBytes))
        return 0;
    const QString text = QString::fromUtf8(uri, qsizetype(size));
    auto it = linkIds.constFind(text);
    if (it != linkIds.cend())
        return it.value();
    if (links.size() >= size_t(maxLinks))
        return 0;
    links.push_back(text);
    const auto id = uint16_t(links.size());
    linkIds.insert(text, id);
    return id;
}

int TerminalEmulator::Private::putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->direct.probing()) [[unlikely]]
        d->direct.noteProbe(info, pos);
    const uint32_t* chars = info->chars;
    // Most output is one narrow character without marks at a time, over a
    // plain cell and not just after a wrap: that stays here, with nothing
    // but the cell and the wrap to follow.
    //
    // libvterm fills `info` just before the call, its width and its bit
    // fields with separate stores: read them with separate loads, since one
    // wide load over several fresh stores waits for all of them to land.
    if (chars[0] == 0 || chars[1] != 0 || d->replaying || (d->wrapPending && pos.col == 0))
        return putglyphSlow(info, pos, user);
    const int width = info->width;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (width == 1 && !info->protected_cell && d->active().putNarrow(pos.row, pos.col, char32_t(chars[0]), d->pen)) {
        d->noteGlyphEnd(pos, 1);
        d->markDirty(pos.row, pos.row + 1);
        d->lastGlyph[0] = char32_t(chars[0]);
        d->lastGlyphLength = 1;
        d->lastGlyphWidth = 1;
        return 1;
    }
    return putglyphSlow(info, pos, user);
}

int TerminalEmulator::Private::putglyphSlow(VTermGlyphInfo* info, VTermPos pos, void* user)
{
    auto* d = static_cast<Private*>(user);
    const uint32_t* chars = info->chars;
    int markCount = 0;
    if (chars[0] != 0) {
        while (markCount < VTERM_MAX_CHARS_PER_CELL - 1 && chars[1 + markCount] != 0)
            ++markCount;
    }
    static_assert(sizeof(char32_t) == sizeof(uint32_t));
    if (d->replaying)
        return 1;
    if (d->wrapPending && pos.col == 0 && pos.row == d->wrapRow + 1)
        d->markWrapped(d->wrapRow);
    d->noteGlyphEnd(pos, info->width);
    d->active().putGlyph(pos.row, pos.col, char32_t(chars[0]), reinterpret_cast<const char32_t*>(chars + 1),
                         markCount, info->width, d->pen, info->protected_cell);
    d->markDirty(pos.row, pos.row + 1);
    std::copy(chars, chars + 1 + markCount, d->lastGlyph);
    d->lastGlyphLength = 1 + markCount;
    d->lastGlyphWidth = chars[0] ? info->width : 0;
    return 1;
}

// The glyph at (row, col) is the one the next glyph was waiting to wrap
// after. With room after it now, the cursor moves there; at the right edge
// again, the glyph is written once more for libvterm alone, which then
// waits to wrap as before.
void TerminalEmulator::Private::resumeWrap(int row, int col)
{
    const Grid& g = active();
    if (row < 0 || row >= g.rows() || col < 0 || col >= g.cols())
        return;
    const Cell& cell = g.row(row)[col];
    if (cell.isEmpty() || cell.width() == 0)
        return;
    // Without auto-wrap (DECAWM) nothing waits: the cursor is on the glyph.
    if (!capture([this] { write("\x1b[?7$p", 7); }).contains(";1$y"))
        return;
    const int end = col + cell.width();
    if (end < g.cols()) {
        write("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(end + 1) + "H");
        return;
    }
    g.copyRow(row, scratch);
    const QByteArray glyph = scratch.cellText(col).toUtf8();
    write("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
    replaying = true;
    write(std::string(glyph.constData(), size_t(glyph.size())));
    replaying = false;
    wrapPending = true;
    wrapRow = row;
    wrapCursorCol = col;
    wrapAtEdge = true;
}

void TerminalEmulator::Private::markWrapped(int row)
{
    if (row >= 0) {
        active().setWrapped(row, true);
        markDirty(row, row + 1);
    } else if (!altScreen) {
        scrollback.setWrapped(scrollback.size() + row, true);
    }
}

// REP, done here: the last character again, as often as asked but no
// further than the end of the line (REP does not wrap).
std::string TerminalEmulator::Private::repeatLastGlyph(int count) const
{
    if (lastGlyphWidth <= 0 || lastGlyphLength == 0)
        return {};
    const int room = (active().cols() - cursorCol) / lastGlyphWidth;
    const int n = std::clamp(count, 0, std::max(room, 0));
    const QByteArray one = QString::fromUcs4(lastGlyph, qsizetype(lastGlyphLength)).toUtf8();
    std::string out;
    out.reserve(size_t(one.size()) * size_t(n));
    for (int i = 0; i < n; ++i)
        out.append(one.constData(), size_t(one.size()));
    return out;
}

int TerminalEmulator::Private::movecursor(VTermPos pos, VTermPos, int, void* user)
{
    auto* d = static_cast<Private*>(user);
    // libvterm can leave the cursor one past the last column (a pending
    // wrap); the view only ever sees a cell on the screen.
    d->cursorRow = std::clamp(pos.row, 0, d->active().rows() - 1);
    d->cursorCol = std::clamp(pos.col, 0, d->active().cols() - 1);
    d->damage.cursorChanged = true;
    if (d->wrapPending && (pos.row != d->wrapRow || pos.col != d->wrapCursorCol))
        d->wrapPending = false;
    return 1;
}

int TerminalEmulator::Private::scrollrect(VTermRect rect, int downward, int rightward, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->replaying)
        return 1;
    Grid& g = d->active();
    // Only whole rows are moved here, by renumbering them; anything narrower
    // goes back to libvterm, which breaks it into moverect and erase.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != g.cols())
        return 0;
    const int r0 = std::max(rect.start_row, 0);
    const int r1 = std::min(rect.end_row, g.rows());
    const int height = r1 - r0;
    if (height <= 0 || downward == 0)
        return 1;
    const Cell blank = d->blank();
    d->markDirty(r0, r1);
    if (d->wrapPending && d->wrapRow >= r0 && d->wrapRow < r1) {
        // The row waiting for a wrap moves with the text, into the
        // scroll-back when it leaves the top of the primary screen.
        d->wrapRow -= downward;
        if (d->wrapRow >= r1 || (d->wrapRow < r0 && (r0 != 0 || d->altScreen)) || std::abs(downward) >= height)
            d->wrapPending = false;
    }
    if (std::abs(downward) >= height) {
        g.erase(r0, r1, 0, g.cols(), blank, false);
        for (int r = r0; r < r1; ++r)
            g.setDoubleWidth(r, false);
        return 1;
    }
    if (downward > 0) {
        if (r0 == 0 && !d->altScreen)
            for (int r = 0; r < downward; ++r)
                d->pushToScrollback(r);
        g.rotateRows(r0, r1, downward);
        for (int r = r1 - downward; r < r1; ++r)
            g.clearRow(r, blank);
    } else {
        g.rotateRows(r0, r1, downward);
        for (int r = r0; r < r0 - downward; ++r)
            g.clearRow(r, blank);
    }
    return 1;
}

int TerminalEmulator::Private::moverect(VTermRect dest, VTermRect src, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->replaying)
        return 1;
    d->wrapPending = false;
    Grid& g = d->active();
    if (dest.start_row == 0 && dest.start_col == 0 && dest.end_col == g.cols() && !d->altScreen)
        for (int r = 0; r < src.start_row && r < g.rows(); ++r)
            d->pushToScrollback(r);
    const int height = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    const int width = std::min(dest.end_col - dest.start_col, src.end_col - src.start_col);
    if (dest.start_row < 0 || src.start_row < 0 || dest.start_col < 0 || src.start_col < 0
        || dest.start_row + height > g.rows() || src.start_row + height > g.rows()
        || dest.start_col + width > g.cols() || src.start_col + width > g.cols())
        return 1;
    g.moveRect(dest.start_row, dest.start_col, src.start_row, src.start_col, height, width);
    d->markDirty(dest.start_row, dest.end_row);
    return 1;
}

int TerminalEmulator::Private::erase(VTermRect rect, int selective, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->replaying)
        return 1;
    d->active().erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, d->blank(), selective != 0);
    d->markDirty(std::max(rect.start_row, 0), std::min(rect.end_row, d->active().rows()));
    return 1;
}

int TerminalEmulator::Private::initpen(void* user)
{
    auto* d = static_cast<Private*>(user);
    const uint16_t link = d->pen.link;   // a hyperlink outlives SGR 0
    d->pen = Pen();
    d->pen.link = link;
    return 1;
}

int TerminalEmulator::Private::setpenattr(VTermAttr attr, VTermValue* val, void* user)
{
    auto* d = static_cast<Private*>(user);
    uint16_t& a = d->pen.attrs;
    switch (attr) {
    case VTERM_ATTR_BOLD:
        setBit(a, Attr::Bold, val->boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        a = uint16_t((a & ~Attr::UnderlineMask) | ((std::clamp(val->number, 0, 3) << 2) & Attr::UnderlineMask));
        break;
    case VTERM_ATTR_ITALIC:
        setBit(a, Attr::Italic, val->boolean);
        break;
    case VTERM_ATTR_BLINK:
        setBit(a, Attr::Blink, val->boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setBit(a, Attr::Reverse, val->boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setBit(a, Attr::Strike, val->boolean);
        break;
    case VTERM_ATTR_FONT:   // alternative fonts are not kept (xterm has none)
        break;
    case VTERM_ATTR_FOREGROUND:
        d->pen.fg = toColor(val->color);
        break;
    case VTERM_ATTR_BACKGROUND:
        d->pen.bg = toColor(val->color);
        break;
    default:
        break;
    }
    return 1;
}

int TerminalEmulator::Private::settermprop(VTermProp prop, VTermValue* val, void* user)
{
    auto* d = static_cast<Private*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        d->cursorVisible = val->boolean;
        d->damage.cursorChanged = true;
        break;
    case VTERM_PROP_CURSORBLINK:
        d->cursorBlink = val->boolean;
        d->damage.cursorChanged = true;
        break;
    case VTERM_PROP_CURSORSHAPE:
        d->cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorStyle::underline
                       : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT  ? CursorStyle::bar
                                                                          : CursorStyle::block;
        d->damage.cursorChanged = true;
        break;
    case VTERM_PROP_ALTSCREEN:
        d->switchScreen(val->boolean);
        break;
    case VTERM_PROP_TITLE: {
        d->title = QString::fromUtf8(val->string ? val->string : "");
        if (d->q->onTitle)
            d->q->onTitle(d->title);
        break;
    }
    case VTERM_PROP_REVERSE:
        if (d->reverseVideo != bool(val->boolean)) {
            d->reverseVideo = val->boolean;
            d->damage.modesChanged = true;
            d->markAllDirty();
        }
        break;
    case VTERM_PROP_MOUSE:
        d->mouseMode = MouseMode(std::clamp(val->number, 0, 3));
        d->damage.modesChanged = true;
        break;
    default:
        break;
    }
    return 1;
}

int TerminalEmulator::Private::bell(void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->q->onBell)
        d->q->onBell();
    return 1;
}

int TerminalEmulator::Private::resize(int rows, int cols, VTermPos* delta, void* user)
{
    auto* d = static_cast<Private*>(user);
    const int oldRows = d->primary.rows();
    Cell blank;   // space made by a resize is plain
    d->wrapPending = false;
    if (cols != d->primary.cols()) {
        // A new width rewraps the primary screen and the scroll-back; the
        // alternate screen is cut or padded (its program redraws it).
        const Reflow::Result result = Reflow::apply(d->primary, d->scrollback, cols, rows,
                                                    {d->cursorRow, d->cursorCol}, !d->altScreen, d->resizeAnchor);
        d->resizeAnchor = result.anchorRow;
        d->resizeAlt(cols, rows, blank);
        if (!d->altScreen) {
            delta->row = result.cursor.row - d->cursorRow;
            delta->col = result.cursor.col - d->cursorCol;
        }
        d->resizedCursorRow = d->cursorRow + delta->row;
        d->resizedCursorCol = d->cursorCol + delta->col;
        d->damage.scrollbackCleared = true;
        d->markDirty(0, rows);
        return 1;
    }
    const int droppedBefore = d->damage.linesDropped;
    if (!d->altScreen && rows < oldRows) {
        // Keep the cursor and the text above it: rows that no longer fit at
        // the top go to the scroll-back, as far as the bottom is not blank.
        int r = oldRows - 1;
        for (; r >= rows; --r)
            if (!d->primary.isRowBlank(r) || d->cursorRow == r)
                break;
        const int firstBlank = r + 1;
        if (firstBlank > rows) {
            const int n = firstBlank - rows;
            for (int i = 0; i < n; ++i)
                d->pushToScrollback(i);
            d->primary.rotateRows(0, oldRows, n);
            for (int i = oldRows - n; i < oldRows; ++i)
                d->primary.clearRow(i, blank);
            delta->row -= n;
        }
    }
    d->primary.resize(cols, rows, blank);
    d->resizeAlt(cols, rows, blank);
    if (!d->altScreen && rows > oldRows) {
        // Take lines back from the scroll-back to fill the new rows at the top.
        for (int n = rows - oldRows; n > 0; --n) {
            if (!d->scrollback.popNewest(cols, d->scratch))
                break;
            d->primary.rotateRows(0, rows, -1);
            d->primary.setRow(0, d->scratch, blank);
            d->damage.scrollbackCleared = true;
            delta->row += 1;
        }
    }
    d->resizedCursorRow = d->cursorRow + delta->row;
    d->resizedCursorCol = d->cursorCol + delta->col;
    if (d->resizeAnchor >= 0) {
        d->resizeAnchor -= d->damage.linesDropped - droppedBefore;
        if (d->resizeAnchor < 0)
            d->resizeAnchor = -1;
    }
    d->damage.scrollbackCleared = true;
    d->markDirty(0, rows);
    return 1;
}

int TerminalEmulator::Private::setlineinfo(int row, const VTermLineInfo* newinfo, const VTermLineInfo*, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (row >= 0 && row < d->active().rows()) {
        d->active().setDoubleWidth(row, newinfo->doublewidth);
        d->markDirty(row, row + 1);
    }
    return 1;
}

int TerminalEmulator::Private::osc(const char* command, size_t size, void* user)
{
    auto* d = static_cast<Private*>(user);
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::strlen(prefix);
        return size >= n && std::memcmp(command, prefix, n) == 0;
    };
    if (startsWith("8;")) {
        // OSC 8 ; params ; URI — an empty URI ends the link.
        const char* params = command + 2;
        const char* end = command + size;
        const char* semicolon = static_cast<const char*>(std::memchr(params, ';', size_t(end - params)));
        if (!semicolon)
            return 1;
        const char* uri = semicolon + 1;
        d->pen.link = d->linkFor(uri, size_t(end - uri));
        return 1;
    }
    if (startsWith("52;") || (size == 2 && startsWith("52"))) {
        // Clipboard access by the program: never granted, never answered.
        return 1;
    }
    return 0;
}

void TerminalEmulator::Private::switchScreen(bool alternate)
{
    if (alternate == altScreen)
        return;
    if (alternate && !altUsed) {
        alt = Grid(primary.cols(), primary.rows());
        altUsed = true;
    }
    altScreen = alternate;
    wrapPending = false;
    damage.modesChanged = true;
    damage.scrollbackCleared = true;  // the visible buffer changed
    markAllDirty();
}

bool TerminalEmulator::Private::leftRightMarginsOn() const
{
    // libvterm keeps this mode to itself; DECRQM tells.
    const QByteArray answer = capture([this] { write("\x1b[?69$p", 7); });
    return answer.contains(";1$y");
}

namespace {

// Splits "a;b;c" at `separator`.
std::vector<std::string_view> splitView(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

int number(std::string_view s)
{
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9' || n > 100000)
            return -1;
        n = n * 10 + (c - '0');
    }
    return s.empty() ? 0 : n;
}

} // namespace

// Modes libvterm does not know, or applies only as the first of several.
void TerminalEmulator::Private::setMode(bool dec, int mode, bool on)
{
    if (dec && (mode == 47 || mode == 1047)) {
        // The alternate screen without saving the cursor (1049 does that);
        // leaving 1047 clears the alternate screen first, 47 keeps it.
        if (!on && mode == 1047 && altScreen) {
            alt.clear(Cell());
            markAllDirty();
        }
        switchScreen(on);
        return;
    }
    std::string one = dec ? "\x1b[?" : "\x1b[";
    one += std::to_string(mode);
    one += on ? 'h' : 'l';
    write(one);
}

// libvterm's DECRC (ESC 8) puts a cursor saved before the screen shrank
// back where it was, off the screen, and then reads and writes past the end
// of its line table. A bare SM (CSI h) changes nothing else but has it
// clamp the cursor to the screen, as every control sequence does (so modes
// 1048 and 1049 are safe), and as xterm clamps a restored cursor.
void TerminalEmulator::Private::restoreCursor() const
{
    write("\x1b" "8");
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row >= primary.rows() || pos.col >= primary.cols())
        write("\x1b[h");
}

// SGR: libvterm 0.1.4 drops dim, hidden and overline, takes the colour
// space of a colon-form colour for its red, and reads the values of an
// underline colour (58) as attributes. It gets the SGR without those, and
// the attributes it does not know are applied here afterwards, in order
// (its reset, through initpen, has already cleared them).
void TerminalEmulator::Private::applySgr(std::string_view params)
{
    const std::vector<std::string_view> list = splitView(params, ';');
    std::string forward;
    auto keep = [&](std::string_view p) {
        if (!forward.empty())
            forward += ';';
        forward += p;
    };
    struct Change { uint16_t bit; bool on; bool reset; };
    std::vector<Change> changes;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string_view p = list[i];
        if (p.find(':') != std::string_view::npos) {
            const std::vector<std::string_view> parts = splitView(p, ':');
            if (parts[0] == "58")
                continue;
            if ((parts[0] == "38" || parts[0] == "48") && parts.size() >= 6 && parts[1] == "2") {
                std::string rgb(parts[0]);
                rgb += ":2:";
                rgb += parts[3];
                rgb += ':';
                rgb += parts[4];
                rgb += ':';
                rgb += parts[5];
                keep(rgb);
                continue;
            }
            keep(p);
            continue;
        }
        if (p == "38" || p == "48" || p == "58") {
            // A colour with its values, in the semicolon form.
            size_t size = 1;
            if (i + 1 < list.size())
                size = list[i + 1] == "5" ? 3 : list[i + 1] == "2" ? 5 : 2;
            size = std::min(size, list.size() - i);
            if (p != "58")
                for (size_t k = 0; k < size; ++k)
                    keep(list[i + k]);
            i += size - 1;
            continue;
        }
        switch (number(p)) {
        case 0: changes.push_back({0, false, true}); keep("0"); continue;
        case 2: changes.push_back({Attr::Dim, true, false}); continue;
        case 22: changes.push_back({Attr::Dim, false, false}); break;
        case 8: changes.push_back({Attr::Hidden, true, false}); continue;
        case 28: changes.push_back({Attr::Hidden, false, false}); continue;
        case 53: changes.push_back({Attr::Overline, true, false}); continue;
        case 55: changes.push_back({Attr::Overline, false, false}); continue;
        default: break;
        }
        keep(p);
    }
    if (!forward.empty())   // never an empty SGR, which would reset the pen
        write("\x1b[" + forward + "m");
    for (const Change& change : changes) {
        if (change.reset)
            pen.attrs &= uint16_t(~(Attr::Dim | Attr::Hidden | Attr::Overline));
        else
            setBit(pen.attrs, change.bit, change.on);
    }
    guard.setOfferResets(pen.attrs & (Attr::Dim | Attr::Hidden | Attr::Overline));
}

bool TerminalEmulator::Private::handleSequence(const ParserGuard::Sequence& sequence)
{
    if (sequence.escape) {
        if (sequence.final == 'c') {
            // RIS. libvterm's reset leaves reverse video (DECSCNM) on and
            // forgets the alternate screen without telling; a full reset
            // ends both, as every other mode.
            if (altScreen)
                write("\x1b[?1049l");
            write("\x1b[?5l\x1b" "c");
            return true;
        }
        restoreCursor();
        return true;
    }
    switch (sequence.final) {
    case 'h':
    case 'l': {
        const bool dec = sequence.leader == "?";
        if (!dec && !sequence.leader.empty())
            return false;
        const std::vector<std::string_view> modes = splitView(sequence.params, ';');
        for (std::string_view mode : modes) {
            const int n = number(mode);
            if (n > 0)
                setMode(dec, n, sequence.final == 'h');
        }
        return true;
    }
    case 'm':
        // A plain reset with none of libvterm's unknown attributes set is
        // left to libvterm.
        if (!(pen.attrs & (Attr::Dim | Attr::Hidden | Attr::Overline))
            && !ParserGuard::sgrNeedsRewrite(sequence.params))
            return false;
        applySgr(sequence.params);
        return true;
    case 'J':
        // ED 3: the scroll-back goes (what `clear` asks for); the screen stays.
        scrollback.clear();
        damage.scrollbackCleared = true;
        return true;
    case 's':
        // SCOSC, unless left and right margins are on: then DECSLRM.
        if (leftRightMarginsOn())
            return false;
        write("\x1b" "7");
        return true;
    case 'u':
        restoreCursor();
        return true;
    default:
        return false;
    }
}

void TerminalEmulator::Private::output(const char* data, size_t size, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (d->capturing) {
        d->captured.append(data, qsizetype(size));
        return;
    }
    if (d->q->onOutput)
        d->q->onOutput(data, size);
}

// ---------------------------------------------------------------------------

TerminalEmulator::TerminalEmulator(int cols, int rows, int scrollbackCapacity)
    : d(std::make_unique<Private>(this, std::max(cols, 1), std::max(rows, 1), scrollbackCapacity))
{
    d->damage = Damage();
}

TerminalEmulator::~TerminalEmulator() = default;

void TerminalEmulator::feed(const char* data, size_t size)
{
    if (!data || size == 0)
        return;
    // libvterm 0.1.4 takes stack space in proportion to what one write
    // holds (a few megabytes overflow it); the feeder makes any split safe.
    constexpr size_t maxWrite = 64 * 1024;
    for (size_t at = 0; at < size; at += maxWrite)
        d->feeder.feed(data + at, std::min(maxWrite, size - at));
    d->notifyDamage();
}

void TerminalEmulator::setDirectText(bool on)
{
    d->direct.setEnabled(on);
}

void TerminalEmulator::feedText(const QString& text)
{
    feed(text.toUtf8());
}

int TerminalEmulator::resize(int cols, int rows, int anchorRow)
{
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    if (cols == d->primary.cols() && rows == d->primary.rows())
        return anchorRow;
    d->resizeAnchor = anchorRow >= 0 && anchorRow < totalLines() ? anchorRow : -1;
    // A glyph that ended at the right edge leaves the next one waiting to
    // wrap; moving the cursor below would forget that.
    const bool wrapWaits = d->wrapPending && d->wrapAtEdge && d->cursorRow == d->wrapRow
        && d->cursorCol == d->wrapCursorCol;
    d->resizedCursorRow = d->cursorRow;
    d->resizedCursorCol = d->cursorCol;
    vterm_set_size(d->vt, rows, cols);
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    // libvterm keeps the scroll margins of the old size, and scrolling a
    // region that no longer fits corrupts its memory. The margins go back to
    // the whole screen, as xterm's do on a resize, and the cursor back to
    // where it was (setting margins moves it home). A program that uses
    // left and right margins has to switch them on again (mode 69).
    // CAN first: a sequence libvterm may still be reading (one that an ESC
    // held back by the feeder will abandon) must not swallow these.
    const QByteArray margins = "\x18\x1b[r\x1b[?69h\x1b[s\x1b[?69l\x1b[" + QByteArray::number(pos.row + 1) + ";"
        + QByteArray::number(pos.col + 1) + "H";
    d->write(margins.constData(), size_t(margins.size()));
    d->guard.reset();
    if (wrapWaits)
        d->resumeWrap(d->resizedCursorRow, d->resizedCursorCol);
    vterm_state_get_cursorpos(d->state, &pos);
    d->cursorRow = std::clamp(pos.row, 0, rows - 1);
    d->cursorCol = std::clamp(pos.col, 0, cols - 1);
    d->damage.cursorChanged = true;
    d->notifyDamage();
    const int anchor = d->resizeAnchor;
    d->resizeAnchor = -1;
    return anchor;
}

int TerminalEmulator::cols() const { return d->primary.cols(); }
int TerminalEmulator::rows() const { return d->primary.rows(); }
int TerminalEmulator::scrollbackCapacity() const { return d->scrollback.capacity(); }

void TerminalEmulator::setScrollbackCapacity(int lines)
{
    const int before = d->scrollback.size();
    d->scrollback.setCapacity(lines);
    if (d->scrollback.size() != before) {
        // Absolute rows moved: views start again from the bottom.
        d->damage.scrollbackCleared = true;
        d->notifyDamage();
    }
}
int TerminalEmulator::scrollbackLines() const { return d->altScreen ? 0 : d->scrollback.size(); }
int TerminalEmulator::totalLines() const { return scrollbackLines() + rows(); }

bool TerminalEmulator::line(int row, TerminalLine& out) const
{
    const int history = scrollbackLines();
    if (row < 0 || row >= history + rows()) {
        out.cells.assign(size_t(cols()), Cell());
        out.combining.clear();
        out.doubleWidth = false;
        out.wrapped = false;
        return false;
    }
    if (row < history)
        d->scrollback.line(row, cols(), out);
    else
        d->active().copyRow(row - history, out);
    return true;
}

const Cell* TerminalEmulator::screenRow(int r) const
{
    if (r < 0 || r >= rows())
        return nullptr;
    return d->active().row(r);
}

QString TerminalEmulator::lineText(int row) const
{
    if (!line(row, d->scratch))
        return QString();
    return d->scratch.text();
}

QString TerminalEmulator::text(const TextRange& range) const
{
    QString out;
    const int last = std::min(range.end.row, totalLines() - 1);
    LogicalLineText line;
    for (int row = std::max(range.start.row, 0); row <= last; row = line.lastRow() + 1) {
        line.load(*this, row);
        const qsizetype from = range.start.row >= line.firstRow() ? line.indexAt(range.start) : 0;
        const qsizetype to = range.end.row <= line.lastRow() ? line.indexAt(range.end) : line.text().size();
        QString piece = line.text().mid(from, std::max<qsizetype>(to - from, 0));
        // Trailing blanks go, except where the text goes on past the edge
        // of a row (it then ends at that edge, its blanks being text).
        const bool endsAtWrap = range.end.row < line.lastRow() && range.end.col >= cols();
        if (!endsAtWrap) {
            qsizetype end = piece.size();
            while (end > 0 && piece.at(end - 1) == QLatin1Char(' '))
                --end;
            piece.truncate(end);
        }
        if (row > std::max(range.start.row, 0))
            out.append(QLatin1Char('\n'));
        out.append(piece);
    }
    return out;
}

QString TerminalEmulator::logicalLineText(int row) const
{
    if (!hasLine(row))
        return {};
    return text(TextRange{{logicalLineStart(row), 0}, {logicalLineEnd(row), cols()}});
}

bool TerminalEmulator::isWrapped(int row) const
{
    const int history = scrollbackLines();
    if (row < 0 || row >= history + rows())
        return false;
    return row < history ? d->scrollback.isWrapped(row) : d->active().isWrapped(row - history);
}

int TerminalEmulator::logicalLineStart(int row) const
{
    while (row > 0 && isWrapped(row - 1))
        --row;
    return row;
}

int TerminalEmulator::logicalLineEnd(int row) const
{
    const int last = totalLines() - 1;
    while (row < last && isWrapped(row))
        ++row;
    return row;
}

int TerminalEmulator::cursorRow() const { return d->cursorRow; }
int TerminalEmulator::cursorCol() const { return d->cursorCol; }
bool TerminalEmulator::isCursorVisible() const { return d->cursorVisible; }

void TerminalEmulator::setCursorVisible(bool visible)
{
    VTermValue v;
    v.boolean = visible;
    vterm_state_set_termprop(d->state, VTERM_PROP_CURSORVISIBLE, &v);
    d->cursorVisible = visible;
    d->damage.cursorChanged = true;
    d->notifyDamage();
}

bool TerminalEmulator::isCursorBlinking() const { return d->cursorBlink; }
CursorStyle TerminalEmulator::cursorShape() const { return d->cursorShape; }
MouseMode TerminalEmulator::mouseMode() const { return d->mouseMode; }

bool TerminalEmulator::isBracketedPasteOn() const
{
    // libvterm keeps this mode to itself; starting a paste shows it.
    return !d->capture([this] { vterm_keyboard_start_paste(d->vt); }).isEmpty();
}

bool TerminalEmulator::isFocusReportingOn() const
{
    return !d->capture([this] { vterm_state_focus_in(d->state); }).isEmpty();
}

bool TerminalEmulator::isApplicationCursorKeys() const
{
    return d->capture([this] { vterm_keyboard_key(d->vt, VTERM_KEY_UP, VTERM_MOD_NONE); })
        == QByteArray("\x1bOA");
}

bool TerminalEmulator::isAlternateScreen() const { return d->altScreen; }
bool TerminalEmulator::isReverseVideo() const { return d->reverseVideo; }
QString TerminalEmulator::title() const { return d->title; }

QString TerminalEmulator::linkUri(uint16_t id) const
{
    if (id == 0 || id > d->links.size())
        return QString();
    return d->links[id - 1];
}

TerminalEmulator::Damage TerminalEmulator::takeDamage()
{
    Damage out = d->damage;
    d->damage = Damage();
    d->damageNotified = false;
    return out;
}

void TerminalEmulator::reset()
{
    d->feeder.clear();
    d->guard.reset();
    // A new libvterm: its state reset would leave the parser and the UTF-8
    // decoder as they were, and a character or sequence cut off before the
    // reset (a connection dropped mid-output) would change how the next
    // output reads.
    d->openParser();
    const Cell blank;
    d->pen = Pen();
    d->guard.setOfferResets(false);
    d->wrapPending = false;
    d->lastGlyphLength = 0;
    d->lastGlyphWidth = 0;
    d->altScreen = false;
    d->reverseVideo = false;
    d->primary.clear(blank);
    d->alt = Grid(1, 1);
    d->altUsed = false;
    d->scrollback.clear();
    d->links.clear();
    d->linkIds.clear();
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    d->cursorRow = std::clamp(pos.row, 0, rows() - 1);
    d->cursorCol = std::clamp(pos.col, 0, cols() - 1);
    d->damage.scrollbackCleared = true;
    d->damage.modesChanged = true;
    d->damage.cursorChanged = true;
    d->markAllDirty();
    d->notifyDamage();
}

void TerminalEmulator::clearScrollback()
{
    d->scrollback.clear();
    d->damage.scrollbackCleared = true;
    d->notifyDamage();
}

namespace {

VTermKey toVTermKey(Key key)
{
    const int k = int(key);
    if (k >= int(Key::F1))
        return VTermKey(VTERM_KEY_FUNCTION(k - int(Key::F1) + 1));
    switch (key) {
    case Key::Enter: return VTERM_KEY_ENTER;
    case Key::Tab: return VTERM_KEY_TAB;
    case Key::Backspace: return VTERM_KEY_BACKSPACE;
    case Key::Escape: return VTERM_KEY_ESCAPE;
    case Key::Up: return VTERM_KEY_UP;
    case Key::Down: return VTERM_KEY_DOWN;
    case Key::Left: return VTERM_KEY_LEFT;
    case Key::Right: return VTERM_KEY_RIGHT;
    case Key::Insert: return VTERM_KEY_INS;
    case Key::Delete: return VTERM_KEY_DEL;
    case Key::Home: return VTERM_KEY_HOME;
    case Key::End: return VTERM_KEY_END;
    case Key::PageUp: return VTERM_KEY_PAGEUP;
    case Key::PageDown: return VTERM_KEY_PAGEDOWN;
    case Key::KeypadMultiply: return VTERM_KEY_KP_MULT;
    case Key::KeypadPlus: return VTERM_KEY_KP_PLUS;
    case Key::KeypadComma: return VTERM_KEY_KP_COMMA;
    case Key::KeypadMinus: return VTERM_KEY_KP_MINUS;
    case Key::KeypadPeriod: return VTERM_KEY_KP_PERIOD;
    case Key::KeypadDivide: return VTERM_KEY_KP_DIVIDE;
    case Key::KeypadEnter: return VTERM_KEY_KP_ENTER;
    case Key::KeypadEqual: return VTERM_KEY_KP_EQUAL;
    default:
        break;
    }
    if (k >= int(Key::Keypad0) && k <= int(Key::Keypad9))
        return VTermKey(VTERM_KEY_KP_0 + (k - int(Key::Keypad0)));
    return VTERM_KEY_NONE;
}

VTermModifier toVTermModifier(uint8_t m)
{
    return VTermModifier(m & VTERM_ALL_MODS_MASK);
}

} // namespace

void TerminalEmulator::sendKey(Key key, uint8_t modifiers)
{
    const VTermKey k = toVTermKey(key);
    if (k != VTERM_KEY_NONE)
        vterm_keyboard_key(d->vt, k, toVTermModifier(modifiers));
}

void TerminalEmulator::sendChar(char32_t ch, uint8_t modifiers)
{
    if (ch == 0 || ch > 0x10FFFF)
        return;
    vterm_keyboard_unichar(d->vt, uint32_t(ch), toVTermModifier(modifiers));
}

void TerminalEmulator::sendText(const QString& text, uint8_t modifiers)
{
    for (char32_t c : text.toUcs4())
        sendChar(c, modifiers);
}

void TerminalEmulator::mouseMove(int row, int col, uint8_t modifiers)
{
    if (d->mouseMode == MouseMode::None)
        return;
    row = std::clamp(row, 0, rows() - 1);
    col = std::clamp(col, 0, cols() - 1);
    vterm_mouse_move(d->vt, row, col, toVTermModifier(modifiers));
}

void TerminalEmulator::mouseButton(int button, bool pressed, uint8_t modifiers)
{
    // libvterm would report buttons even to a program that never asked.
    if (button < 1 || button > 7 || d->mouseMode == MouseMode::None)
        return;
    vterm_mouse_button(d->vt, button, pressed, toVTermModifier(modifiers));
}

void TerminalEmulator::focusIn() { vterm_state_focus_in(d->state); }
void TerminalEmulator::focusOut() { vterm_state_focus_out(d->state); }

size_t TerminalEmulator::scrollbackMemoryBytes() const { return d->scrollback.memoryBytes(); }

} // namespace vt
