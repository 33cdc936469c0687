// Typed fields of the stream wrapper; see the header for the layouts.
#include "core/streams/stream_wrapper.h"

#include "core/base/stream_checks.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

void PutLen(rtl::TStream& stream, std::uint32_t value) {
    // Five bytes hold the largest value: 32 bits in groups of 7 need 5 groups.
    unsigned char bytes[5];
    int n = 0;
    // The loop below writes nothing for 0, so 0 gets its byte here.
    if (value == 0) {
        bytes[n++] = 0;
    } else {
        while (value != 0) {
            // For 300 the low seven bits are 2C, written as AC; the shift leaves 2, written as 02
            // without the high bit.
            bytes[n++] = static_cast<unsigned char>(value >= 128 ? (value & 0x7F) | 0x80 : value);
            value >>= 7;
        }
    }
    stream.WriteBuffer(bytes, n);
}

// Iterative, so a long run of continuation bytes costs no stack.
std::uint32_t GetLen(rtl::TStream& stream) {
    std::uint32_t value = 0;
    unsigned shift = 0;
    for (;;) {
        const std::uint8_t b = stream.ReadU8();
        // At shift 28 only the low four bits of the byte still fit. From the sixth byte on the
        // bits are ignored, but bytes are consumed until one has the high bit clear.
        if (shift < 32) value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return value;
        shift += 7;
    }
}

void TStreamWrapper::PutStr(std::string_view utf8) {
    // Converted first because the count is in 1251 bytes: "Жа" is 4 bytes of UTF-8 but writes 2.
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    PutInt(static_cast<std::int32_t>(bytes.size()));
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TStreamWrapper::GetStr() {
    const std::int32_t n = GetInt();
    if (n <= 0) return std::string();
    return rtl::codec::ToUtf8(ReadExactBytes(*this, n, "text length"));
}

void TStreamWrapper::PutStrEncLen(std::string_view utf8) {
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    PutLen(static_cast<std::uint32_t>(bytes.size()));
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TStreamWrapper::GetStrEncLen() {
    // A length of 2147483648 or more turns negative here and reads as empty.
    const auto n = static_cast<std::int32_t>(GetLen());
    if (n <= 0) return std::string();
    return rtl::codec::ToUtf8(ReadExactBytes(*this, n, "text length"));
}

void TStreamWrapper::PutBytes(std::int32_t count, const void* buffer) {
    if (count <= 0 || buffer == nullptr) {
        PutLen(0);
        return;
    }
    PutLen(static_cast<std::uint32_t>(count));
    WriteBuffer(buffer, count);
}

std::string TStreamWrapper::GetBytes() {
    const auto n = static_cast<std::int32_t>(GetLen());
    if (n <= 0) return std::string();
    return ReadExactBytes(*this, n, "byte block length");
}

std::int32_t TStreamWrapper::GetBytes(void* buffer, std::int32_t bufferSize) {
    const auto n = static_cast<std::int32_t>(GetLen());
    if (n <= 0) return n;
    // The length is already consumed when this raises, the block itself is not.
    if (n > bufferSize) {
        throw rtl::EReadError("Stream read error: byte block length of " + std::to_string(n) +
                              " exceeds the buffer of " + std::to_string(bufferSize) + " bytes");
    }
    CheckCountFits(*this, n, 1, "byte block length");
    ReadBuffer(buffer, n);
    return n;
}

}  // namespace core
