// Connection sheets closed while their key list is still loading: the list
// arrives later and must reach no destroyed sheet, and what the sheet
// promised (its reload) ends instead of hanging.

#include "connections/ConnectionEditorSheet.h"
#include "connections/LocalTerminalSetupSheet.h"
#include "model/KeychainService.h"
#include "model/SSHKey.h"
#include "model/SSHKeyStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A key store whose work can be held up: while held, each operation
// queued behind add() waits, as on a slow keyring.
class HeldKeyStore
{
public:
    HeldKeyStore(KeychainService& keychain, const QString& directory) : m_store(keychain, directory)
    {
        m_store.keys().waitForFinished(); // the file has been read
        // The connection is direct, so the handler runs on whichever thread emits keysChanged. It
        // signals m_held, then blocks that thread on m_gate until release() gives a permit or ten
        // seconds pass; every later emission blocks the same way.
        QObject::connect(&m_store, &SSHKeyStore::keysChanged, &m_store, [this](const QList<SSHKey>&) {
            m_held.release();
            m_gate.tryAcquire(1, 10000);
        }, Qt::DirectConnection);
    }
    // Frees a waiting handler before the members are destroyed, so a held store thread does not
    // sit out the full ten seconds.
    ~HeldKeyStore() { release(); }

    SSHKeyStore& store() { return m_store; }

    // Returns once the store's thread waits.
    bool hold()
    {
        m_store.add(SSHKey(QStringLiteral("held"), SSHKey::KeyType::ed25519, QStringLiteral("tag"), false));
        // True once the handler has started for the added key, meaning the store's thread is now
        // blocked; false if that takes more than ten seconds.
        return m_held.tryAcquire(1, 10000);
    }
    void release()
    {
        // Adds a permit only when none is pending, so calling release() from the test and again
        // from the destructor leaves at most one.
        if (m_gate.available() == 0)
            m_gate.release();
    }

private:
    SSHKeyStore m_store;
    QSemaphore m_held;
    QSemaphore m_gate;
};

// Builds an editor sheet for the kind "editor" and a setup sheet for any other kind, both wired to
// the same key store and settings. It stores in *reload a call that casts its argument back to
// that sheet's type, so reload must only be given the sheet returned here.
std::unique_ptr<QDialog> makeSheet(const QString& kind, SSHKeyStore& keys, UserDefaults& defaults,
                                   std::function<QFuture<void>(QDialog*)>* reload)
{
    if (kind == QLatin1String("editor")) {
        auto sheet = std::make_unique<ConnectionEditorSheet>(nullptr, [](const ConnectionProfilePtr&) { return true; });
        sheet->setKeyStore(&keys);
        sheet->setUserDefaults(&defaults);
        *reload = [](QDialog* dialog) { return static_cast<ConnectionEditorSheet*>(dialog)->reloadKeys(); };
        return sheet;
    }
    auto sheet = std::make_unique<LocalTerminalSetupSheet>([] {}, [] {});
    sheet->setKeyStore(&keys);
    sheet->setUserDefaults(&defaults);
    *reload = [](QDialog* dialog) { return static_cast<LocalTerminalSetupSheet*>(dialog)->reloadKeys(); };
    return sheet;
}

} // namespace

class SheetLifetimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sheetClosedWhileKeysLoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("deleteLater");
        QTest::newRow("editor, deleted at once") << QStringLiteral("editor") << false << false;
        QTest::newRow("editor, deleted while the list is held") << QStringLiteral("editor") << true << false;
        QTest::newRow("editor, hidden and released while held") << QStringLiteral("editor") << true << true;
        QTest::newRow("setup, deleted at once") << QStringLiteral("setup") << false << false;
        QTest::newRow("setup, deleted while the list is held") << QStringLiteral("setup") << true << false;
        QTest::newRow("setup, hidden and released while held") << QStringLiteral("setup") << true << true;
    }

    void sheetClosedWhileKeysLoad()
    {
        QFETCH(QString, kind);
        QFETCH(bool, held);
        QFETCH(bool, deleteLater);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        KeychainService keychain;
        HeldKeyStore keys(keychain, dir.path());
        if (held)
            QVERIFY(keys.hold());

        std::function<QFuture<void>(QDialog*)> reload;
        std::unique_ptr<QDialog> sheet = makeSheet(kind, keys.store(), defaults, &reload);
        sheet->open(); // starts loading its keys
        // Requested after open(), so the sheet may have more than one load pending on the store
        // when it goes away; only this reload's future is checked.
        QFuture<void> reloaded = reload(sheet.get());
        int loadedSignals = 0;
        // Only the editor sheet has keysLoaded. For the setup sheet the count stays zero by
        // construction, and the check rests on the reload future alone.
        if (auto* editor = qobject_cast<ConnectionEditorSheet*>(sheet.get()))
            connect(editor, &ConnectionEditorSheet::keysLoaded, this, [&loadedSignals] { ++loadedSignals; });

        // QPointer becomes null when the dialog's QObject is destroyed, so it confirms deletion by
        // either path.
        QPointer<QDialog> watched = sheet.get();
        if (deleteLater) {
            // As a window takes a sheet down.
            sheet->hide();
            // Ownership leaves the unique_ptr, so the event loop's deferred deletion is the only
            // one; QTRY_VERIFY spins that loop until it happens.
            sheet.release()->deleteLater();
            QTRY_VERIFY(!watched);
        } else {
            sheet.reset();
        }
        QVERIFY(!watched);

        // Lets the held add() finish, so the store goes on to answer the loads the destroyed sheet
        // started.
        keys.release();
        // Everything the store was asked for has been answered.
        keys.store().keys().waitForFinished();
        // Delivers results the store posted to this thread; a handler still bound to the sheet
        // would run here against a freed object.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTRY_VERIFY(reloaded.isFinished());
        // The reload promised by the destroyed sheet ends canceled, rather than completing or
        // never finishing.
        QVERIFY(reloaded.isCanceled());
        QCOMPARE(loadedSignals, 0);
    }
};

BRISVANE_TEST_MAIN(SheetLifetimeTest)
#include "tst_sheetlifetime.moc"
