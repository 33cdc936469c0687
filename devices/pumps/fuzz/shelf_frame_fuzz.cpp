// Arbitrary line bytes as the answer to a shelf request: the decoder and
// the connection's receive must end in an answer or a driver error, never
// a read past the frame buffer. The first input byte picks whether the
// port echoes, so the echo check sees the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/channels/com_port.h"
#include "devices/pumps/drivers/shelf/shelf_connection.h"

namespace {

class BytesPort : public core::TComPort {
public:
    BytesPort(const std::uint8_t* data, std::size_t size, bool mirror) : data_(data), size_(size), mirror_(mirror) {}
    ~BytesPort() override { Close(); }
    bool IsOpened() const override { return true; }
    void Close() override {}
    void Flush() override {}
    void AcquireAccess(bool) override {}
    void SetRTS() override {}
    void ClrRTS() override {}
    void Reopen() override {}
    bool GetHasMirror() const override { return mirror_; }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - pos_);
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<std::int32_t>(n);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool mirror_;
};

class NoWaits : public pumps::shelf::LineTiming {
public:
    std::int64_t TickMs() override { return 0; }
    void BusyWaitMicros(std::int64_t) override {}
    void SleepMs(std::int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pumps::shelf::CheckFrame(data, static_cast<int>(size));
    if (size == 0) return 0;
    NoWaits timing;
    pumps::shelf::LineTiming* previous = pumps::shelf::SetLineTiming(&timing);
    {
        BytesPort port(data + 1, size - 1, (data[0] & 1) != 0);
        pumps::shelf::TShelfPumpConnection connection(&port, 2, 1);
        connection.PauseBeforeSend = 0;
        try {
            connection.StatusRequest(data[0] % 7);
            connection.Answer.Payload24(6);
        } catch (const core::EDriverError&) {
        }
    }
    pumps::shelf::SetLineTiming(previous);
    return 0;
}
