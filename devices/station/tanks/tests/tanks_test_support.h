// Test seams of the tank devices: the registry scope that maps a COM number
// to a simulator's pseudo-terminal, a headless dispatcher, and modem lines
// that record RTS.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/tests/modbus_test_support.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace devices::testing {

using os::testing::ComTable;
using rtl::testing::ScopedDispatcher;

// RTS changes with their monotonic time, installed for the scope: the
// serial line tests' recorder.
using serial::testing::ModemLinesScope;
using serial::testing::RecordingModemLines;

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

}  // namespace devices::testing
