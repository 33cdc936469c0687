// Reads arbitrary host data blocks as the terminal returns them: a block
// either holds the driver's record, which then encodes back to the same 22
// bytes (the reserved ones and the unexamined version byte aside, and with
// it the CRC over it), or yields no issuer; nothing is read past the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drivers/vimo/vimo_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    std::uint32_t issuer = 0;
    if (!vimo::FindVimoDrvHostData(block, issuer)) return 0;
    const std::vector<std::uint8_t> again = vimo::PutVimoDrvHostData(issuer);
    for (std::size_t i = 0; i < again.size(); ++i) {
        // The reserved bytes and the version byte are not examined; the CRC
        // covers the version byte, so it is the same only for version 1.
        if ((i >= 9 && i <= 16) || (i == 21 && block[16] != again[16])) continue;
        if (block[i] != again[i]) std::abort();
    }
    std::uint32_t reread = 0;
    if (!vimo::FindVimoDrvHostData(again, reread) || reread != issuer) std::abort();
    return 0;
}
