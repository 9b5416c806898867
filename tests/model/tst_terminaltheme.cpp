/*
 * Tests the terminal theme value type: the ten built-in themes and their ids, cursor-style raw
 * strings, the increased-contrast transform, and JSON decoding and encoding of single themes and
 * lists. Colour channels are 32-bit floats, so expected values are parsed from decimal text into
 * floats and compared bit for bit rather than with a tolerance, and a mismatch prints both sides.
 * Most cases are table-driven: a slot ending in _data fills rows and the slot of the same name
 * without it runs once per row. A hand-written JSON object is the base that decoding cases remove
 * keys from, overwrite or extend.
 */
#include "model/TerminalTheme.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <bit>
#include <charconv>
#include <cmath>

namespace {

// "0.933 0.933 0.933" -> the nearest 32-bit floats, parsed independently of
// the compiler's literals.
QList<float> floats(const char* text)
{
    // Splits on single spaces, so the text must hold exactly one space between numbers; a leading,
    // trailing or doubled space gives an empty part that from_chars rejects, which fires the
    // assert in a debug build and otherwise appends the 0 that v started with.
    QList<float> values;
    const QByteArray all(text);
    for (const QByteArray& part : all.split(' ')) {
        float v = 0;
        // from_chars with a float target rounds the decimal straight to the nearest float and
        // ignores the locale, so "0.933" yields the same bits on every system and in every build.
        const auto result = std::from_chars(part.constData(), part.constData() + part.size(), v);
        Q_ASSERT(result.ec == std::errc());
        values.append(v);
    }
    return values;
}

bool sameBits(float a, float b)
{
    // Compares raw bit patterns, so unlike == it tells 0.0f from -0.0f and treats a NaN as equal
    // to a NaN with the same bits; values that only compare equal cannot pass.
    return std::bit_cast<quint32>(a) == std::bit_cast<quint32>(b);
}

// These collect one colour's channels in red, green, blue order, so a whole colour is checked in
// one comparison against the three numbers floats() reads from a table cell.
QList<float> foreground(const TerminalTheme& t) { return {t.foregroundRed, t.foregroundGreen, t.foregroundBlue}; }
QList<float> background(const TerminalTheme& t) { return {t.backgroundRed, t.backgroundGreen, t.backgroundBlue}; }
QList<float> cursor(const TerminalTheme& t) { return {t.cursorRed, t.cursorGreen, t.cursorBlue}; }
QList<float> selection(const TerminalTheme& t) { return {t.selectionRed, t.selectionGreen, t.selectionBlue}; }

bool sameFloats(const QList<float>& a, const QList<float>& b)
{
    // Lists of different length never match, which also catches a table cell holding too many or
    // too few numbers.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i], b[i]))
            return false;
    }
    return true;
}

QByteArray describe(const QList<float>& values)
{
    QStringList parts;
    for (float v : values)
        parts << QString::number(double(v), 'g', 9);
    return parts.join(QLatin1Char(' ')).toUtf8();
}

// Wraps the bitwise check in QVERIFY2 so a failure reports both lists as text, which a bare
// QVERIFY would not.
#define COMPARE_FLOATS(actual, expected)                                                              \
    QVERIFY2(sameFloats(actual, expected), describe(actual) + " != " + describe(expected))

// Twenty keys, every one a theme object carries; the decode case removes each in turn and the
// export case sorts this list to get the expected key order.
const QStringList allKeys = {
    QStringLiteral("id"),            QStringLiteral("name"),           QStringLiteral("foregroundRed"),
    QStringLiteral("foregroundGreen"), QStringLiteral("foregroundBlue"), QStringLiteral("backgroundRed"),
    QStringLiteral("backgroundGreen"), QStringLiteral("backgroundBlue"), QStringLiteral("cursorRed"),
    QStringLiteral("cursorGreen"),   QStringLiteral("cursorBlue"),     QStringLiteral("selectionRed"),
    QStringLiteral("selectionGreen"), QStringLiteral("selectionBlue"), QStringLiteral("selectionAlpha"),
    QStringLiteral("fontName"),      QStringLiteral("fontSize"),       QStringLiteral("cursorStyle"),
    QStringLiteral("cursorBlinks"),  QStringLiteral("isBuiltIn"),
};

// A readable theme object written by hand, as a theme file would hold it.
QJsonObject sampleObject()
{
    // Two channels lie outside 0 to 1 (backgroundBlue 1.5, cursorBlue -0.25) so decoding is shown
    // to keep them, cursor channels 0 and 1 are whole numbers, the id is lower case, and font size
    // and cursor style differ from the built-in values so a decode that fell back to defaults
    // would be noticed.
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")},
        {QStringLiteral("name"), QStringLiteral("Harbour")},
        {QStringLiteral("foregroundRed"), 0.9},
        {QStringLiteral("foregroundGreen"), 0.8},
        {QStringLiteral("foregroundBlue"), 0.7},
        {QStringLiteral("backgroundRed"), 0.1},
        {QStringLiteral("backgroundGreen"), 0.2},
        {QStringLiteral("backgroundBlue"), 1.5},
        {QStringLiteral("cursorRed"), 0},
        {QStringLiteral("cursorGreen"), 1},
        {QStringLiteral("cursorBlue"), -0.25},
        {QStringLiteral("selectionRed"), 0.3},
        {QStringLiteral("selectionGreen"), 0.4},
        {QStringLiteral("selectionBlue"), 0.5},
        {QStringLiteral("selectionAlpha"), 0.6},
        {QStringLiteral("fontName"), QStringLiteral("DejaVu Sans Mono")},
        {QStringLiteral("fontSize"), 14.5},
        {QStringLiteral("cursorStyle"), QStringLiteral("underline")},
        {QStringLiteral("cursorBlinks"), false},
        {QStringLiteral("isBuiltIn"), false},
    };
}

QByteArray compact(const QJsonObject& object)
{
    // Compact output has no spaces or line breaks, giving the byte form fed to fromJson in most
    // decode cases.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TerminalThemeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtInThemes_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("fg");
        QTest::addColumn<QByteArray>("bg");
        QTest::addColumn<QByteArray>("cur");
        QTest::addColumn<QByteArray>("sel");
        QTest::addColumn<QByteArray>("alpha");

        // Adds one row named after the theme; n is the theme's 1-based position in the built-in
        // list, and each colour cell is one space-separated string that floats() parses when the
        // row runs.
        auto row = [](int n, const char* name, const char* fg, const char* bg, const char* cur, const char* sel,
                      const char* alpha) {
            QTest::newRow(name) << n << QString::fromUtf8(name) << QByteArray(fg) << QByteArray(bg)
                                << QByteArray(cur) << QByteArray(sel) << QByteArray(alpha);
        };
        row(1, "Default Dark", "0.933 0.933 0.933", "0.067 0.067 0.067", "0.8 0.8 0.8", "0.2 0.4 0.8", "0.4");
        row(2, "Default Light", "0.1 0.1 0.1", "1.0 1.0 1.0", "0.2 0.2 0.2", "0.2 0.4 0.8", "0.3");
        row(3, "Dracula", "0.973 0.973 0.957", "0.157 0.165 0.212", "0.98 0.816 0.29", "0.267 0.278 0.353", "0.5");
        row(4, "Nord", "0.847 0.871 0.914", "0.18 0.204 0.251", "0.533 0.753 0.816", "0.298 0.337 0.416", "0.5");
        row(5, "Solarized Dark", "0.514 0.58 0.588", "0.0 0.169 0.212", "0.396 0.482 0.514", "0.027 0.212 0.259",
            "0.5");
        row(6, "Solarized Light", "0.396 0.482 0.514", "0.992 0.965 0.89", "0.396 0.482 0.514",
            "0.027 0.212 0.259", "0.3");
        row(7, "Tokyo Night", "0.663 0.694 0.839", "0.102 0.106 0.173", "0.663 0.694 0.839", "0.212 0.224 0.349",
            "0.5");
        row(8, "Gruvbox", "0.922 0.859 0.698", "0.157 0.157 0.157", "0.839 0.365 0.055", "0.243 0.227 0.188", "0.5");
        row(9, "One Dark", "0.671 0.698 0.749", "0.157 0.173 0.204", "0.38 0.686 0.937", "0.216 0.239 0.278", "0.5");
        row(10, "Monokai", "0.973 0.973 0.949", "0.153 0.157 0.133", "0.976 0.149 0.447", "0.239 0.239 0.2", "0.5");
    }

    void builtInThemes()
    {
        QFETCH(int, n);
        QFETCH(QString, name);
        QFETCH(QByteArray, fg);
        QFETCH(QByteArray, bg);
        QFETCH(QByteArray, cur);
        QFETCH(QByteArray, sel);
        QFETCH(QByteArray, alpha);

        // builtInThemes returns a reference, so the size check and the index below act on the one
        // shared list; n - 1 turns the 1-based row number into an index.
        const QList<TerminalTheme>& themes = TerminalTheme::builtInThemes();
        QCOMPARE(themes.size(), 10);
        const TerminalTheme& t = themes.at(n - 1);
        // Builds the expected id from n: n = 10 gives hex "a", upper-cased to "A" and left-padded
        // with '0' to "0A", so the tenth id ends in 00000000000A and the first in 000000000001.
        const QString idText = QStringLiteral("00000000-0000-0000-0000-0000000000%1")
                                   .arg(QString::number(n, 16).toUpper(), 2, QLatin1Char('0'));
        // Both forms are checked because QUuid equality compares the 128-bit value and ignores
        // letter case, while idText must match the exact text, capitals included.
        QCOMPARE(t.idText(), idText);
        QCOMPARE(t.id, QUuid::fromString(idText));
        QCOMPARE(t.name, name);
        COMPARE_FLOATS(foreground(t), floats(fg));
        COMPARE_FLOATS(background(t), floats(bg));
        COMPARE_FLOATS(cursor(t), floats(cur));
        COMPARE_FLOATS(selection(t), floats(sel));
        COMPARE_FLOATS(QList<float>{t.selectionAlpha}, floats(alpha));
        // Every built-in theme shares these font, size, cursor style and blinking values and
        // carries the built-in flag.
        QCOMPARE(t.fontName, QStringLiteral("Menlo-Regular"));
        QCOMPARE(t.fontSize, 13.0);
        QCOMPARE(t.cursorStyle, TerminalTheme::CursorStyle::block);
        QVERIFY(t.cursorBlinks);
        QVERIFY(t.isBuiltIn);
    }

    void defaultDarkAndIdentity()
    {
        // defaultDark must equal the first list entry, not merely share its name.
        QCOMPARE(TerminalTheme::defaultDark(), TerminalTheme::builtInThemes().first());
        // The list is made once and shared.
        QCOMPARE(&TerminalTheme::builtInThemes(), &TerminalTheme::builtInThemes());

        // Flipping only isBuiltIn must make the copy unequal, so theme equality covers that flag
        // as well as the colours.
        TerminalTheme copy = TerminalTheme::defaultDark();
        copy.isBuiltIn = false;
        QVERIFY(copy != TerminalTheme::defaultDark());

        // The tenth id reads back from either case.
        const TerminalTheme& monokai = TerminalTheme::builtInThemes().at(9);
        QCOMPARE(monokai.idText(), QStringLiteral("00000000-0000-0000-0000-00000000000A"));
        QCOMPARE(TerminalTheme::idFromText(QStringLiteral("00000000-0000-0000-0000-00000000000a")), monokai.id);
        QCOMPARE(TerminalTheme::idFromText(QStringLiteral("00000000-0000-0000-0000-00000000000A")), monokai.id);
        // Braces and the unhyphenated 32-digit form are both refused, so idFromText accepts only
        // the bare hyphenated form, in either letter case.
        QVERIFY(!TerminalTheme::idFromText(QStringLiteral("{00000000-0000-0000-0000-00000000000A}")));
        QVERIFY(!TerminalTheme::idFromText(QStringLiteral("00000000000000000000000000000000")));
    }

    void cursorStyleRawValues()
    {
        // Index 0 must be block, 1 underline and 2 bar, and each raw name must map back to the
        // same style, so the two conversions are inverses.
        const QList<TerminalTheme::CursorStyle> all = TerminalTheme::allCursorStyles();
        QCOMPARE(all.size(), 3);
        const QStringList raw = {QStringLiteral("block"), QStringLiteral("underline"), QStringLiteral("bar")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(TerminalTheme::cursorStyleRawValue(all[i]), raw[i]);
            QCOMPARE(TerminalTheme::cursorStyleFromRawValue(raw[i]), all[i]);
        }
        // Raw values match case-sensitively, so "Bar" gives no style, and an empty string gives
        // none either.
        QVERIFY(!TerminalTheme::cursorStyleFromRawValue(QStringLiteral("Bar")));
        QVERIFY(!TerminalTheme::cursorStyleFromRawValue(QString()));
    }

    void increasedContrast_data()
    {
        QTest::addColumn<TerminalTheme>("theme");
        QTest::addColumn<QList<float>>("expectedBackground");
        QTest::addColumn<QList<float>>("expectedForeground");

        const QList<TerminalTheme>& b = TerminalTheme::builtInThemes();
        // Steps are 32-bit: 0.067f - 0.05f, 0.1f - 0.08f.
        const float darkBg = floats("0.067")[0] - floats("0.05")[0];
        const float lightFg = floats("0.1")[0] - floats("0.08")[0];
        // The rows encode the expected rule: a dark background is lowered by 0.05 and its text
        // raised by 0.08, a light one the reverse, each channel clamped to 0..1; Default Dark text
        // 0.933 + 0.08 = 1.013 caps at 1, and a background red of 0 stays 0 rather than going to
        // -0.05.
        QTest::newRow("Default Dark: darker background, text capped at 1")
            << b[0] << QList<float>{darkBg, darkBg, darkBg} << QList<float>{1, 1, 1};
        QTest::newRow("Default Light: background capped at 1, darker text")
            << b[1] << QList<float>{1, 1, 1} << QList<float>{lightFg, lightFg, lightFg};
        QTest::newRow("Solarized Dark: red stays at 0")
            << b[4]
            << QList<float>{0, floats("0.169")[0] - floats("0.05")[0], floats("0.212")[0] - floats("0.05")[0]}
            << QList<float>{floats("0.514")[0] + floats("0.08")[0], floats("0.58")[0] + floats("0.08")[0],
                            floats("0.588")[0] + floats("0.08")[0]};

        // Luminance exactly 0.5 brightens the background.
        TerminalTheme mid = b[0];
        mid.backgroundRed = mid.backgroundGreen = mid.backgroundBlue = 0.5f;
        // Text at 0.04 would go to 0.04 - 0.08 = -0.04, so the expected 0 shows the foreground is
        // clamped at the bottom just as Default Dark's is at the top.
        mid.foregroundRed = mid.foregroundGreen = mid.foregroundBlue = 0.04f;
        QTest::newRow("luminance 0.5: lighter background, text floored at 0")
            << mid << QList<float>{0.5f + 0.05f, 0.5f + 0.05f, 0.5f + 0.05f} << QList<float>{0, 0, 0};
    }

    void increasedContrast()
    {
        QFETCH(TerminalTheme, theme);
        QFETCH(QList<float>, expectedBackground);
        QFETCH(QList<float>, expectedForeground);

        const TerminalTheme t = theme.withIncreasedContrast();
        COMPARE_FLOATS(background(t), expectedBackground);
        COMPARE_FLOATS(foreground(t), expectedForeground);
        // Nothing else moves.
        TerminalTheme rest = t;
        // Copying the six changed channels back from the input and comparing whole themes proves
        // every other field, selection alpha and font settings included, came through unchanged.
        rest.foregroundRed = theme.foregroundRed;
        rest.foregroundGreen = theme.foregroundGreen;
        rest.foregroundBlue = theme.foregroundBlue;
        rest.backgroundRed = theme.backgroundRed;
        rest.backgroundGreen = theme.backgroundGreen;
        rest.backgroundBlue = theme.backgroundBlue;
        QCOMPARE(rest, theme);
    }

    void decodeNeedsEveryKey_data()
    {
        QTest::addColumn<QString>("key");
        // One row per key, named by the key, so a failing row names the missing field.
        for (const QString& key : allKeys)
            QTest::newRow(qPrintable(key)) << key;
    }

    void decodeNeedsEveryKey()
    {
        QFETCH(QString, key);
        QJsonObject object = sampleObject();
        // The untouched sample must decode first, so the failure after the removal can only come
        // from the missing key.
        QVERIFY(TerminalTheme::fromJson(compact(object)));
        object.remove(key);

        QString error;
        QVERIFY(!TerminalTheme::fromJson(compact(object), &error));
        // The error text must mention the removed key by name.
        QVERIFY2(error.contains(key), qPrintable(error));

        // In a list, one incomplete theme makes the whole list unreadable.
        const QJsonArray list{sampleObject(), object};
        QVERIFY(!TerminalTheme::listFromJson(QJsonDocument(list).toJson()));
    }

    void decodeRejectsBadValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Each row overwrites one valid key with the wrong JSON type, a string outside the
        // accepted set, or a number too large for a float: 1e39 is above the float maximum of
        // about 3.4e38, so it must be refused rather than turned into infinity.
        QTest::newRow("cursor style with a capital") << QStringLiteral("cursorStyle") << QJsonValue(QStringLiteral("Block"));
        QTest::newRow("unknown cursor style") << QStringLiteral("cursorStyle") << QJsonValue(QStringLiteral("beam"));
        QTest::newRow("id not a UUID") << QStringLiteral("id") << QJsonValue(QStringLiteral("not-a-uuid"));
        QTest::newRow("id in braces") << QStringLiteral("id")
                                      << QJsonValue(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
        QTest::newRow("font size as text") << QStringLiteral("fontSize") << QJsonValue(QStringLiteral("13"));
        QTest::newRow("channel as text") << QStringLiteral("foregroundRed") << QJsonValue(QStringLiteral("0.5"));
        QTest::newRow("channel too big for 32 bits") << QStringLiteral("selectionAlpha") << QJsonValue(1e39);
        QTest::newRow("name as number") << QStringLiteral("name") << QJsonValue(5);
        QTest::newRow("blinking as number") << QStringLiteral("cursorBlinks") << QJsonValue(1);
        // Null counts as a bad value rather than a missing key, so a key that is present still
        // needs the right type.
        QTest::newRow("built-in flag null") << QStringLiteral("isBuiltIn") << QJsonValue(QJsonValue::Null);
    }

    void decodeRejectsBadValues()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = sampleObject();
        // insert replaces the sample's existing value, since every row names a key the sample
        // already holds.
        object.insert(key, value);
        QString error;
        QVERIFY(!TerminalTheme::fromJson(compact(object), &error));
        // Only a non-empty error is required here; its wording is left open.
        QVERIFY(!error.isEmpty());
    }

    void decodeReadsWhatItShould()
    {
        QJsonObject object = sampleObject();
        object.insert(QStringLiteral("palette"), QJsonArray{1, 2, 3}); // extra keys are ignored
        const auto theme = TerminalTheme::fromJson(compact(object));
        QVERIFY(theme);
        // The sample id is lower case; comparing against an upper-case parse works because QUuid
        // compares the value, not the text.
        QCOMPARE(theme->id, QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301")));
        QCOMPARE(theme->name, QStringLiteral("Harbour"));
        // Out-of-range channels are kept as given.
        COMPARE_FLOATS(background(*theme), floats("0.1 0.2 1.5"));
        COMPARE_FLOATS(cursor(*theme), floats("0 1 -0.25"));
        QCOMPARE(theme->fontSize, 14.5);
        QCOMPARE(theme->cursorStyle, TerminalTheme::CursorStyle::underline);
        QVERIFY(!theme->cursorBlinks);

        // A single theme needs a JSON object at the top level, so bad syntax and an array both
        // fail; a list needs an array, so an object fails there while an empty array gives an
        // empty list rather than no result.
        QVERIFY(!TerminalTheme::fromJson("not json"));
        QVERIFY(!TerminalTheme::fromJson("[]"));
        QVERIFY(!TerminalTheme::listFromJson(compact(sampleObject())));
        QCOMPARE(TerminalTheme::listFromJson("[]"), std::optional<QList<TerminalTheme>>(QList<TerminalTheme>{}));
    }

    void exportIsIndentedWithSortedKeys()
    {
        // The tenth theme is used because its id holds a letter, so the exported id shows upper
        // case.
        const auto data = TerminalTheme::builtInThemes().at(9).toJson();
        QVERIFY(data);
        // Every key, in the order of their character codes.
        QStringList expectedOrder = allKeys;
        // Case-sensitive sorting compares character codes, giving for example "backgroundBlue"
        // before "backgroundGreen" and "id" before "isBuiltIn".
        expectedOrder.sort(Qt::CaseSensitive);
        QStringList keysInOrder;
        const QStringList lines = QString::fromUtf8(*data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Matches an indented line that starts with a quoted key, a colon and a space; compact
        // output would put every key on one unindented line, match nothing and fail the order
        // check.
        static const QRegularExpression keyLine(QStringLiteral("^\\s+\"([A-Za-z]+)\": "));
        for (const QString& line : lines) {
            const auto match = keyLine.match(line);
            if (match.hasMatch())
                keysInOrder << match.captured(1);
        }
        QCOMPARE(keysInOrder, expectedOrder); // one key per indented line, sorted
        QVERIFY(data->contains("\"id\": \"00000000-0000-0000-0000-00000000000A\""));
        QVERIFY(data->contains("\"cursorStyle\": \"block\""));
        // The trailing comma shows foregroundRed is not the last key, and 0.973 shows the float is
        // written as its short decimal rather than the longer double expansion of the stored
        // float.
        QVERIFY(data->contains("\"foregroundRed\": 0.973,"));
    }

    void roundTrips()
    {
        TerminalTheme custom = *TerminalTheme::fromJson(compact(sampleObject()));
        custom.foregroundRed = 0.1f + 0.2f; // not a short decimal
        // fontSize is a double, and 1/3 has no short decimal, so the round trip needs the export
        // to keep full double precision.
        custom.fontSize = 1.0 / 3.0;
        for (const TerminalTheme& theme : {custom, TerminalTheme::builtInThemes().at(4)}) {
            const auto data = theme.toJson();
            QVERIFY(data);
            // Comparing whole optionals checks both that decoding succeeded and that every field,
            // the built-in flag included, came back equal.
            QCOMPARE(TerminalTheme::fromJson(*data), std::optional<TerminalTheme>(theme));
        }

        // The list repeats a theme, so duplicates and their order must survive the round trip.
        const QList<TerminalTheme> list = {custom, TerminalTheme::defaultDark(), custom};
        const auto data = TerminalTheme::listToJson(list);
        QVERIFY(data);
        QVERIFY(!data->contains('\n')); // the stored list is compact
        QCOMPARE(TerminalTheme::listFromJson(*data), std::optional<QList<TerminalTheme>>(list));
    }

    void encodingFailsForNonFiniteNumbers()
    {
        TerminalTheme broken = TerminalTheme::defaultDark();
        // NaN cannot be written as a JSON number, so encoding must fail and the error must name
        // the field.
        broken.cursorGreen = std::nanf("");
        QString error;
        QVERIFY(!broken.toJson(&error));
        QVERIFY(error.contains(QStringLiteral("cursorGreen")));
        // One theme that cannot be encoded makes the whole list fail.
        QVERIFY(!TerminalTheme::listToJson({TerminalTheme::defaultDark(), broken}));

        broken = TerminalTheme::defaultDark();
        // Infinity in the double font size is refused in the same way.
        broken.fontSize = INFINITY;
        QVERIFY(!broken.toJson());
    }

    void colourComponents()
    {
        // A default-constructed QColor is invalid; the expected result is zero channels with alpha
        // 1.
        const RgbaComponents invalid = rgbaComponents(QColor());
        QCOMPARE(invalid.red, 0.0f);
        QCOMPARE(invalid.green, 0.0f);
        QCOMPARE(invalid.blue, 0.0f);
        QCOMPARE(invalid.alpha, 1.0f);

        // Another colour model is converted to sRGB first.
        const RgbComponents fromHsv = rgbComponents(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
        // Hue 0 at full saturation and value is pure red.
        QCOMPARE(fromHsv.red, 1.0f);
        QCOMPARE(fromHsv.green, 0.0f);
        QCOMPARE(fromHsv.blue, 0.0f);

        // 51, 102, 153 and 102 over 255 give 0.2, 0.4, 0.6 and 0.4; QCOMPARE on floats is fuzzy,
        // so rounding in the conversion is tolerated here, unlike COMPARE_FLOATS above.
        const RgbaComponents translucent = rgbaComponents(QColor(51, 102, 153, 102));
        QCOMPARE(translucent.red, 0.2f);
        QCOMPARE(translucent.green, 0.4f);
        QCOMPARE(translucent.blue, 0.6f);
        QCOMPARE(translucent.alpha, 0.4f);
    }
};

BRISVANE_TEST_MAIN(TerminalThemeTest)
#include "tst_terminaltheme.moc"
