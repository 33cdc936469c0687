// Modbus RTU slave on a pseudo-terminal; see modbus_slave_simulator.h.
#include "devices/serial/modbus_slave_simulator.h"

#include "devices/serial/modbus_pdu.h"

namespace serial {

TModbusSlaveSimulator::TModbusSlaveSimulator(std::uint8_t address) : address_(address)
{
    device_.Start([this](const std::string& request) { Handle(request); });
}

TModbusSlaveSimulator::~TModbusSlaveSimulator()
{
    device_.Stop();
}

void TModbusSlaveSimulator::SetInputRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    registers_[address] = value;
}

void TModbusSlaveSimulator::SetDiscreteInput(std::uint16_t address, bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    inputs_[address] = on;
}

void TModbusSlaveSimulator::SetFault(Fault fault, int count, std::uint8_t exceptionCode)
{
    std::lock_guard<std::mutex> guard(lock_);
    fault_ = fault;
    faultCount_ = count;
    exceptionCode_ = exceptionCode;
}

void TModbusSlaveSimulator::SetEcho(bool echo, int corruptAt)
{
    std::lock_guard<std::mutex> guard(lock_);
    echo_ = echo;
    corruptAt_ = corruptAt;
}

std::vector<std::string> TModbusSlaveSimulator::Requests()
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

int TModbusSlaveSimulator::RequestCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(requests_.size());
}

void TModbusSlaveSimulator::Write(const std::string& bytes)
{
    device_.Write(bytes.data(), bytes.size());
}

void TModbusSlaveSimulator::Handle(const std::string& request)
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(request);
    if (echo_) {
        std::string echo = request;
        if (corruptAt_ >= 0 && corruptAt_ < int(echo.size())) echo[size_t(corruptAt_)] ^= 0x5A;
        Write(echo);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.data());
    std::uint8_t address = 0;
    TModbusPDU pdu;
    if (DecodeRtuFrame(bytes, request.size(), address, pdu) != TRtuDecode::Ok || address != address_) return;

    Fault fault = Fault::None;
    if (faultCount_ != 0) {
        fault = fault_;
        if (faultCount_ > 0) --faultCount_;
    }
    if (fault == Fault::Silent) return;

    TModbusPDU answer;
    answer.Function = pdu.Function;
    const bool known = pdu.Data.size() == 4 &&
                       (pdu.Function == kModbusReadInputRegisters || pdu.Function == kModbusReadDiscreteInputs);
    if (fault == Fault::ExceptionCode || !known) {
        answer.Function = static_cast<std::uint8_t>(pdu.Function | 0x80);
        answer.Data = {fault == Fault::ExceptionCode ? exceptionCode_ : std::uint8_t(1)};
    } else {
        const std::uint16_t first = pdu.WordAt(0);
        const std::uint16_t count = pdu.WordAt(2);
        if (pdu.Function == kModbusReadInputRegisters) {
            answer.Data.push_back(static_cast<std::uint8_t>(count * 2));
            for (std::uint16_t i = 0; i < count; ++i) {
                const auto it = registers_.find(static_cast<std::uint16_t>(first + i));
                answer.AddWord(it == registers_.end() ? 0 : it->second);
            }
        } else {
            answer.Data.assign(1 + (count + 7) / 8, 0);
            answer.Data[0] = static_cast<std::uint8_t>((count + 7) / 8);
            for (std::uint16_t i = 0; i < count; ++i) {
                const auto it = inputs_.find(static_cast<std::uint16_t>(first + i));
                if (it != inputs_.end() && it->second) answer.Data[1 + i / 8] |= std::uint8_t(1 << (i % 8));
            }
        }
    }
    std::vector<std::uint8_t> frame = EncodeRtuFrame(address_, answer);
    if (fault == Fault::BadCrc) frame.back() ^= 0x01;
    if (fault == Fault::TwoBytes) frame.resize(2);
    Write(std::string(frame.begin(), frame.end()));
}

}  // namespace serial
