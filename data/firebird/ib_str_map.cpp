/*
 * Supplies the two non-template helpers the string map calls: key comparison and index error.
 */
#include "data/firebird/ib_str_map.h"

#include "platform/rtl/text.h"

namespace data {

int CompareStrMapKeys(const std::string& searchKey, const std::string& storedKey)
{
    int c = 0;
    if (!searchKey.empty() && searchKey[0] == '"')
        c = searchKey.compare(storedKey);
    else
        c = rtl::text::CompareText(searchKey, storedKey);
    // Reduces any compare result to its sign, say -7 to -1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void RaiseStrMapIndexError(std::int32_t index)
{
    throw rtl::Exception("ibcsmap: индекс " + std::to_string(index) + " вне дозволенных пределов");
}

}  // namespace data
