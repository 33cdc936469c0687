// One boolean registry value as an object: a setting the workstation reads
// and flips (a check box kept between runs) without repeating the key and
// name at every use. Writing only on change keeps the store's file, which
// every program of the station shares, from being rewritten needlessly.
#pragma once

#include <string>
#include <string_view>

namespace os {
class TRegistry;
}

namespace core {

class TRegistryValue {
public:
    // registry is an open key, not owned; it must outlive this object.
    TRegistryValue(std::string name, os::TRegistry& registry);

    const std::string& Name() const { return name_; }
    bool Exists() const;
    // True only when the value exists and reads as true (a non-zero
    // integer, as booleans are stored).
    bool AsBool() const;
    // Writes only when the value is missing or holds the other value.
    void SetAsBool(bool value);

private:
    std::string name_;
    os::TRegistry& registry_;
};

}  // namespace core
