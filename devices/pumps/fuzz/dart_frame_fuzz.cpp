// Arbitrary line bytes through the DART frame reader and as a dispenser's
// answer to a poll: the reader must end every frame in a frame or a
// refusal without writing past its buffer, a frame it accepts must encode
// back to bytes that read as the same frame, and the connection's cycle
// must end in its state or a driver error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "devices/pumps/drivers/dart/dart_connection.h"
#include "devices/pumps/drivers/dart/dart_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::dart;
    std::size_t offset = 0;
    while (offset < size) {
        TWDFrame frame;
        std::size_t used = 0;
        const auto step = DecodeFrame(data + offset, size - offset, frame, used);
        if (used == 0) break;
        offset += used;
        if (frame.DataLength < 0 || frame.DataLength > kMaxData) std::abort();
        if (step != TWDFrameReader::Step::Done) continue;
        const std::string again = frame.Encode();
        TWDFrame back;
        std::size_t againUsed = 0;
        const auto againStep = DecodeFrame(reinterpret_cast<const std::uint8_t*>(again.data()), again.size(), back, againUsed);
        if (againStep != TWDFrameReader::Step::Done || againUsed != again.size()) std::abort();
        if (back.Address != frame.Address || back.Control != frame.Control || back.DataLength != frame.DataLength ||
            std::memcmp(back.Data.data(), frame.Data.data(), static_cast<std::size_t>(frame.DataLength)) != 0)
            std::abort();
    }

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TWDConnection connection(1, &port);
    connection.PricesSent = true;
    for (int i = 0; i < 4; ++i) {
        try {
            connection.Exchange();
        } catch (const std::exception&) {
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
