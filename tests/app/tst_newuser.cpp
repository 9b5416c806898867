// A new user's first run, in a real window under Xvfb: with an empty store,
// add the test server with a password through the sidebar's sheet, test it
// (host-key question, "Trust", "Connected"), save it, double-click it into
// a session that asks nothing more and use the shell; then the same with a key
// imported through "Import Key…". After the program is started again over
// the same folders, both rows connect without the question; deleting the
// password server takes its password out of the keyring, and neither the
// settings file nor the store ever holds a secret.
//
// The test starts itself again under xvfb-run, with the xcb platform, so
// the widgets get real focus, windows and mouse routing.

#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListView.h"
#include "connections/SidebarConnectionRow.h"
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "settings/SSHKeyImportSheet.h"
#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalWidget.h"
#include "widgets/SelectableTextView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <vector>
#include <unistd.h>

namespace {

constexpr const char* underXvfbVariable = "BRISVANE_NEWUSER_UNDER_XVFB";
constexpr int connectTimeoutMs = 20000;

// The visible message box of the application that offers the button.
QMessageBox* visibleQuestionWith(const QString& buttonText)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible())
            continue;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == buttonText)
                return box;
    }
    return nullptr;
}

QAbstractButton* buttonOf(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Clicks into the field, selects what it holds and types the text over it.
void typeInto(QWidget* sheet, const char* objectName, const QString& text)
{
    auto* field = sheet->findChild<QLineEdit*>(QLatin1String(objectName));
    QVERIFY2(field, objectName);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
}

void clickSegment(QWidget* sheet, const char* controlName, const QString& title)
{
    auto* control = sheet->findChild<QWidget*>(QLatin1String(controlName));
    QVERIFY2(control, controlName);
    for (QAbstractButton* segment : control->findChildren<QAbstractButton*>()) {
        if (segment->text() == title) {
            QTest::mouseClick(segment, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no segment ") + title));
}

// What a window manager does for a window that comes up or is clicked:
// Xvfb runs none.
bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class NewUserTest : public QObject
{
    Q_OBJECT

    SshdFixture m_sshd;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrisvaneApp> m_app;
    MainWindow* m_window = nullptr;

    // The program as it starts: the standard settings and store of this
    // test's private folders, its first window with the workspace open.
    void startProgram()
    {
        m_defaults = std::make_unique<UserDefaults>();
        m_app = std::make_unique<BrisvaneApp>(*m_defaults);
        QVERIFY(!m_app->start());
        QCOMPARE(m_app->mainWindows().size(), 1);
        m_window = m_app->mainWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->rootView(), 10000);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The last run's sessions are offered again; this user starts afresh.
        if (QMessageBox* restore = m_window->rootView()->restorePrompt()) {
            QTest::mouseClick(buttonOf(restore, QString::fromUtf8(RootView::skipButtonTitle)), Qt::LeftButton);
            QTRY_VERIFY(!m_window->rootView()->restorePrompt());
        }
    }

    void quitProgram()
    {
        m_window->close();
        QTRY_VERIFY_WITH_TIMEOUT(m_app->mainWindows().isEmpty(), 10000);
        m_window = nullptr;
        m_app.reset();
        m_defaults.reset();
    }

    ConnectionListView* sidebar() const { return m_window->rootView()->sidebar(); }
    SessionManagerViewModel& manager() const { return m_window->sessionManager(); }

    // Opens the sidebar's editor for a new server and fills in the server.
    ConnectionEditorSheet* newServerSheet(const QString& name)
    {
        QTest::mouseClick(sidebar()->newButton(), Qt::LeftButton);
        ConnectionEditorSheet* sheet = sidebar()->presentedEditor();
        if (!sheet)
            return nullptr;
        if (!QTest::qWaitForWindowExposed(sheet) || !activate(sheet))
            return nullptr;
        typeInto(sheet, "nameField", name);
        typeInto(sheet, "hostField", m_sshd.host());
        typeInto(sheet, "portField", QString::number(m_sshd.port()));
        typeInto(sheet, "usernameField", SshdFixture::username());
        return sheet;
    }

    // "Test Connection": the host-key question names the server's key,
    // "Trust", then "Connected".
    void testAndTrust(ConnectionEditorSheet* sheet)
    {
        auto* testButton = sheet->findChild<QPushButton*>(QStringLiteral("testButton"));
        QVERIFY(testButton);
        QTRY_VERIFY(testButton->isEnabled());
        QTest::mouseClick(testButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestionWith(QStringLiteral("Trust")), connectTimeoutMs);
        QMessageBox* question = visibleQuestionWith(QStringLiteral("Trust"));
        QCOMPARE(question, sheet->hostKeyQuestion());
        QVERIFY2(question->text().contains(m_sshd.hostKeyFingerprint())
                     || question->informativeText().contains(m_sshd.hostKeyFingerprint()),
                 qPrintable(question->text()));
        QTest::mouseClick(buttonOf(question, QStringLiteral("Trust")), Qt::LeftButton);
        auto* result = sheet->findChild<SelectableTextView*>(QStringLiteral("testResultLabel"));
        QVERIFY(result);
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("Connected"), connectTimeoutMs);
    }

    // Saves; returns the new profile.
    ConnectionProfilePtr save(ConnectionEditorSheet* sheet, int profilesBefore)
    {
        auto* saveButton = sheet->findChild<QPushButton*>(QStringLiteral("saveButton"));
        if (!saveButton || !saveButton->isEnabled())
            return nullptr;
        QTest::mouseClick(saveButton, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return !sidebar()->presentedEditor(); }, 10000))
            return nullptr;
        const QList<ConnectionProfilePtr> profiles = m_window->rootView()->allProfiles();
        return profiles.size() == profilesBefore + 1 ? profiles.last() : nullptr;
    }

    // Double-clicks the profile's row, answers a host-key question with
    // "Trust" when `expectQuestion`, and runs a command in the shell.
    void openRowAndUseShell(const ConnectionProfilePtr& profile, bool expectQuestion, const QString& screenshot)
    {
        const int sessionsBefore = int(manager().sessions().size());
        ConnectionListView::SidebarItem item;
        item.profileID = profile->id();
        QVERIFY(sidebar()->visibleItems().contains(item));
        SidebarConnectionRow* row = sidebar()->row(item);
        QVERIFY(row);
        QTreeWidget* list = sidebar()->list();
        const QPoint center = row->mapTo(list->viewport(), row->rect().center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, center);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, center);
        QTRY_COMPARE(int(manager().sessions().size()), sessionsBefore + 1);
        TerminalSession* session = manager().sessions().last();
        QCOMPARE(session->profile()->id(), profile->id());
        TerminalViewModel* viewModel = manager().viewModel(session->id());
        QVERIFY(viewModel);

        bool asked = false;
        QDeadlineTimer deadline(connectTimeoutMs);
        while (session->status() != SessionStatus::connected() && !deadline.hasExpired()) {
            if (QMessageBox* question = visibleQuestionWith(QStringLiteral("Trust"))) {
                asked = true;
                QVERIFY(question->text().contains(m_sshd.hostKeyFingerprint())
                        || question->informativeText().contains(m_sshd.hostKeyFingerprint()));
                QTest::mouseClick(buttonOf(question, QStringLiteral("Trust")), Qt::LeftButton);
            }
            QTest::qWait(20);
        }
        QCOMPARE(asked, expectQuestion);
        QCOMPARE(session->status(), SessionStatus::connected());

        // Typed into the terminal the user sees.
        TerminalNSView* surface = viewModel->terminalSurface();
        QVERIFY(surface);
        QTRY_VERIFY(surface->isVisible());
        QVERIFY(activate(m_window));
        QTest::mouseClick(surface, Qt::LeftButton);
        QTRY_VERIFY2(surface->hasFocus(),
                     qPrintable(QStringLiteral("focus on %1, active window %2")
                                    .arg(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) : QStringLiteral("none"))
                                    .arg(QApplication::activeWindow() ? QString::fromLatin1(QApplication::activeWindow()->metaObject()->className()) : QStringLiteral("none"))));
        // Typed once the shell has shown its prompt, as a person would.
        QTRY_VERIFY_WITH_TIMEOUT(surface->recentTerminalText(50).contains(QLatin1String("~$")), 10000);
        QTest::keyClicks(surface, QStringLiteral("echo ok_$((40+2))"));
        QTest::keyClick(surface, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(surface->recentTerminalText(50).contains(QStringLiteral("ok_42")), 10000);
        QVERIFY(!visibleQuestionWith(QStringLiteral("Trust")));
        if (!screenshot.isEmpty())
            QVERIFY(saveScreenshot(m_window, screenshot));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(underXvfbVariable))
            QSKIP("xvfb-run is not installed");
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        START_SSHD(m_sshd);
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_defaults.reset();
    }

    void newUserAddsServersAndConnects()
    {
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_window->rootView()->allProfiles().isEmpty());

        // A server with a password.
        ConnectionEditorSheet* sheet = newServerSheet(QStringLiteral("Test server"));
        QVERIFY(sheet);
        QCOMPARE(sheet->authType(), AuthType::password);
        typeInto(sheet, "passwordField", SshdFixture::password());
        testAndTrust(sheet);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(saveScreenshot(sheet, QStringLiteral("newuser-editor-tested.png")));
        const ConnectionProfilePtr passwordProfile = save(sheet, 0);
        QVERIFY(passwordProfile);
        QCOMPARE(passwordProfile->host(), m_sshd.host());
        const QString account = KeychainService::passwordAccount(passwordProfile->id());
        QVERIFY(account.startsWith(QLatin1String("com.brisvane.password.")));
        QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 1, 10000);

        // The key trusted in the test is kept: the first connection asks nothing.
        QVERIFY(passwordProfile->hostKeyTrusted());
        openRowAndUseShell(passwordProfile, false, QStringLiteral("newuser-password-shell.png"));
        if (QTest::currentTestFailed())
            return;

        // A server with an ed25519 key that has a passphrase, imported
        // through the sheet.
        const QString passphrase = QStringLiteral("a passphrase ");
        const SshdFixture::ClientKey key = m_sshd.makeClientKey(QStringLiteral("ed25519"), passphrase);
        QVERIFY(!key.privateKey.isEmpty());
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        sheet = newServerSheet(QStringLiteral("Key server"));
        QVERIFY(sheet);
        clickSegment(sheet, "authControl", QStringLiteral("SSH Key"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(sheet->authType(), AuthType::sshKey);
        auto* importButton = sheet->findChild<QPushButton*>(QStringLiteral("importKeyButton"));
        QVERIFY(importButton);
        QTRY_VERIFY(importButton->isVisible());
        QSignalSpy keysLoaded(sheet, &ConnectionEditorSheet::keysLoaded);
        QTest::mouseClick(importButton, Qt::LeftButton);
        SSHKeyImportSheet* importSheet = sheet->findChild<SSHKeyImportSheet*>();
        QVERIFY(importSheet);
        QVERIFY(QTest::qWaitForWindowExposed(importSheet));
        QVERIFY(activate(importSheet));
        typeInto(importSheet, "nameField", QStringLiteral("Test key"));
        typeInto(importSheet, "passphraseField", passphrase);
        QVERIFY(saveScreenshot(importSheet, QStringLiteral("newuser-import-key.png")));
        // Pasted, as the user would.
        QApplication::clipboard()->setText(QString::fromUtf8(key.privateKey));
        auto* pemEdit = importSheet->findChild<QPlainTextEdit*>(QStringLiteral("pemEdit"));
        QVERIFY(pemEdit);
        QTest::mouseClick(pemEdit->viewport(), Qt::LeftButton);
        QTest::keyClick(pemEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pemEdit->toPlainText().trimmed(), QString::fromUtf8(key.privateKey).trimmed());
        QPointer<SSHKeyImportSheet> watchedImport = importSheet;
        QTest::mouseClick(importSheet->findChild<QPushButton*>(QStringLiteral("importButton")), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(!watchedImport,
                                  qPrintable(watchedImport ? watchedImport->errorMessage().value_or(QStringLiteral("no error")) : QString()),
                                  10000);
        QTRY_VERIFY(keysLoaded.count() > 0);
        QCOMPARE(sheet->availableKeys().size(), 1);
        QCOMPARE(sheet->selectedKeyID(), std::optional<QUuid>(sheet->availableKeys().first().id()));
        testAndTrust(sheet);
        if (QTest::currentTestFailed())
            return;
        const ConnectionProfilePtr keyProfile = save(sheet, 1);
        QVERIFY(keyProfile);
        QCOMPARE(keyProfile->authType(), AuthType::sshKey);
        openRowAndUseShell(keyProfile, false, QStringLiteral("newuser-key-shell.png"));
        if (QTest::currentTestFailed())
            return;
        quitProgram();
        if (QTest::currentTestFailed())
            return;

        // The next start: both rows are there and connect without a question.
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_window->rootView()->allProfiles().size(), 2);
        openRowAndUseShell(passwordProfile, false, QString());
        if (QTest::currentTestFailed())
            return;
        openRowAndUseShell(keyProfile, false, QStringLiteral("newuser-reopened.png"));
        if (QTest::currentTestFailed())
            return;

        // Deleting the password server with the Delete key takes its
        // password out of the keyring.
        ConnectionListView::SidebarItem passwordRow;
        passwordRow.profileID = passwordProfile->id();
        SidebarConnectionRow* row = sidebar()->row(passwordRow);
        QVERIFY(row);
        QTreeWidget* list = sidebar()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row->mapTo(list->viewport(), row->rect().center()));
        QCOMPARE(sidebar()->selectedItems(), QList<ConnectionListView::SidebarItem>{passwordRow});
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(m_window->rootView()->allProfiles().size(), 1);
        QVERIFY(!sidebar()->visibleItems().contains(passwordRow));
        QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 0, 10000);
        quitProgram();
        if (QTest::currentTestFailed())
            return;

        // Neither the settings file nor the store holds a secret.
        for (const QString& path : {UserDefaults().filePath(), ObjectStore::defaultFilePath()}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray content = file.readAll();
            QVERIFY(!content.contains(SshdFixture::password().toUtf8()));
            QVERIFY(!content.contains(passphrase.trimmed().toUtf8()));
            QVERIFY(!content.contains(key.privateKey.mid(40, 40)));
        }
    }
};

int main(int argc, char* argv[])
{
    // Starts itself again inside a new X server, once.
    if (!qEnvironmentVariableIsSet(underXvfbVariable)) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (!xvfbRun.isEmpty()) {
            qputenv(underXvfbVariable, "1");
            qputenv("QT_QPA_PLATFORM", "xcb");
            const QByteArray program = QFile::encodeName(xvfbRun);
            std::vector<char*> arguments{const_cast<char*>(program.constData()), const_cast<char*>("-a"),
                                         const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x800x24")};
            for (int i = 0; i < argc; ++i)
                arguments.push_back(argv[i]);
            arguments.push_back(nullptr);
            execv(program.constData(), arguments.data());
            qunsetenv(underXvfbVariable); // could not start it: the test skips
            qunsetenv("QT_QPA_PLATFORM");
        }
    }
    TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisvane"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    NewUserTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newuser.moc"
