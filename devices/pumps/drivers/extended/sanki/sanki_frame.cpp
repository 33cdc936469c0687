// SANKI frames and texts; see the header.
#include "devices/pumps/drivers/extended/sanki/sanki_frame.h"

#include "core/checksums/crc16.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::sanki {

namespace {

// count decimal digits from text[from]; -1 when any is not a digit or the
// text is short.
std::int64_t Digits(std::string_view text, size_t from, size_t count)
{
    // Checked once for the whole field, so the loop needs no bounds test. Callers can read fields
    // at fixed offsets from a text of any length and look for -1 afterwards.
    if (text.size() < from + count) return -1;
    std::int64_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// Writes the value in exactly width digits with leading zeros. The texts have no separators, so
// one digit too many would shift all that follows; with width 4, 45 gives "0045" and 10000 raises.
std::string Fixed(std::int64_t value, int width, const char* what)
{
    std::int64_t top = 1;
    for (int i = 0; i < width; ++i) top *= 10;
    if (value < 0 || value >= top)
        core::Raise(core::EDriverError(rtl::Format("%s %d не помещается в %d цифр", {what, value, width}), core::kDrvErrBadData));
    std::string digits(static_cast<size_t>(width), '0');
    // Filled from the right, taking the lowest digit first; positions not reached by the number
    // get 0.
    for (int i = width - 1; i >= 0; --i) {
        digits[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return digits;
}

// Builds the 13 characters of a dose: letter, nozzle, code, six digits of value, four of price. In
// "A1P1297974550" the value 129797 means 1297970 ml and the price is 4550. The nozzle has to be a
// single digit, hence the limit of 9.
std::string DoseText(char letter, int nozzle, std::uint8_t code, std::int64_t value, std::int64_t price)
{
    if (nozzle < 1 || nozzle > 9)
        core::Raise(core::EDriverError(rtl::Format("Недопустимый номер пистолета: %d", {nozzle}), core::kDrvErrBadData));
    std::string text(1, letter);
    text += static_cast<char>('0' + nozzle);
    text += static_cast<char>(code);
    text += Fixed(value, 6, letter == 'A' ? "Объем" : "Сумма");
    text += Fixed(price, 4, "Цена");
    return text;
}

}  // namespace

std::uint16_t FrameCrc(std::string_view addressAndText)
{
    const std::uint16_t crc = core::UpdateCRC16Arc(addressAndText.data(), static_cast<std::int64_t>(addressAndText.size()), 0);
    // Sent low byte first, 0x0310 would appear as 10 03. The substitutes are the bitwise
    // complements. Encoding and decoding both use this function, so a received CRC is compared in
    // its replaced form.
    if (crc == 0x0310) return 0xFCEF;
    if (crc == 0x0210) return 0xFDEF;
    return crc;
}

std::string EncodeFrame(int address, std::string_view text)
{
    // The top address gives 79 + 0x30 = 0x7F, so the address character stays within seven bits.
    if (address < 0 || address > 79)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне допустимых пределов: %d", {address}), core::kDrvErrBadData));
    std::string body(1, static_cast<char>(address + 0x30));
    body += text;
    const std::uint16_t crc = FrameCrc(body);
    std::string out;
    out += static_cast<char>(kDle);
    out += static_cast<char>(kStx);
    out += body;
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    out += static_cast<char>(kDle);
    out += static_cast<char>(kEtx);
    return out;
}

TFrameResult DecodeFrame(std::string_view frame, std::string& text)
{
    // Cleared before the checks, so a refused frame leaves no text of an earlier one behind.
    text.clear();
    if (frame.empty() || static_cast<std::uint8_t>(frame[0]) != kDle) return TFrameResult::NoDle;
    if (frame.size() < 2 || static_cast<std::uint8_t>(frame[1]) != kStx) return TFrameResult::NoStx;
    // DLE STX, the address, the CRC and DLE ETX at the least.
    if (frame.size() < 7 || static_cast<std::uint8_t>(frame[frame.size() - 2]) != kDle ||
        static_cast<std::uint8_t>(frame.back()) != kEtx)
        return TFrameResult::NoEnd;
    // Six bytes are not body: two in front, and the CRC with DLE ETX behind. An 8-byte frame thus
    // has a body of two, the address and one character of text.
    const std::string_view body = frame.substr(2, frame.size() - 6);
    const auto lo = static_cast<std::uint8_t>(frame[frame.size() - 4]);
    const auto hi = static_cast<std::uint8_t>(frame[frame.size() - 3]);
    if (FrameCrc(body) != (hi << 8 | lo)) return TFrameResult::BadCrc;
    text.assign(body.substr(1));
    return TFrameResult::Ok;
}

// Fills out from the record's letter onward. out.nozzle is set last, so it is above 0 only in an
// accepted record; after a refusal other fields may already be filled and should not be used.
bool ParseRecord(std::string_view text, TSankiRecord& out, std::string& error)
{
    out = TSankiRecord();
    error.clear();
    // An empty text becomes letter 0 and is refused by the default branch.
    const char letter = text.empty() ? 0 : text[0];
    out.letter = letter;
    std::int64_t nozzle = -1;
    switch (letter) {
    case 'S':
        // May be -1 here; the range check after the switch refuses it.
        nozzle = Digits(text, 1, 1);
        if (text.size() < 3) {
            error = "Считаны некорректные данные";
            return false;
        }
        out.status = text[2];
        if (out.status < '0' || out.status > '7') {
            error = rtl::Format("Получено неизвестное значение статуса: %.2x", {static_cast<int>(static_cast<std::uint8_t>(out.status))});
            return false;
        }
        break;
    case 'A':
    case 'T': {
        // These records carry no status of their own, so the letter supplies it and DeriveSide can
        // treat all records alike.
        out.status = letter == 'A' ? '5' : '6';
        const std::int64_t number = Digits(text, 1, 2);
        nozzle = Digits(text, 3, 1);
        const std::int64_t volume = Digits(text, 4, 6);
        const std::int64_t amount = Digits(text, 10, 6);
        // An A record has no price field; 0 lets it pass the common check. "T0510020000009104550"
        // reads as number 05, nozzle 1, 20000 ml, amount 910, price 4550.
        const std::int64_t price = letter == 'T' ? Digits(text, 16, 4) : 0;
        if (number < 0 || volume < 0 || amount < 0 || price < 0) {
            error = "Считаны некорректные данные";
            return false;
        }
        out.number = static_cast<int>(number);
        out.volumeMl = static_cast<std::int32_t>(volume * 10);
        out.amount = amount;
        out.price = price;
        break;
    }
    default:
        error = rtl::Format("Неизвестный код ответа на запрос статуса: %.2x", {static_cast<int>(static_cast<std::uint8_t>(letter))});
        return false;
    }
    if (nozzle < 1 || nozzle > kNozzles) {
        error = rtl::Format("Принят недопустимый номер пистолета: %d", {nozzle});
        return false;
    }
    out.nozzle = static_cast<int>(nozzle);
    return true;
}

bool ParseTotal(std::string_view text, std::int64_t& ml)
{
    // Skips the letter and the nozzle digit. Ten digits times 10 need more than 32 bits, hence
    // int64. ml is left untouched on failure.
    const std::int64_t units = Digits(text, 2, 10);
    if (units < 0) return false;
    ml = units * 10;
    return true;
}

std::string VolumeDoseText(int nozzle, std::uint8_t code, std::int64_t volumeMl, std::int64_t price)
{
    // 12345 ml goes out as 001234; the division drops the last 5 ml, so the pump is never asked
    // for more than was ordered.
    return DoseText('A', nozzle, code, volumeMl / 10, price);
}

std::string AmountDoseText(int nozzle, std::uint8_t code, std::int64_t amount, std::int64_t price)
{
    return DoseText('B', nozzle, code, amount, price);
}

// Goes through the nozzles in order and lets stronger states replace weaker ones. With '3' on
// nozzle 1, '5' on 2 and '6' on 3, the result is nozzle 3 with '6'.
TSideState DeriveSide(const std::array<TSankiRecord, kNozzles>& records, const std::array<int, kNozzles>& sides, int side)
{
    TSideState s;
    for (int n = 1; n <= kNozzles; ++n) {
        const auto i = static_cast<size_t>(n - 1);
        if (sides[i] != side) continue;
        const TSankiRecord& r = records[i];
        switch (r.status) {
        case '3':
            // Only an idle side takes a '3', so the first raised nozzle is kept when several are
            // up.
            if (s.status == '1') s = {'3', n, r.number, 0};
            break;
        case '4':
            // Replaces a '3' found earlier and is not replaced by one found later, so '4' goes
            // before '3' whatever the nozzle order.
            if (s.status == '1' || s.status == '3') s = {'4', n, r.number, 0};
            break;
        case '5':
        case '6': s = {r.status, n, r.number, r.volumeMl}; break;
        default: break;
        }
    }
    return s;
}

}  // namespace pumps::sanki
