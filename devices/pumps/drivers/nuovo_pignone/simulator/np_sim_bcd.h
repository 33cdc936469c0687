// The packed decimal both simulated Nuovo Pignone lines read and write,
// written apart from the driver's so that the simulators check it.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::nuovo_pignone::simulated {

// value as bytes of two decimal digits each, the most significant first.
inline std::string Bcd(std::int64_t value, int bytes)
{
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        out[static_cast<size_t>(i)] = static_cast<char>(low | (high << 4));
    }
    return out;
}

inline std::int64_t FromBcd(const std::string& s, size_t from, int bytes)
{
    std::int64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned char>(s[from + static_cast<size_t>(i)]);
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

}  // namespace pumps::nuovo_pignone::simulated
