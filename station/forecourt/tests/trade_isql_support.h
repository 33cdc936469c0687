// The trade database read back by the tests of the program as processes:
// isql-fb through the station's local server with the station's login, so
// that the test process itself never loads the Firebird client.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/system/base_paths.h"
#include "data/firebird/fb_local_server.h"
#include "platform/rtl/text.h"
#include "station/forecourt/tests/program_test_support.h"

namespace forecourt_testing {

// isql-fb through the station's local server with the station's login; its
// output (UTF-8).
inline std::string Isql(const std::string& station, const std::string& sql, const std::string& log)
{
    const std::vector<std::string> lines = core::SplitIniLines(ReadFile(station + "trade.ini"));
    const std::string db = core::IniLinesValue(lines, "DBPath");
    const std::string port = core::IniLinesValue(lines, "ServerPort");
    const std::string script = "SET NAMES UTF8;\nCONNECT 'localhost/" + port + ":" + db + "' USER '" +
                               core::IniLinesValue(lines, "User") + "' PASSWORD '" +
                               core::IniLinesValue(lines, "Password") + "';\nSET LIST ON;\n" + sql;
    std::filesystem::remove(log);
    const pid_t pid =
        data::SpawnWithFirebirdRoot({data::FindIsqlProgram(), "-q", "-b"}, station + "data/fbroot", log, &script);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(log);
    return ReadFile(log);
}

// One value of each named column of the selects, "NAME=value" lines in
// order, blanks squeezed.
inline std::string Values(const std::string& isqlOutput)
{
    std::string out;
    std::istringstream in(isqlOutput);
    for (std::string line; std::getline(in, line);) {
        if (rtl::text::Trim(line).empty()) continue;
        const std::size_t gap = line.find(' ');
        if (gap == std::string::npos) continue;
        out += line.substr(0, gap) + "=" + rtl::text::Trim(line.substr(gap)) + "\n";
    }
    return out;
}

}  // namespace forecourt_testing
