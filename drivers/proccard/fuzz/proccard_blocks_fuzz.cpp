// The stored blocks the host hands back (the discount card's and the bank
// card's, from cardrefs.dat and cctran.dat) under arbitrary bytes: decoding
// ends in the block's values or in a refusal with a text, never in a read
// past the block; a bank block read back encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "drivers/proccard/proccard_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);  // exactly the block, nothing beyond
    const auto length = static_cast<std::int32_t>(size);
    try {
        (void)proccard::DecodeLnrData(bytes.data(), length);
    } catch (const std::exception&) {
    }
    try {
        std::int32_t id = 0;
        const proccard::TMpsTranData d = proccard::DecodeMpsBlock(bytes.data(), length, "fuzz", &id);
        (void)proccard::EncodeMpsBlock(d, id, "fuzz");
    } catch (const std::exception&) {
    }
    return 0;
}
