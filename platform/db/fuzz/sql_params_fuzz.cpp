// Parameter markers of arbitrary SQL texts: parsing either succeeds or
// raises the data-set error, and the positional form never grows beyond the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/db/db_error.h"
#include "platform/db/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        db::TParams params;
        std::string positional = params.ParseSQL(text, true);
        if (positional.size() > text.size())
            std::abort();
        (void)db::ExtractParamNames(text);
    } catch (const db::EDatabaseError&) {
    }
    return 0;
}
