// Fuzz target for the template statement guard: any text gives an answer
// without reading past its end, and a text passed as read-only still passes
// with a trailing semicolon and never with a writing statement after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/report/read_only_sql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace report;
    const std::string sql(reinterpret_cast<const char*>(data), size);
    if (!ReadOnlySqlFault(sql).empty()) return 0;
    // A line comment at the end would swallow what follows, so extend on a
    // new line.
    if (!ReadOnlySqlFault(sql + "\n;").empty()) std::abort();
    if (ReadOnlySqlFault(sql + "\n; delete from T").empty()) std::abort();
    return 0;
}
