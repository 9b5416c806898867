#pragma once

#include "model/CursorStyle.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// How a terminal surface looks: the colours of text, background, cursor and
// selection, the font, and the cursor's shape and blinking. Ten themes are
// built in; users add their own, which are kept as JSON.
//
// Colour channels are sRGB components from 0 to 1. Nothing checks their range:
// a value is kept and written back as it was given. Equality compares every
// field, `isBuiltIn` included.
struct TerminalTheme
{
    using CursorStyle = ::CursorStyle;

    // Every cursor style, in declaration order.
    static QList<CursorStyle> allCursorStyles();
    static QString cursorStyleRawValue(CursorStyle style);
    // Exact and case-sensitive: any other text gives no style.
    static std::optional<CursorStyle> cursorStyleFromRawValue(const QString& rawValue);

    QUuid id;
    QString name;
    float foregroundRed = 0;
    float foregroundGreen = 0;
    float foregroundBlue = 0;
    float backgroundRed = 0;
    float backgroundGreen = 0;
    float backgroundBlue = 0;
    float cursorRed = 0;
    float cursorGreen = 0;
    float cursorBlue = 0;
    float selectionRed = 0;
    float selectionGreen = 0;
    float selectionBlue = 0;
    float selectionAlpha = 0;
    QString fontName;
    double fontSize = 0;
    CursorStyle cursorStyle = CursorStyle::block;
    bool cursorBlinks = false;
    bool isBuiltIn = false;

    bool operator==(const TerminalTheme& other) const = default;

    // The ten built-in themes in their fixed order, "Default Dark" first.
    // Made once, on first use, and shared.
    static const QList<TerminalTheme>& builtInThemes();
    static const TerminalTheme& defaultDark();

    // The text form of an id as the store keeps it: 36 characters, upper-case.
    static QString idText(const QUuid& id);
    QString idText() const { return idText(id); }
    // 36-character hyphenated UUID text, either case; anything else gives no id.
    static std::optional<QUuid> idFromText(const QString& text);

    // A copy with more contrast between text and background: on a dark
    // background (luminance below 0.5) the background darkens by 0.05 and the
    // text brightens by 0.08; otherwise the other way round. Channels stop at
    // 0 and 1; everything else stays as it was.
    TerminalTheme withIncreasedContrast() const;

    // A copy whose thirteen colour and opacity channels are brought into 0
    // to 1, for a theme read from outside.
    TerminalTheme withChannelsClamped() const;

    // JSON form: one object whose keys are the twenty field names. Reading
    // needs every key with a value of the right type; extra keys are ignored.
    // Writing fails (and gives no bytes) only for a number JSON cannot hold
    // (not finite). Errors are described in `errorDescription` when given.
    std::optional<QJsonObject> toJsonObject(QString* errorDescription = nullptr) const;
    static std::optional<TerminalTheme> fromJsonObject(const QJsonObject& object,
                                                       QString* errorDescription = nullptr);

    // One theme as JSON bytes, indented and with its keys in ascending order
    // (the form of an exported theme file).
    std::optional<QByteArray> toJson(QString* errorDescription = nullptr) const;
    static std::optional<TerminalTheme> fromJson(const QByteArray& data,
                                                 QString* errorDescription = nullptr);

    // A list of themes as a compact JSON array. One unreadable theme makes
    // the whole array unreadable.
    static std::optional<QByteArray> listToJson(const QList<TerminalTheme>& themes,
                                                QString* errorDescription = nullptr);
    static std::optional<QList<TerminalTheme>> listFromJson(const QByteArray& data,
                                                            QString* errorDescription = nullptr);
};

Q_DECLARE_METATYPE(TerminalTheme)

struct RgbComponents
{
    float red = 0;
    float green = 0;
    float blue = 0;
};

struct RgbaComponents
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

// The sRGB channels of a colour, for writing a picked colour into a theme. A
// colour that cannot be converted (an invalid one) counts as opaque black.
RgbComponents rgbComponents(const QColor& color);
RgbaComponents rgbaComponents(const QColor& color);
