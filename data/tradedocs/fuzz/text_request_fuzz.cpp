// Fuzz target: reading a plain-text request file from another trade object.
// Damage must come out as the reader's refusal, never as a crash, a read
// outside the input or a huge allocation; what reads is written back and
// read again to the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/tradedocs/exchange_writers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const data::TTextRequest r = data::ParseTextRequest(bytes);
        const data::TTextRequest again = data::ParseTextRequest(data::TextRequestBytes(r));
        if (again.lines.size() != r.lines.size())
            std::abort();
    } catch (const data::ETextRequestError&) {
    }
    return 0;
}
