// DART frames; see the header for the layout.
#include "devices/pumps/drivers/dart/dart_frame.h"

#include "core/channels/com_port.h"
#include "core/checksums/crc16.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::dart {

namespace {

// Turns a DART frame into line bytes and back, and moves it over a serial channel. Outgoing
// transactions are appended to Data, then Encode adds CRC, ETX, escapes and the stop byte, and
// Send writes the result and checks its echo where the port has a mirror. Incoming bytes go one at
// a time through TWDFrameReader, whose state carries over from byte to byte and must be reset by
// Start before each frame. Receive feeds it from the channel and turns bad steps into driver
// errors, while DecodeFrame feeds it from memory and returns the step.
constexpr std::int32_t kFirstByteTimeoutMs = 100;
// Limit for each single echo read, not for the whole echo.
constexpr std::int32_t kEchoTimeoutMs = 50;
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;

std::string Hex2(int value)
{
    return rtl::Format("%.2X", {value & 0xFF});
}

}  // namespace

const char* FrameTypeName(std::uint8_t type)
{
    switch (type) {
    case kTypePoll: return "POLL";
    case kTypeData: return "DATA";
    case kTypeNak: return "NAK";
    case kTypeEot: return "EOT";
    case kTypeAck: return "ACK";
    case kTypeAckPoll: return "ACKPOLL";
    default: return "";
    }
}

// An index outside the received data gives 0, which the caller cannot tell from a real zero byte.
std::uint8_t TWDFrame::GetDataByte(int index) const
{
    return index >= 0 && index < DataLength ? Data[static_cast<size_t>(index)] : 0;
}

// Bytes beyond kMaxData are dropped without an error, so a transaction that does not fit goes out
// cut short.
void TWDFrame::PutByte(std::uint8_t value)
{
    if (DataLength < kMaxData) Data[static_cast<size_t>(DataLength++)] = value;
}

// The length goes in before the body exists and is not corrected later; the caller must put
// exactly that many bytes after it.
void TWDFrame::PutHeader(std::uint8_t code, std::uint8_t length)
{
    PutByte(code);
    PutByte(length);
}

void TWDFrame::PutCommand(std::uint8_t command)
{
    PutHeader(1, 1);
    PutByte(command);
}

// Packs two decimal digits per byte, most significant byte first: 12345 in 4 bytes gives 00 01 23
// 45. A negative value is sent as zero, and digits that do not fit are lost from the high end.
void TWDFrame::PutBcd(std::int64_t value, int bytes)
{
    if (value < 0) value = 0;
    std::uint8_t digits[16] = {};
    for (int i = bytes - 1; i >= 0; --i) {
        const std::int64_t v = value % 100;
        digits[i] = static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
        value /= 100;
    }
    for (int i = 0; i < bytes; ++i) PutByte(digits[i]);
}

// Covers address, control and the unescaped data, so Encode and the reader get the same value
// however many escapes the line carries.
std::uint16_t TWDFrame::CalcCrc() const
{
    const std::uint8_t head[2] = {Address, Control};
    const std::uint16_t crc = core::UpdateCRC16Arc(head, 2, 0);
    return core::UpdateCRC16Arc(Data.data(), DataLength, crc);
}

std::string TWDFrame::Encode() const
{
    std::string out;
    const auto put = [&out](std::uint8_t b) {
        // Only the stop byte gets an escape; an escape byte in the data goes out as it is, because
        // the reader gives it a meaning only when a stop byte follows directly.
        if (b == kStopByte) out += static_cast<char>(kEscapeByte);
        out += static_cast<char>(b);
    };
    put(Address);
    put(Control);
    if (GetType() == kTypeData) {
        for (int i = 0; i < DataLength; ++i) put(Data[static_cast<size_t>(i)]);
        const std::uint16_t crc = CalcCrc();
        put(static_cast<std::uint8_t>(crc & 0xFF));
        put(static_cast<std::uint8_t>(crc >> 8));
        // ETX stands between the CRC and the stop byte, so a CRC ending in the escape byte cannot
        // make the closing stop look escaped.
        put(kEtxByte);
    }
    out += static_cast<char>(kStopByte);
    return out;
}

std::string TWDFrame::TransactionsText() const
{
    std::string text;
    int pos = 0;
    while (pos < DataLength) {
        // A code without a length byte counts as length 0. The step of length + 2 is thus at least
        // 2 and the loop ends; a length beyond the data prints as declared, with only the bytes
        // present.
        const int length = pos + 1 < DataLength ? Data[static_cast<size_t>(pos + 1)] : 0;
        text += "[pkt: " + Hex2(Data[static_cast<size_t>(pos)]) + " len: " + std::to_string(length);
        for (int i = 0; i < length && pos + 2 + i < DataLength; ++i) text += " " + Hex2(Data[static_cast<size_t>(pos + 2 + i)]);
        text += "]";
        pos += length + 2;
    }
    return text;
}

std::string TWDFrame::LogText(const char* direction) const
{
    const char* name = FrameTypeName(GetType());
    std::string text = std::to_string(GetAddress()) + ": " + direction;
    // An unnamed type is shown as the high digit of a byte: type 6 without a name would print as
    // <?60?>.
    text += *name != '\0' ? std::string(name) : "<?" + Hex2(GetType() << 4) + "?>";
    text += " N:" + std::to_string(GetSeq());
    if (GetType() == kTypeData) text += " " + TransactionsText();
    return text;
}

void TWDFrame::Send(core::TComChannel& channel, int delayMs) const
{
    LineTiming& timing = CurrentLineTiming();
    const std::string bytes = Encode();
    const auto count = static_cast<std::int32_t>(bytes.size());
    // Checked on the encoded size, since escapes lengthen a frame, and before RTS is touched or a
    // byte is written.
    if (count > kMaxLineFrame) channel.RaiseException(kErrBadData, "%d: кадр длиннее %d байт", {GetAddress(), kMaxLineFrame});
    if (delayMs > 0) timing.SleepMs(delayMs);
    auto* com = dynamic_cast<core::TComPort*>(&channel);
    const bool manualDirection = com != nullptr && !channel.AutoRS485();
    // Runs on both the normal and the error path; with RTS left set, the port would keep driving
    // the line and the dispenser could not answer.
    const auto release = [&] {
        if (!manualDirection) return;
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    };
    try {
        if (manualDirection) {
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRiseMicros);
            // The direction is ours byte by byte: nothing waits in a buffer
            // when RTS drops.
            for (char b : bytes) channel.WriteByte(static_cast<std::uint8_t>(b), -1);
        } else {
            channel.WriteBuffer(bytes.data(), count, -1);
        }
        // The echo has to be read away here, or Receive would take our own frame for the answer.
        // It may arrive in pieces, so reading goes on until all bytes are in or one read brings
        // nothing.
        if (com != nullptr && com->GetHasMirror()) {
            std::string echo(bytes.size(), '\0');
            std::int32_t got = 0;
            while (got < count) {
                const std::int32_t n = channel.Read(echo.data() + got, count - got, kEchoTimeoutMs);
                if (n <= 0) break;
                got += n;
            }
            if (got == 0) channel.RaiseException(kErrNoAnswer, "нет зеркала");
            if (got < count) channel.RaiseException(kErrNoAnswer, "не все зеркало считано");
            if (echo != bytes)
                channel.RaiseException(kErrBadData, "%d: ошибка: несовпадения зеркала (коллизия на линии)", {GetAddress()});
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TWDFrame::Receive(core::TComChannel& channel)
{
    TWDFrameReader reader;
    reader.Start();
    DataLength = 0;
    // The step is not looked at: the first byte cannot complete a frame, and a leading FA leaves
    // the reader waiting for the address.
    reader.Feed(channel.ReadByte(kFirstByteTimeoutMs), *this);
    for (;;) {
        const TWDFrameReader::Step step = reader.Feed(channel.ReadByte(-1), *this);
        if (step == TWDFrameReader::Step::More) continue;
        if (step == TWDFrameReader::Step::Done) break;
        // BadStopByte tells two cases apart: FA means the frame ended too early, any other value
        // stood where a frame without data must end.
        if (step == TWDFrameReader::Step::BadStop && reader.BadStopByte() == kStopByte)
            channel.RaiseException(kErrBadData, "ошибка: кадр закрыт до адреса и управляющего байта");
        if (step == TWDFrameReader::Step::BadStop)
            channel.RaiseException(kErrBadData, "ошибка: %.2x вместо FA", {int(reader.BadStopByte())});
        if (step == TWDFrameReader::Step::BadCrc) channel.RaiseException(kErrCrc);
        // Too long: the rest of the frame is read away so that the next
        // exchange does not take it for an answer; a line that falls
        // silent first ends the skipping too.
        try {
            while (!reader.Resynchronised()) reader.Feed(channel.ReadByte(-1), *this);
        } catch (const core::EDriverError&) {
        }
        DataLength = 0;
        channel.RaiseException(kErrBadData, "%d: ошибка: кадр длиннее %d байт данных", {GetAddress(), kMaxData});
    }
}

void TWDFrameReader::Start()
{
    position_ = 0;
    stored_ = 0;
    afterEscape_ = false;
    skipping_ = false;
    badStop_ = 0;
}

// The frame may be used only after Done. Other steps can leave it partly filled, and a CRC
// mismatch leaves the rejected data in it.
TWDFrameReader::Step TWDFrameReader::Feed(std::uint8_t byte, TWDFrame& frame)
{
    if (skipping_) {
        // Escapes are followed while skipping too, otherwise an escaped FA inside the long frame
        // would pass for its end.
        if (byte == kStopByte && !afterEscape_) skipping_ = false;
        afterEscape_ = byte == kEscapeByte;
        return Step::More;
    }
    // An unescaped FA always ends a frame: one before the address and
    // control are in ends a frame of nothing, never one addressed FA.
    if (position_ < 2 && byte == kStopByte) {
        badStop_ = byte;
        return Step::BadStop;
    }
    if (position_ == 0) {
        frame.Address = byte;
        frame.DataLength = 0;
        position_ = 1;
        return Step::More;
    }
    if (position_ == 1) {
        frame.Control = byte;
        position_ = 2;
        return Step::More;
    }
    if (frame.GetType() != kTypeData) {
        ++position_;
        if (byte == kStopByte) return Step::Done;
        badStop_ = byte;
        return Step::BadStop;
    }
    if (byte == kStopByte) {
        if (afterEscape_) {
            // The stop byte replaces the stored escape, so the pair takes one place and fits even
            // when the buffer is full. afterEscape_ is set here only after a byte was stored, so
            // stored_ is at least 1.
            buffer_[static_cast<size_t>(stored_ - 1)] = kStopByte;
            afterEscape_ = false;
            return Step::More;
        }
        // The buffer ends with CRC low, CRC high and ETX. With 4 bytes stored, n is 1: data at 0,
        // CRC at 1 and 2, ETX at 3.
        if (stored_ < 3 || buffer_[static_cast<size_t>(stored_ - 1)] != kEtxByte) return Step::BadCrc;
        const int n = stored_ - 3;
        for (int i = 0; i < n; ++i) frame.Data[static_cast<size_t>(i)] = buffer_[static_cast<size_t>(i)];
        // Data and length must be in the frame before CalcCrc, which reads them from there.
        frame.DataLength = n;
        const auto sent = static_cast<std::uint16_t>(buffer_[static_cast<size_t>(n)] | (buffer_[static_cast<size_t>(n + 1)] << 8));
        return sent == frame.CalcCrc() ? Step::Done : Step::BadCrc;
    }
    if (stored_ == static_cast<int>(buffer_.size())) {
        skipping_ = true;
        afterEscape_ = byte == kEscapeByte;
        frame.DataLength = 0;
        return Step::TooLong;
    }
    buffer_[static_cast<size_t>(stored_++)] = byte;
    afterEscape_ = byte == kEscapeByte;
    return Step::More;
}

// Each call starts afresh: after More the caller must pass the same frame again from its first
// byte, with more bytes behind it. consumed includes the byte that decided the step, and after
// TooLong also the rest up to the closing stop or the end of the input. Empty input gives More
// with consumed 0.
TWDFrameReader::Step DecodeFrame(const std::uint8_t* bytes, std::size_t length, TWDFrame& frame, std::size_t& consumed)
{
    TWDFrameReader reader;
    reader.Start();
    consumed = 0;
    while (consumed < length) {
        const TWDFrameReader::Step step = reader.Feed(bytes[consumed++], frame);
        if (step == TWDFrameReader::Step::More) continue;
        if (step == TWDFrameReader::Step::TooLong) {
            while (consumed < length && !reader.Resynchronised()) reader.Feed(bytes[consumed++], frame);
        }
        return step;
    }
    return TWDFrameReader::Step::More;
}

}  // namespace pumps::dart
