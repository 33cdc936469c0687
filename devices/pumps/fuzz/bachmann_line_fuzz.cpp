// Arbitrary line bytes through the Scheidt&Bachmann readers: the adapter
// frame reader and the dispenser's block reader must end in a frame, a
// packet or a driver error, never store past their buffers, and a packet
// they hand out must stay inside its 260 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "devices/pumps/drivers/bachmann/bachmann_frame.h"
#include "devices/pumps/drivers/bachmann/bachmann_packet.h"
#include "devices/pumps/fuzz/line_bytes.h"

// The dispenser side purges before it sends.
class BytesPort : public pumps::fuzzing::BytesPort {
public:
    using pumps::fuzzing::BytesPort::BytesPort;
    void PurgeComm() override {}
};
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::bachmann;
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        for (int i = 0; i < 4; ++i) {
            TBFrame frame;
            try {
                frame.Receive(port, 50);
                if ((frame.GetLength() & 0x7F) > kAdapterMaxLength) std::abort();
                AdapterCount(frame, port);
            } catch (const std::exception&) {
            }
        }
    }
    {
        BytesPort port(data, size);
        for (int i = 0; i < 4; ++i) {
            try {
                const PacketPtr p = ReceiveRaw(port, false);
                if (!p || p->Length < 0 || p->Length > kPacketBuffer) std::abort();
                (void)p->DescribeFull();
            } catch (const std::exception&) {
            }
        }
    }
    const int n = static_cast<int>(size > kPacketBuffer ? kPacketBuffer : size);
    const PacketPtr p = ParsePacket(reinterpret_cast<const char*>(data), n);
    (void)p->DescribeFull();
    pumps::SetLineTiming(previous);
    return 0;
}
