// Modbus master building blocks: the PDU (function byte and data, 16-bit
// fields big-endian), the register set a read fills, the errors of a
// connection, and the RTU frame codec (slave address, PDU, CRC-16/MODBUS low
// byte first). Pure: no port, no clock.
//
// RTU frame:
//   offset 0      1      slave address
//   offset 1      n      PDU (function code and data, n <= 253)
//   offset n + 1  2      CRC-16/MODBUS over address and PDU, low byte first
// Example: read input registers 0..1 of slave 1 is 01 04 00 00 00 02 71 CB.
//
// Read answers (functions 2 and 4) are checked against their request: the
// function, the byte count and the data length must agree before a single
// register is taken, so a short or lying answer never fills the set from
// bytes that are not there. An answer with the function's high bit set is
// an exception answer and raises EModbusExceptionResponse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"

namespace serial {

// Base of every Modbus connection error.
class EModbusConnectionError : public core::EDriverError {
public:
    using EDriverError::EDriverError;
};

// A fault of the link itself (time-out, short frame, CRC, echo); the only
// error a connection retries.
class EModbusLinkError : public EModbusConnectionError {
public:
    using EModbusConnectionError::EModbusConnectionError;
};

// The slave answered with an exception code.
class EModbusExceptionResponse : public EModbusConnectionError {
public:
    EModbusExceptionResponse(std::uint8_t function, std::uint8_t exceptionCode);
    std::uint8_t Function() const { return function_; }
    std::uint8_t ExceptionCode() const { return exceptionCode_; }

private:
    std::uint8_t function_;
    std::uint8_t exceptionCode_;
};

// A register address outside a register set.
class EModbusRegSetError : public EModbusConnectionError {
public:
    using EModbusConnectionError::EModbusConnectionError;
};

constexpr std::uint8_t kModbusReadDiscreteInputs = 2;
constexpr std::uint8_t kModbusReadHoldingRegisters = 3;
constexpr std::uint8_t kModbusReadInputRegisters = 4;
constexpr std::size_t kModbusMaxPduSize = 253;
constexpr std::size_t kModbusMaxRtuFrame = 256;

struct TModbusPDU {
    std::uint8_t Function = 0;
    std::vector<std::uint8_t> Data;

    std::size_t Size() const { return 1 + Data.size(); }
    void AddWord(std::uint16_t value);
    std::uint16_t WordAt(std::size_t offset) const;  // raises past the end
    // Function and data as one byte string.
    std::vector<std::uint8_t> Bytes() const;
    // Read request of count items (registers or inputs) from first.
    static TModbusPDU ReadRequest(std::uint8_t function, std::uint16_t first, std::uint16_t count);
};

// Registers (or inputs, one per address with the value 0 or 1) of one read.
class TModbusRegSet {
public:
    void Clear();
    void SetFirstReg(std::uint16_t first) { first_ = first; }
    // 1..125 registers or 1..2000 inputs are what a read may ask for.
    void SetCount(std::uint16_t count);
    std::uint16_t FirstReg() const { return first_; }
    std::uint16_t Count() const { return static_cast<std::uint16_t>(values_.size()); }
    // Raises EModbusRegSetError for an address outside the set.
    std::uint16_t GetValueAt(std::int32_t address) const;
    void SetValueAt(std::int32_t address, std::uint16_t value);

private:
    std::size_t IndexOf(std::int32_t address) const;
    std::uint16_t first_ = 0;
    std::vector<std::uint16_t> values_;
};

std::uint16_t ModbusCrc(const std::uint8_t* bytes, std::size_t length);

// The RTU frame of a request or answer.
std::vector<std::uint8_t> EncodeRtuFrame(std::uint8_t address, const TModbusPDU& pdu);

enum class TRtuDecode { Ok, Short, BadCrc, TooLong };
// Splits a received frame; the PDU is filled only for Ok. A frame needs an
// address, a function code and the CRC: fewer bytes are Short.
TRtuDecode DecodeRtuFrame(const std::uint8_t* bytes, std::size_t length, std::uint8_t& address, TModbusPDU& pdu);

// Fills the set from the answer to a read request made for it; raises
// EModbusExceptionResponse for an exception answer and EModbusConnectionError
// "Неверный ответ на запрос: <why>" for an answer that does not fit.
void ParseReadResponse(const TModbusPDU& request, const TModbusPDU& response, TModbusRegSet& set);

// "01 04 00 00 00 02" (upper-case hex, blank-separated).
std::string HexBytes(const std::uint8_t* bytes, std::size_t length);

}  // namespace serial
