// Nova frames; see the header.
#include "devices/pumps/drivers/extended/nova/nova_frame.h"

#include "core/base/money/ucy.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"
#include "platform/rtl/hex_digit.h"

namespace pumps::nova {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void PutHex(std::string& out, std::uint8_t b)
{
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// The highest price the 16-bit field carries, in whole currency units.
constexpr std::int64_t kMaxPriceUnits = 0xFFFF;

}  // namespace

std::uint8_t CheckOf(std::string_view chars)
{
    std::uint8_t x = 0;
    for (char c : chars) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string EncodeRequest(int address, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    if (address < 0 || address > 79 || data.size() > 100)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне допустимых пределов: %d", {address}), core::kDrvErrBadData));
    std::string out;
    out += kStart;
    out += static_cast<char>(address + 0x30);
    out += '0';
    PutHex(out, command);
    PutHex(out, static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) PutHex(out, b);
    // The byte after the data is always 0: a stale byte of an earlier,
    // longer request must never reach the pump.
    PutHex(out, 0);
    PutHex(out, CheckOf(out));
    out += kEnd;
    return out;
}

TAnswerResult DecodeAnswer(std::string_view frame, int address, TNovaAnswer& out)
{
    out = TNovaAnswer();
    if (frame.empty() || frame.front() != kStart) return TAnswerResult::NoStart;
    // "@", two characters, command, length and check as hex pairs, "#".
    if (frame.size() < 10 || frame.back() != kEnd) return TAnswerResult::Short;
    const std::string_view hex = frame.substr(3, frame.size() - 4);
    if (hex.size() % 2 != 0) return TAnswerResult::Short;
    std::vector<std::uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = rtl::HexDigitValue(hex[i]);
        const int lo = rtl::HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return TAnswerResult::BadHex;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (CheckOf(frame.substr(0, frame.size() - 3)) != bytes.back()) return TAnswerResult::BadCheck;
    out.addressChar = static_cast<std::uint8_t>(frame[2]);
    if (out.addressChar != address + 0x30) return TAnswerResult::ForeignAddress;
    out.command = bytes[0];
    out.length = bytes[1];
    out.data.assign(bytes.begin() + 2, bytes.end() - 1);
    return TAnswerResult::Ok;
}

bool ParseStatus(const std::vector<std::uint8_t>& data, std::vector<TNozzleRecord>& out)
{
    out.clear();
    size_t i = 0;
    while (i < data.size()) {
        TNozzleRecord r;
        r.flags = data[i++];
        if (r.flags & kFlagFueling) {
            if (i + 4 > data.size()) return false;
            std::uint32_t units = 0;
            for (int k = 0; k < 4; ++k) units = (units << 8) | data[i++];
            // Units of 10 ml; a count beyond the 32-bit ml field is no
            // volume a dispenser measured.
            if (units > 214748364u) return false;
            r.volumeMl = static_cast<std::int32_t>(units) * 10;
        }
        out.push_back(r);
    }
    return true;
}

bool ParseTotaliser(const std::vector<std::uint8_t>& data, std::int64_t& ml)
{
    if (data.size() < 6) return false;
    std::uint32_t litres = 0;
    for (int k = 1; k <= 4; ++k) litres = (litres << 8) | data[static_cast<size_t>(k)];
    ml = std::int64_t(litres) * 1000 + std::int64_t(data[5]) * 10;
    return true;
}

std::string ErrorText(std::uint8_t code)
{
    std::string text = rtl::Format("Ошибка \"%s\"", {std::string(1, static_cast<char>(code))});
    switch (code) {
    case 'A': return text + ": Команда недоступна";
    case 'B': return text + ": Не сходится контрольная сумма";
    case 'D': return text + ": Неправильный номер пистолета";
    case 'F': return text + ": Неверный формат команды";
    case 'N': return text + ": Попытка пуска ТРК при незаданной дозе";
    case 'O': return text + ": Попытка задать дозу во время отпуска";
    case 'P': return text + ": Попытка пуска при неснятом пистолете";
    case 'T': return text + ": Пистолет пассивен";
    case 'U': return text + ": Неизвестна команда";
    case 'Z': return text + ": Доза меньше допустимой";
    default: return text;
    }
}

std::uint16_t PriceUnits(rtl::Currency price, double multiplier)
{
    const rtl::Currency scaled = rtl::Currency::FromDouble(price.ToDouble() * multiplier);
    const std::int64_t units = core::ucy::CurrencyToUnits(scaled);
    if (units < 0 || units > kMaxPriceUnits)
        core::Raise(core::EDriverError(
            rtl::Format("Цена %s не помещается в поле цены ТРК (не более %d единиц)",
                        {rtl::CurrToStrF(scaled, rtl::FloatFormat::Fixed, core::ucy::CurrencyDecimals()), kMaxPriceUnits}),
            core::kDrvErrBadData));
    return static_cast<std::uint16_t>(units);
}

std::vector<std::uint8_t> PriceData(int nozzle, std::uint16_t units)
{
    return {static_cast<std::uint8_t>(nozzle), static_cast<std::uint8_t>(units >> 8), static_cast<std::uint8_t>(units)};
}

std::vector<std::uint8_t> DoseData(int nozzle, std::int64_t volumeMl)
{
    const auto units = static_cast<std::uint32_t>(volumeMl < 0 ? 0 : volumeMl / 10);
    return {static_cast<std::uint8_t>(nozzle), static_cast<std::uint8_t>(units >> 24), static_cast<std::uint8_t>(units >> 16),
            static_cast<std::uint8_t>(units >> 8), static_cast<std::uint8_t>(units)};
}

}  // namespace pumps::nova
