// Fuzz target: the stock count's workbook reader over any bytes in a ".xls" file, straight from that format's cells.
#include "warehouse/editors/fuzz/inventory_import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = inventory_import_fuzz::FuzzFile("count.xls");
    inventory_import_fuzz::ReadAllCells(path, data, size, &warehouse::editors::import_detail::OpenXlsCells);
    return 0;
}
