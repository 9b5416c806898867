// A new user's way through the connection views, against a real sshd and the
// real keyring: add a server with a password, test it (host-key question,
// then "Connected"), save, open it from the sidebar, trust the host key in
// the session, open it again without a question, delete it.

#include "EditorSheetFixture.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/ConnectionListView.h"
#include "connections/SidebarConnectionRow.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include "support/KeyringFixture.h"
#include "support/ProfileStoreFiles.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The sidebar and the session manager over the store at `path`, wired as a
// window wires them.
struct Workspace
{
    ObjectStore store;
    SessionManagerViewModel manager;
    ConnectionListView sidebar;

    Workspace(const QString& path, UserDefaults& defaults, KeychainService& keychain, SSHKeyStore& keys)
        : store(path, ProfileStoreFiles::schema())
        , manager(defaults)
        , sidebar(opened(store))
    {
        manager.setObjectStore(&store);
        manager.setKeychain(&keychain);
        sidebar.setSessionManager(&manager);
        sidebar.setKeychain(&keychain);
        sidebar.setKeyStore(&keys);
        sidebar.setUserDefaults(&defaults);
    }

    static ObjectStore& opened(ObjectStore& store)
    {
        store.open();
        return store;
    }
};

} // namespace

class NewConnectionFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addTestSaveOpenDelete();
};

void NewConnectionFlowTest::addTestSaveOpenDelete()
{
    QString why;
    if (!KeyringFixture::secretServiceAvailable(&why))
        QSKIP(qPrintable(why));
    SshdFixture sshd;
    START_SSHD(sshd);
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Brisvane.sqlite"));
    KeychainService keychain;
    SSHKeyStore keys(keychain, dir.path());
    UserDefaults defaults(dir.filePath(QStringLiteral("Brisvane.conf")));

    QUuid profileID;
    {
        Workspace workspace(storePath, defaults, keychain, keys);
        SessionManagerViewModel& manager = workspace.manager;
        ConnectionListView& sidebar = workspace.sidebar;
        sidebar.show();

        // Add a server.
        QVERIFY(QTest::qWaitForWindowActive(&sidebar));
        QVERIFY(sidebar.findChild<QPushButton*>(QStringLiteral("addServerButton")));
        sidebar.findChild<QPushButton*>(QStringLiteral("addServerButton"))->click();
        ConnectionEditorSheet* sheet = sidebar.presentedEditor();
        QVERIFY(sheet);
        fillServerEntry(*sheet, QStringLiteral("Test sshd"), sshd);

        // Test it: the host-key question first, then "Connected".
        QSignalSpy tested(sheet, &ConnectionEditorSheet::testFinished);
        sheet->findChild<QPushButton*>(QStringLiteral("testButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->hostKeyQuestion() && sheet->hostKeyQuestion()->isVisible(), 15000);
        QCOMPARE(sheet->hostKeyQuestion()->windowTitle(), QStringLiteral("Verify Host Key"));
        for (QAbstractButton* b : sheet->hostKeyQuestion()->buttons()) {
            if (b->text() == QLatin1String("Trust"))
                b->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 20000);
        QVERIFY2(sheet->testResult()->success, qPrintable(sheet->testResult()->message));

        // Save: the password is in the keyring, nowhere else.
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar.presentedEditor(), 10000);
        QCOMPARE(sidebar.model()->profiles().size(), 1);
        const ConnectionProfilePtr profile = sidebar.model()->profiles().first();
        profileID = profile->id();
        // The key trusted in the test is the profile's now.
        QVERIFY(profile->hostKeyTrusted());
        QCOMPARE(profile->hostKeyFingerprint().value_or(QString()), sshd.hostKeyFingerprint());
        const QString account = QStringLiteral("com.brisvane.password.") + uuidText(profileID);
        QCOMPARE(KeyringFixture::secretToolCount(account, true), 1);
        // Without a session the keyboard is in the list, on the new server
        // (Return opens it), not in the search field.
        ConnectionListView::SidebarItem added;
        added.profileID = profileID;
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sidebar.list()));
        QCOMPARE(sidebar.selectedItems(), QList<ConnectionListView::SidebarItem>{added});
        QVERIFY(sidebar.list()->currentItem() && sidebar.list()->currentItem()->isSelected());

        // Open it: the session connects without asking again.
        ConnectionListView::SidebarItem item;
        item.profileID = profileID;
        sidebar.open({item});
        QCOMPARE(manager.sessions().size(), 1);
        TerminalSession* session = manager.sessions().first();
        TerminalViewModel* viewModel = manager.viewModel(session->id());
        QVERIFY(viewModel);
        viewModel->connectIfNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::connected(), 15000);
        QVERIFY(!viewModel->isShowingHostKeyTrust());
        QCOMPARE(sidebar.row(item)->status()->label(), QStringLiteral("Connected"));
        QTRY_VERIFY(profile->hostKeyTrusted());
        QCOMPARE(profile->hostKeyFingerprint().value_or(QString()), sshd.hostKeyFingerprint());
        manager.closeSession(session);
        QTRY_VERIFY(!sidebar.row(item)->status());
    }

    // Reopened: the row is there and connects without a question.
    {
        Workspace workspace(storePath, defaults, keychain, keys);
        SessionManagerViewModel& manager = workspace.manager;
        ConnectionListView& sidebar = workspace.sidebar;
        QCOMPARE(sidebar.model()->profiles().size(), 1);
        ConnectionListView::SidebarItem item;
        item.profileID = profileID;
        sidebar.open({item});
        TerminalSession* session = manager.sessions().first();
        TerminalViewModel* viewModel = manager.viewModel(session->id());
        viewModel->connectIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(session->status() == SessionStatus::connected() || viewModel->isShowingHostKeyTrust(),
                                 15000);
        QVERIFY(!viewModel->isShowingHostKeyTrust());
        manager.closeSession(session);

        // Delete: the password leaves the keyring too.
        const QString account = QStringLiteral("com.brisvane.password.") + uuidText(profileID);
        sidebar.setSelectedItems({item});
        sidebar.deleteSelection();
        QVERIFY(sidebar.model()->profiles().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 0, 10000);
    }

    // No secret in the store's file or the settings file.
    for (const QString& path : {storePath, defaults.filePath()}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            QVERIFY2(!file.readAll().contains(SshdFixture::password().toUtf8()), qPrintable(path));
    }
}

BRISVANE_TEST_MAIN(NewConnectionFlowTest)
#include "tst_newconnectionflow.moc"
