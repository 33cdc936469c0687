// What the RS-485 dispenser lines do alike around a frame: the direction
// raised before it and dropped after it (also when the exchange throws,
// so a failed frame never leaves the line held), the echo of the frame
// read back, and the port reopened when failures pile up. The drivers
// keep their own messages and error codes: only the line handling is
// shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"

namespace pumps {

// The direction of a port that does not turn it itself; nothing for any
// other channel.
class LineTurn {
public:
    LineTurn(core::TComChannel* port, std::int64_t raiseMicros, std::int64_t dropMicros);

    core::TComPort* Com() const { return com_; }
    bool Manual() const { return manual_; }
    void Raise();
    void Drop();
    // send between Raise and Drop, Drop also when it throws.
    template <class F>
    void Hold(F&& send)
    {
        Raise();
        try {
            send();
        } catch (...) {
            Drop();
            throw;
        }
        Drop();
    }

private:
    core::TComPort* com_;
    bool manual_;
    std::int64_t raiseMicros_;
    std::int64_t dropMicros_;
};

// Up to echo.size() bytes of the echo into echo, each read waiting
// timeoutMs; the count read.
std::int32_t ReadEcho(core::TComChannel* port, std::string& echo, std::int32_t timeoutMs);

// The serial port behind port reopened (nothing for another channel);
// the reason when reopening failed, the next exchange then finding the
// port as it is.
std::optional<std::string> ReopenPort(core::TComChannel* port);

}  // namespace pumps
