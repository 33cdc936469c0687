/*
 * Parses a name list held as bytes into trimmed, non-empty lines; the file reader hands its whole
 * content to that parser, so both entry points follow the same rules.
 */
#include "data/reports/report_appendix.h"

#include <fstream>
#include <iterator>

#include "core/base/system/install_folders.h"
#include "platform/rtl/text.h"

namespace data {

std::vector<std::string> ReportAppendixNames(std::string_view bytes)
{
    std::vector<std::string> names;
    for (const std::string& line : core::SplitIniLines(bytes)) {
        std::string name = rtl::text::Trim(line);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> ReadReportAppendix(const std::string& path)
{
    // Binary mode leaves the line ends to the splitter.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return ReportAppendixNames(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace data
