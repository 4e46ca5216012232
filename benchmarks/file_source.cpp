// A static file server on loopback for the download benchmark: it answers GET and HEAD for the
// files under a folder, whole or by one byte range, with each file's MD5 as its ETag (as the
// service does, so a download's check runs) and honours If-Match (412 when it names another
// ETag). The bodies go out with sendfile, as nginx sends them. nginx itself cannot stand in: its
// ETag is "<mtime>-<size>" and it refuses an If-Match naming any other, and putting a proxy in
// front of it to change that costs it a core of copying on this two-core machine.
// One thread per connection, keep-alive. Prints "port N" once it listens; runs until killed.
//   file_source <folder> <etag list: "<path> <md5>" lines, path from the folder> [port]
#include "loopback_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zymbench::Header;
using zymbench::SendAll;

std::string g_root;
std::map<std::string, std::string> g_etags; // path -> "md5" with its double quotes

bool SendFile(int socket, int file, off_t offset, long long count)
{
    while (count > 0) {
        const ssize_t n =
            ::sendfile(socket, file, &offset, static_cast<std::size_t>(std::min(count, 1LL << 30)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        count -= n;
    }
    return true;
}

// The path of a request target, its %XX escapes decoded (the engine escapes a key's slashes).
std::string DecodePath(const std::string& target)
{
    std::string path;
    for (std::size_t i = 0; i < target.size() && target[i] != '?'; ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            path += static_cast<char>(std::strtol(target.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            path += target[i];
        }
    }
    return path;
}

// "bytes=a-b" or "bytes=a-" of a file of `size` bytes; false when absent or not satisfiable.
bool ParseRange(const std::string& value, long long size, long long& first, long long& last)
{
    if (value.rfind("bytes=", 0) != 0) {
        return false;
    }
    const std::size_t dash = value.find('-', 6);
    if (dash == std::string::npos || dash == 6) {
        return false;
    }
    first = std::atoll(value.c_str() + 6);
    last = dash + 1 < value.size() ? std::atoll(value.c_str() + dash + 1) : size - 1;
    last = std::min(last, size - 1);
    return first <= last;
}

// One request: false when the connection is to end.
bool Answer(int fd, const std::string& head)
{
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::string method = line.substr(0, line.find(' '));
    const std::string path =
        DecodePath(line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1));
    const bool keep = strcasecmp(Header(head, "Connection").c_str(), "close") != 0;
    const auto etag = g_etags.find(path);
    const int file =
        path.find("..") == std::string::npos ? ::open((g_root + path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st
    {
    };
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || etag == g_etags.end()) {
        if (file >= 0) {
            ::close(file);
        }
        return SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") && keep;
    }
    const std::string ifMatch = Header(head, "If-Match");
    if (!ifMatch.empty() && ifMatch != "*" && strcasecmp(ifMatch.c_str(), etag->second.c_str()) != 0) {
        ::close(file);
        return SendAll(fd, "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n") && keep;
    }
    const long long size = st.st_size;
    long long first = 0;
    long long last = size - 1;
    const std::string range = Header(head, "Range");
    std::string status = "200 OK";
    std::string extra;
    if (!range.empty()) {
        if (!ParseRange(range, size, first, last)) {
            ::close(file);
            return SendAll(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                   std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n") &&
                   keep;
        }
        status = "206 Partial Content";
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    }
    const long long length = size == 0 ? 0 : last - first + 1;
    bool ok =
        SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        std::to_string(length) + "\r\nETag: " + etag->second +
                        "\r\nAccept-Ranges: bytes\r\n" + extra + "\r\n");
    if (ok && method != "HEAD") {
        ok = SendFile(fd, file, static_cast<off_t>(first), length);
    }
    ::close(file);
    return ok && keep;
}

void Serve(int fd)
{
    std::vector<char> buffer(64 * 1024);
    std::string pending;
    for (;;) {
        std::string head;
        if (!zymbench::ReadHead(fd, buffer, pending, head)) {
            ::close(fd);
            return;
        }
        if (!Answer(fd, head)) {
            ::close(fd);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_source <folder> <etag list> [port]\n");
        return 2;
    }
    // A client that closes a connection in the middle of a body (aria2c does when it splits a
    // range anew) must not end the server: sendfile has no MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    g_root = argv[1];
    std::ifstream list(argv[2]);
    std::string path;
    std::string md5;
    while (list >> path >> md5) {
        g_etags[path] = "\"" + md5 + "\"";
    }
    const int port = argc > 3 ? std::atoi(argv[3]) : 0;
    return zymbench::ServeOnLoopback(port, Serve);
}
