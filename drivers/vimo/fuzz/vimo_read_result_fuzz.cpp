// Reads arbitrary card-read answers: the first byte says which sectors and
// blocks were asked for (bit 7: the UID too), the rest are the answer's
// data bytes. Nothing may be read past the answer, only asked-for blocks
// may change, and the result is one of the reader's codes or -1.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drivers/vimo/vimo_mifare.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vimo;
    if (size < 1) return 0;
    TVimoReadWriteCardParams params;
    const std::int32_t sector = data[0] & 0x0F;
    for (std::int32_t block = 0; block < 4; ++block)
        if ((data[0] & (0x10 << block)) != 0 || block == 0)
            params.SetBlockParams(0, sector, nullptr, kBlockToRead, block);
    const bool uidAsked = (data[0] & 0x80) != 0;
    const std::int32_t asked = params.GetBlockCount(kBlockToRead);
    TNirtFrameExt answer(kVimoSync);
    answer.Clear();
    answer.SetCommand(kAnsCardReader);
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(size - 1, kFrameExtMaxData));
    answer.SetDataLength(n);
    if (n > 0) answer.SetDataArray(0, n, data + 1);
    try {
        ParseReadResult(answer, params, uidAsked);
    } catch (const rtl::Exception&) {
    }
    if (params.GetBlockCount(kBlockToRead) + params.GetBlockCount(kBlockDone) != asked) __builtin_trap();
    if (params.ResultCode < -1 || params.ResultCode > 255) __builtin_trap();
    return 0;
}
