// Arbitrary line bytes as the answer to a shelf request: the decoder and
// the connection's receive must end in an answer or a driver error, never
// a read past the frame buffer. The first input byte picks whether the
// port echoes, so the echo check sees the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/pumps/drivers/shelf/shelf_connection.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pumps::shelf::CheckFrame(data, static_cast<int>(size));
    if (size == 0) return 0;
    NoWaits timing;
    pumps::shelf::LineTiming* previous = pumps::shelf::SetLineTiming(&timing);
    {
        BytesPort port(data + 1, size - 1, (data[0] & 1) != 0);
        pumps::shelf::TShelfPumpConnection connection(&port, 2, 1);
        connection.PauseBeforeSend = 0;
        try {
            connection.StatusRequest(data[0] % 7);
            connection.Answer.Payload24(6);
        } catch (const core::EDriverError&) {
        }
    }
    pumps::shelf::SetLineTiming(previous);
    return 0;
}
