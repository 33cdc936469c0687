// Modbus RTU slave on a pseudo-terminal; see modbus_slave_simulator.h.
#include "devices/serial/modbus_slave_simulator.h"

#include "devices/serial/modbus_pdu.h"

namespace serial {

TModbusSlaveSimulator::TModbusSlaveSimulator(std::uint8_t address) : slave_(address)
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
    slave_.SetInputRegister(address, value);
}

void TModbusSlaveSimulator::SetDiscreteInput(std::uint16_t address, bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    slave_.SetDiscreteInput(address, on);
}

void TModbusSlaveSimulator::SetHoldingRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    slave_.SetHoldingRegister(address, value);
}

std::uint16_t TModbusSlaveSimulator::HoldingRegister(std::uint16_t address)
{
    std::lock_guard<std::mutex> guard(lock_);
    return slave_.HoldingRegister(address);
}

void TModbusSlaveSimulator::SetSlaveIdReport(const TModbusSlaveIdReport& report)
{
    std::lock_guard<std::mutex> guard(lock_);
    slave_.SetSlaveIdReport(report);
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
    if (DecodeRtuFrame(bytes, request.size(), address, pdu) != TRtuDecode::Ok || address != slave_.Address()) return;

    Fault fault = Fault::None;
    if (faultCount_ != 0) {
        fault = fault_;
        if (faultCount_ > 0) --faultCount_;
    }
    if (fault == Fault::Silent) return;

    TModbusPDU answer;
    if (fault == Fault::ExceptionCode) {
        answer.Function = static_cast<std::uint8_t>(pdu.Function | 0x80);
        answer.Data = {exceptionCode_};
    } else {
        answer = slave_.Answer(pdu);
    }
    std::vector<std::uint8_t> frame = EncodeRtuFrame(slave_.Address(), answer);
    if (fault == Fault::BadCrc) frame.back() ^= 0x01;
    if (fault == Fault::TwoBytes) frame.resize(2);
    Write(std::string(frame.begin(), frame.end()));
}

}  // namespace serial
