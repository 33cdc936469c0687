// The AZT exchange; see the header.
#include "devices/pumps/drivers/azt/azt_exchange.h"

#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::azt {

namespace {

// The cast to an unsigned byte keeps a byte above 0x7F from being widened to a negative int and
// printed with leading f digits.
std::string Hex(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        out += rtl::Format("%.2x", {int(static_cast<std::uint8_t>(c))});
    }
    return out;
}

// Reads back as many bytes as were sent, in whatever pieces the port delivers; the time-out
// applies to each read, not to the whole echo. Silence, a short echo and a differing one raise
// separate errors, and only the last carries the version's own code.
void CheckEcho(const TAztVersion& version, core::TComChannel& port, int unit, const std::string& frame)
{
    const auto count = static_cast<std::int32_t>(frame.size());
    std::string echo(frame.size(), '\0');
    std::int32_t got = 0;
    while (got < count) {
        const std::int32_t n = port.Read(echo.data() + got, count - got, kEchoTimeoutMs);
        if (n <= 0) break;
        got += n;
    }
    if (got == 0) core::Raise(core::EDriverError(AztText(version, unit, "ОШИБКА - нет зеркала"), kAztErrOther));
    if (got < count)
        core::Raise(core::EDriverError(
            AztText(version, unit, rtl::Format("ОШИБКА - не принято %d из %d байт зеркала", {count - got, count})), kAztErrOther));
    if (echo != frame)
        core::Raise(core::EDriverError(AztText(version, unit, "ОШИБКА - несовпадение зеркала (коллизия на линии)"),
                                       version.echoMismatchCode));
}

}  // namespace

void AztSend(const TAztVersion& version, core::TComChannel& port, bool echo, int unit, const std::string& frame)
{
    LineTiming& timing = CurrentLineTiming();
    auto* com = dynamic_cast<core::TComPort*>(&port);
    const bool manual = com != nullptr && !port.AutoRS485();
    // Shared by the normal and the failure path, and does nothing when RTS is not switched here.
    const auto drop = [&] {
        if (!manual) return;
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    };
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRiseMicros);
    }
    try {
        // Stale input has to go before the first byte is written, or it would be read as the echo
        // or as the answer.
        if (com != nullptr) com->PurgeComm();
        if (manual) {
            // A byte of 11 bits (start, 7 data, parity, 2 stop) takes 11 / 4800 = 2.29 ms, so the
            // 2.388 ms wait outlasts it and RTS is not dropped while a byte is still going out.
            for (char b : frame) {
                port.WriteBuffer(&b, 1, -1);
                timing.BusyWaitMicros(kByteMicros);
            }
        } else {
            port.WriteBuffer(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        }
        if (echo) CheckEcho(version, port, unit, frame);
    } catch (...) {
        // RTS left raised would keep this side driving the line, and the unit could not answer.
        drop();
        throw;
    }
    drop();
}

// The first byte may take answerTimeoutMs, each later one byteTimeoutMs. The loop ends when the
// reader is done or has failed, or at kMaxAnswerRead bytes.
std::string TAztLink::ReadAnswer(core::TComChannel& port, int unit, const TAztAsk& ask)
{
    TAztAnswerReader reader;
    std::int32_t timeout = answerTimeoutMs;
    std::string received;
    TAztAnswerReader::Step step = TAztAnswerReader::Step::More;
    try {
        while (step == TAztAnswerReader::Step::More) {
            if (static_cast<int>(received.size()) >= kMaxAnswerRead) break;
            const std::uint8_t b = port.ReadByte(timeout);
            received += static_cast<char>(b);
            timeout = byteTimeoutMs;
            step = reader.Feed(b);
        }
    } catch (const core::EDriverError& e) {
        if (logBytes && !received.empty()) core::Log(3, logTag, rtl::Format("%d << %s", {unit, Hex(received)}));
        if (!version.numberedTexts) throw;
        core::Raise(core::EDriverError(AztText(version, unit, e.what()), e.ErrorCode()));
    }
    if (logBytes) core::Log(3, logTag, rtl::Format("%d << %s", {unit, Hex(received)}));
    // Any complete answer, a refusal included, shows the unit is there.
    if (step == TAztAnswerReader::Step::Done) errorCount = 0;
    // A refusal raised here comes after the count was cleared: with errorCount at 7, a counted NAK
    // leaves 1, not 8.
    return AztResolve(version, reader, ask, unit);
}

// Building the frame is inside the try as well, so a bad unit number or a failed echo is counted
// like a missing answer.
std::string TAztLink::Exchange(core::TComChannel& port, bool echo, int unit, const TAztAsk& ask, const std::string& data)
{
    try {
        const std::string frame = AztRequest(version, unit, ask.command, data, plainAddress);
        if (core::WillLog(3)) core::Log(3, logTag, rtl::Format("%d -> %.2x %s", {unit, int(ask.command), data}));
        if (logBytes) core::Log(3, logTag, rtl::Format("%d >> %s", {unit, Hex(frame)}));
        AztSend(version, port, echo, unit, frame);
        if (unit == 0) return {};
        const std::string answer = ReadAnswer(port, unit, ask);
        if (answer.size() > 1 || (answer.size() == 1 && answer[0] > 0x20)) core::Log(3, logTag, rtl::Format("%d <- %s", {unit, answer}));
        return answer;
    } catch (const core::EDriverError& e) {
        CountFailure(port, e);
        Drain(port);
        throw;
    }
}

// The reopening tests for equality and so happens once in a run of failures, while the link-loss
// call repeats: with marks of 10 and 20, failure 10 reopens the port and failures 21, 22 and on
// each call onLinkLost.
void TAztLink::CountFailure(core::TComChannel& port, const core::EDriverError& e)
{
    if (version.numberedTexts) core::Log(core::kLogLevelLog, logTag, e.what());
    if (version.canNotCounted && e.ErrorCode() == version.refusedCanCode) return;
    ++errorCount;
    if (errorCount == version.reopenAt) {
        if (auto* com = dynamic_cast<core::TComPort*>(&port)) {
            // A failed reopening is only logged, so the link-loss test still runs and the caller
            // gets the exchange's own error.
            try {
                com->Reopen();
            } catch (const std::exception& r) {
                core::Log(core::kLogLevelLog, logTag, std::string("reopen: ") + r.what());
            }
        }
    }
    if (errorCount > version.linkLostAbove && onLinkLost) onLinkLost();
}

// Stops at the first silence of byteTimeoutMs or after kMaxDrained bytes. It matters most for
// channels that are not a TComPort, which AztSend does not purge.
void TAztLink::Drain(core::TComChannel& port)
{
    std::uint8_t b = 0;
    try {
        for (int i = 0; i < kMaxDrained && port.Read(&b, 1, byteTimeoutMs) == 1; ++i) {
        }
    } catch (const std::exception&) {
        // A port that cannot even be read is the next exchange's failure.
    }
}

}  // namespace pumps::azt
