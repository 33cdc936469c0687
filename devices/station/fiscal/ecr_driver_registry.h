// Which driver class serves a configured register kind. The worker looks
// the kind up when it starts and builds its one driver from the record.
//
// Kinds are the stored register type codes (core::EcrTypeName): 0 means no
// register, a kind whose name is empty is retired and cannot be registered.
// The registry is filled at start-up from the one table in
// ecr_driver_table.cpp (RegisterEcrDrivers) and is read-only afterwards; it
// takes a lock anyway, so a late registration cannot tear a lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/station/fiscal/ecr_driver.h"

namespace core {
class TComChannel;
}

namespace devices {

// Builds a driver from the port (nullptr when the driver opens its own
// connection) and the parameter text.
using TEcrDriverFactory = std::function<std::unique_ptr<TEcrDriver>(core::TComChannel* port,
                                                                    std::string_view parameters)>;
// Asked before construction: the driver opens its own connection for these
// parameters, so the worker opens no port.
using TEcrOwnsConnection = bool (*)(std::string_view parameters);

struct TEcrDriverRegRec {
    std::uint8_t Kind = 0;
    TEcrDriverFactory Create;
    TEcrOwnsConnection OwnsConnection = nullptr;  // nullptr: never
    std::string Name;                             // the kind's display name
    // The worker builds the driver in the thread that creates the worker
    // (true) or in the worker thread (false).
    bool CreateInCaller = false;
};

// Adds a record unless the kind is 0, retired or beyond the known kinds;
// returns whether it was added.
bool RegisterEcrDriver(std::uint8_t kind, TEcrDriverFactory create, bool createInCaller,
                       TEcrOwnsConnection ownsConnection = nullptr);
// The first record of the kind; none for kind 0 or an unregistered kind.
std::optional<TEcrDriverRegRec> FindEcrDriver(int kind);
// Empties the registry (end of the program; tests).
void FreeEcrDriverRegistry();

}  // namespace devices
