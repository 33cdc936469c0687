/*
 * The constructor opens a pseudo-terminal master and starts one thread, which plays the reader on
 * it until the destructor stops it. While that thread runs, it alone reads and writes the master,
 * and the atomic stop flag is how the destructor reaches it.
 */
#include "tools/demo_devices/card_line_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace demo_devices {

TCardLineSimulator::TCardLineSimulator(bool kde, std::string text, int periodMs)
    : kde_(kde), text_(std::move(text)), periodMs_(periodMs)
{
    // Non-blocking, so a write to a slave that nobody drains cannot hold up the thread and, with
    // it, the destructor's join.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (master_ >= 0) ::close(master_);
        throw std::runtime_error("Не удалось открыть псевдотерминал");
    }
    slave_ = name;
    // Started last, because Run uses the master at once.
    thread_ = std::thread([this] { Run(); });
}

TCardLineSimulator::~TCardLineSimulator()
{
    stop_ = true;
    // The join comes before the close, or Run could poll a descriptor already closed or reused.
    thread_.join();
    ::close(master_);
}

void TCardLineSimulator::Run()
{
    using Clock = std::chrono::steady_clock;
    bool sawC = false, sawN = false;
    std::string frame;
    auto next = Clock::now() + std::chrono::milliseconds(periodMs_);
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The timeout lets the loop look at the stop flag and the period without input.
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0 && kde_) {
                frame.append(buffer, static_cast<std::size_t>(n));
                while (frame.size() >= 4) {
                    // The last byte is the XOR of the middle two: 02 43 03 needs 0x43 ^ 0x03 =
                    // 0x40.
                    const bool command = frame[0] == 0x02 && frame[2] == 0x03 && (frame[1] ^ 0x03) == frame[3];
                    if (command) {
                        sawC = sawC || frame[1] == 0x43;
                        sawN = sawN || frame[1] == 0x4E;
                        const char ack[4] = {0x02, 0x04, 0x03, 0x07};
                        (void)!::write(master_, ack, 4);
                    }
                    // A mismatch drops one byte only, so the search finds a frame behind stray
                    // bytes; a partial frame waits for the next read.
                    frame.erase(0, command ? 4 : 1);
                }
            }
        }
        if (Clock::now() < next) continue;
        next = Clock::now() + std::chrono::milliseconds(periodMs_);
        // Nobody listening (no port open on the slave) is no reason to stop.
        if (!kde_ || (sawC && sawN)) {
            const std::string line = text_ + "\r";
            (void)!::write(master_, line.data(), line.size());
        }
    }
}

}  // namespace demo_devices
