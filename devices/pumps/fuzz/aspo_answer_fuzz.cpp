// Arbitrary line bytes as GASCOMM answers: decoding ends in an answer or
// a refusal without reading past the bytes, and the connection's polls
// over them keep their state within its ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/pumps/drivers/aspo/aspo_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::aspo;
    TAspoMessage m;
    if (DecodeAnswer(data, static_cast<int>(size), m) && size != kMessageSize) std::abort();
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TAspoConnection connection(1, &port, 2);
    connection.AnswerTimeoutMs = 0;
    connection.EchoTimeoutMs = 0;
    connection.SetNozzlePrice(1, rtl::Currency::FromDouble(50.0));
    connection.EnableNozzle(1);
    for (std::size_t i = 0; i < size / kMessageSize + 1; ++i) {
        try {
            connection.Transact(IdleMessage());
        } catch (const std::exception&) {
        }
        if (connection.DispenserState < 0 || connection.DispenserState > 4) std::abort();
        if (connection.SelectedNozzle < 0 || connection.SelectedNozzle > kNozzles) std::abort();
        if (connection.Volume < 0 || connection.Volume > 99999990) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}
