// The device side of a pseudo-terminal for serial-port tests: the test
// opens the slave as the port and plays the device on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace os::testing {

class Pty {
public:
    Pty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            CloseMaster();
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_ = name;
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return slave_; }
    // Names the device by a link, as udev names an adapter. The link goes
    // with the device (CloseMaster), so a port opened by that name never
    // meets the pseudo-terminal another test gets under our freed number.
    void LinkAs(const std::string& path)
    {
        ASSERT_EQ(::symlink(slave_.c_str(), path.c_str()), 0) << path;
        link_ = path;
    }
    // The device goes away: the port's reads then fail with EIO.
    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        if (!link_.empty())
            ::unlink(link_.c_str());
        link_.clear();
    }
    void Send(const std::string& bytes)
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the port sent, waiting (bounded) until count bytes came.
    std::string Receive(size_t count)
    {
        std::string out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
    std::string link_;
};

}  // namespace os::testing
