// A boolean registry value. Booleans are stored as integers (0 or 1), as the
// settings written by earlier versions hold them.
#include "core/base/system/registry_value.h"

#include "platform/os/registry.h"

namespace core {

TRegistryValue::TRegistryValue(std::string name, os::TRegistry& registry) : name_(std::move(name)), registry_(registry) {}

bool TRegistryValue::Exists() const
{
    return registry_.ValueExists(name_);
}

bool TRegistryValue::AsBool() const
{
    return Exists() && registry_.ReadInteger(name_) != 0;
}

void TRegistryValue::SetAsBool(bool value)
{
    if (Exists() && AsBool() == value)
        return;
    registry_.WriteInteger(name_, value ? 1 : 0);
}

}  // namespace core
