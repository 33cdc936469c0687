// A VEXA4 switch of the older kind on the far side of a pseudo-terminal
// (tests, benchmark and demo): it answers the status query with its buffer
// size, every write and read with 'Q', its free space and the bytes queued
// for that channel, and records what each channel was sent with which line
// setup. It can keep silent.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/pty_device.h"

namespace devices {

class TVexa4SwitchSimulator {
public:
    struct Frame {
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;
    };

    TVexa4SwitchSimulator();
    ~TVexa4SwitchSimulator();
    TVexa4SwitchSimulator(const TVexa4SwitchSimulator&) = delete;
    TVexa4SwitchSimulator& operator=(const TVexa4SwitchSimulator&) = delete;

    const std::string& SlavePath() const { return device_.SlavePath(); }
    std::vector<Frame> Frames();
    void Clear();
    // Bytes the channel "received" from its device, handed out with 'Q'.
    void Queue(std::uint8_t address, const std::string& bytes);
    void SetBufferSize(std::uint8_t size) { std::lock_guard<std::mutex> g(lock_); bufferSize_ = size; }
    // The free space reported; -1 (default) the whole buffer.
    void SetFreeSpace(std::int32_t space) { std::lock_guard<std::mutex> g(lock_); freeSpace_ = space; }
    void SetSilent(bool silent) { std::lock_guard<std::mutex> g(lock_); silent_ = silent; }

private:
    void Handle(const std::string& bytes);

    serial::TPtyDevice device_;
    std::mutex lock_;
    std::vector<Frame> frames_;
    std::map<std::uint8_t, std::string> pending_;
    std::uint8_t bufferSize_ = 128;
    std::int32_t freeSpace_ = -1;
    bool silent_ = false;
};

}  // namespace devices
