// The Meksan controller: the DART controller on a Meksan connection (its
// own registry, kept between drivers on the same line and address, so a
// new driver takes over counters, prices and state). It differs in the
// totals reading: each acquisition asks for the nozzle's total once and
// for the satellite's once, one cycle later, and never repeats a request
// the dispenser did not answer until the next acquisition.
#pragma once

#include "devices/pumps/drivers/dart/dart_controller.h"

namespace pumps::dart {

class TMeksanPumpController : public TWayneDresserPumpController {
public:
    explicit TMeksanPumpController(TWayneDresserPumpDriver* driver) : TWayneDresserPumpController(driver, true) {}

    void DoAcquireCounter() override;
    void CounterRead() override;

    bool TotalRequested = false;
    bool SatelliteTotalRequested = false;
};

}  // namespace pumps::dart
