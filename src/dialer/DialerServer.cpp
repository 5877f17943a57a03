/*
 * Answers dial requests on a Unix stream socket from one poll loop. listen() must succeed before
 * serve(), which waits on the listening socket, the clients and the call in progress together. A
 * request goes from readClient() to handleRequest(), which either answers it at once or starts the
 * one call kept in m_call. In the second case the client stays connected with awaitingCall set
 * until deliverCallAnswer() sends it the call's answer. Clients may be closed along the way, but
 * they leave the list only at fixed points, so that the list and the poll entries stay in step.
 */
#include "DialerServer.h"

#include "DialAnswer.h"
#include "DialString.h"
#include "HandoffProtocol.h"
#include "RunLog.h"
#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A connection that has not sent its request by then is dropped.
constexpr long long RequestMilliseconds = 5000;
// More at once than any desk makes.
constexpr std::size_t MaxClients = 32;

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with Linux's 108-byte sun_path, 107 characters are
    // the most that fit.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// "/run/x/sock" gives "/run/x", "/sock" gives "/" and a bare "sock" gives ".".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a program answers at the path; errno tells why not.
bool someoneListens(const sockaddr_un& address) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool listens =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    int error = errno;
    ::close(probe);
    // close() may overwrite errno, so the reason connect() gave is put back for the caller.
    errno = error;
    return listens;
}

void send(int handle, const std::string& line) {
    // An answer is far below the socket's buffer; a client gone meanwhile costs nothing.
    ::send(handle, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Serialises the look at the path and the bind among dialers starting at once, so that none
// removes the socket another has just made.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // The lock is on the folder itself, so no lock file is left behind. A signal can interrupt
        // the wait, hence the retry on EINTR.
        if (m_handle >= 0)
            while (::flock(m_handle, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    // A copy would close the same handle a second time and drop the lock early.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_handle;
};

} // namespace

DialerServer::DialerServer(std::string socketPath, CallFactory startCall, RunLog& log)
    : m_path(std::move(socketPath))
    , m_startCall(std::move(startCall))
    , m_log(log) {}

DialerServer::~DialerServer() {
    // The call ends while the socket is still in place, so a dialer starting now finds this one
    // and does not reach for a line still in use.
    m_call.reset();
    for (Client& client : m_clients)
        ::close(client.handle);
    if (m_listening < 0)
        return;
    struct stat info {};
    // Another dialer may have put its own socket at the path since, so the file is removed only if
    // device and inode are those listen() recorded.
    if (::lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_socketDevice &&
        info.st_ino == m_socketInode)
        ::unlink(m_path.c_str());
    ::close(m_listening);
}

DialerServer::Start DialerServer::listen(std::string& error) {
    sockaddr_un address;
    if (!socketAddress(m_path, address)) {
        error = "the socket path is empty or too long: " + m_path;
        return Start::Failed;
    }
    // Held until listen() returns. Between bind and listen a socket refuses connections just as a
    // dead dialer's does, so another dialer looking then would remove it.
    FolderLock lock(folderOf(m_path));
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = m_path + " exists and is not a socket";
            return Start::Failed;
        }
        if (someoneListens(address))
            return Start::AnotherDialer;
        // Left by a dialer that died.
        ::unlink(m_path.c_str());
    }
    // Non-blocking because acceptClients() accepts until there is nothing left; on a blocking
    // socket its last accept would stall the whole loop.
    m_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listening < 0) {
        error = std::strerror(errno);
        return Start::Failed;
    }
    // The socket file is the user's alone, as the folder is.
    mode_t previous = ::umask(0177);
    // bind() creates the file with mode 0777 less the mask 0177, which is 0600. The mask belongs
    // to the whole process, so it is put back straight after.
    int bound = ::bind(m_listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(previous);
    if (bound != 0 || ::listen(m_listening, SOMAXCONN) != 0 ||
        ::lstat(m_path.c_str(), &info) != 0) {
        error = m_path + ": " + std::strerror(bound != 0 ? bindError : errno);
        ::close(m_listening);
        // Tells the destructor that there is no socket of ours to close or remove.
        m_listening = -1;
        return bindError == EADDRINUSE ? Start::AnotherDialer : Start::Failed;
    }
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    return Start::Listening;
}

void DialerServer::serve() {
    std::vector<pollfd> waits;
    for (;;) {
        waits.clear();
        // The listening socket is entry 0, the clients follow in list order, and the call comes
        // last so that its presence shifts no client's index.
        waits.push_back({m_listening, POLLIN, 0});
        for (const Client& client : m_clients)
            waits.push_back({client.handle, POLLIN, 0});
        if (m_call && m_call->descriptor() >= 0)
            waits.push_back({m_call->descriptor(), POLLIN, 0});
        long long timeout = waitMilliseconds();
        // A wait cut down to INT_MAX only wakes the loop early; the next pass works out the time
        // left again.
        StopSignals::poll(waits.data(), waits.size(),
                          static_cast<int>(std::min<long long>(timeout, INT_MAX)));

        if (m_call) {
            // Stepped on every pass, not only when its descriptor is ready, since a call also acts
            // on its own time limits. It comes before the clients are read, so a call that ends
            // now frees its place for a request read in this same pass.
            m_call->step();
            deliverCallAnswer();
        }
        // waits[1 + i] is the client i: the list changes only below.
        std::vector<Client> kept;
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            Client& client = m_clients[i];
            // deliverCallAnswer() has closed the clients it answered but left them in the list
            // with handle -1, so the indexes still match.
            bool keep = client.handle >= 0;
            // Any event counts, hang-up and error included: the read then finds out that the
            // client is gone.
            if (keep && waits[i + 1].revents != 0)
                keep = readClient(client);
            if (keep && !client.awaitingCall &&
                client.connected.elapsedMilliseconds() >= RequestMilliseconds)
                keep = false;
            if (keep)
                kept.push_back(std::move(client));
            else
                closeClient(client);
        }
        m_clients = std::move(kept);
        // Accepted last: new clients have no entry in waits until the next pass builds it.
        if (waits[0].revents & POLLIN)
            acceptClients();
    }
}

// The shortest of the call's and the clients' limits, or -1 when there is none. With 3000 ms left
// to the call and a client that connected 1000 ms ago, the limits are 3000 and 4000, so the result
// is 3000. A client awaiting its call adds no limit.
long long DialerServer::waitMilliseconds() const {
    long long timeout = -1;
    auto sooner = [&timeout](long long milliseconds) {
        timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
    };
    if (m_call)
        sooner(m_call->millisecondsToNextStep());
    for (const Client& client : m_clients)
        if (!client.awaitingCall)
            sooner(client.connected.millisecondsLeft(RequestMilliseconds));
    return timeout;
}

void DialerServer::acceptClients() {
    for (;;) {
        int handle = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle < 0)
            return;
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel supplies the peer's user id, so the client cannot choose what it says.
        if (::getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            m_log.logLine("Refused a connection from user " + std::to_string(peer.uid),
                          LogLevel::Normal);
            ::close(handle);
            continue;
        }
        // Full of connections that ask nothing: the oldest of them makes room, so that a
        // flood never keeps the shell's request out.
        if (m_clients.size() >= MaxClients) {
            // New clients go to the end and serve() keeps the order, so the first idle one is the
            // oldest.
            auto idle = std::find_if(m_clients.begin(), m_clients.end(),
                                     [](const Client& client) { return !client.awaitingCall; });
            if (idle == m_clients.end()) {
                ::close(handle);
                continue;
            }
            closeClient(*idle);
            m_clients.erase(idle);
        }
        Client client;
        client.handle = handle;
        m_clients.push_back(std::move(client));
    }
}

// False makes serve() close the client, so any answer must have been sent before returning it.
bool DialerServer::readClient(Client& client) {
    char bytes[HandoffProtocol::MaxLineLength];
    ssize_t count = ::recv(client.handle, bytes, sizeof bytes, 0);
    if (count < 0)
        return errno == EAGAIN || errno == EINTR;
    if (count == 0) {
        // Gone: a call it asked for goes on, unheard.
        client.awaitingCall = false;
        return false;
    }
    if (client.awaitingCall)
        return true; // one request per connection; more is not read
    client.pending.append(bytes, static_cast<std::size_t>(count));
    // A request may arrive in pieces: "/Dial 12" and then "3\n" are joined into "/Dial 123". What
    // follows the first line end is ignored.
    std::size_t end = client.pending.find('\n');
    if (end == std::string::npos) {
        if (client.pending.size() < HandoffProtocol::MaxLineLength)
            return true;
        send(client.handle, DialAnswer::line(DialAnswer::Kind::Error, "request too long"));
        return false;
    }
    std::string line = client.pending.substr(0, end);
    return handleRequest(client, line);
}

// True only when a call was started and its answer is still to come. number points into line,
// which must therefore outlive this call.
bool DialerServer::handleRequest(Client& client, std::string_view line) {
    std::optional<std::string_view> number = DialString::requestedNumber(line);
    if (!number) {
        send(client.handle, DialAnswer::line(DialAnswer::Kind::Error, "unknown request"));
        return false;
    }
    // Tested before the number is checked, so during a call even a number that would be refused
    // gets BUSY.
    if (m_call) {
        m_log.logLine("Not dialled, another call is being dialled: " + std::string(*number),
                      LogLevel::Normal);
        send(client.handle, DialAnswer::line(DialAnswer::Kind::Busy));
        return false;
    }
    DialString::Checked checked = DialString::check(*number);
    if (!checked.refusal.empty()) {
        m_log.logLine("Refused: " + checked.refusal, LogLevel::Normal);
        send(client.handle, DialAnswer::line(DialAnswer::Kind::Refused, checked.refusal));
        return false;
    }
    // Lifts the request time limit from this client and marks it as the one deliverCallAnswer() is
    // to answer.
    client.awaitingCall = true;
    m_call = m_startCall(checked.digits);
    // A call may know its answer at once (a port that cannot be taken).
    std::optional<std::string> answer = m_call->takeAnswer();
    // Only after the answer is taken, as the call holds it. A ModemCall that could not take its
    // line is already done when its constructor returns.
    if (m_call->done())
        m_call.reset();
    if (!answer)
        return true;
    send(client.handle, *answer);
    client.awaitingCall = false;
    return false;
}

// Needs a call in m_call. The answer can come well before the call is done: a ModemCall answers on
// the modem's OK, then holds the line and hangs up, and requests meanwhile still get BUSY.
void DialerServer::deliverCallAnswer() {
    if (std::optional<std::string> answer = m_call->takeAnswer())
        for (Client& client : m_clients)
            if (client.awaitingCall) {
                send(client.handle, *answer);
                closeClient(client);
            }
    if (m_call->done())
        m_call.reset();
}

// May be called twice for one client, as serve() does after deliverCallAnswer(). The -1 prevents a
// second close, which could hit a descriptor number already reused.
void DialerServer::closeClient(Client& client) {
    if (client.handle >= 0)
        ::close(client.handle);
    client.handle = -1;
    client.awaitingCall = false;
}
