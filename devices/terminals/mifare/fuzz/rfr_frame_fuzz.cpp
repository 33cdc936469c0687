// Feeds arbitrary answer windows to the RFR answer scanner and frame
// decoder, and deciphers whatever decodes: nothing may read or write out of
// bounds, and a decoded frame must encode back to a body that decodes to the
// same content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/terminals/mifare/rfr_frame.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace terminals;
    TRfrReaderFrame answer;
    TRfrAnswerScanner scan(answer);
    for (std::size_t i = 0; i < size && static_cast<int>(i) < kRfrMaxAnswerBytes; ++i)
        if (scan.Feed(data[i])) break;
    if (scan.Done()) {
        TRfrReaderFrame copy;
        copy.SetPacketId(answer.PacketId());
        copy.SetCommand(answer.Command());
        copy.CopyIn(0, answer.Data(), answer.DataLength());
        copy.Encode(nullptr, nullptr);
        TRfrReaderFrame again;
        std::string error;
        if (!again.Decode(copy.Raw() + 1, copy.RawLength() - 2, error)) __builtin_trap();
        if (again.DataLength() != answer.DataLength() ||
            std::memcmp(again.Data(), answer.Data(), static_cast<std::size_t>(answer.DataLength())) != 0)
            __builtin_trap();
        const std::uint8_t key[16] = {};
        try {
            answer.CheckEncryptedData(key);
        } catch (const rtl::Exception&) {
        }
        TRfrReaderVersionInfo info;
        answer.ReadVersionInfo(info);
    }
    return 0;
}
