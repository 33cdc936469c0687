// Arbitrary SQL text through the data set's parameter-name scan: it either
// raises the data-access error or gives names that occur in the text.
#include <string>
#include <vector>

#include "data/firebird/ib_dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    try {
        data::TibcDataSet::ExtractParamNames(names, sql);
        for (const auto& n : names)
            if (sql.find(n) == std::string::npos)
                __builtin_trap();
    } catch (const data::EDatabaseError&) {
    }
    return 0;
}
