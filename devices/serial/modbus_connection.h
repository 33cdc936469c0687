// The Modbus master connection and its RTU transport on a serial channel.
//
// TModbusConnection builds the requests (reads, writes of one or several
// registers, the slave id report), checks their answers and holds the
// connection lock; the transport sends and receives. TModbusSerialConnection is the RTU transport: slave address in
// front of every request, CRC-16/MODBUS behind it, the inter-frame gap and
// the inter-character time-out, RTS for the RS-485 direction when the port
// does not switch it itself, the echo check on lines that hear their own
// transmission, and retries of link errors.
//
// One exchange (Transact), under the port's access lock:
//   wait the inter-frame gap since the last activity (1 ms checks)
//   [RTS up, busy 1.5 ms] write [echo check] [RTS down, busy 3 ms]
//   first byte within the answer time-out, then bytes each within twice the
//   inter-character time-out until silence, CRC check
// Link errors (EModbusLinkError) are retried Retries times; exception
// answers and everything else reach the caller at once.
//
// What a reader must know before changing this:
//  1. The busy waits run on the monotonic clock (core/base/hpdelay.h): the
//     system's millisecond sleep overshoots a 1.5 ms RTS settle.
//  2. RTS is dropped after the write whatever happened (a collision
//     included), or the RS-485 driver would hold the line.
//  3. An answer must carry the request's slave address: on a shared line
//     another slave's answer has a good CRC of its own, and taken as ours
//     it would fill the set with that slave's registers. It is a link error
//     ("Ответ от другого адреса"), retried like a bad CRC.
//  4. An answer longer than 256 bytes (the largest RTU frame) is a link
//     error, so a chattering line cannot grow the buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <initializer_list>
#include <string_view>

#include "devices/serial/modbus_pdu.h"
#include "platform/rtl/format.h"

namespace core {
class TComChannel;
}

namespace serial {

class TModbusConnection : public core::TNirtDriver {
public:
    std::string DriverName() const override { return "Modbus"; }

    // One request without an answer, and one exchange.
    virtual void SendRequest(const TModbusPDU& request) = 0;
    virtual void Transact(const TModbusPDU& request, TModbusPDU& response) = 0;
    virtual std::string GetLogTag() const { return "MBC"; }
    virtual void Log(int level, const std::string& text) const;
    // Formats and logs when the log level takes the line; a format that
    // fails writes "Logf(<format>) error: \"<message>\"" at level 1 instead
    // of raising.
    void LogFmt(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const;
    // The connection lock: a caller keeps the connection for a sequence of
    // exchanges. Nested Lock calls need as many Unlock calls.
    virtual void Lock();
    virtual void Unlock();

    // Function 4, 3 and 2 into the set, for its first register and count
    // (set by the caller).
    void ReadInputRegisters(TModbusRegSet& set);
    void ReadHoldingRegisters(TModbusRegSet& set);
    void ReadDiscreteInputs(TModbusRegSet& set);
    // Function 6 and function 16 (the set's registers); the answer must
    // echo the request.
    void WriteSingleRegister(std::uint16_t address, std::uint16_t value);
    void WriteMultipleRegisters(const TModbusRegSet& set);
    // Function 17.
    void ReportSlaveId(TModbusSlaveIdReport& report);

    // One exchange: notes the function, runs Transact and raises
    // EModbusExceptionResponse for an exception answer after noting it.
    void Execute(const TModbusPDU& request, TModbusPDU& response);
    // What the last Execute met.
    std::uint8_t LastFunction() const { return lastFunction_; }
    bool ExceptionReceived() const { return exceptionReceived_; }
    std::uint8_t LastExceptionCode() const { return lastExceptionCode_; }

private:
    void Read(std::uint8_t function, TModbusRegSet& set);
    void Write(const TModbusPDU& request);
    std::recursive_mutex lock_;
    std::uint8_t lastFunction_ = 0;
    bool exceptionReceived_ = false;
    std::uint8_t lastExceptionCode_ = 0;
};

class TModbusSerialConnection : public TModbusConnection {
public:
    // port is not owned; address is put in front of every request.
    TModbusSerialConnection(core::TComChannel* port, std::uint8_t address);

    void SendRequest(const TModbusPDU& request) override;
    void Transact(const TModbusPDU& request, TModbusPDU& response) override;
    std::string GetLogTag() const override { return "MBS"; }
    void Log(int level, const std::string& text) const override;
    void Lock() override;
    void Unlock() override;
    // "%.2x: text" with the slave address.
    std::string LogPrefix(const std::string& text) const;
    core::TComChannel* Port() const { return port_; }

    // Derived from the port's baud rate (1200 without a port).
    std::int64_t CharTime15Micros() const;
    std::int64_t CharTime35Micros() const;
    // The configured value, else derived (rounded to ms, ties to even).
    std::int32_t InterCharTimeoutMs() const;
    std::int32_t InterFrameGapMs() const;
    std::int32_t AnswerTimeoutMs() const;

    std::int32_t InterCharTimeout = 0;
    std::int32_t InterFrameGap = 0;
    std::int32_t AnswerTimeout = 0;
    std::int32_t Retries = 0;
    // How long the RS-485 echo of a request may take, in ms; 0: twice the
    // frame's time on the line, as an adapter echoes while it sends. A line
    // whose echo comes from software (a simulator beside the tests) needs
    // longer on a busy machine.
    std::int32_t EchoTimeoutMs = 0;
    std::uint8_t Address;

private:
    void SendFrame(const TModbusPDU& request);
    void ReceiveFrame(TModbusPDU& response);
    std::int32_t BaudRate() const;

    core::TComChannel* port_;
    std::int64_t lastActivityMs_ = 0;
    std::int32_t lockDepth_ = 0;
};

}  // namespace serial
