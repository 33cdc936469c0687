// The DART dispenser connection; see the header for the cycle.
#include "devices/pumps/drivers/dart/dart_connection.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_channel.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/dart/dart_controller.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::dart {

namespace {

constexpr std::int64_t kStatusRefreshMs = 5000;
// Counts only NAKs that carry the number of the frame just sent, within one SendData() call, so a
// frame is sent three times at most before the error.
constexpr int kNakLimit = 3;
// Two totals are added modulo this. ReadBcd() gives ten digits and the reader multiplies by 10, so
// one total is at most 99999999990 and the sum wraps as a single counter would: 99999999990 + 20
// gives 10.
constexpr std::int64_t kTotalModulus = 100000000000LL;

// Transaction codes the master sends.
constexpr std::uint8_t kTxCommand = 1;
constexpr std::uint8_t kTxNozzles = 2;
constexpr std::uint8_t kTxVolumePreset = 3;
constexpr std::uint8_t kTxAmountPreset = 4;
constexpr std::uint8_t kTxPrices = 5;
constexpr std::uint8_t kTxFillingType = 13;

// Commands.
constexpr std::uint8_t kCmdStatus = 0;
constexpr std::uint8_t kCmdClose = 4;
constexpr std::uint8_t kCmdReset = 5;
constexpr std::uint8_t kCmdAuthorise = 6;
constexpr std::uint8_t kCmdStop = 8;
constexpr std::uint8_t kCmdSuspend = 13;
constexpr std::uint8_t kCmdResume = 14;

// Transaction codes the master reads.
constexpr std::uint8_t kRxStatus = 1;
constexpr std::uint8_t kRxVolume = 2;
constexpr std::uint8_t kRxNozzle = 3;
constexpr std::uint8_t kRxAlarm = 5;

std::int64_t Tick()
{
    return CurrentLineTiming().TickMs();
}

// Guards the two maps only. Pointers handed out are used after the lock is released, and traffic
// through them relies on the port's access instead.
std::mutex g_registryLock;
// Index 0 holds the DART connections and index 1 the Meksan ones, so the same key can name two
// separate connections.
std::map<std::int32_t, std::unique_ptr<TWDConnection>> g_registries[2];

}  // namespace

// ---- Time-out ----

void TLineTimeout::Start(std::int64_t ms)
{
    state_ = 1;
    paused_ = false;
    // A negative time never expires and zero expires at once. Start(2000) at tick 10000 sets
    // 12000, and Expired() is true from that tick on.
    deadline_ = ms < 0 ? -1 : Tick() + ms;
}

void TLineTimeout::Pause()
{
    // The answer has to be taken before paused_ is set, because a paused timer returns the stored
    // answer.
    expiredAtPause_ = Expired();
    paused_ = true;
}

bool TLineTimeout::Expired() const
{
    // A stopped timer counts as not expired. Authorise() depends on this: with a reset time
    // configured, it holds the start back until the timer has been started and has run out.
    if (state_ == 0) return false;
    if (paused_) return expiredAtPause_;
    return deadline_ >= 0 && Tick() >= deadline_;
}

// ---- Connection ----

std::int64_t ReadBcd(const TWDFrame& frame, int from, int bytes)
{
    // Each byte adds two decimal digits, high nibble first. The bytes 12 34 (hex) give 12 and then
    // 12 * 100 + 34 = 1234.
    std::int64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint8_t b = frame.GetDataByte(from + i);
        value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return value;
}

// The outgoing frames get their address and type once. Afterwards only sequence numbers and the
// data of DataFrame change.
TWDConnection::TWDConnection(int address, core::TComChannel* port, bool meksan)
    : Port(port), Address(address), Meksan(meksan)
{
    for (TWDFrame* f : {&PollFrame, &AckFrame, &DataFrame, &ReplyFrame}) f->SetAddress(address);
    PollFrame.SetType(kTypePoll);
    AckFrame.SetType(kTypeAck);
    DataFrame.SetType(kTypeData);
}

TWDConnection::~TWDConnection() = default;

void TWDConnection::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "WD", std::to_string(Address) + ": " + text);
}

void TWDConnection::LogFrame(const TWDFrame& frame, const char* direction) const
{
    if (!core::WillLog(core::kLogLevelFullLog)) return;
    if (!Meksan) {
        core::Log(core::kLogLevelFullLog, "WD", frame.LogText(direction));
        return;
    }
    // The Meksan log shows transactions for data, "EOT" for an empty answer, and for the rest the
    // type moved to the high half of a byte, so type 5 prints as 50.
    std::string text = std::to_string(frame.GetAddress()) + ": " + direction;
    if (frame.GetType() == kTypeData) text += frame.TransactionsText();
    else if (frame.GetType() == kTypeEot) text += "EOT";
    else text += rtl::Format("СПЕЦ: %.2X", {int(frame.GetType() << 4)});
    core::Log(core::kLogLevelFullLog, "WD", text);
}

void TWDConnection::SendFrame(const TWDFrame& frame, int delayMs)
{
    LogFrame(frame, ">> ");
    frame.Send(*Port, delayMs);
}

void TWDConnection::ReceiveReply()
{
    ReplyFrame.Receive(*Port);
    // An idle dispenser answers each poll with EOT. The Meksan flavour logs data replies only,
    // which keeps those out of its log, along with acknowledgements.
    if (!Meksan || ReplyFrame.GetType() == kTypeData) LogFrame(ReplyFrame, "<< ");
}

// Sends whatever DataFrame holds and returns only once the dispenser has acknowledged it; every
// other outcome ends in an exception. Callers clear and fill DataFrame first, and change their own
// state after the return, so that a failed send leaves the work due.
void TWDConnection::SendData()
{
    DataFrame.SetSeq(NextSeq);
    // Numbers run 0, 1 to 15 and then 1 again. Zero is used only for the first frame and after a
    // protocol restart, so the wrap must skip it.
    if (++NextSeq == 16) NextSeq = 1;
    int rejections = 0;
    for (;;) {
        SendFrame(DataFrame, DataDelay);
        ReceiveReply();
        RefuseForeignReply();
        const std::uint8_t type = ReplyFrame.GetType();
        // The acknowledgement has to carry our number. One with another number falls through to
        // the error at the end of the loop.
        if (type == kTypeAck && ReplyFrame.GetSeq() == DataFrame.GetSeq()) return;
        if (type == kTypeEot) core::EDriverError::Signal(kErrBadData, "%d: ошибка - фрейм не может быть принят", {Address});
        // A NAK with a different number means the two sides disagree on the count. The same data
        // goes out again as number 0, and the frame after it will be number 1.
        if (type == kTypeNak && ReplyFrame.GetSeq() != DataFrame.GetSeq()) {
            Log(core::kLogLevelLog, "перезапуск протокола");
            DataFrame.SetSeq(0);
            NextSeq = 1;
            continue;
        }
        if (type == kTypeNak) {
            if (++rejections == kNakLimit)
                core::EDriverError::Signal(kErrRejected, "%d: ошибка - фрейм отвергнут три раза", {Address});
            continue;
        }
        core::EDriverError::Signal(kErrBadData, "%d: ошибка - принято неизвестное подтверждение: %x", {Address, int(type)});
    }
}

void TWDConnection::RefuseForeignReply()
{
    // The whole address byte, not only the pump number in its low half: a
    // frame of another dispenser on the line (or one set to the same number
    // behind a wrong upper half) carries that dispenser's status and volume,
    // and taking them as ours stopped a real filling on a foreign overflow.
    if (ReplyFrame.Address == PollFrame.Address) return;
    // Counted before the error is raised, since nothing after Signal() would run.
    ++ForeignFrames;
    core::EDriverError::Signal(kErrBadData, "%d: неправильный ответ -- несовпадение адресов", {Address});
}

void TWDConnection::Command(const char* logText, std::uint8_t command)
{
    Log(core::kLogLevelLog, logText);
    DataFrame.Clear();
    DataFrame.PutCommand(command);
    // The status request rides behind the command in the same frame, so the dispenser reports the
    // effect without waiting for the periodic refresh. A plain status command is not doubled.
    if (command != kCmdStatus && !NoStatusRequest) DataFrame.PutCommand(kCmdStatus);
    SendData();
}

void TWDConnection::RequestStatus() { Command("запрос статуса", kCmdStatus); }
void TWDConnection::SendReset() { Command("сброс", kCmdReset); }
void TWDConnection::SendStop() { Command("остановка", kCmdStop); }
void TWDConnection::SendSuspend() { Command("пауза", kCmdSuspend); }
void TWDConnection::SendResume() { Command("перезапуск", kCmdResume); }

// The controller may call this in every cycle. While the reset is pending, or the pump already
// reports status 1, nothing is sent. Pending is set after the send, so a reset that raised an
// error is tried again by the next call.
void TWDConnection::ResetOnce()
{
    if (Pending == kPendingReset || PumpStatus == kStatusReset) return;
    SendReset();
    Pending = kPendingReset;
}

// Unlike the other commands of this kind, a stop does not look at the pump status; the callers
// decide when it is due.
void TWDConnection::StopOnce()
{
    if (Pending == kPendingStop) return;
    SendStop();
    Pending = kPendingStop;
}

// Only a running filling can be suspended. In any other status the call does nothing and leaves
// Pending alone, so no command is left waiting for a reaction that cannot come.
void TWDConnection::SuspendOnce()
{
    if (Pending == kPendingSuspend || PumpStatus != kStatusFilling) return;
    SendSuspend();
    Pending = kPendingSuspend;
}

void TWDConnection::ResumeOnce()
{
    if (Pending == kPendingResume || PumpStatus != kStatusSuspended) return;
    SendResume();
    Pending = kPendingResume;
}

void TWDConnection::StopOnOverflow()
{
    // Noting the lifted nozzle as the one of the finished transaction makes OwnNozzleMustHang()
    // true in the controller, so it has to be hung up before another start.
    if (Nozzle != 0) TxnNozzle = Nozzle;
    if (PumpStatus == kStatusFilling) StopOnce();
}

void TWDConnection::AddPrices()
{
    // Three bytes go per price, without nozzle numbers: the position tells the nozzle. With
    // PriceCount 5 the length is 15 and the prices of nozzles 1 to 5 follow, so changing one price
    // sends them all.
    DataFrame.PutHeader(kTxPrices, static_cast<std::uint8_t>(3 * PriceCount));
    for (int n = 1; n <= PriceCount; ++n) {
        const rtl::Currency price = Prices[static_cast<size_t>(n)];
        // A dispenser refuses a zero price; one currency unit stands in.
        DataFrame.PutPriceUnits(core::utils::CurrToUnits(price == rtl::Currency() ? rtl::Currency::FromInt(1) : price));
    }
}

void TWDConnection::Authorise(int nozzle, int satellite, bool byMoney, rtl::Currency amount, std::int32_t volume)
{
    // A start that comes too early is dropped without an error. The controller calls again in each
    // cycle while the pump reports status 1, so the start goes out once the pause after the reset
    // is over.
    if ((ResetTime > 0 && !ResetTimer.Expired()) || Pending == kPendingAuthorise) return;
    Closed = false;
    // The volumes after an authorisation are the new filling's. Waiting for
    // a status 1 to trust them would read a first filling from an idle
    // dispenser (never reset, so never reporting status 1 again) as 0 and
    // cancel its closing.
    VolumeStale = false;
    if (byMoney) Log(core::kLogLevelLog, rtl::Format("запуск на %d коп", {core::utils::CurrToUnits(amount)}));
    else Log(core::kLogLevelLog, rtl::Format("запуск на %d", {volume}));
    // Without this, the volume of the previous filling would be shown until the first volume of
    // the new one arrives.
    Volume = 0;
    DataFrame.Clear();
    // Type 1 is sent as byte 0 and type 2 as byte 1. With any other setting the transaction is
    // left out.
    if (FillingType == 1) {
        DataFrame.PutHeader(kTxFillingType, 1);
        DataFrame.PutByte(0);
    } else if (FillingType == 2) {
        DataFrame.PutHeader(kTxFillingType, 1);
        DataFrame.PutByte(1);
    }
    if (PricesWithStart) AddPrices();
    if (SendNozzles) {
        // The value 255 names only the nozzle being started and its satellite, if it has one. Zero
        // sends a single zero byte, and any other value N lists nozzles 1 to N: 3 sends 1, 2, 3.
        if (NozzleList == 255) {
            DataFrame.PutHeader(kTxNozzles, satellite > 0 ? 2 : 1);
            DataFrame.PutByte(static_cast<std::uint8_t>(nozzle));
            if (satellite > 0) DataFrame.PutByte(static_cast<std::uint8_t>(satellite));
        } else if (NozzleList == 0) {
            DataFrame.PutHeader(kTxNozzles, 1);
            DataFrame.PutByte(0);
        } else {
            DataFrame.PutHeader(kTxNozzles, static_cast<std::uint8_t>(NozzleList));
            for (int n = 1; n <= NozzleList; ++n) DataFrame.PutByte(static_cast<std::uint8_t>(n));
        }
    }
    if (byMoney) {
        DataFrame.PutHeader(kTxAmountPreset, 4);
        DataFrame.PutAmountUnits(core::utils::CurrToUnits(amount));
    } else {
        DataFrame.PutHeader(kTxVolumePreset, 4);
        DataFrame.PutVolume(volume);
    }
    // The preset is acknowledged in a frame of its own, then the data is cleared so that it does
    // not go out twice. If the second frame fails, Pending stays unset and the next attempt
    // repeats both.
    if (PresetApart) {
        SendData();
        DataFrame.Clear();
    }
    DataFrame.PutCommand(kCmdAuthorise);
    if (!NoStatusRequest) DataFrame.PutCommand(kCmdStatus);
    SendData();
    // The prices count as delivered only now that the frame carrying them, or the one before it,
    // has been acknowledged.
    if (PricesWithStart) PricesChanged = false;
    Pending = kPendingAuthorise;
}

// Returns true once the final volume is in, so callers repeat it cycle by cycle. The first call
// sends the close command and polls once; later calls send nothing while it is pending, and
// Exchange() sets Closed when the volume arrives.
bool TWDConnection::CloseTransaction()
{
    if (Closed) return true;
    if (Pending == kPendingClose) return Closed;
    Log(core::kLogLevelLog, "закрытие транзакции");
    // The volume is still stale when neither an authorisation nor a status 1 has followed
    // MarkVolumeStale(). Nothing was dispensed for this transaction, so it ends with volume 0 and
    // without using the line.
    if (VolumeStale) {
        Log(core::kLogLevelLog, "транзакция отменена");
        Volume = 0;
        Closed = true;
        return true;
    }
    if (Nozzle != 0) TxnNozzle = Nozzle;
    // The mark is removed before the command goes out, so that only a volume received from here on
    // settles the closing. A received volume is never negative, which leaves -1 free as the Meksan
    // mark.
    if (Meksan) Volume = -1;
    else VolumeReceived = false;
    try {
        DataFrame.Clear();
        DataFrame.PutCommand(kCmdClose);
        if (!NoStatusRequest) DataFrame.PutCommand(kCmdStatus);
        SendData();
        // Has to be set before Exchange(), which settles the closing in the same call if the
        // volume comes with this poll.
        Pending = kPendingClose;
        Exchange();
    } catch (...) {
        // After a failure the command may not have reached the dispenser. Left pending, every
        // later call would only wait; cleared, the next one sends it again.
        Pending = kPendingNone;
        throw;
    }
    return Closed;
}

void TWDConnection::SendPrices()
{
    Log(core::kLogLevelLog, "передача цен");
    DataFrame.Clear();
    // With StatusOption 1 the stop is left out here, as that option has its own stop in
    // Exchange().
    if (StopBeforePrices && StatusOption != 1) DataFrame.PutCommand(kCmdStop);
    AddPrices();
    if (!NoStatusRequest) DataFrame.PutCommand(kCmdStatus);
    SendData();
    // Reached only after the acknowledgement; a failed send leaves the prices due for the next
    // cycle.
    PricesChanged = false;
}

// This only asks. The answer arrives in the data of a later poll, where ReadTransactions() stores
// it for GetTotal().
void TWDConnection::RequestTotal(int nozzle)
{
    if (!Meksan) core::Log(core::kLogLevelLog, "WD", rtl::Format("%d.%d: запрос счетчика", {Address, nozzle}));
    DataFrame.Clear();
    DataFrame.PutHeader(static_cast<std::uint8_t>(TotalsRequestCode), 1);
    DataFrame.PutByte(static_cast<std::uint8_t>(nozzle));
    SendData();
}

void TWDConnection::SetNozzlePrice(int nozzle, rtl::Currency price)
{
    // Prices has slots up to kMaxNozzle, so another number would write outside it. A valid call
    // sends nothing itself; it marks the prices as changed, even for an equal price, and
    // Exchange() transmits them when the status allows.
    if (nozzle < 1 || nozzle > kMaxNozzle) return;
    Prices[static_cast<size_t>(nozzle)] = price;
    PricesChanged = true;
}

// Called before a filling is authorised, so that GetTotal() fails until fresh totals have arrived.
// A satellite of -1 means none and is skipped by the range check.
void TWDConnection::ClearTotals(int nozzle, int satellite)
{
    if (nozzle >= 1 && nozzle <= kMaxNozzle) TotalReceived[static_cast<size_t>(nozzle)] = false;
    if (satellite >= 1 && satellite <= kMaxNozzle) TotalReceived[static_cast<size_t>(satellite)] = false;
}

// With a satellite both totals must have arrived. On false, total may already hold the nozzle's
// own value, so callers must not use it then.
bool TWDConnection::GetTotal(int nozzle, int satellite, std::int64_t& total) const
{
    if (nozzle < 1 || nozzle > kMaxNozzle || !TotalReceived[static_cast<size_t>(nozzle)]) return false;
    total = Totals[static_cast<size_t>(nozzle)];
    if (satellite > 0) {
        if (satellite > kMaxNozzle || !TotalReceived[static_cast<size_t>(satellite)]) return false;
        total = (Totals[static_cast<size_t>(nozzle)] + Totals[static_cast<size_t>(satellite)]) % kTotalModulus;
    }
    return true;
}

void TWDConnection::ResetAlarm()
{
    if (Alarm == 0) return;
    // Sent first, so that a failure keeps the alarm and the reset can be repeated.
    SendReset();
    // Alarms 10 and 1 are taken only once: after a reset, further reports of the same code are
    // ignored until ten failed cycles in a row clear the latches.
    if (Alarm == 10) Alarm10Latched = true;
    if (Alarm == 1) Alarm1Latched = true;
    Alarm = 0;
}

bool TWDConnection::IsReady() const
{
    // PricesSent is set by the first successful price transfer in Exchange(), so no controller
    // acts on the pump before it has had prices from the station.
    return PricesSent && PumpStatus != kUnknownStatus && Nozzle != -1;
}

int TWDConnection::MaxNozzle() const
{
    int most = 0;
    // Only controllers attached so far are counted. A missing satellite is -1 and cannot raise the
    // result, and without controllers it is 0.
    for (const TWayneDresserPumpController* c : Controllers) most = std::max({most, c->Nozzle(), c->SatelliteNozzle});
    return most;
}

void TWDConnection::ReadTransactions()
{
    int pos = 0;
    // Transactions follow each other as code, length and data, so the bytes 01 01 04 set status 4
    // and move pos on by 3. Unknown codes are logged and skipped by their length.
    while (pos < ReplyFrame.DataLength) {
        const int code = ReplyFrame.GetDataByte(pos);
        const int length = ReplyFrame.GetDataByte(pos + 1);
        const int d = pos + 2;
        if (code == kRxStatus) {
            StatusDeadline = Tick() + kStatusRefreshMs;
            if (Pending == kPendingStatus) Pending = kPendingNone;
            PumpStatus = ReplyFrame.GetDataByte(d);
            // Status 1 means that the pump has been reset, so volumes from here on no longer
            // belong to the previous filling.
            if (VolumeStale && PumpStatus == kStatusReset) VolumeStale = false;
        } else if (code == kRxVolume) {
            // A stale volume neither shows nor sets VolumeReceived, so an old figure cannot settle
            // a closing.
            if (VolumeStale) {
                Volume = 0;
            } else {
                // Eight digits in steps of 10 ml: the bytes 00 00 12 34 become 1234 and then 12340
                // ml. The largest value, 999999990, still fits 32 bits.
                Volume = static_cast<std::int32_t>(ReadBcd(ReplyFrame, d, 4) * 10);
                VolumeReceived = true;
            }
        } else if (code == kRxNozzle) {
            // The fourth byte holds the nozzle: bit 0x10 says that it is out and the low half is
            // its number. 0x13 means nozzle 3 is lifted, 0x03 that none is.
            const std::uint8_t b = ReplyFrame.GetDataByte(d + 3);
            if (b & 0x10) {
                Nozzle = b & 0x0F;
                // A nozzle already out at first contact becomes the transaction's nozzle, so the
                // controller demands that it is hung up. Hanging it up sets 0, and the next lift
                // keeps 0, which lets a filling start.
                if (TxnNozzle == -1) TxnNozzle = Nozzle;
                else if (TxnNozzle != Nozzle) TxnNozzle = 0;
            } else {
                Nozzle = 0;
                TxnNozzle = 0;
            }
        } else if (code == kRxAlarm) {
            const std::uint8_t alarm = ReplyFrame.GetDataByte(d);
            // Alarm 9 is never taken, and 1 and 10 are not taken again once latched by
            // ResetAlarm().
            const bool accepted = alarm != 9 && !(alarm == 10 && Alarm10Latched) && !(alarm == 1 && Alarm1Latched);
            if (accepted) Alarm = alarm;
        } else if (code == TotalsAnswerCode) {
            const int n = ReplyFrame.GetDataByte(d);
            if (n >= 1 && n <= kMaxNozzle) {
                // The offset counts from the transaction code. The default 3 reads the five bytes
                // right after the nozzle number; 8 and 13 read the next two groups of five.
                Totals[static_cast<size_t>(n)] = ReadBcd(ReplyFrame, d + TotalsOffset - 2, 5) * 10;
                TotalReceived[static_cast<size_t>(n)] = true;
                if (!Meksan)
                    core::Logf(core::kLogLevelLog, "WD", "%d.%d: получен счетчик %d",
                               {Address, n, Totals[static_cast<size_t>(n)]});
            }
        } else {
            Log(core::kLogLevelLog, rtl::Format("*** unhandled packet code %2x", {code}));
        }
        pos += length + 2;
    }
}

void TWDConnection::CountFailure(const std::exception& e)
{
    Log(core::kLogLevelLog, e.what());
    ++Errors;
    // The Meksan flavour starts over after every failure: the status is unknown at once and no
    // command stays pending. TxnNozzle is kept, here and below.
    if (Meksan) {
        PumpStatus = kUnknownStatus;
        Nozzle = -1;
        Pending = kPendingNone;
    }
    // Below the limit the last status and nozzle stay valid, so a short disturbance does not
    // interrupt a filling. From the tenth failure on, everything learnt from the dispenser is
    // dropped.
    if (Errors < kForgetAfterErrors) return;
    PumpStatus = kUnknownStatus;
    Nozzle = -1;
    // Back to the first-contact value, so a nozzle found lifted when the link returns has to be
    // hung up first.
    if (!Meksan) TxnNozzle = -1;
    Pending = kPendingNone;
    Alarm10Latched = false;
    Alarm1Latched = false;
    GoldStarStopped = false;
    // Bit 2 of the option has the prices sent again after the link returns; without it the
    // dispenser is left with those it has.
    if (PriceOptions & 2) PricesChanged = true;
}

void TWDConnection::Exchange()
{
    try {
        SendFrame(PollFrame, PollDelay);
        ReceiveReply();
        RefuseForeignReply();
        // Any reply from our own address ends the row of failures, an EOT included.
        Errors = 0;
        // Freezes the expired timer while the pump stays reset, so that Expired() keeps answering
        // true and the message is logged once.
        if (PumpStatus == kStatusReset && ResetTime > 0 && ResetTimer.Expired() && !ResetTimer.IsPaused()) {
            Log(core::kLogLevelFullLog, "rst expired");
            ResetTimer.Pause();
        }
        if (ReplyFrame.GetType() == kTypeEot) {
            if (!NoStatusRequest && Tick() > StatusDeadline) {
                if (Pending != kPendingStatus) RequestStatus();
                StatusDeadline = Tick() + kStatusRefreshMs;
                return;
            }
            // While a command waits for its reaction, an empty answer simply means that nothing
            // has changed yet.
            if (Pending != kPendingNone) return;
            if (PumpStatus == kUnknownStatus || Nozzle == -1) {
                RequestStatus();
                Pending = kPendingStatus;
            }
            return;
        }
        // Kept before the transactions overwrite it; the reset timer below starts on the change to
        // status 1, not on each report of it.
        const std::uint8_t oldStatus = PumpStatus;
        // The acknowledgement repeats the number of the data frame and goes out before anything is
        // read, so the commands sent further down find the exchange with the dispenser finished.
        AckFrame.SetSeq(ReplyFrame.GetSeq());
        SendFrame(AckFrame, PollDelay);
        ReadTransactions();
        if (PumpStatus == kUnknownStatus || Nozzle == -1) {
            if (Pending != kPendingStatus) {
                RequestStatus();
                Pending = kPendingStatus;
            }
            return;
        }
        const std::uint8_t status = PumpStatus;
        // No prices have been delivered yet, so a filling found now was not started through this
        // connection. It is brought to an end over the following cycles before the prices go out.
        if (!PricesSent) {
            if (status == kStatusFilling || status == kStatusAuthorised || (!Meksan && status == kStatusLimit)) {
                SendStop();
                return;
            }
            if (!Meksan && status == kStatusCompleted) {
                SendReset();
                return;
            }
        }
        switch (Pending) {
        case kPendingReset:
            if (status == kStatusReset) Pending = kPendingNone;
            break;
        case kPendingAuthorise:
            if (status == kStatusAuthorised) Pending = kPendingNone;
            break;
        case kPendingStop:
            if (status != kStatusFilling && status != kStatusAuthorised && status != kStatusSuspended) Pending = kPendingNone;
            break;
        case kPendingSuspend:
            if (status != kStatusFilling) Pending = kPendingNone;
            break;
        case kPendingResume:
            if (status != kStatusSuspended) Pending = kPendingNone;
            break;
        case kPendingClose:
            // The mark removed by CloseTransaction() is back, so a volume has arrived since the
            // close command.
            if (Meksan ? Volume != -1 : VolumeReceived) {
                if (Meksan && StopAfterClose) SendStop();
                Pending = kPendingNone;
                Closed = true;
                Log(core::kLogLevelLog, rtl::Format("транзакция закрыта, доза - %d", {Volume}));
                // Closed and Pending are already updated, so a failure of this stop does not undo
                // the closing.
                if (!Meksan && StopAfterClose) SendStop();
            }
            break;
        default:
            break;
        }
        // The pause runs only while the pump stays reset. Any other status stops the timer, and
        // the next change to status 1 starts the full time again.
        if (ResetTime > 0) {
            if (status != kStatusReset) {
                ResetTimer.Stop();
            } else if (oldStatus != kStatusReset) {
                Log(core::kLogLevelFullLog, rtl::Format("rst started (%d)", {ResetTime}));
                ResetTimer.Start(ResetTime);
            }
        }
        if (StatusOption == 1 && status == kStatusOff) StopOnce();
        else if (StatusOption == 2 && status == kStatusOff) ResetOnce();
        else if (StatusOption == 3 && !GoldStarStopped && (status == kStatusCompleted || status == kStatusOff)) {
            SendStop();
            GoldStarStopped = status == kStatusCompleted;
        }
        // Prices are held back while the pump is off, authorised or filling. PricesChanged stays
        // set, so they go out in the first cycle with another status.
        if (PricesChanged && status != kStatusOff && status != kStatusAuthorised && status != kStatusFilling) {
            SendPrices();
            PricesSent = true;
            return;
        }
        // Here the dispenser itself reports that it has no prices, so with bit 1 of the option
        // they are sent even though nothing changed on our side.
        if (status == kStatusNoPrices && (PriceOptions & 1)) {
            if (PricesSent) Log(core::kLogLevelLog, "Перепосылка цен");
            SendPrices();
            PricesSent = true;
        }
    } catch (const std::exception& e) {
        // Covers the poll as well as commands sent within the cycle. The error goes on to the
        // controller, which reads Errors to decide about the port and the link.
        CountFailure(e);
        throw;
    }
}

// ---- Registries ----

TWDConnection* FindConnection(bool meksan, std::int32_t key)
{
    std::lock_guard<std::mutex> l(g_registryLock);
    auto& registry = g_registries[meksan ? 1 : 0];
    const auto it = registry.find(key);
    return it == registry.end() ? nullptr : it->second.get();
}

TWDConnection* AddConnection(bool meksan, std::int32_t key, std::unique_ptr<TWDConnection> connection)
{
    std::lock_guard<std::mutex> l(g_registryLock);
    // An existing entry under the key would be replaced and destroyed, so callers look with
    // FindConnection() first.
    auto& slot = g_registries[meksan ? 1 : 0][key];
    slot = std::move(connection);
    return slot.get();
}

void FreeIdleConnections(bool meksan, const core::TComChannel* port)
{
    std::lock_guard<std::mutex> l(g_registryLock);
    auto& registry = g_registries[meksan ? 1 : 0];
    for (auto it = registry.begin(); it != registry.end();) {
        // Controllers must have left their connection before this call, or it stays. erase()
        // returns the next entry, so the loop advances only in the other branch.
        if (it->second->Port == port && it->second->Controllers.empty()) it = registry.erase(it);
        else ++it;
    }
}

int ConnectionCount(bool meksan)
{
    std::lock_guard<std::mutex> l(g_registryLock);
    return static_cast<int>(g_registries[meksan ? 1 : 0].size());
}

// Removes connections whether or not controllers still use them. A controller keeps a plain
// pointer that its destructor goes through, so the controllers have to be gone first.
void ClearConnections(bool meksan)
{
    std::lock_guard<std::mutex> l(g_registryLock);
    g_registries[meksan ? 1 : 0].clear();
}

}  // namespace pumps::dart
