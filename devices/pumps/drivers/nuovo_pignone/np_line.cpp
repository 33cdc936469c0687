// The Nuovo Pignone line transfer and the classic connection; see
// np_controller.h.
#include <filesystem>

#include "core/base/runtime/log.h"
#include "core/drivers/nirt_driver.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone {

namespace {

// Carries requests to a dispenser over a half-duplex line and drives one classic address through
// identification, price load and delivery. Send writes a frame and checks its echo, and Receive
// returns a full-length answer or throws core::EDriverError. PollConnection identifies the
// dispenser, loads prices, then reads the status and moves DoseStage on. StartDose takes a preset
// to stage 2, PollConnection carries it to 5 once output is seen, and FinishTransaction reads the
// volume and clears it.
constexpr const char* kLogTag = "NP";
constexpr std::int32_t kSendPauseMs = 100;
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int32_t kAckTimeoutMs = 1000;
constexpr std::int32_t kTransactionTimeoutMs = 2000;
constexpr std::int32_t kTotalsTimeoutMs = 3000;
constexpr std::int32_t kDrainTimeoutMs = 50;
constexpr std::int32_t kShiftTimeoutMs = 10;

std::string Hex(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) out += rtl::Format(" %.2x", {int(static_cast<std::uint8_t>(c))});
    return out;
}

[[noreturn]] void Fail(const std::string& text, std::int32_t code)
{
    throw core::EDriverError(text, code);
}

// timeoutMs applies to each Read, not to the whole call, so bytes trickling in can stretch the
// wait beyond it. A read giving zero or less ends the loop, and whatever came so far is appended
// and counted.
std::int32_t ReadSome(core::TComChannel* port, std::string& into, std::int32_t count, std::int32_t timeoutMs)
{
    std::int32_t got = 0;
    std::string buffer(static_cast<size_t>(count), '\0');
    while (got < count) {
        const std::int32_t n = port->Read(buffer.data() + got, count - got, timeoutMs);
        if (n <= 0) break;
        got += n;
    }
    into += buffer.substr(0, static_cast<size_t>(got));
    return got;
}

}  // namespace

bool NPDoseLogging()
{
    // The lookup runs once, on the first call, so creating or removing LogDozes later changes
    // nothing until a restart. A failed lookup counts as off and does not throw.
    static const bool on = [] {
        std::error_code ec;
        return std::filesystem::exists("LogDozes", ec);
    }();
    return on;
}

// ---- Line ----

void TNPLine::Send(const std::string& request)
{
    LineTiming& timing = CurrentLineTiming();
    timing.SleepMs(kSendPauseMs);
    if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, kLogTag, rtl::Format("%d >>", {address_}) + Hex(request));
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool manual = com != nullptr && !port_->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRaiseMicros);
    }
    // The whole frame at once and drained before RTS drops; the echo is
    // read back after it.
    std::string echo;
    try {
        port_->WriteBuffer(request.data(), static_cast<std::int32_t>(request.size()), -1);
        if (echoExpected_) ReadSome(port_, echo, static_cast<std::int32_t>(request.size()), readTimeoutMs);
    } catch (...) {
        // A failed write or echo read must still lower RTS, otherwise this side would go on
        // holding the line.
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    }
    // The echo is judged only after RTS is down, because these throws are outside the try and
    // nothing else would lower it. A short echo counts as no answer, a differing one as bad data.
    if (echoExpected_) {
        if (echo.size() < request.size()) Fail("ошибка чтения зеркала", kNpErrNoAnswer);
        if (echo != request) Fail("несовпадение принятого зеркала (коллизия на линии)", kNpErrBadData);
    }
}

std::string TNPLine::Receive(int n, std::int32_t timeoutMs, bool oldProtocol)
{
    std::string answer;
    ReadSome(port_, answer, n, timeoutMs);
    // With n = 3 and the line giving 00 x a b c, the first read takes 00 x a, the next b c, and
    // the result is a b c. With n = 1 the second prefix byte is fetched first, and the later of
    // the following two bytes is returned.
    if (oldProtocol && !answer.empty() && answer[0] == '\0') {
        // The old firmware answers with two bytes before the answer.
        if (answer.size() < 2) ReadSome(port_, answer, 1, kShiftTimeoutMs);
        std::string more;
        if (ReadSome(port_, more, 2, kShiftTimeoutMs) < 2)
            throw core::EDriverError("Нет ответа от устройства", 264);
        answer = n == 1 ? more.substr(1, 1) : answer.substr(2) + more;
    }
    if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, kLogTag, rtl::Format("%d <<", {address_}) + Hex(answer));
    // Silence and a short answer get different codes because Acknowledge sets BlockPending for
    // kNpErrNoAnswer alone. An answer that passes has at least n bytes.
    if (answer.empty()) Fail("Нет ответа от устройства", kNpErrNoAnswer);
    if (static_cast<int>(answer.size()) < n) Fail("ошибка чтения данных", kNpErrBadData);
    return answer;
}

// ---- Connection ----

TNPConnection::TNPConnection(core::TComChannel* port, int cd, bool echo, int address)
    : TNPConnectionState(port, cd, echo, address)
{
    Prices.fill(Currency::FromDouble(1.0));
}

void TNPConnection::QueryStatus()
{
    const int code = DoseStage != 0 ? 3 : 1;
    const std::string answer = Transfer(NpRequest(address_, code), 3, readTimeoutMs, OldProtocol);
    std::string error;
    std::uint8_t st = 0;
    if (!NpPairAnswer(answer, NpCommandByte(address_, code), st, error)) Fail(error, kNpErrBadData);
    Status = st;
    LastStatusTime = CurrentLineTiming().TickMs();
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d:", {address_}) + NpStatusText(Status, LiftedNozzle));
}

// LiftedNozzle follows from the fresh Status where possible, and only a multi-nozzle pump outside
// stage 5 is asked with code 6. An error status leaves the old value, and so does an answer naming
// no nozzle.
void TNPConnection::ReadStatus()
{
    QueryStatus();
    if (Status & kNpError) return;
    if (!(Status & kNpNozzleUp)) {
        LiftedNozzle = 0;
    } else if (DoseStage == 5) {
        LiftedNozzle = DoseNozzle;
    } else if (NozzleCount == 1) {
        LiftedNozzle = 1;
    } else {
        const int n = NozzleCount < 1 ? 1 : NozzleCount;
        const std::string answer = Transfer(NpRequest(address_, 6), NpNozzlesAnswerLength(n), readTimeoutMs, OldProtocol);
        std::string error;
        int nozzle = 0;
        if (!NpLiftedNozzle(answer, NpCommandByte(address_, 6), nozzle, error)) Fail(error, kNpErrBadData);
        if (nozzle != 0) LiftedNozzle = nozzle;
    }
}

void TNPConnection::Identify()
{
    const std::string answer = Transfer(NpComplemented(address_, 7), 3, readTimeoutMs, OldProtocol);
    std::string error;
    std::uint8_t x = 0;
    if (!NpPairAnswer(answer, NpCommandByte(address_, 7), x, error)) Fail(error, kNpErrBadData);
    // The high four bits carry the nozzle count: 0x43 gives 4. The result is never -1, which
    // PollConnection takes for an unidentified dispenser.
    NozzleCount = x >> 4;
    ErrorCount = 0;
}

void TNPConnection::Acknowledge(bool blockOnSilence)
{
    try {
        const std::string answer = Transfer(NpComplemented(address_, 5), 1, kAckTimeoutMs, OldProtocol);
        if (static_cast<std::uint8_t>(answer[0]) != NpCommandByte(address_, 5)) Fail("Считаны некорректные данные", kNpErrBadData);
    } catch (const core::EDriverError& e) {
        // When a preset's acknowledgement is lost, the dispenser may have taken the preset all the
        // same. BlockPending records that, unless NoBlock is set, and the error still reaches the
        // caller.
        if (blockOnSilence && e.ErrorCode() == kNpErrNoAnswer && !NoBlock) BlockPending = true;
        throw;
    }
}

void TNPConnection::WriteCommand(const std::string& request, bool blockOnSilence)
{
    // The expected answer is one byte shorter than the request, so 6 bytes sent want 5 back. The
    // command is complete only after Acknowledge has had its own answer too.
    const int n = static_cast<int>(request.size()) - 1;
    if (OldProtocol && Gas && blockOnSilence) {
        // The gas dispenser answers a preset with its command byte alone.
        const std::string answer = Transfer(request, 1, readTimeoutMs, OldProtocol);
        if (answer[0] != request[1]) Fail("Считаны некорректные данные", kNpErrBadData);
    } else {
        const std::string answer = Transfer(request, n, readTimeoutMs, OldProtocol);
        std::string error;
        if (!NpEchoAnswer(answer, request, error)) Fail(error, kNpErrBadData);
    }
    Acknowledge(blockOnSilence);
}

void TNPConnection::Block()
{
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: blocking...", {address_}));
    WriteCommand(NpWrite(address_, kSubBlock));
}

void TNPConnection::Unblock()
{
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: unblocking...", {address_}));
    WriteCommand(NpWrite(address_, kSubUnblock));
}

void TNPConnection::SendPrices()
{
    if (NozzleCount == 1) {
        WriteCommand(NpWrite(address_, kSubPriceOne, NpBcd(MoneyUnits(Prices[1]), 2)));
        return;
    }
    // The block has a fixed length of kNpNozzles prices, two BCD bytes each, with zeros in the
    // positions above NozzleCount.
    std::string data;
    for (int n = 1; n <= kNpNozzles; ++n) data += NpBcd(n <= NozzleCount ? MoneyUnits(Prices[static_cast<size_t>(n)]) : 0, 2);
    WriteCommand(NpWrite(address_, kSubPricesAll, data));
}

std::string TNPConnection::ReadPairs(int sub, int count, std::int32_t timeoutMs)
{
    const std::string answer = Transfer(NpRead(address_, sub), 2 + 2 * count, timeoutMs, OldProtocol);
    std::string data;
    std::string error;
    if (!NpPairsAnswer(answer, NpCommandByte(address_, 2), NpSub(sub), count, data, error)) Fail(error, kNpErrBadData);
    return data;
}

std::int32_t TNPConnection::ReadTransaction()
{
    const std::string data = ReadPairs(kSubTransaction, 7, kTransactionTimeoutMs);
    std::int32_t volume = 0;
    std::uint8_t st = 0;
    if (!NpTransaction(data, volume, st)) Fail("Считаны некорректные данные", kNpErrBadData);
    Status = st;
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: trans %d", {address_, volume}) + NpStatusText(Status, LiftedNozzle));
    return volume;
}

std::int32_t TNPConnection::FinishTransaction()
{
    // The read comes before ClearDose, so if it throws the stage survives and the volume can be
    // asked for again. Other stages give 0.
    const std::int32_t volume = DoseStage == 4 || DoseStage == 5 ? ReadTransaction() : 0;
    ClearDose();
    return volume;
}

std::int64_t TNPConnection::GetTotal(int nozzle)
{
    // Totals are read once and kept until TotalsRead is cleared, as StartDose and Reset do. Each
    // takes 6 bytes, so 4 nozzles need 24.
    if (!TotalsRead) {
        const int count = NozzleCount == 1 ? 1 : std::max(1, std::min(NozzleCount, kNpNozzles));
        const std::string data = ReadPairs(NozzleCount == 1 ? kSubTotalOne : kSubTotalsAll, 6 * count, kTotalsTimeoutMs);
        if (NozzleCount != 1) {
            // Whatever else the dispenser sends is dropped.
            std::string rest;
            while (ReadSome(port_, rest, 1, kDrainTimeoutMs) > 0 && rest.size() < 1024) {
            }
        }
        std::vector<std::int64_t> totals;
        if (!NpTotals(data, count, totals)) Fail("Считаны некорректные данные", kNpErrBadData);
        for (int i = 0; i < count; ++i) Totals[static_cast<size_t>(i + 1)] = totals[static_cast<size_t>(i)];
        TotalsRead = true;
    }
    return nozzle >= 1 && nozzle <= kNpNozzles ? Totals[static_cast<size_t>(nozzle)] : 0;
}

void TNPConnection::StartDose(int nozzle, bool byMoney, Currency money, std::int32_t volumeMl)
{
    TotalsRead = false;
    // Returning here sends nothing and leaves DoseStage alone, so the call can be repeated later.
    // The old protocol goes on only with the nozzle down.
    if (OldProtocol) {
        if (NozzleUp() != 0) return;
    } else if (!Gas && NozzleUp() != nozzle) {
        // The preset waits for its nozzle to be lifted.
        return;
    }
    // Stage 1 is set before the write, so a write that throws leaves the preset marked as begun.
    // DoseNozzle and stage 2 follow only on success.
    DoseStage = 1;
    // Volume goes in units of 10 ml with the rest cut off: 12345 ml is sent as 1234. The old
    // protocol ignores byMoney and presets money.
    if (OldProtocol || byMoney) WriteCommand(NpWrite(address_, kSubMoneyPreset, NpBcd(MoneyUnits(money), 3)), true);
    else WriteCommand(NpWrite(address_, kSubVolumePreset, NpBcd(volumeMl / 10, 3)), true);
    DoseNozzle = nozzle;
    DoseStage = 2;
}

bool TNPConnection::PollConnection()
{
    if (NozzleCount == -1) {
        Identify();
        return true;
    }
    if (!PricesLoaded) {
        ReadStatus();
        if (Status & kNpError) return false;
        if (Status & kNpInit) return true;
        if (!(Status & kNpBlocked) && !NoBlock) Block();
        SendPrices();
        QueryStatus();
        if (Status & kNpError) return false;
        // Set before Unblock: should that throw, the prices are not sent again, and the blocked
        // test at the end of a later pass repeats the release.
        PricesLoaded = true;
        if (!NoBlock) Unblock();
        return true;
    }
    if (!NPReadStatusAndPendingBlock(*this)) return false;
    if (Status & kNpOutput) {
        // Stage 3 is accepted too, because a release may have worked although its acknowledgement
        // was lost.
        if (LiftedNozzle != 0 && (DoseStage == 3 || DoseStage == 4)) {
            DoseStage = 5;
        } else if (OldProtocol && LiftedNozzle != 0) {
            if (LiftedNozzle != DoseNozzle) {
                DoseStage = 0;
                if (!(Status & kNpBlocked)) Block();
                return false;
            }
            if (DoseStage == 2) DoseStage = 5;
        }
    } else if ((DoseStage == 2 || DoseStage == 3) && NozzleUp() == DoseNozzle) {
        // The release waits while the transaction still reads non-zero. Stage 3 is set before
        // Unblock so that a release that throws is tried again on a later pass.
        if (ReadTransaction() != 0) return false;
        DoseStage = 3;
        Unblock();
        DoseStage = 4;
    }
    if ((Status & kNpBlocked) && !(Status & kNpOutput)) {
        Unblock();
        return true;
    }
    return false;
}

void TNPConnection::ResetError()
{
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: resetting error", {address_}));
    DoseStage = 0;
    Identify();
    QueryStatus();
}

std::uint8_t TNPConnection::NozzleStateFor(int nozzle) const
{
    if (NozzleUp() == 0 || LiftedNozzle != nozzle) return nsDown;
    if ((Status & kNpError) || (Status & kNpBlocked) || (!(Status & kNpOutput) && DoseStage == 5)) return nsMustDown;
    return nsUp;
}

bool TNPConnection::CountError()
{
    if (!CountFailure()) return false;
    Reset();
    return true;
}

void TNPConnection::Reset()
{
    // The -1 sends the next PollConnection back to Identify and then to the price load. DoseStage
    // is not touched, so a preset under way stays known.
    NozzleCount = -1;
    PricesLoaded = false;
    TotalsRead = false;
}

}  // namespace pumps::nuovo_pignone
