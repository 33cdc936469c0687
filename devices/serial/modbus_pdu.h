// Modbus master building blocks: the PDU (function byte and data, 16-bit
// fields big-endian, in a fixed buffer: an exchange allocates nothing), the
// register set a read fills, the errors of a connection, and the RTU frame
// codec (slave address, PDU, CRC-16/MODBUS low byte first). Pure: no port,
// no clock.
//
// RTU frame:
//   offset 0      1      slave address
//   offset 1      n      PDU (function code and data, n <= 253)
//   offset n + 1  2      CRC-16/MODBUS over address and PDU, low byte first
// Example: read input registers 0..1 of slave 1 is 01 04 00 00 00 02 71 CB.
//
// Answers are checked against their request before anything is taken from
// them: a read (functions 2, 3 and 4) by function, byte count and data
// length, so a short or lying answer never fills the set from bytes that
// are not there; a write (6 and 16) must echo the request's register and
// value or count; a slave id report (17) must carry as many bytes as its
// byte count says, at least the slave id and the run indicator. An answer
// with the function's high bit set is an exception answer and raises
// EModbusExceptionResponse.
//
// Examples (slave 1):
//   write 0x0010 to register 271        01 06 01 0F 00 10 B9 F9
//   write 0x3030 0x3132 from 304         01 10 01 30 00 02 04 30 30 31 32 66 61
//   report slave id                      01 11 C0 2C
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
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

// A request the protocol cannot carry (a write of no or too many
// registers), refused before anything goes on the line.
class EModbusInvalidArgumentError : public EModbusConnectionError {
public:
    using EModbusConnectionError::EModbusConnectionError;
};

constexpr std::uint8_t kModbusReadDiscreteInputs = 2;
constexpr std::uint8_t kModbusReadHoldingRegisters = 3;
constexpr std::uint8_t kModbusReadInputRegisters = 4;
constexpr std::uint8_t kModbusWriteSingleRegister = 6;
constexpr std::uint8_t kModbusWriteMultipleRegisters = 16;
constexpr std::uint8_t kModbusReportSlaveId = 17;
// The most registers one function 16 request writes.
constexpr std::uint16_t kModbusMaxWriteCount = 123;
// The most items a register set holds.
constexpr std::uint16_t kModbusMaxRegSetCount = 123;
constexpr std::size_t kModbusMaxPduSize = 253;
constexpr std::size_t kModbusMaxRtuFrame = 256;

// The data bytes of a PDU in a buffer of their own: a PDU is at most 256
// bytes with its function byte, so no exchange allocates for its request
// or its answer. The operations are the few of a byte vector the codec and
// the slaves use; growing past the buffer raises rtl::ERangeError.
class TPduBytes {
public:
    static constexpr std::size_t kCapacity = 255;

    TPduBytes() = default;
    TPduBytes(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
    TPduBytes& operator=(std::initializer_list<std::uint8_t> bytes)
    {
        assign(bytes.begin(), bytes.end());
        return *this;
    }
    TPduBytes& operator=(const std::vector<std::uint8_t>& bytes)
    {
        assign(bytes.begin(), bytes.end());
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* data() { return bytes_; }
    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t* begin() { return bytes_; }
    std::uint8_t* end() { return bytes_ + size_; }
    const std::uint8_t* begin() const { return bytes_; }
    const std::uint8_t* end() const { return bytes_ + size_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

    void clear() { size_ = 0; }
    void push_back(std::uint8_t b)
    {
        Room(1);
        bytes_[size_++] = b;
    }
    void assign(std::size_t n, std::uint8_t value)
    {
        size_ = 0;
        Room(n);
        for (std::size_t i = 0; i < n; ++i) bytes_[i] = value;
        size_ = n;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    void assign(It first, It last)
    {
        size_ = 0;
        insert(end(), first, last);
    }
    // Only at the end.
    template <class It>
    void insert(std::uint8_t* at, It first, It last)
    {
        (void)at;
        for (; first != last; ++first) push_back(static_cast<std::uint8_t>(*first));
    }
    std::vector<std::uint8_t> ToVector() const { return std::vector<std::uint8_t>(begin(), end()); }
    bool operator==(const TPduBytes& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }
    bool operator==(const std::vector<std::uint8_t>& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

private:
    void Room(std::size_t n) const;
    std::uint8_t bytes_[kCapacity] = {};
    std::size_t size_ = 0;
};

struct TModbusPDU {
    std::uint8_t Function = 0;
    TPduBytes Data;

    std::size_t Size() const { return 1 + Data.size(); }
    void AddWord(std::uint16_t value);
    std::uint16_t WordAt(std::size_t offset) const;  // raises past the end
    // Function and data as one byte string.
    std::vector<std::uint8_t> Bytes() const;
    // Read request of count items (registers or inputs) from first.
    static TModbusPDU ReadRequest(std::uint8_t function, std::uint16_t first, std::uint16_t count);
    static TModbusPDU WriteSingleRequest(std::uint16_t address, std::uint16_t value);
    static TModbusPDU ReportSlaveIdRequest();
};

class TModbusRegSet;
// Function 16 request of the set's registers; raises
// EModbusInvalidArgumentError for an empty set or one of more than 123.
TModbusPDU WriteMultipleRequest(const TModbusRegSet& set);

// Registers (or inputs, one per address with the value 0 or 1) of one read.
class TModbusRegSet {
public:
    void Clear();
    // Set before the count: the count is checked against it.
    void SetFirstReg(std::uint16_t first) { first_ = first; }
    // 1..123 items; the last register must stay within 65535. A set that
    // grows keeps its values, new ones are 0. Raises
    // EModbusInvalidArgumentError "Cant't set new reg count: Invalid value
    // (n)" or "Can't set reg count (n): Last reg number (m) exceeds 65535".
    void SetCount(std::uint16_t count);
    std::uint16_t FirstReg() const { return first_; }
    std::uint16_t Count() const { return static_cast<std::uint16_t>(values_.size()); }
    // Raises EModbusRegSetError "Can't get reg value: Register address (a)
    // is out of bounds (first..last)" for an address outside the set.
    std::uint16_t GetValueAt(std::int32_t address) const;
    void SetValueAt(std::int32_t address, std::uint16_t value);
    // By position in the set (0 .. Count - 1); raises EModbusRegSetError
    // "Can't get reg value: Register index (i) is out of bounds (count)" or
    // "Can't set reg value (v): Register index (i) is out of bounds (count)".
    std::uint16_t GetValue(std::int32_t index) const;
    void SetValue(std::int32_t index, std::uint16_t value);

private:
    std::size_t IndexOf(std::int32_t address, const char* what, std::int32_t value) const;
    std::uint16_t first_ = 0;
    std::vector<std::uint16_t> values_;
};

std::uint16_t ModbusCrc(const std::uint8_t* bytes, std::size_t length);

// The RTU frame of a request or answer.
std::vector<std::uint8_t> EncodeRtuFrame(std::uint8_t address, const TModbusPDU& pdu);
// The same into a frame buffer (no allocation); its length. A PDU that
// does not fit an RTU frame raises EModbusInvalidArgumentError.
std::size_t EncodeRtuFrame(std::uint8_t address, const TModbusPDU& pdu, std::uint8_t (&frame)[kModbusMaxRtuFrame]);

enum class TRtuDecode { Ok, Short, BadCrc, TooLong };
// Splits a received frame; the PDU is filled only for Ok. A frame needs an
// address, a function code and the CRC: fewer bytes are Short.
TRtuDecode DecodeRtuFrame(const std::uint8_t* bytes, std::size_t length, std::uint8_t& address, TModbusPDU& pdu);

// Fills the set from the answer to a read request made for it; raises
// EModbusExceptionResponse for an exception answer and EModbusConnectionError
// "Неверный ответ на запрос: <why>" for an answer that does not fit.
void ParseReadResponse(const TModbusPDU& request, const TModbusPDU& response, TModbusRegSet& set);

// Checks a write answer (function 6 or 16) against its request; raises as
// ParseReadResponse.
void ParseWriteResponse(const TModbusPDU& request, const TModbusPDU& response);

// A function 17 answer: the slave id byte, the run indicator (0x00 off,
// 0xFF on) and the device's additional data.
struct TModbusSlaveIdReport {
    std::uint8_t SlaveId = 0;
    std::uint8_t RunIndicator = 0;
    std::vector<std::uint8_t> Data;

    // count bytes of the additional data from position; raises
    // EModbusConnectionError past its end.
    std::vector<std::uint8_t> ReadData(std::size_t position, std::size_t count) const;
    // Two bytes from position, high byte first.
    std::uint16_t ReadWord(std::size_t position) const;
};

// Fills the report from a function 17 answer; raises as ParseReadResponse.
void ParseSlaveIdResponse(const TModbusPDU& response, TModbusSlaveIdReport& report);

// "01 04 00 00 00 02" (upper-case hex, blank-separated).
std::string HexBytes(const std::uint8_t* bytes, std::size_t length);

}  // namespace serial
