#pragma once

#include "model/TerminalTheme.h"
#include "platform/UserDefaults.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The appearance settings of the whole application: the selected terminal
// theme, the user's custom themes, the terminal font, the cursor and the
// application's light or dark appearance. All are read from the user defaults
// once, when the store is made, and every assignment writes its key at once,
// also when the value is unchanged; change signals come only for real
// changes (custom-theme list changes always signal). A write the settings
// file does not take keeps the change in the store; the settings tell it
// (UserDefaults::writeFailed). Main thread only.
class ThemeStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedThemeID READ selectedThemeID WRITE setSelectedThemeID NOTIFY selectedThemeIDChanged)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool cursorBlinks READ cursorBlinks WRITE setCursorBlinks NOTIFY cursorBlinksChanged)
public:
    enum class ColorScheme { light, dark };

    static inline const QString selectedThemeIDKey = QStringLiteral("selectedThemeID");
    static inline const QString fontNameKey = QStringLiteral("termFontName");
    static inline const QString fontSizeKey = QStringLiteral("termFontSize");
    static inline const QString cursorStyleKey = QStringLiteral("termCursorStyle");
    static inline const QString cursorBlinksKey = QStringLiteral("termCursorBlinks");
    static inline const QString appColorSchemeKey = QStringLiteral("appColorScheme");
    static inline const QString customThemesKey = QStringLiteral("customThemes");
    // Where an unreadable custom-theme list is kept before a new list is
    // written over it, so a damaged or newer-format entry can still be
    // recovered by hand. When the key is taken, ".2", ".3", ... are added.
    static inline const QString customThemesBackupKey = QStringLiteral("customThemes.unreadableBackup");

    static inline const QString defaultFontName = QStringLiteral("Menlo-Regular");
    static constexpr double defaultFontSize = 13;
    // Every size the store holds lies in this range; a stored size outside
    // it (a hand-edited file) is brought into it.
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 24;

    explicit ThemeStore(UserDefaults& defaults = UserDefaults::standard(), QObject* parent = nullptr);
    ~ThemeStore() override;

    QString selectedThemeID() const { return m_selectedThemeID; }
    QList<TerminalTheme> customThemes() const { return m_customThemes; }
    QString fontName() const { return m_fontName; }
    double fontSize() const { return m_fontSize; }
    TerminalTheme::CursorStyle cursorStyle() const { return m_cursorStyle; }
    bool cursorBlinks() const { return m_cursorBlinks; }
    // No value: follow the system's appearance.
    std::optional<ColorScheme> appColorScheme() const { return m_appColorScheme; }

    void setSelectedThemeID(const QString& id);
    void setCustomThemes(const QList<TerminalTheme>& themes);
    void setFontName(const QString& name);
    void setFontSize(double size);
    void setCursorStyle(TerminalTheme::CursorStyle style);
    void setCursorBlinks(bool blinks);
    void setAppColorScheme(std::optional<ColorScheme> scheme);

    // The theme to draw with: the selected theme (built-in first, then custom;
    // "Default Dark" when none has the selected id) with the store's font and
    // cursor settings, and more contrast when the desktop asks for it.
    // Computed at every call.
    TerminalTheme effectiveTheme() const;

    // Each of the next three answers whether the settings file took the
    // change; one it did not take still holds here until the program quits.
    // Appends a copy marked as not built in and selects it. An existing theme
    // with the same id is kept as well.
    bool addCustomTheme(const TerminalTheme& theme);
    // Replaces the first custom theme with the same id, as given; without one,
    // nothing changes and nothing is written (true).
    bool updateCustomTheme(const TerminalTheme& theme);
    // Removes every custom theme with the id; a selection of it goes back to
    // "Default Dark".
    bool deleteCustomTheme(const QUuid& id);

    // The settings file the store writes to, for messages.
    QString settingsFilePath() const;

    // One theme as an indented JSON object with sorted keys; no bytes, and
    // the reason in `errorDescription`, when it cannot be encoded.
    std::optional<QByteArray> exportData(const TerminalTheme& theme, QString* errorDescription = nullptr) const;

    // Values of "appColorScheme": "light", "dark", and "auto" for none.
    static QString colorSchemeRawValue(std::optional<ColorScheme> scheme);
    static std::optional<ColorScheme> colorSchemeFromRawValue(const QString& rawValue);

Q_SIGNALS:
    void selectedThemeIDChanged();
    void customThemesChanged();
    void fontNameChanged();
    void fontSizeChanged();
    void cursorStyleChanged();
    void cursorBlinksChanged();
    void appColorSchemeChanged();
    // Any of the six inputs of effectiveTheme() changed.
    void effectiveThemeChanged();

private:
    bool writeCustomThemes();
    void backUpUnreadableCustomThemes();

    UserDefaults& m_defaults;
    QString m_selectedThemeID;
    QString m_fontName;
    double m_fontSize = defaultFontSize;
    TerminalTheme::CursorStyle m_cursorStyle = TerminalTheme::CursorStyle::block;
    bool m_cursorBlinks = true;
    std::optional<ColorScheme> m_appColorScheme;
    QList<TerminalTheme> m_customThemes;
    // The stored list could not be read at start and has not been replaced yet.
    bool m_storedCustomThemesUnreadable = false;
};
