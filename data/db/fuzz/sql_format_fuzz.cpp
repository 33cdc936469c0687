// Feeds a format and one text argument (split at the first NUL byte) to
// FormatSQL: malformed formats must fail with our exceptions, and whatever
// the argument holds, placed inside quotes it must come out as exactly the
// one string literal SqlStringLiteral writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    const std::string format = bytes.substr(0, nul);
    const std::string arg = nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
    try {
        (void)data::FormatSQL(format, {arg, 42, 1.5});
    } catch (const rtl::Exception&) {
    }
    if (data::FormatSQL("Name = '%s'", {arg}) != "Name = " + data::SqlStringLiteral(arg, false))
        std::abort();
    return 0;
}
