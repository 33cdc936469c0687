// Fuzz target: the office link's block reader on arbitrary line bytes, on a
// plain and on a secure connection. Whatever arrives, blocks are dropped or
// taken, nothing is stored past a slot, and a receive ends only through the
// owner's check or a wrong key.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/channels/com_channel.h"
#include "core/channels/modem_connection.h"
#include "core/checksums/des_coder.h"

namespace {

class BytesChannel : public core::TComChannel {
public:
    BytesChannel(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::string DriverName() const override { return "fuzz"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        // Odd bursts, so frames also split across reads.
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), size_ - at_, 1 + at_ % 97});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    bool Done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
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
        for (int message = 0; message < 4; ++message)
            connection.ReceiveStream(out, (data[0] & 2) != 0);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
