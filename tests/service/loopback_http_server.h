/*
 * Serves HTTP on a loopback port chosen by the kernel, from one thread started in the constructor
 * and stopped in the destructor. Serve accepts connections one by one and counts them, and
 * HandleConnection reads requests through ReadRequest and ReadMore. Those requests are recorded
 * under mutex_ and answered with whatever the handler returns. pending_ carries bytes read past
 * one request to the next request on the same connection. Requests and Connections copy the
 * recorded state under the lock, so a test may read them while the thread runs.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for transport tests: it records each request it reads
// and answers with the raw bytes a test's handler returns. One connection at a time; with
// keepAlive a connection takes request after request until the client closes it.
#include <arpa/inet.h>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zymtest {

struct ReceivedRequest
{
    std::string head; // request line and headers, CRLF separated
    std::string body;
};

class LoopbackHttpServer
{
public:
    // The handler gets the request and returns the raw response; an empty string closes
    // the connection without an answer. hang=true keeps the connection open unanswered
    // until the server stops.
    struct Answer
    {
        std::string raw;
        bool hang = false;
    };
    using Handler = std::function<Answer(const ReceivedRequest&)>;

    explicit LoopbackHttpServer(Handler handler, bool keepAlive = false)
        : handler_(std::move(handler)), keepAlive_(keepAlive)
    {
        // The address is zeroed, so sin_port is 0 and bind takes a free port; getsockname then
        // reads back the port that was chosen.
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    // The order matters: stopping_ is set under the lock and waiters are woken, so a hanging
    // handler returns. Shutting down the listener makes the blocked accept fail so Serve returns,
    // and the thread is joined before the listening socket is closed.
    ~LoopbackHttpServer()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        ::shutdown(listen_, SHUT_RDWR); // wakes the blocked accept
        thread_.join();
        ::close(listen_);
    }

    int port() const { return port_; }
    std::string Url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy taken under the lock, because the serving thread may append while a test
    // reads.
    std::vector<ReceivedRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int Connections()
    {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    void Serve()
    {
        for (;;) {
            // Any accept failure, including the one the destructor causes with shutdown, ends the
            // serving loop.
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            HandleConnection(fd);
            ::close(fd);
        }
    }

    // Without keepAlive one request is answered and the connection is closed. With keepAlive it
    // loops until a read fails because the client closed. An answer with hang set waits here until
    // the server stops.
    void HandleConnection(int fd)
    {
        do {
            ReceivedRequest request;
            if (!ReadRequest(fd, request)) {
                return;
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const Answer answer = handler_(request);
            if (answer.hang) {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_; });
                return;
            }
            // One answer per connection unless kept alive: closing tells the client where a
            // short body ends.
            SendAll(fd, answer.raw);
        } while (keepAlive_);
        // Clears leftover bytes so nothing from this connection is read as the start of the next
        // one.
        pending_.clear();
    }

    bool ReadRequest(int fd, ReceivedRequest& request)
    {
        size_t headEnd;
        // pending_ may already hold the next request of a kept-alive connection, so the header end
        // is searched for before reading more.
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadMore(fd)) {
                return false;
            }
        }
        request.head = pending_.substr(0, headEnd);
        pending_.erase(0, headEnd + 4);
        size_t length = 0;
        // Content-Length is looked up in a lowercased copy, so any capitalization of the header
        // name matches.
        std::string lower = request.head;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Including the CRLF in the search matches the header only at the start of a header line;
        // 17 is the length of that search string. For example, "\r\nContent-Length: 4" gives 4,
        // because stoul skips the leading space.
        const size_t at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos) {
            length = std::stoul(lower.substr(at + 17));
        }
        // A request without Content-Length gets an empty body; otherwise reading continues until
        // the whole body has arrived.
        while (pending_.size() < length) {
            if (!ReadMore(fd)) {
                return false;
            }
        }
        request.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return true;
    }

    bool ReadMore(int fd)
    {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero (peer closed) or an error clears pending_, so a later connection starts from
        // nothing.
        if (n <= 0) {
            pending_.clear();
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    static void SendAll(int fd, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
            // SIGPIPE; a failed send ends the answer quietly.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    Handler handler_;
    bool keepAlive_ = false;
    int connections_ = 0;
    int listen_ = -1;
    int port_ = 0;
    std::string pending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

// Builds a complete response, leaving out the reason when it is empty. Content-Length always comes
// from the body size, and each extraHeaders line must end in CRLF. For example, HttpAnswer(200,
// "OK", "body") gives "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody".
inline std::string HttpAnswer(int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders = "")
{
    return "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace zymtest
