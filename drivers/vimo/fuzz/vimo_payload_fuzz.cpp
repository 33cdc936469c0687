// Decodes arbitrary secured answers: the first byte picks the method, the
// next 16 are the key, the rest is the frame as it arrived. Nothing may
// reach outside the frame, a decoded answer is never longer than what came,
// and encoding a decoded answer again must decode back to it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/terminals/vimo/vimo_payload.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vimo;
    if (size < 17) return 0;
    const std::int32_t method = data[0] % 4;
    const std::uint8_t* key = data + 1;
    TNirtFrameExt answer(kVimoSync);
    const std::size_t n = std::min(size - 17, kFrameExtBufferSize);
    std::memcpy(answer.Buffer.data(), data + 17, n);
    TNirtFrameExt plain(kVimoSync);
    const std::int32_t result = DecodeFrame(answer, plain, key, method);
    if (result != kDecodeOk) return 0;
    if (plain.GetDataLength() > answer.GetDataLength()) __builtin_trap();
    if (method != kSecureAll && method != kSecureAfterSubCommand) return 0;
    TNirtFrameExt again(kVimoSync);
    EncodeFrame(plain, again, key, method, [](std::uint8_t* b, std::int32_t c) { std::memset(b, 0x33, c); });
    TNirtFrameExt back(kVimoSync);
    if (DecodeFrame(again, back, key, method) != kDecodeOk) __builtin_trap();
    if (back.GetDataLength() != plain.GetDataLength() ||
        std::memcmp(back.GetDataBytePtr(0), plain.GetDataBytePtr(0), static_cast<std::size_t>(plain.GetDataLength())) !=
            0)
        __builtin_trap();
    return 0;
}
