// Feeds the same output into our emulator and into libvterm's own screen
// layer and compares every visible cell (text, width, colours, attributes)
// and every scroll-back line. The screen layer is slow but long-standing;
// any difference points at our grid.

#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"

#include "TerminalStreams.h"

#include <vterm.h>

#include <QApplication>
#include <QtTest>

#include <vector>

using namespace vt;

namespace {

// libvterm's screen layer with a scroll-back that keeps whole cell rows.
class ReferenceScreen
{
public:
    // Wraps libvterm's screen layer as the reference. The scroll-back push and pop callbacks store
    // each line that leaves the top as a full row of cells, so the stored lines can be compared
    // cell by cell with our scroll-back.
    ReferenceScreen(int cols, int rows)
    {
        // vterm_new takes rows before columns, the reverse order of this constructor's parameters.
        m_vt = vterm_new(rows, cols);
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        // The table is filled by position, so the six null entries leave the earlier callbacks
        // unset and only the scroll-back push and pop hooks are installed. It is static so that
        // the pointer libvterm keeps stays valid after the constructor returns.
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            &ReferenceScreen::pushLine, &ReferenceScreen::popLine,
        };
        // this is the user pointer that pushLine and popLine cast back to reach m_scrollback.
        vterm_screen_set_callbacks(m_screen, &callbacks, this);
        // With the alternate screen enabled, the "?1049h" in the resize test switches screens here
        // as it does in ours.
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
    }
    ~ReferenceScreen() { vterm_free(m_vt); }

    void feed(const QByteArray& bytes) { vterm_input_write(m_vt, bytes.constData(), size_t(bytes.size())); }
    // libvterm again takes rows first.
    void resize(int cols, int rows) { vterm_set_size(m_vt, rows, cols); }
    VTermScreenCell cell(int row, int col) const
    {
        VTermScreenCell c{};
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &c);
        return c;
    }
    const std::vector<std::vector<VTermScreenCell>>& scrollback() const { return m_scrollback; }

private:
    // Appends a copy of the cols cells scrolled off the top, so m_scrollback runs oldest first and
    // its index matches our scroll-back line index.
    static int pushLine(int cols, const VTermScreenCell* cells, void* user)
    {
        auto* self = static_cast<ReferenceScreen*>(user);
        self->m_scrollback.emplace_back(cells, cells + cols);
        return 1;
    }
    // Hands the newest stored line back to the screen, returning 0 when none is left. Stored lines
    // keep the width they had when pushed, so a longer line is cut to cols. A shorter line is
    // padded with blank cells of width 1 and default colours: an 80-cell line asked for at 90
    // columns gets cells 80 to 89 blank.
    static int popLine(int cols, VTermScreenCell* cells, void* user)
    {
        auto* self = static_cast<ReferenceScreen*>(user);
        if (self->m_scrollback.empty())
            return 0;
        const auto& line = self->m_scrollback.back();
        for (int c = 0; c < cols; ++c) {
            if (c < int(line.size())) {
                cells[c] = line[size_t(c)];
            } else {
                cells[c] = VTermScreenCell{};
                cells[c].width = 1;
                cells[c].fg.type = VTERM_COLOR_DEFAULT_FG;
                cells[c].bg.type = VTERM_COLOR_DEFAULT_BG;
            }
        }
        self->m_scrollback.pop_back();
        return 1;
    }

    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    std::vector<std::vector<VTermScreenCell>> m_scrollback;
};

// The default mask covers both the default-foreground and the default-background flag, so either
// maps to the default Color. Palette colours keep their index, and everything else is taken as
// RGB.
Color refColor(const VTermColor& c)
{
    if (c.type & VTERM_COLOR_DEFAULT_MASK)
        return Color();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return Color::indexed(c.indexed.idx);
    return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

QString describe(Color c)
{
    switch (c.kind()) {
    case Color::Default: return QStringLiteral("default");
    case Color::Indexed: return QStringLiteral("idx%1").arg(c.index());
    case Color::Rgb: return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    }
    return {};
}

// Compares one of our cells with the reference cell; returns a description
// of the first difference, or an empty string.
QString compareCell(const TerminalLine& line, int col, const VTermScreenCell& ref)
{
    const Cell& cell = line.cells[size_t(col)];
    // libvterm marks the right half of a wide character with uint32_t(-1) in chars[0]. This is
    // checked before the text is read so that the marker is never turned into a character.
    if (ref.chars[0] == uint32_t(-1))
        return cell.ch == Cell::wideTail ? QString() : QStringLiteral("expected right half of a wide char");
    if (cell.ch == Cell::wideTail)
        return QStringLiteral("unexpected right half of a wide char");

    QString refText;
    // Gathers the base character and its combining marks, stopping at the first zero or after
    // VTERM_MAX_CHARS_PER_CELL code points.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && ref.chars[i]; ++i)
        refText += QString::fromUcs4(reinterpret_cast<const char32_t*>(&ref.chars[i]), 1);
    // An erased reference cell has no characters, so it is compared as a single space.
    if (refText.isEmpty())
        refText = QStringLiteral(" ");
    if (line.cellText(col) != refText)
        return QStringLiteral("text '%1' vs '%2'").arg(line.cellText(col), refText);
    // For erased cells, width, foreground and attributes are not compared.
    if (ref.chars[0] == 0) {
        // An erased cell shows only its background.
        if (cell.bg != refColor(ref.bg))
            return QStringLiteral("blank bg %1 vs %2").arg(describe(cell.bg), describe(refColor(ref.bg)));
        return {};
    }
    if (cell.width() != ref.width)
        return QStringLiteral("width %1 vs %2").arg(cell.width()).arg(int(ref.width));
    if (cell.fg != refColor(ref.fg))
        return QStringLiteral("fg %1 vs %2").arg(describe(cell.fg), describe(refColor(ref.fg)));
    if (cell.bg != refColor(ref.bg))
        return QStringLiteral("bg %1 vs %2").arg(describe(cell.bg), describe(refColor(ref.bg)));
    // Only these five flags and the underline level are compared. Any other bits in cell.attrs are
    // ignored.
    const bool bold = cell.attrs & Attr::Bold, italic = cell.attrs & Attr::Italic;
    const bool blink = cell.attrs & Attr::Blink, reverse = cell.attrs & Attr::Reverse;
    const bool strike = cell.attrs & Attr::Strike;
    if (bold != bool(ref.attrs.bold) || italic != bool(ref.attrs.italic) || blink != bool(ref.attrs.blink)
        || reverse != bool(ref.attrs.reverse) || strike != bool(ref.attrs.strike)
        || cell.underline() != int(ref.attrs.underline))
        return QStringLiteral("attributes differ (ours %1)").arg(cell.attrs, 0, 16);
    return {};
}

// Compares scroll-back first, then the visible rows. QFAIL returns only from this function, so
// callers must check QTest::currentTestFailed themselves.
void compareWithReference(const TerminalEmulator& ours, const ReferenceScreen& ref)
{
    TerminalLine line;
    // Scroll-back, oldest first.
    const auto& refHistory = ref.scrollback();
    // Scroll-back is compared only while ours is on the main screen.
    if (!ours.isAlternateScreen()) {
        QCOMPARE(ours.scrollbackLines(), int(refHistory.size()));
        for (int i = 0; i < ours.scrollbackLines(); ++i) {
            ours.line(i, line);
            const auto& refLine = refHistory[size_t(i)];
            // Each column is compared up to the narrower of our width and the stored line's width,
            // because a stored line keeps the width it had when it was pushed.
            const int n = std::min<int>(ours.cols(), int(refLine.size()));
            for (int c = 0; c < n; ++c) {
                const QString diff = compareCell(line, c, refLine[size_t(c)]);
                if (!diff.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("scroll-back line %1 col %2: %3 (line '%4')")
                                         .arg(i).arg(c).arg(diff, line.text())));
            }
        }
    }
    // The screen.
    const int history = ours.scrollbackLines();
    for (int r = 0; r < ours.rows(); ++r) {
        // Our line index counts scroll-back first, so visible row r is line history + r.
        ours.line(history + r, line);
        for (int c = 0; c < ours.cols(); ++c) {
            const QString diff = compareCell(line, c, ref.cell(r, c));
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("screen row %1 col %2: %3 (line '%4')")
                                     .arg(r).arg(c).arg(diff, line.text())));
        }
    }
}

} // namespace

class TestEmulatorDifferential : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameCellsAsScreenLayer_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        // Sizes to switch to after the stream, each followed by a few more lines.
        QTest::addColumn<QList<QSize>>("resizes");

        QTest::newRow("shell 80x24") << streams::shellSession() << 80 << 24 << QList<QSize>{};
        QTest::newRow("shell 132x50") << streams::shellSession() << 132 << 50 << QList<QSize>{};
        QTest::newRow("shell 40x10") << streams::shellSession() << 40 << 10 << QList<QSize>{};
        QTest::newRow("editor") << streams::editorSession() << 80 << 24 << QList<QSize>{};
        // The stream is cut before ":wq", so it ends with the editor's screen still shown.
        QTest::newRow("editor left open")
            << streams::editorSession().left(streams::editorSession().indexOf(":wq")) << 80 << 24
            << QList<QSize>{};
        QTest::newRow("pager") << streams::pagerSession() << 80 << 24 << QList<QSize>{};
        QTest::newRow("unicode") << streams::unicodeSession() << 80 << 24 << QList<QSize>{};
        QTest::newRow("insert and delete") << streams::insertDeleteSession() << 80 << 24 << QList<QSize>{};
        QTest::newRow("colours") << streams::colourSession() << 80 << 24 << QList<QSize>{};
        // Only heights: a new width rewraps our lines, which libvterm's
        // screen layer does not (tst_reflow checks that).
        QTest::newRow("resize shell")
            << streams::shellSession() << 80 << 24
            << QList<QSize>{{80, 10}, {80, 30}, {80, 20}, {80, 40}};
        // This row also changes width, which is compared while the alternate screen is active.
        QTest::newRow("resize on the alternate screen")
            << streams::shellSession() + "\x1b[?1049h\x1b[Hfull screen" << 80 << 24
            << QList<QSize>{{60, 12}, {90, 30}};
    }

    void sameCellsAsScreenLayer()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QList<QSize>, resizes);

        TerminalEmulator ours(cols, rows, 100000);
        ReferenceScreen ref(cols, rows);
        ours.feed(stream);
        ref.feed(stream);
        compareWithReference(ours, ref);
        // Stops at the first difference instead of comparing again after further resizes.
        if (QTest::currentTestFailed())
            return;

        for (const QSize& size : resizes) {
            ours.resize(size.width(), size.height());
            ref.resize(size.width(), size.height());
            compareWithReference(ours, ref);
            if (QTest::currentTestFailed())
                return;
            // Two more lines with a coloured start, written after each resize, check that later
            // output scrolls and colours the same way.
            const QByteArray more = "\x1b[33mafter resize\x1b[0m\r\nanother line\r\n";
            ours.feed(more);
            ref.feed(more);
            compareWithReference(ours, ref);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

BRISVANE_TEST_MAIN(TestEmulatorDifferential)
#include "tst_emulator_differential.moc"
