// Livny КУП frame bytes; see the header.
#include "devices/pumps/drivers/livny/livny_frame.h"

#include <cmath>

namespace pumps::livny {

std::uint8_t Checksum(std::string_view fromStart)
{
    // The sum starts at 0x45 and is cut to one byte: the volume query of address 3 gives 0x45 +
    // 0x48 + 0x03 + 0x44 = 0xD4.
    unsigned sum = 0x45;
    for (char c : fromStart) sum += static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(sum);
}

std::string EncodeDigits(std::int64_t value, int digits)
{
    if (value < 0) value = 0;
    // Digits fill from the right over a field of zeros: 123 in five places gives 00123, while
    // 123456 gives 23456. A caller that cannot accept a cut value must check the range first.
    std::string out(static_cast<size_t>(digits > 0 ? digits : 0), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out;
}

std::int64_t DecodeDigits(std::string_view bytes)
{
    std::int64_t v = 0;
    for (char c : bytes) v = v * 10 + (static_cast<std::uint8_t>(c) & 0x0F);
    return v;
}

std::string EncodeRequest(int address, char letter, std::string_view data)
{
    std::string f;
    f += static_cast<char>(kFrameStart);
    f += static_cast<char>(address & 0xFF);
    f += letter;
    f += data;
    // The sum is taken before its own byte is appended, so it covers 'H' to the last digit and
    // leaves the end byte out.
    f += static_cast<char>(Checksum(f));
    f += static_cast<char>(kFrameEnd);
    return f;
}

int AnswerDataLength(char letter)
{
    switch (letter) {
    case 'C': return 4;
    case 'D': return 6;
    case 'Q': return 6;
    case 'S': return 8;
    case 'U': return 7;
    case 'X': return 2;
    case 'Y': return 2;
    default: return 0;
    }
}

TAddressByte DecodeAddressByte(std::uint8_t byte)
{
    if (byte & 0x80) return {byte & 0x0F, byte & 0xF0};
    return {byte & 0x1F, 0};
}

std::int64_t Hundredths(rtl::Currency money)
{
    const std::int64_t raw = money.Raw();
    std::int64_t q = raw / 100;
    std::int64_t r = raw % 100;
    // Division truncates towards zero, so a negative remainder is moved into 0..99 and one tie
    // rule serves both signs: raw -150 becomes q -2, r 50 and stays -2, as raw 250 stays 2.
    if (r < 0) {
        r += 100;
        --q;
    }
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    return q;
}

rtl::Currency RoundMoney(double value)
{
    // nearbyint under the default rounding mode: ties to even.
    return rtl::Currency::FromRaw(static_cast<std::int64_t>(std::nearbyint(value * rtl::Currency::kScale)));
}

std::string RamAddressData(int address)
{
    std::string d;
    // Halves above 9 become the characters after '9', not letters: 0x95 goes out as 39 35, 0x2E as
    // 32 3E.
    d += static_cast<char>(((address >> 4) | 0x30) & 0xFF);
    d += static_cast<char>((address & 0x0F) | 0x30);
    return d;
}

std::uint8_t RamValue(std::uint8_t c0, std::uint8_t c1)
{
    // The cast drops the high half of c0 after the shift: 0x31 and 0x37 give 0x17.
    return static_cast<std::uint8_t>((c0 << 4) | (c1 & 0x0F));
}

TAnswerResult CheckAnswer(std::string_view b, int address, char letter, TLivnyAnswer& out)
{
    const size_t n = static_cast<size_t>(AnswerDataLength(letter));
    if (b.empty()) return TAnswerResult::Incomplete;
    if (static_cast<std::uint8_t>(b[0]) != kAccepted)
        return static_cast<std::uint8_t>(b[0]) == kCheckRefused ? TAnswerResult::CheckErrorReply : TAnswerResult::UnknownReply;
    if (b.size() < 2) return TAnswerResult::Incomplete;
    if (static_cast<std::uint8_t>(b[1]) != kFrameStart) return TAnswerResult::NoStart;
    if (b.size() < 3) return TAnswerResult::Incomplete;
    if (DecodeAddressByte(static_cast<std::uint8_t>(b[2])).address != address) return TAnswerResult::ForeignAddress;
    if (b.size() < 4) return TAnswerResult::Incomplete;
    if (b[3] != letter) return TAnswerResult::WrongLetter;
    // 'A', 'H', address and letter, then status, data, check and end: 13 bytes for 'D'.
    const size_t whole = 4 + 1 + n + 2;
    if (b.size() < whole) return TAnswerResult::Incomplete;
    if (static_cast<std::uint8_t>(b[whole - 1]) != kFrameEnd) return TAnswerResult::NoEnd;
    // The sum runs from 'H' to the last data byte, without the leading 'A'.
    if (Checksum(b.substr(1, whole - 3)) != static_cast<std::uint8_t>(b[whole - 2])) return TAnswerResult::BadChecksum;
    // The fields are filled after the last test, so on any other result out keeps its old content.
    out.addressByte = static_cast<std::uint8_t>(b[2]);
    out.status = static_cast<std::uint8_t>(b[4]);
    out.data = std::string(b.substr(5, n));
    return TAnswerResult::Ok;
}

}  // namespace pumps::livny
