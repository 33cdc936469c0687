// Arbitrary line bytes as Kienzle frames: the nibble code, the frame check
// and the value readers end in a value the digits allow or a refusal, the
// Kienzle 112 receiver never reads past its bytes and keeps only what
// follows an acknowledgement, and TS-Kienzle, ER 3/2 M and Kienzle 112
// polls over the same bytes end without an escaping exception and with a
// volume the preset allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_er_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/drivers/kienzle/kienzle_ts_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

// Runs one input through two stages: first the free decoding functions on the whole buffer, then
// controllers whose drivers read the same bytes from a port. A broken bound calls abort, and no
// try block surrounds the calls, so an exception that escapes a poll also ends the run as a
// failure. The controller stage runs under a substituted line timing, which has to be put back
// before the function returns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::kienzle;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string nibbles = Decode(bytes);
    if (nibbles.size() != bytes.size()) std::abort();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // Only code bytes are held to the round trip; for other bytes just the output length is
        // checked, above.
        if (IsCode(b) && (static_cast<std::uint8_t>(nibbles[i]) > 15 || EncodeNibble(static_cast<std::uint8_t>(nibbles[i])) != b))
            std::abort();
    }
    const int check = CheckDataFrame(bytes, -1);
    if (check < kLinkOk || check > kLinkWrong) std::abort();
    const std::int32_t filling = FillingVolumeMl(nibbles);
    if (filling < 0 || filling > kMaxDoseMl) std::abort();
    const std::int64_t total = TotaliserMl(nibbles);
    if (total < 0 || total > 99999999990LL) std::abort();
    const std::int32_t current = CurrentDoseMl(nibbles);
    if (current < 0 || current > kMaxDoseMl) std::abort();
    const int nozzle = TsFillingNozzle(nibbles);
    if (nozzle < 0 || nozzle > 15) std::abort();
    const TRxScan scan = Scan112(bytes);
    if (scan.frame.size() > bytes.size() || scan.rest.size() > bytes.size()) std::abort();
    // The frame's first byte is read for the expected length only after the frame check has
    // passed.
    if (scan.kind == TRxScan::Frame && (CheckDataFrame(scan.frame, -1) != kLinkOk ||
                                        static_cast<int>(scan.frame.size()) != K112FrameLength(static_cast<std::uint8_t>(scan.frame[0]))))
        std::abort();
    // What is left after an acknowledgement must be the tail of the input: with 10 bytes in and 4
    // left, bytes 6 to 9 are compared. The size check above keeps this subtraction from wrapping.
    if (scan.kind == TRxScan::Ack && bytes.compare(bytes.size() - scan.rest.size(), scan.rest.size(), scan.rest) != 0) std::abort();
    (void)HexDump(bytes);

    NoWaits timing;
    // The timing object lives on this stack frame, so the previous pointer is kept for restoring
    // at the end.
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        // Declared before the driver, which holds its address, so the port is destroyed after it.
        BytesPort port(data, size);
        TKienzlePumpDriver driver(&port, "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.nozzle = 1;
        auto* c = static_cast<TKienzlePumpController*>(driver.CreateController(desc));
        // The port is shared by all four states, so later polls go on from whatever bytes earlier
        // ones left.
        for (const std::uint8_t state : {pumps::psLinkLoss, pumps::psStarting, pumps::psOutput, pumps::psStopping}) {
            c->SetState(state);
            c->Limited = true;
            c->Dose = 5000;
            c->Dispensed = 0;
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > kMaxDoseMl || c->OverflowVolume < 0) std::abort();
        }
        c->CounterState = pumps::pcsAcquiring;
        c->SetState(pumps::psIdle);
        c->PollDevice();
        // The total is judged only once the controller reports it ready; a poll may end without
        // one.
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 99999999990LL)) std::abort();
    }
    for (const char* params : {"er", "112", "112old"}) {
        BytesPort port(data, size);
        std::unique_ptr<pumps::TPumpDriver> driver;
        // The fourth character picks the variant: "112" has its terminating zero there and gives
        // "pet", "112old" has 'o' and gives "old".
        if (params[0] == 'e') driver = std::make_unique<TKienzle32MPumpDriver>(&port, "");
        else driver = std::make_unique<TKienzle112PumpDriver>(&port, params[3] == 'o' ? "old" : "pet");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.nozzle = 1;
        auto* c = static_cast<TKienzle32MPumpController*>(driver->CreateController(desc));
        desc.number = 2;
        desc.nozzle = 2;
        driver->CreateController(desc);
        // Unlike the loop above, Dispensed is not reset here, so it carries over between states.
        for (const std::uint8_t state : {pumps::psNoLink, pumps::psStarting, pumps::psOutput, pumps::psStopping, pumps::psIdle}) {
            c->SetState(state);
            c->Limited = true;
            c->Dose = 5000;
            for (int i = 0; i < 4; ++i) {
                for (const auto& each : driver->Controllers()) each->PollDevice();
                if (c->Dispensed < 0 || c->Dispensed > kMaxDoseMl || c->OverflowVolume < 0) std::abort();
            }
        }
        if (c->Line->Rx.size() > 4096) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}
