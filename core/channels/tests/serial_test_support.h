// Test support for the serial port channels: a pseudo-terminal playing the
// device (its slave is the COM port, reached through the workstation's COM
// table in a test registry), modem lines recorded through the ModemLines
// seam, and serial calls that count opens and fail on request.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/drivers/comm_func_executor.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/pty.h"
#include "platform/os/tests/test_folder.h"

namespace core::testing {

using os::testing::FreshTestFolder;

// The registry store in a folder of the test, for the COM table.
class RegistryScope {
public:
    explicit RegistryScope(const std::string& name)
    {
        const std::string dir = FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    ~RegistryScope() { os::SetRegistryFolders({}, {}); }
};

// The device side of a pseudo-terminal whose slave is COM<comNumber + 1>.
// The COM table names a link in the test's folder that leads to the slave,
// as udev links name adapters: unplugging removes the link, so the port's
// name cannot meet another process's pseudo-terminal that took over the
// number of ours.
class PtyDevice {
public:
    PtyDevice(int comNumber, std::string linkFolder) : comNumber_(comNumber), link_(linkFolder + "/ttyCOM")
    {
        link_ += std::to_string(comNumber + 1);
        if (!os::SetComPortDevicePath(comNumber_ + 1, link_))
            throw std::runtime_error("cannot write the COM table");
        Plug();
    }
    ~PtyDevice() { Unplug(); }

    // A new pseudo-terminal appears under the port's name.
    void Plug()
    {
        Unplug();
        pty_ = std::make_unique<os::testing::Pty>();
        slave_ = pty_->SlavePath();
        if (::symlink(slave_.c_str(), link_.c_str()) != 0)
            throw std::runtime_error("cannot link " + link_);
    }
    // The adapter is pulled out: the device and its name go away.
    void Unplug()
    {
        ::unlink(link_.c_str());
        pty_.reset();
    }
    const std::string& SlavePath() const { return slave_; }
    void Send(const std::string& bytes)
    {
        ASSERT_TRUE(pty_) << "the device is unplugged";
        pty_->Send(bytes);
    }
    std::string Receive(size_t count) { return pty_ ? pty_->Receive(count) : std::string(); }

private:
    int comNumber_;
    std::string link_;
    std::unique_ptr<os::testing::Pty> pty_;
    std::string slave_;
};

// Waits (bounded) until the port's descriptor holds count input bytes: a
// pseudo-terminal passes bytes on through a work queue, not at once.
inline bool WaitQueued(int fd, std::uint32_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::uint32_t queued = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (os::SerialInputQueueCount(fd, queued) && queued >= count)
            return true;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return false;
}

// Records every DTR/RTS change and keeps the resulting line levels.
class RecordingLines : public os::ModemLines {
public:
    bool Escape(int /*fd*/, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> l(lock);
        calls.push_back(function);
        switch (function) {
        case os::SerialEscape::SetDtr: dtr = true; break;
        case os::SerialEscape::ClrDtr: dtr = false; break;
        case os::SerialEscape::SetRts: rts = true; break;
        case os::SerialEscape::ClrRts: rts = false; break;
        default: break;
        }
        return true;
    }
    bool GetStatus(int /*fd*/, std::uint32_t& value) override
    {
        std::lock_guard<std::mutex> l(lock);
        if (statusFails) {
            os::SetLastError(EIO);
            return false;
        }
        value = status;
        return true;
    }
    std::vector<os::SerialEscape> Calls()
    {
        std::lock_guard<std::mutex> l(lock);
        return calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> l(lock);
        calls.clear();
    }

    std::mutex lock;
    std::vector<os::SerialEscape> calls;
    bool dtr = false;
    bool rts = false;
    std::uint32_t status = 0;
    bool statusFails = false;
};

class LinesScope {
public:
    LinesScope() : lines(std::make_shared<RecordingLines>()), previous_(os::ReplaceModemLines(lines)) {}
    ~LinesScope() { os::ReplaceModemLines(previous_); }
    std::shared_ptr<RecordingLines> lines;

private:
    std::shared_ptr<os::ModemLines> previous_;
};

// The real serial calls, counted, without the settling pause, and failing
// on request.
class CountingCalls : public SerialCalls {
public:
    int Open(int portIndex) override
    {
        ++opens;
        return SerialCalls::Open(portIndex);
    }
    bool Close(int handle) override
    {
        ++closes;
        return SerialCalls::Close(handle);
    }
    bool SetState(int handle, const os::SerialState& state) override
    {
        ++setStates;
        if (failSetState) {
            os::SetLastError(EIO);
            return false;
        }
        return SerialCalls::SetState(handle, state);
    }
    bool SetTimeouts(int handle, const os::SerialTimeouts& timeouts) override
    {
        if (failSetTimeouts) {
            os::SetLastError(EIO);
            return false;
        }
        return SerialCalls::SetTimeouts(handle, timeouts);
    }
    bool Purge(int handle, std::uint32_t flags) override
    {
        ++purges;
        return SerialCalls::Purge(handle, flags);
    }
    void SettleAfterSetState() override {}

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> setStates{0};
    std::atomic<int> purges{0};
    std::atomic<bool> failSetState{false};
    std::atomic<bool> failSetTimeouts{false};
};

}  // namespace core::testing
