// Scopes for tests of code that reaches the system bus: one puts a fake bus
// in place, the other points the real one at a socket that does not exist,
// so that no real request can leave a test.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/os/system_bus.h"
#include "platform/os/tests/test_folder.h"

namespace os::testing {

class BusScope {
public:
    explicit BusScope(SystemBus* bus) : previous_(SetSystemBus(bus)) {}
    ~BusScope() { SetSystemBus(previous_); }
    BusScope(const BusScope&) = delete;
    BusScope& operator=(const BusScope&) = delete;

private:
    SystemBus* previous_;
};

class NoBusScope {
public:
    explicit NoBusScope(const std::string& folder)
    {
        const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        hadAddress_ = saved != nullptr;
        previous_ = saved ? saved : "";
        const std::string socket = FreshTestFolder(folder) + "/system_bus_socket";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    }
    ~NoBusScope()
    {
        if (hadAddress_)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_.c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    NoBusScope(const NoBusScope&) = delete;
    NoBusScope& operator=(const NoBusScope&) = delete;

private:
    bool hadAddress_ = false;
    std::string previous_;
};

}  // namespace os::testing
