/*
 * Tests SerialWorker in two ways. One test reruns this executable with a flag, so main sends it to
 * staticWorkerChild; there a static worker outlives its QCoreApplication, and the parent only
 * checks that the child exits normally within 15 seconds. The other test checks that tasks run in
 * the order they were submitted, on a thread other than the caller's.
 */
#include "platform/SerialWorker.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <cstring>

// A worker held by a static (the shared keychain's, say) is destroyed after
// the application object is gone; the process must still exit.
class SerialWorkerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void staticWorkerLetsTheProcessExit()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--static-worker-child")});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY2(child.waitForFinished(15000), "process hung in a static worker's destructor");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void tasksRunInOrderOffTheCallingThread()
    {
        SerialWorker worker(QStringLiteral("test"));
        QList<int> order;
        QFuture<int> last;
        for (int i = 0; i < 5; ++i)
            last = worker.run([&order, i] { order.append(i); return i; });
        QCOMPARE(last.result(), 4);
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
        QFuture<bool> off = worker.run([&worker] { return worker.isCurrentThread(); });
        QVERIFY(off.result());
        QVERIFY(!worker.isCurrentThread());
    }
};

static int staticWorkerChild(int argc, char* argv[])
{
    static SerialWorker* keep = nullptr;
    {
        QCoreApplication app(argc, argv);
        // Static inside the block, so its destructor runs at process exit, after app is gone.
        static SerialWorker worker(QStringLiteral("static"));
        keep = &worker;
        worker.run([] { return 1; }).waitForFinished();
    }
    return keep ? 0 : 1;
}

int main(int argc, char* argv[])
{
    // Checked before TestEnvironment and QApplication exist, so the child makes only its own
    // QCoreApplication.
    if (argc > 1 && std::strcmp(argv[1], "--static-worker-child") == 0)
        return staticWorkerChild(argc, argv);
    TestEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SerialWorkerTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_serialworker.moc"
