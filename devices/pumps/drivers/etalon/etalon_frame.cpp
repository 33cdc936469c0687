// Etalon frame bytes; see the header.
#include "devices/pumps/drivers/etalon/etalon_frame.h"

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::etalon {

namespace {

std::uint8_t Bcd(std::int64_t v)
{
    return static_cast<std::uint8_t>((v / 10 % 10) * 16 + v % 10);
}

bool Digits(const std::uint8_t* bytes, int count, std::int64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9) return false;
        value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    }
    return true;
}

[[noreturn]] void Refuse(const char* what, std::int64_t value)
{
    core::Raise(core::EDriverError(rtl::Format("%s вне допустимых пределов: %d", {std::string(what), value}), core::kDrvErrBadData));
}

std::string Head(int address, int nozzle)
{
    if (address < 0 || address > 15) Refuse("Адрес", address);
    if (nozzle < 0 || nozzle > 7) Refuse("Номер пистолета", nozzle);
    return std::string(1, static_cast<char>((address << 4) | nozzle));
}

std::string Two(std::int64_t fourDigits)
{
    return std::string{static_cast<char>(Bcd(fourDigits / 100)), static_cast<char>(Bcd(fourDigits % 100))};
}

}  // namespace

std::string Frame(int address, int nozzle, int kind, const std::string& data)
{
    std::string body = Head(address, nozzle) + static_cast<char>(kind) + data;
    std::uint8_t sum = 0;
    for (char c : body) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    body += static_cast<char>(sum);
    for (char& c : body)
        if (static_cast<std::uint8_t>(c) == kEnd) c = static_cast<char>(kEscape);
    return body + static_cast<char>(kEnd);
}

std::string StatusRequest(int address)
{
    return Head(address, 0) + static_cast<char>(kKindStatus) + static_cast<char>(kEnd);
}

std::string Command(int address, int nozzle, int command)
{
    return Frame(address, nozzle, kKindCommand, std::string(1, static_cast<char>(command)));
}

std::string Query(int address, int nozzle, int query)
{
    return Frame(address, nozzle, kKindQuery, std::string(1, static_cast<char>(query)));
}

bool PriceFits(std::int64_t hundredths)
{
    return hundredths >= 100 && hundredths <= 9999;
}

std::string PriceFrame(int address, int nozzle, std::int64_t hundredths)
{
    if (!PriceFits(hundredths)) Refuse("Цена", hundredths);
    return Frame(address, nozzle, kKindPrice, Two(hundredths));
}

std::string DoseFrame(int address, int nozzle, std::int64_t ml)
{
    if (ml < kMinDoseMl || ml > 9999999) Refuse("Доза", ml);
    return Frame(address, nozzle, kKindDose, Two(ml / 1000));
}

std::string MoneyFrame(int address, int nozzle, std::int64_t units)
{
    if (units < 1 || units > 9999) Refuse("Сумма", units);
    return Frame(address, nozzle, kKindMoney, Two(units));
}

std::string PresetFrame(int address, int nozzle, std::int64_t hundredths, std::int64_t ml)
{
    if (!PriceFits(hundredths)) Refuse("Цена", hundredths);
    if (ml < kMinDoseMl || ml > kMaxDoseMl) Refuse("Доза", ml);
    const std::int64_t tens = ml / 10;
    std::string data = Two(hundredths);
    data += static_cast<char>(Bcd(tens / 10000));
    data += static_cast<char>(Bcd(tens / 100));
    data += static_cast<char>(Bcd(tens));
    return Frame(address, nozzle, kKindPreset, data);
}

bool DecodeStatus(const std::uint8_t* b, int count, TEtalonStatus& out)
{
    if (b == nullptr || count < 8 || b[count - 1] != kEnd) return false;
    TEtalonStatus s;
    s.byte1 = b[1];
    s.nozzle = b[1] & 0x07;
    s.nozzleUp = b[1] & 0x10;
    s.flags = b[2];
    s.error = b[3];
    if (b[4] == 0xFF && b[5] == 0xDB && b[6] == 0x3F) {
        s.marker = true;
        s.nozzleUp = true;
    } else {
        std::int64_t hundredths = 0;
        if (!Digits(b + 4, 3, hundredths)) return false;
        s.volume = hundredths * 10;
    }
    out = s;
    return true;
}

bool DecodeCounter(const std::uint8_t* b, int count, std::int64_t& ml)
{
    if (b == nullptr || count < 7 || b[count - 1] != kEnd) return false;
    std::int64_t tens = 0;
    if (!Digits(b + 1, 5, tens)) return false;
    ml = tens * 10;
    return true;
}

int DecodeVersion(const std::uint8_t* b, int count)
{
    if (b == nullptr || count < 3 || b[count - 1] != kEnd) return 0;
    return b[1] == 1 ? 1 : b[1] == 4 ? 2 : 0;
}

int DeriveStatus(const TEtalonStatus& s, std::int64_t volume, std::int64_t dose, int previous)
{
    const std::uint8_t f = s.flags;
    if (s.error != 0) return 0x80;
    if ((f & 0x04) && volume == 0) return 4;
    if ((f & (0x08 | 0x10)) && !(f & 0x01)) return 16;
    if (f & 0x20) return (volume > dose + kFinishSlackMl || volume < dose - kFinishSlackMl) ? 2 : 32;
    if (s.byte1 <= 4 && f == 0) return 0;
    if (f & 0x01) return 1;
    return previous;
}

}  // namespace pumps::etalon
