// Fuzz target: AddReport.ini as any bytes. Reading never raises; every name
// is text with no line break and no blank at either end, and the names
// written back as the configurator writes them (1251, CR LF) read back as
// the same names once a first pass has put them into 1251's characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/reports/report_appendix.h"
#include "platform/rtl/codec.h"

namespace {

std::string Written(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += rtl::codec::FromUtf8(n) + "\r\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> names =
        data::ReportAppendixNames(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& n : names) {
        if (n.empty() || n.find('\n') != std::string::npos || static_cast<unsigned char>(n.front()) <= ' ' ||
            static_cast<unsigned char>(n.back()) <= ' ')
            std::abort();
    }
    const std::vector<std::string> once = data::ReportAppendixNames(Written(names));
    if (data::ReportAppendixNames(Written(once)) != once)
        std::abort();
    return 0;
}
