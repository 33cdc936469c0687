// The Vimo terminal's line frame (see the header).
#include "devices/terminals/vimo/nirt_frame_ext.h"

#include <algorithm>
#include <cstring>

#include "core/base/convert/byte_dump.h"
#include "core/channels/com_channel.h"
#include "core/channels/com_port.h"
#include "core/checksums/crc16.h"
#include "core/drivers/nirt_driver.h"

namespace vimo {

namespace {

constexpr std::int32_t kSendTimeoutMs = 1000;
constexpr std::int32_t kEchoByteTimeoutMs = 100;
// Noise is stored up to this many bytes before the reader gives up.
constexpr std::int32_t kNoiseLimit = 259;

[[noreturn]] void Fail(std::int32_t code, std::string text) { core::Raise(core::EDriverError(std::move(text), code)); }

class TChannelSource final : public TFrameByteSource {
public:
    explicit TChannelSource(core::TComChannel& channel) : channel_(channel) {}
    bool ReadByte(std::uint8_t& byte, std::int32_t timeoutMs) override
    {
        return channel_.Read(&byte, 1, timeoutMs) == 1;
    }
    [[noreturn]] void RaiseNoAnswer() override { channel_.RaiseException(core::kChErrNoAnswer); }

private:
    core::TComChannel& channel_;
};

}  // namespace

std::size_t TNirtFrameExt::Offset(std::int32_t at, std::int32_t count) const
{
    if (at < 0 || count < 0 || static_cast<std::int64_t>(at) + count > static_cast<std::int64_t>(kFrameExtBufferSize))
        core::Raise(rtl::Exception(rtl::Format("Позиция данных вне кадра (%d, %d)", {at, count})));
    return static_cast<std::size_t>(at);
}

std::uint16_t TNirtFrameExt::CalcCRC() const { return core::CalcCRC16(Buffer.data() + 1, Buffer[2] + 2, 0xFFFF); }

void TNirtFrameExt::Clear()
{
    std::fill(Buffer.begin(), Buffer.begin() + (kFrameExtBufferSize - 1), std::uint8_t{0});
    Buffer[0] = static_cast<std::uint8_t>(Sync());
}

void TNirtFrameExt::SetDataLength(std::int32_t n)
{
    if (n < 0 || n > kFrameExtMaxData)
        core::Raise(rtl::Exception(rtl::Format("Недопустимая длина данных кадра (%d)", {n})));
    Buffer[2] = static_cast<std::uint8_t>(n + 1);
}

std::uint8_t TNirtFrameExt::GetByteAt(std::int32_t at) const { return Buffer[Offset(at, 1)]; }

void TNirtFrameExt::SetByteAt(std::int32_t at, std::uint8_t value) { Buffer[Offset(at, 1)] = value; }

std::uint16_t TNirtFrameExt::GetWordAt(std::int32_t at) const
{
    const std::size_t i = Offset(at, 2);
    return static_cast<std::uint16_t>(Buffer[i] | (Buffer[i + 1] << 8));
}

void TNirtFrameExt::SetWordAt(std::int32_t at, std::uint16_t value)
{
    const std::size_t i = Offset(at, 2);
    Buffer[i] = static_cast<std::uint8_t>(value);
    Buffer[i + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t TNirtFrameExt::GetDataByte(std::int32_t pos) const { return Buffer[DataOffset(pos, pos < 0 ? -1 : 1)]; }

void TNirtFrameExt::SetDataByte(std::int32_t pos, std::uint8_t value)
{
    Buffer[DataOffset(pos, pos < 0 ? -1 : 1)] = value;
}

std::uint16_t TNirtFrameExt::GetDataWord(std::int32_t pos) const { return GetWordAt(pos < 0 ? -1 : 4 + pos); }

void TNirtFrameExt::SetDataWord(std::int32_t pos, std::uint16_t value) { SetWordAt(pos < 0 ? -1 : 4 + pos, value); }

std::uint32_t TNirtFrameExt::GetDataLongWord(std::int32_t pos) const
{
    const std::size_t i = DataOffset(pos, pos < 0 ? -1 : 4);
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | Buffer[i + static_cast<std::size_t>(k)];
    return value;
}

void TNirtFrameExt::SetDataLongWord(std::int32_t pos, std::uint32_t value)
{
    const std::size_t i = DataOffset(pos, pos < 0 ? -1 : 4);
    for (std::size_t k = 0; k < 4; ++k) Buffer[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::uint8_t* TNirtFrameExt::GetDataBytePtr(std::int32_t pos)
{
    return Buffer.data() + DataOffset(pos, pos < 0 ? -1 : 0);
}

const std::uint8_t* TNirtFrameExt::GetDataBytePtr(std::int32_t pos) const
{
    return Buffer.data() + DataOffset(pos, pos < 0 ? -1 : 0);
}

void TNirtFrameExt::SetDataArray(std::int32_t pos, std::int32_t count, const void* bytes)
{
    const std::size_t i = DataOffset(pos, pos < 0 ? -1 : count);
    if (count > 0) std::memcpy(Buffer.data() + i, bytes, static_cast<std::size_t>(count));
}

std::string TNirtFrameExt::GetDataStr(std::int32_t pos, std::int32_t count) const
{
    const std::size_t i = DataOffset(pos, pos < 0 ? -1 : count);
    const auto* begin = reinterpret_cast<const char*>(Buffer.data() + i);
    return std::string(begin, ::strnlen(begin, static_cast<std::size_t>(count)));
}

void TNirtFrameExt::SetDataStr(std::int32_t pos, std::int32_t count, std::string_view text)
{
    const std::size_t i = DataOffset(pos, pos < 0 ? -1 : count);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    std::memcpy(Buffer.data() + i, text.data(), n);
    std::fill(Buffer.begin() + static_cast<std::ptrdiff_t>(i + n),
              Buffer.begin() + static_cast<std::ptrdiff_t>(i) + count, std::uint8_t{' '});
}

std::uint16_t TNirtFrameExt::GetCRC() const { return GetWordAt(3 + Buffer[2]); }

void TNirtFrameExt::SetCRC() { SetWordAt(3 + Buffer[2], CalcCRC()); }

void TNirtFrameExt::Assign(const TNirtFrameExt& other)
{
    sync_ = other.sync_;
    HasCRC = other.HasCRC;
    FillCRC = other.FillCRC;
    ReceivedCount = other.ReceivedCount;
    std::memmove(Buffer.data(), other.Buffer.data(), static_cast<std::size_t>(other.Size()));
}

std::string TNirtFrameExt::Hex(std::int32_t count) const
{
    const std::int32_t n = count < 0 ? Size() : std::min<std::int32_t>(count, kFrameExtBufferSize);
    return n > 0 ? core::BytesToHex(Buffer.data(), n, 2, true) : std::string();
}

void TNirtFrameExt::send(core::TComChannel& channel, const TLineLog& log)
{
    Buffer[0] = static_cast<std::uint8_t>(Sync());
    SetCRC();
    const std::int32_t size = Size();
    channel.WriteBuffer(Buffer.data(), size, kSendTimeoutMs);
    const auto* port = dynamic_cast<const core::TComPort*>(&channel);
    if (port == nullptr || !port->GetHasMirror()) return;
    std::array<std::uint8_t, kFrameExtBufferSize> echo{};
    std::int32_t got = 0;
    while (got < size && channel.Read(echo.data() + got, 1, kEchoByteTimeoutMs) == 1) ++got;
    if (got > 0 && log)
        log(4, "MIR",
            rtl::Format("%.2x: >< %s", {static_cast<int>(GetAddress()), core::BytesToHex(echo.data(), got, 2, true)}));
}

void TNirtFrameExt::Receive(core::TComChannel& channel, std::int32_t firstByteTimeoutMs)
{
    TChannelSource source(channel);
    ReadFrom(source, firstByteTimeoutMs);
}

void TNirtFrameExt::ReadFrom(TFrameByteSource& source, std::int32_t firstByteTimeoutMs)
{
    ReceivedCount = 0;
    if (!source.ReadByte(Buffer[0], firstByteTimeoutMs)) source.RaiseNoAnswer();
    ReceivedCount = 1;
    if (Buffer[0] != static_cast<std::uint8_t>(Sync())) {
        while (ReceivedCount < kNoiseLimit &&
               source.ReadByte(Buffer[static_cast<std::size_t>(ReceivedCount)], kFrameExtByteTimeoutMs))
            ++ReceivedCount;
        Fail(core::kDrvErrNoAnswer, "Нет ответа от устройства");
    }
    // The length byte comes second, so Size is known from then on; it can
    // never exceed the buffer.
    while (ReceivedCount < 3 || ReceivedCount < Size()) {
        if (!source.ReadByte(Buffer[static_cast<std::size_t>(ReceivedCount)], kFrameExtByteTimeoutMs))
            source.RaiseNoAnswer();
        ++ReceivedCount;
    }
    if (!GetCRCValid()) Fail(core::kDrvErrCrc, "Ошибка CRC");
}

}  // namespace vimo
