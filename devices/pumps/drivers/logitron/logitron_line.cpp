// The Logitron frame exchange and the classic controller's connection; see
// logitron_controller.h.
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/logitron/logitron_connection_list.h"
#include "devices/pumps/drivers/logitron/logitron_controller.h"
#include "devices/pumps/drivers/logitron/puma_controller.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/line_turn.h"
#include "platform/rtl/format.h"

namespace pumps::logitron {

namespace {

constexpr const char* kLogTag = "LGT";
constexpr std::int64_t kRtsRaiseMicros = 3000;
constexpr std::int64_t kRtsDropMicros = 1500;
// The longest pause allowed inside an answer; the wait for its first byte is answerTimeoutMs.
constexpr std::int32_t kByteTimeoutMs = 50;

TLgtConnectionList<TLogitronPumpConnection, TLogitronPumpController>& List()
{
    // Built at the first call and shared by the whole process from then on.
    static TLgtConnectionList<TLogitronPumpConnection, TLogitronPumpController> list;
    return list;
}

std::string ClassName(const std::exception& e)
{
    // The derived class is tested first; the EDriverError test would match it too.
    if (dynamic_cast<const ELogitronConnectionError*>(&e)) return "ELogitronConnectionError";
    if (dynamic_cast<const core::EDriverError*>(&e)) return "EDriverError";
    return "Exception";
}

}  // namespace

// ---- Frame exchange ----

void TLogitronLine::LogData(bool received, const std::string& bytes)
{
    // A failure while formatting the log is caught here, so that it does not break off the
    // exchange being logged.
    try {
        if (core::WillLog(core::kLogLevelFullLog))
            core::Log(core::kLogLevelFullLog, kLogTag, logPrefix + (received ? "<- " : "-> ") + LgtShow(bytes));
        if (core::WillLog(core::kLogLevelExtraLog)) {
            std::string hex;
            for (char c : bytes) hex += rtl::Format("%.2x ", {int(static_cast<std::uint8_t>(c))});
            core::Log(core::kLogLevelExtraLog, kLogTag, logPrefix + (received ? "<< " : ">> ") + hex);
        }
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, kLogTag, std::string("DoLogData err: ") + e.what());
    }
}

void TLogitronLine::SendRaw(const std::string& bytes)
{
    LogData(false, bytes);
    LineTurn turn(port_, kRtsRaiseMicros, kRtsDropMicros);
    core::TComPort* com = turn.Com();
    turn.Hold([&] {
        // Drained before RTS drops, so the frame leaves the line whole.
        port_->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
        // On a port with a mirror the sent bytes come back and have to be read off here, or
        // ReceiveAnswer would take them for the dispenser's answer. This holds for the bare ACK as
        // well.
        if (com != nullptr && com->GetHasMirror()) {
            const auto sent = static_cast<std::int32_t>(bytes.size());
            // Twice the transmit time divided by 1000, plus 1. The product is formed before the
            // division: 9000 gives 2 * 9999 / 1000 = 19, and so a wait of 20.
            const auto wait = static_cast<std::int32_t>(2 * (com->CalcTransmitTime(sent) + 999) / 1000) + 1;
            std::string mirror(bytes.size(), '\0');
            const std::int32_t got = ReadEcho(port_, mirror, wait);
            if (got == 0) Fail("Нет ответа зеркала", kLgtErrNoAnswer);
            if (got < sent) Fail(rtl::Format("Получено %d из %d байт зеркала", {got, sent}), kLgtErrNoAnswer);
            // Compared last, when the length is known to match: altered bytes are reported as a
            // collision, missing ones as no answer.
            if (mirror != bytes) Fail("Несовпадение зеркала", kLgtErrCollision);
        }
    });
}

TLgtAnswer TLogitronLine::ReceiveAnswer()
{
    std::string bytes;
    char b = 0;
    if (port_->Read(&b, 1, answerTimeoutMs) == 1) {
        bytes += b;
        while (!LgtAnswerComplete(bytes)) {
            if (port_->Read(&b, 1, kByteTimeoutMs) != 1) break;
            bytes += b;
        }
    }
    // Logged before decoding, so that cut or damaged answers show in the log too.
    LogData(true, bytes);
    TLgtAnswer answer;
    std::int32_t code = 0;
    std::string error;
    if (!LgtDecodeAnswer(bytes, answer, code, error)) Fail(error, code);
    return answer;
}

TLgtAnswer TLogitronLine::Exchange(const std::string& command)
{
    // The counter is only read here. It moves on in Acknowledge, so a request repeated after a
    // failed exchange carries the same number unless SnR has reset it.
    SendRaw(LgtRequest(address_, messageCounter, command));
    return ReceiveAnswer();
}

void TLogitronLine::Acknowledge(const TLgtAnswer& answer)
{
    // Runs 0, 1 .. 9, 1 ..; the value 0 comes back only through a reset. A bare answer advances
    // the counter too but is not acknowledged in turn.
    messageCounter = messageCounter >= 9 ? 1 : messageCounter + 1;
    if (answer.bare == 0) {
        // With the counter at 4, a record with digit 0 makes the next request carry 1 instead of
        // 5.
        if (answer.digit == 0) messageCounter = 1;
        SendRaw(std::string(1, kAck));
    }
}

// ---- Classic connection ----

void TLogitronPumpConnection::Fail(const std::string& text, std::int32_t code)
{
    // The class derives from EDriverError, which is what SnR's outer handler counts as a failed
    // exchange.
    throw ELogitronConnectionError(text, code);
}

// Returns the record text, or a one-character string for a bare ACK. Errors inside the loop, a NAK
// or an answer of the wrong kind included, lead to another attempt; the last one's error goes to
// the caller.
std::string TLogitronPumpConnection::SnR(const std::string& command, bool expectAck)
{
    LineTiming& timing = CurrentLineTiming();
    try {
        for (int attempt = 1;; ++attempt) {
            try {
                // Bounded by the sleeps as well: a clock that stands still
                // must not hold the line for ever.
                for (int slept = 0; lastSendSet && slept <= minSendIntervalMs && timing.TickMs() - lastSendMs <= minSendIntervalMs; ++slept)
                    timing.SleepMs(1);
                // Taken before sending, so the spacing runs from the start of one request to the
                // start of the next, retries included. The ACK sent by Acknowledge does not move
                // it.
                lastSendMs = timing.TickMs();
                lastSendSet = true;
                const TLgtAnswer answer = Exchange(command);
                if (answer.bare == kNak) Fail("Получен NAK", kLgtErrBadData);
                if (expectAck && answer.bare != kAck) Fail("Ожидался ACK", kLgtErrBadData);
                if (!expectAck && answer.bare == kAck) Fail("Получен неожиданный ACK", kLgtErrBadData);
                Acknowledge(answer);
                failedExchanges = 0;
                return answer.bare != 0 ? std::string(1, answer.bare) : answer.record;
            } catch (const std::exception& e) {
                core::Log(core::kLogLevelLog, kLogTag,
                          logPrefix + "SnR error " + ClassName(e) + ": " + e.what() + rtl::Format(" (try #%d)", {attempt}));
                // With the default of 3, attempts 1 to 3 use the current counter, and attempts 4
                // and 5 start over from 0.
                if (attempt == counterResetAttempt) {
                    core::Log(core::kLogLevelLog, kLogTag, logPrefix + "Resetting message counters");
                    messageCounter = 0;
                }
                if (attempt >= kLgtAttempts) throw;
            }
        }
    } catch (const core::EDriverError&) {
        // Counted once per call, after the last attempt, not once per attempt. Errors that are not
        // driver errors pass by uncounted.
        ++failedExchanges;
        throw;
    }
}

std::string TLogitronPumpConnection::Query(const std::string& command)
{
    std::string answer = SnR(command, false);
    // Text from the first ESC on is cut off, so callers see only the part before it. An answer
    // that starts with ESC becomes empty, which is why callers test for empty before reading the
    // letter.
    const size_t esc = answer.find(kEsc);
    if (esc != std::string::npos) answer.resize(esc);
    return answer;
}

std::string TLogitronPumpConnection::GetCurrentRecord()
{
    // One "C", then at most three "P" until a delivery record turns up. The last answer is
    // returned whatever it is, so the caller has to check its letter.
    std::string answer = Query("C");
    for (int round = 0; round < 3; ++round) {
        if (answer.empty() || answer[0] == 'D' || answer[0] == 'F' || answer[0] == 'M') break;
        answer = Query("P");
    }
    return answer;
}

void TLogitronPumpConnection::GetPumpType()
{
    core::Log(core::kLogLevelLog, kLogTag, logPrefix + "GetPumpType");
    const std::string answer = Query("I");
    // Cleared only after an answer has come: if Query raises, the type is still to be asked. An
    // answer other than "I" also clears it and leaves the product codes as they were.
    typeQueryPending = false;
    if (!answer.empty() && answer[0] == 'I') productCodes = LgtProductCodes(answer);
}

// ---- What both connections do ----

template <class Controller>
bool TLgtConnection<Controller>::GetTotals(std::int64_t& counterMl)
{
    core::Log(core::kLogLevelLog, kLogTag, logPrefix + "GetTotals");
    std::string answer = Query("V1");
    // Ten answers are examined, that to "V1" and those to nine "P", since other records may come
    // before the totals. counterMl is left untouched when false is returned.
    for (int examined = 1;; ++examined) {
        if (!answer.empty() && answer[0] == 'T') {
            counterMl = LgtTotalMl(answer);
            return true;
        }
        answer = Query("P");
        if (examined == 10) return false;
    }
}

// The dispenser gets only the order text; dose and amount serve the log line, so they must be
// those the order was built from. Command is virtual, so each connection class sends it in its own
// way.
template <class Controller>
void TLgtConnection<Controller>::Start(const std::string& order, std::int64_t doseMl, std::int64_t amount)
{
    core::Log(core::kLogLevelLog, kLogTag, logPrefix + LgtStartLogLine(doseMl, amount));
    Command(order);
}

template <class Controller>
void TLgtConnection<Controller>::Stop()
{
    core::Log(core::kLogLevelLog, kLogTag, logPrefix + "Stop");
    // As a command "T" stops the delivery; as the first letter of an answer it marks the totals
    // record that GetTotals looks for.
    Command("T");
}

// The template bodies stand in this source file, so other units can link only to the instances
// made here. Another controller type needs its own line.
template class TLgtConnection<TLogitronPumpController>;
template class TLgtConnection<TPumaPumpController>;

// ---- The list ----

std::string LogitronConnectionKey(const core::TComChannel* port, int address)
{
    // The cast gives null for a channel that is not a COM port; number and channel are then 0. COM
    // port 3, channel 0, address 2 gives "3.0.2", another kind of channel "0.0.2".
    const auto* com = dynamic_cast<const core::TComPort*>(port);
    const int number = com != nullptr ? com->ComNumber() : 0;
    const int channel = com != nullptr ? com->GetChannelNumber() : 0;
    return rtl::Format("%d.%d.%d", {number, channel, address});
}

TLogitronPumpConnection* AcquireLogitronConnection(TLogitronPumpController* controller, core::TComChannel* port, int address)
{
    return List().Acquire(controller, port, address, true);
}

void ReleaseLogitronConnection(TLogitronPumpController* controller, TLogitronPumpConnection* connection)
{
    List().Release(controller, connection);
}

int LogitronConnectionCount()
{
    return List().Count();
}

}  // namespace pumps::logitron
