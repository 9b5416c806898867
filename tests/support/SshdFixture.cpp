/*
 * Runs a private sshd as root on a loopback port for tests, with its config, host keys,
 * authorized-keys file and log in one temporary folder. start joins or creates this program's test
 * account, makes host keys, writes the config and launches sshd, retrying on a fresh port when a
 * launch fails. The destructor stops the server and releases the account. The account is shared by
 * every fixture of the program through a holder count, and a file lock serialises account changes
 * between programs. Each account's comment records its owner's process id and start time, so a
 * later program can delete accounts whose owners have ended.
 */
#include "support/SshdFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test account name starts with this prefix, and deleteStaleAccounts looks only at accounts
// that carry it.
const char* const accountNamePrefix = "bvtest-";
// The one shared account that earlier versions of this fixture made, with a
// fixed password: removed once no test server of those versions runs.
const char* const legacyUser = "brisvane-tester";
// Homes of test accounts sit under this folder, one per account name, outside the fixture's
// temporary folder.
const char* const homeBase = "/tmp/brisvane-sshd-home";
// A lock file shared by all test programs on the host; UserLock takes an exclusive flock on it.
const char* const userLockFile = "/tmp/brisvane-sshd-user.lock";

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Runs a program to its end (bounded); answers its exit code, -1 when it did
// not start or finish. Standard output goes to *output when given.
int runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
            const QByteArray& input = QByteArray(), QString* errorText = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    // Input is written before the write channel closes, so a tool that reads standard input to its
    // end, like chpasswd, then sees end of file.
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // A tool still running after 30 s is killed and counts as failed, the same as one that
    // crashed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (errorText)
        *errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString homeOf(const QString& account)
{
    return QString::fromLatin1(homeBase) + QLatin1Char('/') + account;
}

// The start time of a process (field 22 of /proc/PID/stat), which tells a
// process from a later one that got the same id; empty when none runs.
QByteArray processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The process name in parentheses may hold spaces or ')', so fields are counted from the last
    // ')': field 3 (state) becomes index 0 and field 22 becomes index 19.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return QByteArray();
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// "brisvane test pid N start T": the account comment that names the program
// owning an account.
QString ownerComment()
{
    // A later process that reuses this id has a different start time, so ownerIsGone will see this
    // owner as gone once it has ended.
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("brisvane test pid %1 start %2").arg(pid).arg(QString::fromLatin1(processStartTime(pid)));
}

bool ownerIsGone(const QString& comment)
{
    const QStringList words = comment.split(QLatin1Char(' '));
    // A matching comment has six words, such as "x test pid 4242 start 98765"; any other shape,
    // including an empty comment, counts as gone, so the account is deleted.
    if (words.size() != 6 || words.at(2) != QLatin1String("pid") || words.at(4) != QLatin1String("start"))
        return true; // not made by a fixture that records its program: nobody's to keep
    bool ok = false;
    const qint64 pid = words.at(3).toLongLong(&ok);
    // The owner is still alive only if /proc shows that id with the same start time; a process
    // that has ended gives an empty start time and therefore a mismatch.
    return !ok || processStartTime(pid) != words.at(5).toLatin1();
}

// Whether a running sshd was started with a config that lets the legacy
// account in (a test of an older checkout is using it).
bool legacyServerRuns()
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        // cmdline separates arguments with NUL bytes; only processes whose first argument ends in
        // sshd are examined.
        if (arguments.isEmpty() || !arguments.first().endsWith("sshd"))
            continue;
        const qsizetype flag = arguments.indexOf("-f");
        if (flag < 0 || flag + 1 >= arguments.size())
            continue;
        QFile config(QFile::decodeName(arguments.at(flag + 1)));
        // A server counts when the config file named after -f contains an AllowUsers line for the
        // legacy account; an unreadable config does not count.
        if (config.open(QIODevice::ReadOnly) && config.readAll().contains(QByteArray("AllowUsers ") + legacyUser))
            return true;
    }
    return false;
}

// Deletes a test account and its home; locks and expires it when it cannot
// be deleted, so it never keeps a usable password.
void deleteAccount(const QString& name)
{
    // userdel -f removes the account even while it is in use; only when that fails and the account
    // still exists is it locked and given an expiry day already past.
    if (runTool(QStringLiteral("userdel"), {QStringLiteral("-f"), name}) != 0
        && ::getpwnam(QFile::encodeName(name).constData())) {
        runTool(QStringLiteral("usermod"), {QStringLiteral("-L"), QStringLiteral("-e"), QStringLiteral("1"), name});
    }
    // The home is removed in every case, so no files of a half-deleted account stay behind.
    QDir(homeOf(name)).removeRecursively();
}

// Deletes the accounts of test programs that ended without deleting theirs,
// and the legacy account when no server of the old fixture runs. Called with
// the user lock held.
void deleteStaleAccounts()
{
    QStringList stale;
    ::setpwent();
    // Names are only collected during the walk and are deleted after endpwent, so the account
    // database does not change while getpwent is walking it.
    while (const passwd* entry = ::getpwent()) {
        const QString name = QString::fromLocal8Bit(entry->pw_name);
        if (name.startsWith(QLatin1String(accountNamePrefix))
            && ownerIsGone(QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "")))
            stale.append(name);
    }
    ::endpwent();
    if (::getpwnam(legacyUser) && !legacyServerRuns())
        stale.append(QString::fromLatin1(legacyUser));
    for (const QString& name : std::as_const(stale))
        deleteAccount(name);
}

// This program's account: a random name and password, and how many fixtures
// hold it now.
struct ProgramAccount
{
    QString name;
    QString password;
    // The number of fixtures in this program whose ensureUser succeeded and whose releaseUser has
    // not yet run; the account is deleted when this drops to zero.
    int holders = 0;
};

ProgramAccount& programAccount()
{
    // The account is made once per program, on first use: the prefix plus a 32-bit random value
    // written as eight hex digits with leading zeros.
    static ProgramAccount account = [] {
        ProgramAccount made;
        QRandomGenerator* random = QRandomGenerator::system();
        made.name = QString::fromLatin1(accountNamePrefix)
                    + QStringLiteral("%1").arg(random->generate(), 8, 16, QLatin1Char('0'));
        // The alphabet leaves out I, O, l, 0 and 1; the password is 24 draws from its 57
        // characters.
        const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
        for (int i = 0; i < 24; ++i)
            made.password.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
        return made;
    }();
    return account;
}

// Holds the lock that serialises account changes between test programs.
class UserLock
{
public:
    // O_CLOEXEC keeps the lock descriptor out of the tools run while the lock is held; flock
    // blocks until no other program holds the lock.
    UserLock() : m_fd(::open(userLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~UserLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;
    // When the file cannot be opened, nothing is locked and callers refuse to change any account.
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Direct parent of every process, from /proc.
QHash<qint64, qint64> parentTable()
{
    // Entries that are not numbers, or that cannot be opened, are skipped; the result is a
    // snapshot, and processes may start or end after it is taken.
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const int close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        // After the state field, index 1 is field 4, the parent's id.
        parents.insert(pid, fields.at(1).toLongLong());
    }
    return parents;
}

// Walks breadth-first from root, putting each process it finds on the frontier so that its
// children are found too; root itself is not in the result. Example: root 10 with child 11, whose
// child is 12, gives [11, 12].
QList<qint64> descendantsOf(qint64 root, const QHash<qint64, qint64>& parents)
{
    QList<qint64> found;
    QList<qint64> frontier{root};
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent && !found.contains(it.key())) {
                found.append(it.key());
                frontier.append(it.key());
            }
        }
    }
    return found;
}

} // namespace

SshdFixture::SshdFixture()
{
    // The temporary folder, with its keys, config and log, is removed when the fixture is
    // destroyed.
    m_dir.setAutoRemove(true);
}

SshdFixture::~SshdFixture()
{
    // Stopping first ends the sessions running as the test account before releaseUser may delete
    // that account.
    stop();
    releaseUser();
}

// Static: every fixture in this program answers the same account and password.
QString SshdFixture::username()
{
    return programAccount().name;
}

QString SshdFixture::password()
{
    return programAccount().password;
}

QString SshdFixture::homeDirectory()
{
    return homeOf(username());
}

QString SshdFixture::accountPrefix()
{
    return QString::fromLatin1(accountNamePrefix);
}

QString SshdFixture::hostKeyPath() const
{
    return m_dir.path() + QStringLiteral("/ssh_host_ed25519_key");
}

// ssh-keygen -l prints size, fingerprint, comment and type, so the second field is the
// fingerprint; the result is empty when the tool fails.
QString SshdFixture::hostKeyFingerprint() const
{
    QByteArray output;
    if (runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), hostKeyPath() + QStringLiteral(".pub")},
                &output) != 0)
        return QString();
    const QList<QByteArray> fields = output.simplified().split(' ');
    return fields.size() >= 2 ? QString::fromLatin1(fields.at(1)) : QString();
}

bool SshdFixture::start(QString* error)
{
    // A running server makes start do nothing, so its port and keys stay as they are.
    if (isRunning())
        return true;
    if (::geteuid() != 0) {
        // m_skipped tells a missing privilege, on which tests can skip, apart from a real failure.
        m_skipped = true;
        m_skipReason = QStringLiteral("the test sshd needs root to run sessions as the test user");
        setError(error, m_skipReason);
        return false;
    }
    if (!m_dir.isValid()) {
        setError(error, QStringLiteral("cannot make a temporary folder"));
        return false;
    }
    // sshd reads the authorized-keys file as the test user.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::ExeOther);
    // The account must exist before writeConfig names it in AllowUsers.
    if (!ensureUser(error) || !makeHostKeys(error))
        return false;
    QFile keys(m_dir.path() + QStringLiteral("/authorized_keys"));
    // An existing keys file is kept, so keys authorised before a restart remain authorised.
    if (!keys.exists()) {
        if (!keys.open(QIODevice::WriteOnly)) {
            setError(error, QStringLiteral("cannot write the authorized-keys file"));
            return false;
        }
        keys.close();
        keys.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Makes the folder sshd uses for privilege separation, in case the system does not have it
    // yet.
    QDir().mkpath(QStringLiteral("/run/sshd"));

    // The free port may be taken by a parallel test between our probe and
    // sshd's bind: try a few ports.
    QString lastError;
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The first attempt reuses a port from an earlier start, so a restart keeps its port; each
        // retry takes a fresh one. The probe closes when it goes out of scope, which frees the
        // port for sshd.
        if (m_port == 0 || attempt > 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                lastError = QStringLiteral("no free loopback port");
                continue;
            }
            m_port = probe.serverPort();
        }
        // A config that cannot be written will not succeed on another port, so the loop stops.
        if (!writeConfig(&lastError))
            break;
        if (launch(&lastError))
            return true;
    }
    // After six failed attempts, error holds the reason from the last one.
    setError(error, lastError);
    return false;
}

bool SshdFixture::ensureUser(QString* error)
{
    if (m_holdsUser)
        return true;
    // The lock is held through stale cleanup, account creation and chown, and is released when
    // ensureUser returns.
    UserLock lock;
    if (!lock.isHeld()) {
        setError(error, QStringLiteral("cannot open the user lock file"));
        return false;
    }
    // Each first hold sweeps away accounts left by programs that have ended, while the lock keeps
    // other programs from creating or deleting accounts at the same moment.
    deleteStaleAccounts();
    ProgramAccount& account = programAccount();
    const QByteArray name = account.name.toLatin1();
    const QString home = homeDirectory();
    // The account may already exist because another fixture of this program holds it; in that case
    // only the home folder and its ownership are set up again.
    if (!::getpwnam(name.constData())) {
        QString text;
        // -M makes no home here, because the home is made below; the -c comment records this
        // process for ownerIsGone.
        if (runTool(QStringLiteral("useradd"),
                    {QStringLiteral("-M"), QStringLiteral("-d"), home, QStringLiteral("-s"), QStringLiteral("/bin/bash"),
                     QStringLiteral("-c"), ownerComment(), account.name},
                    nullptr, QByteArray(), &text)
            != 0) {
            setError(error, QStringLiteral("useradd failed: ") + text);
            return false;
        }
        // The password goes in on standard input, never on a command line.
        const QByteArray line = name + ':' + account.password.toLatin1() + '\n';
        if (runTool(QStringLiteral("chpasswd"), {}, nullptr, line) != 0) {
            // An account without the chosen password is deleted rather than kept half-made.
            deleteAccount(account.name);
            setError(error, QStringLiteral("chpasswd failed"));
            return false;
        }
    }
    QDir().mkpath(home);
    // The home base is made readable and searchable by all, so sessions running as the test user
    // can reach their home.
    QFile::setPermissions(QString::fromLatin1(homeBase), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                              | QFile::ExeOther);
    const passwd* entry = ::getpwnam(name.constData());
    if (!entry || ::chown(QFile::encodeName(home).constData(), entry->pw_uid, entry->pw_gid) != 0) {
        setError(error, QStringLiteral("cannot give the test user its home"));
        // If another fixture of this program still holds the account, it is kept; it is deleted
        // only when no fixture holds it.
        if (account.holders == 0)
            deleteAccount(account.name);
        return false;
    }
    ::chmod(QFile::encodeName(home).constData(), 0755);
    ++account.holders;
    m_holdsUser = true;
    return true;
}

void SshdFixture::releaseUser()
{
    if (!m_holdsUser)
        return;
    // The flag is cleared first, so a second call returns at once and the count is never lowered
    // twice.
    m_holdsUser = false;
    ProgramAccount& account = programAccount();
    // Only the last holder deletes the account, and it does so under the lock.
    if (--account.holders > 0)
        return;
    UserLock lock;
    deleteAccount(account.name);
}

bool SshdFixture::makeHostKeys(QString* error)
{
    const QString ed = hostKeyPath();
    const QString rsa = m_dir.path() + QStringLiteral("/ssh_host_rsa_key");
    // Old keys and their .pub files are removed so that ssh-keygen writes to free paths.
    for (const QString& path : {ed, rsa}) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".pub"));
    }
    // The counter gives each generation of host keys its own comment.
    const QString comment = QStringLiteral("brisvane-test-host-%1").arg(++m_hostKeyGeneration);
    // -N with an empty string makes keys with no passphrase, which sshd can load without anyone
    // present.
    if (runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                               QStringLiteral("-N"), QString(), QStringLiteral("-C"), comment,
                                               QStringLiteral("-f"), ed})
            != 0
        || runTool(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                    QStringLiteral("3072"), QStringLiteral("-N"), QString(), QStringLiteral("-C"), comment,
                    QStringLiteral("-f"), rsa})
            != 0) {
        setError(error, QStringLiteral("ssh-keygen could not make the host keys"));
        return false;
    }
    return true;
}

bool SshdFixture::writeConfig(QString* error)
{
    const QString dir = m_dir.path();
    QFile config(dir + QStringLiteral("/sshd_config"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("cannot write sshd_config"));
        return false;
    }
    // %2 is the folder, %3 the account and %4 the optional AcceptEnv line; the multi-argument arg
    // fills all three in one pass, so a folder path that contains %3 is not replaced again.
    const QString text = QStringLiteral(
                             "Port %1\n"
                             "ListenAddress 127.0.0.1\n"
                             "HostKey %2/ssh_host_ed25519_key\n"
                             "HostKey %2/ssh_host_rsa_key\n"
                             "PidFile %2/sshd.pid\n"
                             "LogLevel DEBUG1\n"
                             "UsePAM no\n"
                             "PasswordAuthentication yes\n"
                             "KbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication yes\n"
                             "PermitRootLogin no\n"
                             "AllowUsers %3\n"
                             // The key file lives in this fixture's own folder, outside
                             // the user's home, so the home-based mode checks do not apply.
                             "StrictModes no\n"
                             "AuthorizedKeysFile %2/authorized_keys\n"
                             "%4"
                             "PrintMotd no\n"
                             "PrintLastLog no\n"
                             "MaxStartups 100\n"
                             "MaxSessions 100\n"
                             "Subsystem sftp internal-sftp\n")
                             .arg(m_port)
                             .arg(dir, username(),
                                  m_acceptsLocaleEnvironment ? QStringLiteral("AcceptEnv LANG LC_*\n") : QString());
    config.write(text.toUtf8());
    return true;
}

bool SshdFixture::launch(QString* error)
{
    const QString dir = m_dir.path();
    const QString configPath = dir + QStringLiteral("/sshd_config");
    QString text;
    // sshd -t only checks the config and exits, so a bad config fails here with sshd's own message
    // rather than as a server that never answers.
    if (runTool(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-t"), QStringLiteral("-f"), configPath},
                nullptr, QByteArray(), &text)
        != 0) {
        setError(error, QStringLiteral("sshd -t rejected the config: ") + text);
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // -D keeps sshd in the foreground, so it stays this QProcess and its id is the root of the
    // session tree; -E sends its log to the file that logText reads.
    m_process->start(QStringLiteral("/usr/sbin/sshd"),
                     {QStringLiteral("-D"), QStringLiteral("-f"), configPath, QStringLiteral("-E"),
                      dir + QStringLiteral("/sshd.log")});
    if (!m_process->waitForStarted(5000)) {
        setError(error, QStringLiteral("sshd did not start"));
        m_process.reset();
        return false;
    }
    // A started process is not yet a listening server; the banner shows that it accepts
    // connections on m_port. On failure the error carries the last 400 characters of the log.
    if (!waitForBanner(10000)) {
        setError(error, QStringLiteral("sshd did not answer on port %1: %2")
                            .arg(m_port)
                            .arg(logText().right(400)));
        m_process->kill();
        m_process->waitForFinished(3000);
        m_process.reset();
        return false;
    }
    return true;
}

bool SshdFixture::waitForBanner(int timeoutMs) const
{
    // Each round tries to connect for up to 500 ms, reads for up to 2 s for the first line, then
    // sleeps 50 ms; an sshd that has exited ends the wait at once.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_process || m_process->state() != QProcess::Running)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(500)) {
            QByteArray banner;
            QDeadlineTimer readDeadline(2000);
            while (!banner.contains('\n') && !readDeadline.hasExpired() && socket.waitForReadyRead(200))
                banner += socket.readAll();
            banner += socket.readAll();
            // A connection that closes, or that says anything other than an SSH-2.0 banner, leads
            // to another round.
            if (banner.startsWith("SSH-2.0-"))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool SshdFixture::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void SshdFixture::stop()
{
    if (!m_process)
        return;
    // Session processes are killed first, while they can still be found as descendants of sshd's
    // id.
    killSessionProcesses();
    // SIGTERM comes first, then SIGKILL if sshd has not ended within 3 s.
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
}

bool SshdFixture::swapHostKey(QString* error)
{
    // Restarts sshd on the same port and config but with new host keys, so a client that stored
    // the old key now meets a different one.
    stop();
    if (!makeHostKeys(error))
        return false;
    return launch(error);
}

bool SshdFixture::authorizeKey(const QString& publicKeyText)
{
    QFile keys(m_dir.path() + QStringLiteral("/authorized_keys"));
    if (!keys.open(QIODevice::Append))
        return false;
    // The text is trimmed and one newline is added, so each key takes exactly one line whether or
    // not the caller's text ended in a newline.
    QByteArray line = publicKeyText.trimmed().toUtf8();
    line += '\n';
    // True only when the whole line was written.
    return keys.write(line) == line.size();
}

SshdFixture::ClientKey SshdFixture::makeClientKey(const QString& type, const QString& passphrase,
                                                 KeyFormat format)
{
    ClientKey key;
    // The counter gives each key its own file in the fixture's folder: client_key_1, client_key_2
    // and so on.
    const QString path = m_dir.path() + QStringLiteral("/client_key_%1").arg(++m_keyCounter);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
                          QStringLiteral("-C"), QStringLiteral("brisvane-test-client"), QStringLiteral("-f"),
                          path};
    // RSA keys are made with 2048 bits; other types keep ssh-keygen's default size.
    if (type == QLatin1String("rsa"))
        arguments << QStringLiteral("-b") << QStringLiteral("2048");
    if (format == KeyFormat::pem)
        arguments << QStringLiteral("-m") << QStringLiteral("PEM");
    // On any failure the ClientKey is returned in its default state, with an empty path.
    if (runTool(QStringLiteral("ssh-keygen"), arguments) != 0)
        return key;
    QFile privateFile(path);
    QFile publicFile(path + QStringLiteral(".pub"));
    if (!privateFile.open(QIODevice::ReadOnly) || !publicFile.open(QIODevice::ReadOnly))
        return key;
    key.privateKey = privateFile.readAll();
    key.publicKey = QString::fromUtf8(publicFile.readAll()).trimmed();
    key.path = path;
    return key;
}

QString SshdFixture::logText(qint64 from) const
{
    QFile log(m_dir.path() + QStringLiteral("/sshd.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    // Passing an earlier logSize as from returns only what sshd wrote since then; an offset that
    // cannot be sought gives an empty string.
    if (from > 0 && !log.seek(from))
        return QString();
    return QString::fromUtf8(log.readAll());
}

qint64 SshdFixture::logSize() const
{
    // Gives 0 while the log does not exist yet.
    return QFileInfo(m_dir.path() + QStringLiteral("/sshd.log")).size();
}

QList<qint64> SshdFixture::sessionProcessIds() const
{
    QList<qint64> children;
    if (!isRunning())
        return children;
    // Lists only the direct children of sshd, unlike killSessionProcesses, which reaches every
    // descendant.
    const qint64 root = m_process->processId();
    const QHash<qint64, qint64> parents = parentTable();
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        if (it.value() == root)
            children.append(it.key());
    }
    return children;
}

int SshdFixture::killSessionProcesses()
{
    if (!isRunning())
        return 0;
    const QList<qint64> all = descendantsOf(m_process->processId(), parentTable());
    for (qint64 pid : all)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Answers how many processes were sent SIGKILL, counted from the snapshot.
    return int(all.size());
}

// Answers a port the kernel has just handed out and that nothing listens on once the probe closes,
// so connecting to it is refused unless another process binds it in the meantime; answers 0 if no
// port could be had.
quint16 SshdFixture::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
