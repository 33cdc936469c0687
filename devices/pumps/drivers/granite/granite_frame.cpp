// Granite request and answer bytes; see the header.
#include "devices/pumps/drivers/granite/granite_frame.h"

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/pump_types.h"
#include "devices/serial/nirt_frame.h"
#include "platform/rtl/format.h"

namespace pumps::granite {

const TGraniteModel kGranite11{"Гранит 1.1", 2400, false, 0x7F, false, false};
const TGraniteModel kGranite13{"Гранит 1.3", 4800, true, 0xFF, true, true};

namespace {

std::uint8_t Bcd(int value)
{
    return static_cast<std::uint8_t>((value % 10) | ((value / 10 % 10) << 4));
}

bool FromBcd(std::uint8_t b, int& value)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
    value = (b >> 4) * 10 + (b & 0x0F);
    return true;
}

std::string Sealed(const TGraniteModel& model, int address, int command, std::string data)
{
    data += static_cast<char>(CheckByte(model, reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(data.size())));
    return SimpleRequest(address, command) + data;
}

}  // namespace

std::uint8_t CheckByte(const TGraniteModel& model, const std::uint8_t* bytes, int count)
{
    std::uint8_t check = 0;
    if (model.crcCheck) {
        check = serial::CalcCRC8(bytes, count);
    } else {
        for (int i = 0; i < count; ++i) check = static_cast<std::uint8_t>(check + bytes[i]);
    }
    return static_cast<std::uint8_t>(check & model.checkMask);
}

int PumpCode(int address)
{
    if (address < 1 || address > 10) core::Raise(rtl::Exception("Bad pump number"));
    return address % 10;
}

std::string SimpleRequest(int address, int command)
{
    std::string out;
    out += static_cast<char>(0xD0 + PumpCode(address));
    out += static_cast<char>(command);
    return out;
}

std::string DoseRequest(const TGraniteModel& model, int address, std::int64_t ml)
{
    if (ml < 0 || ml > kMaxDoseFieldMl)
        core::Raise(core::EDriverError(rtl::Format("Доза вне допустимых пределов: %d", {ml}), core::kDrvErrBadData));
    const int litres = static_cast<int>(ml / 1000);
    const int tens = static_cast<int>(ml % 1000 / 10);
    std::string data;
    data += static_cast<char>(Bcd(litres % 100));
    data += static_cast<char>(Bcd(litres / 100));
    data += static_cast<char>(Bcd(tens));
    return Sealed(model, address, kCmdSetDose, data);
}

std::string PriceRequest(const TGraniteModel& model, int address, std::int64_t units)
{
    if (units < 0 || units > 9999)
        core::Raise(core::EDriverError(rtl::Format("Цена вне допустимых пределов: %d", {units}), core::kDrvErrBadData));
    const int u = static_cast<int>(units);
    std::string data;
    data += static_cast<char>(Bcd(u % 100));
    data += static_cast<char>(Bcd(u / 100));
    return Sealed(model, address, kCmdSetPrice, data);
}

bool DecodeAnswer(const TGraniteModel& model, const std::uint8_t* bytes, int count, int answerLength, TGraniteAnswer& out)
{
    if (count < answerLength + 1 || count < 1) return false;
    out = TGraniteAnswer{};
    out.status = bytes[0];
    if (answerLength == 0) return true;
    if (CheckByte(model, bytes, answerLength) != bytes[answerLength]) return false;
    if (answerLength < 4) return true;
    int low = 0;
    int high = 0;
    int tens = 0;
    if (!FromBcd(bytes[1], low) || !FromBcd(bytes[2], high) || !FromBcd(bytes[3], tens)) return false;
    out.hasVolume = true;
    out.volume = static_cast<std::int64_t>(high * 100 + low) * 1000 + tens * 10;
    return true;
}

std::int64_t OverflowDigits(std::int64_t reported)
{
    return reported / 100 * 100 + 100 - reported % 100;
}

std::int64_t FuelledVolume(bool fixedDose, std::int64_t dose, std::int64_t reported)
{
    if (!fixedDose) return reported;
    const std::int64_t fuelled = dose - reported;
    return fuelled < 0 ? dose : fuelled;
}

std::uint8_t DeviceState(std::uint8_t status)
{
    const bool running = status & kStRunning;
    const bool open = status & kStOpen;
    if (running) return open ? psOutput : psStarting;
    return open ? psPaused : psIdle;
}

}  // namespace pumps::granite
