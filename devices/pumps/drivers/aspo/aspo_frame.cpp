// GASCOMM message bytes; see the header.
#include "devices/pumps/drivers/aspo/aspo_frame.h"

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::aspo {

namespace {

int Digits(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

void Refuse(const char* what, std::int64_t value)
{
    core::Raise(core::EDriverError(rtl::Format("%s вне допустимых пределов: %d", {std::string(what), value}), core::kDrvErrBadData));
}

void CheckNozzle(int nozzle)
{
    if (nozzle < 1 || nozzle > kNozzles) Refuse("Номер пистолета", nozzle);
}

bool CarriesBcd(std::uint8_t code)
{
    return code == kCodeVolumeFirst || code == kCodeMoneyFirst || code >= 0xE0 || CounterFirstNozzle(code) != 0 ||
           CounterSecondNozzle(code) != 0;
}

}  // namespace

std::uint8_t Bcd(int value)
{
    return static_cast<std::uint8_t>((value / 10 % 10) * 16 + value % 10);
}

bool FromBcd(std::uint8_t b, int& value)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
    value = Digits(b);
    return true;
}

std::string Encode(std::uint8_t start, const TAspoMessage& m)
{
    return std::string{static_cast<char>(start), static_cast<char>(m.code), static_cast<char>(m.b2), static_cast<char>(m.b3),
                       static_cast<char>(kEnd)};
}

TAspoMessage IdleMessage()
{
    return {kCodeIdle, 0, 0};
}

TAspoMessage ResetMessage()
{
    return {kCodeReset, 0, 0};
}

TAspoMessage AuthoriseMessage()
{
    return {kCodeAuthorise, 0, 0};
}

TAspoMessage DecimalsQuery()
{
    return {kCodeQuery, kDecimalsSelector, 0};
}

TAspoMessage DecimalsSet(std::uint8_t code)
{
    return {kCodeQuery, kDecimalsSelector, code};
}

TAspoMessage EnabledNozzles(std::uint8_t mask)
{
    return {kCodeQuery, kEnabledSelector, mask};
}

TAspoMessage CounterRequest(int nozzle)
{
    CheckNozzle(nozzle);
    return {kCodeCounterRequest, static_cast<std::uint8_t>(nozzle * 16), 0};
}

std::uint8_t NozzlePriceCode(int nozzle)
{
    static constexpr std::uint8_t kCodes[kNozzles] = {0x20, 0x60, 0x90, 0x10, 0xA0};
    return nozzle >= 1 && nozzle <= kNozzles ? kCodes[nozzle - 1] : 0;
}

TAspoMessage PriceMessage(int nozzle, std::int64_t hundredths)
{
    CheckNozzle(nozzle);
    if (hundredths < 0 || hundredths > kMaxPriceHundredths) Refuse("Цена", hundredths);
    const int v = static_cast<int>(hundredths);
    return {static_cast<std::uint8_t>(NozzlePriceCode(nozzle) | (v / 10000)), Bcd(v / 100 % 100), Bcd(v % 100)};
}

TAspoPair VolumePreset(std::int64_t ml)
{
    if (ml < 0 || ml > kMaxDoseMl) Refuse("Доза", ml);
    const int high = static_cast<int>(ml / 100000);
    return {TAspoMessage{kCodeVolumeFirst, Bcd(high), 0},
            TAspoMessage{static_cast<std::uint8_t>(0xE0 + high), Bcd(static_cast<int>(ml / 1000 % 100)), Bcd(static_cast<int>(ml / 10 % 100))}};
}

TAspoMessage UnlimitedPreset()
{
    return VolumePreset(kMaxDoseMl)[1];
}

TAspoPair MoneyPreset(std::int64_t units)
{
    if (units < 0 || units > kMaxMoneyUnits) Refuse("Сумма", units);
    const int v = static_cast<int>(units);
    return {TAspoMessage{kCodeMoneyFirst, Bcd(v / 10000), Bcd(v / 100 % 100)},
            TAspoMessage{static_cast<std::uint8_t>(0xF0 | (v / 10000)), Bcd(v / 100 % 100), Bcd(v % 100)}};
}

TAspoPair CounterSet(int nozzle, std::int64_t litres)
{
    CheckNozzle(nozzle);
    if (litres < 0 || litres > kMaxCounterLitres) Refuse("Счетчик", litres);
    const auto l = static_cast<int>(litres);
    return {TAspoMessage{static_cast<std::uint8_t>(0xAF + 2 * nozzle), Bcd(l / 1000000 % 100), Bcd(l / 10000 % 100)},
            TAspoMessage{static_cast<std::uint8_t>(0xB0 + 2 * nozzle), Bcd(l / 100 % 100), Bcd(l % 100)}};
}

int DecimalsCode(int decimals)
{
    switch (decimals) {
    case 0: return 0x02;
    case 1: return 0x12;
    case 2: return 0x22;
    case 3: return 0x33;
    default: return -1;
    }
}

std::int64_t PriceScale(int decimals)
{
    return decimals == 0 ? 100 : decimals == 1 ? 10 : 1;
}

bool DecodeAnswer(const std::uint8_t* bytes, int count, TAspoMessage& out)
{
    if (bytes == nullptr || count != kMessageSize) return false;
    if (bytes[0] != kStartRS || bytes[4] != kEnd) return false;
    TAspoMessage m{bytes[1], bytes[2], bytes[3]};
    int digits = 0;
    if (CarriesBcd(m.code) && (!FromBcd(m.b2, digits) || !FromBcd(m.b3, digits))) return false;
    out = m;
    return true;
}

int SelectedNozzle(const TAspoMessage& a)
{
    if (a.code != kCodeSelected) return 0;
    static constexpr const char* kNames[kNozzles] = {"92", "96", "99", "04", "05"};
    for (int n = 1; n <= kNozzles; ++n)
        if (a.b2 == static_cast<std::uint8_t>(kNames[n - 1][0]) && a.b3 == static_cast<std::uint8_t>(kNames[n - 1][1])) return n;
    return 0;
}

bool IsVolumeSecond(std::uint8_t code)
{
    return (code & 0xF0) == 0xE0;
}

bool IsMoneySecond(std::uint8_t code)
{
    return (code & 0xF0) == 0xF0;
}

int CounterFirstNozzle(std::uint8_t code)
{
    return code >= 0xB1 && code <= 0xB9 && (code & 1) ? (code - 0xAF) / 2 : 0;
}

int CounterSecondNozzle(std::uint8_t code)
{
    return code >= 0xB2 && code <= 0xBA && !(code & 1) ? (code - 0xB0) / 2 : 0;
}

std::int64_t ReportedVolume(const TAspoMessage& first, const TAspoMessage& second)
{
    return (Digits(first.b2) * 100LL + Digits(second.b2)) * 1000 + Digits(second.b3) * 10;
}

std::int64_t ReportedAmount(const TAspoMessage& first, const TAspoMessage& second)
{
    return Digits(first.b2) * 10000LL + Digits(first.b3) * 100 + Digits(second.b3);
}

std::int64_t ReportedCounter(const TAspoMessage& first, const TAspoMessage& second)
{
    return (Digits(first.b2) * 1000000LL + Digits(first.b3) * 10000LL + Digits(second.b2) * 100 + Digits(second.b3)) * 1000;
}

std::int64_t VolumeOfAmount(std::int64_t amount, std::int64_t unitPrice)
{
    if (unitPrice <= 0) return 0;
    return (amount * 100 * 2 + unitPrice) / (2 * unitPrice) * 10;
}

std::string MessageLog(int address, bool sent, const std::string& bytes)
{
    std::string text = rtl::Format("%d: ", {address}) + (sent ? ">> " : "<< ");
    text += bytes.size() > 0 && static_cast<std::uint8_t>(bytes[0]) == kStartRS ? "RS" : "GS";
    for (size_t i = 1; i < bytes.size() && i < kMessageSize; ++i)
        text += rtl::Format(" %.2X", {static_cast<int>(static_cast<std::uint8_t>(bytes[i]))});
    return text;
}

}  // namespace pumps::aspo
