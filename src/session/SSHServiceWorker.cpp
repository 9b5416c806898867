/*
 * Does all libssh work on one private thread. Each loop pass takes the commands that the service
 * posted under the mutex, runs them, advances the single current Connection, then polls its
 * socket, the wake eventfd and the agent relay sockets for at most one second. A Connection walks
 * through its Stage values: it builds the session, checks the host key, signs in, opens the
 * channel, requests a PTY, optional agent forwarding, the environment and the shell, and reaches
 * ready. Each step is a non-blocking libssh call retried while it answers SSH_AGAIN. Once ready,
 * pumpShell moves input slices out and output chunks to the listener under flow control, and
 * finish() or teardown() frees everything and clears m_connection.
 */
#include "session/SSHServiceWorker.h"

#include "session/HostKeyValidationDelegate.h"
#include "session/SSHAuthenticationMethod.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h> // ssh_send_keepalive, which clients may use too

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace {

const char* const terminalType = "xterm-256color";

// ssh_init runs once per process, however many workers are built.
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

// Falls back to a fixed text when there is no session or libssh gives an empty error, so the
// reason shown is never blank.
QString libraryError(ssh_session session)
{
    const char* text = session ? ssh_get_error(session) : nullptr;
    QString message = text ? QString::fromUtf8(text).trimmed() : QString();
    if (message.isEmpty())
        message = QStringLiteral("The server closed the connection");
    return message;
}

} // namespace

// One "auth-agent@openssh.com" channel the server opened, joined to its own
// connection to the local agent. Bytes wait in the two buffers while the
// other side cannot take them.
struct SSHServiceWorker::AgentRelay
{
    ssh_channel channel = nullptr;
    int fd = -1;
    // toAgent holds channel bytes not yet written to fd, and toServer holds agent bytes not yet
    // written to the channel.
    QByteArray toAgent;
    QByteArray toServer;
    // Each flag marks one side as gone. pumpAgentRelays frees the relay once a side is gone and
    // the bytes it sent have been passed on.
    bool agentClosed = false;
    bool serverClosed = false;
};

// Holds everything one attempt needs. start() replaces it whole and teardown() frees it, so
// nothing of an old attempt is carried over.
struct SSHServiceWorker::Connection
{
    // advanceSetup walks these stages in declaration order, except that requestingAgentForwarding
    // is skipped when no agent answers.
    enum class Stage {
        signInMethod,
        connecting,
        hostKey,
        waitingForAnswer,
        authenticating,
        openingChannel,
        requestingPty,
        requestingAgentForwarding,
        requestingEnvironment,
        requestingShell,
        windowChange,
        ready,
    };

    // offset counts the bytes already written. sliceEnd marks the end of the slice being written,
    // so one slice is finished before the next one is started.
    struct InputChunk
    {
        QByteArray data;
        qsizetype offset = 0;
        qsizetype sliceEnd = 0;
    };

    explicit Connection(Request&& r) : request(std::move(r)) {}

    Request request;
    Stage stage = Stage::signInMethod;
    // Holds the secret from the signInMethod stage until sign-in succeeds, then is reset.
    std::optional<SSHAuthenticationMethod> method;
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    HostKeyInfo hostKey;
    // Stays empty until answerHostKey posts an answer while the stage is waitingForAnswer.
    std::optional<bool> hostKeyAnswer;
    // The profile's environment as UTF-8 pairs, sent one per step. environmentIndex is the next
    // pair to send.
    QList<std::pair<QByteArray, QByteArray>> environment;
    qsizetype environmentIndex = 0;
    std::deque<InputChunk> input;
    // One chunk at most is with the service; the next one gathers meanwhile,
    // up to outputChunkBytes. Reading stops while it is full, so the server
    // is held back by the channel window.
    bool outputInFlight = false;
    QByteArray nextOutput;
    // The output has ended (cleanly, or with outputFailure); reported once
    // every byte before it has been handed on.
    bool outputEnded = false;
    // When the last chunk was handed on, and when nextOutput got its first byte.
    std::chrono::steady_clock::time_point lastOutputHandedOn;
    std::chrono::steady_clock::time_point nextOutputStarted;
    // finish() reports this once output has drained; empty means a clean end.
    std::optional<SSHError> outputFailure;
    // Agent forwarding: the session's callbacks (they must live as long as
    // the session) and the relays of the channels the server opened.
    ssh_callbacks_struct callbacks{};
    // True only when the server accepted the forwarding request. openAgentChannel refuses channels
    // otherwise.
    bool agentForwarding = false;
    std::vector<std::unique_ptr<AgentRelay>> agentRelays;
    // Keep-alives: the last time bytes moved either way or one went out.
    std::chrono::steady_clock::time_point lastTraffic = std::chrono::steady_clock::now();
};

// The server asks to reach the forwarded agent: a new channel, relayed to a
// fresh connection to the local agent (refused when the agent is gone).
ssh_channel SSHServiceWorker::openAgentChannel(ssh_session session, void* userdata)
{
    // userdata is the Connection registered with the callbacks, so this runs inside a libssh call
    // on the worker thread while that Connection lives.
    auto* c = static_cast<Connection*>(userdata);
    if (!c || !c->agentForwarding || !c->request.agentSocketPath)
        return nullptr;
    // Each server channel gets its own agent socket. Returning null, when the agent cannot be
    // reached or no channel can be made, refuses the server's request.
    const int fd = connectAgent(*c->request.agentSocketPath);
    if (fd < 0)
        return nullptr;
    ssh_channel channel = ssh_channel_new(session);
    if (!channel) {
        ::close(fd);
        return nullptr;
    }
    // From here the relay owns both the fd and the channel, and pumpAgentRelays or teardown frees
    // them.
    auto relay = std::make_unique<AgentRelay>();
    relay->channel = channel;
    relay->fd = fd;
    c->agentRelays.push_back(std::move(relay));
    return channel;
}

int SSHServiceWorker::connectAgent(const QByteArray& socketPath)
{
    sockaddr_un address{};
    // The path must fit into sun_path together with a terminating zero, which the zero-initialised
    // address supplies. A path as long as sun_path is refused, and one byte shorter is accepted.
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The connect itself blocks. Only afterwards is the socket switched to non-blocking, so relay
    // send and recv do not stall the loop.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

SSHServiceWorker::SSHServiceWorker(Listener* listener) : m_listener(listener)
{
    initialiseLibrary();
    // The eventfd lets post() interrupt the poll in run(). It is created before the thread starts,
    // so run() can use it from its first pass.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

SSHServiceWorker::~SSHServiceWorker()
{
    // Quit is itself a posted command, so commands queued before it, such as a close, still run
    // first. run() then tears down the connection before the join returns.
    post([this] { m_quit = true; });
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void SSHServiceWorker::post(std::function<void()> command)
{
    {
        // The mutex guards only the command queue. Connection state is touched only by commands
        // and run(), all on the worker thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    wake();
}

void SSHServiceWorker::wake()
{
    // Writing adds to the eventfd's counter, so many wakes before the loop reads it cost one
    // wake-up. A failed write is ignored because the loop polls at least once a second anyway.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void SSHServiceWorker::start(Request request)
{
    // The request moves into a shared_ptr because std::function needs a copyable callable. The
    // command then moves it out once.
    auto shared = std::make_shared<Request>(std::move(request));
    post([this, shared] {
        // Tearing down first keeps at most one Connection and frees the old session without a
        // workerEnded report.
        teardown();
        m_connection = std::make_unique<Connection>(std::move(*shared));
    });
}

void SSHServiceWorker::answerHostKey(const QUuid& id, bool trust)
{
    post([this, id, trust] {
        // The answer is kept only for the same attempt still in waitingForAnswer, so a late or
        // stale answer is dropped. The loop pass this post wakes then moves setup on.
        if (m_connection && m_connection->request.id == id
            && m_connection->stage == Connection::Stage::waitingForAnswer)
            m_connection->hostKeyAnswer = trust;
    });
}

void SSHServiceWorker::write(const QUuid& id, const QByteArray& chunk)
{
    post([this, id, chunk] {
        if (m_connection && m_connection->request.id == id)
            m_connection->input.push_back(Connection::InputChunk{chunk, 0, 0});
    });
}

void SSHServiceWorker::resize(const QUuid& id, int columns, int rows)
{
    post([this, id, columns, rows] {
        if (!m_connection || m_connection->request.id != id)
            return;
        // The size is stored in the request, so the windowChange step uses it when the shell is
        // not ready yet. A running shell is told at once.
        m_connection->request.columns = columns;
        m_connection->request.rows = rows;
        if (m_connection->stage == Connection::Stage::ready
            && ssh_channel_change_pty_size(m_connection->channel, columns, rows) == SSH_ERROR)
            finish(SSHError::channelError(libraryError(m_connection->session)));
    });
}

void SSHServiceWorker::setKeepaliveInterval(const QUuid& id, int seconds)
{
    // Posting wakes the loop, which then waits by the new interval.
    post([this, id, seconds] {
        if (m_connection && m_connection->request.id == id)
            m_connection->request.keepaliveIntervalSeconds = std::max(seconds, 0);
    });
}

void SSHServiceWorker::outputConsumed(const QUuid& id)
{
    post([this, id] {
        // Clearing outputInFlight lets pumpShell hand on the next chunk on the loop pass that this
        // post wakes.
        if (m_connection && m_connection->request.id == id)
            m_connection->outputInFlight = false;
    });
}

void SSHServiceWorker::close(quint64 token)
{
    post([this, token] {
        // workerClosed is reported even when there was no connection, so every disconnect future
        // gets finished.
        teardown();
        m_listener->workerClosed(token);
    });
}

void SSHServiceWorker::run()
{
    for (;;) {
        std::deque<std::function<void()>> commands;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Commands are swapped out under the lock and run without it, so post() from another
            // thread waits only for the swap.
            commands.swap(m_commands);
        }
        for (auto& command : commands)
            command();
        // m_quit is checked after the commands run, so everything posted before the quit command
        // is done.
        if (m_quit)
            break;

        // advance may lower this for an output gather or a keep-alive. The poll below never waits
        // longer than one second.
        int timeoutMs = 1000;
        const short events = advance(&timeoutMs);
        // The eventfd always comes first, so fds[0] refers to it after poll.
        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
        // The session socket is polled only for the events advance asked for. Zero means the
        // connection waits on a command, such as the host-key answer or outputConsumed.
        if (events && m_connection && m_connection->session) {
            const socket_t fd = ssh_get_fd(m_connection->session);
            if (fd != SSH_INVALID_SOCKET)
                fds.push_back({fd, events, 0});
        }
        agentPollFds(fds);
        ::poll(fds.data(), nfds_t(fds.size()), timeoutMs < 0 ? 1000 : std::min(timeoutMs, 1000));
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter to zero, so the next poll blocks again.
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &value, sizeof value);
        }
    }
    teardown();
}

short SSHServiceWorker::advance(int* timeoutMs)
{
    if (!m_connection)
        return 0;
    // Setup steps run until one would block, and a ready connection then pumps data and
    // keep-alives in the same pass.
    if (m_connection->stage != Connection::Stage::ready) {
        if (!advanceSetup())
            return 0; // ended, or waiting for the host-key answer
    }
    // m_connection is checked again after each step, because any step can call finish(), which
    // clears it.
    if (m_connection && m_connection->stage == Connection::Stage::ready)
        pumpShell(timeoutMs);
    if (m_connection && m_connection->stage == Connection::Stage::ready)
        sendKeepaliveIfDue(timeoutMs);
    if (!m_connection || !m_connection->session)
        return 0;
    const int flags = ssh_get_poll_flags(m_connection->session);
    short events = 0;
    const Connection& c = *m_connection;
    // Reading is held while the gathered output is full or has ended. Unread data then stays with
    // libssh, and the channel window holds the server back.
    const bool readingHeld =
        c.stage == Connection::Stage::ready && (c.outputEnded || c.nextOutput.size() >= outputChunkBytes);
    if (!readingHeld)
        events |= POLLIN;
    // POLLOUT is asked only when libssh has unsent bytes, so poll does not return at once for a
    // writable socket.
    if (flags & SSH_WRITE_PENDING)
        events |= POLLOUT;
    return events;
}

// Turns a libssh return code into advanceSetup's answer. SSH_AGAIN gives true (wait for the
// socket), any other failure finishes with the given error kind and gives false, and SSH_OK gives
// nullopt, so the caller moves to the next stage.
std::optional<bool> SSHServiceWorker::setupHalt(int rc, SSHError (*error)(const QString&))
{
    if (rc == SSH_AGAIN)
        return true;
    if (rc != SSH_OK) {
        finish(error(libraryError(m_connection->session)));
        return false;
    }
    return std::nullopt;
}

// Answers false when the connection ended or nothing can be done until the
// host-key question is answered; true when it waits for the socket.
bool SSHServiceWorker::advanceSetup()
{
    using Stage = Connection::Stage;
    Connection& c = *m_connection;
    // Runs stage after stage in one pass until a step must wait or the connection ends.
    for (;;) {
        switch (c.stage) {
        case Stage::signInMethod: {
            try {
                // A thrown SSHError ends the attempt before any network work.
                c.method.emplace(makeAuthenticationMethod(c.request.credential));
            } catch (const SSHError& error) {
                finish(error);
                return false;
            }
            // From here on the sign-in method holds the secret, and lets it
            // go once signed in.
            c.request.credential.forgetSecret();
            c.session = ssh_new();
            if (!c.session) {
                finish(SSHError::connectionFailed(QStringLiteral("Out of memory")));
                return false;
            }
            const QByteArray host = c.request.host.toUtf8();
            const QByteArray user = c.request.credential.username().toUtf8();
            const int port = c.request.port;
            // With config processing off, libssh reads no ssh config files, so only the profile's
            // settings apply.
            const bool processConfig = false;
            ssh_options_set(c.session, SSH_OPTIONS_HOST, host.constData());
            ssh_options_set(c.session, SSH_OPTIONS_PORT, &port);
            ssh_options_set(c.session, SSH_OPTIONS_USER, user.constData());
            ssh_options_set(c.session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
            // The host key is checked against the profile only: no known_hosts
            // file is read, not even to order the key algorithms.
            ssh_options_set(c.session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
            ssh_options_set(c.session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
            // In non-blocking mode later libssh calls answer SSH_AGAIN instead of waiting, which
            // is why each stage can be retried.
            ssh_set_blocking(c.session, 0);
            if (c.request.agentSocketPath) {
                // The server opens a channel for each use of the forwarded agent.
                ssh_callbacks_init(&c.callbacks);
                // userdata points at the Connection, which also owns the callbacks, so both
                // outlive the session that teardown frees first.
                c.callbacks.userdata = &c;
                c.callbacks.channel_open_request_auth_agent_function = &SSHServiceWorker::openAgentChannel;
                ssh_set_callbacks(c.session, &c.callbacks);
            }
            for (auto it = c.request.environment.cbegin(); it != c.request.environment.cend(); ++it)
                c.environment.append({it.key().toUtf8(), it.value().toUtf8()});
            c.stage = Stage::connecting;
            break;
        }
        case Stage::connecting:
            // ssh_connect is called again on each pass until it stops answering SSH_AGAIN.
            if (const std::optional<bool> halt = setupHalt(ssh_connect(c.session), &SSHError::connectionFailed))
                return *halt;
            c.stage = Stage::hostKey;
            break;
        case Stage::hostKey: {
            ssh_key key = nullptr;
            if (ssh_get_server_publickey(c.session, &key) != SSH_OK || !key) {
                finish(SSHError::connectionFailed(libraryError(c.session)));
                return false;
            }
            const QString fingerprint = HostKeyValidationDelegate::hostKeyFingerprint(key);
            const QString algorithm = HostKeyValidationDelegate::hostKeyAlgorithm(key);
            // The key is freed as soon as its fingerprint and algorithm have been read.
            ssh_key_free(key);
            const HostKeyValidationDelegate validator(c.request.expectedFingerprint);
            switch (validator.validate(fingerprint)) {
            case HostKeyValidationDelegate::Decision::accept:
                c.stage = Stage::authenticating;
                break;
            case HostKeyValidationDelegate::Decision::mismatch:
                finish(SSHError::hostKeyMismatch(*validator.expectedFingerprint(), fingerprint));
                return false;
            case HostKeyValidationDelegate::Decision::ask:
                c.hostKey = HostKeyInfo(fingerprint, algorithm, c.request.host, c.request.port);
                c.stage = Stage::waitingForAnswer;
                // Returning false yields no socket events, so the loop polls only the eventfd
                // until answerHostKey posts the reply.
                m_listener->workerAsksHostKey(c.request.id, c.hostKey);
                return false;
            }
            break;
        }
        case Stage::waitingForAnswer:
            // With no answer yet there is nothing to do until the command arrives.
            if (!c.hostKeyAnswer)
                return false;
            if (!*c.hostKeyAnswer) {
                finish(SSHError::hostKeyUnverified(c.hostKey));
                return false;
            }
            c.stage = Stage::authenticating;
            break;
        case Stage::authenticating: {
            const SSHAuthenticationMethod& method = *c.method;
            // Both sign-in calls are repeated while they answer SSH_AUTH_AGAIN. A partial success
            // counts as a failure, because only one method is tried.
            const int rc = method.kind() == SSHAuthenticationMethod::Kind::password
                               ? ssh_userauth_password(c.session, nullptr, method.password().constData())
                               : ssh_userauth_publickey(c.session, nullptr, method.key());
            if (rc == SSH_AUTH_AGAIN)
                return true;
            if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) {
                finish(SSHError::authenticationFailed());
                return false;
            }
            if (rc != SSH_AUTH_SUCCESS) {
                finish(SSHError::connectionFailed(libraryError(c.session)));
                return false;
            }
            // Dropping the method lets the secret go once signed in.
            c.method.reset();
            c.stage = Stage::openingChannel;
            break;
        }
        case Stage::openingChannel: {
            // The channel is made once and kept across SSH_AGAIN retries of the open call.
            if (!c.channel)
                c.channel = ssh_channel_new(c.session);
            const int rc = c.channel ? ssh_channel_open_session(c.channel) : SSH_ERROR;
            if (const std::optional<bool> halt = setupHalt(rc, &SSHError::channelError))
                return *halt;
            c.stage = Stage::requestingPty;
            break;
        }
        case Stage::requestingPty: {
            // The size comes from the request, which resize() keeps current.
            const int rc = ssh_channel_request_pty_size(c.channel, terminalType, c.request.columns, c.request.rows);
            if (const std::optional<bool> halt = setupHalt(rc, &SSHError::channelError))
                return *halt;
            c.stage = Stage::requestingAgentForwarding;
            // Forwarding only to an agent that answers now.
            if (c.request.agentSocketPath) {
                // The probe connection is closed at once. It only shows that the agent socket
                // answers; without an answer, forwarding is skipped.
                const int probe = connectAgent(*c.request.agentSocketPath);
                if (probe >= 0) {
                    ::close(probe);
                    break;
                }
            }
            c.stage = Stage::requestingEnvironment;
            break;
        }
        case Stage::requestingAgentForwarding: {
            const int rc = ssh_channel_request_auth_agent(c.channel);
            if (rc == SSH_AGAIN)
                return true;
            // A server may refuse forwarding; the shell works without it.
            if (rc != SSH_OK && (!ssh_is_connected(c.session) || !ssh_channel_is_open(c.channel))) {
                finish(SSHError::channelError(libraryError(c.session)));
                return false;
            }
            // Only an accepted request enables openAgentChannel.
            c.agentForwarding = rc == SSH_OK;
            c.stage = Stage::requestingEnvironment;
            break;
        }
        case Stage::requestingEnvironment: {
            // Variables go one per step. Example: with three entries the stage repeats for index
            // 0, 1 and 2 and moves on at 3.
            if (c.environmentIndex >= c.environment.size()) {
                c.stage = Stage::requestingShell;
                break;
            }
            const auto& entry = c.environment.at(c.environmentIndex);
            const int rc = ssh_channel_request_env(c.channel, entry.first.constData(), entry.second.constData());
            if (rc == SSH_AGAIN)
                return true;
            // A server may refuse a variable; the channel stays usable then.
            if (rc != SSH_OK && (!ssh_is_connected(c.session) || !ssh_channel_is_open(c.channel))) {
                finish(SSHError::channelError(libraryError(c.session)));
                return false;
            }
            ++c.environmentIndex;
            break;
        }
        case Stage::requestingShell:
            if (const std::optional<bool> halt =
                    setupHalt(ssh_channel_request_shell(c.channel), &SSHError::channelError))
                return *halt;
            c.stage = Stage::windowChange;
            break;
        case Stage::windowChange:
            // The size is sent again after the shell starts, so a resize made during setup takes
            // effect. Example: a PTY requested at 80x24 followed by a resize to 120x40 before this
            // step sends 120x40.
            if (ssh_channel_change_pty_size(c.channel, c.request.columns, c.request.rows) == SSH_ERROR) {
                finish(SSHError::channelError(libraryError(c.session)));
                return false;
            }
            c.stage = Stage::ready;
            // The listener is told only after this window change. Returning true lets advance pump
            // the shell in the same pass.
            m_listener->workerShellReady(c.request.id);
            return true;
        case Stage::ready:
            return true;
        }
    }
}

void SSHServiceWorker::pumpShell(int* timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    Connection& c = *m_connection;
    // Repeats until a pass makes no progress, so a burst is moved within one loop iteration
    // without waiting for poll.
    for (;;) {
        bool progressed = false;

        // Input: one slice of at most inputSliceBytes at a time, the next only
        // once libssh has handed the previous one to the socket.
        while (!c.input.empty() && !(ssh_get_poll_flags(c.session) & SSH_WRITE_PENDING)) {
            Connection::InputChunk& chunk = c.input.front();
            // A fully written chunk is reported with its whole size, matching what send() counted.
            if (chunk.offset >= chunk.data.size()) {
                const qint64 size = chunk.data.size();
                c.input.pop_front();
                m_listener->workerInputWritten(c.request.id, size);
                progressed = true;
                continue;
            }
            if (chunk.offset >= chunk.sliceEnd)
                chunk.sliceEnd = std::min(chunk.offset + inputSliceBytes, chunk.data.size());
            // Each write is capped by the channel window. A zero window waits until the server
            // opens it again.
            const uint32_t window = ssh_channel_window_size(c.channel);
            if (window == 0)
                break;
            const uint32_t length = uint32_t(std::min<qint64>(chunk.sliceEnd - chunk.offset, window));
            const int written = ssh_channel_write(c.channel, chunk.data.constData() + chunk.offset, length);
            if (written == SSH_ERROR) {
                finish(SSHError::channelError(libraryError(c.session)));
                return;
            }
            // A short or zero write leaves the rest of the slice for a later pass.
            if (written <= 0)
                break;
            chunk.offset += written;
            progressed = true;
        }

        // Output: gather what arrives without waiting, up to one chunk, and
        // hand it on whenever the service has finished with the previous one.
        while (!c.outputEnded && c.nextOutput.size() < outputChunkBytes) {
            // stdout is polled first, and stderr only when stdout has nothing; both go into the
            // same output. Only EOF on stdout ends output, because EOF on stderr counts as no
            // data.
            int available = ssh_channel_poll(c.channel, 0);
            int stream = 0;
            if (available == 0) {
                available = ssh_channel_poll(c.channel, 1);
                stream = 1;
                if (available == SSH_EOF)
                    available = 0;
            }
            if (available == SSH_EOF) {
                c.outputEnded = true;
                break;
            }
            if (available == SSH_ERROR) {
                c.outputEnded = true;
                c.outputFailure = SSHError::channelError(libraryError(c.session));
                break;
            }
            if (available <= 0) {
                // No data now: a lost transport is a failure, a closed or finished channel is a
                // clean end, and otherwise there is simply nothing yet.
                if (!ssh_is_connected(c.session)) {
                    // The transport is gone (the server died or the network
                    // dropped): not a clean end of the shell.
                    c.outputEnded = true;
                    c.outputFailure = SSHError::channelError(libraryError(c.session));
                } else if (ssh_channel_is_closed(c.channel) || ssh_channel_is_eof(c.channel)) {
                    c.outputEnded = true;
                }
                break;
            }
            QByteArray& chunk = c.nextOutput;
            if (chunk.isEmpty()) {
                c.nextOutputStarted = Clock::now();
                // Space is reserved once per chunk: the larger of the available bytes and 16384,
                // but no more than outputChunkBytes.
                chunk.reserve(std::min<qsizetype>(outputChunkBytes, std::max<qsizetype>(available, 16384)));
            }
            // Reads no more than is available and no more than still fits in the chunk.
            const qsizetype want = std::min<qsizetype>(available, outputChunkBytes - chunk.size());
            const qsizetype before = chunk.size();
            chunk.resize(before + want);
            const int got = ssh_channel_read_nonblocking(c.channel, chunk.data() + before, uint32_t(want), stream);
            // A failed read drops the grown tail and ends output. SSH_EOF counts as a clean end.
            if (got < 0) {
                chunk.resize(before);
                c.outputEnded = true;
                if (got != SSH_EOF)
                    c.outputFailure = SSHError::channelError(libraryError(c.session));
                break;
            }
            chunk.resize(before + got);
            if (got == 0)
                break;
            progressed = true;
        }
        // A chunk that began soon after the previous hand-on counts as streaming and is held for
        // up to outputGatherMs, so a flow of small reads goes out as fewer chunks. It goes at once
        // when output has ended, when it reaches outputGatherBytes, or when its time is up, and
        // the loop's poll timeout is cut to the time left.
        if (!c.outputInFlight && !c.nextOutput.isEmpty()) {
            const auto gather = std::chrono::milliseconds(outputGatherMs);
            // Example with a gather of G ms: output that starts after a quiet spell longer than G
            // goes out on this pass, while output that starts within G of the last hand-on waits
            // until G after its first byte.
            const bool streaming = c.nextOutputStarted - c.lastOutputHandedOn < gather;
            const auto handOnAt = c.nextOutputStarted + gather;
            const auto now = Clock::now();
            if (streaming && !c.outputEnded && c.nextOutput.size() < outputGatherBytes && now < handOnAt) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(handOnAt - now).count();
                *timeoutMs = int(std::max<qint64>(wait, 1));
            } else {
                c.lastOutputHandedOn = now;
                c.outputInFlight = true;
                // std::exchange hands the chunk on and leaves an empty buffer. outputInFlight
                // stays set until outputConsumed arrives.
                m_listener->workerOutput(c.request.id, std::exchange(c.nextOutput, QByteArray()));
                progressed = true;
            }
        }
        // The end is reported only after the last chunk has been consumed, so the report follows
        // all output.
        if (c.outputEnded && !c.outputInFlight && c.nextOutput.isEmpty()) {
            finish(c.outputFailure);
            return;
        }

        if (pumpAgentRelays())
            progressed = true;
        // Flushes whatever libssh still holds without blocking, including relay writes.
        if (ssh_get_poll_flags(c.session) & SSH_WRITE_PENDING) {
            if (ssh_blocking_flush(c.session, 0) == SSH_ERROR) {
                finish(SSHError::channelError(libraryError(c.session)));
                return;
            }
        }
        if (!progressed)
            return;
        // Any progress counts as traffic and delays the next keep-alive.
        c.lastTraffic = Clock::now();
    }
}

bool SSHServiceWorker::pumpAgentRelays()
{
    // Reading from a source stops once its buffer reaches the limit, so a slow side holds the
    // other back. A buffer can exceed the limit by at most one read.
    constexpr qsizetype bufferLimit = 256 * 1024;
    Connection& c = *m_connection;
    bool progressed = false;
    char buffer[16384];
    for (auto it = c.agentRelays.begin(); it != c.agentRelays.end();) {
        AgentRelay& r = **it;
        // Server to agent.
        while (!r.serverClosed && r.toAgent.size() < bufferLimit) {
            const int got = ssh_channel_read_nonblocking(r.channel, buffer, sizeof buffer, 0);
            if (got > 0) {
                r.toAgent.append(buffer, got);
                progressed = true;
                continue;
            }
            // A read of 0 on a channel that is still open only means no data now.
            if (got < 0 || ssh_channel_is_eof(r.channel) || ssh_channel_is_closed(r.channel))
                r.serverClosed = true;
            break;
        }
        while (!r.agentClosed && !r.toAgent.isEmpty()) {
            // MSG_NOSIGNAL turns a closed agent socket into an error instead of SIGPIPE, and the
            // error marks the agent side closed.
            const ssize_t sent = ::send(r.fd, r.toAgent.constData(), size_t(r.toAgent.size()), MSG_NOSIGNAL);
            if (sent > 0) {
                r.toAgent.remove(0, sent);
                progressed = true;
                continue;
            }
            // EAGAIN, EWOULDBLOCK and EINTR only mean try again later.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                r.agentClosed = true;
            break;
        }
        // Agent to server.
        while (!r.agentClosed && r.toServer.size() < bufferLimit) {
            const ssize_t got = ::recv(r.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                r.toServer.append(buffer, qsizetype(got));
                progressed = true;
                continue;
            }
            // A recv of 0 means the agent closed its end.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                r.agentClosed = true;
            break;
        }
        while (!r.serverClosed && !r.toServer.isEmpty()) {
            const uint32_t window = ssh_channel_window_size(r.channel);
            if (window == 0)
                break;
            const uint32_t length = uint32_t(std::min<qint64>(r.toServer.size(), window));
            const int written = ssh_channel_write(r.channel, r.toServer.constData(), length);
            if (written > 0) {
                r.toServer.remove(0, written);
                progressed = true;
                continue;
            }
            if (written == SSH_ERROR)
                r.serverClosed = true;
            break;
        }
        // Ends once one side is gone and what it sent has been passed on.
        if ((r.agentClosed && r.toServer.isEmpty()) || (r.serverClosed && r.toAgent.isEmpty())) {
            ::close(r.fd);
            // EOF before close lets the server see the end of the agent's data.
            if (ssh_channel_is_open(r.channel)) {
                ssh_channel_send_eof(r.channel);
                ssh_channel_close(r.channel);
            }
            ssh_channel_free(r.channel);
            // erase returns the next relay, so none is skipped.
            it = c.agentRelays.erase(it);
            progressed = true;
            continue;
        }
        ++it;
    }
    return progressed;
}

void SSHServiceWorker::agentPollFds(std::vector<pollfd>& fds) const
{
    if (!m_connection)
        return;
    for (const std::unique_ptr<AgentRelay>& relay : m_connection->agentRelays) {
        // Relays whose agent side has closed are not polled. POLLOUT is asked only while bytes
        // wait for the agent.
        if (relay->agentClosed || relay->fd < 0)
            continue;
        short events = POLLIN;
        if (!relay->toAgent.isEmpty())
            events |= POLLOUT;
        fds.push_back({relay->fd, events, 0});
    }
}

void SSHServiceWorker::sendKeepaliveIfDue(int* timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    Connection& c = *m_connection;
    // An interval of 0 or less turns keep-alives off.
    if (c.request.keepaliveIntervalSeconds <= 0)
        return;
    const auto interval = std::chrono::seconds(c.request.keepaliveIntervalSeconds);
    auto now = Clock::now();
    if (now - c.lastTraffic >= interval) {
        // libssh sends no new request while the answer to the last one has not
        // been taken; the first call takes it, so the second one goes out.
        ssh_send_keepalive(c.session);
        ssh_send_keepalive(c.session);
        c.lastTraffic = now;
    }
    // Example: a 15 s interval with the last traffic 4 s ago lets the loop wait at most 11000 ms.
    // The wait is at least 1 ms, so poll is never given 0.
    const auto due = c.lastTraffic + interval;
    const int wait = int(std::max<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count(), 1));
    *timeoutMs = *timeoutMs < 0 ? wait : std::min(*timeoutMs, wait);
}

void SSHServiceWorker::finish(std::optional<SSHError> error)
{
    // A finish after teardown does nothing.
    if (!m_connection)
        return;
    // The id is saved before teardown clears the connection, and the report goes out only after
    // everything is freed.
    const QUuid id = m_connection->request.id;
    teardown();
    m_listener->workerEnded(id, error);
}

void SSHServiceWorker::teardown()
{
    if (!m_connection)
        return;
    // m_connection is cleared first. The Connection, including the callbacks libssh points to, is
    // destroyed last, when this function returns.
    std::unique_ptr<Connection> connection = std::move(m_connection);
    // Agent relays and their channels are freed before the session they belong to.
    for (const std::unique_ptr<AgentRelay>& relay : connection->agentRelays) {
        if (relay->fd >= 0)
            ::close(relay->fd);
        if (relay->channel) {
            if (ssh_channel_is_open(relay->channel))
                ssh_channel_close(relay->channel);
            ssh_channel_free(relay->channel);
        }
    }
    connection->agentRelays.clear();
    if (connection->channel) {
        if (ssh_channel_is_open(connection->channel))
            ssh_channel_close(connection->channel);
        ssh_channel_free(connection->channel);
    }
    if (connection->session) {
        // Only a connected session is disconnected; every session is freed.
        if (ssh_is_connected(connection->session))
            ssh_disconnect(connection->session);
        ssh_free(connection->session);
    }
}
