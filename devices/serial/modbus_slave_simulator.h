// A Modbus RTU slave on the far side of a pseudo-terminal: the connection
// and device server tests, the benchmark and a demo station open its slave
// side as the COM port. It answers as TModbusSlave does (reads of inputs,
// input and holding registers, writes to the holding registers, the slave
// id report), and can be scripted to answer with an exception code, to
// hear its own line (echo, optionally with one byte changed), to answer
// with a bad CRC or with only two bytes, or to keep silent.
//
// A request is the bytes that arrived before a 5 ms silence (a
// pseudo-terminal delivers a frame at once, whatever the baud rate).
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/modbus_slave.h"
#include "devices/serial/pty_device.h"

namespace serial {

class TModbusSlaveSimulator {
public:
    explicit TModbusSlaveSimulator(std::uint8_t address = 1);
    ~TModbusSlaveSimulator();
    TModbusSlaveSimulator(const TModbusSlaveSimulator&) = delete;
    TModbusSlaveSimulator& operator=(const TModbusSlaveSimulator&) = delete;

    const std::string& SlavePath() const { return device_.SlavePath(); }

    void SetInputRegister(std::uint16_t address, std::uint16_t value);
    void SetDiscreteInput(std::uint16_t address, bool on);
    void SetHoldingRegister(std::uint16_t address, std::uint16_t value);
    std::uint16_t HoldingRegister(std::uint16_t address);
    void SetSlaveIdReport(const TModbusSlaveIdReport& report);

    enum class Fault {
        None,
        Silent,         // no answer at all
        ExceptionCode,  // the exception code set below
        BadCrc,         // the answer's CRC with one bit flipped
        TwoBytes,       // only the address and function bytes
    };
    // The fault applies to the next count requests (-1: until changed).
    void SetFault(Fault fault, int count = -1, std::uint8_t exceptionCode = 2);
    // The line hears its own transmission: every request is written back
    // first, with the byte at corruptAt (>= 0) changed.
    void SetEcho(bool echo, int corruptAt = -1);

    // The raw bytes of every request, in order.
    std::vector<std::string> Requests();
    int RequestCount();

private:
    void Handle(const std::string& request);
    void Write(const std::string& bytes);

    serial::TPtyDevice device_;
    std::mutex lock_;
    TModbusSlave slave_;
    Fault fault_ = Fault::None;
    int faultCount_ = -1;
    std::uint8_t exceptionCode_ = 2;
    bool echo_ = false;
    int corruptAt_ = -1;
    std::vector<std::string> requests_;
};

}  // namespace serial
