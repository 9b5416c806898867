/*
 * Tests the theme settings store against a real settings file per case, each kept in one temporary
 * folder: defaults on a fresh file, how stored text is read back or replaced by fallbacks, writing
 * and signalling on assignment, the effective theme built from the selection plus font and cursor
 * settings, the custom theme list, and what happens when the file cannot be written or the stored
 * list cannot be read. Each case builds its own UserDefaults over a new path and a ThemeStore on
 * top of it, and opening the same path again checks what reached the file. Signals are watched
 * with QSignalSpy, and the increased-contrast override is forced off first so effective themes are
 * predictable.
 */
#include "model/ThemeStore.h"
#include "platform/AccessibilitySettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A field of the store as text, so that one table can cover all of them.
QString fieldText(const ThemeStore& store, const QString& key)
{
    // Formats each field the way the tables write it, so one expected string per row works
    // whatever the field's type; QString::number gives "13" for 13.0 and "8.5" for 8.5.
    if (key == ThemeStore::selectedThemeIDKey)
        return store.selectedThemeID();
    if (key == ThemeStore::fontNameKey)
        return store.fontName();
    if (key == ThemeStore::fontSizeKey)
        return QString::number(store.fontSize());
    if (key == ThemeStore::cursorStyleKey)
        return TerminalTheme::cursorStyleRawValue(store.cursorStyle());
    if (key == ThemeStore::cursorBlinksKey)
        return store.cursorBlinks() ? QStringLiteral("true") : QStringLiteral("false");
    if (key == ThemeStore::appColorSchemeKey)
        return ThemeStore::colorSchemeRawValue(store.appColorScheme());
    // An unrecognised key gives "?", which no expected value in the tables equals, so a mistyped
    // key fails the comparison.
    return QStringLiteral("?");
}

TerminalTheme customTheme(const QString& name, float backgroundRed = 0.3f)
{
    // Starts from the third built-in theme and gives it a fresh random id, so two calls never
    // share an id; backgroundRed is a parameter so a case can build a theme holding NaN.
    TerminalTheme t = TerminalTheme::builtInThemes().at(2);
    t.id = QUuid::createUuid();
    t.name = name;
    t.backgroundRed = backgroundRed;
    t.isBuiltIn = false;
    return t;
}

// Counts the writes of one key.
class KeyWrites
{
public:
    // The spy records every valueChanged emission from construction on, for all keys; count()
    // filters them afterwards.
    KeyWrites(UserDefaults& defaults, const QString& key)
        : m_spy(&defaults, &UserDefaults::valueChanged)
        , m_key(key)
    {
    }
    int count() const
    {
        int n = 0;
        // The first argument of each recorded emission is read as the key, so only writes of m_key
        // are counted.
        for (const QList<QVariant>& args : m_spy) {
            if (args.at(0).toString() == m_key)
                ++n;
        }
        return n;
    }

private:
    QSignalSpy m_spy;
    QString m_key;
};

} // namespace

class ThemeStoreTest : public QObject
{
    Q_OBJECT
private:
    // One temporary folder for the whole run; m_files numbers the files so no two cases share a
    // settings file.
    QTemporaryDir m_dir;
    int m_files = 0;

    // A fresh settings file for each case, optionally with INI lines in it.
    QString newSettingsFile(const QByteArray& iniLines = {})
    {
        // The first file is case1.conf; without INI lines no file is created, so the case starts
        // with nothing stored.
        const QString path = m_dir.filePath(QStringLiteral("case%1.conf").arg(++m_files));
        if (!iniLines.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("[General]\n" + iniLines + "\n");
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Forces increased contrast off for every case, so the effective theme is the plain one
        // unless a case turns the override on itself.
        AccessibilitySettings::setIncreaseContrastOverride(false);
    }

    void freshInstallation()
    {
        UserDefaults defaults(newSettingsFile());
        ThemeStore store(defaults);
        // Expected defaults: the first built-in id, the built-in font settings, blinking on, no
        // app colour scheme, and no custom themes.
        QCOMPARE(store.selectedThemeID(), QStringLiteral("00000000-0000-0000-0000-000000000001"));
        QCOMPARE(store.fontName(), QStringLiteral("Menlo-Regular"));
        QCOMPARE(store.fontSize(), 13.0);
        QCOMPARE(store.cursorStyle(), TerminalTheme::CursorStyle::block);
        QVERIFY(store.cursorBlinks());
        QVERIFY(!store.appColorScheme());
        QVERIFY(store.customThemes().isEmpty());
        QCOMPARE(store.effectiveTheme(), TerminalTheme::defaultDark());
        // Making the store writes nothing.
        QVERIFY(!defaults.contains(ThemeStore::selectedThemeIDKey));
        QVERIFY(!defaults.contains(ThemeStore::customThemesKey));
    }

    void storedValuesAndFallbacks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");

        const QString size = ThemeStore::fontSizeKey;
        const QString style = ThemeStore::cursorStyleKey;
        const QString blinks = ThemeStore::cursorBlinksKey;
        const QString scheme = ThemeStore::appColorSchemeKey;
        const QString selected = ThemeStore::selectedThemeIDKey;
        QTest::newRow("font size 8.5") << size << QByteArray("8.5") << QStringLiteral("8.5");
        // Zero, negative, non-numeric and infinite sizes fall back to 13, while finite positive
        // sizes outside the range are clamped: 1e9 gives 24 and 1e-300 gives 8.
        QTest::newRow("font size 0") << size << QByteArray("0") << QStringLiteral("13");
        QTest::newRow("negative font size") << size << QByteArray("-4") << QStringLiteral("13");
        QTest::newRow("font size as text") << size << QByteArray("large") << QStringLiteral("13");
        // Sizes outside 8-24 (a hand-edited file) come back into the range.
        QTest::newRow("huge font size") << size << QByteArray("1e9") << QStringLiteral("24");
        QTest::newRow("tiny font size") << size << QByteArray("1e-300") << QStringLiteral("8");
        QTest::newRow("infinite font size") << size << QByteArray("inf") << QStringLiteral("13");
        QTest::newRow("font name") << ThemeStore::fontNameKey << QByteArray("DejaVu Sans Mono")
                                   << QStringLiteral("DejaVu Sans Mono");
        QTest::newRow("cursor bar") << style << QByteArray("bar") << QStringLiteral("bar");
        // Cursor style and colour scheme names are case-sensitive, so "Bar" falls back to block
        // and "Dark" to auto; an unreadable blinking value falls back to true.
        QTest::newRow("cursor Bar") << style << QByteArray("Bar") << QStringLiteral("block");
        QTest::newRow("cursor underline") << style << QByteArray("underline") << QStringLiteral("underline");
        QTest::newRow("blinking off") << blinks << QByteArray("false") << QStringLiteral("false");
        QTest::newRow("blinking unreadable") << blinks << QByteArray("maybe") << QStringLiteral("true");
        QTest::newRow("scheme dark") << scheme << QByteArray("dark") << QStringLiteral("dark");
        QTest::newRow("scheme light") << scheme << QByteArray("light") << QStringLiteral("light");
        QTest::newRow("scheme Dark") << scheme << QByteArray("Dark") << QStringLiteral("auto");
        QTest::newRow("scheme auto") << scheme << QByteArray("auto") << QStringLiteral("auto");
        // A selection is kept even when it names no theme.
        QTest::newRow("unknown selection") << selected << QByteArray("nothing") << QStringLiteral("nothing");
    }

    void storedValuesAndFallbacks()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // Writes the single line key=value, so the store reads exactly one stored value when it is
        // built over the file.
        UserDefaults defaults(newSettingsFile(key.toUtf8() + '=' + stored));
        ThemeStore store(defaults);
        QCOMPARE(fieldText(store, key), expected);
    }

    void assignmentsWriteAlwaysAndSignalOnChange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("storedAfterChange");
        QTest::newRow("selection") << ThemeStore::selectedThemeIDKey
                                   << QStringLiteral("00000000-0000-0000-0000-000000000003");
        QTest::newRow("font name") << ThemeStore::fontNameKey << QStringLiteral("DejaVu Sans Mono");
        QTest::newRow("font size") << ThemeStore::fontSizeKey << QStringLiteral("15.5");
        QTest::newRow("cursor style") << ThemeStore::cursorStyleKey << QStringLiteral("bar");
        QTest::newRow("blinking") << ThemeStore::cursorBlinksKey << QStringLiteral("false");
        QTest::newRow("appearance") << ThemeStore::appColorSchemeKey << QStringLiteral("dark");
    }

    void assignmentsWriteAlwaysAndSignalOnChange()
    {
        QFETCH(QString, key);
        QFETCH(QString, storedAfterChange);
        const QString path = newSettingsFile();
        UserDefaults defaults(path);
        ThemeStore store(defaults);
        KeyWrites writes(defaults, key);
        // One spy catches every field's change signal: the other five signals are connected to
        // selectedThemeIDChanged, so anySignal counts whichever of them fires.
        QSignalSpy anySignal(&store, &ThemeStore::selectedThemeIDChanged);
        for (auto signal : {&ThemeStore::fontNameChanged, &ThemeStore::fontSizeChanged,
                            &ThemeStore::cursorStyleChanged, &ThemeStore::cursorBlinksChanged,
                            &ThemeStore::appColorSchemeChanged})
            connect(&store, signal, &store, &ThemeStore::selectedThemeIDChanged);
        QSignalSpy effective(&store, &ThemeStore::effectiveThemeChanged);

        // Assigns the current value (change == false) or the new one.
        auto assign = [&](bool change) {
            if (key == ThemeStore::selectedThemeIDKey)
                store.setSelectedThemeID(change ? storedAfterChange : store.selectedThemeID());
            else if (key == ThemeStore::fontNameKey)
                store.setFontName(change ? storedAfterChange : store.fontName());
            else if (key == ThemeStore::fontSizeKey)
                store.setFontSize(change ? 15.5 : store.fontSize());
            else if (key == ThemeStore::cursorStyleKey)
                store.setCursorStyle(change ? TerminalTheme::CursorStyle::bar : store.cursorStyle());
            else if (key == ThemeStore::cursorBlinksKey)
                store.setCursorBlinks(change ? false : store.cursorBlinks());
            else
                store.setAppColorScheme(change ? std::optional(ThemeStore::ColorScheme::dark)
                                               : store.appColorScheme());
        };

        // Assigning the current value still writes the key once, so it now exists even in a fresh
        // file, but emits no change signal.
        assign(false);
        QCOMPARE(writes.count(), 1);
        QCOMPARE(anySignal.count(), 0);
        QCOMPARE(effective.count(), 0);
        QVERIFY(defaults.contains(key));

        // A real change writes again and emits exactly one change signal.
        assign(true);
        QCOMPARE(writes.count(), 2);
        QCOMPARE(anySignal.count(), 1);
        // The appearance is not an input of the effective theme.
        QCOMPARE(effective.count(), key == ThemeStore::appColorSchemeKey ? 0 : 1);
        // The stored text must be the table's expected form, for example "15.5" or "bar".
        QCOMPARE(defaults.stringValue(key), storedAfterChange);

        // A new store reads what was written.
        UserDefaults reopened(path);
        ThemeStore again(reopened);
        QCOMPARE(fieldText(again, key), storedAfterChange);
    }

    // Changes the settings file does not take stay in the store, the
    // settings tell of the failure, and the next write that goes through
    // stores them.
    void unwritableFileKeepsChanges()
    {
        // The settings file sits in a folder of its own; the first write completes with no failure
        // signal.
        const QString folder = m_dir.filePath(QStringLiteral("blocked%1").arg(++m_files));
        const QString path = folder + QStringLiteral("/Brisvane.conf");
        UserDefaults defaults(path);
        ThemeStore store(defaults);
        QSignalSpy failures(&defaults, &UserDefaults::writeFailed);
        store.setFontSize(14);
        QCOMPARE(failures.count(), 0);

        // A plain file where the folder was: not even root can write there.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const TerminalTheme theme = customTheme(QStringLiteral("Kept"));
        // Adding a theme writes the list, which now fails; the failure message must name the
        // settings file path.
        store.addCustomTheme(theme);
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.first().first().toString().contains(path));
        // Changes made while blocked still update the store: the add selected the new theme, so
        // deleting it empties the list and returns the selection to the first built-in id.
        store.setCursorBlinks(false);
        store.deleteCustomTheme(theme.id);
        QVERIFY(store.customThemes().isEmpty());
        QCOMPARE(store.cursorBlinks(), false);
        QCOMPARE(store.selectedThemeID(), TerminalTheme::defaultDark().idText());

        // Once the folder is back, the next write stores what was kept.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        // With the folder back, one write of the font size is enough for the reopened file to show
        // the blinking flag and the emptied list set while blocked.
        store.setFontSize(16);
        UserDefaults reopened(path);
        ThemeStore again(reopened);
        QCOMPARE(again.cursorBlinks(), false);
        QCOMPARE(again.fontSize(), 16.0);
        QVERIFY(again.customThemes().isEmpty());
        QCOMPARE(again.selectedThemeID(), TerminalTheme::defaultDark().idText());
    }

    void followingTheSystemIsWrittenAsAuto()
    {
        UserDefaults defaults(newSettingsFile("appColorScheme=light"));
        ThemeStore store(defaults);
        // No scheme means following the system, and it is stored as the text "auto", replacing the
        // stored "light".
        store.setAppColorScheme(std::nullopt);
        QCOMPARE(defaults.stringValue(ThemeStore::appColorSchemeKey), QStringLiteral("auto"));
    }

    void effectiveTheme_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("Nord") << QStringLiteral("00000000-0000-0000-0000-000000000004") << QStringLiteral("Nord");
        // Selections are compared as exact text: an upper-case A matches the tenth id, while a
        // lower-case a falls back just like an unknown string.
        QTest::newRow("tenth id, upper case")
            << QStringLiteral("00000000-0000-0000-0000-00000000000A") << QStringLiteral("Monokai");
        QTest::newRow("tenth id, lower case falls back")
            << QStringLiteral("00000000-0000-0000-0000-00000000000a") << QStringLiteral("Default Dark");
        QTest::newRow("unknown id falls back") << QStringLiteral("garbage") << QStringLiteral("Default Dark");
    }

    void effectiveTheme()
    {
        QFETCH(QString, selection);
        QFETCH(QString, expectedName);
        UserDefaults defaults(newSettingsFile());
        ThemeStore store(defaults);
        // The store's font and cursor settings replace the chosen theme's own values in the
        // effective theme.
        store.setSelectedThemeID(selection);
        store.setFontName(QStringLiteral("DejaVu Sans Mono"));
        store.setFontSize(16);
        store.setCursorStyle(TerminalTheme::CursorStyle::underline);
        store.setCursorBlinks(false);

        const TerminalTheme t = store.effectiveTheme();
        QCOMPARE(t.name, expectedName);
        // Builds the expected theme by finding the built-in with the expected name and applying
        // the four store settings to it.
        TerminalTheme expected;
        for (const TerminalTheme& b : TerminalTheme::builtInThemes()) {
            if (b.name == expectedName)
                expected = b;
        }
        expected.fontName = QStringLiteral("DejaVu Sans Mono");
        expected.fontSize = 16;
        expected.cursorStyle = TerminalTheme::CursorStyle::underline;
        expected.cursorBlinks = false;
        QCOMPARE(t, expected);
        QCOMPARE(store.selectedThemeID(), selection); // a fallback does not change the selection
    }

    void effectiveThemeWithIncreasedContrast()
    {
        UserDefaults defaults(newSettingsFile());
        ThemeStore store(defaults);
        store.setFontSize(20);
        // The override is reset right after reading so later cases see contrast off again.
        AccessibilitySettings::setIncreaseContrastOverride(true);
        const TerminalTheme t = store.effectiveTheme();
        AccessibilitySettings::setIncreaseContrastOverride(false);

        TerminalTheme expected = TerminalTheme::defaultDark();
        expected.fontSize = 20;
        // The store's font size is kept under the contrast change, and Default Dark text 0.933 +
        // 0.08 caps at 1, hence foregroundRed exactly 1.
        QCOMPARE(t, expected.withIncreasedContrast());
        QCOMPARE(t.foregroundRed, 1.0f);
        QCOMPARE(store.effectiveTheme(), expected); // read again at every call
    }

    void addUpdateDelete()
    {
        const QString path = newSettingsFile();
        UserDefaults defaults(path);
        ThemeStore store(defaults);
        QSignalSpy listChanged(&store, &ThemeStore::customThemesChanged);
        KeyWrites listWrites(defaults, ThemeStore::customThemesKey);

        TerminalTheme first = customTheme(QStringLiteral("First"));
        first.isBuiltIn = true; // added themes are never built in
        store.addCustomTheme(first);
        first.isBuiltIn = false;
        // The stored copy has the built-in flag cleared, the add selects the new theme, and the
        // list is written once.
        QCOMPARE(store.customThemes(), QList<TerminalTheme>{first});
        QCOMPARE(store.selectedThemeID(), first.idText());
        QCOMPARE(store.effectiveTheme().name, QStringLiteral("First"));
        QCOMPARE(listWrites.count(), 1);

        // A second theme with the same id is kept beside the first.
        TerminalTheme twin = first;
        twin.name = QStringLiteral("Twin");
        // The twin shares first's id; with that id selected, the entry earlier in the list gives
        // the effective theme.
        store.addCustomTheme(twin);
        TerminalTheme other = customTheme(QStringLiteral("Other"));
        store.addCustomTheme(other);
        QCOMPARE(store.customThemes().size(), 3);
        store.setSelectedThemeID(first.idText());
        QCOMPARE(store.effectiveTheme().name, QStringLiteral("First"));

        // An update replaces only the first match, as given.
        TerminalTheme edited = first;
        edited.name = QStringLiteral("First, edited");
        edited.isBuiltIn = true;
        // Unlike an add, an update keeps the given built-in flag, and the selection stays on the
        // same id.
        store.updateCustomTheme(edited);
        QCOMPARE(store.customThemes().at(0), edited);
        QCOMPARE(store.customThemes().at(1).name, QStringLiteral("Twin"));
        QCOMPARE(store.selectedThemeID(), first.idText());

        // An update of an unknown id changes and writes nothing.
        const int writesBefore = listWrites.count();
        const int signalsBefore = listChanged.count();
        store.updateCustomTheme(customTheme(QStringLiteral("Stranger")));
        QCOMPARE(listWrites.count(), writesBefore);
        QCOMPARE(listChanged.count(), signalsBefore);

        // Deleting another theme leaves the selection alone.
        store.deleteCustomTheme(other.id);
        QCOMPARE(store.selectedThemeID(), first.idText());

        // The stored list is what a new store reads.
        {
            UserDefaults reopened(path);
            ThemeStore again(reopened);
            QCOMPARE(again.customThemes(), store.customThemes());
            QCOMPARE(again.selectedThemeID(), first.idText());
        }

        // Deleting the selected id removes every theme with it and selects Default Dark.
        store.deleteCustomTheme(first.id);
        QVERIFY(store.customThemes().isEmpty());
        QCOMPARE(store.selectedThemeID(), TerminalTheme::defaultDark().idText());
        // A delete writes the list also when nothing was removed.
        const int writesBeforeNoop = listWrites.count();
        store.deleteCustomTheme(QUuid::createUuid());
        QCOMPARE(listWrites.count(), writesBeforeNoop + 1);

        UserDefaults reopened(path);
        ThemeStore again(reopened);
        QVERIFY(again.customThemes().isEmpty());
        QCOMPARE(again.selectedThemeID(), TerminalTheme::defaultDark().idText());
    }

    void unencodableListKeepsStoredBytes()
    {
        UserDefaults defaults(newSettingsFile());
        ThemeStore store(defaults);
        store.addCustomTheme(customTheme(QStringLiteral("Good")));
        const QByteArray before = defaults.dataValue(ThemeStore::customThemesKey);

        // The list with the NaN theme cannot be encoded, so the stored bytes must stay those of
        // the single good theme, and exporting that theme alone fails with an error.
        TerminalTheme broken = customTheme(QStringLiteral("Broken"), std::nanf(""));
        store.addCustomTheme(broken);
        QCOMPARE(defaults.dataValue(ThemeStore::customThemesKey), before);
        QString error;
        QVERIFY(!store.exportData(broken, &error));
        QVERIFY(!error.isEmpty());
    }

    void unreadableListIsBackedUpBeforeItIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("stored");
        const TerminalTheme good = customTheme(QStringLiteral("Good"));
        QJsonObject incomplete = good.toJsonObject().value();
        // Removing the built-in flag from the second object keeps the array valid JSON that still
        // fails to decode, so one bad theme spoils the stored list.
        incomplete.remove(QStringLiteral("isBuiltIn"));
        QJsonArray array{good.toJsonObject().value(), incomplete};
        QTest::newRow("one theme unreadable") << QJsonDocument(array).toJson(QJsonDocument::Compact);
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage");
    }

    void unreadableListIsBackedUpBeforeItIsReplaced()
    {
        QFETCH(QByteArray, stored);
        const QString path = newSettingsFile();
        {
            UserDefaults defaults(path);
            // The block ends this UserDefaults before a second one opens the same path for the
            // store.
            defaults.setData(ThemeStore::customThemesKey, stored);
            defaults.setData(ThemeStore::customThemesBackupKey, "an older backup");
        }
        UserDefaults defaults(path);
        ThemeStore store(defaults);
        // An unreadable stored list reads as empty, while the stored bytes stay as they were.
        QVERIFY(store.customThemes().isEmpty());
        // Nothing is touched until the list is written.
        QCOMPARE(defaults.dataValue(ThemeStore::customThemesKey), stored);

        const TerminalTheme added = customTheme(QStringLiteral("New"));
        store.addCustomTheme(added);
        // The plain backup key is already taken, so the unreadable bytes go to the key with suffix
        // ".2" and the older backup stays untouched.
        const QString backupKey = ThemeStore::customThemesBackupKey + QStringLiteral(".2");
        QCOMPARE(defaults.dataValue(backupKey), stored);
        QCOMPARE(defaults.dataValue(ThemeStore::customThemesBackupKey), QByteArray("an older backup"));

        // Later writes leave the backup alone.
        store.deleteCustomTheme(QUuid::createUuid());
        // A second write must not back up again, so no ".3" key appears.
        QVERIFY(!defaults.contains(ThemeStore::customThemesBackupKey + QStringLiteral(".3")));

        UserDefaults reopened(path);
        ThemeStore again(reopened);
        // The reopened store sees only the added theme, and the backup of the unreadable bytes is
        // still there.
        QCOMPARE(again.customThemes(), QList<TerminalTheme>{added});
        QCOMPARE(reopened.dataValue(backupKey), stored);
    }

    void readableListIsNotBackedUp()
    {
        const QString path = newSettingsFile();
        {
            UserDefaults defaults(path);
            defaults.setData(ThemeStore::customThemesKey, "[]");
        }
        UserDefaults defaults(path);
        ThemeStore store(defaults);
        store.addCustomTheme(customTheme(QStringLiteral("New")));
        // A stored list that decodes, even an empty one, is replaced without any backup.
        QVERIFY(!defaults.contains(ThemeStore::customThemesBackupKey));
    }
};

BRISVANE_TEST_MAIN(ThemeStoreTest)
#include "tst_themestore.moc"
