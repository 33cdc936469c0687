// A line of price display modules, TKC-2 displays or price sign units on
// the far side of a pseudo-terminal (tests, benchmark and demo): it splits
// what arrives into 0x13 frames (line clearing bytes 0xFF counted, a
// repeated CRC byte dropped), records them, and answers each addressed
// frame with an empty frame of the same command, a brightness query with
// 23 mode level. The pylon's units it knows by UID answer a set-address
// broadcast with their type and take the address; the show-UID broadcast
// gets no answer. It can keep silent for a number of frames, and echo what
// it hears the way a two-wire line does.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/pty_device.h"

namespace devices {

class TPriceLineSimulator {
public:
    struct Frame {
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;
        bool crcRepeated = false;
    };

    TPriceLineSimulator();
    ~TPriceLineSimulator();
    TPriceLineSimulator(const TPriceLineSimulator&) = delete;
    TPriceLineSimulator& operator=(const TPriceLineSimulator&) = delete;

    const std::string& SlavePath() const { return device_.SlavePath(); }
    std::vector<Frame> Frames();
    std::int32_t ClearingBytes();
    void Clear();
    // The next count frames get no answer.
    void KeepSilent(std::int32_t count);
    void SetEcho(bool echo);
    void SetBrightness(std::uint8_t mode, std::uint8_t level);
    // A pylon unit of that UID and type (1 clock, 2 price) on the line.
    void AddUnit(std::uint16_t uid, std::uint8_t type);
    // The address the unit of that UID took last, or -1.
    std::int32_t UnitAddress(std::uint16_t uid);
    // Frames that went without answer because of KeepSilent.
    std::int32_t SilentFrames();

private:
    void Handle(const std::string& bytes);

    serial::TPtyDevice device_;
    std::mutex lock_;
    std::vector<Frame> frames_;
    std::int32_t clearing_ = 0;
    std::int32_t silent_ = 0;
    std::int32_t silentFrames_ = 0;
    bool echo_ = false;
    std::uint8_t mode_ = 1;
    std::uint8_t level_ = 255;
    struct Unit {
        std::uint8_t type = 0;
        std::int32_t address = -1;
    };
    std::map<std::uint16_t, Unit> units_;
};

}  // namespace devices
