/*
 * Tests the add and edit sheet for snippets against a real store file from SnippetFixture, reading
 * saves back through a second store. The static rules, canSave and parsedTags, are checked on
 * their own and then through a live sheet, whose Save button must agree with them. Each sheet test
 * opens the sheet with openSheet over a shown owner, edits its fields and clicks Save. It then
 * checks the dialog's finished signal, the row in the file, or the alert raised once the fixture
 * makes saves fail. Failure tests then turn saves back on and do an unrelated add, so a failed
 * edit still held in the store would show up in the file.
 */
#include "SnippetFixture.h"

#include "snippets/AddEditSnippetView.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// Each test builds its own fixture and owner, so no sheet, store or file carries over from one
// test to the next.
class AddEditSnippetViewTest : public QObject
{
    Q_OBJECT

    static AddEditSnippetView* openSheet(SnippetFixture& f, QWidget& owner, const CommandSnippetPtr& snippet)
    {
        // The owner is sized and shown first so the sheet has a visible window to open over, and
        // the isVisible checks on its widgets can hold.
        owner.resize(700, 600);
        owner.show();
        auto* sheet = new AddEditSnippetView(f.store, snippet, &owner);
        // A closed sheet goes away through deferred delete, which the fixture's destructor flushes
        // at the end of each test.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so the test can keep driving the sheet while it
        // is up.
        sheet->open();
        return sheet;
    }

private Q_SLOTS:
    // Blanks are the tab and the Unicode space separators; line breaks are text.
    void canSave_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("both") << "Name" << "ls" << true;
        QTest::newRow("empty title") << "" << "ls" << false;
        QTest::newRow("empty command") << "Name" << "" << false;
        QTest::newRow("title of spaces and tabs") << " \t " << "ls" << false;
        QTest::newRow("command of spaces and tabs") << "Name" << "\t  \t" << false;
        QTest::newRow("no-break and ideographic spaces") << QString::fromUtf8("\u00a0\u3000") << "ls" << false;
        QTest::newRow("thin and em spaces") << "Name" << QString::fromUtf8("\u2009\u2003") << false;
        // Line breaks are not blanks, so a command made only of "\n\n" can still be saved.
        QTest::newRow("command of line breaks") << "Name" << "\n\n" << true;
        QTest::newRow("title of a line break") << "\n" << "ls" << true;
    }
    void canSave()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(bool, expected);
        // The rule is checked on its own first, then the same strings are typed into a new sheet,
        // whose Save button must follow the same rule.
        QCOMPARE(AddEditSnippetView::canSave(title, content), expected);

        SnippetFixture f;
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, nullptr);
        sheet->titleField()->setText(title);
        sheet->contentEditor()->setPlainText(content);
        QCOMPARE(sheet->saveButton()->isEnabled(), expected);
    }

    void parsedTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        // Pieces are trimmed and empty ones are dropped, but case is kept. " deploy ,rsync,,
        // ,Deploy," splits into " deploy ", "rsync", "", " ", "Deploy" and "", which leaves
        // deploy, rsync and Deploy.
        QTest::newRow("mixed") << " deploy ,rsync,, ,Deploy," << QStringList{"deploy", "rsync", "Deploy"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("commas and spaces") << " , ,, " << QStringList{};
        QTest::newRow("space inside stays") << "my tag, x" << QStringList{"my tag", "x"};
        QTest::newRow("repeats kept") << "a,a" << QStringList{"a", "a"};
        QTest::newRow("tab trimmed") << "\tops\t" << QStringList{"ops"};
    }
    void parsedTags()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        QCOMPARE(AddEditSnippetView::parsedTags(text), tags);
    }

    void createSavesTrimmedTitle()
    {
        SnippetFixture f;
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, nullptr);
        // With no snippet passed in, the sheet is a create sheet and carries the new-snippet
        // heading.
        QCOMPARE(sheet->sheetTitle()->text(), QString("New Snippet"));
        // The window's focus widget: set whether or not a window is active.
        QTRY_COMPARE(sheet->titleField()->window()->focusWidget(), sheet->titleField());
        sheet->titleField()->setText("  Deploy  ");
        sheet->contentEditor()->setPlainText("  rsync -avz ./dist {{user}}@{{host}}:/var/www/ {{user}}\n");
        sheet->tagsField()->setText("deploy, rsync");
        QVERIFY(sheet->placeholderNote()->isVisible());
        // {{user}} appears twice but is named once, in order of first appearance.
        QCOMPARE(sheet->placeholderNoteText()->text(),
                 QString("When inserted, you'll be prompted to fill in: user, host"));
        QVERIFY(saveScreenshot(sheet, QStringLiteral("snippet-editor-placeholders.png")));
        // The spy is set up before the click, so the single finished signal shows that a
        // successful save closed the sheet once.
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->saveButton()->click();
        QCOMPARE(finished.count(), 1);
        // The title is found trimmed as "Deploy", while the content comes back with its leading
        // spaces and its trailing line break intact.
        const CommandSnippetPtr saved = f.storedNamed("Deploy");
        QVERIFY(saved);
        QCOMPARE(saved->content(), QString("  rsync -avz ./dist {{user}}@{{host}}:/var/www/ {{user}}\n"));
        QCOMPARE(saved->tags(), (QStringList{"deploy", "rsync"}));
    }

    // The command is saved character for character: no-break spaces, line
    // and paragraph separators and carriage returns are not turned into
    // spaces or line feeds, whether the command is typed, edited or left as
    // it was stored.
    void commandIsSavedAsTyped_data()
    {
        QTest::addColumn<QString>("stored"); // empty: a new snippet
        QTest::addColumn<QString>("typed");  // typed at the end of the command
        QTest::addColumn<QString>("saved");
        const QString nbsp(QChar(0x00A0));
        const QString lineSeparator(QChar(0x2028));
        const QString paragraphSeparator(QChar(0x2029));
        QTest::newRow("typed no-break space")
            << QString() << QString("echo a" + nbsp + "b") << QString("echo a" + nbsp + "b");
        QTest::newRow("typed line separator")
            << QString() << QString("printf 'a" + lineSeparator + "b'") << QString("printf 'a" + lineSeparator + "b'");
        QTest::newRow("stored no-break space, untouched")
            << QString("ls" + nbsp + "-la") << QString() << QString("ls" + nbsp + "-la");
        QTest::newRow("stored no-break space, edited")
            << QString("ls" + nbsp + "-la") << QString(" /tmp") << QString("ls" + nbsp + "-la /tmp");
        QTest::newRow("stored separators, untouched")
            << QString("a" + lineSeparator + "b" + paragraphSeparator + "c") << QString()
            << QString("a" + lineSeparator + "b" + paragraphSeparator + "c");
        QTest::newRow("stored carriage returns, untouched")
            << QString("one\r\ntwo\rthree") << QString() << QString("one\r\ntwo\rthree");
        QTest::newRow("stored lines, edited")
            << QString("one\ntwo" + nbsp) << QString("!") << QString("one\ntwo" + nbsp + "!");
    }

    void commandIsSavedAsTyped()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        SnippetFixture f;
        // An empty stored value means a new snippet; otherwise the row is written through the
        // fixture before the sheet opens on it.
        const CommandSnippetPtr snippet = stored.isEmpty() ? nullptr : f.add("Exact", stored);
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, snippet);
        // Keys are sent only after the sheet is on screen.
        QTRY_VERIFY(sheet->isVisible());
        if (!snippet)
            sheet->titleField()->setText("Exact");
        if (!typed.isEmpty()) {
            // Typed text goes after whatever the editor already holds, so each edited row expects
            // stored plus typed.
            sheet->contentEditor()->moveCursor(QTextCursor::End);
            // Key by key, each carrying its character (keyClicks knows Latin-1 only).
            for (const QChar c : typed) {
                // Key_unknown with the character as event text makes the editor insert that text
                // as it stands.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(sheet->contentEditor(), &press);
                QApplication::sendEvent(sheet->contentEditor(), &release);
            }
        }
        // The sheet's own canSave reads its current fields and must allow the save before the
        // click.
        QVERIFY(sheet->canSave());
        sheet->saveButton()->click();
        const CommandSnippetPtr written = f.storedNamed("Exact");
        QVERIFY(written);
        QCOMPARE(written->content(), saved);
    }

    void placeholderNoteFollowsTheCommand()
    {
        SnippetFixture f;
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, nullptr);
        QVERIFY(!sheet->placeholderNote()->isVisible());
        // "{{}}" has no name and gives no placeholder, and the spaces inside " spaced name " are
        // part of the name.
        sheet->contentEditor()->setPlainText("{{}} {{ spaced name }}");
        QCOMPARE(sheet->detectedPlaceholders(), QStringList{" spaced name "});
        QVERIFY(sheet->placeholderNote()->isVisible());
        // With only the nameless token left, no placeholder is found and the note hides again.
        sheet->contentEditor()->setPlainText("{{}}");
        QVERIFY(!sheet->placeholderNote()->isVisible());
    }

    void editLoadsAndKeepsCountAndCreation()
    {
        SnippetFixture f;
        CommandSnippetPtr snippet = f.add("Sync", "rsync", {"deploy", "rsync"});
        // The usage count is now 1, and the edit must not reset it.
        f.store.recordUsage(snippet);
        const QDateTime created = snippet->createdAt();
        const QDateTime updated = snippet->updatedAt();
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, snippet);
        QCOMPARE(sheet->sheetTitle()->text(), QString("Edit Snippet"));
        QCOMPARE(sheet->titleField()->text(), QString("Sync"));
        QCOMPARE(sheet->tagsField()->text(), QString("deploy, rsync"));
        QCOMPARE(sheet->contentEditor()->toPlainText(), QString("rsync"));
        // The short wait lets the clock move, so updatedAt after the save can be strictly later
        // than before.
        QTest::qWait(5);
        sheet->saveButton()->click();
        // f.add returned the store's own object, so the save is seen on it directly.
        QCOMPARE(snippet->tags(), (QStringList{"deploy", "rsync"}));
        QCOMPARE(snippet->createdAt(), created);
        QVERIFY(snippet->updatedAt() > updated);
        // The count is read back from the file, not from memory.
        QCOMPARE(f.storedNamed("Sync")->usageCount(), 1);
    }

    // A failing store: the alert carries the store's text, which the store
    // no longer holds; the entries stay; Cancel puts the old values back,
    // so a later unrelated save does not write the failed edit.
    void failedEditIsRolledBack()
    {
        SnippetFixture f;
        CommandSnippetPtr snippet = f.add("Old", "echo old");
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, snippet);
        // Saves fail only after the snippet was added, so the row exists while its edit cannot be
        // written.
        f.failSaves(true);
        sheet->titleField()->setText("New");
        sheet->saveButton()->click();
        QMessageBox* alert = openAlert(sheet);
        QVERIFY(alert);
        QCOMPARE(alert->text(), AddEditSnippetView::notSavedTitle);
        QVERIFY(alert->informativeText().startsWith(SnippetsStore::saveErrorPrefix));
        QCOMPARE(sheet->saveError(), std::optional<QString>(alert->informativeText()));
        // The sheet took the error text over, so the store reports no error of its own.
        QVERIFY(!f.store.persistenceError());
        // The alert's first button only dismisses it; the sheet stays open with the unsaved entry.
        alert->buttons().first()->click();
        // The alert closes through the event loop, hence the retrying check.
        QTRY_VERIFY(!openAlert(sheet));
        QVERIFY(!sheet->saveError());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), QString("New"));

        // A second Save tries again, and fails again.
        sheet->saveButton()->click();
        QVERIFY(openAlert(sheet));
        openAlert(sheet)->buttons().first()->click();
        // Cancel on the sheet puts the old title back on the shared snippet object.
        sheet->cancelButton()->click();
        QCOMPARE(snippet->title(), QString("Old"));

        f.failSaves(false);
        // The unrelated add saves the whole store, so a failed edit still pending would now reach
        // the file as "New".
        QVERIFY(f.store.addSnippet("Unrelated", "true", {}));
        QVERIFY(f.storedNamed("Old"));
        QVERIFY(!f.storedNamed("New"));
    }

    void failedCreateLeavesNothing()
    {
        SnippetFixture f;
        QWidget owner;
        AddEditSnippetView* sheet = openSheet(f, owner, nullptr);
        f.failSaves(true);
        sheet->titleField()->setText("Never");
        sheet->contentEditor()->setPlainText("ls");
        sheet->saveButton()->click();
        QVERIFY(openAlert(sheet));
        QVERIFY(f.store.allSnippets().isEmpty());
        // Both the alert and the sheet are rejected, so nothing from this sheet is saved later.
        openAlert(sheet)->reject();
        sheet->reject();
        f.failSaves(false);
        QVERIFY(f.store.addSnippet("Other", "true", {}));
        // Only "Other" reaches the file; the failed "Never" left no row behind.
        QCOMPARE(f.stored().size(), 1);
    }
};

BRISVANE_TEST_MAIN(AddEditSnippetViewTest)
#include "tst_addeditsnippetview.moc"
