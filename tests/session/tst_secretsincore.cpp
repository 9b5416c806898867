// What a core dump of the program holds once it has signed in and asked the
// AI service: neither the SSH password, nor a key's passphrase, nor the API
// key, in UTF-8 or UTF-16. The copies of the request head Qt's HTTP stack
// writes and frees are wiped as they are freed (FreedMemoryWipe). A
// sanitizer build, whose allocator the program cannot stand in front of,
// skips the test.
//
// The test runs the program's part in a child process (this binary again,
// told so by its environment) that knows neither secret: it reads both from
// the real keyring, signs in to a private sshd through the terminal view
// model (once with the password, once with an imported key and its
// passphrase) and sends an AI request with the key to a local HTTP server of
// the parent and one to a local HTTPS server (whose certificate the parent
// makes and the child trusts). The parent then takes a core of the child with gcore (which, like
// the kernel, leaves out the pages marked MADV_DONTDUMP), searches it for
// random secrets, and also reads every page of the child, marked or not, to
// see whether a copy of either secret is left anywhere at all.

#include "ai/AIService.h"
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/UuidText.h"
#include "platform/UserDefaults.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/KeyringFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/SshdFixture.h"

#include <QApplication>
#include <QByteArrayMatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

const char* const probeVariable = "BRISVANE_CORE_PROBE";
const QByteArray readyLine = "probe-ready";

QString environmentText(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

// The child's part: the program's own sign-in and AI request, then it stays
// connected (as a user's session does) until the parent ends it.
int runProbe()
{
    // The parent's folder: this process ends by being killed.
    UserDefaults defaults(QDir(environmentText("PROBE_DIR")).filePath(QStringLiteral("defaults.conf")));
    KeychainService keychain;

    const QUuid id = QUuid::fromString(environmentText("PROBE_PROFILE"));
    auto profile = ConnectionProfile::create(id, QStringLiteral("Probe"), environmentText("PROBE_HOST"),
                                             quint16(environmentText("PROBE_PORT").toUInt()),
                                             environmentText("PROBE_USER"), AuthType::password);
    profile->setKeychainPasswordTag(KeychainService::passwordAccount(id));
    profile->setHostKeyFingerprint(environmentText("PROBE_FINGERPRINT"));
    profile->setHostKeyTrusted(true);

    // A second session signs in with an imported key and its passphrase.
    auto keyProfile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Probe key"),
                                                profile->host(), profile->port(), profile->username(),
                                                AuthType::sshKey);
    keyProfile->setKeychainKeyTag(environmentText("PROBE_KEY_ID"));
    keyProfile->setHostKeyFingerprint(environmentText("PROBE_FINGERPRINT"));
    keyProfile->setHostKeyTrusted(true);

    TerminalSession session(profile);
    TerminalViewModel viewModel(&session, nullptr, defaults, &keychain);
    TerminalSession keySession(keyProfile);
    TerminalViewModel keyViewModel(&keySession, nullptr, defaults, &keychain);
    for (TerminalViewModel* model : {&viewModel, &keyViewModel}) {
        TerminalSession* signingIn = model->session();
        model->connectIfNeeded();
        if (!waitUntil([&] { return signingIn->status() == SessionStatus::connected(); }, 20000)) {
            std::fprintf(stderr, "probe: no connection: %s\n", qPrintable(signingIn->status().message()));
            return 2;
        }
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(environmentText("PROBE_CA")));
    QSslConfiguration::setDefaultConfiguration(tls);
    {
        AIService service(&keychain, environmentText("PROBE_KEY_ACCOUNT"));
        for (const char* url : {"PROBE_AI_URL", "PROBE_AI_TLS_URL"}) {
            service.setBaseURL(QUrl(environmentText(url)));
            QFuture<QString> answer =
                service.streamChat({AIMessage_API{QStringLiteral("user"), QStringLiteral("ping")}});
            if (!waitUntil([&] { return answer.isFinished(); }, 20000) || answer.results() != QStringList{"pong"}) {
                std::fprintf(stderr, "probe: no answer from %s\n", url);
                return 3;
            }
        }
    }
    // What was let go is released by the events queued for it.
    QTest::qWait(300);

    std::printf("%s\n", readyLine.constData());
    std::fflush(stdout);
    waitUntil([] { return false; }, 120000);
    return 0;
}

// The forms a secret could take in memory.
QList<std::pair<QString, QByteArray>> formsOf(const QString& name, const QString& secret)
{
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    return {{name + QStringLiteral(" (UTF-8)"), secret.toUtf8()}, {name + QStringLiteral(" (UTF-16)"), utf16}};
}

int countIn(QByteArrayView haystack, const QByteArray& needle)
{
    const QByteArrayMatcher matcher(needle);
    int count = 0;
    for (qsizetype at = matcher.indexIn(haystack); at >= 0; at = matcher.indexIn(haystack, at + 1))
        ++count;
    return count;
}

// Every readable mapping of the process, whether or not a core would hold
// it, with whether it is marked to be left out of cores.
struct Mapping
{
    quint64 start = 0;
    quint64 end = 0;
    bool readable = false;
    bool special = false; // [vvar], [vsyscall]: not memory to read
    bool dontDump = false;
};

QList<Mapping> mappingsOf(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QList<Mapping> mappings;
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0].contains('-') && fields[1].size() == 4) {
            const QList<QByteArray> range = fields[0].split('-');
            Mapping m;
            m.start = range[0].toULongLong(nullptr, 16);
            m.end = range[1].toULongLong(nullptr, 16);
            m.readable = fields[1].startsWith('r');
            m.special = fields.size() >= 6 && fields[5].startsWith('[') && fields[5] != "[heap]"
                        && fields[5] != "[stack]";
            mappings.append(m);
        } else if (line.startsWith("VmFlags:") && !mappings.isEmpty()) {
            mappings.last().dontDump = line.split(' ').contains("dd");
        }
    }
    return mappings;
}

// How often each needle occurs in the process's memory, counting the pages
// marked to be left out of cores apart.
struct MemoryCount
{
    int dumped = 0;
    int leftOut = 0;
};

QList<MemoryCount> countInMemory(qint64 pid, const QList<QByteArray>& needles)
{
    QList<MemoryCount> counts(needles.size());
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return counts;
    for (const Mapping& m : mappingsOf(pid)) {
        if (!m.readable || m.special || m.end - m.start > (quint64(1) << 32))
            continue;
        if (!memory.seek(qint64(m.start)))
            continue;
        const QByteArray bytes = memory.read(qint64(m.end - m.start));
        for (qsizetype i = 0; i < needles.size(); ++i) {
            const int found = countIn(bytes, needles[i]);
            (m.dontDump ? counts[i].leftOut : counts[i].dumped) += found;
        }
    }
    return counts;
}

QString randomText(int length)
{
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
    return text;
}

} // namespace

class SecretsInCoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coreAfterSignInAndRequestHoldsNoSecret();
};

void SecretsInCoreTest::coreAfterSignInAndRequestHoldsNoSecret()
{
#ifdef BRISVANE_SANITIZED
    // The sanitizers keep freed memory in a quarantine of their own, where
    // nothing of ours can wipe it.
    QSKIP("Freed memory is not wiped under the sanitizers: the optimised build runs this test");
#endif
    QString why;
    if (!KeyringFixture::secretServiceAvailable(&why))
        QSKIP(qPrintable(why));
    const QString gcore = QStandardPaths::findExecutable(QStringLiteral("gcore"));
    QVERIFY2(!gcore.isEmpty(), "gcore (package gdb) is missing: run scripts/setup test");
    SshdFixture sshd;
    START_SSHD(sshd);

    KeychainService keychain;
    const QUuid profileID = QUuid::createUuid();
    const QString password = SshdFixture::password(); // random for this run
    keychain.savePassword(password, profileID).waitForFinished();
    const QString keyAccount = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.test.corekey"));
    const QString apiKey = QStringLiteral("sk-") + randomText(40);
    keychain.save(apiKey.toUtf8(), keyAccount, false, true).waitForFinished();
    const QString passphrase = randomText(24);
    const SshdFixture::ClientKey clientKey = sshd.makeClientKey(QStringLiteral("ed25519"), passphrase);
    QVERIFY(!clientKey.privateKey.isEmpty());
    QVERIFY(sshd.authorizeKey(clientKey.publicKey));
    const QUuid keyID = QUuid::createUuid();
    keychain.saveSSHKey(clientKey.privateKey, keyID, passphrase, QStringLiteral("probe")).waitForFinished();
    const auto removeItems = qScopeGuard([&] {
        keychain.deleteItem(KeychainService::passwordAccount(profileID), true).waitForFinished();
        keychain.deleteItem(keyAccount, true).waitForFinished();
        keychain.deleteSSHKey(keyID).waitForFinished();
    });

    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(), "openssl (package openssl) is missing: run scripts/setup test");
    QTemporaryDir certificateDir;
    QVERIFY(certificateDir.isValid());
    const QString certificatePath = certificateDir.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = certificateDir.filePath(QStringLiteral("key.pem"));
    QProcess makeCertificate;
    makeCertificate.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                                    keyPath, QStringLiteral("-out"), certificatePath});
    QVERIFY(makeCertificate.waitForFinished(30000));
    QCOMPARE(makeCertificate.exitCode(), 0);
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey tlsKey(&keyFile, QSsl::Ec);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    QVERIFY(!tlsKey.isNull() && certificates.size() == 1);

    const auto pong = ScriptedHttpServer::Script()
                          .send(ScriptedHttpServer::contentEvent(QStringLiteral("pong")))
                          .send(ScriptedHttpServer::doneEvent());
    ScriptedHttpServer server;
    QVERIFY(server.start() != 0);
    server.setDefaultScript(pong);
    ScriptedHttpServer tlsServer;
    QVERIFY(tlsServer.startEncrypted(certificates.first(), tlsKey) != 0);
    tlsServer.setDefaultScript(pong);

    QTemporaryDir probeDir;
    QVERIFY(probeDir.isValid());
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("PROBE_DIR"), probeDir.path());
    environment.insert(QStringLiteral("PROBE_PROFILE"), profileID.toString());
    environment.insert(QStringLiteral("PROBE_HOST"), sshd.host());
    environment.insert(QStringLiteral("PROBE_PORT"), QString::number(sshd.port()));
    environment.insert(QStringLiteral("PROBE_USER"), SshdFixture::username());
    environment.insert(QStringLiteral("PROBE_FINGERPRINT"), sshd.hostKeyFingerprint());
    environment.insert(QStringLiteral("PROBE_KEY_ACCOUNT"), keyAccount);
    environment.insert(QStringLiteral("PROBE_KEY_ID"), uuidText(keyID));
    environment.insert(QStringLiteral("PROBE_AI_URL"), server.url(QStringLiteral("/v1")).toString());
    environment.insert(QStringLiteral("PROBE_AI_TLS_URL"), tlsServer.url(QStringLiteral("/v1")).toString());
    environment.insert(QStringLiteral("PROBE_CA"), certificatePath);
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(), {});
    const auto endProbe = qScopeGuard([&probe] {
        probe.kill();
        probe.waitForFinished(5000);
    });
    QVERIFY(probe.waitForStarted(10000));
    QByteArray said;
    const bool ready = waitUntil(
        [&] {
            said += probe.readAllStandardOutput();
            return said.contains(readyLine) || probe.state() == QProcess::NotRunning;
        },
        60000);
    QVERIFY2(ready && said.contains(readyLine), said.constData());
    for (const ScriptedHttpServer* asked : {&server, &tlsServer}) {
        QCOMPARE(asked->requests().size(), 1);
        QCOMPARE(asked->requests().first().headers.value("authorization"), "Bearer " + apiKey.toUtf8());
    }

    QList<std::pair<QString, QByteArray>> needles =
        formsOf(QStringLiteral("the SSH password"), password) + formsOf(QStringLiteral("the key's passphrase"), passphrase)
        + formsOf(QStringLiteral("the API key"), apiKey);
    QList<QByteArray> needleBytes;
    for (const auto& needle : needles)
        needleBytes.append(needle.second);

    // The core, as gcore writes it: pages marked MADV_DONTDUMP are left out.
    QTemporaryDir coreDir;
    QVERIFY(coreDir.isValid());
    const QString corePrefix = coreDir.filePath(QStringLiteral("core"));
    QProcess dumper;
    dumper.start(gcore, {QStringLiteral("-o"), corePrefix, QString::number(probe.processId())});
    QVERIFY(dumper.waitForFinished(120000));
    QFile core(corePrefix + QLatin1Char('.') + QString::number(probe.processId()));
    const auto removeCore = qScopeGuard([&core] { core.remove(); });
    QVERIFY2(core.exists(), dumper.readAllStandardError().constData());
    QVERIFY(core.open(QIODevice::ReadOnly));
    QVERIFY(core.size() > 1024 * 1024);
    const uchar* coreBytes = core.map(0, core.size());
    QVERIFY(coreBytes);
    const QByteArrayView coreView(reinterpret_cast<const char*>(coreBytes), core.size());

    // Every page of the child, marked or not: a secret wiped once used is in
    // none of them.
    const QList<MemoryCount> inMemory = countInMemory(probe.processId(), needleBytes);

    for (qsizetype i = 0; i < needles.size(); ++i) {
        const int inCore = countIn(coreView, needles[i].second);
        qInfo("%s: %d in the core; in memory %d in dumped pages, %d in pages left out of cores",
              qPrintable(needles[i].first), inCore, inMemory[i].dumped, inMemory[i].leftOut);
        QVERIFY2(inCore == 0, qPrintable(needles[i].first + QStringLiteral(" is in the core")));
        QVERIFY2(inMemory[i].dumped == 0, qPrintable(needles[i].first + QStringLiteral(" is in dumped memory")));
        // What the program holds itself is wiped once used, even where a
        // core would not look.
        QCOMPARE(inMemory[i].leftOut, 0);
    }
    // The search itself works: the core holds what the child was told.
    QVERIFY(countIn(coreView, SshdFixture::username().toUtf8()) > 0);
    QVERIFY(countIn(coreView, keyAccount.toUtf8()) > 0);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(probeVariable)) {
        QApplication app(argc, argv);
        return runProbe();
    }
    QApplication app(argc, argv);
    SecretsInCoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secretsincore.moc"
