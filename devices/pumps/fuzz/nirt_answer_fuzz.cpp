// Arbitrary line bytes as the maker's pump controller's answers: the
// exchange must end in an answer or a driver error, an accepted answer must
// carry its class's header and status bytes, and reading its fields ends
// in a value or a BCD error - never a read outside the frame; a temperature
// answer gives a value within its 16 bits or a driver error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "devices/pumps/drivers/nirt/nirt_frames.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::nirt;
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size, size > 0 && (data[0] & 1) != 0);
    for (int i = 0; i < 4; ++i) {
        TSimpleFrame request(kCmdStatus);
        request.SetAddress(5);
        TNirtFrame answer;
        try {
            ExchangeFrame(port, port.GetHasMirror(), request, answer, 5);
            try {
                const int degrees = TemperatureFromAnswer(answer);
                if (degrees < -16384 || degrees > 16383) std::abort();
            } catch (const core::EDriverError&) {
            }
            for (int statusBytes = 0; statusBytes <= 1; ++statusBytes) {
                const auto response = ResponseFrameFor(answer, statusBytes);
                if (response->StatusCount() < statusBytes) std::abort();
                (void)StatusResult(*response, response->StatusByte(), true);
                for (int n = 1; n <= 5; ++n) (void)response->SideStatus(n);
                if (IsDoseAnswer(*response)) {
                    try {
                        (void)static_cast<const TDozeResponseFrame&>(*response).GetDose();
                    } catch (const serial::EBadBcdData&) {
                    }
                }
                if (IsOrderAnswer(*response)) {
                    try {
                        (void)static_cast<const TRequestDoseResponseFrame&>(*response).Ordered();
                    } catch (const serial::EBadBcdData&) {
                    }
                }
            }
        } catch (const core::EDriverError&) {
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
