// What the benchmarks' own HTTP servers on loopback share (upload_sink, file_source): sending a
// whole text, reading one header of a request head, and the listen-and-accept loop with a thread
// per connection. Benchmark code, not the program's.
#pragma once

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zymbench {

inline bool SendAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The value of header `name` in a request head ("...\r\nName: value\r\n..."), or "".
inline std::string Header(const std::string& head, const char* name)
{
    const std::size_t length = std::strlen(name);
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        if (end - at > length && strncasecmp(head.data() + at, name, length) == 0 &&
            head[at + length] == ':') {
            std::string value = head.substr(at + length + 1, end - at - length - 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        at = end;
    }
    return {};
}

// The next request head (request line and headers, ending in one "\r\n") of connection fd into
// `head`, reading through `buffer`; bytes after it stay in `pending` (a body, the next request).
// False once the connection has ended.
inline bool ReadHead(int fd, std::vector<char>& buffer, std::string& pending, std::string& head)
{
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return false;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(n));
    }
    head = pending.substr(0, end + 2);
    pending.erase(0, end + 4);
    return true;
}

// Listens on 127.0.0.1:port (0: any free port), prints "port N" once it does, and runs
// serve(fd) on a thread of its own for every connection, until the process is killed. Returns
// 1 only when it cannot listen.
template <typename Serve> int ServeOnLoopback(int port, Serve serve)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread(serve, fd).detach();
        }
    }
}

} // namespace zymbench
