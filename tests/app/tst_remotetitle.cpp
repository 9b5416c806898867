// A title that a program on the server sets (OSC 0) is the session's title,
// and it is shown as the characters it holds wherever it appears: in the
// tab's tooltip, the assistant panel's header and that header's tooltip, the
// session switcher and the window's title. Markup in it never draws, and an
// image tag never makes the program read the file it names. A real window
// with an SSH session to a real server on 127.0.0.1.

#include "app/MainWindow.h"
#include "app/RootView.h"
#include "assistant/AIAssistantInspector.h"
#include "assistant/AIAssistantPanel.h"
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/TabButton.h"
#include "support/AppFixture.h"
#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

namespace {

// The text a tooltip shows as a person reads it, taken as the tooltip
// takes it: markup when it looks like markup.
QString shownText(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// The tooltip on screen, if any.
QLabel* shownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

} // namespace

class RemoteTitleTest : public QObject
{
    Q_OBJECT

    AppFixture m_run;
    SshdFixture m_sshd;
    QString m_passwordAccount;
    TerminalSession* m_session = nullptr;
    TerminalViewModel* m_viewModel = nullptr;

    SessionManagerViewModel& manager() const { return m_run.window->sessionManager(); }

    TabButton* tab() const
    {
        for (TabButton* button : m_run.window->findChildren<TabButton*>()) {
            if (button->session() == m_session && button->isVisible())
                return button;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        START_SSHD(m_sshd);
        QVERIFY(m_run.prepare());
        QVERIFY(m_run.start(QSize(1280, 800)));

        // A saved server whose key is trusted and whose password is in the keyring.
        const QUuid id = QUuid::createUuid();
        auto profile = ConnectionProfile::create(id, QStringLiteral("Fixture"), m_sshd.host(), m_sshd.port(),
                                                 SshdFixture::username(), AuthType::password);
        m_passwordAccount = KeychainService::passwordAccount(id);
        profile->setKeychainPasswordTag(m_passwordAccount);
        profile->trustHostKey(m_sshd.hostKeyFingerprint());
        QFuture<void> saved = KeychainService::shared().savePassword(SshdFixture::password(), id);
        saved.waitForFinished();
        m_session = manager().openSession(profile);
        QVERIFY(m_session);
        manager().selectSession(m_session);
        m_viewModel = manager().viewModel(m_session->id());
        m_viewModel->connectIfNeeded();
        QVERIFY2(waitUntil([&] { return m_session->status() == SessionStatus::connected(); }, 20000),
                 qPrintable(m_session->status().message()));
        // A prompt that leaves the title alone, so the title a test sets stays.
        m_viewModel->runCommand(QStringLiteral("PROMPT_COMMAND=; PS1='$ '; echo READY_$((40+2))"));
        QVERIFY(waitUntil([&] { return m_viewModel->terminalSurface()->recentTerminalText(50).contains(QStringLiteral("READY_42")); },
                          10000));
        m_viewModel->setIsAIPanelVisible(true);
    }

    void cleanupTestCase()
    {
        m_run.stop();
        if (!m_passwordAccount.isEmpty()) {
            for (const bool synchronizable : {true, false})
                KeychainService::shared().deleteItem(m_passwordAccount, synchronizable).waitForFinished();
        }
    }

    void titleShownAsWritten_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("heading") << QStringLiteral("<h1>SPOOF</h1>");
        QTest::newRow("image of an endless file") << QStringLiteral("<img src=/dev/zero>");
        QTest::newRow("entities") << QStringLiteral("&lt;b&gt; &amp; &#65;");
        QTest::newRow("link and table") << QStringLiteral("<a href=\"http://127.0.0.1/\">x</a><table><tr><td>y");
        QTest::newRow("modified mark") << QStringLiteral("notes [*] draft");
        QTest::newRow("spaces kept") << QStringLiteral("a   b  <i>c</i>");
    }

    void titleShownAsWritten()
    {
        QFETCH(QString, title);
        // The program sets the title; printf gets it as its argument, so the
        // shell's quoting is all that stands between them.
        QVERIFY(!title.contains(QLatin1Char('\'')));
        m_viewModel->runCommand(QStringLiteral("printf '\\033]0;%s\\007' '") + title + QStringLiteral("'"));
        QVERIFY2(waitUntil([&] { return m_session->title() == title; }, 10000), qPrintable(m_session->title()));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));

        // The tab's tooltip, as hovering shows it.
        TabButton* button = tab();
        QVERIFY(button);
        const QPoint inside = button->tabRect().center() + QPoint(button->tabRect().width() / 4, 0);
        QHelpEvent hover(QEvent::ToolTip, inside, button->mapToGlobal(inside));
        QApplication::sendEvent(button, &hover);
        QLabel* tip = nullptr;
        QVERIFY(waitUntil([&] { return (tip = shownToolTip()) != nullptr; }, 5000));
        const QString expected = title + QStringLiteral(" — ") + m_session->status().label();
        QCOMPARE(shownText(tip->text()), expected);
        QVERIFY2(tip->height() < 2 * tip->fontMetrics().lineSpacing(), "the tab's tooltip is one line");
        QVERIFY(saveScreenshot(tip, QStringLiteral("remote-title-tooltip-%1.png").arg(tag)));
        QToolTip::hideText();

        // The panel's header and its tooltip.
        AIAssistantPanel* panel = m_run.window->rootView()->assistantInspector()->currentPanel();
        QVERIFY(panel && panel->isVisible());
        QLabel* header = panel->sessionTitleLabel();
        QCOMPARE(header->textFormat(), Qt::PlainText);
        QTRY_COMPARE(header->text(), title);
        QCOMPARE(shownText(header->toolTip()), title);
        QVERIFY(saveScreenshot(header->parentWidget(), QStringLiteral("remote-title-panel-%1.png").arg(tag)));

        // The window's title as the window system gets it.
        QVERIFY2(m_run.window->windowHandle()->title().startsWith(title), qPrintable(m_run.window->windowHandle()->title()));

        // The session switcher's row.
        SessionSwitcherSheet switcher(&manager());
        switcher.show();
        QVERIFY(QTest::qWaitForWindowExposed(&switcher));
        bool listed = false;
        for (QLabel* label : switcher.findChildren<QLabel*>(QStringLiteral("title"))) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            listed = listed || label->text() == title;
        }
        QVERIFY(listed);
    }
};

BRISVANE_TEST_MAIN(RemoteTitleTest)
#include "tst_remotetitle.moc"
