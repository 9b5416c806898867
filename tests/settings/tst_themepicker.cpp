// The Themes tab over a real settings file: selecting, the custom section,
// export and import through files, the editor's save path, deletion and a
// settings file that cannot be written.

#include "settings/CustomThemeEditorSheet.h"
#include "settings/ThemePickerView.h"
#include "settings/ThemeRow.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"

#include "support/Screenshot.h"
#include "support/SmallTmpfs.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

QStringList rowNames(const QList<ThemeRow*>& rows)
{
    QStringList names;
    for (ThemeRow* row : rows)
        names.append(row->theme().name);
    return names;
}

QStringList checkedNames(const ThemePickerView& picker)
{
    QStringList names;
    for (ThemeRow* row : picker.builtInRows() + picker.customRows()) {
        if (row->isSelected())
            names.append(row->theme().name);
    }
    return names;
}

const TerminalTheme& builtIn(const QString& name)
{
    for (const TerminalTheme& theme : TerminalTheme::builtInThemes()) {
        if (theme.name == name)
            return theme;
    }
    qFatal("no built-in theme %s", qPrintable(name));
}

// Every colour and opacity channel of two themes is the same.
bool sameColors(const TerminalTheme& a, const TerminalTheme& b)
{
    TerminalTheme left = a;
    left.id = b.id;
    left.name = b.name;
    left.isBuiltIn = b.isBuiltIn;
    return left == b;
}

QMessageBox* waitForAlert(ThemePickerView& picker)
{
    if (!QTest::qWaitFor([&] { return picker.alert() != nullptr; }, 1000))
        return nullptr;
    return picker.alert();
}

} // namespace

class ThemePickerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<ThemeStore> m_store;
    int m_run = 0;

    QString settingsFolder() const { return m_dir.filePath(QStringLiteral("config-%1").arg(m_run)); }
    QString settingsPath() const { return settingsFolder() + QStringLiteral("/Brisvane.conf"); }

    ThemeStore& freshStore()
    {
        ++m_run;
        m_store.reset();
        m_defaults = std::make_unique<UserDefaults>(settingsPath());
        m_store = std::make_unique<ThemeStore>(*m_defaults);
        return *m_store;
    }

    // The store over the same settings file, as after a restart.
    ThemeStore& reopenedStore()
    {
        m_store.reset();
        m_defaults = std::make_unique<UserDefaults>(settingsPath());
        m_store = std::make_unique<ThemeStore>(*m_defaults);
        return *m_store;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray exported(const TerminalTheme& theme, const std::function<void(QJsonObject&)>& change = {})
    {
        QJsonObject object = QJsonDocument::fromJson(*theme.toJson()).object();
        if (change)
            change(object);
        return QJsonDocument(object).toJson();
    }

private Q_SLOTS:
    void cleanup()
    {
        m_store.reset();
        m_defaults.reset();
    }

    void listsAndSelects()
    {
        ThemeStore& store = freshStore();
        ThemePickerView picker(store);
        picker.resize(620, 560);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        QStringList builtInNames;
        for (const TerminalTheme& theme : TerminalTheme::builtInThemes())
            builtInNames.append(theme.name);
        QCOMPARE(rowNames(picker.builtInRows()), builtInNames);
        QVERIFY(!picker.showsCustomSection());
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Default Dark")});

        // A click moves the check at once and is stored.
        ThemeRow* nord = picker.builtInRows().at(3);
        QCOMPARE(nord->theme().name, QStringLiteral("Nord"));
        QTest::mouseClick(nord, Qt::LeftButton);
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Nord")});
        QCOMPARE(store.selectedThemeID(), nord->theme().idText());

        // An id that names no listed theme checks nothing.
        store.setSelectedThemeID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(checkedNames(picker), QStringList());

        // Keyboard: Return on a focused row selects it.
        ThemeRow* gruvbox = picker.builtInRows().at(7);
        gruvbox->setFocus();
        QTest::keyClick(gruvbox, Qt::Key_Return);
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Gruvbox")});

        // The first custom theme brings the section in.
        store.addCustomTheme(ThemePickerView::newThemeDraft(store));
        QVERIFY(picker.showsCustomSection());
        QCOMPARE(picker.customRows().size(), 1);
        QCOMPARE(picker.customRows().first()->isSelected(), true);
        QCOMPARE(checkedNames(picker).size(), 1);

        // The choice survives a restart.
        const QString chosen = store.selectedThemeID();
        picker.builtInRows().at(2)->click();
        const QString dracula = builtIn(QStringLiteral("Dracula")).idText();
        QCOMPARE(store.selectedThemeID(), dracula);
        QVERIFY(chosen != dracula);
        QCOMPARE(reopenedStore().selectedThemeID(), dracula);
    }

    // Export of a built-in theme, then import of the file, twice.
    void exportThenImport()
    {
        ThemeStore& store = freshStore();
        ThemePickerView picker(store);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const TerminalTheme& dracula = builtIn(QStringLiteral("Dracula"));

        // The export goes to the clipboard and, through the save dialog, to a file.
        picker.exportTheme(dracula);
        const QString expectedText = QString::fromUtf8(*store.exportData(dracula));
        QCOMPARE(QGuiApplication::clipboard()->text(), expectedText);
        QFileDialog* dialog = picker.fileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Dracula.json"));
        const QString path = m_dir.filePath(QStringLiteral("dracula.json"));
        dialog->selectFile(path);
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(QString::fromUtf8(bytes), expectedText);
        // Sorted keys, the fixed id and the built-in flag as stored.
        static const QRegularExpression keyPattern(QStringLiteral("^\\s*\"(\\w+)\":"),
                                                   QRegularExpression::MultilineOption);
        QStringList keys;
        for (auto it = keyPattern.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
            keys.append(it.next().captured(1));
        QCOMPARE(keys.size(), 20);
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.value(QStringLiteral("id")).toString(), dracula.idText());
        QCOMPARE(object.value(QStringLiteral("isBuiltIn")).toBool(), true);

        // Once through the toolbar's Import and its file dialog, once directly.
        picker.findChild<QToolButton*>(QStringLiteral("importButton"))->click();
        QFileDialog* open = picker.fileDialog();
        QVERIFY(open);
        QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
        open->selectFile(path);
        QVERIFY(QMetaObject::invokeMethod(open, "accept"));
        QTRY_COMPARE(store.customThemes().size(), 1);
        QVERIFY(picker.importFile(path));
        const QList<TerminalTheme> custom = store.customThemes();
        QCOMPARE(custom.size(), 2);
        for (const TerminalTheme& theme : custom) {
            QVERIFY(sameColors(theme, dracula));
            QCOMPARE(theme.name, dracula.name);
            QVERIFY(!theme.isBuiltIn);
            QVERIFY(theme.id != dracula.id);
            QCOMPARE(theme.idText(), theme.idText().toUpper());
        }
        QVERIFY(custom[0].id != custom[1].id);
        QCOMPARE(store.selectedThemeID(), custom[1].idText());
        QCOMPARE(rowNames(picker.customRows()), (QStringList{dracula.name, dracula.name}));
        QVERIFY(!picker.alert());
        // Kept in the settings file.
        QCOMPARE(reopenedStore().customThemes(), custom);
    }

    void refusedImports_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const TerminalTheme& nord = builtIn(QStringLiteral("Nord"));
        QTest::newRow("no selectionAlpha")
            << exported(nord, [](QJsonObject& o) { o.remove(QStringLiteral("selectionAlpha")); })
            << QStringLiteral("selectionAlpha");
        QTest::newRow("cursor style beam")
            << exported(nord, [](QJsonObject& o) { o.insert(QStringLiteral("cursorStyle"), QStringLiteral("beam")); })
            << QStringLiteral("beam");
        QTest::newRow("cursor style in markup")
            << exported(nord,
                        [](QJsonObject& o) { o.insert(QStringLiteral("cursorStyle"), QStringLiteral("<b>bar</b>")); })
            << QStringLiteral("<b>bar</b>");
        QTest::newRow("id not a UUID")
            << exported(nord, [](QJsonObject& o) { o.insert(QStringLiteral("id"), QStringLiteral("nord")); })
            << QStringLiteral("\"id\"");
        QTest::newRow("colour as text")
            << exported(nord, [](QJsonObject& o) { o.insert(QStringLiteral("foregroundRed"), QStringLiteral("1")); })
            << QStringLiteral("foregroundRed");
        QTest::newRow("not JSON") << QByteArray("theme: nord") << QStringLiteral("not valid JSON");
        QTest::newRow("a list of themes") << ("[" + exported(nord) + "]") << QStringLiteral("not a JSON object");
        // A whole theme followed by blanks up to 2 MiB: refused for its size.
        QByteArray large = exported(nord);
        large.append(QByteArray(2 * 1024 * 1024 - large.size(), ' '));
        QTest::newRow("2 MiB") << large << QStringLiteral("larger than 1 MB");
        QTest::newRow("no such file") << QByteArray() << QStringLiteral("could not be read");
    }

    void refusedImports()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ThemeStore& store = freshStore();
        store.addCustomTheme(ThemePickerView::newThemeDraft(store));
        const QList<TerminalTheme> before = store.customThemes();
        const QString selected = store.selectedThemeID();
        const QByteArray storedBefore = m_defaults->dataValue(ThemeStore::customThemesKey);

        ThemePickerView picker(store);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const QString path = content.isEmpty() ? m_dir.filePath(QStringLiteral("missing.json"))
                                               : writeFile(QStringLiteral("refused.json"), content);
        QVERIFY(!picker.importFile(path));

        QMessageBox* alert = waitForAlert(picker);
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Import Failed"));
        QVERIFY2(alert->informativeText().contains(reason), qPrintable(alert->informativeText()));
        for (QLabel* label : alert->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(store.customThemes(), before);
        QCOMPARE(store.selectedThemeID(), selected);
        QCOMPARE(picker.customRows().size(), 1);
        QCOMPARE(m_defaults->dataValue(ThemeStore::customThemesKey), storedBefore);
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!picker.alert());
    }

    // Channels outside 0...1 come in clamped; an empty name comes in as it is.
    void importClampsChannels()
    {
        ThemeStore& store = freshStore();
        ThemePickerView picker(store);
        const TerminalTheme& monokai = builtIn(QStringLiteral("Monokai"));
        const QString path = writeFile(QStringLiteral("wild.json"), exported(monokai, [](QJsonObject& o) {
            o.insert(QStringLiteral("name"), QString());
            o.insert(QStringLiteral("foregroundRed"), 1.7);
            o.insert(QStringLiteral("backgroundBlue"), -0.25);
            o.insert(QStringLiteral("selectionAlpha"), 40);
            o.insert(QStringLiteral("isBuiltIn"), true);
            o.insert(QStringLiteral("comment"), QStringLiteral("keys not listed are ignored"));
        }));
        QVERIFY(picker.importFile(path));
        QCOMPARE(store.customThemes().size(), 1);
        const TerminalTheme imported = store.customThemes().first();
        QCOMPARE(imported.name, QString());
        QCOMPARE(imported.foregroundRed, 1.0f);
        QCOMPARE(imported.backgroundBlue, 0.0f);
        QCOMPARE(imported.selectionAlpha, 1.0f);
        QVERIFY(!imported.isBuiltIn);
        TerminalTheme expected = monokai;
        expected.foregroundRed = 1.0f;
        expected.backgroundBlue = 0.0f;
        expected.selectionAlpha = 1.0f;
        QVERIFY(sameColors(imported, expected));
    }

    void editorSavesNewAndEditedThemes()
    {
        ThemeStore& store = freshStore();
        store.setFontName(QStringLiteral("DejaVu Sans Mono"));
        store.setFontSize(15);
        ThemePickerView picker(store);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        // New, then Cancel: nothing is added.
        picker.findChild<QToolButton*>(QStringLiteral("newThemeButton"))->click();
        QTRY_VERIFY(picker.editor());
        QCOMPARE(picker.editor()->draft().fontName, QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(picker.editor()->draft().fontSize, 15.0);
        picker.editor()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!picker.editor());
        QVERIFY(store.customThemes().isEmpty());

        // New, named and coloured, then Save: added at the end and selected.
        store.addCustomTheme(ThemePickerView::newThemeDraft(store));
        picker.newTheme();
        CustomThemeEditorSheet* editor = picker.editor();
        QVERIFY(editor);
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("nameField"));
        name->setText(QStringLiteral(" \t "));
        QVERIFY(!save->isEnabled());
        name->setText(QStringLiteral(" Ocean\t"));
        QVERIFY(save->isEnabled());
        editor->setColor(CustomThemeEditorSheet::ColorRole::background, QColor::fromRgbF(0.0, 0.2, 0.4));
        const TerminalTheme draft = editor->draft();
        save->click();
        QTRY_VERIFY(!picker.editor());
        QCOMPARE(store.customThemes().size(), 2);
        const TerminalTheme ocean = store.customThemes().last();
        QCOMPARE(ocean, draft);
        QCOMPARE(ocean.name, QStringLiteral(" Ocean\t"));
        QCOMPARE(store.selectedThemeID(), ocean.idText());
        QCOMPARE(rowNames(picker.customRows()).last(), QStringLiteral(" Ocean\t"));

        // Edit from the row's menu: changed in place, still selected.
        std::unique_ptr<QMenu> menu(picker.contextMenu(ocean, &picker));
        menu->findChild<QAction*>(QStringLiteral("editAction"))->trigger();
        editor = picker.editor();
        QVERIFY(editor);
        QCOMPARE(editor->draft(), ocean);
        editor->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Deep Ocean"));
        editor->setColor(CustomThemeEditorSheet::ColorRole::foreground, QColor(Qt::yellow));
        editor->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTRY_VERIFY(!picker.editor());
        QCOMPARE(store.customThemes().size(), 2);
        const TerminalTheme edited = store.customThemes().last();
        QCOMPARE(edited.id, ocean.id);
        QCOMPARE(edited.name, QStringLiteral("Deep Ocean"));
        QCOMPARE(edited.foregroundBlue, 0.0f);
        QCOMPARE(edited.backgroundBlue, ocean.backgroundBlue);
        QCOMPARE(store.selectedThemeID(), ocean.idText());
        QCOMPARE(reopenedStore().customThemes().last(), edited);
    }

    void rowMenus()
    {
        ThemeStore& store = freshStore();
        store.addCustomTheme(ThemePickerView::newThemeDraft(store));
        ThemePickerView picker(store);
        const auto entries = [&](const TerminalTheme& theme) {
            std::unique_ptr<QMenu> menu(picker.contextMenu(theme, &picker));
            QStringList texts;
            for (QAction* action : menu->actions())
                texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
            return texts;
        };
        QCOMPARE(entries(TerminalTheme::defaultDark()), QStringList{QStringLiteral("Export as JSON…")});
        QCOMPARE(entries(store.customThemes().first()),
                 (QStringList{QStringLiteral("Edit"), QStringLiteral("Export as JSON…"), QStringLiteral("—"),
                              QStringLiteral("Delete")}));
        // A theme JSON cannot hold is offered no export.
        TerminalTheme broken = store.customThemes().first();
        broken.cursorRed = std::numeric_limits<float>::infinity();
        QCOMPARE(entries(broken),
                 (QStringList{QStringLiteral("Edit"), QStringLiteral("—"), QStringLiteral("Delete")}));
    }

    void deleting()
    {
        ThemeStore& store = freshStore();
        for (const char* name : {"One", "Two", "Three"}) {
            TerminalTheme theme = ThemePickerView::newThemeDraft(store);
            theme.name = QString::fromLatin1(name);
            store.addCustomTheme(theme);
        }
        ThemePickerView picker(store);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const QList<TerminalTheme> themes = store.customThemes();

        // Another theme: the selection ("Three") stays.
        std::unique_ptr<QMenu>(picker.contextMenu(themes[0], &picker))
            ->findChild<QAction*>(QStringLiteral("deleteAction"))
            ->trigger();
        QCOMPARE(rowNames(picker.customRows()), (QStringList{QStringLiteral("Two"), QStringLiteral("Three")}));
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Three")});

        // The selected theme, with the Delete key: "Default Dark" is selected.
        picker.customRows().last()->setFocus();
        QTest::keyClick(picker.customRows().last(), Qt::Key_Delete);
        QCOMPARE(rowNames(picker.customRows()), QStringList{QStringLiteral("Two")});
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Default Dark")});
        QVERIFY(!picker.alert());
        QCOMPARE(reopenedStore().customThemes().size(), 1);
    }

    // A settings file that cannot be written: the deletion holds in the
    // list, the settings tell of the failure (the application shows it),
    // and the picker says the deletion was not saved.
    void unwritableSettingsAreTold()
    {
        ThemeStore& store = freshStore();
        TerminalTheme theme = ThemePickerView::newThemeDraft(store);
        theme.name = QStringLiteral("Kept");
        store.addCustomTheme(theme);
        ThemePickerView picker(store);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy failures(m_defaults.get(), &UserDefaults::writeFailed);

        // A plain file where the settings folder was: not even root writes there.
        QVERIFY(QDir(settingsFolder()).removeRecursively());
        writeFile(QStringLiteral("config-%1").arg(m_run), QByteArray("x"));
        std::unique_ptr<QMenu>(picker.contextMenu(theme, &picker))
            ->findChild<QAction*>(QStringLiteral("deleteAction"))
            ->trigger();
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.first().first().toString().contains(settingsPath()));
        QVERIFY(picker.customRows().isEmpty());
        QCOMPARE(checkedNames(picker), QStringList{QStringLiteral("Default Dark")});
        // The deletion holds until the program quits, and the picker says so.
        QMessageBox* alert = waitForAlert(picker);
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Theme Not Saved"));
        QVERIFY(alert->informativeText().startsWith(QStringLiteral("\"Kept\" was deleted here")));
        QVERIFY(QFile::remove(settingsFolder()));
    }

    // Once the settings file stops taking writes (the run's one notice
    // already shown), each theme change it does not take says so when it is
    // made: an import that looked done would be gone after a restart.
    void unsavedThemeChangesAreTold()
    {
        SmallTmpfs disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.path() + QStringLiteral("/Brisvane.conf");
        const QString themeFile = writeFile(QStringLiteral("harbour.json"), exported(builtIn(QStringLiteral("Dracula")),
                                                                                   [](QJsonObject& object) {
            object.insert(QStringLiteral("name"), QStringLiteral("Harbour"));
        }));
        auto defaults = std::make_unique<UserDefaults>(path);
        auto store = std::make_unique<ThemeStore>(*defaults);
        QSignalSpy notices(defaults.get(), &UserDefaults::writeFailed);
        ThemePickerView picker(*store);
        picker.resize(620, 560);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        QVERIFY(disk.fill(0));
        QVERIFY(!defaults->setBool(QStringLiteral("someToggle"), true));
        QCOMPARE(notices.count(), 1);

        const auto tellsOf = [&](const QString& what) {
            QMessageBox* alert = waitForAlert(picker);
            if (!alert || alert->text() != QStringLiteral("Theme Not Saved")
                || !alert->informativeText().contains(QStringLiteral("\"Harbour\" ") + what)
                || !alert->informativeText().contains(path)) {
                qWarning("alert: %s", alert ? qPrintable(alert->informativeText()) : "none");
                return false;
            }
            alert->done(QMessageBox::Ok);
            return QTest::qWaitFor([&] { return picker.alert() == nullptr; }, 1000);
        };
        QVERIFY(!picker.importFile(themeFile));
        QVERIFY(tellsOf(QStringLiteral("was imported")));
        // Listed until the program quits, as the alert says.
        QCOMPARE(store->customThemes().size(), 1);
        TerminalTheme harbour = store->customThemes().first();
        harbour.backgroundRed = 0.5f;
        picker.saveEditedTheme(harbour);
        QVERIFY(tellsOf(QStringLiteral("was changed")));
        QCOMPARE(notices.count(), 1);

        // The file, as a restart would read it, does not hold the theme.
        // (Another settings object in this process would share the unsaved
        // changes with this one.)
        const auto fileText = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(!fileText().contains("Harbour"));
        // With room again, the next change saves what was kept.
        disk.release();
        QVERIFY(store->addCustomTheme(ThemePickerView::newThemeDraft(*store)));
        QVERIFY(fileText().contains("Harbour"));
        QVERIFY(!picker.alert());
        // A deletion the file does not take is told as well.
        QVERIFY(disk.fill(0));
        picker.deleteTheme(harbour);
        QVERIFY(tellsOf(QStringLiteral("was deleted")));
        disk.release();
    }

    void screenshots()
    {
        ThemeStore& store = freshStore();
        ThemePickerView picker(store);
        picker.resize(640, 560);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(saveScreenshot(&picker, QStringLiteral("themepicker-built-in.png")));

        const QList<QPair<QString, QColor>> custom = {{QStringLiteral("Ocean"), QColor(0x0b, 0x2a, 0x4a)},
                                                      {QStringLiteral("Paper"), QColor(0xf4, 0xee, 0xdc)},
                                                      {QStringLiteral("Forest at Night"), QColor(0x12, 0x2b, 0x1c)}};
        for (const auto& [name, background] : custom) {
            TerminalTheme theme = ThemePickerView::newThemeDraft(store);
            theme.name = name;
            const RgbComponents c = rgbComponents(background);
            theme.backgroundRed = c.red;
            theme.backgroundGreen = c.green;
            theme.backgroundBlue = c.blue;
            if (background.lightnessF() > 0.5)
                theme.foregroundRed = theme.foregroundGreen = theme.foregroundBlue = 0.15f;
            store.addCustomTheme(theme);
        }
        store.setSelectedThemeID(store.customThemes().first().idText());
        QTRY_VERIFY(picker.customRows().last()->isVisible() && picker.customRows().last()->height() > 0);
        auto* scroll = picker.findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Laid out again with the new rows at their full height.
        QTRY_COMPARE(picker.builtInRows().first()->height(), picker.builtInRows().first()->sizeHint().height());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(saveScreenshot(&picker, QStringLiteral("themepicker-custom.png")));

        // The dark appearance, as the application's dark palette gives it.
        QPalette dark;
        const QColor window(0x1e, 0x1e, 0x1e);
        dark.setColor(QPalette::Window, window);
        dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
        dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
        dark.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c));
        dark.setColor(QPalette::Button, window);
        dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
        dark.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
        picker.setPalette(dark);
        QVERIFY(saveScreenshot(&picker, QStringLiteral("themepicker-dark.png")));
    }
};

BRISVANE_TEST_MAIN(ThemePickerTest)
#include "tst_themepicker.moc"
