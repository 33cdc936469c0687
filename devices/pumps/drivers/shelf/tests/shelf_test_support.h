// Test seams for the shelf driver: the dispenser lines' shared seams
// (devices/pumps/testing) under the names the shelf tests use, and the
// shelf's sealed answer frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/shelf/shelf_connection.h"
#include "devices/pumps/testing/line_seams.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::shelf::testing {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::RecordingModemLines;
using pumps::testing::ScriptPort;

// The dispenser lines' COM table in a fresh folder of the test's own.
class ComTable : public pumps::testing::ComTable {
public:
    ComTable(const std::string& name, int comNumber, const std::string& device)
        : pumps::testing::ComTable(os::testing::FreshTestFolder(name), comNumber, device)
    {
    }
};

// A sealed answer frame as line bytes.
inline std::string AnswerBytes(std::uint8_t address, std::uint8_t sequence, std::uint8_t code,
                               std::vector<std::uint8_t> payload = {})
{
    TShelfFrame frame;
    frame.SetContent(code, payload.data(), static_cast<int>(payload.size()));
    frame.Seal(address, sequence);
    return std::string(reinterpret_cast<const char*>(frame.bytes.data()), frame.Length());
}

}  // namespace pumps::shelf::testing
