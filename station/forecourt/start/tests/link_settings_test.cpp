// The station link's settings as this computer has them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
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

// Without the switch NwkLog the trace files are opened only when the
// program logs more than "Log"; then a traced line reaches the file.
TEST(LinkSettings, TraceFollowsTheLogLevelWithoutTheSwitch)
{
    const int previousLevel = core::GetLogLevel();
    const std::string folder = os::testing::FreshTestFolder("forecourt_start_trace");
    const std::string previousFolder = core::GetLogDirectory();
    core::SetLogDirectory(folder, true);
    const struct {
        int level;
        bool traced;
    } cases[] = {{core::kLogLevelNoLog, false},
                 {core::kLogLevelDefault, false},
                 {core::kLogLevelLog, false},
                 {core::kLogLevelFullLog, true},
                 {core::kLogLevelExtraLog, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        core::SetLogLevel(c.level);
        const std::string name = "nwk-r" + std::to_string(c.level) + ".log";
        const core::TLinkTrace trace = forecourt::LinkTraceFile(name.c_str());
        ASSERT_EQ(static_cast<bool>(trace), c.traced);
        if (!trace)
            continue;
        trace("tx ncPing");
        core::FlushLogFiles();
        std::ifstream in(folder + "/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("tx ncPing"), std::string::npos) << text;
    }
    core::SetLogLevel(previousLevel);
    core::SetLogDirectory(previousFolder, true);
}

}  // namespace
