// Arbitrary SQL text through the named-parameter rewrite: it either raises
// the data-access error or gives a text with one "?" per position.
#include <string>

#include "data/firebird/ib_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char*>(data), size);
    try {
        const data::ParsedSql parsed = data::ParseSqlText(sql);
        for (const auto& p : parsed.params) {
            for (int pos : p.positions) {
                if (pos < 0 || pos >= parsed.positions)
                    __builtin_trap();
            }
        }
    } catch (const data::EDatabaseError&) {
    }
    return 0;
}
