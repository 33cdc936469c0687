// Pseudo-terminal device side; see pty_device.h.
#include "devices/serial/pty_device.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace serial {

TPtyDevice::TPtyDevice()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        if (master_ >= 0) ::close(master_);
        throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = name;
}

TPtyDevice::~TPtyDevice()
{
    Stop();
    ::close(master_);
}

void TPtyDevice::Start(RequestHandler handler)
{
    handler_ = std::move(handler);
    worker_ = std::thread([this] { Run(); });
}

void TPtyDevice::Stop()
{
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void TPtyDevice::Write(const void* bytes, std::size_t count)
{
    const char* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    for (int attempts = 0; done < count && attempts < 100; ++attempts) {
        const ssize_t n = ::write(master_, data + done, count - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else ::usleep(1000);
    }
}

bool TPtyDevice::Idle() const
{
    // busy_ is raised before the read that empties the kernel's queue, so
    // looking at it on both sides of the queue's count misses no request.
    if (busy_) return false;
    int queued = 0;
    if (::ioctl(master_, FIONREAD, &queued) != 0) return false;
    return queued == 0 && !busy_;
}

bool TPtyDevice::LineSettings(os::SerialState& state) const
{
    // A pseudo-terminal forces eight data bits and clears the parity-enable
    // bit whatever the program asks, but keeps the odd and stick-parity
    // bits: odd, mark and space are told apart by those, while even parity
    // reads as none and the data bits always as eight.
    termios2 tio{};
    if (::ioctl(master_, TCGETS2, &tio) != 0) return false;
    state = os::SerialState{};
    state.baudRate = tio.c_ospeed;
    state.byteSize = 8;
    if (tio.c_cflag & CMSPAR) state.parity = (tio.c_cflag & PARODD) ? os::SerialParity::Mark : os::SerialParity::Space;
    else if (tio.c_cflag & PARODD) state.parity = os::SerialParity::Odd;
    else if (tio.c_cflag & PARENB) state.parity = os::SerialParity::Even;
    else state.parity = os::SerialParity::None;
    state.stopBits = (tio.c_cflag & CSTOPB) ? os::SerialStopBits::Two : os::SerialStopBits::One;
    return true;
}

void TPtyDevice::Run()
{
    std::string pending;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, pending.empty() ? 20 : 5);
        if (ready > 0 && (p.revents & POLLIN)) {
            busy_ = true;
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
            else ::usleep(5000);
            if (framing_ == Framing::ByteStream && !pending.empty()) {
                handler_(pending);
                pending.clear();
            }
            if (pending.empty()) busy_ = false;
            continue;
        }
        if (ready > 0) ::usleep(5000);
        if (!pending.empty()) {
            handler_(pending);
            pending.clear();
        }
        busy_ = false;
    }
}

}  // namespace serial
