/*
 * Drives the snippets manager view over the in-memory store of a SnippetFixture and checks what
 * its cards, filter field, empty state, sheets and alerts show. Most tests add snippets through
 * the fixture, build the view on `f.store`, and then act through the view's own buttons and
 * fields. Snippets added after the view exists still show up as cards, so the view follows the
 * store rather than a copy taken at construction. The tests that change the application palette
 * put the previous one back at the end, so later tests start from it.
 */
#include "SnippetFixture.h"

#include "snippets/AddEditSnippetView.h"
#include "snippets/ElidedLabel.h"
#include "snippets/SnippetCardView.h"
#include "snippets/SnippetsManagerView.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class SnippetsManagerTest : public QObject
{
    Q_OBJECT

    static SnippetCardView* cardNamed(SnippetsManagerView& view, const QString& title)
    {
        // Searches only the cards the view shows now, so a snippet hidden by the filter gives
        // null, and the first card wins when titles repeat.
        for (SnippetCardView* card : view.cards()) {
            if (card->snippet()->title() == title)
                return card;
        }
        // Null lets callers assert both that a card is present and that it is gone, including with
        // QTRY_VERIFY while a change settles.
        return nullptr;
    }

private Q_SLOTS:
    // The card's footer: chips, the placeholder count and the use count.
    void footer_data()
    {
        // The values of each newRow below must follow these columns in this order.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("uses");
        QTest::addColumn<bool>("hasFooter");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("placeholders");
        QTest::addColumn<QString>("used");
        QTest::newRow("two placeholders, used three times")
            << "ssh {{user}}@{{host}}" << QStringList{} << 3 << true << QStringList{} << "2 placeholders" << "Used 3×";
        // Placeholders are counted by distinct name, so "{{x}} {{x}}" gives 1; with no uses the
        // usage text is expected to be empty.
        QTest::newRow("one name twice is one placeholder")
            << "{{x}} {{x}}" << QStringList{} << 0 << true << QStringList{} << "1 placeholder" << "";
        // Six tags give four chips; "ls" has no placeholders, so the placeholder text is empty
        // while the footer still exists for the chips.
        QTest::newRow("six tags show the first four")
            << "ls" << QStringList{"a", "b", "c", "d", "e", "f"} << 1 << true << QStringList{"a", "b", "c", "d"} << ""
            << "Used 1×";
        // Without tags or placeholders there is no footer at all, and even five uses show no
        // count.
        QTest::newRow("neither tags nor placeholders: no footer, no count")
            << "ls" << QStringList{} << 5 << false << QStringList{} << "" << "";
    }
    void footer()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, tags);
        QFETCH(int, uses);
        QFETCH(bool, hasFooter);
        QFETCH(QStringList, chips);
        QFETCH(QString, placeholders);
        QFETCH(QString, used);
        SnippetFixture f;
        CommandSnippetPtr snippet = f.add("Card", content, tags);
        // Uses are recorded before the view is built, so the card reads the count when it is
        // created.
        for (int i = 0; i < uses; ++i)
            f.store.recordUsage(snippet);
        SnippetsManagerView view(f.store);
        SnippetCardView* card = cardNamed(view, "Card");
        QVERIFY(card);
        QCOMPARE(card->footer() != nullptr, hasFooter);
        QCOMPARE(card->chipTexts(), chips);
        // A missing label compares as an empty QString, so "" in the data covers both a missing
        // label and an empty one.
        QCOMPARE(card->placeholderLabel() ? card->placeholderLabel()->text() : QString(), placeholders);
        QCOMPARE(card->usageLabel() ? card->usageLabel()->text() : QString(), used);
    }

    void previewKeepsThreeLines()
    {
        QCOMPARE(SnippetCardView::previewText("a\nb\nc"), QString("a\nb\nc"));
        // Four lines are cut to the first three, and the ellipsis is appended to the third line
        // rather than put on a line of its own.
        QCOMPARE(SnippetCardView::previewText("a\nb\nc\nd"), QString("a\nb\nc…"));
    }

    void filterAndEmptyState()
    {
        SnippetFixture f;
        SnippetsManagerView view(f.store);
        // The view is sized and shown first because isVisible() is only true for widgets whose
        // window is shown.
        view.resize(600, 500);
        view.show();
        QVERIFY(view.emptyState()->isVisible());
        QCOMPARE(view.emptyState()->findChild<QLabel*>("emptyHint")->text(),
                 QString("Save frequently used commands as snippets.\nUse Ctrl+Shift+Space to insert them instantly."));
        // These snippets are added after the view was built; the count of 3 shows the view picked
        // them up from the store.
        f.add("Deploy", "rsync -avz ./dist {{user}}@{{host}}:/var/www/", {"deploy", "rsync", "prod"});
        f.add("Disk usage", "df -h");
        f.add("Tail logs", "journalctl -f -u {{unit}}", {"logs"});
        QCOMPARE(view.cards().size(), 3);
        QVERIFY(!view.emptyState()->isVisible());
        QVERIFY(saveScreenshot(&view, QStringLiteral("snippets-manager.png")));

        // "DEP" matches "Deploy" although the case differs, and only that card is left.
        view.filterField()->setText("DEP");
        QCOMPARE(view.cards().size(), 1);
        QVERIFY(view.clearButton()->isVisible());
        // A match never spans title and content.
        view.setSearchText("usagedf");
        QVERIFY(view.cards().isEmpty());
        QVERIFY(view.emptyState()->isVisible());
        // Three spaces are not trimmed to an empty search: they still filter out every card, and
        // the clear button stays.
        view.setSearchText("   ");
        QVERIFY(view.cards().isEmpty());
        QVERIFY(view.clearButton()->isVisible());
        // Clearing brings back all three cards.
        view.clearButton()->click();
        QCOMPARE(view.cards().size(), 3);
    }

    void addAndEditThroughSheets()
    {
        SnippetFixture f;
        SnippetsManagerView view(f.store);
        view.show();
        // On an empty store the button inside the empty state opens the add sheet.
        view.emptyAddButton()->click();
        AddEditSnippetView* sheet = view.addSheet();
        QVERIFY(sheet && !sheet->isEditing());
        sheet->titleField()->setText("Uptime");
        sheet->contentEditor()->setPlainText("uptime");
        sheet->saveButton()->click();
        // The sheet closes after the event loop runs, so the test polls until it is gone.
        QTRY_VERIFY(!view.addSheet());
        QCOMPARE(view.cards().size(), 1);

        view.addButton()->click();
        QVERIFY(view.addSheet());
        // Rejecting closes the sheet without saving anything.
        view.addSheet()->reject();
        QTRY_VERIFY(!view.addSheet());

        view.cards().first()->editButton()->click();
        sheet = view.editSheet();
        QVERIFY(sheet && sheet->isEditing());
        // The edit sheet's fields are filled in after it opens, so the title is polled.
        QTRY_COMPARE(sheet->titleField()->text(), QString("Uptime"));
        sheet->titleField()->setText("Load");
        sheet->saveButton()->click();
        QTRY_VERIFY(!view.editSheet());
        // Saving renames the existing card instead of adding another one.
        QTRY_VERIFY(cardNamed(view, "Load"));
    }

    void deleteSavesAtOnce()
    {
        SnippetFixture f;
        f.add("Gone", "true");
        f.add("Kept", "false");
        SnippetsManagerView view(f.store);
        view.show();
        // Delete asks for no confirmation: the card goes and the store is written at once.
        cardNamed(view, "Gone")->deleteButton()->click();
        QTRY_COMPARE(view.cards().size(), 1);
        // storedNamed checks what was written to the store, not just what the view shows.
        QVERIFY(!f.storedNamed("Gone"));
        QVERIFY(f.storedNamed("Kept"));
    }

    // A failed delete is undone at once: the card stays, the alert shows
    // the store's text, and a later unrelated save keeps the snippet.
    void failedDeleteIsRolledBack()
    {
        SnippetFixture f;
        f.add("Precious", "true");
        SnippetsManagerView view(f.store);
        view.show();
        // From here on every save of the store fails, so the delete cannot be written.
        f.failSaves(true);
        cardNamed(view, "Precious")->deleteButton()->click();
        QTRY_VERIFY(openAlert(&view));
        QMessageBox* alert = openAlert(&view);
        // The alert's title is the view's storage error title, and its informative text carries
        // the store's error, which begins with the store's save error prefix.
        QCOMPARE(alert->text(), SnippetsManagerView::storageErrorTitle);
        QVERIFY(alert->informativeText().startsWith(SnippetsStore::saveErrorPrefix));
        QTRY_VERIFY(cardNamed(view, "Precious"));
        alert->buttons().first()->click();
        QTRY_VERIFY(!openAlert(&view));
        // Dismissing the alert clears the store's persistence error.
        QVERIFY(!f.store.persistenceError());

        f.failSaves(false);
        // A successful save after the rollback would drop "Precious" from the file if the deletion
        // had stayed in memory; it is still stored.
        QVERIFY(f.store.addSnippet("Unrelated", "true", {}));
        QVERIFY(f.storedNamed("Precious"));
        QVERIFY(cardNamed(view, "Precious"));
    }

    // A switch from light to dark while the manager is open recolours it
    // all and keeps what the user typed.
    void followsALiveSwitchToDark()
    {
        // Kept so that the light palette can be restored at the end.
        const QPalette light = QApplication::palette();
        SnippetFixture f;
        f.add("Deploy", "rsync -avz ./dist {{user}}@{{host}}:/var/www/", {"deploy", "prod"});
        f.add("Disk usage", "df -h");
        SnippetsManagerView view(f.store);
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.filterField()->setFocus();
        // Typed through real key events so that the focus check after the palette switch means
        // something; "d" matches both snippets.
        QTest::keyClicks(view.filterField(), "d");
        QCOMPARE(view.cards().size(), 2);

        // A QPalette built from one colour derives its other roles from it; Base is then set apart
        // for the card fill.
        QPalette dark(QColor(0x2b, 0x2b, 0x2e));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
        QApplication::setPalette(dark);
        const auto background = [&] {
            // Samples a pixel 8 px above the bottom edge, in the middle, where the view's own
            // background shows and not a card.
            return view.grab().toImage().pixelColor(view.width() / 2, view.height() - 8);
        };
        // The view repaints only after the palette change has been delivered, so the colour is
        // polled.
        QTRY_COMPARE(background(), dark.color(QPalette::Window));
        QCOMPARE(view.cards().size(), 2);
        for (SnippetCardView* card : view.cards()) {
            QCOMPARE(card->fill(), dark.color(QPalette::Base));
            QCOMPARE(card->findChild<QLabel*>("cardTitle")->palette().color(QPalette::WindowText),
                     dark.color(QPalette::WindowText));
        }
        // Recolouring must not rebuild the filter field: the typed "d" and the focus both survive.
        QCOMPARE(view.searchText(), QString("d"));
        QVERIFY(view.filterField()->hasFocus());
        QVERIFY(saveScreenshot(&view, QStringLiteral("snippets-manager-dark.png")));

        // Restores the light palette and waits for the repaint, so the next test starts in light.
        QApplication::setPalette(light);
        QTRY_COMPARE(background(), light.color(QPalette::Window));
    }

    // A name of a hundred characters ends in "…": the card keeps the
    // window's width, and its buttons and use count stay in view.
    void longNameIsElided_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void longNameIsElided()
    {
        QFETCH(bool, dark);
        const QPalette light = QApplication::palette();
        // The dark palette is set before the view exists, so the view is built with it rather than
        // switched to it.
        if (dark) {
            QPalette palette(QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
            QApplication::setPalette(palette);
        }
        SnippetFixture f;
        const QString name = QStringLiteral("Restart every worker of the staging cluster, then follow their logs until every "
                                            "one of them reports that it is ready");
        // Ensures the name is long enough to need eliding at this width.
        QVERIFY(name.size() >= 100);
        CommandSnippetPtr snippet = f.add(name, "systemctl restart 'worker@*' && journalctl -f", {"ops", "staging"});
        f.store.recordUsage(snippet);
        f.add("Disk usage", "df -h");
        SnippetsManagerView view(f.store);
        // The settings window's width.
        view.resize(660, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SnippetCardView* card = cardNamed(view, name);
        QVERIFY(card);
        // The card gets its size when layout runs after the view is exposed, so this waits for a
        // non-zero width.
        QTRY_VERIFY(card->isVisible() && card->width() > 0);
        const auto inView = [&view](QWidget* widget) {
            // A widget counts as in view when it is visible and its whole rectangle, mapped to the
            // view's coordinates, lies inside the view.
            return widget->isVisible() && view.rect().contains(QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size()));
        };
        QVERIFY(inView(card));
        QVERIFY(inView(card->editButton()));
        QVERIFY(inView(card->deleteButton()));
        QVERIFY(card->usageLabel());
        QVERIFY(inView(card->usageLabel()));
        auto* title = card->findChild<ElidedLabel*>("cardTitle");
        QVERIFY(title);
        // text() keeps the whole name; only shownText() is cut to fit.
        QCOMPARE(title->text(), name);
        QVERIFY(title->shownText().endsWith(QChar(0x2026)));
        // The title must end left of the edit button, so the elided text never runs under the
        // buttons.
        QVERIFY(title->geometry().right() < card->editButton()->geometry().left());
        // A short name shows whole.
        auto* shortTitle = cardNamed(view, "Disk usage")->findChild<ElidedLabel*>("cardTitle");
        QCOMPARE(shortTitle->shownText(), QString("Disk usage"));
        QVERIFY(saveScreenshot(&view, dark ? QStringLiteral("snippets-manager-long-name-dark.png")
                                           : QStringLiteral("snippets-manager-long-name.png")));
        QApplication::setPalette(light);
    }

    // The storage alert waits while a sheet is open.
    void alertWaitsForSheets()
    {
        SnippetFixture f;
        SnippetsManagerView view(f.store);
        view.show();
        // Opens the add sheet directly, without a button click.
        view.showAddSheet();
        AddEditSnippetView* sheet = view.addSheet();
        QVERIFY(sheet);
        f.store.setPersistenceError(QStringLiteral("Snippets could not be loaded: disk gone"));
        // Gives the event loop time to raise an alert; none may show while the sheet is open.
        QTest::qWait(20);
        QVERIFY(!openAlert(&view));
        sheet->reject();
        // Once the sheet closes, the waiting alert shows with the store's message as its
        // informative text.
        QTRY_VERIFY(openAlert(&view));
        QCOMPARE(openAlert(&view)->informativeText(), QString("Snippets could not be loaded: disk gone"));
        openAlert(&view)->reject();
        // Rejecting the alert also clears the store's error.
        QTRY_VERIFY(!f.store.persistenceError());
    }
};

BRISVANE_TEST_MAIN(SnippetsManagerTest)
#include "tst_snippetsmanager.moc"
