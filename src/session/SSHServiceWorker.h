#pragma once

#include "model/HostKeyInfo.h"
#include "model/SSHCredential.h"
#include "session/SSHError.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUuid>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The thread that owns the libssh session of one SSHService: it connects,
// checks the host key, signs in, opens the PTY shell and then moves bytes
// both ways, all with non-blocking libssh calls and poll(), so that every
// request from the service (close, input, resize) is served at once.
//
// The service calls the public operations from any thread; they only queue a
// command. The worker reports through its Listener, on the worker thread;
// the listener hands the reports on to the main thread.
class SSHServiceWorker
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The server's key is not known to the profile: ask, then answer.
        virtual void workerAsksHostKey(const QUuid& id, const HostKeyInfo& hostKey) = 0;
        // The shell runs and the first window change went through.
        virtual void workerShellReady(const QUuid& id) = 0;
        // One chunk of output. The next chunk is handed on only after
        // outputConsumed(id); meanwhile at most one more chunk is gathered.
        virtual void workerOutput(const QUuid& id, const QByteArray& chunk) = 0;
        // One input chunk has been written to the channel completely.
        virtual void workerInputWritten(const QUuid& id, qint64 bytes) = 0;
        // The connection ended: nullopt for a clean end of the shell.
        virtual void workerEnded(const QUuid& id, const std::optional<SSHError>& error) = 0;
        // Every connection older than this close request has been closed.
        virtual void workerClosed(quint64 token) = 0;
    };

    struct Request
    {
        QUuid id;
        QString host;
        int port = 22;
        SSHCredential credential;
        std::optional<QString> expectedFingerprint;
        QMap<QString, QString> environment;
        int columns = 80;
        int rows = 24;
        // Seconds without traffic after which a keep-alive goes out; 0: none.
        int keepaliveIntervalSeconds = 0;
        // The local SSH agent to forward, by its socket path; none: no
        // forwarding. Requested only when the socket accepts a connection.
        std::optional<QByteArray> agentSocketPath;
    };

    // Largest slice of input handed to one channel write.
    static constexpr qsizetype inputSliceBytes = 16384;
    // Largest output chunk handed on at once.
    static constexpr qsizetype outputChunkBytes = 256 * 1024;
    // While output streams (the previous chunk went out less than this long
    // before the next one began), a small chunk waits up to this long for
    // more, so a flood is handed on in fewer, larger chunks. Output after a
    // pause is handed on at once.
    static constexpr int outputGatherMs = 1;
    static constexpr qsizetype outputGatherBytes = 64 * 1024;

    explicit SSHServiceWorker(Listener* listener);
    ~SSHServiceWorker(); // closes any connection and joins the thread

    void start(Request request);
    void answerHostKey(const QUuid& id, bool trust);
    void write(const QUuid& id, const QByteArray& chunk);
    void resize(const QUuid& id, int columns, int rows);
    void outputConsumed(const QUuid& id);
    // Changes the keep-alive interval of the connection (0: none) from now on.
    void setKeepaliveInterval(const QUuid& id, int seconds);
    // Closes the current connection (if any) and then reports workerClosed(token).
    void close(quint64 token);

    // Opens a connection to the agent socket; -1 when nothing answers there.
    static int connectAgent(const QByteArray& socketPath);

private:
    struct Connection;
    struct AgentRelay;

    void post(std::function<void()> command);
    void run();
    void wake();
    // Does all the work that can be done without waiting; answers the poll
    // events the session's socket needs (0: none). *timeoutMs: how long the
    // next wait may last at most (-1: no limit).
    short advance(int* timeoutMs);
    bool advanceSetup();
    // The result of one non-blocking libssh call of the setup: nothing when
    // it went through; otherwise what advanceSetup returns, true to wait for
    // the socket, false once `error` (with libssh's message) has ended it.
    std::optional<bool> setupHalt(int rc, SSHError (*error)(const QString&));
    void pumpShell(int* timeoutMs);
    // Moves bytes between the server's agent channels and the local agent;
    // whether anything moved.
    bool pumpAgentRelays();
    void sendKeepaliveIfDue(int* timeoutMs);
    // The agent sockets to wait on, and for what.
    void agentPollFds(std::vector<struct pollfd>& fds) const;
    static struct ssh_channel_struct* openAgentChannel(struct ssh_session_struct* session, void* userdata);
    void finish(std::optional<SSHError> error);
    void teardown();

    Listener* m_listener;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_commands;
    bool m_quit = false;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
};
