// The office link's block protocol: one 10 MB message over a loopback TCP
// connection with no frame loss and with 2 % of the frames lost in each
// direction, beside a bare TCP transfer of the same bytes on the same kind
// of connection (the floor: no framing, no CRC, no acknowledgements). Each
// side checks that what arrived is what was sent. The protocol keeps its own
// timing (3 s idle acknowledgement, 5 s resend): a lost frame that no later
// frame reveals (the last of a window, an acknowledgement) waits out the
// resend time, and that, not the line, dominates the lossy figure.
//
//   bench_modemlink [megabytes] [loss percent]   (default 10, 2)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/channels/com_channel.h"
#include "core/channels/modem_connection.h"

namespace {

// One end of a loopback TCP connection as a byte channel. Every frame of
// the block protocol is one write, so dropping a write loses one frame, as
// a noisy line loses one.
class LossyTcp : public core::TComChannel {
public:
    LossyTcp(int fd, double loss, unsigned seed) : fd_(fd), loss_(loss), random_(seed) {}
    ~LossyTcp() override { ::close(fd_); }
    std::string DriverName() const override { return "bench"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout < 0 ? -1 : timeout) <= 0)
            return 0;
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        return n > 0 ? static_cast<std::int32_t>(n) : 0;
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        if (loss_ > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < loss_)
            return count;
        WriteAll(fd_, buffer, static_cast<std::size_t>(count));
        return count;
    }
    static void WriteAll(int fd, const void* data, std::size_t size)
    {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
            if (n <= 0)
                std::exit(2);
            at += n;
            size -= static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
    double loss_;
    std::mt19937 random_;
};

// A connected loopback TCP pair.
void Connect(int& a, int& b)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::exit(2);
    a = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(a, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        std::exit(2);
    b = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int one = 1;
    ::setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

struct Run {
    double ms = 0;
    bool same = false;
    std::int64_t dropped = 0;
};

Run BlockProtocol(const std::string& message, double loss)
{
    int a = -1, b = -1;
    Connect(a, b);
    LossyTcp sendLine(a, loss, 1), receiveLine(b, loss, 2);
    core::TModemConnection sender(&sendLine), receiver(&receiveLine);
    std::string got(message.size(), '\0');
    Run run;
    run.ms = bench::Millis([&] {
        std::thread rx([&] { receiver.Receive(got.data(), static_cast<std::int32_t>(got.size()), true); });
        sender.Send(message.data(), static_cast<std::int32_t>(message.size()));
        rx.join();
    });
    run.same = got == message;
    run.dropped = sender.DroppedBlocks() + receiver.DroppedBlocks();
    return run;
}

Run BareTcp(const std::string& message)
{
    int a = -1, b = -1;
    Connect(a, b);
    std::string got(message.size(), '\0');
    Run run;
    run.ms = bench::Millis([&] {
        std::thread rx([&] {
            for (std::size_t at = 0; at < got.size();) {
                const ssize_t n = ::recv(b, got.data() + at, got.size() - at, 0);
                if (n <= 0)
                    std::exit(2);
                at += static_cast<std::size_t>(n);
            }
        });
        // The same 1024-byte pieces the protocol sends.
        for (std::size_t at = 0; at < message.size(); at += 1024)
            LossyTcp::WriteAll(a, message.data() + at, std::min<std::size_t>(1024, message.size() - at));
        rx.join();
    });
    ::close(a);
    ::close(b);
    run.same = got == message;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 10;
    const double lossPercent = argc > 2 ? std::atof(argv[2]) : 2.0;
    std::string message(static_cast<std::size_t>(megabytes << 20), '\0');
    std::mt19937 random(42);
    for (char& c : message)
        c = static_cast<char>(random() & 0xFF);

    const Run bare = BareTcp(message);
    const Run clean = BlockProtocol(message, 0);
    const Run lossy = BlockProtocol(message, lossPercent / 100);
    const auto mbps = [&](double ms) { return static_cast<double>(megabytes) * 1000 / ms; };
    std::printf("%lld MB over loopback TCP\n", static_cast<long long>(megabytes));
    std::printf("%-34s %9.0f ms  %7.1f MB/s\n", "bare TCP (peer)", bare.ms, mbps(bare.ms));
    std::printf("%-34s %9.0f ms  %7.1f MB/s   ours %.2fx\n", "block protocol, no loss", clean.ms, mbps(clean.ms),
                clean.ms / bare.ms);
    std::printf("%-34s %9.0f ms  %7.1f MB/s   ours %.2fx\n",
                ("block protocol, " + std::to_string(static_cast<int>(lossPercent)) + " % frames lost").c_str(),
                lossy.ms, mbps(lossy.ms), lossy.ms / bare.ms);
    const bool same = bare.same && clean.same && lossy.same;
    std::printf("  (all back byte for byte: %s)\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
