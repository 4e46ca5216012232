// A small upload sink on loopback for the upload benchmark: it answers the multipart requests
// (initiate, part PUT, complete, abort) and any PUT with the MD5 of the body it received as the
// ETag, without storing anything. One thread per connection, keep-alive, "100 Continue" for
// clients that ask. Prints "port N" once it listens; runs until killed.
//   upload_sink [port]
#include "loopback_server.h"
#include "transfer/md5_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using zymbench::Header;
using zymbench::SendAll;

// Serves one keep-alive connection until it closes. pending holds bytes already received past the
// last head, so a body or the next request that arrived with it is not lost.
void Serve(int fd)
{
    std::vector<char> buffer(1 << 20);
    std::string pending;
    zym::Md5Stream md5;
    for (;;) {
        std::string head;
        // When no further head can be read, the connection is closed and its thread returns.
        if (!zymbench::ReadHead(fd, buffer, pending, head)) {
            ::close(fd);
            return;
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::string method = line.substr(0, line.find(' '));
        // For "PUT /bench/small/a HTTP/1.1" the method is "PUT" and the target "/bench/small/a",
        // the text between the first and last space.
        const std::string target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
        // A missing or unparsable Content-Length counts as zero, so no body is read.
        long long left = std::atoll(Header(head, "Content-Length").c_str());
        if (strcasecmp(Header(head, "Expect").c_str(), "100-continue") == 0 && left > 0) {
            SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        md5.Restart();
        std::string body;
        const bool keepBody = method == "POST";
        // Of the bytes already buffered, at most the body's length is consumed. With 300 bytes
        // pending and a Content-Length of 100, 100 go to the MD5 and 200 stay for the next
        // request.
        const std::size_t first =
            static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(pending.size())));
        md5.Update(pending.data(), first);
        if (keepBody) {
            body.append(pending, 0, first);
        }
        pending.erase(0, first);
        left -= static_cast<long long>(first);
        // Each recv is capped at the bytes left so it never reads into the next request on the
        // connection.
        while (left > 0) {
            const ssize_t n = ::recv(
                fd, buffer.data(),
                static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(buffer.size()))),
                0);
            // If the peer closes or errors mid-body, the connection is dropped without a reply.
            if (n <= 0) {
                ::close(fd);
                return;
            }
            md5.Update(buffer.data(), static_cast<std::size_t>(n));
            if (keepBody) {
                body.append(buffer.data(), static_cast<std::size_t>(n));
            }
            left -= n;
        }
        std::string reply;
        std::string extra;
        // A POST whose target holds "?uploads" initiates an upload with a fixed id; any other POST
        // is answered as a complete.
        if (method == "POST" && target.find("?uploads") != std::string::npos) {
            reply = "<InitiateMultipartUploadResult><Bucket>b</Bucket><Key>k</Key><UploadId>sink-upload</"
                    "UploadId>"
                    "</InitiateMultipartUploadResult>";
        } else if (method == "POST") {
            reply = "<CompleteMultipartUploadResult><Bucket>b</Bucket><Key>k</Key><ETag>\"x-1\"</ETag>"
                    "</CompleteMultipartUploadResult>";
        } else if (method == "PUT") {
            // Only a PUT gets an ETag, the hex MD5 of exactly the body bytes read above.
            extra = "ETag: \"" + md5.FinalHex(true) + "\"\r\n";
        }
        // An abort (DELETE) gets 204, and every other request gets 200. The reply body may be
        // empty but always has a Content-Length so keep-alive clients can find its end.
        const std::string status = method == "DELETE" ? "204 No Content" : "200 OK";
        if (!SendAll(fd, "HTTP/1.1 " + status + "\r\n" + extra +
                             "Content-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply)) {
            ::close(fd);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    return zymbench::ServeOnLoopback(port, Serve);
}
