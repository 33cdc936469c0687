// Command-line switches (see cmdline.h).
#include "core/base/system/cmdline.h"

#include "platform/os/command_line.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Finds switches and their values among the program's parameters, counted from 1. IndexOfParamStr
// compares whole parameters; InternalGetParamStrValue uses it for a value that stands in the next
// parameter and otherwise looks for the form with a colon itself. GetParamStrValue adds the
// default on top, while LogSizeSwitch makes its own search.
std::string_view WithoutSwitchChar(std::string_view s)
{
    if (!s.empty() && (s[0] == '/' || s[0] == '-'))
        s.remove_prefix(1);
    return s;
}

// The text between a leading double quote and the next single one, doubled
// quotes inside read as one; without a closing quote the rest is taken.
std::string Dequoted(std::string_view s)
{
    std::string out;
    // Starts behind the opening quote. "a""b"c gives a"b, and the c after the closing quote is
    // dropped.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

int IndexOfParamStr(std::string_view name)
{
    const std::string_view wanted = WithoutSwitchChar(name);
    const int count = os::ParamCount();
    for (int i = 1; i <= count; ++i) {
        const std::string param = os::ParamStr(i);
        if (rtl::text::SameText(WithoutSwitchChar(param), wanted))
            return i;
    }
    return -1;
}

bool HasParamStr(std::string_view name) { return IndexOfParamStr(name) != -1; }

bool InternalGetParamStrValue(std::string_view name, std::string& value)
{
    value.clear();
    bool found = false;
    const int count = os::ParamCount();
    const int index = IndexOfParamStr(name);
    // A switch that is the last parameter has no value behind it, so the search goes on to the
    // colon form.
    if (index != -1 && index < count) {
        value = os::ParamStr(index + 1);
        found = true;
    } else {
        const std::string_view wanted = WithoutSwitchChar(name);
        const size_t wantedChars = rtl::text::Length(wanted);
        for (int i = 1; i <= count && !found; ++i) {
            const std::string param = os::ParamStr(i);
            // Here the leading sign is required, so a plain WSNAME:KASSA2 is no switch.
            if (param.empty() || (param[0] != '-' && param[0] != '/'))
                continue;
            const std::string_view body = std::string_view(param).substr(1);
            // The length is counted in characters and turned into bytes of this very parameter, as
            // UTF-8 letters differ in size. In /WSNAME:KASSA2 the body has its colon at offset 6,
            // right after the six characters of the name.
            const size_t nameBytes = rtl::text::ByteOffset(body, wantedChars);
            if (nameBytes >= body.size() || body[nameBytes] != ':')
                continue;
            if (!rtl::text::SameText(body.substr(0, nameBytes), wanted))
                continue;
            value = std::string(body.substr(nameBytes + 1));
            found = true;
        }
    }
    // A value of just two quotes is left as it is.
    if (found && value.size() > 2 && value[0] == '"')
        value = Dequoted(value);
    return found;
}

std::string GetParamStrValue(std::string_view name, std::string_view defaultValue)
{
    std::string value;
    if (!InternalGetParamStrValue(name, value) || value.empty())
        return std::string(defaultValue);
    return value;
}

TLogSizeSwitch LogSizeSwitch(int defaultMb)
{
    TLogSizeSwitch choice{defaultMb, false};
    const int count = os::ParamCount();
    for (int i = 1; i <= count; ++i) {
        // The dash is part of the comparison, so /LogSize does not match.
        if (!rtl::text::SameText(os::ParamStr(i), "-LogSize"))
            continue;
        if (i < count) {
            std::int32_t value = 0;
            if (rtl::TryStrToInt(os::ParamStr(i + 1), value))
                choice.megabytes = value;
            else
                choice.malformed = true;
        }
        break;
    }
    return choice;
}

}  // namespace core
