// The SSH test server's account: made at random for the program, gone when
// its last fixture ends, and accounts of programs that died are swept.

#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <shadow.h>

namespace {

bool accountExists(const QString& name)
{
    return ::getpwnam(QFile::encodeName(name).constData()) != nullptr;
}

// Whether the account has a password one could sign in with.
bool hasUsablePassword(const QString& name)
{
    const spwd* entry = ::getspnam(QFile::encodeName(name).constData());
    // True only for a crypt hash, which begins with '$'; a locked or empty field such as "!" or
    // "*" fails, as does a null entry when the shadow file cannot be read.
    return entry && entry->sp_pwdp && entry->sp_pwdp[0] == '$';
}

bool addAccount(const QString& name, const QString& comment)
{
    // Makes an account with no home directory (-M), /bin/false as its shell and the given text in
    // its comment field (-c); success is exit code 0.
    return QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-s"),
                                                          QStringLiteral("/bin/false"), QStringLiteral("-c"), comment,
                                                          name})
        == 0;
}

void removeAccount(const QString& name)
{
    // Deleting only when the account exists lets the scope guard run after the fixture has already
    // removed it; userdel's result is ignored.
    if (accountExists(name))
        QProcess::execute(QStringLiteral("userdel"), {QStringLiteral("-f"), name});
}

} // namespace

class SshdFixtureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accountLivesWithItsFixtures()
    {
        const QString name = SshdFixture::username();
        QVERIFY(name.startsWith(SshdFixture::accountPrefix()));
        QVERIFY(name.size() <= 32);
        QVERIFY(SshdFixture::password().size() >= 20);
        QVERIFY(!accountExists(name));
        {
            // Heap-held so it can end before second, which lasts to the close of the block.
            auto first = std::make_unique<SshdFixture>();
            START_SSHD(*first);
            SshdFixture second;
            START_SSHD(second);
            QVERIFY(accountExists(name));
            QVERIFY(hasUsablePassword(name));
            QVERIFY(QFileInfo(SshdFixture::homeDirectory()).isDir());
            // One fixture ends: the other still signs in with the account.
            first.reset();
            QVERIFY(accountExists(name));
        }
        QVERIFY(!accountExists(name));
        QVERIFY(!QFileInfo::exists(SshdFixture::homeDirectory()));
    }

    void accountsOfEndedProgramsAreSwept()
    {
        // A program that has ended, and one that runs (this one).
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished(5000));
        const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
        // The own pid in hex ends both names, so two test programs running at once use different
        // accounts.
        const QString suffix = QString::number(QCoreApplication::applicationPid(), 16);
        const QString stale = SshdFixture::accountPrefix() + QStringLiteral("gone") + suffix;
        const QString live = SshdFixture::accountPrefix() + QStringLiteral("live") + suffix;
        QFile ownStat(QStringLiteral("/proc/self/stat"));
        QVERIFY(ownStat.open(QIODevice::ReadOnly));
        const QByteArray stat = ownStat.readAll();
        // Fields are counted after the last ')' because the command name may hold spaces or
        // parentheses; +2 skips ") ", so index 0 is the state and index 19 is the process start
        // time, e.g. "42 (a b) S 1 ..." yields a list beginning "S".
        const QByteArray ownStart = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
        if (::geteuid() != 0)
            QSKIP("making accounts needs root");
        // Removes both accounts however the test function leaves, including through a failed
        // QVERIFY.
        auto cleanup = qScopeGuard([&] {
            removeAccount(stale);
            removeAccount(live);
        });
        QVERIFY(addAccount(stale, QStringLiteral("brisvane test pid %1 start 1").arg(deadPid)));
        QVERIFY(addAccount(live, QStringLiteral("brisvane test pid %1 start %2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QString::fromLatin1(ownStart))));

        // Starting a fixture sweeps: the account whose recorded program has ended goes, while the
        // one whose pid and start time match this program stays.
        SshdFixture sshd;
        START_SSHD(sshd);
        QVERIFY(!accountExists(stale));
        QVERIFY(accountExists(live));
    }
};

BRISVANE_TEST_MAIN(SshdFixtureTest)
#include "tst_sshdfixture.moc"
