// Arbitrary line bytes through the LJ86X answer reader and a connection's
// exchange: the reader must end in a frame or a driver error, a frame it
// takes (unless marked 'T') must carry a check that matches, and the
// exchange must end in its state or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

// Frames clear the input before they go.
class BytesPort : public pumps::fuzzing::BytesPort {
public:
    using pumps::fuzzing::BytesPort::BytesPort;
    void ClearInputBuffer() override {}
};
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::wdlj;
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        for (int i = 0; i < 4; ++i) {
            TWDFrame frame;
            try {
                frame.Receive(port, 0);
                if (frame.Bytes[3] != 'T' && !frame.CheckMatches()) std::abort();
                if (frame.Bytes[31] != 0x03 || frame.Bytes[1] != 0x71) std::abort();
            } catch (const std::exception&) {
            }
        }
    }
    {
        BytesPort port(data, size);
        TWDLJ86XConnection connection(0, &port);
        connection.PricesSent = true;
        connection.RequestAuthorisation(1, rtl::Currency::FromDouble(100.0));
        for (int i = 0; i < 6; ++i) {
            try {
                connection.Exchange();
            } catch (const std::exception&) {
                connection.CountFailure();
            }
            if (connection.JobState < 0 || connection.JobState > 10) std::abort();
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
