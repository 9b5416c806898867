#include "SnippetFixture.h"

#include "snippets/AddEditSnippetView.h"
#include "snippets/PaletteRowView.h"
#include "snippets/PlaceholderFillView.h"
#include "snippets/SnippetPaletteView.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

// The palette over a stand-in pane, with what it inserts collected.
class PaletteHost
{
public:
    explicit PaletteHost(SnippetsStore& store)
    {
        pane.resize(900, 600);
        store.setPaletteVisible(true);
        palette = new SnippetPaletteView(store, [this](const QString& text) { inserted.append(text); }, &pane);
        palette->setGeometry(pane.rect());
        pane.show();
        palette->show();
    }

    QString selectedTitle(SnippetsStore& store) const
    {
        for (const CommandSnippetPtr& s : store.allSnippets()) {
            if (palette->selectedID() && s->id() == *palette->selectedID())
                return s->title();
        }
        return QString();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(palette->searchField(), key, mods);
    }

    // Return on the highlighted snippet, which has placeholders: its sheet.
    PlaceholderFillView* openFillSheet()
    {
        key(Qt::Key_Return);
        PlaceholderFillView* sheet = palette->fillSheet();
        if (sheet && !QTest::qWaitFor([sheet] { return sheet->isVisible(); }, 2000))
            return nullptr;
        return sheet;
    }

    QWidget pane;
    SnippetPaletteView* palette = nullptr;
    QStringList inserted;
};

class SnippetPaletteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0 snippets";
        QTest::newRow("one") << 1 << "1 snippet";
        QTest::newRow("two") << 2 << "2 snippets";
    }
    void countText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(SnippetPaletteView::countText(count), text);
    }

    // What the card shows for a store and a query: the empty texts or the
    // list, and the count.
    void emptyTexts_data()
    {
        QTest::addColumn<bool>("withSnippet");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QString>("count");
        QTest::newRow("nothing saved") << false << "" << "No snippets saved yet" << true << "0 snippets";
        QTest::newRow("no match") << true << "kubectl" << "No results for \"kubectl\"" << false << "0 snippets";
        QTest::newRow("spaces are a query") << true << "  " << "No results for \"  \"" << false << "0 snippets";
        QTest::newRow("one listed") << true << "LIST" << QString() << false << "1 snippet";
    }
    void emptyTexts()
    {
        QFETCH(bool, withSnippet);
        QFETCH(QString, query);
        QFETCH(QString, message);
        QFETCH(bool, hint);
        QFETCH(QString, count);
        SnippetFixture f;
        if (withSnippet)
            f.add("List files", "ls -la");
        PaletteHost host(f.store);
        host.palette->setQuery(query);
        const bool empty = !message.isEmpty();
        QCOMPARE(host.palette->emptyState()->isVisible(), empty);
        QCOMPARE(host.palette->list()->isVisible(), !empty);
        if (empty) {
            QCOMPARE(host.palette->emptyMessageLabel()->text(), message);
            QCOMPARE(host.palette->emptyHintLabel()->isVisible(), hint);
            QVERIFY(!host.palette->selectedID());
        }
        QCOMPARE(host.palette->countLabel()->text(), count);
        QCOMPARE(host.palette->clearButton()->isVisible(), !query.isEmpty());
    }

    void typingFiltersAndArrowsWrap()
    {
        SnippetFixture f;
        f.add("Alpha", "echo alpha", {"first"});
        f.add("Beta", "echo beta", {"deploy"});
        f.add("Gamma", "echo gamma");
        PaletteHost host(f.store);
        QTest::qWait(200);
        QVERIFY(saveScreenshot(&host.pane, QStringLiteral("snippet-palette.png")));
        const QStringList order{f.store.allSnippets()[0]->title(), f.store.allSnippets()[1]->title(),
                                f.store.allSnippets()[2]->title()};
        // The window's focus widget: set whether or not a window is active.
        QTRY_COMPARE(host.palette->searchField()->window()->focusWidget(), host.palette->searchField());
        QCOMPARE(host.selectedTitle(f.store), order[0]);
        host.key(Qt::Key_Up);
        QCOMPARE(host.selectedTitle(f.store), order[2]);
        host.key(Qt::Key_Down);
        QCOMPARE(host.selectedTitle(f.store), order[0]);
        host.key(Qt::Key_Down);
        QCOMPARE(host.selectedTitle(f.store), order[1]);

        // A tag matches in any case; the first match is highlighted.
        QTest::keyClicks(host.palette->searchField(), "DEPL");
        QCOMPARE(host.palette->displayedSnippets().size(), 1);
        QCOMPARE(host.selectedTitle(f.store), QString("Beta"));
        QCOMPARE(host.palette->countLabel()->text(), QString("1 snippet"));
        // No match: no highlight, Return and the arrows do nothing and the
        // palette stays.
        QTest::keyClicks(host.palette->searchField(), "zzz");
        QVERIFY(!host.palette->selectedID());
        host.key(Qt::Key_Down);
        host.key(Qt::Key_Return);
        QVERIFY(!host.palette->selectedID());
        QVERIFY(f.store.isPaletteVisible());
        QVERIFY(host.inserted.isEmpty());
        // The clear button lists everything again, the first highlighted.
        host.palette->clearButton()->click();
        QCOMPARE(host.palette->query(), QString());
        QCOMPARE(host.selectedTitle(f.store), order[0]);
    }

    void returnInsertsAndCounts()
    {
        SnippetFixture f;
        f.add("List", "ls -la\n");
        f.add("Other", "uptime");
        PaletteHost host(f.store);
        QTest::keyClicks(host.palette->searchField(), "list");
        host.key(Qt::Key_Return);
        // The content exactly as stored, trailing line break included.
        QCOMPARE(host.inserted, QStringList{"ls -la\n"});
        QVERIFY(!f.store.isPaletteVisible());
        QCOMPARE(f.storedNamed("List")->usageCount(), 1);
        QCOMPARE(f.storedNamed("Other")->usageCount(), 0);
        // The used snippet now leads the list.
        QCOMPARE(f.store.allSnippets().first()->title(), QString("List"));
    }

    void escapeAndBackdropInsertNothing()
    {
        for (bool backdrop : {false, true}) {
            SnippetFixture f;
            f.add("List", "ls");
            PaletteHost host(f.store);
            if (backdrop)
                QTest::mouseClick(host.palette, Qt::LeftButton, {}, QPoint(10, 10));
            else
                host.key(Qt::Key_Escape);
            QVERIFY(!f.store.isPaletteVisible());
            QVERIFY(host.inserted.isEmpty());
            QCOMPARE(f.storedNamed("List")->usageCount(), 0);
        }
        // A click inside the card is no backdrop click.
        SnippetFixture f;
        PaletteHost host(f.store);
        QTest::mouseClick(host.palette, Qt::LeftButton, {}, host.palette->card()->geometry().topLeft() + QPoint(5, 5));
        QVERIFY(f.store.isPaletteVisible());
    }

    void clickAndHoverOnRows()
    {
        SnippetFixture f;
        f.add("One", "echo one");
        f.add("Two", "echo two");
        PaletteHost host(f.store);
        QListView* list = host.palette->list();
        const QModelIndex second = list->model()->index(1, 0);
        const QString content = second.data(PaletteRowView::contentRole).toString();
        QTest::mouseMove(list->viewport(), list->visualRect(second).center());
        QTRY_COMPARE(host.palette->selectedID(), second.data(PaletteRowView::idRole).toUuid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
        QCOMPARE(host.inserted, QStringList{content});
    }

    // The highlight follows the pointer only when it moves: a list that
    // scrolls or refills under a resting pointer keeps the keyboard's row, so
    // Return sends the snippet the keys chose.
    void restingPointerKeepsTheKeyboardsRow()
    {
        SnippetFixture f;
        for (int i = 0; i < 30; ++i)
            f.add(QStringLiteral("Snippet %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("echo %1").arg(i));
        const QList<CommandSnippetPtr> order = f.store.allSnippets();
        PaletteHost host(f.store);
        QListView* list = host.palette->list();
        QTRY_VERIFY(list->isVisible() && list->verticalScrollBar()->maximum() > 0);
        // A real move onto the third row highlights it.
        const QModelIndex third = list->model()->index(2, 0);
        QTest::mouseMove(list->viewport(), list->visualRect(third).center());
        QTRY_COMPARE(host.selectedTitle(f.store), order[2]->title());
        // The pointer rests there while Down walks one row a step, the list
        // scrolling beneath it.
        for (int step = 1; step <= 15; ++step) {
            host.key(Qt::Key_Down);
            QTest::qWait(5);
            QCOMPARE(host.selectedTitle(f.store), order[2 + step]->title());
        }
        QVERIFY(list->verticalScrollBar()->value() > 0);
        // A query highlights its first match, not the row under the pointer.
        QTest::keyClicks(host.palette->searchField(), "snippet 1");
        QTest::qWait(20);
        const CommandSnippetPtr firstMatch = host.palette->displayedSnippets().first();
        QCOMPARE(host.selectedTitle(f.store), firstMatch->title());
        host.key(Qt::Key_Return);
        QCOMPARE(host.inserted, QStringList{firstMatch->content()});
    }

    void placeholdersAreFilledFirst()
    {
        SnippetFixture f;
        f.add("Copy", "scp {{file}} {{host}}:{{file}}");
        PaletteHost host(f.store);
        PlaceholderFillView* sheet = host.openFillSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(f.store.allSnippets().first()->usageCount(), 0);
        QCOMPARE(sheet->names(), (QStringList{"file", "host"}));
        QVERIFY(!sheet->insertButton()->isEnabled());
        // Before any value: every token removed.
        QCOMPARE(sheet->preview()->text(), QString("scp  :"));

        QTest::keyClicks(sheet->field(0), "a.txt");
        QVERIFY(!sheet->insertButton()->isEnabled());
        QTest::keyClick(sheet->field(0), Qt::Key_Return);
        QCOMPARE(sheet->field(1)->window()->focusWidget(), sheet->field(1));
        // Spaces count as a value.
        QTest::keyClicks(sheet->field(1), " ");
        QVERIFY(sheet->insertButton()->isEnabled());
        QCOMPARE(sheet->preview()->text(), QString("scp a.txt  :a.txt"));
        sheet->field(1)->setText("web {{file}}");
        // One pass: a value holding another placeholder's token stays as typed.
        QCOMPARE(sheet->preview()->text(), QString("scp a.txt web {{file}}:a.txt"));
        QVERIFY(saveScreenshot(sheet, QStringLiteral("snippet-fill-sheet.png")));
        QTest::keyClick(sheet->field(1), Qt::Key_Return);
        QCOMPARE(host.inserted, QStringList{"scp a.txt web {{file}}:a.txt"});
        QVERIFY(!f.store.isPaletteVisible());
        QCOMPARE(f.storedNamed("Copy")->usageCount(), 1);
    }

    void fillSheetRules()
    {
        SnippetFixture f;
        f.add("Three", "{{a}}-{{b}}-{{ c }}-{{a}}");
        PaletteHost host(f.store);
        PlaceholderFillView* sheet = host.openFillSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->names(), (QStringList{"a", "b", " c "}));
        QCOMPARE(sheet->fieldLabel(2)->text(), QString(" c "));
        // Return in the first field moves on even when it is empty; in the
        // last with an earlier one empty it does nothing.
        QTest::keyClick(sheet->field(0), Qt::Key_Return);
        QTest::keyClicks(sheet->field(2), "z");
        QTest::keyClick(sheet->field(2), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QVERIFY(host.inserted.isEmpty());

        // Cancel: nothing sent or counted; the palette keeps its query and
        // highlight.
        const auto selected = host.palette->selectedID();
        sheet->cancelButton()->click();
        QTRY_VERIFY(!host.palette->fillSheet());
        QVERIFY(host.inserted.isEmpty());
        QVERIFY(f.store.isPaletteVisible());
        QCOMPARE(host.palette->selectedID(), selected);
        QCOMPARE(f.storedNamed("Three")->usageCount(), 0);

        // Shown again: empty values, the first field focused.
        sheet = host.openFillSheet();
        QVERIFY(sheet && sheet->isVisible());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sheet->field(i)->text(), QString());
        QCOMPARE(sheet->values().value("a"), QString());
        QVERIFY(!sheet->insertButton()->isEnabled());
        sheet->field(0)->setText("$HOME;\"x\"");
        sheet->field(1)->setText("b");
        sheet->field(2)->setText("c");
        sheet->insertButton()->click();
        QCOMPARE(host.inserted, QStringList{"$HOME;\"x\"-b-c-$HOME;\"x\""});
    }

    void newSnippetShowsInTheList()
    {
        SnippetFixture f;
        PaletteHost host(f.store);
        host.palette->newSnippetButton()->click();
        AddEditSnippetView* editor = host.palette->addSheet();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        editor->titleField()->setText("Made here");
        editor->contentEditor()->setPlainText("date");
        editor->saveButton()->click();
        QTRY_VERIFY(!host.palette->addSheet());
        QVERIFY(f.store.isPaletteVisible());
        QCOMPARE(host.palette->countLabel()->text(), QString("1 snippet"));
        // Listed, but nothing selects it: Down highlights the first row.
        QVERIFY(!host.palette->selectedID());
        host.key(Qt::Key_Down);
        QCOMPARE(host.selectedTitle(f.store), QString("Made here"));
    }
};

BRISVANE_TEST_MAIN(SnippetPaletteTest)
#include "tst_snippetpalette.moc"
