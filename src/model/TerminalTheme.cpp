/*
 * Gives the theme value type its behaviour: the ten built-in themes, text forms for cursor styles
 * and ids, contrast and clamping copies, and JSON reading and writing. The floatFields table
 * drives the thirteen colour channels through clamping, writing and reading, so a channel takes
 * part in those steps only through an entry there. Reading runs parse, then a check for an object
 * or array, then fromJsonObject, which checks keys in a fixed order and stops at the first
 * problem, described through the optional errorDescription. The free functions at the end turn a
 * QColor into channel values.
 */
#include "model/TerminalTheme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>

namespace {

// The thirteen 32-bit fields, in field order, with their JSON keys.
struct FloatField
{
    // The JSON key, also used in error messages.
    const char* key;
    // Pointer to the matching float member, applied as t.*member.
    float TerminalTheme::*member;
};

// This order is the order keys are checked when reading, so the first bad channel in this order is
// the one reported.
constexpr FloatField floatFields[] = {
    {"foregroundRed", &TerminalTheme::foregroundRed},
    {"foregroundGreen", &TerminalTheme::foregroundGreen},
    {"foregroundBlue", &TerminalTheme::foregroundBlue},
    {"backgroundRed", &TerminalTheme::backgroundRed},
    {"backgroundGreen", &TerminalTheme::backgroundGreen},
    {"backgroundBlue", &TerminalTheme::backgroundBlue},
    {"cursorRed", &TerminalTheme::cursorRed},
    {"cursorGreen", &TerminalTheme::cursorGreen},
    {"cursorBlue", &TerminalTheme::cursorBlue},
    {"selectionRed", &TerminalTheme::selectionRed},
    {"selectionGreen", &TerminalTheme::selectionGreen},
    {"selectionBlue", &TerminalTheme::selectionBlue},
    {"selectionAlpha", &TerminalTheme::selectionAlpha},
};

void setError(QString* errorDescription, const QString& text)
{
    // A null pointer means the caller wants no text. A later call overwrites an earlier message.
    if (errorDescription)
        *errorDescription = text;
}

// JSON numbers are doubles. A float goes out as the double nearest to its
// shortest decimal form ("0.933", not "0.9330000281333923"), which reads back
// as the same float.
double jsonNumber(float value)
{
    char buffer[64];
    // The text is written without a terminating zero, so its length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer)).toDouble();
}

TerminalTheme builtIn(int n, const char* name, RgbComponents fg, RgbComponents bg, RgbComponents cursor,
                      RgbComponents selection, float selectionAlpha)
{
    TerminalTheme t;
    // The id comes from n written as 12 zero-padded hexadecimal digits. For example, n = 1 gives
    // 00000000-0000-0000-0000-000000000001 and n = 10 gives ...00000000000a.
    t.id = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 16, QLatin1Char('0')));
    t.name = QString::fromUtf8(name);
    t.foregroundRed = fg.red;
    t.foregroundGreen = fg.green;
    t.foregroundBlue = fg.blue;
    t.backgroundRed = bg.red;
    t.backgroundGreen = bg.green;
    t.backgroundBlue = bg.blue;
    t.cursorRed = cursor.red;
    t.cursorGreen = cursor.green;
    t.cursorBlue = cursor.blue;
    t.selectionRed = selection.red;
    t.selectionGreen = selection.green;
    t.selectionBlue = selection.blue;
    t.selectionAlpha = selectionAlpha;
    // Every built-in gets the same font, size 13 and a blinking block cursor.
    // ThemeStore::effectiveTheme replaces these four fields with its own settings.
    t.fontName = QStringLiteral("Menlo-Regular");
    t.fontSize = 13;
    t.cursorStyle = TerminalTheme::CursorStyle::block;
    t.cursorBlinks = true;
    t.isBuiltIn = true;
    return t;
}

QList<TerminalTheme> makeBuiltInThemes()
{
    // This order is the order of builtInThemes(); defaultDark() takes the first entry.
    return {
        builtIn(1, "Default Dark", {0.933f, 0.933f, 0.933f}, {0.067f, 0.067f, 0.067f}, {0.8f, 0.8f, 0.8f},
                {0.2f, 0.4f, 0.8f}, 0.4f),
        builtIn(2, "Default Light", {0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.2f},
                {0.2f, 0.4f, 0.8f}, 0.3f),
        builtIn(3, "Dracula", {0.973f, 0.973f, 0.957f}, {0.157f, 0.165f, 0.212f}, {0.98f, 0.816f, 0.29f},
                {0.267f, 0.278f, 0.353f}, 0.5f),
        builtIn(4, "Nord", {0.847f, 0.871f, 0.914f}, {0.18f, 0.204f, 0.251f}, {0.533f, 0.753f, 0.816f},
                {0.298f, 0.337f, 0.416f}, 0.5f),
        builtIn(5, "Solarized Dark", {0.514f, 0.58f, 0.588f}, {0.0f, 0.169f, 0.212f},
                {0.396f, 0.482f, 0.514f}, {0.027f, 0.212f, 0.259f}, 0.5f),
        builtIn(6, "Solarized Light", {0.396f, 0.482f, 0.514f}, {0.992f, 0.965f, 0.89f},
                {0.396f, 0.482f, 0.514f}, {0.027f, 0.212f, 0.259f}, 0.3f),
        builtIn(7, "Tokyo Night", {0.663f, 0.694f, 0.839f}, {0.102f, 0.106f, 0.173f},
                {0.663f, 0.694f, 0.839f}, {0.212f, 0.224f, 0.349f}, 0.5f),
        builtIn(8, "Gruvbox", {0.922f, 0.859f, 0.698f}, {0.157f, 0.157f, 0.157f}, {0.839f, 0.365f, 0.055f},
                {0.243f, 0.227f, 0.188f}, 0.5f),
        builtIn(9, "One Dark", {0.671f, 0.698f, 0.749f}, {0.157f, 0.173f, 0.204f}, {0.38f, 0.686f, 0.937f},
                {0.216f, 0.239f, 0.278f}, 0.5f),
        builtIn(10, "Monokai", {0.973f, 0.973f, 0.949f}, {0.153f, 0.157f, 0.133f}, {0.976f, 0.149f, 0.447f},
                {0.239f, 0.239f, 0.2f}, 0.5f),
    };
}

QString keyMessage(const char* key, const QString& problem)
{
    // For example, keyMessage("name", "is not text") gives: The theme's "name" value is not text.
    return QStringLiteral("The theme's \"%1\" value %2.").arg(QLatin1String(key), problem);
}

// Looks up a required key; reports a missing one.
std::optional<QJsonValue> required(const QJsonObject& object, const char* key, QString* errorDescription)
{
    // constFind tells a missing key from one holding JSON null. A null value is found here and
    // then fails the type check as the wrong type.
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd()) {
        setError(errorDescription, QStringLiteral("The theme has no \"%1\" value.").arg(QLatin1String(key)));
        return std::nullopt;
    }
    return *it;
}

std::optional<QString> requiredString(const QJsonObject& object, const char* key, QString* errorDescription)
{
    const auto value = required(object, key, errorDescription);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        setError(errorDescription, keyMessage(key, QStringLiteral("is not text")));
        return std::nullopt;
    }
    return value->toString();
}

std::optional<double> requiredNumber(const QJsonObject& object, const char* key, QString* errorDescription)
{
    const auto value = required(object, key, errorDescription);
    if (!value)
        return std::nullopt;
    // A JSON integer such as 13 also passes isDouble.
    if (!value->isDouble() || !std::isfinite(value->toDouble())) {
        setError(errorDescription, keyMessage(key, QStringLiteral("is not a number")));
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<bool> requiredBool(const QJsonObject& object, const char* key, QString* errorDescription)
{
    const auto value = required(object, key, errorDescription);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        setError(errorDescription, keyMessage(key, QStringLiteral("is not true or false")));
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<QJsonDocument> parse(const QByteArray& data, QString* errorDescription)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        setError(errorDescription, QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                                       .arg(error.errorString())
                                       .arg(error.offset));
        return std::nullopt;
    }
    return document;
}

} // namespace

QList<TerminalTheme::CursorStyle> TerminalTheme::allCursorStyles()
{
    // cursorStyleFromRawValue searches this list, so a style left out here could never be read
    // back.
    return {CursorStyle::block, CursorStyle::underline, CursorStyle::bar};
}

QString TerminalTheme::cursorStyleRawValue(CursorStyle style)
{
    switch (style) {
    case CursorStyle::block:
        return QStringLiteral("block");
    case CursorStyle::underline:
        return QStringLiteral("underline");
    case CursorStyle::bar:
        return QStringLiteral("bar");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("block");
}

std::optional<TerminalTheme::CursorStyle> TerminalTheme::cursorStyleFromRawValue(const QString& rawValue)
{
    for (CursorStyle style : allCursorStyles()) {
        if (cursorStyleRawValue(style) == rawValue)
            return style;
    }
    return std::nullopt;
}

const QList<TerminalTheme>& TerminalTheme::builtInThemes()
{
    // A function-local static is initialised once, also under concurrent first use.
    static const QList<TerminalTheme> themes = makeBuiltInThemes();
    return themes;
}

const TerminalTheme& TerminalTheme::defaultDark()
{
    // Returns a reference into the static list, valid for the rest of the run.
    return builtInThemes().first();
}

QString TerminalTheme::idText(const QUuid& id)
{
    // QUuid writes lower-case hex digits, and upper-casing turns built-in 10 into ...00000000000A.
    // ThemeStore compares ids as this text, so case matters there.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> TerminalTheme::idFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // The anchored pattern refuses braced or otherwise decorated text that QUuid::fromString would
    // accept.
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

TerminalTheme TerminalTheme::withIncreasedContrast() const
{
    TerminalTheme t = *this;
    // Rec. 709 weights applied straight to the stored sRGB values, without linearising them.
    // Default Dark's background of 0.067 gives luminance 0.067, so the theme counts as dark: the
    // background goes to 0.017 and the text from 0.933 to 1.013, stopped at 1.0. Default Light
    // gives luminance 1, so its text goes from 0.1 to 0.02.
    const double luminance = 0.2126 * double(backgroundRed) + 0.7152 * double(backgroundGreen)
                             + 0.0722 * double(backgroundBlue);
    constexpr float backgroundStep = 0.05f;
    constexpr float foregroundStep = 0.08f;
    const bool dark = luminance < 0.5;
    for (float TerminalTheme::*channel : {&TerminalTheme::backgroundRed, &TerminalTheme::backgroundGreen,
                                          &TerminalTheme::backgroundBlue}) {
        t.*channel = dark ? std::max(t.*channel - backgroundStep, 0.0f)
                          : std::min(t.*channel + backgroundStep, 1.0f);
    }
    for (float TerminalTheme::*channel : {&TerminalTheme::foregroundRed, &TerminalTheme::foregroundGreen,
                                          &TerminalTheme::foregroundBlue}) {
        t.*channel = dark ? std::min(t.*channel + foregroundStep, 1.0f)
                          : std::max(t.*channel - foregroundStep, 0.0f);
    }
    return t;
}

TerminalTheme TerminalTheme::withChannelsClamped() const
{
    TerminalTheme t = *this;
    // Covers all thirteen floatFields entries; fontSize is left as it is.
    for (const FloatField& field : floatFields)
        t.*field.member = std::clamp(t.*field.member, 0.0f, 1.0f);
    return t;
}

std::optional<QJsonObject> TerminalTheme::toJsonObject(QString* errorDescription) const
{
    QJsonObject object;
    // Twenty keys in all: id, name, the thirteen channels, fontName, fontSize, cursorStyle,
    // cursorBlinks and isBuiltIn.
    object.insert(QLatin1String("id"), idText());
    object.insert(QLatin1String("name"), name);
    for (const FloatField& field : floatFields) {
        const float value = this->*field.member;
        // Returns at the first non-finite channel, in table order, and the partly built object is
        // dropped.
        if (!std::isfinite(value)) {
            setError(errorDescription,
                     QStringLiteral("The theme's \"%1\" value cannot be written as JSON: it is not a finite number.")
                         .arg(QLatin1String(field.key)));
            return std::nullopt;
        }
        // So a file shows 0.933 rather than the float's full double expansion.
        object.insert(QLatin1String(field.key), jsonNumber(value));
    }
    object.insert(QLatin1String("fontName"), fontName);
    if (!std::isfinite(fontSize)) {
        setError(errorDescription,
                 QStringLiteral("The theme's \"fontSize\" value cannot be written as JSON: it is not a finite number."));
        return std::nullopt;
    }
    // fontSize is already a double, so it is inserted without the shortest-form rounding used for
    // channels.
    object.insert(QLatin1String("fontSize"), fontSize);
    object.insert(QLatin1String("cursorStyle"), cursorStyleRawValue(cursorStyle));
    object.insert(QLatin1String("cursorBlinks"), cursorBlinks);
    object.insert(QLatin1String("isBuiltIn"), isBuiltIn);
    return object;
}

std::optional<TerminalTheme> TerminalTheme::fromJsonObject(const QJsonObject& object, QString* errorDescription)
{
    // Fields are filled in key order. Any failure returns at once, so the half-filled theme is
    // never returned.
    TerminalTheme t;

    const auto idString = requiredString(object, "id", errorDescription);
    if (!idString)
        return std::nullopt;
    const auto id = idFromText(*idString);
    if (!id) {
        setError(errorDescription, keyMessage("id", QStringLiteral("is not UUID text")));
        return std::nullopt;
    }
    t.id = *id;

    const auto nameValue = requiredString(object, "name", errorDescription);
    if (!nameValue)
        return std::nullopt;
    t.name = *nameValue;

    for (const FloatField& field : floatFields) {
        const auto number = requiredNumber(object, field.key, errorDescription);
        if (!number)
            return std::nullopt;
        // For example, 1e39 is refused, since it would overflow a float. Values that fit are
        // rounded to the nearest float. No 0 to 1 range is applied here; withChannelsClamped does
        // that.
        if (std::fabs(*number) > double(FLT_MAX)) {
            setError(errorDescription, keyMessage(field.key, QStringLiteral("does not fit a 32-bit number")));
            return std::nullopt;
        }
        t.*field.member = float(*number);
    }

    const auto fontNameValue = requiredString(object, "fontName", errorDescription);
    if (!fontNameValue)
        return std::nullopt;
    t.fontName = *fontNameValue;

    const auto fontSizeValue = requiredNumber(object, "fontSize", errorDescription);
    if (!fontSizeValue)
        return std::nullopt;
    // Any finite number is taken, including zero or a negative size.
    t.fontSize = *fontSizeValue;

    const auto styleText = requiredString(object, "cursorStyle", errorDescription);
    if (!styleText)
        return std::nullopt;
    const auto style = cursorStyleFromRawValue(*styleText);
    if (!style) {
        // Matching is case-sensitive, so "Block" gives: The theme's "cursorStyle" value "Block" is
        // not "block", "underline" or "bar".
        setError(errorDescription,
                 keyMessage("cursorStyle", QStringLiteral("\"%1\" is not \"block\", \"underline\" or \"bar\"")
                                               .arg(*styleText)));
        return std::nullopt;
    }
    t.cursorStyle = *style;

    const auto blinks = requiredBool(object, "cursorBlinks", errorDescription);
    if (!blinks)
        return std::nullopt;
    t.cursorBlinks = *blinks;

    const auto builtInFlag = requiredBool(object, "isBuiltIn", errorDescription);
    if (!builtInFlag)
        return std::nullopt;
    t.isBuiltIn = *builtInFlag;
    return t;
}

std::optional<QByteArray> TerminalTheme::toJson(QString* errorDescription) const
{
    // QJsonObject keeps its keys in ascending order, so the indented output
    // has them sorted, one per line.
    const auto object = toJsonObject(errorDescription);
    if (!object)
        return std::nullopt;
    // Indented output is the form of a single exported theme.
    return QJsonDocument(*object).toJson(QJsonDocument::Indented);
}

std::optional<TerminalTheme> TerminalTheme::fromJson(const QByteArray& data, QString* errorDescription)
{
    const auto document = parse(data, errorDescription);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        setError(errorDescription, QStringLiteral("The data is not a JSON object."));
        return std::nullopt;
    }
    return fromJsonObject(document->object(), errorDescription);
}

std::optional<QByteArray> TerminalTheme::listToJson(const QList<TerminalTheme>& themes, QString* errorDescription)
{
    QJsonArray array;
    for (const TerminalTheme& theme : themes) {
        const auto object = theme.toJsonObject(errorDescription);
        if (!object)
            return std::nullopt;
        array.append(*object);
    }
    // Compact output is the list form ThemeStore::writeCustomThemes stores.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<TerminalTheme>> TerminalTheme::listFromJson(const QByteArray& data, QString* errorDescription)
{
    const auto document = parse(data, errorDescription);
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        setError(errorDescription, QStringLiteral("The data is not a JSON array."));
        return std::nullopt;
    }
    const QJsonArray array = document->array();
    QList<TerminalTheme> themes;
    themes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        QString itemError;
        // Starts empty, so an element that is not an object falls into the failure branch below.
        std::optional<TerminalTheme> theme;
        if (value.isObject())
            theme = fromJsonObject(value.toObject(), &itemError);
        else
            itemError = QStringLiteral("It is not a JSON object.");
        if (!theme) {
            // The index shown is 1-based, and the item's own message follows. For example, a third
            // element without "name" gives: Theme 3 of the list cannot be read. The theme has no
            // "name" value.
            setError(errorDescription, QStringLiteral("Theme %1 of the list cannot be read. %2").arg(i + 1).arg(itemError));
            return std::nullopt;
        }
        themes.append(*theme);
    }
    return themes;
}

RgbaComponents rgbaComponents(const QColor& color)
{
    if (!color.isValid())
        return {0, 0, 0, 1};
    // Extended sRGB keeps channels outside 0...1, which toRgb() would clip.
    const QColor srgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return {srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

RgbComponents rgbComponents(const QColor& color)
{
    const RgbaComponents c = rgbaComponents(color);
    // Alpha is dropped.
    return {c.red, c.green, c.blue};
}
