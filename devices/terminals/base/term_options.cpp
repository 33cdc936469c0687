// Reading the terminal's option word; see the header.
#include "devices/terminals/base/term_options.h"

#include <cstdint>

#include "devices/serial/param_string.h"

namespace terminals {

namespace {

constexpr const char* kWordKey = "pcf";

struct TOlderKey {
    int option;
    const char* key;
};
constexpr TOlderKey kOlderKeys[] = {{13, "pmb"}, {14, "cmb"}, {15, "tb"}};

// The word as a 32-bit hexadecimal number; -1 (every bit) when it is
// missing, empty, not hexadecimal or longer than 32 bits.
std::int64_t ReadWord(const std::string& text)
{
    if (text.empty() || text.size() > 8) return -1;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

void ParseTermOptionFlags(const std::string& params, TTermOptions& options, std::string& rest)
{
    serial::TParametersString p(params);
    const std::int64_t word = p.HasParam(kWordKey) ? ReadWord(p.GetParam(kWordKey)) : -1;
    const auto bits = static_cast<std::uint64_t>(word);
    for (int i = 0; i < kTermOptionCount; ++i) options[i] = (bits >> i) & 1u;
    for (const auto& older : kOlderKeys)
        if (!options[older.option]) options[older.option] = p.GetParam(older.key, "1") == "1";
    for (const char* key : {kWordKey, "pmb", "cmb", "tb"})
        while (p.DeleteParam(key)) {
        }
    rest = p.Text;
}

}  // namespace terminals
