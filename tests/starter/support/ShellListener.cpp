/*
 * Serves a Unix stream socket from one background thread, one connection after another. Received
 * bytes are split at newlines, and requests are answered while their connection is open. The lines
 * are sorted into the shared lists only after the peer closes. The getters copy that state under
 * the mutex, so a test can wait for connections() to grow and then read lines().
 */
#include "ShellListener.h"

#include "HandoffProtocol.h"

#include <optional>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

std::string shellSocketPathIn(const std::string& runtimeFolder) {
    return runtimeFolder + "/quorvex/shell";
}

ShellListener::ShellListener(const std::string& runtimeFolder) {
    ::mkdir((runtimeFolder + "/quorvex").c_str(), 0700);
    std::string path = shellSocketPathIn(runtimeFolder);
    ::unlink(path.c_str());
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0)
        throw std::runtime_error("cannot listen on " + path);
    if (::pipe2(m_wakeUp, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Started last, because run() uses both descriptors; a throw above leaves no thread to join.
    m_thread = std::thread(&ShellListener::run, this);
}

ShellListener::~ShellListener() {
    char stop = 's';
    (void)!::write(m_wakeUp[1], &stop, 1);
    // The descriptors are closed only after the thread that polls them has ended. The join also
    // waits for a connection still being read.
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakeUp[0]);
    ::close(m_wakeUp[1]);
}

std::vector<std::string> ShellListener::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> ShellListener::sources() const {
    std::lock_guard lock(m_mutex);
    return m_sources;
}

void ShellListener::setAnswer(std::string line) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(line);
}

std::string ShellListener::answer() const {
    std::lock_guard lock(m_mutex);
    return m_answer;
}

int ShellListener::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void ShellListener::run() {
    for (;;) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wakeUp[0], POLLIN, 0}};
        ::poll(waits, 2, -1);
        if (waits[1].revents)
            return;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Each request is answered as a shell answers it; the starter may wait for that.
        std::string received;
        // Offset of the first byte not yet split off: after "a\nb" the line "a" is stored and
        // start is 2, so "b" waits for the next read.
        std::size_t start = 0;
        char bytes[512];
        ssize_t count;
        std::vector<std::string> lines;
        while ((count = ::read(connection, bytes, sizeof bytes)) > 0) {
            received.append(bytes, static_cast<std::size_t>(count));
            for (std::size_t end; (end = received.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                lines.push_back(received.substr(start, end - start));
                if (HandoffProtocol::parseShellRequest(lines.back())) {
                    // answer() takes m_mutex itself, so the lock must not be held here.
                    std::string answer = this->answer();
                    (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
            }
        }
        ::close(connection);
        // Count and lines change under one lock, so whoever sees the new count also finds the
        // lines. A line that parseCallLine accepts goes into neither list.
        std::lock_guard lock(m_mutex);
        ++m_connections;
        for (const std::string& line : lines) {
            if (std::optional<std::string> source = HandoffProtocol::parseSourceLine(line))
                m_sources.push_back(*source);
            else if (!HandoffProtocol::parseCallLine(line))
                m_lines.push_back(line);
        }
        // Bytes after the last newline are kept but marked, so they cannot pass for a whole line.
        if (start < received.size())
            m_lines.push_back("(unterminated) " + received.substr(start));
    }
}
