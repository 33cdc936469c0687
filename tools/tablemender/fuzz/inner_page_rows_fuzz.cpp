// Arbitrary bytes as a damaged station database: the rows of the inner
// pages are read from whatever pages, cells and records the bytes hold,
// never past them, and a cycle of child or overflow pages ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/tablemender/btree_dividers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tools::tablemender::TMemoryBytes file(std::string(reinterpret_cast<const char*>(data), size));
    for (std::uint32_t root = 2; root <= 4; ++root)
        for (std::size_t columns = 1; columns <= 3; ++columns)
            (void)tools::tablemender::InnerPageRows(file, root, columns, 10000);
    return 0;
}
