// PK-Electronics bytes; see the header.
#include "devices/pumps/drivers/extended/pke/pke_frame.h"

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::pke {

std::uint8_t XorOf(std::string_view bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string EncodeRequest(std::uint8_t command, int address, int nozzle, const std::vector<std::uint8_t>& data)
{
    if (address < 1 || address > 16 || nozzle < 1 || nozzle > 16)
        core::Raise(core::EDriverError(rtl::Format("Недопустимый адрес ТРК или пистолета: %d.%d", {address, nozzle}), core::kDrvErrBadData));
    std::string out;
    out += static_cast<char>(command);
    out += static_cast<char>((address - 1) * 16 + (nozzle - 1));
    for (std::uint8_t b : data) out += static_cast<char>(b);
    out += static_cast<char>(XorOf(out));
    return out;
}

TAnswerResult DecodeAnswer(std::string_view answer, std::string_view request, std::vector<std::uint8_t>& data)
{
    data.clear();
    if (answer.empty()) return TAnswerResult::NoAnswer;
    if (answer.size() < 4) return TAnswerResult::Short;
    if (XorOf(answer.substr(0, answer.size() - 1)) != static_cast<std::uint8_t>(answer.back())) return TAnswerResult::BadCheck;
    if (request.size() < 2 || answer[0] != request[0]) return TAnswerResult::BadCommand;
    if (answer[1] != request[1]) return TAnswerResult::BadPump;
    for (size_t i = 2; i + 1 < answer.size(); ++i) data.push_back(static_cast<std::uint8_t>(answer[i]));
    return TAnswerResult::Ok;
}

std::array<TNozzleStatus, kNozzles> ParseStatus(const std::vector<std::uint8_t>& data)
{
    std::array<TNozzleStatus, kNozzles> out{};
    for (size_t n = 0; n < kNozzles; ++n) {
        const size_t at = n * kStatusBytes;
        if (at + kStatusBytes > data.size()) break;
        TNozzleStatus& s = out[n];
        const std::uint8_t b0 = data[at];
        const std::uint8_t b1 = data[at + 1];
        s.Present = true;
        s.Link = b0 & 0x80;
        s.Pult = b0 & 0x40;
        s.Pump = b0 & 0x20;
        s.Cal = b0 & 0x10;
        s.Block = b0 & 0x08;
        s.Start = b0 & 0x04;
        s.Pist = b0 & 0x02;
        s.Ready = b0 & 0x01;
        s.Lock = b1 & 0x01;
        s.Sum = b1 & 0x02;
        s.Vol = data[at + 2] << 16 | data[at + 3] << 8 | data[at + 4];
    }
    return out;
}

std::string Changes(const TNozzleStatus& a, const TNozzleStatus& b)
{
    std::string out;
    const auto add = [&out](const char* name, std::int64_t before, std::int64_t after) {
        if (before == after) return;
        if (!out.empty()) out += ", ";
        out += rtl::Format("%s=%d", {std::string(name), after});
    };
    add("Present", a.Present, b.Present);
    add("Link", a.Link, b.Link);
    add("Pult", a.Pult, b.Pult);
    add("Pump", a.Pump, b.Pump);
    add("Cal", a.Cal, b.Cal);
    add("Block", a.Block, b.Block);
    add("Start", a.Start, b.Start);
    add("Pist", a.Pist, b.Pist);
    add("Ready", a.Ready, b.Ready);
    add("Lock", a.Lock, b.Lock);
    add("Sum", a.Sum, b.Sum);
    add("Vol", a.Vol, b.Vol);
    return out;
}

std::vector<std::uint8_t> PriceData(std::int64_t units)
{
    if (units < 0 || units > 0xFFFF)
        core::Raise(core::EDriverError(rtl::Format("Цена %d не помещается в поле цены", {units}), core::kDrvErrBadData));
    return {static_cast<std::uint8_t>(units >> 8), static_cast<std::uint8_t>(units)};
}

std::vector<std::uint8_t> StartData(std::int64_t volumeMl, std::int64_t amount)
{
    if (volumeMl < 0 || volumeMl > 0xFFFFFF || amount < 0 || amount > 0xFFFFFF)
        core::Raise(core::EDriverError(rtl::Format("Доза %d мл или сумма %d не помещается в поле запуска", {volumeMl, amount}), core::kDrvErrBadData));
    return {static_cast<std::uint8_t>(volumeMl >> 16), static_cast<std::uint8_t>(volumeMl >> 8), static_cast<std::uint8_t>(volumeMl),
            static_cast<std::uint8_t>(amount >> 16),   static_cast<std::uint8_t>(amount >> 8),   static_cast<std::uint8_t>(amount)};
}

std::string ResultText(int code, bool start)
{
    switch (code) {
    case 0: return "OK";
    case 1: return start ? "Ошибка в канале связи ТРК-концентратор" : "Ошибка в канале связи ТРК-Концентратор";
    case 2: return "Нет ответа от ТРК";
    case 3: return "Ошибка СС (связь с концентратором)";
    case 4:
        if (start) return "ТРК находится в \"ручном\" режиме";
        break;
    case 5:
        if (start) return "ТРК находится в работе";
        break;
    default: break;
    }
    return (start ? "Ошибка запуска №" : "Ошибка останова №") + std::to_string(code);
}

}  // namespace pumps::pke
