/*
 * Checks that alerts show all their text and buttons at a width that fits. Each test shows a
 * parent window and opens a QMessageBox over it. The box is either sized with
 * AlertSizing::fitToText or raised by a TerminalView from a session's error message. The shown box
 * is then measured against AlertSizing's preferred and maximum widths and checked with
 * showsWholeContent. Data rows cover a long title, long lines, fingerprints, a server's lines, a
 * word too long to wrap and a text replaced while the alert is open.
 */
#include "terminal/TerminalView.h"
#include "session/SSHError.h"
#include "widgets/AlertSizing.h"

#include "SurfaceTestSupport.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Every line of the box's texts and every button within the box: a
// wrapped label as high as its lines at the width it was given.
bool showsWholeContent(QMessageBox* box, QString* problem)
{
    // Labels and buttons are mapped into the box's own coordinates, so this rect starts at 0,0.
    const QRect inside = box->rect();
    for (QLabel* label : box->findChildren<QLabel*>()) {
        // Hidden or empty labels take no room, so they are not checked.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
        if (!inside.contains(area)) {
            *problem = QStringLiteral("label outside the box: ") + label->text();
            return false;
        }
        // The 100000 px tall frame never limits the height. The rect comes out wider than the
        // label only when some single word is longer than a line, as with the rows of 140 or 150
        // repeated letters.
        const int lineWidth = label->contentsRect().width();
        const QRect lines = label->fontMetrics().boundingRect(QRect(0, 0, lineWidth, 100000), Qt::TextWordWrap,
                                                              label->text());
        if (lines.width() > lineWidth) {
            *problem = QStringLiteral("a line %1 px wide in %2 px: %3").arg(lines.width()).arg(lineWidth).arg(label->text());
            return false;
        }
        // Only wrapped labels are held to heightForWidth. A wrapped label that is shorter than its
        // lines need at its own width would cut off its last lines.
        if (label->wordWrap() && label->height() < label->heightForWidth(label->width())) {
            *problem = QStringLiteral("%1 px high for %2 px of lines: %3")
                           .arg(label->height())
                           .arg(label->heightForWidth(label->width()))
                           .arg(label->text());
            return false;
        }
    }
    for (QAbstractButton* button : box->buttons()) {
        const QRect area(button->mapTo(box, QPoint(0, 0)), button->size());
        // A button narrower than its sizeHint, or one reaching past the box, shows its text cut.
        if (button->isVisible() && (!inside.contains(area) || button->width() < button->sizeHint().width())) {
            *problem = QStringLiteral("button cut: ") + button->text();
            return false;
        }
    }
    return true;
}

} // namespace

// Alerts as wide as their title and text need, wrapping long text, centred
// over their window.
class AlertSizingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleAndTextFit_data();
    void titleAndTextFit();
    void sessionNoticeShowsItsWholeText_data();
    void sessionNoticeShowsItsWholeText();
    void centredOverTheWindow();
};

void AlertSizingTest::titleAndTextFit_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Here the title is longer than the text, so only the title can set the box's width.
    QTest::newRow("short text, long title") << QStringLiteral("Restore Previous Sessions?") << QStringLiteral("Restore?");
    QTest::newRow("one long line") << QStringLiteral("Terminal Notice")
                                   << QStringLiteral("The server closed the connection while the shell was starting up");
    QTest::newRow("fingerprints") << QStringLiteral("Terminal Notice")
                                  << SSHError::hostKeyMismatch(QStringLiteral("SHA256:") + QString(43, QLatin1Char('a')),
                                                               QStringLiteral("SHA256:") + QString(43, QLatin1Char('b')))
                                         .description();
    // 150 x's with no space form one word that wrapping cannot break at a space.
    QTest::newRow("a word longer than the box") << QStringLiteral("Terminal Notice")
                                                << QStringLiteral("No such file: /") + QString(150, QLatin1Char('x'));
}

void AlertSizingTest::titleAndTextFit()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QWidget window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The box starts with NoButton, so the first fitToText sees a box that has no buttons yet.
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, &window);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Sized with the buttons it has when shown, also those added after.
    AlertSizing::fitToText(box);
    box->addButton(QStringLiteral("Local Terminal Setup…"), QMessageBox::ActionRole);
    box->addButton(QMessageBox::Ok);
    AlertSizing::fitToText(box); // once is enough, twice does no harm
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));

    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // The window manager's title has room beside its buttons.
    QVERIFY2(box->width() >= QFontMetrics(titleFont).horizontalAdvance(title) + 150, qPrintable(QString::number(box->width())));
    // The box is at least as wide as AlertSizing asks for this text and these buttons.
    QCOMPARE(box->width() >= AlertSizing::preferredWidth(box), true);
    // A long text wraps instead of growing the box without end.
    QVERIFY(box->width() <= AlertSizing::maximumTextWidth + 200);
    QString problem;
    QVERIFY2(showsWholeContent(box, &problem), qPrintable(problem));
    // done closes the box, and WA_DeleteOnClose then deletes it while its window is still alive.
    box->done(0);
}

void AlertSizingTest::sessionNoticeShowsItsWholeText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("changedTo");
    const QString mismatch =
        SSHError::hostKeyMismatch(QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8"),
                                  QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"))
            .description();
    QTest::newRow("host key changed") << mismatch << QString();
    QTest::newRow("one short line") << QStringLiteral("Network is unavailable") << QString();
    QTest::newRow("lines of a server") << QStringLiteral("SSH channel error: the server said\nline two\nline three\n"
                                                         "and a last line that is long enough to wrap in the box")
                                       << QString();
    QTest::newRow("a word longer than the box")
        << QStringLiteral("Connection failed: /") + QString(140, QLatin1Char('p')) + QStringLiteral(" is missing")
        << QString();
    QTest::newRow("text changed while open") << QStringLiteral("Connection timed out") << mismatch;
}

void AlertSizingTest::sessionNoticeShowsItsWholeText()
{
    QFETCH(QString, message);
    QFETCH(QString, changedTo);
    // The session opens already connected, so showing the view starts no connection.
    SurfaceFixture f;
    TerminalSession* session = f.open(QStringLiteral("Web"));
    TerminalView view(&f.manager, &f.themeStore, session);
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The notice alert comes from the view model's error message; QTRY_VERIFY waits until the view
    // shows it.
    f.viewModel(session)->setErrorMessage(message);
    QTRY_VERIFY(view.noticeAlert());
    QMessageBox* box = view.noticeAlert();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // A second message must reuse the open box rather than open a new one, and must replace its
    // informative text.
    if (!changedTo.isEmpty()) {
        f.viewModel(session)->setErrorMessage(changedTo);
        QCOMPARE(view.noticeAlert(), box);
        QCOMPARE(box->informativeText(), changedTo);
    }
    // A short wait lets the box finish its layout after it is shown or its text changes, before it
    // is measured.
    QTest::qWait(50);
    QVERIFY(box->width() >= AlertSizing::preferredWidth(box));
    QString problem;
    QVERIFY2(showsWholeContent(box, &problem), qPrintable(problem));
    // The file name comes from the data tag: "host key changed" gives
    // terminal-notice-host-key-changed.png.
    QVERIFY(saveScreenshot(box, QStringLiteral("terminal-notice-%1.png")
                                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))));
    box->done(QMessageBox::Cancel);
    // Closing the box clears the view's notice alert.
    QTRY_VERIFY(!view.noticeAlert());
}

void AlertSizingTest::centredOverTheWindow()
{
    QWidget window;
    // Starting at 200,150 means the later move to 300,200 shifts the window's centre by 100,50.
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
    // Frame centres include the title bars. A Manhattan distance of at most 4 px is allowed for
    // rounding.
    const QPoint offset = box->frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    box->done(0);
}

BRISVANE_TEST_MAIN(AlertSizingTest)
#include "tst_alertsizing.moc"
