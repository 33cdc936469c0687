// AddReport.ini of the data folder: the shift report's extra templates,
// one a line, in code page 1251 with CR LF. The workstation prints the ones
// it finds; the configurator lists and edits them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

inline constexpr const char* kReportAppendixFile = "AddReport.ini";

// The names a file's bytes hold: each line as text, blanks around it cut,
// the empty ones left out.
std::vector<std::string> ReportAppendixNames(std::string_view bytes);
// The names of the file; none when it is missing or cannot be read.
std::vector<std::string> ReadReportAppendix(const std::string& path);

}  // namespace data
