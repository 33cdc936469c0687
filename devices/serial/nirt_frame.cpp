// Device frames of the maker's line protocol (see the header).
#include "devices/serial/nirt_frame.h"

#include <cstring>

#include "core/base/convert/byte_dump.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "core/checksums/crc8.h"
#include "devices/serial/line_waits.h"

namespace serial {

namespace {

constexpr std::int32_t kBodyTimeoutMs = 200;
constexpr std::int32_t kDrainByteTimeoutMs = 50;
constexpr std::int32_t kEchoTimeoutMs = 20;
constexpr std::int32_t kSocketSendTimeoutMs = 1000;
constexpr std::int64_t kRtsLeadMicros = 1500;
constexpr std::int64_t kRtsTailMicros = 3000;
constexpr std::int32_t kCollisionPauseMs = 100;

[[noreturn]] void Fail(std::int32_t code, std::string text)
{
    core::Raise(core::EDriverError(std::move(text), code));
}

// Reads up to count bytes within the time-out, also from channels that hand
// over what has arrived so far: the time-out bounds the whole read.
std::int32_t ReadWithin(core::TComChannel& channel, std::uint8_t* buffer, std::int32_t count, std::int32_t timeout)
{
    if (timeout < 0)
        return channel.Read(buffer, count, timeout);
    const std::int64_t deadline = core::monotime::AfterMillis(timeout);
    std::int32_t got = 0;
    while (got < count) {
        const std::int32_t left = got == 0 ? timeout : core::monotime::MillisRemainsInt(deadline);
        if (got > 0 && left <= 0)
            break;
        const std::int32_t n = channel.Read(buffer + got, count - got, left);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

void SleepMillis(std::int64_t ms)
{
    CurrentLineWaits().SleepMs(ms);
}

}  // namespace

std::uint8_t CalcCRC8(const void* bytes, std::int32_t count)
{
    return core::CountCRC8(bytes, count);
}

TNirtFrame::TNirtFrame()
{
    InitFrame();
}

TNirtFrame::TNirtFrame(const std::array<std::uint8_t, kFrameBufferSize>& buffer) : Buffer(buffer) {}

void TNirtFrame::InitFrame()
{
    Buffer[0] = SyncByte();
}

std::size_t TNirtFrame::DataOffset(std::int32_t pos, std::int32_t count) const
{
    if (pos < 0 || count < 0 || 4 + static_cast<std::int64_t>(pos) + count > static_cast<std::int64_t>(kFrameBufferSize))
        core::Raise(rtl::Exception(rtl::Format("Позиция данных вне кадра (%d, %d)", {pos, count})));
    return 4 + static_cast<std::size_t>(pos);
}

void TNirtFrame::SetDataLength(std::int32_t value)
{
    Buffer[2] = static_cast<std::uint8_t>(value + 1);
}

std::uint8_t TNirtFrame::GetDataByteAt(std::int32_t pos) const
{
    return Buffer[DataOffset(pos, 1)];
}

void TNirtFrame::SetDataByteAt(std::int32_t pos, std::uint8_t value)
{
    Buffer[DataOffset(pos, 1)] = value;
}

std::uint16_t TNirtFrame::GetDataWordAt(std::int32_t pos) const
{
    const std::size_t at = DataOffset(pos, 2);
    return static_cast<std::uint16_t>(Buffer[at] | (Buffer[at + 1] << 8));
}

void TNirtFrame::SetDataWordAt(std::int32_t pos, std::uint16_t value)
{
    const std::size_t at = DataOffset(pos, 2);
    Buffer[at] = static_cast<std::uint8_t>(value);
    Buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t TNirtFrame::GetDataDWordAt(std::int32_t pos) const
{
    const std::size_t at = DataOffset(pos, 4);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | Buffer[at + static_cast<std::size_t>(i)];
    return value;
}

void TNirtFrame::SetDataDWordAt(std::int32_t pos, std::uint32_t value)
{
    const std::size_t at = DataOffset(pos, 4);
    for (std::size_t i = 0; i < 4; ++i)
        Buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint8_t* TNirtFrame::GetDataPtr(std::int32_t pos)
{
    return Buffer.data() + DataOffset(pos, 0);
}

std::uint8_t TNirtFrame::GetByteAt(std::int32_t rawPos) const
{
    if (rawPos < 0 || rawPos >= static_cast<std::int32_t>(kFrameBufferSize))
        core::Raise(rtl::Exception(rtl::Format("Позиция данных вне кадра (%d, %d)", {rawPos, 1})));
    return Buffer[static_cast<std::size_t>(rawPos)];
}

std::uint8_t TNirtFrame::CalcCRC() const
{
    // A length byte past the buffer (0xFF) covers what the buffer holds.
    const std::int32_t count = std::min<std::int32_t>(GetLength() + 2, kFrameBufferSize - 1);
    return CalcCRC8(Buffer.data() + 1, count);
}

void TNirtFrame::SetCRC()
{
    const std::size_t at = std::min<std::size_t>(GetLength() + 3u, kFrameBufferSize - 1);
    Buffer[at] = CalcCRC();
}

bool TNirtFrame::Valid() const
{
    if (Buffer[0] != SyncByte() || GetLength() > kMaxFrameLength)
        return false;
    return CalcCRC() == Buffer[GetLength() + 3u];
}

std::int32_t TNirtFrame::send(core::TComChannel& channel)
{
    SetCRC();
    const std::int32_t count = std::min<std::int32_t>(GetLength() + 4, kFrameBufferSize);
    return channel.Write(Buffer.data(), count, channel.IsSocket() ? kSocketSendTimeoutMs : -1);
}

void TNirtFrame::Receive(core::TComChannel& channel, std::int32_t timeout)
{
    Buffer.fill(0);
    ReceivedCount = ReadWithin(channel, Buffer.data(), 3, timeout);
    if (ReceivedCount < 3)
        Fail(core::kDrvErrNoAnswer, "Таймаут приема данных");
    const std::uint8_t length = GetLength();
    if (length == 0xFF)
        Fail(core::kDrvErrBadData, "Некорректная длина ответа: " + std::to_string(length));
    if (Buffer[0] != SyncByte()) {
        while (ReceivedCount < static_cast<std::int32_t>(kFrameBufferSize)) {
            if (channel.Read(Buffer.data() + ReceivedCount, 1, kDrainByteTimeoutMs) < 1)
                break;
            ++ReceivedCount;
        }
        Fail(core::kDrvErrBadData,
             "Приняты некорректные данные: " + core::BytesToHex(Buffer.data(), ReceivedCount, 2, true));
    }
    // Lengths 252..254 pass the 0xFF test but cannot fit the buffer.
    if (length > kMaxFrameLength)
        Fail(core::kDrvErrBadData, "Некорректная длина ответа: " + std::to_string(length));
    const std::int32_t body = length + 1;
    const std::int32_t got = ReadWithin(channel, Buffer.data() + 3, body, kBodyTimeoutMs);
    ReceivedCount += std::max(got, 0);
    if (got < body)
        Fail(core::kDrvErrNoAnswer, "Таймаут приема данных");
    if (!Valid())
        Fail(core::kDrvErrCrc, "Ошибка CRC");
}

bool TNirtFrame::ReceiveSilent(core::TComChannel& channel, std::int32_t timeout)
{
    Buffer.fill(0);
    ReceivedCount = ReadWithin(channel, Buffer.data(), 3, timeout);
    if (ReceivedCount < 3 || GetLength() == 0xFF)
        return false;
    if (Buffer[0] != SyncByte()) {
        std::uint8_t dropped = 0;
        for (int i = 0; i < 255; ++i)
            if (channel.Read(&dropped, 1, kDrainByteTimeoutMs) < 1)
                break;
        return false;
    }
    if (GetLength() > kMaxFrameLength)
        return false;
    const std::int32_t body = GetLength() + 1;
    const std::int32_t got = ReadWithin(channel, Buffer.data() + 3, body, kBodyTimeoutMs);
    ReceivedCount += std::max(got, 0);
    return got == body && Valid();
}

std::string TNirtFrame::DataHex(std::int32_t start) const
{
    const std::int32_t length = std::min<std::int32_t>(GetDataLength(), kMaxFrameLength - 1);
    if (start < 0 || start >= length)
        return {};
    return core::BytesToHex(Buffer.data() + 4 + start, length - start, 2, true);
}

std::string TNirtFrame::LogStr() const
{
    return "A:" + std::to_string(GetAddress()) + " C:" + core::BytesToHex(&Buffer[3], 1, 2, false) +
           " L:" + std::to_string(GetDataLength()) + " " + DataHex(0);
}

std::uint32_t TNirtFrame::GetDataBCD(std::int32_t pos, std::int32_t count) const
{
    return static_cast<std::uint32_t>(GetDataBCD64(pos, count));
}

std::uint64_t TNirtFrame::GetDataBCD64(std::int32_t pos, std::int32_t count) const
{
    const std::size_t at = DataOffset(pos, count);
    std::uint64_t value = 0;
    for (std::int32_t i = count - 1; i >= 0; --i) {
        const std::uint8_t b = Buffer[at + static_cast<std::size_t>(i)];
        const std::uint8_t high = b >> 4;
        const std::uint8_t low = b & 0x0F;
        if (high > 9 || low > 9)
            core::Raise(EBadBcdData("Неправильные BCD-данные", core::kDrvErrBadData));
        value = value * 100 + high * 10 + low;
    }
    return value;
}

void TNirtFrame::SetDataBCD(std::int32_t pos, std::int32_t count, std::uint32_t value)
{
    SetDataBCD64(pos, count, value);
}

void TNirtFrame::SetDataBCD64(std::int32_t pos, std::int32_t count, std::uint64_t value)
{
    const std::size_t at = DataOffset(pos, count);
    for (std::int32_t i = 0; i < count; ++i) {
        Buffer[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value % 10) | (((value / 10) % 10) << 4));
        value /= 100;
    }
}

void TSimpleFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetLength(1);
}

void SendFrameAndReceive(core::TComPort& port, TNirtFrame& request, TNirtFrame& answer, std::int32_t timeout)
{
    const bool driveRts = !port.AutoRS485();
    if (driveRts) {
        port.SetRTS();
        CurrentLineWaits().BusyWaitMicros(kRtsLeadMicros);
    }
    try {
        request.send(port);
        const std::int32_t frameSize = request.GetLength() + 4;
        if (port.GetHasMirror()) {
            std::array<std::uint8_t, kFrameBufferSize> echo{};
            const std::int32_t got = ReadWithin(port, echo.data(), frameSize, kEchoTimeoutMs);
            if (got < frameSize)
                Fail(kFrameErrNoEcho, "ошибка чтения зеркала");
            if (std::memcmp(echo.data(), request.Buffer.data(), static_cast<std::size_t>(frameSize)) != 0) {
                port.ClrRTS();
                SleepMillis(kCollisionPauseMs);
                port.PurgeComm();
                Fail(core::kDrvErrCollision, "несовпадение зеркала (коллизия на линии)");
            }
        } else if (!port.IsVexa4()) {
            // Let the last byte leave before the direction turns.
            SleepMillis(port.CalcTransmitTime(frameSize) / 1000 + 1);
        }
    } catch (...) {
        if (driveRts) {
            port.ClrRTS();
            CurrentLineWaits().BusyWaitMicros(kRtsTailMicros);
        }
        throw;
    }
    if (driveRts) {
        port.ClrRTS();
        CurrentLineWaits().BusyWaitMicros(kRtsTailMicros);
    }
    answer.Receive(port, timeout);
    if (answer.GetAddress() != request.GetAddress())
        Fail(core::kDrvErrBadData, rtl::Format("Несоответствие адреса запроса (%d) и ответа (%d)",
                                               {static_cast<int>(request.GetAddress()),
                                                static_cast<int>(answer.GetAddress())}));
}

}  // namespace serial
