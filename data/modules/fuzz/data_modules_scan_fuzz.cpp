// SQL text from callers and stored scripts through the table scan and the
// boolean rewrite: neither may fail or read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/modules/sql_table_scan.h"
#include "data/modules/warehouse_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)data::ExtractTablesFromSQL(text, false);
    (void)data::ExtractTablesFromSQL(text, true);
    const std::string converted = data::ConvertBoolsToNums(text);
    if (converted.size() > text.size())
        __builtin_trap();
    (void)data::IsFbExecQuery(text);
    (void)data::IsFBSelectQuery(text);
    return 0;
}
