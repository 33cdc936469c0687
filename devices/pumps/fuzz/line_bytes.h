// What the pump line fuzz targets share: a COM port that answers every read
// from the input's bytes and takes every write, a line clock and serial
// frame layers that never wait, so a target runs a driver's exchange over
// arbitrary bytes at full speed, and the polls of one controller over those
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/channels/com_port.h"
#include "core/channels/fuzz/byte_fed_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/pump_driver.h"
#include "devices/pumps/pump_types.h"
#include "devices/serial/fuzz/no_line_waits.h"

namespace pumps::fuzzing {

// The device targets' byte-fed port: one port for every line's fuzz target.
using BytesPort = core::fuzzing::ByteFedPort;

// Waits take no time, but the line clock moves by what was waited, as a
// real one would: a driver that sleeps until a pause has passed ends its
// wait instead of looping for ever on a clock that stands still.
class NoWaits : public LineTiming {
public:
    NoWaits() { core::fuzzing::NoCrashTraces(); }
    std::int64_t TickMs() override { return micros_ / 1000; }
    void BusyWaitMicros(std::int64_t micros) override { micros_ += micros > 0 ? micros : 0; }
    void SleepMs(std::int32_t ms) override { micros_ += ms > 0 ? std::int64_t{ms} * 1000 : 1000; }

private:
    std::int64_t micros_ = 0;
};

// A controller of TDriver at the address and nozzle (45.67, starting)
// polled and its totals read four times over the bytes, echo off, then
// on; params(mirror) gives the driver's keys. With driverErrors a driver
// error of a poll or a read ends only that call: the other drivers'
// controllers catch their own.
template <class TDriver, class TController, class Params>
void PollOverBytes(const std::uint8_t* data, std::size_t size, Params params, int address, int nozzle,
                   bool driverErrors = false)
{
    NoWaits timing;
    LineTiming* previous = SetLineTiming(&timing);
    // The Modbus and frame layers below the line clock wait on their own.
    serial::fuzzing::NoLineWaits serialWaits;
    for (bool mirror : {false, true}) {
        BytesPort port(data, size, mirror);
        TDriver driver(&port, std::string(params(mirror)));
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = address;
        desc.nozzle = nozzle;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TController*>(driver.CreateController(desc));
        controller->SetState(psStarting);
        for (int i = 0; i < 4; ++i) {
            if (!driverErrors) {
                controller->PollDevice();
                controller->CounterRead();
                continue;
            }
            try {
                controller->PollDevice();
            } catch (const core::EDriverError&) {
            }
            try {
                controller->CounterRead();
            } catch (const core::EDriverError&) {
            }
        }
    }
    SetLineTiming(previous);
}

}  // namespace pumps::fuzzing
