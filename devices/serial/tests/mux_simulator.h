// A VEXA multiplexer on the far side of a link descriptor (a pseudo-
// terminal master or an accepted TCP socket): parses request frames by hand
// (the codec's own tests pin the bytes) and answers per channel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/nirt_frame.h"

namespace serial::testing {

// State of one channel address. The test and the worker thread both touch it, so it is reached
// through With and Snapshot, which hold the lock.
struct SimChannel {
    int version = 7;
    int txBufSize = 64;
    std::string fromDevice;  // bytes the device sends, handed out by polls
    std::string toDevice;    // payload bytes the multiplexer passed on
    std::vector<int> dataFrameSizes;
    std::vector<int> commands;
    std::vector<std::string> modes;  // mode bytes (and divisor) of each data/params frame
    std::uint32_t counter = 0;
};

class MuxSimulator {
public:
    // Starts answering at once. The descriptor is borrowed: the destructor joins the worker but
    // does not close it, so the owner must keep it open longer than this object.
    explicit MuxSimulator(int fd) : fd_(fd) { worker_ = std::thread([this] { Run(); }); }
    ~MuxSimulator()
    {
        // The worker polls in 10 ms slices and looks at stop_ between them, which lets join return
        // even when the line is idle.
        stop_ = true;
        worker_.join();
    }

    // Under the lock: a channel by address (1..32).
    template <class F>
    void With(int address, F f)
    {
        // The lock is not recursive, so f must not call With or Snapshot. An address not used
        // before gets a default channel here.
        std::lock_guard<std::mutex> l(lock_);
        f(channels_[address]);
    }
    SimChannel Snapshot(int address)
    {
        std::lock_guard<std::mutex> l(lock_);
        return channels_[address];
    }

    // While set, complete requests are still counted in requests, but they are neither recorded in
    // commands nor answered.
    std::atomic<bool> silent{false};
    std::atomic<int> answerAddressShift{0};
    std::atomic<int> counterCommand{0x55};
    std::atomic<int> requests{0};

private:
    bool ReadExact(std::uint8_t* out, int count)
    {
        int got = 0;
        while (got < count) {
            if (stop_)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::read(fd_, out + got, static_cast<size_t>(count - got));
            if (n <= 0)
                return false;
            got += static_cast<int>(n);
        }
        return true;
    }
    void Answer(int address, int command, const std::string& data)
    {
        std::string frame;
        frame += static_cast<char>(0x11);
        frame += static_cast<char>(address + answerAddressShift.load());
        // The length byte counts the command as well as the data: a version answer has one data
        // byte and so length 2. The CRC below leaves out the sync byte.
        frame += static_cast<char>(data.size() + 1);
        frame += static_cast<char>(command);
        frame += data;
        frame += static_cast<char>(CalcCRC8(frame.data() + 1, static_cast<std::int32_t>(frame.size() - 1)));
        if (::write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return;
    }
    std::string PollData(SimChannel& ch)
    {
        std::string data(1, static_cast<char>(ch.txBufSize));
        // At most 40 bytes go into one answer, after the buffer-size byte; 100 queued bytes leave
        // in polls of 40, 40 and 20.
        const std::size_t n = std::min<std::size_t>(ch.fromDevice.size(), 40);
        data += ch.fromDevice.substr(0, n);
        ch.fromDevice.erase(0, n);
        return data;
    }
    void Run()
    {
        while (!stop_) {
            std::uint8_t header[3];
            // The sync is read alone so that after a stray byte the search resumes at the very
            // next one.
            if (!ReadExact(header, 1) || header[0] != 0x11 || !ReadExact(header + 1, 2))
                continue;
            std::uint8_t body[256];
            // The extra byte is the CRC. The largest length byte, 255, needs exactly the 256 bytes
            // of body.
            if (!ReadExact(body, header[2] + 1))
                continue;
            ++requests;
            if (silent)
                continue;
            const int address = header[1];
            const int command = body[0];
            const std::string data(reinterpret_cast<const char*>(body + 1), header[2] - 1u);
            std::lock_guard<std::mutex> l(lock_);
            SimChannel& ch = channels_[address];
            ch.commands.push_back(command);
            switch (command) {
            case 1: Answer(address, 0x50, PollData(ch)); break;
            case 2:
            case 6: {
                // Command 6 has three bytes ahead of the payload, command 2 has one. With 13 data
                // bytes, command 6 records 3 in modes and passes 10 on; a frame without payload
                // adds nothing to dataFrameSizes.
                const std::size_t header6 = command == 6 ? 3 : 1;
                ch.modes.push_back(data.substr(0, std::min(header6, data.size())));
                if (data.size() > header6) {
                    ch.toDevice += data.substr(header6);
                    ch.dataFrameSizes.push_back(static_cast<int>(data.size() - header6));
                }
                Answer(address, 0x51, PollData(ch));
                break;
            }
            case 3: Answer(address, 0x52, std::string(1, static_cast<char>(ch.version))); break;
            case 4:
                ch.fromDevice.clear();
                Answer(address, 0x54, std::string(1, static_cast<char>(ch.txBufSize)));
                break;
            case 10:
            case 11: {
                // The reset comes before the value is built, so command 11 reports 0. The value
                // follows a zero byte, low byte first: 0x01020304 goes out as 00 04 03 02 01.
                if (command == 11)
                    ch.counter = 0;
                std::string value(1, '\0');
                for (int i = 0; i < 4; ++i)
                    value += static_cast<char>((ch.counter >> (8 * i)) & 0xFF);
                Answer(address, counterCommand.load(), value);
                break;
            }
            default: break;
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::map<int, SimChannel> channels_;
    std::thread worker_;
};

// A pseudo-terminal whose slave is COM<comNumber + 1> in the test registry.
class MuxPty {
public:
    // comNumber counts from 0, so 199 serves COM200. The COM table is written here, so a test
    // registry has to be in place first.
    explicit MuxPty(int comNumber)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        if (!os::SetComPortDevicePath(comNumber + 1, name))
            throw std::runtime_error("cannot write the COM table");
    }
    ~MuxPty()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    int Master() const { return master_; }

private:
    int master_ = -1;
};

}  // namespace serial::testing
