// The Shtrih frame; see the header.
#include "devices/pumps/drivers/shtrih/shtrih_frame.h"

#include "platform/rtl/format.h"

namespace pumps::shtrih {

namespace {

std::uint32_t Le(const std::uint8_t* bytes, int count)
{
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | bytes[i];
    return v;
}

}  // namespace

std::string EncodeRequest(std::uint8_t counter, std::uint8_t address, std::uint8_t command, std::uint8_t nozzle,
                          std::string_view data)
{
    std::string frame;
    frame += static_cast<char>(kStx);
    frame += static_cast<char>(counter);
    frame += static_cast<char>(address);
    frame += static_cast<char>(1 + 1 + data.size());
    frame += static_cast<char>(command);
    frame += static_cast<char>(nozzle);
    frame += data;
    std::uint8_t x = 0;
    for (size_t i = 1; i < frame.size(); ++i) x ^= static_cast<std::uint8_t>(frame[i]);
    frame += static_cast<char>(x);
    return frame;
}

std::string LittleEndian(std::uint64_t value, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

std::int64_t Hundredths(rtl::Currency value)
{
    const std::int64_t raw = value.Raw();
    std::int64_t q = raw / 100;
    const std::int64_t r = raw % 100;
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    else if (r < -50 || (r == -50 && (q & 1))) --q;
    return q;
}

std::string VolumeDoseData(std::int32_t doseMl, bool fullTank)
{
    return fullTank ? std::string(4, '\xFF') : LittleEndian(static_cast<std::uint32_t>(doseMl), 4);
}

std::string MoneyDoseData(std::int64_t hundredths)
{
    return LittleEndian(static_cast<std::uint64_t>(hundredths), 5);
}

std::string ParamsData(std::uint32_t param, std::int64_t priceHundredths)
{
    return LittleEndian(param, 3) + LittleEndian(static_cast<std::uint64_t>(priceHundredths), 3);
}

bool DecodeStatus(const std::uint8_t* bytes, int count, TShtrihStatus& out)
{
    if (bytes == nullptr || count < kStatusAnswerSize) return false;
    out.volumeMl = Le(bytes + 7, 4);
    out.param = Le(bytes + 25, 3);
    out.status = bytes[31];
    out.nozzleUp = (bytes[32] & 0x08) != 0;
    return true;
}

bool DecodeCounter(const std::uint8_t* bytes, int count, std::uint32_t& counterMl)
{
    if (bytes == nullptr || count < kCounterAnswerSize) return false;
    counterMl = Le(bytes + 7, 4);
    return true;
}

std::string Hex(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        out += rtl::Format("%.2X", {static_cast<int>(static_cast<std::uint8_t>(c))});
    }
    return out;
}

}  // namespace pumps::shtrih
