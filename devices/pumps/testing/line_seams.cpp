// The line seams' out-of-line parts; see the header.
#include "devices/pumps/testing/line_seams.h"

#include "platform/os/registry.h"

namespace pumps::testing {

ComTable::ComTable(const std::string& folder, int comNumber, const std::string& device) : comNumber_(comNumber)
{
    os::SetRegistryFolders(folder + "/user", folder + "/machine");
    os::SetComPortDevicePath(comNumber + 1, device);
}

ComTable::~ComTable()
{
    os::SetComPortDevicePath(comNumber_ + 1, "");
    os::SetRegistryFolders({}, {});
}

}  // namespace pumps::testing
