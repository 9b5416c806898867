#include "support/TestEnvironment.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtTest>

// The test environment keeps every test's files out of the user's folders.
class SmokeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataFolderIsPrivate()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }
};

BRISVANE_TEST_MAIN(SmokeTest)
#include "tst_smoke.moc"
