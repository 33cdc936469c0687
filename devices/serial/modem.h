// Finds the office link's modem by itself: walks COM1..COM32, opens each at
// 115200, 57600, 33600 and 9600 baud and asks "at"; the first port and
// speed that answer "OK" win. A port that cannot be opened at the first
// speed is not tried at the others.
//
// The port object and the pause after each command come through seams so
// that tests can play the modem without waiting out real pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/channels/com_port.h"

namespace serial {

struct TModemFound {
    std::int32_t ComNumber = -1;  // zero-based
    std::int32_t BaudRate = -1;
};

class TModem {
public:
    using PortMaker = std::function<std::unique_ptr<core::TComPort>()>;
    // Whether the device of a zero-based COM number opens at all.
    using PortProbe = std::function<bool(std::int32_t comNumber)>;
    using Sleeper = std::function<void(std::int32_t ms)>;

    TModem();

    TModemFound Detect();
    bool OpenAt(std::int32_t comNumber, std::int32_t baud, std::uint8_t stopBits, std::int32_t dataBits,
                std::uint8_t parity);
    std::string Command(const std::string& text);
    // The bytes until the line falls silent, at most 4096 of them.
    std::string ReadAnswer(std::int32_t firstTimeout, std::int32_t nextTimeout);
    bool Probe();

    void SetPortMaker(PortMaker maker) { makePort_ = std::move(maker); }
    void SetPortProbe(PortProbe probe) { portPresent_ = std::move(probe); }
    void SetSleeper(Sleeper sleeper) { sleep_ = std::move(sleeper); }

private:
    std::unique_ptr<core::TComPort> port_;
    PortMaker makePort_;
    PortProbe portPresent_;
    Sleeper sleep_;
};

}  // namespace serial
