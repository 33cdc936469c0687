// Modbus PDU, register set and RTU codec; see modbus_pdu.h.
#include "devices/serial/modbus_pdu.h"

#include "platform/rtl/format.h"

#include "core/checksums/crc16.h"

#include <algorithm>
#include <cstdio>

namespace serial {

namespace {

[[noreturn]] void BadAnswer(const std::string& why)
{
    throw EModbusConnectionError("Неверный ответ на запрос: " + why, core::kDrvErrBadData);
}

}  // namespace

EModbusExceptionResponse::EModbusExceptionResponse(std::uint8_t function, std::uint8_t exceptionCode)
    : EModbusConnectionError(rtl::Format("Не удалось выполнить запрос %.2x. Код ошибки: %.2x",
                                         {unsigned(function), unsigned(exceptionCode)}),
                             core::kDrvErrBadData),
      function_(function),
      exceptionCode_(exceptionCode)
{
}

void TModbusPDU::AddWord(std::uint16_t value)
{
    Data.push_back(static_cast<std::uint8_t>(value >> 8));
    Data.push_back(static_cast<std::uint8_t>(value));
}

std::uint16_t TModbusPDU::WordAt(std::size_t offset) const
{
    if (offset + 2 > Data.size()) BadAnswer("нет поля в смещении " + std::to_string(offset));
    return static_cast<std::uint16_t>(Data[offset] << 8 | Data[offset + 1]);
}

std::vector<std::uint8_t> TModbusPDU::Bytes() const
{
    std::vector<std::uint8_t> out;
    out.reserve(Size());
    out.push_back(Function);
    out.insert(out.end(), Data.begin(), Data.end());
    return out;
}

TModbusPDU TModbusPDU::ReadRequest(std::uint8_t function, std::uint16_t first, std::uint16_t count)
{
    TModbusPDU pdu;
    pdu.Function = function;
    pdu.AddWord(first);
    pdu.AddWord(count);
    return pdu;
}

TModbusPDU TModbusPDU::WriteSingleRequest(std::uint16_t address, std::uint16_t value)
{
    TModbusPDU pdu;
    pdu.Function = kModbusWriteSingleRegister;
    pdu.AddWord(address);
    pdu.AddWord(value);
    return pdu;
}

TModbusPDU TModbusPDU::ReportSlaveIdRequest()
{
    TModbusPDU pdu;
    pdu.Function = kModbusReportSlaveId;
    return pdu;
}

TModbusPDU WriteMultipleRequest(const TModbusRegSet& set)
{
    if (set.Count() == 0 || set.Count() > kModbusMaxWriteCount)
        throw EModbusInvalidArgumentError("Недопустимое число регистров для записи: " + std::to_string(set.Count()),
                                          core::kDrvErrBadData);
    TModbusPDU pdu;
    pdu.Function = kModbusWriteMultipleRegisters;
    pdu.AddWord(set.FirstReg());
    pdu.AddWord(set.Count());
    pdu.Data.push_back(static_cast<std::uint8_t>(set.Count() * 2));
    for (std::int32_t i = 0; i < set.Count(); ++i) pdu.AddWord(set.GetValue(i));
    return pdu;
}

void TModbusRegSet::Clear()
{
    first_ = 0;
    values_.clear();
}

void TModbusRegSet::SetCount(std::uint16_t count)
{
    if (count < 1 || count > kModbusMaxRegSetCount)
        throw EModbusInvalidArgumentError(rtl::Format("Cant't set new reg count: Invalid value (%d)", {count}),
                                          core::kDrvErrBadData);
    const std::int32_t last = std::int32_t(first_) + count - 1;
    if (last > 0xFFFF)
        throw EModbusInvalidArgumentError(
            rtl::Format("Can't set reg count (%d): Last reg number (%d) exceeds 65535", {count, last}),
            core::kDrvErrBadData);
    // A set that grows keeps its values where they were.
    values_.resize(count, 0);
}

std::size_t TModbusRegSet::IndexOf(std::int32_t address, const char* what, std::int32_t value) const
{
    const std::int32_t last = std::int32_t(first_) + std::int32_t(values_.size()) - 1;
    if (address < first_ || address > last) {
        const std::string head =
            what == nullptr ? "Can't get reg value: " : rtl::Format("Can't set reg value (%d): ", {value});
        throw EModbusRegSetError(
            head + rtl::Format("Register address (%d) is out of bounds (%d..%d)", {address, int(first_), last}),
            core::kDrvErrBadData);
    }
    return static_cast<std::size_t>(address - first_);
}

std::uint16_t TModbusRegSet::GetValueAt(std::int32_t address) const
{
    return values_[IndexOf(address, nullptr, 0)];
}

void TModbusRegSet::SetValueAt(std::int32_t address, std::uint16_t value)
{
    values_[IndexOf(address, "set", value)] = value;
}

std::uint16_t TModbusRegSet::GetValue(std::int32_t index) const
{
    if (index < 0 || index >= std::int32_t(values_.size()))
        throw EModbusRegSetError(rtl::Format("Can't get reg value: Register index (%d) is out of bounds (%d)",
                                             {index, int(values_.size())}),
                                 core::kDrvErrBadData);
    return values_[static_cast<std::size_t>(index)];
}

void TModbusRegSet::SetValue(std::int32_t index, std::uint16_t value)
{
    if (index < 0 || index >= std::int32_t(values_.size()))
        throw EModbusRegSetError(rtl::Format("Can't set reg value (%d): Register index (%d) is out of bounds (%d)",
                                             {int(value), index, int(values_.size())}),
                                 core::kDrvErrBadData);
    values_[static_cast<std::size_t>(index)] = value;
}

std::uint16_t ModbusCrc(const std::uint8_t* bytes, std::size_t length)
{
    return core::UpdateCRC16Arc(bytes, static_cast<std::int64_t>(length), 0xFFFF);
}

void TPduBytes::Room(std::size_t n) const
{
    if (n > kCapacity - size_)
        throw rtl::ERangeError("Длина PDU Modbus больше " + std::to_string(kCapacity + 1) + " байт");
}

std::size_t EncodeRtuFrame(std::uint8_t address, const TModbusPDU& pdu, std::uint8_t (&frame)[kModbusMaxRtuFrame])
{
    if (pdu.Size() + 3 > kModbusMaxRtuFrame)
        throw EModbusInvalidArgumentError("Запрос длиннее кадра Modbus RTU", core::kDrvErrBadData);
    std::size_t n = 0;
    frame[n++] = address;
    frame[n++] = pdu.Function;
    for (std::uint8_t b : pdu.Data) frame[n++] = b;
    const std::uint16_t crc = ModbusCrc(frame, n);
    frame[n++] = static_cast<std::uint8_t>(crc);
    frame[n++] = static_cast<std::uint8_t>(crc >> 8);
    return n;
}

std::vector<std::uint8_t> EncodeRtuFrame(std::uint8_t address, const TModbusPDU& pdu)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(pdu.Size() + 3);
    frame.push_back(address);
    frame.push_back(pdu.Function);
    frame.insert(frame.end(), pdu.Data.begin(), pdu.Data.end());
    const std::uint16_t crc = ModbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

TRtuDecode DecodeRtuFrame(const std::uint8_t* bytes, std::size_t length, std::uint8_t& address, TModbusPDU& pdu)
{
    if (length < 3) return TRtuDecode::Short;
    if (length > kModbusMaxRtuFrame) return TRtuDecode::TooLong;
    const std::uint16_t sent = static_cast<std::uint16_t>(bytes[length - 2] | bytes[length - 1] << 8);
    if (sent != ModbusCrc(bytes, length - 2)) return TRtuDecode::BadCrc;
    // An address and a CRC that fits it, but no function code: what would
    // be the function is the CRC's first byte, and the data would end
    // before it begins.
    if (length < 4) return TRtuDecode::Short;
    address = bytes[0];
    pdu.Function = bytes[1];
    pdu.Data.assign(bytes + 2, bytes + length - 2);
    return TRtuDecode::Ok;
}

namespace {

// An exception answer raises its code; an answer of another function is
// no answer to this request.
void CheckFunction(std::uint8_t function, const TModbusPDU& response)
{
    if (response.Function == (function | 0x80)) {
        if (response.Data.size() != 1) BadAnswer("исключительный ответ без кода");
        throw EModbusExceptionResponse(function, response.Data[0]);
    }
    if (response.Function != function)
        BadAnswer("функция " + std::to_string(response.Function) + " вместо " + std::to_string(function));
}

}  // namespace

void ParseReadResponse(const TModbusPDU& request, const TModbusPDU& response, TModbusRegSet& set)
{
    CheckFunction(request.Function, response);
    const std::uint16_t first = request.WordAt(0);
    const std::uint16_t count = request.WordAt(2);
    const bool registers = request.Function == kModbusReadInputRegisters ||
                           request.Function == kModbusReadHoldingRegisters;
    const std::size_t expected = registers ? std::size_t(count) * 2 : (std::size_t(count) + 7) / 8;
    if (response.Data.empty() || response.Data[0] != expected || response.Data.size() != expected + 1)
        BadAnswer("ожидалось " + std::to_string(expected) + " байт данных");
    set.SetFirstReg(first);
    set.SetCount(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* d = response.Data.data() + 1;
        const std::uint16_t value = registers ? static_cast<std::uint16_t>(d[2 * i] << 8 | d[2 * i + 1])
                                              : static_cast<std::uint16_t>((d[i / 8] >> (i % 8)) & 1);
        set.SetValueAt(first + i, value);
    }
}

void ParseWriteResponse(const TModbusPDU& request, const TModbusPDU& response)
{
    CheckFunction(request.Function, response);
    // Function 6 echoes the register and the value, function 16 the first
    // register and the count: the request's first four data bytes.
    if (response.Data.size() != 4 || request.Data.size() < 4 ||
        !std::equal(response.Data.begin(), response.Data.end(), request.Data.begin()))
        BadAnswer("ответ не повторяет запрос записи");
}

std::vector<std::uint8_t> TModbusSlaveIdReport::ReadData(std::size_t position, std::size_t count) const
{
    if (position > Data.size() || count > Data.size() - position)
        BadAnswer("в отчёте нет байт " + std::to_string(position) + ".." + std::to_string(position + count - 1));
    return std::vector<std::uint8_t>(Data.begin() + std::ptrdiff_t(position),
                                     Data.begin() + std::ptrdiff_t(position + count));
}

std::uint16_t TModbusSlaveIdReport::ReadWord(std::size_t position) const
{
    const auto bytes = ReadData(position, 2);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

void ParseSlaveIdResponse(const TModbusPDU& response, TModbusSlaveIdReport& report)
{
    CheckFunction(kModbusReportSlaveId, response);
    const auto& d = response.Data;
    if (d.empty() || d[0] != d.size() - 1) BadAnswer("число байт отчёта не совпадает с полученным");
    if (d.size() < 3) BadAnswer("в отчёте нет идентификатора и признака работы");
    report.SlaveId = d[1];
    report.RunIndicator = d[2];
    report.Data.assign(d.begin() + 3, d.end());
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t length)
{
    std::string out;
    char buffer[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(buffer, sizeof buffer, i ? " %02X" : "%02X", bytes[i]);
        out += buffer;
    }
    return out;
}

}  // namespace serial
