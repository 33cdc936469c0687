// A Modbus RTU slave without a line: register tables and the answer to one
// received frame. The simulators of the tests, the bench and the demo
// station put it behind a pseudo-terminal (TModbusSlaveSimulator, or a
// device's own far end) and make it a device by overriding the hooks: a
// read may first move the device on (a loading advances), a write may be
// refused with an exception code or change the device's state.
//
// Answered: functions 2 (discrete inputs), 3 (holding registers), 4 (input
// registers), 6 and 16 (writes to the holding registers) and 17 (the slave
// id report); any other function gets exception code 1, a malformed request
// exception code 3. A frame with a bad CRC or for another address gets no
// answer, as on a real line. Unset registers and inputs read as 0.
//
// It reuses the codec to check requests and seal answers; the codec's own
// tests pin literal bytes, so a fault mirrored on both sides cannot pass.
// Not locked: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devices/serial/modbus_pdu.h"

namespace serial {

class TModbusSlave {
public:
    explicit TModbusSlave(std::uint8_t address = 1) : address_(address) {}
    virtual ~TModbusSlave() = default;

    std::uint8_t Address() const { return address_; }

    void SetInputRegister(std::uint16_t address, std::uint16_t value) { inputRegisters_[address] = value; }
    void SetDiscreteInput(std::uint16_t address, bool on) { inputs_[address] = on; }
    void SetHoldingRegister(std::uint16_t address, std::uint16_t value) { holding_[address] = value; }
    std::uint16_t HoldingRegister(std::uint16_t address) const;
    void SetSlaveIdReport(const TModbusSlaveIdReport& report) { report_ = report; }

    // The answer PDU to a request PDU for this slave.
    TModbusPDU Answer(const TModbusPDU& request);
    // The answer frame to a received frame; empty for none (a bad CRC, a
    // short frame, another address).
    std::string AnswerFrame(const std::string& received);

protected:
    // Before a read of count registers from first (function 2, 3 or 4):
    // 0 to answer, else the exception code.
    virtual std::uint8_t BeforeRead(std::uint8_t function, std::uint16_t first, std::uint16_t count);
    // Before the values are stored from first: 0 to store them, else the
    // exception code (nothing stored).
    virtual std::uint8_t BeforeWrite(std::uint16_t first, const std::vector<std::uint16_t>& values);
    // After they were stored.
    virtual void AfterWrite(std::uint16_t first, const std::vector<std::uint16_t>& values);

private:
    std::uint8_t address_;
    std::map<std::uint16_t, std::uint16_t> inputRegisters_;
    std::map<std::uint16_t, std::uint16_t> holding_;
    std::map<std::uint16_t, bool> inputs_;
    TModbusSlaveIdReport report_;
};

}  // namespace serial
