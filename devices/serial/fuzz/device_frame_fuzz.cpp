// Feeds arbitrary line bytes to the frame receiver through an in-memory
// channel: every outcome must be a frame or a driver error, never a read
// or write past the frame buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/channels/com_channel.h"
#include "devices/serial/nirt_frame.h"

namespace {

class BytesChannel : public core::TComChannel {
public:
    BytesChannel(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::string DriverName() const override { return "fuzz"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - pos_);
        if (n > 0)
            std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        BytesChannel channel(data, size);
        serial::TNirtFrame frame;
        try {
            frame.Receive(channel, 10);
            (void)frame.LogStr();
            if (frame.GetDataLength() >= 3)
                (void)frame.GetDataBCD64(0, 3);
        } catch (const core::EDriverError&) {
        }
    }
    {
        BytesChannel channel(data, size);
        serial::TNirtFrame frame;
        if (frame.ReceiveSilent(channel, 10))
            (void)frame.DataHex(0);
    }
    return 0;
}
