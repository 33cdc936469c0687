// Modbus master connection and RTU transport; see modbus_connection.h.
#include "devices/serial/modbus_connection.h"

#include <cmath>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/line_waits.h"

namespace serial {

namespace {

constexpr std::int64_t kRtsSettleMicros = 1500;
constexpr std::int64_t kRtsReleaseMicros = 3000;
constexpr std::int32_t kDefaultAnswerTimeoutMs = 200;

std::int64_t RoundEven(double value)
{
    // Under the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// The exception type matters: it is the one Transact catches to retry. As this never returns, the
// failing cases of the switch in ReceiveFrame need no break.
[[noreturn]] void LinkError(const std::string& text)
{
    throw EModbusLinkError(text, core::kDrvErrExchange);
}

}  // namespace

void TModbusConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, GetLogTag(), text);
}

void TModbusConnection::Lock()
{
    lock_.lock();
}

void TModbusConnection::Unlock()
{
    lock_.unlock();
}

void TModbusConnection::LogFmt(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const
{
    // Checked before formatting, so a suppressed line costs no formatting and cannot report a
    // format error.
    if (!core::WillLog(level))
        return;
    std::string line;
    try {
        line = rtl::Format(format, args);
    } catch (const std::exception& e) {
        // Joined by hand instead of formatted, since the format has just failed.
        Log(1, "Logf(" + std::string(format) + ") error: \"" + e.what() + "\"");
        return;
    }
    Log(level, line);
}

namespace {

// Lock and Unlock of one operation, Unlock also when it raised.
class TLocked {
public:
    // Lock is virtual, so on a serial connection this also takes the port. The lock is recursive,
    // so a caller that already holds the connection for a sequence can still run single
    // operations.
    explicit TLocked(TModbusConnection& c) : c_(c) { c_.Lock(); }
    ~TLocked() { c_.Unlock(); }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

private:
    TModbusConnection& c_;
};

}  // namespace

// The common path of reads, writes and the slave id report. It takes no lock itself; the callers
// here hold TLocked around it and around the check of the answer.
void TModbusConnection::Execute(const TModbusPDU& request, TModbusPDU& response)
{
    lastFunction_ = static_cast<std::uint8_t>(request.Function & 0x7F);
    // Cleared before the exchange, so after a link error it does not still show an earlier
    // exception answer. The exception code is not cleared and belongs to the last Execute only
    // while this flag is set.
    exceptionReceived_ = false;
    Transact(request, response);
    // An exception answer has the top bit of its function set: 0x83 answers function 3.
    if ((response.Function & 0x80) == 0)
        return;
    exceptionReceived_ = true;
    // An exception answer without a data byte is noted as code 0.
    lastExceptionCode_ = response.Data.empty() ? 0 : response.Data[0];
    throw EModbusExceptionResponse(lastFunction_, lastExceptionCode_);
}

void TModbusConnection::ReadInputRegisters(TModbusRegSet& set)
{
    Read(kModbusReadInputRegisters, set);
}

void TModbusConnection::ReadHoldingRegisters(TModbusRegSet& set)
{
    Read(kModbusReadHoldingRegisters, set);
}

void TModbusConnection::ReadDiscreteInputs(TModbusRegSet& set)
{
    Read(kModbusReadDiscreteInputs, set);
}

void TModbusConnection::WriteSingleRegister(std::uint16_t address, std::uint16_t value)
{
    Write(TModbusPDU::WriteSingleRequest(address, value));
}

void TModbusConnection::WriteMultipleRegisters(const TModbusRegSet& set)
{
    // The layer has always written at most 122 registers at once; the count
    // is refused before the line is taken.
    if (set.Count() < 1 || set.Count() > 122)
        throw EModbusInvalidArgumentError(rtl::Format("Can't write regs: Invalid reg count (%d)", {set.Count()}),
                                          core::kDrvErrBadData);
    Write(WriteMultipleRequest(set));
}

void TModbusConnection::ReportSlaveId(TModbusSlaveIdReport& report)
{
    TLocked locked(*this);
    TModbusPDU response;
    Execute(TModbusPDU::ReportSlaveIdRequest(), response);
    ParseSlaveIdResponse(response, report);
}

void TModbusConnection::Write(const TModbusPDU& request)
{
    TLocked locked(*this);
    TModbusPDU response;
    Execute(request, response);
    ParseWriteResponse(request, response);
}

void TModbusConnection::Read(std::uint8_t function, TModbusRegSet& set)
{
    TLocked locked(*this);
    // Kept beside the answer because ParseReadResponse checks one against the other before the set
    // is used as the result.
    const TModbusPDU request = TModbusPDU::ReadRequest(function, set.FirstReg(), set.Count());
    TModbusPDU response;
    Execute(request, response);
    ParseReadResponse(request, response, set);
}

TModbusSerialConnection::TModbusSerialConnection(core::TComChannel* port, std::uint8_t address)
    : Address(address), port_(port)
{
}

std::int32_t TModbusSerialConnection::BaudRate() const
{
    // The cast gives null both for no port and for a channel that is not a COM port; the two then
    // count as 1200 baud.
    const auto* com = dynamic_cast<const core::TComPort*>(port_);
    return com && com->BaudRate() > 0 ? com->BaudRate() : 1200;
}

std::int64_t TModbusSerialConnection::CharTime15Micros() const
{
    const std::int32_t baud = BaudRate();
    // One and a half characters of 11 bits are 16.5 bit times: at 9600 baud 16500000 / 9600 =
    // 1718.75, so 1719 microseconds. Above 19200 baud the time is fixed.
    return baud > 19200 ? 750 : RoundEven(16500000.0 / baud);
}

std::int64_t TModbusSerialConnection::CharTime35Micros() const
{
    const std::int32_t baud = BaudRate();
    // Three and a half characters of 11 bits are 38.5 bit times: at 9600 baud about 4010
    // microseconds.
    return baud > 19200 ? 1750 : RoundEven(38500000.0 / baud);
}

std::int32_t TModbusSerialConnection::InterCharTimeoutMs() const
{
    // At 9600 baud 1719 microseconds become 2 ms; the fixed 750 above 19200 baud become 1 ms.
    return InterCharTimeout > 0 ? InterCharTimeout : std::int32_t(RoundEven(CharTime15Micros() / 1000.0));
}

std::int32_t TModbusSerialConnection::InterFrameGapMs() const
{
    return InterFrameGap > 0 ? InterFrameGap : std::int32_t(RoundEven(CharTime35Micros() / 1000.0));
}

std::int32_t TModbusSerialConnection::AnswerTimeoutMs() const
{
    return AnswerTimeout > 0 ? AnswerTimeout : kDefaultAnswerTimeoutMs;
}

std::string TModbusSerialConnection::LogPrefix(const std::string& text) const
{
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%.2x: ", Address);
    return prefix + text;
}

void TModbusSerialConnection::Log(int level, const std::string& text) const
{
    // LogFmt ends in this override too, so its lines also carry the slave address.
    TModbusConnection::Log(level, LogPrefix(text));
}

void TModbusSerialConnection::Lock()
{
    TModbusConnection::Lock();
    // The depth is touched only with the connection lock held. Nested calls just count, and the
    // outermost one takes the port.
    if (lockDepth_++ > 0) return;
    try {
        port_->AcquireAccess(false);
    } catch (...) {
        lockDepth_ = 0;
        port_->ReleaseAccess();
        TModbusConnection::Unlock();
        throw;
    }
}

void TModbusSerialConnection::Unlock()
{
    // The reverse order of Lock: the port is given back by the outermost Unlock while the
    // connection lock still protects the depth.
    if (lockDepth_ > 0 && --lockDepth_ == 0) port_->ReleaseAccess();
    TModbusConnection::Unlock();
}

void TModbusSerialConnection::SendRequest(const TModbusPDU& request)
{
    port_->AcquireAccess(true);
    try {
        SendFrame(request);
    } catch (...) {
        // A failed send may have put bytes on the line, so it also starts a new inter-frame gap.
        lastActivityMs_ = CurrentLineWaits().Millis();
        port_->ReleaseAccess();
        throw;
    }
    lastActivityMs_ = CurrentLineWaits().Millis();
    port_->ReleaseAccess();
}

void TModbusSerialConnection::Transact(const TModbusPDU& request, TModbusPDU& response)
{
    port_->AcquireAccess(true);
    try {
        // Every attempt sends the whole request again. Errors other than link errors skip the
        // inner handler and leave through the outer one, which releases the port.
        for (std::int32_t failed = 0;;) {
            try {
                SendFrame(request);
                ReceiveFrame(response);
                break;
            } catch (const EModbusLinkError&) {
                // Retries counts the repeats, not the attempts: 0 raises the first link error, 2
                // allows three attempts.
                if (++failed > Retries) throw;
            }
        }
    } catch (...) {
        lastActivityMs_ = CurrentLineWaits().Millis();
        port_->ReleaseAccess();
        throw;
    }
    lastActivityMs_ = CurrentLineWaits().Millis();
    port_->ReleaseAccess();
}

void TModbusSerialConnection::SendFrame(const TModbusPDU& request)
{
    const std::int32_t gap = InterFrameGapMs();
    LineWaits& waits = CurrentLineWaits();
    while (waits.Millis() - lastActivityMs_ < gap) waits.SleepMs(1);

    std::uint8_t frame[kModbusMaxRtuFrame];
    const auto count = static_cast<std::int32_t>(EncodeRtuFrame(Address, request, frame));
    auto* com = dynamic_cast<core::TComPort*>(port_);
    // RTS is driven by hand only on a COM port that does not switch the direction itself.
    const bool rts = com && !port_->AutoRS485();
    if (rts) {
        com->SetRTS();
        // The line driver gets this time to take the line before the first byte leaves.
        waits.BusyWaitMicros(kRtsSettleMicros);
    }
    try {
        if (port_->Write(frame, count, -1) != count) LinkError("Не удалось передать запрос полностью");
        if (core::WillLog(core::kLogLevelFullLog)) {
            const auto pdu = request.Bytes();
            Log(core::kLogLevelFullLog, "-> " + HexBytes(pdu.data(), pdu.size()));
        }
        // The echo has to be read off here, or ReceiveFrame would take it for the start of the
        // answer.
        if (com && com->GetHasMirror()) {
            std::uint8_t echo[kModbusMaxRtuFrame];
            // The transmit time is rounded up to whole milliseconds before doubling: 8334 gives 9,
            // so 18 ms.
            const auto timeoutMs = EchoTimeoutMs > 0 ? EchoTimeoutMs
                                                     : std::int32_t(2 * ((com->CalcTransmitTime(count) + 999) / 1000));
            std::int32_t got = 0;
            // A read may return only part of the echo. The time-out applies to each read, not to
            // the whole echo.
            while (got < count) {
                const std::int32_t n = port_->Read(echo + got, count - got, timeoutMs);
                if (n <= 0) break;
                got += n;
            }
            if (got < count) LinkError(rtl::Format("Получено %d из %d байт зеркала", {got, count}));
            // Bytes that differ from those sent mean that something else was on the line; as a
            // link error this is retried.
            if (!std::equal(frame, frame + count, echo)) LinkError("Несовпадение зеркала (коллизия на линии)");
        }
    } catch (...) {
        if (rts) {
            com->ClrRTS();
            waits.BusyWaitMicros(kRtsReleaseMicros);
        }
        throw;
    }
    if (rts) {
        com->ClrRTS();
        waits.BusyWaitMicros(kRtsReleaseMicros);
    }
}

void TModbusSerialConnection::ReceiveFrame(TModbusPDU& response)
{
    std::uint8_t buffer[kModbusMaxRtuFrame];
    // Only the first byte waits for the slave to prepare its answer; the later ones use the much
    // shorter gap time-out.
    std::int32_t length = port_->Read(buffer, 1, AnswerTimeoutMs());
    if (length <= 0) LinkError("Истек таймаут ожидания ответа");
    const std::int32_t byteTimeout = 2 * InterCharTimeoutMs();
    for (;;) {
        std::uint8_t byte;
        // Silence ends the frame, not a length field, so the time-out here is also added to every
        // good exchange. At 9600 baud without a configured value it is 2 * 2 = 4 ms.
        if (port_->Read(&byte, 1, byteTimeout) <= 0) break;
        // Tested before the store: a frame that exactly fills the buffer is accepted, and one more
        // byte raises.
        if (length == std::int32_t(kModbusMaxRtuFrame))
            LinkError(rtl::Format("Ответ длиннее %d байт", {std::int32_t(kModbusMaxRtuFrame)}));
        buffer[length++] = byte;
    }
    std::uint8_t address = 0;
    switch (DecodeRtuFrame(buffer, std::size_t(length), address, response)) {
    case TRtuDecode::Ok:
        break;
    case TRtuDecode::Short:
        LinkError(rtl::Format("Приняты не все байты ответа (%d байт)", {length}));
    case TRtuDecode::BadCrc:
        LinkError("Несоответствие контрольной суммы");
    case TRtuDecode::TooLong:
        LinkError(rtl::Format("Ответ длиннее %d байт", {std::int32_t(kModbusMaxRtuFrame)}));
    }
    // Compared only after the CRC has matched, since the address byte of a damaged frame says
    // nothing about the sender.
    if (address != Address) LinkError(rtl::Format("Ответ от другого адреса (%.2x)", {static_cast<int>(address)}));
    if (core::WillLog(core::kLogLevelFullLog)) {
        const auto pdu = response.Bytes();
        Log(core::kLogLevelFullLog, "<- " + HexBytes(pdu.data(), pdu.size()));
    }
}

}  // namespace serial
