// Feeds arbitrary line input to the terminal frame reader, frame after frame
// until the input runs out: nothing may be stored past the buffer, and a
// frame the reader accepts must carry a good CRC and its own length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/terminals/vimo/nirt_frame_ext.h"
#include "drivers/vimo/tests/frame_source_p.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vimo;
    // Byte 0x00 followed by 0xFF stands for a moment of silence on the line.
    std::vector<int> script;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
            script.push_back(testing::kSilence);
            ++i;
        } else {
            script.push_back(data[i]);
        }
    }
    testing::TScriptSource source(script);
    TNirtFrameExt frame(kVimoSync);
    for (int round = 0; round < 64 && source.Consumed() < script.size(); ++round) {
        try {
            frame.ReadFrom(source, 100);
            if (!frame.GetCRCValid() || frame.ReceivedCount != frame.Size()) __builtin_trap();
        } catch (const rtl::Exception&) {
        }
        if (frame.ReceivedCount < 0 || frame.ReceivedCount > static_cast<std::int32_t>(kFrameExtBufferSize))
            __builtin_trap();
    }
    return 0;
}
