#include "terminal/TerminalView.h"
#include "session/SSHError.h"
#include "widgets/AlertSizing.h"

#include "SurfaceTestSupport.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

// Alerts as wide as their title and text need, wrapping long text, centred
// over their window.
class AlertSizingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleAndTextFit_data();
    void titleAndTextFit();
    void longSessionNoticeWraps();
    void centredOverTheWindow();
};

void AlertSizingTest::titleAndTextFit_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text, long title") << QStringLiteral("Restore Previous Sessions?") << QStringLiteral("Restore?");
    QTest::newRow("one long line") << QStringLiteral("Terminal Notice")
                                   << QStringLiteral("The server closed the connection while the shell was starting up");
    QTest::newRow("fingerprints") << QStringLiteral("Terminal Notice")
                                  << SSHError::hostKeyMismatch(QStringLiteral("SHA256:") + QString(43, QLatin1Char('a')),
                                                               QStringLiteral("SHA256:") + QString(43, QLatin1Char('b')))
                                         .description();
}

void AlertSizingTest::titleAndTextFit()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QWidget window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, &window);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    AlertSizing::fitToText(box);
    AlertSizing::fitToText(box); // once is enough, twice does no harm
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));

    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // The window manager's title has room beside its buttons.
    QVERIFY2(box->width() >= QFontMetrics(titleFont).horizontalAdvance(title) + 150, qPrintable(QString::number(box->width())));
    QCOMPARE(box->width() >= AlertSizing::preferredWidth(box), true);
    // A long text wraps instead of growing the box without end.
    QVERIFY(box->width() <= AlertSizing::maximumTextWidth + 200);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            QVERIFY2(label->geometry().right() <= box->width(), qPrintable(label->text()));
    }
    box->done(0);
}

void AlertSizingTest::longSessionNoticeWraps()
{
    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Web"));
    TerminalView view(&f.manager, &f.themeStore, session);
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString message = SSHError::hostKeyMismatch(QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8"),
                                                      QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"))
                                .description();
    f.viewModel(session)->setErrorMessage(message);
    QTRY_VERIFY(view.noticeAlert());
    QMessageBox* box = view.noticeAlert();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::qWait(50);
    QVERIFY(box->width() >= AlertSizing::preferredWidth(box));
    QVERIFY(saveScreenshot(box, QStringLiteral("alert-long-text.png")));
    box->done(QMessageBox::Cancel);
    QTRY_VERIFY(!view.noticeAlert());
}

void AlertSizingTest::centredOverTheWindow()
{
    QWidget window;
    window.setGeometry(200, 150, 1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Restore Previous Sessions?"),
                                QStringLiteral("Restore Previous Sessions?"), QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    AlertSizing::fitToText(box);
    // The window moves after the alert was made, as at start-up.
    window.move(300, 200);
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QPoint offset = box->frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    box->done(0);
}

BRISVANE_TEST_MAIN(AlertSizingTest)
#include "tst_alertsizing.moc"
