// Shared test pieces for the frame and multiplexer tests: an in-memory
// channel that plays scripted line bytes, and a serial fixture with a
// pseudo-terminal device behind a COM number.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/channels/com_channel.h"
#include "core/channels/tests/serial_test_support.h"
#include "core/drivers/nirt_driver.h"

namespace serial::testing {

// Reads hand out the scripted bytes; writes are recorded.
class ScriptChannel : public core::TComChannel {
public:
    explicit ScriptChannel(std::string bytes = {}) : input(std::move(bytes)) {}
    std::string DriverName() const override { return "script"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        ++reads;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), input.size() - pos);
        if (n > 0)
            std::memcpy(buffer, input.data() + pos, n);
        pos += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return count;
    }
    std::size_t Left() const { return input.size() - pos; }

    std::string input;
    std::size_t pos = 0;
    std::string written;
    int reads = 0;
};

template <class F>
core::EDriverError CaughtDriverError(F raise)
{
    try {
        raise();
    } catch (const core::EDriverError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return core::EDriverError("", -1);
}

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

}  // namespace serial::testing
