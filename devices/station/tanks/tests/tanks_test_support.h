// Test seams of the tank devices: the registry scope that maps a COM number
// to a simulator's pseudo-terminal, a headless dispatcher, and modem lines
// that record RTS.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/time/monotime.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace devices::testing {

using os::testing::ComTable;
using rtl::testing::ScopedDispatcher;

// RTS changes with their monotonic time, installed for the scope.
class RecordingModemLines : public os::ModemLines {
public:
    struct Event {
        os::SerialEscape function;
        std::int64_t nanos;
    };
    bool Escape(int, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({function, core::monotime::Current()});
        return true;
    }
    bool GetStatus(int, std::uint32_t& status) override
    {
        status = 0;
        return true;
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

class ModemLinesScope {
public:
    ModemLinesScope() : lines(std::make_shared<RecordingModemLines>()) { previous_ = os::ReplaceModemLines(lines); }
    ~ModemLinesScope() { os::ReplaceModemLines(previous_); }
    std::shared_ptr<RecordingModemLines> lines;

private:
    std::shared_ptr<os::ModemLines> previous_;
};

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

}  // namespace devices::testing
