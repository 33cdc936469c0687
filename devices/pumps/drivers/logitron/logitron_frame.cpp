// Logitron frames and records; see the header.
#include "devices/pumps/drivers/logitron/logitron_frame.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps::logitron {

namespace {

// XOR over the half-open range from..to, starting at 0. The caller picks the range: a request
// leaves out its leading EOT, while an answer counts its STX.
char Xor(const std::string& bytes, size_t from, size_t to)
{
    std::uint8_t x = 0;
    for (size_t i = from; i < to; ++i) x ^= static_cast<std::uint8_t>(bytes[i]);
    return static_cast<char>(x);
}

}  // namespace

std::string LgtRequest(int address, int counter, const std::string& command)
{
    // The check byte goes in last because it covers what stands before it, ETX included. Address 1
    // is sent as '0', address 2 as '1'.
    std::string frame;
    frame += kEot;
    frame += '0';
    frame += static_cast<char>('0' + address - 1);
    frame += kStx;
    frame += static_cast<char>('0' + counter);
    frame += command;
    frame += kEtx;
    frame += Xor(frame, 1, frame.size());
    return frame;
}

std::string LgtShow(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        // Unsigned first: where char is signed, a byte from 0x80 up would be negative and pass for
        // a control character.
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20) out += rtl::Format("<%.2x>", {int(b)});
        else out += c;
    }
    return out;
}

bool LgtAnswerComplete(const std::string& bytes)
{
    // The reader asks again after each byte. For an STX answer the ETX is therefore recognised one
    // byte late, once the check byte has followed it. An answer that starts with a wrong byte ends
    // here only at the size limit; before that the reader's time-out ends it.
    if (bytes.empty()) return false;
    if (bytes[0] == kAck || bytes[0] == kNak) return true;
    if (bytes[0] != kStx) return bytes.size() >= kMaxAnswerBytes;
    return (bytes.size() >= 3 && bytes[bytes.size() - 2] == kEtx) || bytes.size() >= kMaxAnswerBytes;
}

bool LgtDecodeAnswer(const std::string& bytes, TLgtAnswer& out, std::int32_t& code, std::string& error)
{
    // Cleared first, so a failed decode leaves no digit or record of an earlier answer behind.
    out = TLgtAnswer{};
    if (bytes.empty()) {
        code = kLgtErrNoAnswer;
        error = "Нет ответа";
        return false;
    }
    if (bytes[0] == kAck || bytes[0] == kNak) {
        out.bare = bytes[0];
        return true;
    }
    if (bytes[0] != kStx) {
        code = kLgtErrBadData;
        error = rtl::Format("Неверные данные: %s", {LgtShow(bytes)});
        return false;
    }
    // STX, the digit, ETX and the check at the least.
    if (bytes.size() < 4 || bytes[bytes.size() - 2] != kEtx) {
        code = kLgtErrNoAnswer;
        error = "Получен не весь ответ";
        return false;
    }
    if (Xor(bytes, 0, bytes.size() - 1) != bytes.back()) {
        code = kLgtErrCheck;
        error.clear();
        return false;
    }
    out.digit = static_cast<std::uint8_t>(bytes[1]) - '0';
    // Four bytes are not text: STX and digit in front, ETX and check behind. A 10-byte answer
    // holds a 6-character record.
    out.record = bytes.substr(2, bytes.size() - 4);
    return true;
}

// Out-of-range values are clamped without an error, as an extra digit or a minus sign would shift
// the fields behind it. Decimals 2, amount 1500, price 4599, kind 1 and product 3 give
// "O02001500459913@".
std::string LgtStartOrder(int decimals, std::int64_t amount, std::int64_t price, int kind, int product)
{
    if (amount > 999999) amount = 999999;
    if (amount < 0) amount = 0;
    if (price < 0) price = 0;
    return rtl::Format("%s0%.1d%.6d%.4d%.1d%.1d@", {"O", decimals, amount, price, kind, product});
}

std::string LgtField(const std::string& record, int from, int width)
{
    const size_t start = static_cast<size_t>(from - 1);
    // The size is compared before the subtraction, which would wrap for a record that ends before
    // the field. "D012" asked for 5 characters from position 3 has 2 and raises.
    const int found = record.size() > start ? static_cast<int>(std::min(record.size() - start, size_t(width))) : 0;
    if (found < width)
        throw rtl::EConvertError(rtl::Format("Field%d must be %d chars instead %d in [%s]", {from, width, found, record}));
    return record.substr(start, static_cast<size_t>(width));
}

namespace {

std::int64_t Digits(const std::string& record, int from, int width, bool reversed)
{
    const std::string field = LgtField(record, from, width);
    std::int64_t value = 0;
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = reversed ? field[field.size() - 1 - i] : field[i];
        // Digits alone are accepted: a blank or a sign raises instead of counting as zero. Read
        // reversed, "01230" becomes 3210.
        if (c < '0' || c > '9') {
            const std::string why = rtl::Format("'%s' is not a valid integer value", {field});
            throw rtl::EConvertError(rtl::Format("INTField%d of [%s] convert error: %s", {from, record, why}));
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::int64_t LgtIntField(const std::string& record, int from, int width)
{
    return Digits(record, from, width, false);
}

std::int64_t LgtReversedField(const std::string& record, int from, int width)
{
    return Digits(record, from, width, true);
}

std::int32_t LgtDeliveryMl(const std::string& record)
{
    return static_cast<std::int32_t>(LgtReversedField(record, 3, 5) * 10);
}

std::int32_t LgtEndMl(const std::string& record)
{
    return static_cast<std::int32_t>(LgtReversedField(record, 2, 5));
}

std::int64_t LgtTotalMl(const std::string& record)
{
    // Eight digits of litres reach 99999999000 ml, beyond 32 bits, hence the 64-bit result.
    return LgtIntField(record, 4, 8) * 1000;
}

std::array<int, 4> LgtProductCodes(const std::string& record)
{
    std::array<int, 4> codes{};
    // Index 0 holds nozzle 1, from position 3. A missing or non-digit code raises, so no partly
    // filled array is returned.
    for (int i = 0; i < 4; ++i) codes[static_cast<size_t>(i)] = static_cast<int>(LgtIntField(record, 3 + i, 1));
    return codes;
}

TLgtStatus LgtStatus(const std::string& record)
{
    TLgtStatus s;
    s.statusChar = LgtField(record, 2, 1)[0];
    s.mode = LgtField(record, 4, 1)[0];
    // Kept as the raw character, not as a number. The flag masks still work on digits: '3' is 0x33
    // and has both low bits set.
    s.flags = static_cast<std::uint8_t>(LgtField(record, 5, 1)[0]);
    return s;
}

}  // namespace pumps::logitron
