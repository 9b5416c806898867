/*
 * Holds the user's appearance settings in UserDefaults and combines them into the theme a terminal
 * surface should use. The constructor reads every setting once, falling back where a value is
 * missing or, for size, cursor style and custom themes, unusable. Each setter writes through to
 * UserDefaults at once. Single-value setters emit their own signal, plus effectiveThemeChanged
 * where the value feeds the effective theme, only on a real change. effectiveTheme takes the
 * colours of the selected built-in or custom theme and lays the store-wide font and cursor
 * settings over them. Custom themes are stored as one JSON list; bytes that could not be read are
 * copied to a backup key before the first write replaces them.
 */
#include "model/ThemeStore.h"

#include "platform/AccessibilitySettings.h"

#include <algorithm>
#include <cmath>

ThemeStore::ThemeStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // The stored text is not checked here. An id that matches no theme falls back to Default Dark
    // in effectiveTheme.
    m_selectedThemeID = m_defaults.stringValue(selectedThemeIDKey, TerminalTheme::defaultDark().idText());
    m_fontName = m_defaults.stringValue(fontNameKey, defaultFontName);

    const std::optional<double> size = m_defaults.optionalDouble(fontSizeKey);
    // A stored size above the maximum is clamped down. Zero, a negative size or a non-finite size
    // gives defaultFontSize rather than the minimum.
    m_fontSize = size && std::isfinite(*size) && *size > 0 ? std::clamp(*size, minimumFontSize, maximumFontSize)
                                                           : defaultFontSize;

    if (const auto styleText = m_defaults.optionalString(cursorStyleKey))
        m_cursorStyle = TerminalTheme::cursorStyleFromRawValue(*styleText).value_or(TerminalTheme::CursorStyle::block);

    m_cursorBlinks = m_defaults.boolValue(cursorBlinksKey, true);

    if (const auto schemeText = m_defaults.optionalString(appColorSchemeKey))
        m_appColorScheme = colorSchemeFromRawValue(*schemeText);

    if (m_defaults.contains(customThemesKey)) {
        const std::optional<QByteArray> data = m_defaults.optionalData(customThemesKey);
        const auto themes = data ? TerminalTheme::listFromJson(*data) : std::nullopt;
        // Readable bytes replace the list. A key holding no bytes at all (another stored type) or
        // non-empty bytes that don't parse marks the stored value unreadable. Empty bytes are not
        // marked.
        if (themes)
            m_customThemes = *themes;
        else
            m_storedCustomThemesUnreadable = !(data && data->isEmpty());
    }
}

ThemeStore::~ThemeStore() = default;

void ThemeStore::setSelectedThemeID(const QString& id)
{
    const bool changed = id != m_selectedThemeID;
    m_selectedThemeID = id;
    // Written even when unchanged; only the signals depend on a change.
    m_defaults.setString(selectedThemeIDKey, id);
    if (changed) {
        Q_EMIT selectedThemeIDChanged();
        Q_EMIT effectiveThemeChanged();
    }
}

void ThemeStore::setCustomThemes(const QList<TerminalTheme>& themes)
{
    m_customThemes = themes;
    // The write result is not reported, and both signals are emitted regardless.
    writeCustomThemes();
    Q_EMIT customThemesChanged();
    Q_EMIT effectiveThemeChanged();
}

void ThemeStore::setFontName(const QString& name)
{
    const bool changed = name != m_fontName;
    m_fontName = name;
    m_defaults.setString(fontNameKey, name);
    if (changed) {
        Q_EMIT fontNameChanged();
        Q_EMIT effectiveThemeChanged();
    }
}

void ThemeStore::setFontSize(double size)
{
    // Unlike the constructor, zero or a negative size is clamped up to the minimum here.
    // setFontSize(0) gives minimumFontSize, while a stored 0 read at startup gives
    // defaultFontSize.
    size = std::isfinite(size) ? std::clamp(size, minimumFontSize, maximumFontSize) : defaultFontSize;
    const bool changed = size != m_fontSize;
    m_fontSize = size;
    m_defaults.setDouble(fontSizeKey, size);
    if (changed) {
        Q_EMIT fontSizeChanged();
        Q_EMIT effectiveThemeChanged();
    }
}

void ThemeStore::setCursorStyle(TerminalTheme::CursorStyle style)
{
    const bool changed = style != m_cursorStyle;
    m_cursorStyle = style;
    m_defaults.setString(cursorStyleKey, TerminalTheme::cursorStyleRawValue(style));
    if (changed) {
        Q_EMIT cursorStyleChanged();
        Q_EMIT effectiveThemeChanged();
    }
}

void ThemeStore::setCursorBlinks(bool blinks)
{
    const bool changed = blinks != m_cursorBlinks;
    m_cursorBlinks = blinks;
    m_defaults.setBool(cursorBlinksKey, blinks);
    if (changed) {
        Q_EMIT cursorBlinksChanged();
        Q_EMIT effectiveThemeChanged();
    }
}

void ThemeStore::setAppColorScheme(std::optional<ColorScheme> scheme)
{
    const bool changed = scheme != m_appColorScheme;
    m_appColorScheme = scheme;
    // No scheme is stored as "auto", which reads back as no scheme.
    m_defaults.setString(appColorSchemeKey, colorSchemeRawValue(scheme));
    if (changed)
        Q_EMIT appColorSchemeChanged();
}

TerminalTheme ThemeStore::effectiveTheme() const
{
    const TerminalTheme* selected = nullptr;
    // Built-ins are searched first, so a custom theme carrying a built-in's id is never the one
    // picked. Matching is on exact idText, so a stored id in lower case matches nothing and gives
    // Default Dark.
    for (const TerminalTheme& theme : TerminalTheme::builtInThemes()) {
        if (theme.idText() == m_selectedThemeID) {
            selected = &theme;
            break;
        }
    }
    if (!selected) {
        for (const TerminalTheme& theme : m_customThemes) {
            if (theme.idText() == m_selectedThemeID) {
                selected = &theme;
                break;
            }
        }
    }
    TerminalTheme theme = selected ? *selected : TerminalTheme::defaultDark();
    theme.fontName = m_fontName;
    theme.fontSize = m_fontSize;
    theme.cursorStyle = m_cursorStyle;
    theme.cursorBlinks = m_cursorBlinks;
    // The accessibility setting is read on each call.
    return AccessibilitySettings::increaseContrast() ? theme.withIncreasedContrast() : theme;
}

bool ThemeStore::addCustomTheme(const TerminalTheme& theme)
{
    TerminalTheme copy = theme;
    // A copy of a built-in is stored as a custom theme.
    copy.isBuiltIn = false;
    m_customThemes.append(copy);
    const bool written = writeCustomThemes();
    Q_EMIT customThemesChanged();
    Q_EMIT effectiveThemeChanged();
    // Comes after the list signals, so listeners see the new theme before it becomes selected.
    setSelectedThemeID(copy.idText());
    return written;
}

bool ThemeStore::updateCustomTheme(const TerminalTheme& theme)
{
    // Only the first theme with that id is replaced. Unlike addCustomTheme, isBuiltIn is kept as
    // given. With no match nothing is written and the result is true.
    for (TerminalTheme& existing : m_customThemes) {
        if (existing.id == theme.id) {
            existing = theme;
            const bool written = writeCustomThemes();
            Q_EMIT customThemesChanged();
            Q_EMIT effectiveThemeChanged();
            return written;
        }
    }
    return true;
}

bool ThemeStore::deleteCustomTheme(const QUuid& id)
{
    // Removes every theme with that id. The write and the signals happen even when nothing
    // matched.
    m_customThemes.removeIf([&](const TerminalTheme& theme) { return theme.id == id; });
    const bool written = writeCustomThemes();
    Q_EMIT customThemesChanged();
    Q_EMIT effectiveThemeChanged();
    if (m_selectedThemeID == TerminalTheme::idText(id))
        setSelectedThemeID(TerminalTheme::defaultDark().idText());
    return written;
}

QString ThemeStore::settingsFilePath() const
{
    return m_defaults.filePath();
}

std::optional<QByteArray> ThemeStore::exportData(const TerminalTheme& theme, QString* errorDescription) const
{
    return theme.toJson(errorDescription);
}

QString ThemeStore::colorSchemeRawValue(std::optional<ColorScheme> scheme)
{
    if (!scheme)
        return QStringLiteral("auto");
    return *scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<ThemeStore::ColorScheme> ThemeStore::colorSchemeFromRawValue(const QString& rawValue)
{
    if (rawValue == QLatin1String("dark"))
        return ColorScheme::dark;
    if (rawValue == QLatin1String("light"))
        return ColorScheme::light;
    return std::nullopt;
}

bool ThemeStore::writeCustomThemes()
{
    // A list that cannot be encoded leaves the stored bytes as they were.
    const std::optional<QByteArray> data = TerminalTheme::listToJson(m_customThemes);
    // Returning before the backup step leaves both the stored list and the unreadable flag
    // untouched.
    if (!data)
        return false;
    // The backup happens once; backUpUnreadableCustomThemes clears the flag.
    if (m_storedCustomThemesUnreadable)
        backUpUnreadableCustomThemes();
    return m_defaults.setData(customThemesKey, *data);
}

void ThemeStore::backUpUnreadableCustomThemes()
{
    QString backupKey = customThemesBackupKey;
    // Takes the first unused key. If the backup key and its ".2" form both exist, the copy goes to
    // ".3".
    for (int n = 2; m_defaults.contains(backupKey); ++n)
        backupKey = customThemesBackupKey + QLatin1Char('.') + QString::number(n);

    // The raw bytes are copied when the value can be read as data, otherwise a string list. When
    // it is neither, nothing is copied but the flag is still cleared.
    if (const auto data = m_defaults.optionalData(customThemesKey))
        m_defaults.setData(backupKey, *data);
    else if (const auto list = m_defaults.optionalStringList(customThemesKey))
        m_defaults.setStringList(backupKey, *list);
    m_storedCustomThemesUnreadable = false;
}
