// The station link's settings as this computer has them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/base/system/install_folders.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/start/link_settings.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing or oversized ports file gives no lines, so the link binds and
// broadcasts on its defaults instead of half a file.
TEST(LinkSettings, PortsFileLinesUpToTheSizeLimit)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_start_ports");
    const std::string text = "[Ports]\r\nBindAddress=10.0.0.5\r\n";
    const std::size_t limit = static_cast<std::size_t>(core::kIniLinesFileMaxBytes);
    std::string atLimit = text;
    atLimit.resize(limit, ' ');
    struct PortsCase {
        const char* name;
        const std::string* bytes;  // null: no file
        bool lines;
    };
    const std::string overLimit = atLimit + " ";
    const PortsCase cases[] = {
        {"missing", nullptr, false},
        {"small", &text, true},
        {"at the limit", &atLimit, true},
        {"over the limit", &overLimit, false},
    };
    int n = 0;
    for (const PortsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/RudPorts" + std::to_string(n++) + ".ini";
        if (c.bytes)
            WriteFile(path, *c.bytes);
        const std::vector<std::string> lines = forecourt::PortsFileLinesOf(path);
        if (c.lines)
            EXPECT_EQ(lines, core::SplitIniLines(*c.bytes));
        else
            EXPECT_TRUE(lines.empty());
    }
}

// Without the switch NwkLog no trace file is opened.
TEST(LinkSettings, NoTraceWithoutTheSwitch)
{
    EXPECT_FALSE(forecourt::LinkTraceFile("nwk-r.log"));
    EXPECT_FALSE(forecourt::LinkTraceFile("nwk-a.log"));
}

}  // namespace
