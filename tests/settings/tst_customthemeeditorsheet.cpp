// The custom theme editor: title and Save follow the name, the colour rows
// store what is picked (opacity only for the selection), the preview shows
// the background and the foreground, and nothing leaves the sheet but through Save.

#include "settings/CustomThemeEditorSheet.h"
#include "settings/ThemePreviewCard.h"

#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

namespace {

using Role = CustomThemeEditorSheet::ColorRole;

TerminalTheme sampleTheme()
{
    // Copies a built-in theme so every colour field starts from real values, then makes it a
    // custom theme with a fresh id; the font and cursor values set here are the ones saveAndCancel
    // checks come back unchanged after Save.
    TerminalTheme theme = TerminalTheme::builtInThemes().at(3);
    theme.id = QUuid::createUuid();
    theme.name = QStringLiteral("Harbour");
    theme.isBuiltIn = false;
    theme.fontName = QStringLiteral("DejaVu Sans Mono");
    theme.fontSize = 17;
    theme.cursorStyle = TerminalTheme::CursorStyle::underline;
    theme.cursorBlinks = false;
    return theme;
}

// The card's colour at a point away from its text and border.
QRgb cardPixel(ThemePreviewCard* card)
{
    // grab() renders the card as it stands, so the colour is read after the preview repaints; the
    // sampled point is 12 px in from the right edge at half height, and colorRows compares it with
    // the theme's background.
    return card->grab().toImage().pixel(card->width() - 12, card->height() / 2);
}

// How many pixels of the card's sample lines are of about the colour.
int inkCount(ThemePreviewCard* card, QRgb color)
{
    // A 4 px margin on every side is skipped. A pixel counts when each channel is within 23 of the
    // colour, so slightly blended text edges still count: for qRgb(255, 128, 0), a pixel of (240,
    // 140, 10) differs by 15, 12 and 10 and counts, while (230, 128, 0) differs by 25 in red and
    // does not.
    const QImage image = card->grab().toImage();
    int count = 0;
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 4; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(color)) < 24 && std::abs(qGreen(pixel) - qGreen(color)) < 24
                && std::abs(qBlue(pixel) - qBlue(color)) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

class CustomThemeEditorSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The title shows the name exactly as typed, blanks included, and falls back to "New Theme"
    // only for an empty name; Save needs at least one character that is not a blank.
    void titleAndSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("empty") << QString() << QStringLiteral("New Theme") << false;
        QTest::newRow("spaces") << QStringLiteral("   ") << QStringLiteral("   ") << false;
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t\t ") << QStringLiteral(" \t\t ") << false;
        QTest::newRow("word") << QStringLiteral("Ocean") << QStringLiteral("Ocean") << true;
        QTest::newRow("blanks around") << QStringLiteral(" Ocean\t") << QStringLiteral(" Ocean\t") << true;
    }

    void titleAndSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(bool, canSave);
        TerminalTheme draft = sampleTheme();
        // An empty name makes the sheet open as a new theme, so the title and the disabled Save
        // are checked before any typing.
        draft.name.clear();
        std::optional<TerminalTheme> saved;
        CustomThemeEditorSheet sheet(draft, [&](const TerminalTheme& theme) { saved = theme; });
        QCOMPARE(sheet.windowTitle(), QStringLiteral("New Theme"));
        auto* save = sheet.findChild<QPushButton*>(QStringLiteral("saveButton"));
        QVERIFY(!save->isEnabled());

        sheet.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(name);
        QCOMPARE(sheet.windowTitle(), title);
        QCOMPARE(sheet.canSave(), canSave);
        QCOMPARE(save->isEnabled(), canSave);
        // save() is called directly even when the button is disabled, so the sheet itself must
        // refuse a blank name, not only its button.
        sheet.save();
        QCOMPARE(saved.has_value(), canSave);
        // The saved name keeps its blanks as typed: the "blanks around" row hands on " Ocean\t"
        // unchanged.
        if (saved)
            QCOMPARE(saved->name, name);
    }

    void colorRows_data()
    {
        // The role goes through the data table as an int and is cast back to ColorRole in
        // colorRows.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("opacity");
        QTest::addColumn<QString>("button");
        QTest::newRow("background") << int(Role::background) << false << QStringLiteral("backgroundColorButton");
        QTest::newRow("foreground") << int(Role::foreground) << false << QStringLiteral("foregroundColorButton");
        QTest::newRow("cursor") << int(Role::cursor) << false << QStringLiteral("cursorColorButton");
        QTest::newRow("selection") << int(Role::selection) << true << QStringLiteral("selectionColorButton");
    }

    // Each row's picker offers opacity only for the selection, stores the
    // sRGB channels picked and, for the selection only, the opacity; the
    // background and the foreground change the preview.
    void colorRows()
    {
        QFETCH(int, role);
        QFETCH(bool, opacity);
        QFETCH(QString, button);
        const auto row = Role(role);
        const TerminalTheme original = sampleTheme();
        CustomThemeEditorSheet sheet(original, {});
        // A fixed size gives the preview card a known layout for cardPixel and inkCount.
        sheet.resize(440, 520);
        sheet.show();
        // Grabbing before the window is exposed could render a card that has not been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        ThemePreviewCard* card = sheet.previewCard();
        const QRgb cardBefore = cardPixel(card);
        QCOMPARE(cardBefore,
                 QColor::fromRgbF(original.backgroundRed, original.backgroundGreen, original.backgroundBlue).rgb());

        sheet.findChild<QPushButton*>(button)->click();
        QColorDialog* dialog = sheet.colorDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->testOption(QColorDialog::ShowAlphaChannel), opacity);
        // The picker opens on the row's current colour, alpha included.
        QCOMPARE(dialog->currentColor().rgba(), sheet.color(row).rgba());

        // What the picker hands back: half transparent orange.
        const QColor picked = QColor::fromRgbF(1.0, 0.5, 0.0, 0.5);
        dialog->setCurrentColor(picked);
        // accept is invoked by name through the meta-object, as a press on OK would, so the sheet
        // takes the colour through its normal path.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        // Polls until the sheet no longer reports a dialog, since that may happen only after the
        // event loop runs.
        QTRY_VERIFY(!sheet.colorDialog());

        const TerminalTheme draft = sheet.draft();
        TerminalTheme expected = original;
        // Member pointers pick the row's three channel fields; background is the default, so only
        // the other three roles reassign them.
        float TerminalTheme::*red = &TerminalTheme::backgroundRed;
        float TerminalTheme::*green = &TerminalTheme::backgroundGreen;
        float TerminalTheme::*blue = &TerminalTheme::backgroundBlue;
        if (row == Role::foreground) {
            red = &TerminalTheme::foregroundRed;
            green = &TerminalTheme::foregroundGreen;
            blue = &TerminalTheme::foregroundBlue;
        } else if (row == Role::cursor) {
            red = &TerminalTheme::cursorRed;
            green = &TerminalTheme::cursorGreen;
            blue = &TerminalTheme::cursorBlue;
        } else if (row == Role::selection) {
            red = &TerminalTheme::selectionRed;
            green = &TerminalTheme::selectionGreen;
            blue = &TerminalTheme::selectionBlue;
        }
        // Red 1.0 and blue 0.0 survive 8-bit rounding exactly; green 0.5 becomes 127.5 and rounds
        // to 128, so it is checked against 128/255 (about 0.50196) and then copied into expected.
        expected.*red = 1.0f;
        expected.*green = 0.5f;
        expected.*blue = 0.0f;
        // The dialog keeps 8 bits a channel: a half arrives as 128/255.
        if (opacity) {
            QCOMPARE(draft.selectionAlpha, 128 / 255.0f);
            expected.selectionAlpha = draft.selectionAlpha;
        }
        QCOMPARE(draft.*green, 128 / 255.0f);
        expected.*green = draft.*green;
        // Comparing the whole theme proves no other field moved; for the three rows without
        // opacity, expected keeps the original selectionAlpha, so the picked half alpha must not
        // have been stored.
        QCOMPARE(draft, expected);

        const QRgb cardAfter = cardPixel(card);
        // Only the background row repaints the sampled point, and it becomes opaque orange even
        // though the picked colour was half transparent.
        if (row == Role::background)
            QCOMPARE(cardAfter, qRgb(255, 128, 0));
        else
            QCOMPARE(cardAfter, cardBefore);
        // The output line is drawn in the foreground, as the terminal draws
        // it; cursor and selection are not drawn.
        if (row != Role::background)
            QCOMPARE(inkCount(card, qRgb(255, 128, 0)) > 0, row == Role::foreground);
    }

    // Cancel hands nothing on; Save hands on the draft with its id, font and
    // cursor fields as they came.
    void saveAndCancel()
    {
        const TerminalTheme original = sampleTheme();
        int calls = 0;
        TerminalTheme saved;
        {
            // The inner scope destroys the cancelled sheet before calls is checked, so the
            // callback cannot fire later on destruction.
            CustomThemeEditorSheet sheet(original, [&](const TerminalTheme&) { ++calls; });
            sheet.show();
            sheet.setColor(Role::background, Qt::red);
            sheet.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
        }
        QCOMPARE(calls, 0);

        CustomThemeEditorSheet sheet(original, [&](const TerminalTheme& theme) {
            ++calls;
            saved = theme;
        });
        sheet.show();
        // Pure green makes cursorGreen exactly 1.0 and cursorRed exactly 0.0, as the checks at the
        // end expect.
        sheet.setColor(Role::cursor, QColor(0, 255, 0));
        sheet.setColor(Role::selection, QColor::fromRgbF(0.25, 0.5, 0.75, 0.5));
        sheet.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Harbour at Dusk"));
        sheet.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QCOMPARE(calls, 1);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(saved.id, original.id);
        QCOMPARE(saved.fontName, original.fontName);
        QCOMPARE(saved.fontSize, original.fontSize);
        QCOMPARE(saved.cursorStyle, original.cursorStyle);
        QCOMPARE(saved.cursorBlinks, original.cursorBlinks);
        QCOMPARE(saved.isBuiltIn, false);
        QCOMPARE(saved.name, QStringLiteral("Harbour at Dusk"));
        QCOMPARE(saved.cursorGreen, 1.0f);
        QCOMPARE(saved.cursorRed, 0.0f);
        // Colours hold 16 bits a channel.
        QVERIFY(qAbs(saved.selectionBlue - 0.75f) < 1e-4f);
        QVERIFY(qAbs(saved.selectionAlpha - 0.5f) < 1e-4f);
    }

    void screenshot()
    {
        TerminalTheme theme = sampleTheme();
        theme.name = QStringLiteral("Harbour");
        // A background set by hand for the screenshot of an existing theme; the second sheet has a
        // blank name and shows the "New Theme" state.
        theme.backgroundRed = 0.05f;
        theme.backgroundGreen = 0.16f;
        theme.backgroundBlue = 0.29f;
        CustomThemeEditorSheet sheet(theme, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(saveScreenshot(&sheet, QStringLiteral("customthemeeditor.png")));

        TerminalTheme fresh = sampleTheme();
        fresh.name.clear();
        CustomThemeEditorSheet blank(fresh, {});
        blank.show();
        QVERIFY(QTest::qWaitForWindowExposed(&blank));
        QVERIFY(saveScreenshot(&blank, QStringLiteral("customthemeeditor-new.png")));
    }
};

BRISVANE_TEST_MAIN(CustomThemeEditorSheetTest)
#include "tst_customthemeeditorsheet.moc"
