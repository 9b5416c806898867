#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A real OpenSSH server on 127.0.0.1 for tests: its own folder, config, port,
// ed25519 and RSA host keys, authorized-keys file and log. Every fixture runs
// its own sshd, so tests may run in parallel.
//
// The fixtures of one test program share one system account of their own,
// "bvtest-" and a random suffix, with a password made at random for the run
// and a home under /tmp/brisvane-sshd-home. The account exists only while a
// fixture of the program has started and not yet ended: the last one to end
// deletes it (or, failing that, locks it). Accounts left by a program that
// died are deleted by the next fixture that starts, from any program: the
// account's comment names its program's process.
//
// Needs root (sshd must switch to the test user). Without root, start()
// answers false and isSkipped() is true. Inside a test function:
//
//     SshdFixture sshd;
//     START_SSHD(sshd); // fails the test if sshd cannot start; skips it only without root
class SshdFixture
{
public:
    enum class KeyFormat { openssh, pem };

    struct ClientKey
    {
        QByteArray privateKey; // the private key file's text
        QString publicKey;     // one authorized_keys line
        QString path;          // the private key file (the public one is path + ".pub")
    };

    SshdFixture();
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    // Creates the test account if needed, makes host keys, writes the config
    // and starts sshd on a free port; returns once it answers with its banner.
    bool start(QString* error = nullptr);
    // Whether the server takes the locale variables a client sends (AcceptEnv
    // LANG LC_*, the default); without, it refuses every environment request.
    // Set before start().
    void setAcceptsLocaleEnvironment(bool accepts) { m_acceptsLocaleEnvironment = accepts; }

    // Stops sshd (and every session process it started); safe to call twice.
    // The account stays until the fixture ends.
    void stop();
    bool isRunning() const;

    bool isSkipped() const { return m_skipped; }
    QString skipReason() const { return m_skipReason; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    // This program's test account, its password and home (the same for every
    // fixture of the program; valid before any fixture starts).
    static QString username();
    static QString password();
    static QString homeDirectory();
    // The prefix of every test account's name.
    static QString accountPrefix();

    // The ed25519 host key, which is the one clients negotiate first.
    QString hostKeyPath() const;
    // "SHA256:..." of hostKeyPath(), as the second field of ssh-keygen -lf.
    QString hostKeyFingerprint() const;
    // Replaces both host keys with new ones and restarts sshd on the same port.
    bool swapHostKey(QString* error = nullptr);

    // Adds one line to this server's authorized-keys file.
    bool authorizeKey(const QString& publicKeyText);
    // Makes a client key with ssh-keygen. type: "ed25519", "rsa" or "ecdsa";
    // an empty passphrase leaves the key unencrypted. Empty privateKey on failure.
    ClientKey makeClientKey(const QString& type, const QString& passphrase = QString(),
                            KeyFormat format = KeyFormat::openssh);

    // The server's log (sshd -E, LogLevel DEBUG1: every authentication
    // attempt shows as a "userauth-request" line). logSize() marks a point
    // to read from.
    QString logText(qint64 from = 0) const;
    qint64 logSize() const;

    // Process ids of the session processes sshd has started (its direct
    // children), and a way to kill each with all its descendants (SIGKILL).
    QList<qint64> sessionProcessIds() const;
    int killSessionProcesses();

    QString directory() const { return m_dir.path(); }

    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    bool ensureUser(QString* error);
    void releaseUser();
    bool makeHostKeys(QString* error);
    bool writeConfig(QString* error);
    bool launch(QString* error);
    bool waitForBanner(int timeoutMs) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_skipped = false;
    QString m_skipReason;
    int m_keyCounter = 0;
    int m_hostKeyGeneration = 0;
    bool m_holdsUser = false;
    bool m_acceptsLocaleEnvironment = true;
};

// Starts `sshd` inside a test function: the test fails when the server cannot
// start, and is skipped (saying why) only when the run lacks root.
#define START_SSHD(sshd)                                                                           \
    do {                                                                                           \
        QString startError;                                                                        \
        if (!(sshd).start(&startError)) {                                                          \
            if ((sshd).isSkipped())                                                                \
                QSKIP(qPrintable((sshd).skipReason()));                                            \
            QFAIL(qPrintable(startError));                                                         \
        }                                                                                          \
    } while (false)
