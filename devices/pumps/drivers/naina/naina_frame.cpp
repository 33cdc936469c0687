// Naina frame bytes; see the header.
#include "devices/pumps/drivers/naina/naina_frame.h"

namespace pumps::naina {

std::uint32_t GetBits(const std::uint8_t* buffer, std::uint32_t field)
{
    const std::uint32_t width = field >> 16;
    const std::uint32_t offset = field & 0xFFFF;
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t bit = offset + i;
        if (buffer[bit / 8] & (1u << (bit % 8))) v |= 1u << i;
    }
    return v;
}

void SetBits(std::uint8_t* buffer, std::uint32_t field, std::uint32_t value)
{
    const std::uint32_t width = field >> 16;
    const std::uint32_t offset = field & 0xFFFF;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t bit = offset + i;
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        if (value & (1u << i)) buffer[bit / 8] |= mask;
        else buffer[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

int GetNibble(const std::uint8_t* buffer, int index)
{
    const std::uint8_t b = buffer[index / 2];
    return index % 2 == 0 ? (b & 0x0F) : (b >> 4);
}

void SetNibble(std::uint8_t* buffer, int index, int value)
{
    std::uint8_t& b = buffer[index / 2];
    if (index % 2 == 0) b = static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F));
    else b = static_cast<std::uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
}

void PutDigits(std::uint8_t* buffer, int from, int digits, std::int64_t value)
{
    if (value < 0) value = 0;
    for (int i = 0; i < digits; ++i) {
        SetNibble(buffer + from, i, static_cast<int>(value % 10));
        value /= 10;
    }
}

std::int64_t TakeDigits(const std::uint8_t* buffer, int from, int digits)
{
    std::int64_t v = 0;
    for (int i = digits - 1; i >= 0; --i) v = v * 10 + GetNibble(buffer + from, i);
    return v;
}

std::uint8_t CheckByte(const std::uint8_t* bytes, int count)
{
    std::uint8_t x = kCheckSeed;
    for (int i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

std::string EncodeRequest(int nozzleIndex, int address, int command, int digits, std::int64_t value)
{
    std::uint8_t f[kMaxFrame] = {};
    const int dataBytes = (digits + 1) / 2;
    const int length = dataBytes + 3;
    f[0] = static_cast<std::uint8_t>(((nozzleIndex & 0x0F) << 4) | (length & 0x0F));
    f[1] = static_cast<std::uint8_t>(((address & 0x0F) << 4) | (command & 0x0F));
    if (digits > 0) PutDigits(f, 2, digits, value);
    f[length - 1] = CheckByte(f, length - 1);
    return std::string(reinterpret_cast<const char*>(f), static_cast<size_t>(length));
}

int AnswerLength(int command)
{
    switch (command) {
    case kGetState: return 11;
    case kGetTransaction: return 11;
    case kGetTotals: return 8;
    case kGetVersion: return 7;
    case kSetPrice: return 5;
    case kStartAmount: return 6;
    case kStartVolume: return 7;
    default: return 3;
    }
}

TDecodeResult DecodeAnswer(const std::uint8_t* bytes, int count, int minLength, TNainaStatus& status)
{
    if (count <= 0 || bytes == nullptr) return TDecodeResult::NoAnswer;
    if (count < 3) return TDecodeResult::NoEnd;
    const int length = bytes[0] & 0x0F;
    if (length < 3 || length > kMaxFrame) return TDecodeResult::BadLength;
    if (length != count) return TDecodeResult::LengthMismatch;
    if (CheckByte(bytes, count - 1) != bytes[count - 1]) return TDecodeResult::BadCheck;
    if (length < minLength) return TDecodeResult::TooShortForData;
    status.transOpen = (bytes[0] & 0x80) != 0;
    status.localMode = (bytes[0] & 0x40) != 0;
    status.nozzleIndex = (bytes[0] >> 4) & 0x03;
    status.address = bytes[1] >> 4;
    status.nozzleUp = (bytes[1] & 0x08) != 0;
    status.dispenserState = bytes[1] & 0x07;
    return TDecodeResult::Ok;
}

TStateData UnpackState(const std::uint8_t* f)
{
    TStateData d;
    d.price = TakeDigits(f, 2, 4);
    d.volumeCl = TakeDigits(f, 4, 5);
    d.amount = GetNibble(f + 6, 1) * 1000000LL + TakeDigits(f, 7, 6);
    return d;
}

TTransData UnpackTransaction(const std::uint8_t* f)
{
    TTransData d;
    d.price = TakeDigits(f, 3, 4);
    d.volume = TakeDigits(f, 5, 8);
    d.number = f[9] & 0x0F;
    d.code = f[9] >> 4;
    return d;
}

std::int64_t UnpackTotals(const std::uint8_t* f)
{
    return TakeDigits(f, 2, 8);
}

TVersionData UnpackVersion(const std::uint8_t* f)
{
    return {f[2] | (f[3] << 8), f[4] | (f[5] << 8)};
}

}  // namespace pumps::naina
