// Sequences with the screens xterm's documented behaviour gives, fed through
// the engine's real path (feeder, parser guard, libvterm) in one write, byte
// by byte and in random chunks. These are the cases libvterm's own screen
// layer cannot judge, as it shares the parser and state being tested.

#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vt;

namespace {

// Runs a table of escape-sequence cases against a TerminalEmulator and compares what it then shows
// with the expected screens. Each Row holds a screen size, input bytes and textual checks.
// sequences_data expands every Row into six test rows that differ only in how the input is split,
// and sequences feeds the bytes that way before evaluating the checks. Each check is split at its
// first '=' into a subject and an expected string. actual() turns the subject into the same text
// form through attrNames, colorName and modeName, so a check passes only on exact string equality.
struct Row
{
    // Printed through %s into the name of every test row derived from this entry, followed by the
    // split description.
    const char* name;
    // Screen width and height in cells, given to the TerminalEmulator; cell checks address rows 0
    // to rows-1 and columns 0 to cols-1.
    int cols;
    int rows;
    // Raw bytes, mostly built with esc(); the UTF-8 cases are literal byte strings, so no ^[
    // replacement touches them.
    QByteArray input;
    // Checks, each "what=expected":
    //   line N=text          screen row N's text (trailing blanks trimmed)
    //   scrollback=N         lines in the scroll-back
    //   cursor=R,C           cursor position on the screen
    //   mouse=none|click|drag|move, paste=on|off, alt=on|off, reverse=on|off
    //   attrs R,C=a,b        attributes of screen cell (R, C): bold, dim,
    //                        hidden, overline, italic, underline (or "plain")
    //   fg R,C=#rrggbb|default|N, bg R,C=…  colours of a screen cell
    QStringList checks;
};

// Lets table inputs spell ESC as the two characters ^[, replacing every occurrence; e.g.
// "^[[?5h^[c" becomes ESC [ ? 5 h ESC c, so a literal caret followed by a bracket cannot be
// written through this helper.
QByteArray esc(const char* s)
{
    return QByteArray(s).replace("^[", "\x1b");
}

const QList<Row>& table()
{
    // Built once on first call as a function-local static and returned by reference, so the index
    // stored in each test row means the same entry in sequences_data and in sequences.
    static const QList<Row> rows = {
        // DEC private modes: every parameter applies, in order.
        {"DECSET with several modes turns on mouse tracking", 20, 3, esc("^[[?1006;1000h"), {"mouse=click"}},
        {"DECSET with several modes turns on bracketed paste", 20, 3, esc("^[[?25;2004h"), {"paste=on"}},
        {"DECRST with several modes turns tracking off", 20, 3, esc("^[[?1000h^[[?1006;1000l"), {"mouse=none"}},
        {"DECSET applies its modes in order", 20, 3, esc("^[[?1002;1003h"), {"mouse=move"}},
        {"SM with several modes: insert mode is on", 20, 3, esc("ab\r^[[20;4hX"), {"line 0=Xab"}},
        // Dim, hidden and overline, with their resets.
        {"SGR 2 is dim, 22 ends bold and dim", 20, 3, esc("^[[1;2mA^[[22mB"),
         {"attrs 0,0=bold,dim", "attrs 0,1=plain"}},
        {"SGR 8 hides, 28 shows", 20, 3, esc("^[[8mH^[[28mS"), {"attrs 0,0=hidden", "attrs 0,1=plain", "line 0=HS"}},
        {"SGR 53 is overline, 55 ends it", 20, 3, esc("^[[53mO^[[55mP"), {"attrs 0,0=overline", "attrs 0,1=plain"}},
        {"SGR 0 ends dim, hidden and overline", 20, 3, esc("^[[2;8;53mA^[[0mB^[[2;0mC"),
         {"attrs 0,0=dim,hidden,overline", "attrs 0,1=plain", "attrs 0,2=plain"}},
        {"a colour's values are not attributes", 20, 3, esc("^[[38;5;2;48;2;8;53;2mA"),
         {"attrs 0,0=plain", "fg 0,0=2", "bg 0,0=#083502"}},
        // ED 3 empties the scroll-back.
        {"ED 3 empties the scroll-back", 10, 2, esc("1\r\n2\r\n3\r\n4^[[3J"),
         {"scrollback=0", "line 0=3", "line 1=4"}},
        // C1 controls encoded in UTF-8 neither print nor move.
        {"a C1 control in UTF-8 does not move the cursor", 20, 3, QByteArray("ab\xc2\x80" "c"),
         {"line 0=abc", "cursor=0,3"}},
        {"a mis-encoded apostrophe leaves the text around it", 20, 3, QByteArray("x\xc3\xa2\xc2\x80\xc2\x99s"),
         {"line 0=x\xc3\xa2s"}},
        {"a character cut short by a control is U+FFFD, and so is the byte after it", 20, 3,
         QByteArray("ab\xc2\r\n\x80" "c"), {"line 0=ab\xef\xbf\xbd", "line 1=\xef\xbf\xbd" "c", "cursor=1,2"}},
        {"Latin-1 supplement characters print", 20, 3, QByteArray("\xc2\xa0\xc2\xa9\xc2\xbf"),
         {"line 0=\xc2\xa0\xc2\xa9\xc2\xbf"}},
        // Save and restore cursor (SCOSC, SCORC).
        {"CSI s and CSI u save and restore the cursor", 20, 4, esc("ab^[[s^[[3;5Hc^[[ud"),
         {"line 0=abd", "line 2=    c", "cursor=0,3"}},
        // Colon-form colours, with and without the colour space.
        {"truecolour with a colour space", 20, 3, esc("^[[38:2::0:200:255mX"), {"fg 0,0=#00c8ff"}},
        {"truecolour without a colour space", 20, 3, esc("^[[38:2:0:200:255mX"), {"fg 0,0=#00c8ff"}},
        {"background truecolour with a colour space", 20, 3, esc("^[[48:2:1:10:20:30mX"), {"bg 0,0=#0a141e"}},
        {"underline colour is taken without side effects", 20, 3, esc("^[[1;58:2::9:9:9;58;2;1;2;3;58;5;0mX"),
         {"attrs 0,0=bold", "fg 0,0=default"}},
        {"underline colour in semicolon form does not set attributes", 20, 3, esc("^[[58;5;1mX"),
         {"attrs 0,0=plain"}},
        // Alternate screen modes 47 and 1047.
        {"mode 47 switches screens without clearing", 20, 3, esc("main^[[?47halt^[[?47l!"),
         {"line 0=main   !", "alt=off"}},
        {"mode 47 keeps the alternate screen's text", 20, 3, esc("main^[[?47halt^[[?47l^[[?47h"),
         {"line 0=    alt", "alt=on"}},
        {"mode 1047 switches screens", 20, 3, esc("main^[[?1047halt^[[?1047l!"), {"line 0=main   !", "alt=off"}},
        {"mode 1047 clears the alternate screen when leaving it", 20, 3, esc("main^[[?1047halt^[[?1047l^[[?1047h"),
         {"line 0=", "alt=on"}},
        // Reverse video (DECSCNM) ends with a full reset (RIS), as every mode does.
        {"DECSCNM turns reverse video on", 20, 3, esc("^[[?5h"), {"reverse=on"}},
        {"RIS ends reverse video", 20, 3, esc("text^[[?5h^[c"), {"reverse=off", "line 0=", "cursor=0,0"}},
        {"DECSCNM after RIS turns reverse video on again", 20, 3, esc("^[[?5h^[c^[[?5h"), {"reverse=on"}},
        {"RIS inside the alternate screen ends reverse video", 20, 3, esc("^[[?1049h^[[?5hx^[c"),
         {"reverse=off", "alt=off"}},
        {"an escape with an intermediate before c is no reset", 20, 3, esc("^[[?5h^[#c"), {"reverse=on"}},
        {"mode 1049 still saves the cursor and clears", 20, 3, esc("main^[[?1049h^[[2;2Halt^[[?1049l!"),
         {"line 0=main!", "line 1=", "alt=off"}},
    };
    return rows;
}

// Names come out in a fixed order (bold, dim, hidden, overline, italic, underline), so expected
// strings such as "bold,dim" must follow that order; a cell with none of them reads "plain".
QString attrNames(const Cell& cell)
{
    QStringList names;
    if (cell.attrs & Attr::Bold)
        names << QStringLiteral("bold");
    if (cell.attrs & Attr::Dim)
        names << QStringLiteral("dim");
    if (cell.attrs & Attr::Hidden)
        names << QStringLiteral("hidden");
    if (cell.attrs & Attr::Overline)
        names << QStringLiteral("overline");
    if (cell.attrs & Attr::Italic)
        names << QStringLiteral("italic");
    if (cell.underline())
        names << QStringLiteral("underline");
    return names.isEmpty() ? QStringLiteral("plain") : names.join(QLatin1Char(','));
}

// Indexed colours print as a bare decimal index ("2"), RGB ones as QColor::name()'s lowercase
// #rrggbb, e.g. 0,200,255 gives "#00c8ff"; every other kind reads "default".
QString colorName(Color color)
{
    switch (color.kind()) {
    case Color::Indexed:
        return QString::number(color.index());
    case Color::Rgb:
        return QColor(color.red(), color.green(), color.blue()).name();
    default:
        return QStringLiteral("default");
    }
}

// None breaks out of the switch so that the single trailing return also covers any value outside
// the listed enumerators.
QString modeName(MouseMode mode)
{
    switch (mode) {
    case MouseMode::Click: return QStringLiteral("click");
    case MouseMode::Drag: return QStringLiteral("drag");
    case MouseMode::Move: return QStringLiteral("move");
    case MouseMode::None: break;
    }
    return QStringLiteral("none");
}

// What the terminal shows for one check's subject.
QString actual(const TerminalEmulator& term, const QString& what)
{
    // The first word picks the query; for the cell queries the second word is "R,C".
    const QStringList words = what.split(QLatin1Char(' '));
    // A null screen row yields a default-constructed Cell, which then compares as plain or
    // default; e.g. "attrs 0,1" reads row 0, column 1.
    auto cell = [&]() -> Cell {
        const QStringList rc = words.value(1).split(QLatin1Char(','));
        const Cell* row = term.screenRow(rc.value(0).toInt());
        return row ? row[rc.value(1).toInt()] : Cell();
    };
    if (words[0] == QLatin1String("line"))
        return term.lineText(term.scrollbackLines() + words.value(1).toInt());
    if (words[0] == QLatin1String("scrollback"))
        return QString::number(term.scrollbackLines());
    if (words[0] == QLatin1String("cursor"))
        return QStringLiteral("%1,%2").arg(term.cursorRow()).arg(term.cursorCol());
    if (words[0] == QLatin1String("mouse"))
        return modeName(term.mouseMode());
    if (words[0] == QLatin1String("paste"))
        return term.isBracketedPasteOn() ? QStringLiteral("on") : QStringLiteral("off");
    if (words[0] == QLatin1String("alt"))
        return term.isAlternateScreen() ? QStringLiteral("on") : QStringLiteral("off");
    if (words[0] == QLatin1String("reverse"))
        return term.isReverseVideo() ? QStringLiteral("on") : QStringLiteral("off");
    if (words[0] == QLatin1String("attrs"))
        return attrNames(cell());
    if (words[0] == QLatin1String("fg"))
        return colorName(cell().fg);
    if (words[0] == QLatin1String("bg"))
        return colorName(cell().bg);
    // An unrecognised subject returns text that no expected value matches, so a mistyped check
    // fails the test instead of passing.
    return QStringLiteral("<unknown check %1>").arg(what);
}

} // namespace

class TestXtermTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each table entry yields six rows (split 0, split 1 and seeds 2 to 5), so a case that passes
    // in one write but fails in pieces shows which splitting broke it.
    void sequences_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("split");   // 0 one write, 1 byte by byte, 2.. random chunks (seed)
        for (int i = 0; i < table().size(); ++i) {
            QTest::addRow("%s, one write", table()[i].name) << i << 0;
            QTest::addRow("%s, byte by byte", table()[i].name) << i << 1;
            for (int seed = 2; seed < 6; ++seed)
                QTest::addRow("%s, random chunks %d", table()[i].name, seed) << i << seed;
        }
    }

    // A fresh terminal is built for each test row, so no mode or screen content carries over
    // between cases.
    void sequences()
    {
        QFETCH(int, row);
        QFETCH(int, split);
        const Row& r = table()[row];
        TerminalEmulator term(r.cols, r.rows, 100);
        const QByteArray& input = r.input;
        if (split == 0) {
            term.feed(input);
        } else if (split == 1) {
            // One feed call per byte splits every escape sequence and every multi-byte UTF-8
            // character at each possible boundary.
            for (char c : input)
                term.feed(&c, 1);
        } else {
            // Seeded from split and row, so a failing chunking repeats exactly on a rerun; e.g.
            // split 3, row 2 gives seed 23759.
            QRandomGenerator rng(quint32(split * 7919 + row));
            qsizetype pos = 0;
            while (pos < input.size()) {
                // Chunks are 1 to 5 bytes, capped at what remains; a 7-byte input drawing 4 and
                // then 4 is fed as 4 and 3.
                const qsizetype n = std::min<qsizetype>(1 + rng.bounded(5), input.size() - pos);
                term.feed(input.constData() + pos, size_t(n));
                pos += n;
            }
        }
        for (const QString& check : r.checks) {
            // The split is at the first '=', so the subject may hold commas and spaces, as in "fg
            // 0,0=#00c8ff" giving subject "fg 0,0" and expected "#00c8ff".
            const qsizetype eq = check.indexOf(QLatin1Char('='));
            const QString what = check.left(eq);
            const QString expected = check.mid(eq + 1);
            // actual() is evaluated a second time only to build the failure message.
            QVERIFY2(actual(term, what) == expected,
                     qPrintable(QStringLiteral("%1: got \"%2\", want \"%3\"").arg(what, actual(term, what), expected)));
        }
    }
};

BRISVANE_TEST_MAIN(TestXtermTable)
#include "tst_xterm_table.moc"
