// Modbus RTU slave on a pseudo-terminal; see modbus_slave_simulator.h.
#include "devices/station/tanks/modbus_slave_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "devices/station/tanks/modbus_pdu.h"

namespace devices {

TModbusSlaveSimulator::TModbusSlaveSimulator(std::uint8_t address) : address_(address)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        if (master_ >= 0) ::close(master_);
        throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = name;
    worker_ = std::thread([this] { Run(); });
}

TModbusSlaveSimulator::~TModbusSlaveSimulator()
{
    stop_ = true;
    worker_.join();
    ::close(master_);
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

void TModbusSlaveSimulator::Run()
{
    std::string pending;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // Silence after bytes ends a request; without bytes the wait only
        // bounds how late a stop is seen.
        const int ready = ::poll(&p, 1, pending.empty() ? 20 : 5);
        if (ready > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) pending.append(buffer, static_cast<size_t>(n));
            // A pty without an open slave reports hang-up: do not spin.
            else if (n <= 0) ::usleep(5000);
            continue;
        }
        if (ready > 0) ::usleep(5000);
        if (!pending.empty()) {
            Handle(pending);
            pending.clear();
        }
    }
}

void TModbusSlaveSimulator::Write(const std::string& bytes)
{
    size_t done = 0;
    for (int attempts = 0; done < bytes.size() && attempts < 100; ++attempts) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else ::usleep(1000);
    }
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

}  // namespace devices
