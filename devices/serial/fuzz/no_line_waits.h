// The serial frame layers' waits for fuzz targets: they take no time, but
// the clock moves by what was waited, as a real one would, so that the
// Modbus master's inter-frame gap ends after its sleeps instead of looping
// on a clock that stands still. Installed for the object's life.
#pragma once

#include <cstdint>

#include "devices/serial/line_waits.h"

namespace serial::fuzzing {

class NoLineWaits : public LineWaits {
public:
    NoLineWaits() : previous_(SetLineWaits(this)) {}
    ~NoLineWaits() override { SetLineWaits(previous_); }
    NoLineWaits(const NoLineWaits&) = delete;
    NoLineWaits& operator=(const NoLineWaits&) = delete;

    std::int64_t Millis() override { return micros_ / 1000; }
    void BusyWaitMicros(std::int64_t micros) override { micros_ += micros > 0 ? micros : 0; }
    void SleepMs(std::int64_t ms) override { micros_ += ms > 0 ? ms * 1000 : 0; }

private:
    LineWaits* previous_;
    std::int64_t micros_ = 0;
};

}  // namespace serial::fuzzing
