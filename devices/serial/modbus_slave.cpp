// Modbus RTU slave register tables and answers; see modbus_slave.h.
#include "devices/serial/modbus_slave.h"

namespace serial {

namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalValue = 3;

TModbusPDU Exception(std::uint8_t function, std::uint8_t code)
{
    TModbusPDU answer;
    answer.Function = static_cast<std::uint8_t>(function | 0x80);
    answer.Data = {code};
    return answer;
}

std::uint16_t Word(const TPduBytes& data, std::size_t offset)
{
    return static_cast<std::uint16_t>(data[offset] << 8 | data[offset + 1]);
}

}  // namespace

std::uint16_t TModbusSlave::HoldingRegister(std::uint16_t address) const
{
    const auto it = holding_.find(address);
    return it == holding_.end() ? 0 : it->second;
}

std::uint8_t TModbusSlave::BeforeRead(std::uint8_t, std::uint16_t, std::uint16_t)
{
    return 0;
}

std::uint8_t TModbusSlave::BeforeWrite(std::uint16_t, const std::vector<std::uint16_t>&)
{
    return 0;
}

void TModbusSlave::AfterWrite(std::uint16_t, const std::vector<std::uint16_t>&)
{
}

TModbusPDU TModbusSlave::Answer(const TModbusPDU& request)
{
    const std::uint8_t f = request.Function;
    const auto& d = request.Data;
    TModbusPDU answer;
    answer.Function = f;
    switch (f) {
    case kModbusReadDiscreteInputs:
    case kModbusReadHoldingRegisters:
    case kModbusReadInputRegisters: {
        if (d.size() != 4) return Exception(f, kIllegalValue);
        const std::uint16_t first = Word(d, 0);
        const std::uint16_t count = Word(d, 2);
        const bool registers = f != kModbusReadDiscreteInputs;
        if (count == 0 || count > (registers ? 125 : 2000)) return Exception(f, kIllegalValue);
        if (const std::uint8_t code = BeforeRead(f, first, count)) return Exception(f, code);
        if (registers) {
            const auto& table = f == kModbusReadHoldingRegisters ? holding_ : inputRegisters_;
            answer.Data.push_back(static_cast<std::uint8_t>(count * 2));
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto it = table.find(static_cast<std::uint16_t>(first + i));
                answer.AddWord(it == table.end() ? 0 : it->second);
            }
        } else {
            answer.Data.assign(1 + (count + 7) / 8, 0);
            answer.Data[0] = static_cast<std::uint8_t>((count + 7) / 8);
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto it = inputs_.find(static_cast<std::uint16_t>(first + i));
                if (it != inputs_.end() && it->second) answer.Data[1 + i / 8] |= std::uint8_t(1 << (i % 8));
            }
        }
        return answer;
    }
    case kModbusWriteSingleRegister:
    case kModbusWriteMultipleRegisters: {
        std::uint16_t first = 0;
        std::vector<std::uint16_t> values;
        if (f == kModbusWriteSingleRegister) {
            if (d.size() != 4) return Exception(f, kIllegalValue);
            first = Word(d, 0);
            values.push_back(Word(d, 2));
        } else {
            if (d.size() < 5) return Exception(f, kIllegalValue);
            first = Word(d, 0);
            const std::uint16_t count = Word(d, 2);
            if (count == 0 || count > kModbusMaxWriteCount || d[4] != count * 2 || d.size() != 5u + count * 2u)
                return Exception(f, kIllegalValue);
            for (std::uint16_t i = 0; i < count; ++i) values.push_back(Word(d, 5 + 2 * i));
        }
        if (const std::uint8_t code = BeforeWrite(first, values)) return Exception(f, code);
        for (std::size_t i = 0; i < values.size(); ++i) holding_[static_cast<std::uint16_t>(first + i)] = values[i];
        AfterWrite(first, values);
        answer.Data.assign(d.begin(), d.begin() + 4);
        return answer;
    }
    case kModbusReportSlaveId:
        if (!d.empty()) return Exception(f, kIllegalValue);
        answer.Data.push_back(static_cast<std::uint8_t>(2 + report_.Data.size()));
        answer.Data.push_back(report_.SlaveId);
        answer.Data.push_back(report_.RunIndicator);
        answer.Data.insert(answer.Data.end(), report_.Data.begin(), report_.Data.end());
        return answer;
    default:
        return Exception(f, kIllegalFunction);
    }
}

std::string TModbusSlave::AnswerFrame(const std::string& received)
{
    std::uint8_t address = 0;
    TModbusPDU request;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(received.data());
    if (DecodeRtuFrame(bytes, received.size(), address, request) != TRtuDecode::Ok || address != address_) return {};
    const std::vector<std::uint8_t> frame = EncodeRtuFrame(address_, Answer(request));
    return std::string(frame.begin(), frame.end());
}

}  // namespace serial
