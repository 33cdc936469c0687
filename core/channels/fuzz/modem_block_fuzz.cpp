// Fuzz target: the office link's block reader on arbitrary line bytes, on a
// plain and on a secure connection. Whatever arrives, blocks are dropped or
// taken, nothing is stored past a slot, and a receive ends only through the
// owner's check or a wrong key. With bit 2 of the first byte the connection
// sends a ten-block message instead (message id 1), and the bytes are the
// peer's acknowledgements: however they read, the window stays whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/channels/com_channel.h"
#include "core/channels/fuzz/byte_fed_channel.h"
#include "core/channels/modem_connection.h"
#include "core/checksums/des_coder.h"

namespace {

// Odd bursts, so frames also split across reads.
class BytesChannel : public core::fuzzing::ByteFedChannel {
public:
    BytesChannel(const std::uint8_t* data, std::size_t size) : ByteFedChannel(data, size, 97) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    BytesChannel channel(data + 1, size - 1);
    core::TDESCoder coder;
    coder.SetKey("fuzz");
    core::TSecureModemConnection connection(&channel);
    if (data[0] & 1)
        connection.SetCoder(&coder);
    int idle = 0;
    connection.SetOnCheckTerm([&] {
        if (channel.Done() && ++idle > 4)
            throw core::EWrongLinkPassword("end of input");
    });
    rtl::TMemoryStream out;
    try {
        if (data[0] & 4) {
            connection.SetCountersForTests(1, 0);
            connection.SetTimingForTests(1, 1);
            std::string message(9 * 1024 + 5, 'x');
            connection.Send(message.data(), static_cast<std::int32_t>(message.size()));
        } else {
            for (int message = 0; message < 4; ++message)
                connection.ReceiveStream(out, (data[0] & 2) != 0);
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
