// GC packets; see the header.
#include "devices/pumps/drivers/extended/gc/gc_frame.h"

#include "core/base/money/ucy.h"
#include "platform/rtl/format.h"

namespace pumps::gc {

// Builds request packets and takes answer packets apart, keeping no state between calls. A request
// takes its command from CommandFor and its money fields from PriceParams or OrderParams, and
// EncodePacket frames them. An answer goes through DecodePacket first, and IsAck, IsNak and
// ReadNumber then work on the data bytes it extracted. Values that do not fit a field raise
// EGcError, while a malformed answer is only reported through the result value.
std::uint8_t Lrc(std::string_view bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::uint8_t CommandFor(int nozzle, std::uint8_t command)
{
    if (nozzle != 2) return command;
    const bool shifted = command == 0x01 || command == 0x04 || command == 0x0B || (command >= 0x81 && command <= 0x89) || command == 0x8B;
    return shifted ? static_cast<std::uint8_t>(command + 0x40) : command;
}

std::string EncodePacket(int address, std::uint8_t command, const std::vector<std::uint8_t>& params)
{
    // With at most 250 parameters LEN is at most 252, so it fits its single byte.
    if (address < 0 || address > 255 || params.size() > 250)
        throw EGcError(rtl::Format("Адрес ТРК вне допустимых пределов: %d", {address}), -1);
    std::string out;
    out += static_cast<char>(kStx);
    out += static_cast<char>(address);
    out += static_cast<char>(params.size() + 2);
    out += static_cast<char>(command);
    for (std::uint8_t b : params) out += static_cast<char>(b);
    // The check byte goes last because Lrc runs over what out holds by then: STX, ID, LEN, command
    // and parameters.
    out += static_cast<char>(Lrc(out));
    return out;
}

std::string PacketText(std::string_view packet)
{
    if (packet.size() < 3) return {};
    const auto b = [&](size_t i) { return static_cast<int>(static_cast<std::uint8_t>(packet[i])); };
    const int len = b(2);
    std::string text = rtl::Format("STX:%.2x ID:%d LEN:%d", {b(0), b(1), len});
    if (len >= 2) {
        text += " DATA:";
        // LEN 2 gives i < 4, so one data byte is shown and the LRC is left out; the test on the
        // packet size stops the loop when fewer bytes came than LEN promises.
        for (size_t i = 3; i + 1 < packet.size() && i < size_t(2 + len); ++i) text += rtl::Format("%.2x ", {b(i)});
    } else {
        text += " ";
    }
    text += rtl::Format("LRC:%.2x", {b(packet.size() - 1)});
    return text;
}

TPacketResult DecodePacket(std::string_view packet, int address, std::vector<std::uint8_t>& data)
{
    data.clear();
    if (packet.size() < 3) return TPacketResult::Short;
    if (static_cast<std::uint8_t>(packet[0]) != kStx) return TPacketResult::BadStx;
    if (static_cast<std::uint8_t>(packet[1]) != address) return TPacketResult::ForeignId;
    const size_t len = static_cast<std::uint8_t>(packet[2]);
    // A LEN of 0 leaves no room for an LRC, and the LEN byte itself would be taken for it below. A
    // LEN of 1 passes with empty data.
    if (len < 1 || packet.size() != 3 + len) return TPacketResult::Short;
    if (Lrc(packet.substr(0, packet.size() - 1)) != static_cast<std::uint8_t>(packet.back())) return TPacketResult::BadLrc;
    for (size_t i = 3; i + 1 < packet.size(); ++i) data.push_back(static_cast<std::uint8_t>(packet[i]));
    return TPacketResult::Ok;
}

bool IsAck(const std::vector<std::uint8_t>& data)
{
    return data.size() == 1 && data[0] == kAck;
}

bool IsNak(const std::vector<std::uint8_t>& data)
{
    return data.size() == 1 && data[0] == kNak;
}

bool ReadNumber(const std::vector<std::uint8_t>& data, size_t count, std::uint32_t& value)
{
    if (data.size() < count) return false;
    value = 0;
    for (size_t i = count; i > 0; --i) value = (value << 8) | data[i - 1];
    return true;
}

int PriceDecimals(int d)
{
    switch (d) {
    case 1: return 1;
    case 2:
    case 4: return 2;
    case 3: return 3;
    default: return 0;
    }
}

int AmountDecimals(int d)
{
    switch (d) {
    case 2: return 1;
    case 3:
    case 4: return 2;
    default: return 0;
    }
}

std::int64_t ScaleMoney(rtl::Currency value, int wireDecimals)
{
    std::int64_t units = core::ucy::CurrencyToUnits(value);
    // With two system decimals 123.45 is 12345 units; one wire decimal makes the shift -1 and the
    // result 1234. At most one of the two loops runs.
    int shift = wireDecimals - core::ucy::CurrencyDecimals();
    for (; shift > 0; --shift) units *= 10;
    for (; shift < 0; ++shift) units /= 10;
    return units;
}

std::vector<std::uint8_t> PriceParams(rtl::Currency price, int decimalPoint)
{
    const std::int64_t v = ScaleMoney(price, PriceDecimals(decimalPoint));
    // The casts below would silently drop high bits. With two decimals 655.35 is the highest price
    // that fits.
    if (v < 0 || v > 0xFFFF) throw EGcError(rtl::Format("Цена %d не помещается в поле цены ТРК", {v}), -1);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

std::vector<std::uint8_t> OrderParams(rtl::Currency amount, int decimalPoint)
{
    const std::int64_t v = ScaleMoney(amount, AmountDecimals(decimalPoint));
    if (v < 0 || v > 0xFFFFFFFFLL) throw EGcError(rtl::Format("Сумма %d не помещается в поле заказа ТРК", {v}), -1);
    return {3, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace pumps::gc
