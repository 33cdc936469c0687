// Helpers of this folder's tests: streams seen as hex, money literals and
// the exception text of a call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/values/variant_stream.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/stream.h"

namespace terminals::testing {

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// A memory stream seen through the sequential interface.
struct Wire {
    rtl::TMemoryStream memory;
    rtl::IntfPtr<core::ISequentialStream> stream{new core::TSequentialStreamOnStream(memory)};

    Wire() = default;
    explicit Wire(std::string_view hex) : memory(Unhex(hex)) {}
    std::string Written() const { return Hex(memory.Data()); }
    core::ISequentialStream& S() { return *stream; }
    void Rewind() { memory.SetPosition(0); }
};

// Money from hundredths: M(333) is 3.33.
inline rtl::Currency M(std::int64_t hundredths) { return rtl::Currency::FromRaw(hundredths * 100); }

// The message of what fn raises, "" when it raises nothing.
inline std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace terminals::testing
