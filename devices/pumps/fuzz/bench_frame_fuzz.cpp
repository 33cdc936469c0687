// Arbitrary line bytes as Bench frames: the reader ends in a frame, a
// refusal or a wish for more without reading past the bytes (a text frame
// is its SYNs, zero or more, the address, STX or SOH, the text, ETX and the
// two check characters: five framing bytes at least), message
// fields read as numbers or not at all, and the connection's exchange over
// the bytes ends in a result or a driver error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/bench/bench_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::bench;
    TBenchReader reader(1);
    TBenchReader::Step step = TBenchReader::Step::More;
    for (std::size_t i = 0; i < size && step == TBenchReader::Step::More; ++i) step = reader.Feed(data[i]);
    if (step == TBenchReader::Step::Done && reader.kind == TBenchReader::Kind::Text && reader.text.size() + 5 > size) std::abort();
    if (step == TBenchReader::Step::Failed && reader.error.empty()) std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TBenchState s;
    if (BenchReadState(text, s) && (s.state < 0 || s.state > 9)) std::abort();
    TBenchDelivery d;
    if (BenchReadDelivery(text, d) && (d.saleVolume < 0 || d.saleVolume > 999999)) std::abort();
    TBenchTotal t;
    if (BenchReadTotal(text, t) && t.total < 0) std::abort();
    int code = 0;
    if (BenchReadError(text, code) && (code < 0 || code > 98)) std::abort();
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TBenchConnection connection(&port, 1, false, false);
    for (int i = 0; i < 4; ++i) {
        try {
            const int r = connection.Exchange();
            if (r < -1) std::abort();
        } catch (const core::EDriverError&) {
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
