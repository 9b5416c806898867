// A key list with an unreadable entry: the app tells the user once, as plain
// text, which entries were left out and where the original file was kept.

#include "app/BrisvaneApp.h"
#include "app/CommandLineRequest.h"
#include "app/MainWindow.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Looks through every top-level widget for a visible message box named "keyListNotice" and returns
// null when there is none, so QTRY_VERIFY can poll it until the notice shows.
QMessageBox* keyListNotice()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == "keyListNotice" && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class KeyListNoticeTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void toldOnceAtStart()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("ssh_keys.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first entry is complete, and its name holds markup that plain text must show as it
        // stands; the second entry has only a name, so it is the one unreadable entry the notice
        // counts.
        file.write(R"([{"id":"0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","name":"<b>kept</b>","keyType":"ed25519",)"
                   R"("keychainTag":"t","hasPassphrase":false,"createdAt":1},{"name":"broken"}])");
        file.close();

        // Both runs share this settings file and store path, so whatever the first run records is
        // what the second run reads.
        UserDefaults defaults(m_dir.filePath(QStringLiteral("settings.conf")));
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store.sqlite"));
        {
            BrisvaneApp app(defaults, options);
            QVERIFY(!app.start(CommandLineRequest()));
            // The notice comes after start returns, so it is polled for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(keyListNotice(), 10000);
            QMessageBox* box = keyListNotice();
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QVERIFY2(box->text().startsWith(QStringLiteral("One saved SSH key could not be read and is not listed. "
                                                           "The original file was kept as \"")),
                     qPrintable(box->text()));
            // Only the prefix of the kept copy's name is checked: the original file name followed
            // by ".unreadable-".
            QVERIFY(box->text().contains(QStringLiteral("ssh_keys.json.unreadable-")));
            // The box is closed here so a notice seen after the second start could only be a new
            // one.
            box->done(QMessageBox::Ok);
        }
        // A new window of the same program asks nothing again.
        BrisvaneApp again(defaults, options);
        QVERIFY(!again.start(CommandLineRequest()));
        // The 300 ms wait gives a notice posted after start time to appear before the check.
        QTest::qWait(300);
        QVERIFY(!keyListNotice());
    }
};

BRISVANE_TEST_MAIN(KeyListNoticeTest)
#include "tst_keylistnotice.moc"
