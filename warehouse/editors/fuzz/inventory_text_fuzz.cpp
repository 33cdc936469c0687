// Fuzz target: the stock count's text reader over any bytes (tabs, semicolons, quotes, code page 1251) .
#include "warehouse/editors/fuzz/inventory_import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = inventory_import_fuzz::FuzzFile("count.txt");
    inventory_import_fuzz::ReadAllRows<warehouse::editors::TInventoryImportFromTXT>(path, data, size);
    return 0;
}
