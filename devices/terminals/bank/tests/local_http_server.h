// A small HTTP server on loopback for the bridge's tests: it answers each
// request with the next scripted reply (the last one repeats): an answer
// with status, content type and body, a connection reset, or silence until
// the client gives up. It records what it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace terminals::testing {

// The defaults make a complete reply: a bare Reply{} is a 200 answer with an empty JSON body,
// which Serve also sends while no script is set.
struct Reply {
    enum Kind { Answer, Reset, Silent } kind = Answer;
    int status = 200;
    std::string contentType = "application/json";
    std::string body{};
    std::string extraHeader{};  // one more header line, without CR LF
};

// Filled by ReadRequest and stored before the reply goes out, so a request that is reset or left
// unanswered is recorded too.
struct SeenRequest {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
};

class LocalHttpServer {
public:
    // The port in the zeroed address stays 0, so the kernel picks a free one and getsockname reads
    // it back. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    LocalHttpServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 8);
        socklen_t n = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The flag ends the waits in WaitReadable within about 20 ms. The thread is joined before the
    // listening socket is closed, because Run still uses that descriptor until then.
    ~LocalHttpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/dnb") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Restarts at the first of the new replies; the requests recorded so far are kept.
    void Script(std::vector<Reply> replies)
    {
        std::lock_guard<std::mutex> guard(lock_);
        replies_ = std::move(replies);
        next_ = 0;
    }
    std::vector<SeenRequest> Requests() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    // Polls in slices of 20 ms so that stop_ is noticed without traffic. A hang-up also counts as
    // readable; the recv that follows then reports the end. False means stop or a failed poll.
    bool WaitReadable(int fd)
    {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 20);
            if (r > 0) return true;
            if (r < 0) return false;
        }
        return false;
    }

    // Connections are served one at a time in this thread; a second client waits in the backlog
    // until Serve returns.
    void Run()
    {
        while (!stop_) {
            if (!WaitReadable(listen_)) break;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            Serve(fd);
        }
    }

    // One connection, request after request until the client closes it.
    void Serve(int fd)
    {
        // Outlives the single request, since one recv may bring the start of the next request
        // along with the end of this one.
        std::string buffer;
        for (;;) {
            SeenRequest request;
            if (!ReadRequest(fd, buffer, request)) break;
            Reply reply;
            {
                std::lock_guard<std::mutex> guard(lock_);
                seen_.push_back(request);
                // With two replies the indexes run 0, 1, 1, and so on. An empty script leaves the
                // default Reply.
                if (!replies_.empty()) reply = replies_[std::min(next_++, replies_.size() - 1)];
            }
            if (reply.kind == Reply::Reset) {
                // Lingering for zero seconds makes close send a reset instead of an orderly end.
                linger l{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                break;
            }
            if (reply.kind == Reply::Silent) {
                char c;
                // Reads and drops what still arrives until the client closes, the connection fails
                // or the server stops.
                while (WaitReadable(fd) && ::recv(fd, &c, 1, 0) > 0) {
                }
                break;
            }
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
            if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
            if (!reply.extraHeader.empty()) out += reply.extraHeader + "\r\n";
            // The connection stays open after an answer, so the client needs the length to know
            // where the body ends.
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    bool ReadMore(int fd, std::string& buffer)
    {
        if (!WaitReadable(fd)) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    // Takes one request off the front of the buffer and leaves any bytes after it. False means the
    // connection ended or the server stopped first, and the partial request is not recorded.
    bool ReadRequest(int fd, std::string& buffer, SeenRequest& request)
    {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(fd, buffer)) return false;
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        // The path lies between the first and last space: in "POST /dnb HTTP/1.1" these are at 4
        // and 9, which gives 4 characters, "/dnb".
        request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            // lineEnd has already moved on, so skipping a line without a colon cannot loop
            // forever.
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // The cast to unsigned char matters: tolower is undefined for negative values, which a
            // plain char can hold.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // For a blank value the search gives npos, and the erase then empties the string.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        const auto length = request.headers.find("content-length");
        const std::size_t size = length == request.headers.end() ? 0 : std::stoul(length->second);
        while (buffer.size() < size)
            if (!ReadMore(fd, buffer)) return false;
        request.body = buffer.substr(0, size);
        buffer.erase(0, size);
        return true;
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards replies_, next_ and seen_, which the test's thread and the server's thread share;
    // mutable so that Requests can stay const.
    mutable std::mutex lock_;
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    std::vector<SeenRequest> seen_;
};

}  // namespace terminals::testing
