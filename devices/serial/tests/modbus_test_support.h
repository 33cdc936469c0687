// Seams of the Modbus line tests: the registry scope that maps a COM number
// to the slave simulator's pseudo-terminal, modem lines that record RTS with
// their monotonic time; literal frames come from frame_test_support.h.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/time/monotime.h"
#include "platform/os/serial_port.h"
#include "devices/serial/tests/frame_test_support.h"
#include "platform/os/tests/com_table.h"

namespace serial::testing {

using os::testing::ComTable;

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

// The recording lines installed for the scope.
class ModemLinesScope {
public:
    ModemLinesScope() : lines(std::make_shared<RecordingModemLines>()) { previous_ = os::ReplaceModemLines(lines); }
    ~ModemLinesScope() { os::ReplaceModemLines(previous_); }
    std::shared_ptr<RecordingModemLines> lines;

private:
    std::shared_ptr<os::ModemLines> previous_;
};

}  // namespace serial::testing
