// Registry variables of the maker's key (see reg_vars.h).
#include "core/base/system/reg_vars.h"

#include "platform/rtl/text.h"

namespace core {

namespace {

// Looks up a text variable under the maker's key, in one registry root or in the user's root and
// then the machine's. ReadRegVar does the work and turns every unusable result into the caller's
// default; the other functions choose the roots and their order.
constexpr std::string_view kMakerKey = "Software\\Nirtek Systems";
constexpr std::size_t kMaxValueNameChars = 1000;
// The original read into 4096 bytes: the text and its terminator.
constexpr std::size_t kMaxValueChars = 4095;

}  // namespace

std::string ReadRegVar(os::RegRoot root, std::string_view name, std::string_view defaultValue)
{
    std::string key(kMakerKey);
    std::string_view valueName = name;
    if (const std::size_t slash = name.find('\\'); slash != std::string_view::npos) {
        key += "\\";
        key += name.substr(0, slash);
        valueName = name.substr(slash + 1);
    }
    const std::string value = rtl::text::Left(valueName, kMaxValueNameChars);
    try {
        os::TRegistry reg(root);
        // The order matters: the type is asked only once the key is open, and ReadString is
        // reached only for a string value.
        if (!reg.OpenKeyReadOnly(key) || reg.GetDataType(value) != os::RegDataType::String)
            return std::string(defaultValue);
        std::string text = reg.ReadString(value);
        // A text of 4095 characters is returned, one of 4096 gives the default; it is never cut
        // short.
        if (text.empty() || rtl::text::Length(text) > kMaxValueChars)
            return std::string(defaultValue);
        return text;
    } catch (const std::exception&) {
        // A damaged key file reads as a missing value.
        return std::string(defaultValue);
    }
}

std::string ReadNrRegVar(std::string_view name, std::string_view defaultValue)
{
    // The empty default marks "nothing usable here", so an empty user value cannot hide the
    // machine-wide one.
    std::string text = ReadRegVar(os::RegRoot::CurrentUser, name, {});
    if (!text.empty())
        return text;
    return ReadRegVar(os::RegRoot::LocalMachine, name, defaultValue);
}

std::string ReadLocalNrRegVar(std::string_view name, std::string_view defaultValue)
{
    return ReadRegVar(os::RegRoot::CurrentUser, name, defaultValue);
}

std::string ReadGlobalNrRegVar(std::string_view name, std::string_view defaultValue)
{
    return ReadRegVar(os::RegRoot::LocalMachine, name, defaultValue);
}

}  // namespace core
