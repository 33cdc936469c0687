// Fuzz target: reading a ware operation's answer as it comes over the station link.
// Damage must come out as an exception of the stream or of the shop
// storage, never as a crash, a read outside the input or a huge allocation.
#include <cstddef>
#include <cstdint>

#include "data/shop/ware_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::TReadOnlyMemStream s(data, static_cast<std::int64_t>(size));
    try {
        data::TWareOpResult::CreateFromStream(s);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
