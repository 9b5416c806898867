/*
 * Runs a private dbus-daemon from a config file written into the given folder and reads back the
 * address it prints. It can make that bus this process's session bus and start a
 * gnome-keyring-daemon on it. Readiness and shutdown of the keyring are judged by asking the bus,
 * through dbus-send, whether org.freedesktop.secrets has an owner. Pausing and resuming send
 * SIGSTOP and SIGCONT and record the state in m_keyringPaused. start must succeed before
 * startKeyring, which needs m_address; the destructor resumes, then ends the keyring before the
 * bus.
 */
#include "support/PrivateSessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gio/gio.h>

#include <signal.h>

namespace {

// Asks the process to end and kills it if it has not ended within three seconds. A process that is
// not running is left alone.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Polls `done` every 50 ms until it holds or more than timeoutMs has passed. It blocks the thread,
// so no events run meanwhile; a 10000 ms timeout means about 200 polls.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The process's shared connection to its session bus ends the process with
// SIGTERM when the bus goes away, as a desktop session ending would; the
// bus a test stops is not the session's end.
void outliveSessionBus()
{
    // If no session connection can be had, nothing is done. The unref drops only the reference
    // this call took on the shared connection.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_object_unref(connection);
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QString& directory)
    : m_directory(directory)
{
}

PrivateSessionBus::~PrivateSessionBus()
{
    // A stopped process does not act on SIGTERM until it is continued, so without this terminate
    // would wait out its three seconds and end in kill.
    resumeKeyring();
    stop(m_keyring);
    // Only a bus this process uses as its session bus, and that still runs, needs the shared
    // connection told to survive its end.
    if (m_sessionBus && m_bus.state() == QProcess::Running)
        outliveSessionBus();
    stop(m_bus);
}

bool PrivateSessionBus::start(QString* why)
{
    // Written anew on each start, replacing any earlier bus.conf in the folder.
    const QString config = QDir(m_directory).filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = QStringLiteral("cannot write ") + config;
        return false;
    }
    // No <servicedir>: the bus activates nothing.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=");
    // The daemon creates its socket in this folder; encodeName gives the path in the local 8-bit
    // file-name encoding.
    file.write(QFile::encodeName(m_directory));
    file.write("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();

    // --nofork keeps the daemon as this QProcess's child, so stop() can end it. --print-address
    // writes its address as one line on standard output.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_bus.waitForStarted(5000)) {
        if (why)
            *why = QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        return false;
    }
    QElapsedTimer wait;
    wait.start();
    // Waits at most 10 s in all, 200 ms at a time, for a whole line. If none arrives, readLine
    // yields little or nothing, and an empty address is the failure.
    while (!m_bus.canReadLine() && wait.elapsed() < 10000)
        m_bus.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty() && why)
        *why = QStringLiteral("dbus-daemon printed no address");
    return !m_address.isEmpty();
}

bool PrivateSessionBus::startAsSessionBus(Keyring keyring, QString* why)
{
    if (!start(why))
        return false;
    // Set only after the bus is up; D-Bus clients this process creates afterwards find the private
    // bus through it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    m_sessionBus = true;
    // With Keyring::none the bus alone is success.
    return keyring == Keyring::none || startKeyring(why);
}

bool PrivateSessionBus::startKeyring(QString* why)
{
    // Its keyring files and control socket stay in this folder, apart from
    // any other keyring daemon of the user.
    const QString home = QDir(m_directory).filePath(QStringLiteral("keyring-home"));
    const QString runtime = QDir(m_directory).filePath(QStringLiteral("keyring-runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG base-directory rules ask of a runtime folder.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
    // The daemon's errors go straight to the test's stderr, while its stdout stays readable for
    // the failure message below.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        if (why)
            *why = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return false;
    }
    // The unlock password of this throw-away keyring.
    m_keyring.write("brisvane-test");
    // The daemon reads the unlock password from its standard input; closing the write channel
    // marks its end.
    m_keyring.waitForBytesWritten(3000);
    m_keyring.closeWriteChannel();
    // Waits up to 10 s for the name to appear or the daemon to exit, then checks the name once
    // more, so an exit counts as a failure.
    if (!waitFor([this] { return secretServiceOwned() || m_keyring.state() == QProcess::NotRunning; }, 10000)
        || !secretServiceOwned()) {
        if (why)
            *why = QStringLiteral("the keyring daemon did not take the Secret Service's name (%1, exit %2): %3")
                       .arg(m_keyring.state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("running"))
                       .arg(m_keyring.exitCode())
                       .arg(QString::fromLocal8Bit(m_keyring.readAllStandardOutput()));
        return false;
    }
    return true;
}

bool PrivateSessionBus::stopKeyring()
{
    resumeKeyring();
    stop(m_keyring);
    // The daemon has ended when stop returns, but the bus may release its name later, so this
    // polls for up to 5 s.
    return waitFor([this] { return !secretServiceOwned(); }, 5000);
}

bool PrivateSessionBus::pauseKeyring()
{
    // A second pause without a resume in between returns false and sends nothing.
    if (m_keyring.state() != QProcess::Running || m_keyringPaused)
        return false;
    // SIGSTOP cannot be caught; the flag is set only when kill reports success.
    m_keyringPaused = ::kill(pid_t(m_keyring.processId()), SIGSTOP) == 0;
    return m_keyringPaused;
}

bool PrivateSessionBus::resumeKeyring()
{
    if (!m_keyringPaused)
        return false;
    // Cleared even when the process has since ended or SIGCONT fails, so a later pause can try
    // again.
    m_keyringPaused = false;
    return m_keyring.state() == QProcess::Running && ::kill(pid_t(m_keyring.processId()), SIGCONT) == 0;
}

bool PrivateSessionBus::secretServiceOwned() const
{
    // Each call runs a dbus-send process and waits up to 5 s for it, so every poll in waitFor
    // costs that process's run time as well.
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
    if (!ask.waitForFinished(5000)) {
        ask.kill();
        ask.waitForFinished(1000);
        return false;
    }
    // --print-reply shows the answer as "boolean true" or "boolean false"; a failed call or a
    // timeout counts as not owned.
    return ask.readAllStandardOutput().contains("boolean true");
}
