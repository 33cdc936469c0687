// The one reviewed place that maps register kinds to driver classes.
// Stations store the kind in their device settings, so a row's kind never
// changes meaning; rows are sorted by kind and a test checks that kinds are
// unique, live (not retired) and named as the kind names say.
#pragma once

#include <cstdint>
#include <span>

#include "devices/station/fiscal/ecr_driver_registry.h"

namespace devices {

struct TEcrDriverRow {
    std::uint8_t kind;
    TEcrDriverFactory (*factory)();
    TEcrOwnsConnection ownsConnection;  // nullptr: never
    bool createInCaller;
};

std::span<const TEcrDriverRow> EcrDriverTable();
// Start-up: registers every row (once; a second call adds nothing).
void RegisterEcrDrivers();

}  // namespace devices
