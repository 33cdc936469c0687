// The Schlumberger frame; see the header.
#include "devices/pumps/drivers/schlumberger/shb_frame.h"

namespace pumps::shb {

namespace {

// Decimal digits of value into out from position at, least significant
// first; false when it does not fit.
bool PutDigits(Nibbles& out, size_t at, std::int64_t value, int digits)
{
    // Writing 12345 into four digits stores 5 4 3 2 and leaves 1, so the result is false with the
    // digits already written. DoseRequest therefore works on its own copy.
    if (value < 0) return false;
    for (int i = 0; i < digits; ++i, value /= 10) out[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value % 10);
    return value == 0;
}

}  // namespace

// The high half is the complement of the low: 5 becomes A5 and 0 becomes F0.
std::uint8_t CodeNibble(std::uint8_t nibble)
{
    nibble &= 0x0F;
    return static_cast<std::uint8_t>((15 - nibble) * 16 + nibble);
}

// The nibble is set even when the halves do not match, so the result must be looked at first.
bool DecodeNibble(std::uint8_t byte, std::uint8_t& nibble)
{
    nibble = byte & 0x0F;
    return (byte >> 4) == 15 - nibble;
}

// Covers the coded bytes and ETX but not STX. For the status request E1 D2 0F F0 F0 the bytes add
// up to 930; ETX as 03 makes 933, or 0x3A5, and A5 is sent.
std::uint8_t CheckSum(const std::string& codedData)
{
    unsigned sum = kEtx;
    for (char c : codedData) sum += static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string EncodeFrame(const Nibbles& nibbles)
{
    std::string data;
    for (std::uint8_t n : nibbles) data += static_cast<char>(CodeNibble(n));
    return std::string(1, static_cast<char>(kStx)) + data + static_cast<char>(kEtx) + static_cast<char>(CheckSum(data));
}

// Leaves out empty on any failure. STX, ETX and a right check with no data between them is Ok with
// no nibbles, so callers must test the size. Bytes after the check are ignored.
TFrameResult DecodeFrame(const std::uint8_t* bytes, int count, Nibbles& out)
{
    out.clear();
    if (bytes == nullptr || count < 1 || bytes[0] != kStx) return TFrameResult::NoStx;
    int etx = -1;
    for (int i = 1; i < count; ++i) {
        if (bytes[i] == kEtx) {
            etx = i;
            break;
        }
    }
    if (etx < 0 || etx + 1 >= count) return TFrameResult::NoEtx;
    const std::string data(reinterpret_cast<const char*>(bytes + 1), static_cast<size_t>(etx - 1));
    for (char c : data) {
        std::uint8_t n = 0;
        if (!DecodeNibble(static_cast<std::uint8_t>(c), n)) {
            out.clear();
            return TFrameResult::Parity;
        }
        out.push_back(n);
    }
    if (CheckSum(data) != bytes[etx + 1]) {
        out.clear();
        return TFrameResult::BadCheck;
    }
    return TFrameResult::Ok;
}

Nibbles StatusRequest()
{
    return {1, 2, 0xF, 0, 0};
}

Nibbles StopRequest()
{
    return {3, 4, 0xF, 0, 0};
}

// Fills 57 nibbles at fixed places and writes to out only when every number fits, so a refusal
// leaves it unchanged.
bool DoseRequest(int nozzle, const std::array<std::int64_t, 4>& pricesMinor, std::int64_t volumeMl,
                 std::int64_t moneyMinor, Nibbles& out)
{
    if (nozzle < 1 || nozzle > 4) return false;
    Nibbles n(57, 0);
    n[0] = 3;
    n[1] = 1;
    n[2] = 0xF;
    if (nozzle <= 3) {
        n[7] = 5, n[8] = 2, n[9] = 5;
    } else {
        n[7] = 7, n[8] = 1, n[9] = 1, n[10] = 1, n[11] = 3;
    }
    std::array<std::int64_t, 4> prices = pricesMinor;
    // A price below 1 goes out as 1, so negatives are refused only for the volume and the money.
    for (auto& p : prices) p = p < 1 ? 1 : p;
    // Four digits carry a price up to 9999, six a volume or sum up to 999999. The fourth price
    // stands apart, at 46.
    if (!PutDigits(n, 13, prices[0], 4) || !PutDigits(n, 17, prices[1], 4) || !PutDigits(n, 21, prices[2], 4) ||
        !PutDigits(n, 46, prices[3], 4) || !PutDigits(n, 25, volumeMl, 6) || !PutDigits(n, 31, moneyMinor, 6))
        return false;
    n[37] = 1, n[38] = 2, n[39] = 3;
    n[40] = nozzle <= 3 ? 4 : 5;
    n[42] = static_cast<std::uint8_t>(nozzle);
    n[45] = 1;
    n[50] = nozzle <= 3 ? 1 : 4;
    n[52] = 1;
    out = n;
    return true;
}

// A code other than 2 or 3 still returns true with just the code filled in, and PollStep logs it.
bool ParseAnswer(const Nibbles& nibbles, TShbAnswer& out)
{
    out = TShbAnswer{};
    if (nibbles.size() < 4) return false;
    out.code = nibbles[0] * 16 + nibbles[1];
    if (out.code == 2) {
        if (nibbles.size() < 6) return false;
        out.status = nibbles[4];
        out.nozzle = nibbles[5];
    } else if (out.code == 3) {
        if (nibbles.size() < 8) return false;
        std::int32_t v = 0;
        // Nibble 7 is the highest digit: 5 4 3 2 1 from nibble 3 on reads as 12345 and gives
        // 123450 ml. A nibble above 9 refuses the message.
        for (int i = 7; i >= 3; --i) {
            if (nibbles[static_cast<size_t>(i)] > 9) return false;
            v = v * 10 + nibbles[static_cast<size_t>(i)];
        }
        out.volumeMl = v * 10;
    }
    return true;
}

std::string NibblesText(const Nibbles& nibbles)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t n : nibbles) {
        if (!out.empty()) out += ' ';
        out += kDigits[n & 0x0F];
    }
    return out;
}

}  // namespace pumps::shb
