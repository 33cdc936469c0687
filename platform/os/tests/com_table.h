// Serial-port tests: the registry store in the test's folder, with
// COM<comNumber + 1> naming a device (a simulator's pseudo-terminal) for
// the scope.
#pragma once

#include <string>

#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace os::testing {

class ComTable {
public:
    ComTable(const std::string& name, int comNumber, const std::string& device) : comNumber_(comNumber)
    {
        const std::string dir = FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        os::SetComPortDevicePath(comNumber + 1, device);
    }
    ~ComTable()
    {
        os::SetComPortDevicePath(comNumber_ + 1, "");
        os::SetRegistryFolders({}, {});
    }
    ComTable(const ComTable&) = delete;
    ComTable& operator=(const ComTable&) = delete;

private:
    int comNumber_;
};

}  // namespace os::testing
