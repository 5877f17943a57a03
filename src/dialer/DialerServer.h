#pragma once

#include "DialCall.h"
#include "Stopwatch.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class RunLog;

// The dialer's socket, where the shell sends "/Dial <phone>" and waits for one answer line
// (DialAnswer). One call at a time: a request meanwhile is answered BUSY at once, and so
// the socket keeps answering while a call waits on the modem or a command. Only the socket's
// own user is served.
class DialerServer {
public:
    using CallFactory = std::function<std::unique_ptr<DialCall>(const std::string& dialString)>;
    enum class Start { Listening, AnotherDialer, Failed };

    DialerServer(std::string socketPath, CallFactory startCall, RunLog& log);
    // Removes the socket, if it is still the one we made.
    ~DialerServer();
    DialerServer(const DialerServer&) = delete;
    DialerServer& operator=(const DialerServer&) = delete;

    // Takes the socket path: AnotherDialer while a program answers there, else a socket
    // that a dead dialer left is replaced. error says why it Failed.
    Start listen(std::string& error);
    // Serves until a stop signal, which it throws as SessionStopped; the call in progress is
    // ended by the caller's unwinding.
    [[noreturn]] void serve();

private:
    struct Client {
        int handle = -1;
        std::string pending;
        Stopwatch connected;
        bool awaitingCall = false;
    };

    void acceptClients();
    // False when the client is done with.
    bool readClient(Client& client);
    bool handleRequest(Client& client, std::string_view line);
    void deliverCallAnswer();
    long long waitMilliseconds() const;
    void closeClient(Client& client);

    std::string m_path;
    CallFactory m_startCall;
    RunLog& m_log;
    int m_listening = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    std::vector<Client> m_clients;
    std::unique_ptr<DialCall> m_call;
};
