// Arbitrary adapter buffers unpacked as LON messages: every outcome must be
// a message or a refusal, never a read past the buffer; what unpacks must
// pack again without fault.
#include <cstddef>
#include <cstdint>

#include "devices/pumps/lon_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pumps::TLonMessage message;
    if (pumps::UnpackLonMessage(data, size, message)) {
        core::TDynBytes packed;
        pumps::PackLonMessage(message, packed);
    }
    return 0;
}
