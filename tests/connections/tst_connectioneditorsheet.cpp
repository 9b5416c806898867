/*
 * Exercises the connection editor sheet through its widgets and static helpers: port parsing, the
 * wording of test errors, when Save and Test are enabled, how a save reaches the profile store and
 * the keyring, the connection test against a real sshd, a closed port and a silent listener, and
 * the layout of long results and host keys. The helpers in the anonymous namespace type into
 * fields by object name, check that the form keeps every row and button whole, and drive a test
 * while answering its host-key question. Tests that need the Secret Service skip when it is
 * missing, and tests that need a server start their own.
 */
#include "EditorSheetFixture.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"

#include "support/KeyringFixture.h"
#include "support/ProfileStoreFiles.h"
#include "support/Screenshot.h"
#include "support/SilentTcpListener.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"
#include "widgets/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Every server field is filled under the fixed name "Test server"; an empty text leaves that field
// cleared, because typeInto deletes before typing.
void fillServer(ConnectionEditorSheet& sheet, const QString& host, const QString& port,
                const QString& user, const QString& password)
{
    typeInto(sheet, "nameField", QStringLiteral("Test server"));
    typeInto(sheet, "hostField", host);
    typeInto(sheet, "portField", port);
    typeInto(sheet, "usernameField", user);
    typeInto(sheet, "passwordField", password);
}

// Looks up a push button by object name; the result is null when no button of that name exists.
QPushButton* button(ConnectionEditorSheet& sheet, const char* name)
{
    return sheet.findChild<QPushButton*>(QLatin1String(name));
}

// Every row of the form at its full height (reached by scrolling where the
// sheet is short), each button whole and inside the sheet, and the test's
// result whole, no line of it wider than its box.
bool formStaysUsable(ConnectionEditorSheet& sheet, QString* problem)
{
    auto* area = sheet.findChild<QScrollArea*>(QStringLiteral("formArea"));
    // Without the form's scroll area none of the checks below can run, so its absence is reported
    // as the problem.
    if (!area) {
        *problem = QStringLiteral("no form area");
        return false;
    }
    for (const char* name : {"nameField", "hostField", "portField", "usernameField", "passwordField"}) {
        auto* field = sheet.findChild<QLineEdit*>(QLatin1String(name));
        // Only visible fields are checked; a field shorter than its size hint counts as squeezed.
        if (field->isVisible() && field->height() < field->sizeHint().height()) {
            *problem = QStringLiteral("%1 squeezed to %2 px").arg(QLatin1String(name)).arg(field->height());
            return false;
        }
    }
    QWidget* forget = button(sheet, "forgetHostKeyButton");
    // The Forget Host Key button must keep both its hinted height and width, because its text
    // would otherwise be cut.
    if (forget->isVisible() && (forget->height() < forget->sizeHint().height() || forget->width() < forget->sizeHint().width())) {
        *problem = QStringLiteral("Forget Host Key… squeezed");
        return false;
    }
    auto* key = sheet.findChild<SelectableTextView*>(QStringLiteral("hostKeyLabel"));
    auto* result = sheet.findChild<SelectableTextView*>(QStringLiteral("testResultLabel"));
    for (SelectableTextView* text : {key, result}) {
        if (!text->isVisible())
            continue;
        // heightForWidth gives the height the text needs at its current width; anything less hides
        // lines.
        if (text->height() < text->heightForWidth(text->width())) {
            *problem = QStringLiteral("%1 cut: %2 px of %3").arg(text->objectName()).arg(text->height()).arg(text->heightForWidth(text->width()));
            return false;
        }
        // The one extra pixel is allowed so that a line exactly as wide as the box still passes.
        if (text->document()->idealWidth() > text->viewport()->width() + 1) {
            *problem = text->objectName() + QStringLiteral(" has a line wider than its box");
            return false;
        }
    }
    for (const char* name : {"testButton", "cancelButton", "saveButton"}) {
        QPushButton* b = button(sheet, name);
        // The button's rectangle in sheet coordinates; for example, a button at (10, 400) sized
        // 80×30 needs the sheet to contain (10, 400) through (89, 429).
        const QRect area(b->mapTo(&sheet, QPoint(0, 0)), b->size());
        if (!b->isVisible() || !sheet.rect().contains(area) || b->width() < b->sizeHint().width()
            || b->height() < b->sizeHint().height()) {
            *problem = QStringLiteral("%1 not whole on the sheet").arg(QLatin1String(name));
            return false;
        }
    }
    // A scrolled-away row can be brought into view.
    area->ensureWidgetVisible(forget->isVisible() ? forget : sheet.findChild<QWidget*>(QStringLiteral("usernameField")));
    // The scroll from ensureWidgetVisible is processed before the target's position is measured.
    QCoreApplication::processEvents();
    // Picks the same target as the call above: the Forget button when shown, else the username
    // field.
    QWidget* target = forget->isVisible() ? forget : sheet.findChild<QWidget*>(QStringLiteral("usernameField"));
    const QRect shown(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
    // After scrolling, the whole target must lie inside the viewport, not just a part of it.
    if (!area->viewport()->rect().contains(shown)) {
        *problem = QStringLiteral("a row cannot be scrolled into view");
        return false;
    }
    return true;
}

// Runs the sheet's test; answers its host-key question with `trust`. Returns
// whether the question was asked and whether the server's log showed a
// sign-in attempt while it was open.
struct TestRun
{
    // Set once a visible host-key question has been seen.
    bool asked = false;
    // Set when the sshd log, read from the mark, shows a userauth-request while the question is
    // still unanswered.
    bool signInBeforeAnswer = false;
};

TestRun runTest(ConnectionEditorSheet& sheet, bool trust, SshdFixture* sshd = nullptr, int timeoutMs = 20000)
{
    TestRun run;
    // The log size at the start, so that only lines written during this run are searched; it is 0
    // when there is no sshd.
    const qint64 mark = sshd ? sshd->logSize() : 0;
    sheet.startConnectionTest();
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 20 ms until the test ends or the deadline passes; on timeout it returns whatever
    // it saw so far.
    while (sheet.isTesting() && !deadline.hasExpired()) {
        // A question box that exists but is hidden has already been answered, so only a visible
        // one is handled.
        if (QMessageBox* box = sheet.hostKeyQuestion(); box && box->isVisible()) {
            run.asked = true;
            QTest::qWait(300); // give a misbehaving client time to sign in early
            if (sshd && sshd->logText(mark).contains(QLatin1String("userauth-request")))
                run.signInBeforeAnswer = true;
            // Clicks the button whose text matches the answer; if none matches, the box stays up
            // and the loop keeps polling.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == (trust ? QLatin1String("Trust") : QLatin1String("Cancel")))
                    b->click();
            }
        }
        QTest::qWait(20);
    }
    return run;
}

} // namespace

class ConnectionEditorSheetTest : public QObject
{
    Q_OBJECT
private:
    ProfileStoreFiles m_files;
    // Logs why the Secret Service is missing, so the skip shows its reason in the output.
    bool needKeyring()
    {
        QString why;
        if (KeyringFixture::secretServiceAvailable(&why))
            return true;
        qWarning("%s", qPrintable(why));
        return false;
    }

private Q_SLOTS:
    void portEntry_data();
    void portEntry();
    void friendlyTestError_data();
    void friendlyTestError();
    void saveButtonNeedsEntries();
    void signatureChangeClearsTestResult();
    void newPasswordConnectionIsStored();
    void switchingToKeyDeletesStoredPassword();
    void failedSaveIsUndoneOnCancel();
    void testAgainstServer_data();
    void testAgainstServer();
    void testOfTrustedProfileAsksNothing();
    void storedHostKeyStaysOnOneLine_data();
    void storedHostKeyStaysOnOneLine();
    void sheetClosedDuringTest();
    void localShellTest();
    void keyboard();
};

// In these rows parsePort accepts a leading "+" but no blanks; "0" and "70000" parse and enable
// Save but fail the range check at save time, and 65535 is the highest port that is saved.
void ConnectionEditorSheetTest::portEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("parsed"); // -1: no port
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<bool>("saved");
    QTest::newRow("22") << QStringLiteral("22") << qint64(22) << true << true;
    QTest::newRow("+22") << QStringLiteral("+22") << qint64(22) << true << true;
    QTest::newRow("leading blank") << QStringLiteral(" 22") << qint64(-1) << false << false;
    QTest::newRow("trailing blank") << QStringLiteral("22 ") << qint64(-1) << false << false;
    QTest::newRow("empty") << QString() << qint64(-1) << false << false;
    QTest::newRow("2a") << QStringLiteral("2a") << qint64(-1) << false << false;
    QTest::newRow("lone sign") << QStringLiteral("+") << qint64(-1) << false << false;
    QTest::newRow("0") << QStringLiteral("0") << qint64(0) << true << false;
    QTest::newRow("70000") << QStringLiteral("70000") << qint64(70000) << true << false;
    QTest::newRow("65535") << QStringLiteral("65535") << qint64(65535) << true << true;
}

void ConnectionEditorSheetTest::portEntry()
{
    QFETCH(QString, text);
    QFETCH(qint64, parsed);
    QFETCH(bool, saveEnabled);
    QFETCH(bool, saved);

    const std::optional<qint64> port = ConnectionEditorSheet::parsePort(text);
    // value_or(-1) maps "no port" onto the column's -1.
    QCOMPARE(port.value_or(-1), parsed);

    // An edited profile with a stored password needs no typed one.
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("n"), QStringLiteral("h"), 22,
                                             QStringLiteral("u"), AuthType::password);
    profile->setKeychainPasswordTag(KeychainService::passwordAccount(profile->id()));
    // Counts calls to the save action; the lambda always returns true, since the count is above
    // zero after the increment.
    int saves = 0;
    ConnectionEditorSheet sheet(profile, [&saves](const ConnectionProfilePtr&) { return ++saves > 0; });
    typeInto(sheet, "portField", text);
    QCOMPARE(sheet.canSave(), saveEnabled);
    // Save and Test follow the same enable rule as canSave.
    QCOMPARE(button(sheet, "saveButton")->isEnabled(), saveEnabled);
    QCOMPARE(button(sheet, "testButton")->isEnabled(), saveEnabled);
    // Called even when Save is disabled, so a disabled save must not reach the action.
    sheet.saveConnection();
    QCOMPARE(saves, saved ? 1 : 0);
    // For example "70000": it parses and enables Save, but saveConnection shows the range error
    // and the profile keeps port 22.
    if (saveEnabled && !saved) {
        QCOMPARE(sheet.saveError().value_or(QString()), QStringLiteral("Enter a port between 1 and 65535."));
        QCOMPARE(profile->port(), qint64(22));
    }
    if (saved)
        QCOMPARE(profile->port(), parsed);
}

void ConnectionEditorSheetTest::friendlyTestError_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    // Rows: the "Connection failed: " prefix appears once; messages that mention authentication or
    // a password, in any case, get a fixed wording; a host-key mismatch passes unchanged.
    QTest::newRow("service failure keeps one prefix")
        << QStringLiteral("Connection failed: Connection refused") << QStringLiteral("Connection failed: Connection refused");
    QTest::newRow("own check gets the prefix")
        << QStringLiteral("Enter a port between 1 and 65535.")
        << QStringLiteral("Connection failed: Enter a port between 1 and 65535.");
    QTest::newRow("authentication")
        << QStringLiteral("Authentication failed — check credentials")
        << QStringLiteral("Authentication failed. Check the username and credentials.");
    QTest::newRow("password, any case")
        << QStringLiteral("Wrong PASSWORD") << QStringLiteral("Authentication failed. Check the username and credentials.");
    QTest::newRow("timeout") << QStringLiteral("Connection timed out") << QStringLiteral("Connection timed out after 10 seconds.");
    QTest::newRow("mismatch unchanged")
        << QStringLiteral("Host key mismatch. Received: SHA256:abc") << QStringLiteral("Host key mismatch. Received: SHA256:abc");
    QTest::newRow("keychain") << QStringLiteral("Keyring item not found")
                              << QStringLiteral("Connection failed: Keyring item not found");
}

void ConnectionEditorSheetTest::friendlyTestError()
{
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QCOMPARE(ConnectionEditorSheet::friendlyTestError(description), shown);
}

void ConnectionEditorSheetTest::saveButtonNeedsEntries()
{
    // A null profile makes a new connection, so Save reads "Add Connection".
    ConnectionEditorSheet sheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
    QPushButton* save = button(sheet, "saveButton");
    QCOMPARE(save->text(), QStringLiteral("Add Connection"));
    fillServer(sheet, QStringLiteral("h"), QStringLiteral("22"), QStringLiteral("u"), QString());
    QVERIFY(!save->isEnabled()); // a new password connection needs a password
    typeInto(sheet, "passwordField", QStringLiteral("x"));
    QVERIFY(save->isEnabled());
    typeInto(sheet, "nameField", QStringLiteral("   ")); // blanks count as a name
    QVERIFY(save->isEnabled());
    // Key sign-in with no key imported disables Save; the thisComputer destination needs no
    // credentials, and going back to a server resets sign-in to a password.
    sheet.setAuthType(AuthType::sshKey);
    QVERIFY(!save->isEnabled()); // no key imported
    sheet.setDestination(ConnectionEditorSheet::Destination::thisComputer);
    QVERIFY(save->isEnabled());
    sheet.setDestination(ConnectionEditorSheet::Destination::server);
    QCOMPARE(sheet.authType(), AuthType::password);
}

void ConnectionEditorSheetTest::signatureChangeClearsTestResult()
{
    ConnectionEditorSheet sheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
    // Port "0" makes the test fail at the port check without any network traffic.
    fillServer(sheet, QStringLiteral("h"), QStringLiteral("0"), QStringLiteral("u"), QStringLiteral("p"));
    QSignalSpy finished(&sheet, &ConnectionEditorSheet::testFinished);
    sheet.startConnectionTest();
    // QTRY waits, because testFinished may arrive only after the event loop runs.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(sheet.testResult()->message, QStringLiteral("Connection failed: Enter a port between 1 and 65535."));
    typeInto(sheet, "nameField", QStringLiteral("renamed"));
    // A new name alone keeps the test result.
    QVERIFY(sheet.testResult());
    typeInto(sheet, "hostField", QStringLiteral("other"));
    // A new host clears it, because the earlier result no longer applies to the new address.
    QVERIFY(!sheet.testResult());
}

void ConnectionEditorSheetTest::newPasswordConnectionIsStored()
{
    if (!needKeyring())
        QSKIP("no Secret Service");
    NewConnectionSheet entry(m_files);
    // The structured binding names the four members of NewConnectionSheet.
    auto& [store, keychain, model, sheet] = entry;
    // The blanks around the host and username are trimmed on save, but the password keeps its
    // blanks, as the checks below show.
    fillServer(sheet, QStringLiteral("  db.example  "), QStringLiteral("2222"), QStringLiteral(" alice "),
               QStringLiteral(" secret with blanks "));
    QSignalSpy saved(&sheet, &ConnectionEditorSheet::saveFinished);
    button(sheet, "saveButton")->click();
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));

    QCOMPARE(model.profiles().size(), 1);
    const ConnectionProfilePtr p = model.profiles().first();
    QCOMPARE(p->host(), QStringLiteral("db.example"));
    QCOMPARE(p->username(), QStringLiteral("alice"));
    QCOMPARE(p->port(), qint64(2222));
    // The expected keyring account: a fixed prefix plus the profile id as text, which must equal
    // the profile's password tag.
    const QString account = QStringLiteral("com.brisvane.password.") + uuidText(p->id());
    QCOMPARE(p->keychainPasswordTag().value_or(QString()), account);
    QVERIFY(!p->keychainKeyTag());
    QCOMPARE(KeyringFixture::secretToolCount(account, true), 1);
    // An immediately invoked lambda waits on the future, so the credential can be const.
    const SSHCredential credential = [&] {
        auto f = keychain.credential(*p);
        f.waitForFinished();
        return f.result();
    }();
    QVERIFY(credential.passwordPayload()->password->view() == QByteArrayView(" secret with blanks "));

    QVERIFY(model.deleteProfile(p));
    // Deleting the profile removes the keyring item asynchronously, hence the ten-second wait.
    QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 0, 10000);
}

void ConnectionEditorSheetTest::switchingToKeyDeletesStoredPassword()
{
    if (!needKeyring())
        QSKIP("no Secret Service");
    KeychainService keychain;
    QTemporaryDir keyDir;
    SSHKeyStore keys(keychain, keyDir.path());
    // A fresh ed25519 key is imported into a temporary key store, so the sheet has exactly one key
    // to choose.
    const QString pem = KeyringFixture::generatePrivateKey(keyDir.path(), {"-t", "ed25519"}, QString());
    QVERIFY(!pem.isEmpty());
    auto imported = keys.importKey(pem, QStringLiteral("work"), std::nullopt);
    imported.waitForFinished();
    const SSHKey key = imported.result();

    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("srv"), QStringLiteral("h"), 22,
                                             QStringLiteral("u"), AuthType::password);
    const QString account = KeychainService::passwordAccount(profile->id());
    // An old password is stored and tagged, so that switching to a key has something to delete.
    keychain.savePassword(QStringLiteral("old-password"), profile->id()).waitForFinished();
    profile->setKeychainPasswordTag(account);
    const auto store = m_files.freshStore({profile});
    // savingStore's action writes the store that holds this profile.
    ConnectionEditorSheet sheet(profile, savingStore(*store));
    sheet.setKeychain(&keychain);
    sheet.setKeyStore(&keys);
    QSignalSpy loaded(&sheet, &ConnectionEditorSheet::keysLoaded);
    sheet.show();
    // Keys load asynchronously once the sheet is shown; keysLoaded fires once.
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(sheet.selectedKeyID(), std::optional<QUuid>(key.id())); // first key chosen already
    sheet.setAuthType(AuthType::sshKey);
    sheet.saveConnection();
    // After the save the key tag holds the key id as text, the password tag is gone, and the
    // keyring item is removed asynchronously.
    QCOMPARE(profile->keychainKeyTag().value_or(QString()), uuidText(key.id()));
    QVERIFY(!profile->keychainPasswordTag());
    QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 0, 10000);
    // Removes the imported key from the keyring again.
    keys.deleteKey(key.id()).waitForFinished();
}

void ConnectionEditorSheetTest::failedSaveIsUndoneOnCancel()
{
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    ConnectionListModel model(store);
    auto edited = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("before"), QStringLiteral("h"), 22,
                                            QStringLiteral("u"), AuthType::local);
    // The profile is first saved while the store is writable, so "before" is on disk.
    QVERIFY(model.saveProfile(edited));

    // Query-only makes the store's save throw ObjectStoreError, which the action below catches and
    // turns into false.
    store.setQueryOnly(true);
    {
        ConnectionEditorSheet sheet(edited, [&model](const ConnectionProfilePtr&) {
            try {
                model.objectStore()->save();
                return true;
            } catch (const ObjectStoreError&) {
                return false;
            }
        });
        typeInto(sheet, "nameField", QStringLiteral("after"));
        sheet.saveConnection();
        QCOMPARE(sheet.saveError().value_or(QString()),
                 QStringLiteral("The workspace could not save this connection. Your entries are still here; "
                                "check available disk space and try again."));
        // A failed save keeps the sheet open with its error, and its result stays Rejected.
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        // Cancel must roll back the in-memory rename, checked once the store is writable again.
        button(sheet, "cancelButton")->click();
    }
    {
        // A new draft is put into the store when the save is tried; Cancel must take it out again.
        ConnectionEditorSheet sheet(nullptr, [&model](const ConnectionProfilePtr& p) { return model.saveProfile(p); });
        sheet.setDestination(ConnectionEditorSheet::Destination::thisComputer);
        typeInto(sheet, "nameField", QStringLiteral("draft"));
        sheet.saveConnection();
        QVERIFY(sheet.saveError());
        QVERIFY(sheet.newDraft());
        QVERIFY(store.contains(sheet.newDraft()));
        button(sheet, "cancelButton")->click();
        QVERIFY(!store.contains(sheet.newDraft()));
    }
    store.setQueryOnly(false);
    QCOMPARE(edited->name(), QStringLiteral("before"));

    // The next unrelated save writes neither change.
    QVERIFY(model.saveProfile(ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("other"),
                                                        QStringLiteral("h"), 22, QStringLiteral("u"),
                                                        AuthType::password)));
    // Reopening the file shows what was actually written, apart from the in-memory objects.
    ObjectStore reopened(store.filePath(), ProfileStoreFiles::schema());
    reopened.open();
    QStringList names;
    for (const ConnectionProfilePtr& p : reopened.fetch<ConnectionProfile>({{QStringLiteral("name"), true}}))
        names.append(p->name());
    // Only these two names shows that neither "after" nor the draft reached the file.
    QCOMPARE(names, (QStringList{"before", "other"}));
}

void ConnectionEditorSheetTest::testAgainstServer_data()
{
    QTest::addColumn<QString>("target"); // sshd, closed, silent
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("trust");
    // "prefix:" rows compare only the start, because a closed port's exact error text varies.
    QTest::addColumn<QString>("expected"); // "" for success; "prefix:" for a prefix
    QTest::newRow("right password, trusted") << "sshd" << SshdFixture::password() << true << QString();
    QTest::newRow("wrong password")
        << "sshd" << QStringLiteral("wrong") << true
        << QStringLiteral("Authentication failed. Check the username and credentials.");
    QTest::newRow("host key refused") << "sshd" << SshdFixture::password() << false
                                      << QStringLiteral("prefix:Connection failed: Unknown host key for 127.0.0.1");
    QTest::newRow("closed port") << "closed" << QStringLiteral("x") << true
                                 << QStringLiteral("prefix:Connection failed: ");
    QTest::newRow("silent listener") << "silent" << QStringLiteral("x") << true
                                     << QStringLiteral("Connection timed out after 2 seconds.");
}

void ConnectionEditorSheetTest::testAgainstServer()
{
    QFETCH(QString, target);
    QFETCH(QString, password);
    QFETCH(bool, trust);
    QFETCH(QString, expected);

    SshdFixture sshd;
    SilentTcpListener silent;
    quint16 port = 0;
    // The port comes from a real sshd, a port with nothing listening, or a listener that never
    // answers.
    if (target == QLatin1String("sshd")) {
        START_SSHD(sshd);
        port = sshd.port();
    } else if (target == QLatin1String("closed")) {
        port = SshdFixture::closedPort();
    } else {
        port = silent.start();
        QVERIFY(port != 0);
    }

    ConnectionEditorSheet sheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
    // Short where the timeout is what is tried; a real server gets time for
    // sign-in on a busy machine.
    sheet.setTestTimeoutSeconds(target == QLatin1String("silent") ? 2 : 15);
    sheet.show();
    // The host has blanks around it and the username a trailing blank; the test must trim both as
    // a save does.
    fillServer(sheet, QStringLiteral(" 127.0.0.1 "), QString::number(port), SshdFixture::username() + QLatin1Char(' '),
               password);
    const TestRun run = runTest(sheet, trust, target == QLatin1String("sshd") ? &sshd : nullptr);
    QVERIFY(!sheet.isTesting());
    QVERIFY(sheet.testResult());
    // Only a real sshd gets far enough to ask about its host key.
    QCOMPARE(run.asked, target == QLatin1String("sshd"));
    // No sign-in attempt may reach the server while its key is still unconfirmed.
    QVERIFY(!run.signInBeforeAnswer);
    if (expected.isEmpty()) {
        QVERIFY2(sheet.testResult()->success, qPrintable(sheet.testResult()->message));
        QVERIFY(sheet.findChild<SelectableTextView*>(QStringLiteral("testResultLabel"))->text().contains(QLatin1String("Connected")));
        // Nothing of the test is kept: the sheet has no profile and no session.
        QVERIFY(!sheet.newDraft());
    } else if (expected.startsWith(QLatin1String("prefix:"))) {
        // mid(7) drops the seven characters of "prefix:".
        const QString prefix = expected.mid(7);
        QVERIFY2(sheet.testResult()->message.startsWith(prefix), qPrintable(sheet.testResult()->message));
        // The rest must not repeat the prefix, which checks the one-prefix rule on live errors.
        QVERIFY2(!sheet.testResult()->message.mid(prefix.size()).contains(QLatin1String("Connection failed: ")),
                 qPrintable(sheet.testResult()->message));
    } else {
        QCOMPARE(sheet.testResult()->message, expected);
    }
    if (QLatin1String(QTest::currentDataTag()) == QLatin1String("wrong password"))
        QVERIFY(saveScreenshot(&sheet, QStringLiteral("connection-test-failed.png")));
    // With the key refused, the server never sees any authentication at all.
    if (target == QLatin1String("sshd") && !trust)
        QVERIFY(!sshd.logText().contains(QLatin1String("userauth-request")));
}

void ConnectionEditorSheetTest::testOfTrustedProfileAsksNothing()
{
    SshdFixture sshd;
    START_SSHD(sshd);
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("trusted"), sshd.host(), sshd.port(),
                                             SshdFixture::username(), AuthType::password);
    // The stored fingerprint is marked trusted, so the test has nothing to ask.
    profile->setHostKeyFingerprint(sshd.hostKeyFingerprint());
    profile->setHostKeyTrusted(true);
    ConnectionEditorSheet sheet(profile, [](const ConnectionProfilePtr&) { return true; });
    sheet.show();
    typeInto(sheet, "passwordField", SshdFixture::password());
    // With trust false, any question would be refused, and the check on asked would catch it.
    TestRun run = runTest(sheet, false, &sshd);
    QVERIFY(!run.asked);
    QVERIFY2(sheet.testResult() && sheet.testResult()->success, qPrintable(sheet.testResult()->message));

    // A changed host key fails with the service's own words, naming the
    // button that is right here in the sheet.
    QString error;
    // The sshd gets a new host key, so the stored fingerprint no longer matches.
    QVERIFY2(sshd.swapHostKey(&error), qPrintable(error));
    const int heightBefore = sheet.height();
    run = runTest(sheet, false, &sshd);
    QVERIFY(!run.asked);
    const QString message = sheet.testResult()->message;
    QVERIFY2(message.startsWith(QLatin1String("Host key mismatch. Received: ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("choose Forget Host Key… above")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("Edit Connection")), qPrintable(message));
    // The message names the key the server now presents.
    QVERIFY(message.contains(sshd.hostKeyFingerprint()));
    // The failed test leaves the stored fingerprint in place.
    QCOMPARE(profile->hostKeyFingerprint().value_or(QString()).isEmpty(), false);
    QCOMPARE(sheet.findChild<SelectableTextView*>(QStringLiteral("testResultLabel"))->text(), message);

    // The long result: the sheet grows (within the screen) rather than
    // squeeze the form; made short again, the form scrolls.
    QVERIFY(sheet.height() >= heightBefore);
    QVERIFY(sheet.height() <= sheet.screen()->availableGeometry().height());
    QTest::qWait(50);
    QString problem;
    QVERIFY2(formStaysUsable(sheet, &problem), qPrintable(problem));
    QVERIFY(saveScreenshot(&sheet, QStringLiteral("edit-connection-key-changed-large.png")));
    // Shrunk to its minimum size, the sheet must keep every row usable by scrolling.
    sheet.resize(sheet.minimumWidth(), sheet.minimumHeight());
    QTest::qWait(50);
    QVERIFY2(formStaysUsable(sheet, &problem), qPrintable(problem));
    QVERIFY(saveScreenshot(&sheet, QStringLiteral("edit-connection-key-changed-small.png")));
}

void ConnectionEditorSheetTest::storedHostKeyStaysOnOneLine_data()
{
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<int>("width");
    // Base64 of a SHA-256 digest: 43 characters of letters, digits, + and /;
    // one heavy with wide capitals as well.
    const QString wide = QStringLiteral("SHA256:MwWmQ0HbGdOUK8NwDmAqVxRkZpCyHsTgBeMWQOmDw4A");
    const QString typical = QStringLiteral("SHA256:q3Vx/Lm+8Wd0pZr5KfT2hNcQy7BsUeGa1oJiXv4MbYk");
    // Each fingerprint is tried at width 0, meaning the sheet's minimum size, and at 900 px.
    for (int width : {0, 900}) {
        const QByteArray size = width ? "large" : "smallest";
        QTest::addRow("typical key, %s", size.constData()) << typical << width;
        QTest::addRow("wide key, %s", size.constData()) << wide << width;
    }
}

// The key a connection trusts shows whole on one line, however narrow the
// sheet may be made: a fingerprint broken anywhere reads as two keys.
void ConnectionEditorSheetTest::storedHostKeyStaysOnOneLine()
{
    QFETCH(QString, fingerprint);
    QFETCH(int, width);
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("web"), QStringLiteral("127.0.0.1"),
                                             22, QStringLiteral("deploy"), AuthType::password);
    profile->trustHostKey(fingerprint);
    ConnectionEditorSheet sheet(profile, [](const ConnectionProfilePtr&) { return true; });
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Width 0 means the minimum width and height; otherwise the sheet is 900×700.
    sheet.resize(width ? width : sheet.minimumWidth(), width ? 700 : sheet.minimumHeight());
    QTest::qWait(50);
    auto* key = sheet.findChild<SelectableTextView*>(QStringLiteral("hostKeyLabel"));
    QVERIFY(key && key->isVisibleTo(&sheet));
    QCOMPARE(key->text(), fingerprint);
    // The fingerprint is laid out again in a separate document with the label's font, no margin
    // and the label's viewport width, to see how it would wrap there.
    QTextDocument shown;
    shown.setDocumentMargin(0);
    shown.setDefaultFont(key->font());
    shown.setPlainText(fingerprint);
    shown.setTextWidth(key->viewport()->width());
    // One block shorter than two line spacings means a single line; with a 17 px spacing, for
    // example, the block must be under 34 px.
    QVERIFY2(shown.blockCount() == 1 && shown.documentLayout()->blockBoundingRect(shown.firstBlock()).height()
                 < 2 * key->fontMetrics().lineSpacing(),
             qPrintable(QStringLiteral("%1 px for the key, %2 px wide").arg(key->viewport()->width())
                            .arg(key->sizeHint().width())));
    // And all of it within what the form shows.
    QWidget* shownArea = sheet.findChild<QScrollArea*>(QStringLiteral("formArea"))->viewport();
    // The key's right edge, mapped into the form's viewport, must not pass that viewport's width.
    QVERIFY(key->mapTo(shownArea, QPoint(key->width(), 0)).x() <= shownArea->width());
    QString problem;
    QVERIFY2(formStaysUsable(sheet, &problem), qPrintable(problem));
    // Screenshots are taken only for the fingerprint that contains "/", the typical one.
    if (fingerprint.contains(QLatin1Char('/')))
        QVERIFY(saveScreenshot(&sheet, width ? QStringLiteral("edit-connection-stored-key-large.png")
                                             : QStringLiteral("edit-connection-stored-key-small.png")));
}

void ConnectionEditorSheetTest::sheetClosedDuringTest()
{
    // Closing the sheet while a test waits on a server leaves nothing behind
    // that later calls into it.
    SilentTcpListener silent;
    const quint16 port = silent.start();
    QVERIFY(port != 0);
    auto* sheet = new ConnectionEditorSheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
    // A one-second timeout that will expire after the sheet is deleted.
    sheet->setTestTimeoutSeconds(1);
    sheet->show();
    fillServer(*sheet, QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("u"), QStringLiteral("p"));
    sheet->startConnectionTest();
    QVERIFY(sheet->isTesting());
    QTest::qWait(100);
    delete sheet;
    // Waits past that timeout, so any late callback into the deleted sheet would run within the
    // test.
    QTest::qWait(1800);
}

void ConnectionEditorSheetTest::localShellTest()
{
    // User defaults in a file of the test's own, apart from the user's real settings.
    UserDefaults defaults(m_files.filePath(QStringLiteral("local.conf")));
    ConnectionEditorSheet sheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
    sheet.setUserDefaults(&defaults);
    sheet.show();
    sheet.setDestination(ConnectionEditorSheet::Destination::thisComputer);
    typeInto(sheet, "nameField", QStringLiteral("Shell"));
    // Spawned directly: nothing to test.
    sheet.setLocalShellSupported(true);
    QVERIFY(!button(sheet, "testButton")->isVisible());
    // Signing in to this computer needs the setup first.
    sheet.setLocalShellSupported(false);
    QVERIFY(button(sheet, "testButton")->isVisible());
    QSignalSpy finished(&sheet, &ConnectionEditorSheet::testFinished);
    button(sheet, "testButton")->click();
    // The failure is reported through testFinished, like a network test.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(sheet.testResult()->message,
             QStringLiteral("Connection failed: Configure Local Terminal before testing this connection."));
}

void ConnectionEditorSheetTest::keyboard()
{
    int saves = 0;
    ConnectionEditorSheet sheet(nullptr, [&saves](const ConnectionProfilePtr&) { return ++saves > 0; });
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    sheet.setDestination(ConnectionEditorSheet::Destination::thisComputer);
    auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("nameField"));
    name->setFocus();
    // Return on the name field triggers Save, as the next steps show.
    QTest::keyClick(name, Qt::Key_Return); // Save is disabled: nothing happens
    QCOMPARE(saves, 0);
    QVERIFY(sheet.isVisible());
    QTest::keyClicks(name, QStringLiteral("Shell"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(saves, 1);
    // A successful save closes the sheet.
    QVERIFY(!sheet.isVisible());
    // A draft for this computer gets host "localhost" and port 0.
    QCOMPARE(sheet.newDraft()->host(), QStringLiteral("localhost"));
    QCOMPARE(sheet.newDraft()->port(), qint64(0));

    ConnectionEditorSheet escaped(nullptr, [&saves](const ConnectionProfilePtr&) { return ++saves > 0; });
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    QVERIFY(!escaped.isVisible());
    // Escape rejects the sheet without calling the save action, so the count stays at 1.
    QCOMPARE(escaped.result(), int(QDialog::Rejected));
    QCOMPARE(saves, 1);
}

BRISVANE_TEST_MAIN(ConnectionEditorSheetTest)
#include "tst_connectioneditorsheet.moc"
