// The office link's block protocol: one 10 MB message over a loopback TCP
// connection with no frame loss and with 2 % of the frames lost in each
// direction, beside a bare TCP transfer of the same bytes on the same kind
// of connection (no framing, no CRC, no acknowledgements). Each side checks
// that what arrived is what was sent.
//
// On a lossy line the protocol's own timing, not the line, sets the pace:
// a lost frame that no later frame reveals waits out a prescribed time, the
// 5 s resend time-out of the sender (a lost resend, a lost block at the end
// of the message) or the 3 s idle acknowledgement of the receiver (lost
// acknowledgements with nothing else in flight). The lossy figure's floor is
// therefore the clean transfer plus those waits: a model of the protocol's
// rules on an instant line, losing frames as the line below does, adds up
// the waits that the rules leave no way around. The model takes the rules
// at their quickest, so that it waits no more than any sender and receiver
// that keep them: the receiver acknowledges every block it takes in (a real
// one acknowledges a burst already on the line at once, so one lost
// acknowledgement there leaves more unanswered), and the sender resends at
// once every block that an acknowledgement shows lost (sent before the
// block whose stamp is echoed, and not held), whether the window moves or
// not, clearing exactly the blocks the receiver held. Which frames are lost
// depends on every frame sent before, so the model's draws cannot follow
// the measured transfer's: the same seeds give another sequence of frames
// there. The model runs with the transfer's seeds and twenty others, and
// the floor is the least of those waits; their mean is printed beside it.
// (The model used to let the receiver acknowledge only once per window's
// burst, which loses the window's only acknowledgement 2 % of the time and
// waits 3 s each time: it counted waits that neither side takes, and ours
// was at 0.3 of it.)
//
// The receiver, once its message is whole, waits for the next one as the
// office session does, so that its idle acknowledgement answers a sender
// whose last acknowledgement was lost; the transfer ends when both sides
// are done.
//
//   bench_modemlink [megabytes] [loss percent]   (default 10, 2)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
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
    std::string error;  // what either side raised: the transfer failed
};

struct SessionEnded {};

Run BlockProtocol(const std::string& message, double loss)
{
    int a = -1, b = -1;
    Connect(a, b);
    LossyTcp sendLine(a, loss, 1), receiveLine(b, loss, 2);
    core::TModemConnection sender(&sendLine), receiver(&receiveLine);
    std::string got(message.size(), '\0');
    std::atomic<bool> sent{false}, whole{false};
    receiver.SetOnCheckTerm([&] {
        if (whole.load() && sent.load())
            throw SessionEnded{};
    });
    using Clock = std::chrono::steady_clock;
    Clock::time_point received;
    const Clock::time_point start = Clock::now();
    // A side that gives up (a wait past its deadline) is reported, not let
    // out of its thread.
    std::string receiveError, sendError;
    std::thread rx([&] {
        try {
            receiver.Receive(got.data(), static_cast<std::int32_t>(got.size()), true);
            received = Clock::now();
            whole = true;
            char next[16];
            for (;;)
                receiver.Receive(next, sizeof next, true);
        } catch (const SessionEnded&) {
        } catch (const std::exception& e) {
            receiveError = std::string("the receiver: ") + e.what();
        }
    });
    try {
        sender.Send(message.data(), static_cast<std::int32_t>(message.size()));
    } catch (const std::exception& e) {
        sendError = std::string("the sender: ") + e.what();
    }
    const Clock::time_point finished = Clock::now();
    sent = true;
    rx.join();
    Run run;
    for (const std::string* error : {&sendError, &receiveError})
        if (!error->empty())
            run.error += (run.error.empty() ? "" : "; ") + *error;
    run.ms = std::chrono::duration<double, std::milli>(std::max(received, finished) - start).count();
    run.same = got == message;
    run.dropped = sender.DroppedBlocks() + receiver.DroppedBlocks();
    return run;
}

// The waits, in milliseconds, that the protocol's rules force on one message
// of `blocks` blocks when each frame is lost with probability `loss`, on a
// line that takes no time: window of 8, one acknowledgement per burst of
// blocks taken in, a block revealed lost (and resent at once) by the stamp
// the receiver echoes, the oldest unacknowledged block resent 5 s after the
// window last moved or a block was last sent again, the receiver's idle
// acknowledgement 3 s after its last one. The draws of each direction are
// taken frame by frame as LossyTcp takes them.
double PrescribedWaitsMs(std::int64_t blocks, double loss, unsigned seedOut, unsigned seedBack)
{
    constexpr std::int64_t kWindow = core::TModemConnection::kWindowSize;
    const double resend = core::TModemConnection::kResendMs, idle = core::TModemConnection::kIdleAckMs;
    std::mt19937 out(seedOut), back(seedBack);
    auto lost = [loss](std::mt19937& r) { return loss > 0 && std::uniform_real_distribution<double>(0, 1)(r) < loss; };
    struct Block { std::int64_t no; std::int64_t stamp; };
    struct Ack { std::int64_t heldBelow; std::vector<bool> held; std::int64_t rts; };
    std::deque<Block> toReceiver;
    std::deque<Ack> toSender;
    // Sender.
    std::int64_t base = 0, next = 0, stamp = 0;
    std::vector<std::int64_t> slotStamp(static_cast<std::size_t>(blocks), 0);
    std::vector<bool> acked(static_cast<std::size_t>(blocks), false);
    // Receiver.
    std::vector<bool> held(static_cast<std::size_t>(blocks), false);
    std::int64_t rbase = 0, echoed = 0;
    bool anyData = false;
    double now = 0, sendDeadline = resend, idleDeadline = idle;
    auto send = [&](std::int64_t no) {
        slotStamp[static_cast<std::size_t>(no)] = ++stamp;
        if (!lost(out))
            toReceiver.push_back({no, stamp});
    };
    auto ack = [&] {
        Ack a{rbase, {}, echoed};
        a.held.assign(held.begin() + rbase, held.begin() + std::min(blocks, rbase + kWindow));
        if (!lost(back))
            toSender.push_back(std::move(a));
        idleDeadline = now + idle;
    };
    while (next < std::min(blocks, kWindow))
        send(next++);
    while (base < blocks) {
        if (!toReceiver.empty()) {
            {
                const Block blk = toReceiver.front();
                toReceiver.pop_front();
                echoed = blk.stamp;
                anyData = true;
                if (blk.no >= rbase && blk.no < rbase + kWindow)
                    held[static_cast<std::size_t>(blk.no)] = true;
            }
            while (rbase < blocks && held[static_cast<std::size_t>(rbase)])
                ++rbase;
            ack();
            continue;
        }
        if (!toSender.empty()) {
            while (!toSender.empty()) {
                const Ack a = std::move(toSender.front());
                toSender.pop_front();
                for (std::int64_t no = base; no < a.heldBelow; ++no)
                    acked[static_cast<std::size_t>(no)] = true;
                for (std::size_t k = 0; k < a.held.size(); ++k)
                    if (a.held[k])
                        acked[static_cast<std::size_t>(a.heldBelow) + k] = true;
                // A block sent before the one echoed and not held is lost:
                // it goes again at once, whether the window moves or not.
                for (std::int64_t no = base; no < next; ++no)
                    if (!acked[static_cast<std::size_t>(no)] && slotStamp[static_cast<std::size_t>(no)] < a.rts) {
                        send(no);
                        sendDeadline = now + resend;
                    }
                if (base < blocks && acked[static_cast<std::size_t>(base)]) {
                    while (base < blocks && acked[static_cast<std::size_t>(base)])
                        ++base;
                    while (next < std::min(blocks, base + kWindow))
                        send(next++);
                    sendDeadline = now + resend;
                }
            }
            continue;
        }
        // Nothing in flight: the earlier of the two timers.
        if (anyData && idleDeadline <= sendDeadline) {
            now = idleDeadline;
            ack();
        } else {
            now = sendDeadline;
            std::int64_t oldest = -1;
            for (std::int64_t no = base; no < next; ++no)
                if (!acked[static_cast<std::size_t>(no)] &&
                    (oldest < 0 || slotStamp[static_cast<std::size_t>(no)] < slotStamp[static_cast<std::size_t>(oldest)]))
                    oldest = no;
            if (oldest >= 0)
                send(oldest);
            sendDeadline = now + resend;
        }
    }
    return now;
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
    const std::int64_t blocks = static_cast<std::int64_t>(message.size()) / core::TModemConnection::kBlockData + 1;
    const double sameSeeds = PrescribedWaitsMs(blocks, lossPercent / 100, 1, 2);
    double least = sameSeeds, most = sameSeeds, all = sameSeeds;
    constexpr int kOtherSeeds = 20;
    for (unsigned i = 0; i < kOtherSeeds; ++i) {
        const double w = PrescribedWaitsMs(blocks, lossPercent / 100, 101 + 2 * i, 102 + 2 * i);
        least = std::min(least, w);
        most = std::max(most, w);
        all += w;
    }
    const double mean = all / (kOtherSeeds + 1);
    for (const Run* run : {&clean, &lossy})
        if (!run->error.empty()) {
            std::printf("%lld MB over loopback TCP: the block protocol %s failed: %s\n",
                        static_cast<long long>(megabytes), run == &clean ? "without loss" : "with loss",
                        run->error.c_str());
            return 1;
        }
    const bool same = bare.same && clean.same && lossy.same;
    if (!same) {
        std::printf("%lld MB over loopback TCP: NOT all back byte for byte (bare %s, clean %s, lossy %s)\n",
                    static_cast<long long>(megabytes), bare.same ? "yes" : "no", clean.same ? "yes" : "no",
                    lossy.same ? "yes" : "no");
        return 1;
    }
    const auto mbps = [&](double ms) { return static_cast<double>(megabytes) * 1000 / ms; };
    std::printf("%lld MB over loopback TCP\n", static_cast<long long>(megabytes));
    std::printf("%-34s %9.0f ms  %7.1f MB/s\n", "bare TCP", bare.ms, mbps(bare.ms));
    std::printf("%-34s %9.0f ms  %7.1f MB/s   ours %.2fx bare TCP\n", "block protocol, no loss", clean.ms,
                mbps(clean.ms), clean.ms / bare.ms);
    const std::string lossyName = "block protocol, " + std::to_string(static_cast<int>(lossPercent)) + " % frames lost";
    std::printf("%-34s %9.0f ms  %7.1f MB/s\n", lossyName.c_str(), lossy.ms, mbps(lossy.ms));
    std::printf("%-34s %9.0f ms  (no-loss time + the least prescribed waits of %d loss draws, %.0f ms; "
                "they span %.0f..%.0f ms, mean %.0f, %.0f at the transfer's seeds)   ours %.2fx the floor, "
                "%.2fx the no-loss time + the mean\n",
                "  its floor", clean.ms + least, kOtherSeeds + 1, least, least, most, mean, sameSeeds,
                lossy.ms / (clean.ms + least), lossy.ms / (clean.ms + mean));
    std::printf("  (all back byte for byte: yes)\n");
    return 0;
}
