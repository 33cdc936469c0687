// Feeds arbitrary text to the desktop SQL translator: it must answer with
// statements or EDatabaseError, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/desk_sql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        db::DeskSql::TranslateText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const db::EDatabaseError&) {
    }
    return 0;
}
