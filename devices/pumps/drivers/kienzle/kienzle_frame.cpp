// The Kienzle line codes; see the header.
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::kienzle {

namespace {

// Digits of value, most significant first, count of them.
std::string Digits(std::int64_t value, int count)
{
    std::string out(static_cast<size_t>(count), '\0');
    for (int i = count - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(value % 10);
        value /= 10;
    }
    return out;
}

std::int64_t Number(const std::string& nibbles, int from, int count)
{
    std::int64_t v = 0;
    for (int i = from; i < from + count; ++i) v = v * 10 + static_cast<std::uint8_t>(nibbles[static_cast<size_t>(i)]);
    return v;
}

int Nibble(const std::string& nibbles, size_t i)
{
    return i < nibbles.size() ? static_cast<std::uint8_t>(nibbles[i]) : -1;
}

void CheckPriceDigits(std::int64_t digits)
{
    if (digits < 0 || digits > 9999)
        core::EDriverError::Signal(core::kDrvErrBadData, "Цена %d вне диапазона дозатора", {digits});
}

}  // namespace

std::uint8_t EncodeNibble(std::uint8_t nibble)
{
    if (nibble > 15) return nibble;
    std::uint8_t b = 0;
    for (int i = 0; i < 4; ++i) {
        const int bit = (nibble >> (3 - i)) & 1;
        b |= static_cast<std::uint8_t>(bit << (2 * i));
        b |= static_cast<std::uint8_t>((bit ^ 1) << (2 * i + 1));
    }
    return b;
}

bool IsCode(std::uint8_t byte)
{
    for (int i = 0; i < 4; ++i) {
        if (((byte >> (2 * i)) & 1) == ((byte >> (2 * i + 1)) & 1)) return false;
    }
    return true;
}

std::uint8_t DecodeByte(std::uint8_t byte)
{
    if (!IsCode(byte)) return byte;
    std::uint8_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint8_t>(((byte >> (2 * i)) & 1) << (3 - i));
    return n;
}

std::string Encode(const std::string& nibbles)
{
    std::string out = nibbles;
    for (char& c : out) c = static_cast<char>(EncodeNibble(static_cast<std::uint8_t>(c)));
    return out;
}

std::string Decode(const std::string& bytes)
{
    std::string out = bytes;
    for (char& c : out) c = static_cast<char>(DecodeByte(static_cast<std::uint8_t>(c)));
    return out;
}

std::string HexDump(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (IsCode(b)) out += rtl::Format("%.2x ", {int{DecodeByte(b)}});
        else out += rtl::Format("[%.2x] ", {int{b}});
    }
    return out;
}

// ---- TS-Kienzle ----

const char* LinkErrorText(int code)
{
    switch (code) {
    case kLinkOk: return "Ошибок нет";
    case kLinkShort: return "Истекло время ожидания пакета";
    case kLinkNoAnswer: return "Нет ответа от запрашиваемого устройства";
    case kLinkDamaged: return "Получен поврежденный пакет";
    case kLinkWrong: return "Получен неверный пакет";
    default: return "Неизвестная ошибка";
    }
}

std::string TsStart()
{
    return std::string(1, '\0');
}

std::int64_t TsPriceDigits(rtl::Currency price)
{
    return price.Raw() * 100 / rtl::Currency::kScale;
}

std::string TsPreset(std::int32_t volumeMl, rtl::Currency price, bool flag)
{
    if (volumeMl < 0 || volumeMl > kMaxDoseMl)
        core::EDriverError::Signal(core::kDrvErrBadData, "Доза %d мл вне диапазона дозатора", {volumeMl});
    const std::int64_t p = TsPriceDigits(price);
    CheckPriceDigits(p);
    std::string out;
    out += '\x01';
    out += static_cast<char>(flag ? 8 : 0);
    out += Digits(volumeMl / 10, 5);
    out += Digits(p, 4);
    return out;
}

std::string TsTotaliserRequest(int nozzle)
{
    return std::string{'\x03', static_cast<char>((nozzle - 1) & 0x0F)};
}

std::string TsLastDoseRequest()
{
    return std::string(1, '\x04');
}

std::string TsStop()
{
    return std::string(1, '\x05');
}

std::string TsLight(bool on)
{
    return std::string{'\x06', static_cast<char>(on ? 1 : 0)};
}

int CheckDataFrame(const std::string& bytes, int expected)
{
    if (bytes.empty()) return kLinkShort;
    for (char c : bytes) {
        if (!IsCode(static_cast<std::uint8_t>(c))) return kLinkDamaged;
    }
    if (expected >= 0 && DecodeByte(static_cast<std::uint8_t>(bytes[0])) != expected) return kLinkWrong;
    return kLinkOk;
}

TTsStatus TsStatus(const std::string& nibbles)
{
    TTsStatus s;
    s.code = Nibble(nibbles, 0);
    s.nozzle = Nibble(nibbles, 1) + 1;
    s.nozzleUnchecked = Nibble(nibbles, 2) > 0;
    return s;
}

bool IsTsStatusCode(int code)
{
    return code == 0 || code == 8 || code == 9;
}

std::int32_t FillingVolumeMl(const std::string& nibbles)
{
    if (nibbles.size() < 6 || Nibble(nibbles, 0) != kTsFillingCode) return 0;
    for (int i = 1; i <= 5; ++i) {
        if (Nibble(nibbles, static_cast<size_t>(i)) > 9) return 0;
    }
    return static_cast<std::int32_t>(Number(nibbles, 1, 5) * 10);
}

int TsFillingNozzle(const std::string& nibbles)
{
    return Nibble(nibbles, 11) < 0 ? 0 : Nibble(nibbles, 11) % 15 + 1;
}

std::int64_t TotaliserMl(const std::string& nibbles)
{
    if (nibbles.size() < 11 || Nibble(nibbles, 0) != kTsTotaliserCode) return 0;
    for (int i = 1; i <= 10; ++i) {
        if (Nibble(nibbles, static_cast<size_t>(i)) > 9) return 0;
    }
    return Number(nibbles, 1, 10) * 10;
}

// ---- ER 3/2 M and Kienzle 112 ----

std::string ErAllow()
{
    return std::string(1, '\0');
}

std::string ErBlock()
{
    return std::string(1, '\x05');
}

std::string ErLastDoseRequest()
{
    return std::string(1, '\x04');
}

std::string ErCurrentDoseRequest()
{
    return std::string(1, '\x08');
}

std::string ErTotaliserRequest(int nozzle)
{
    return std::string{'\x03', static_cast<char>((nozzle - 1) & 0x0F)};
}

std::int64_t ErPriceDigits(rtl::Currency price, double multiplier)
{
    const std::int64_t p =
        rtl::RoundToInt64(static_cast<long double>(price.Raw()) * multiplier * 100 / rtl::Currency::kScale,
                          rtl::Rounding::HalfEven);
    CheckPriceDigits(p);
    return p;
}

std::string ErPreset(std::int32_t volumeMl, std::int64_t priceDigits)
{
    CheckPriceDigits(priceDigits);
    std::string out{'\x01', '\0'};
    out += Digits((volumeMl < 0 ? 0 : volumeMl / 10) % 100000, 5);
    out += Digits(priceDigits, 4);
    return out;
}

std::int64_t ErMoneyTenths(rtl::Currency amount, double multiplier)
{
    const std::int64_t raw = rtl::RoundToInt64(static_cast<long double>(amount.Raw()) * multiplier, rtl::Rounding::HalfEven);
    return rtl::RoundToInt64(static_cast<long double>(raw) * 10 / rtl::Currency::kScale, rtl::Rounding::HalfEven);
}

std::string ErMoneyPreset(std::int64_t amountTenths, std::int64_t priceDigits)
{
    CheckPriceDigits(priceDigits);
    if (amountTenths < 0 || amountTenths > 99999)
        core::EDriverError::Signal(core::kDrvErrBadData, "Сумма %d вне диапазона дозатора", {amountTenths});
    std::string out{'\x01', '\x04'};
    out += Digits(amountTenths, 5);
    out += Digits(priceDigits, 4);
    return out;
}

int ErFrameLength(std::uint8_t first)
{
    switch (DecodeByte(first)) {
    case 0: case 8: case 9: return 3;
    case 1: return 14;
    default: return 0;
    }
}

int ErExchangeCode(std::uint8_t first)
{
    switch (DecodeByte(first)) {
    case 0: return 4;
    case 1: return 52;
    case 8: return 20;
    case 9: return 36;
    default: return -1;
    }
}

int K112FrameLength(std::uint8_t first)
{
    if (first == kErDispenserAck) return 1;
    if (!IsCode(first)) return 0;
    switch (DecodeByte(first)) {
    case 0: case 8: case 9: case 11: return 3;
    case 1: return 14;
    case 3: return 12;
    case 4: return 7;
    default: return 0;
    }
}

int ErTotaliserNozzle(const std::string& nibbles)
{
    return Nibble(nibbles, 11) < 0 ? 0 : (Nibble(nibbles, 11) & 7) + 1;
}

std::int32_t CurrentDoseMl(const std::string& nibbles)
{
    if (nibbles.size() < 6 || Nibble(nibbles, 0) != 4) return 0;
    for (int i = 1; i <= 5; ++i) {
        if (Nibble(nibbles, static_cast<size_t>(i)) > 9) return 0;
    }
    return static_cast<std::int32_t>(Number(nibbles, 1, 5) * 10);
}

TRxScan Scan112(const std::string& bytes)
{
    TRxScan r;
    const size_t ack = bytes.rfind(static_cast<char>(kErDispenserAck));
    if (ack != std::string::npos) {
        r.kind = TRxScan::Ack;
        r.rest = bytes.substr(ack + 1);
        return r;
    }
    const size_t filler = bytes.rfind(static_cast<char>(kDispenserAck));
    if (filler == std::string::npos) return r;
    const std::string frame = bytes.substr(filler + 1);
    if (frame.empty()) {
        r.kind = TRxScan::NeedMore;
        return r;
    }
    const int length = K112FrameLength(static_cast<std::uint8_t>(frame[0]));
    if (length == 0) return r;
    if (static_cast<int>(frame.size()) < length) {
        r.kind = TRxScan::NeedMore;
        r.frame = frame;
        r.length = length;
        return r;
    }
    r.frame = frame.substr(0, static_cast<size_t>(length));
    r.kind = CheckDataFrame(r.frame, -1) == kLinkOk ? TRxScan::Frame : TRxScan::Damaged;
    return r;
}

}  // namespace pumps::kienzle
