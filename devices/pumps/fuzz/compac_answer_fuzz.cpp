// Arbitrary line bytes as Compac CNG answers: reading a message, checking
// and decoding it and splitting its blocks must end in a message, a fault
// or an ECompacData - never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/pumps/drivers/compac/compac_codec.h"
#include "devices/pumps/fuzz/line_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::compac;
    pumps::fuzzing::BytesPort port(data, size);
    for (int i = 0; i < 4; ++i) {
        bool any = false;
        const std::string message = ReadMessage(port, 0, 0, any);
        if (!message.empty() && message[0] != '*') std::abort();
        TCompacAnswer answer;
        const AnswerFault fault = DecodeAnswer(message, 1, answer);
        if (fault == AnswerFault::None) {
            for (const auto& [key, value] : answer.Blocks) (void)answer.Number(key, -1);
        }
        try {
            (void)ParseBlocks(std::string(reinterpret_cast<const char*>(data), size));
        } catch (const ECompacData&) {
        }
    }
    return 0;
}
