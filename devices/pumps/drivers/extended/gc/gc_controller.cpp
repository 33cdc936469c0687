// The GC21 XP and GC22 drivers and controller; see the header.
#include "devices/pumps/drivers/extended/gc/gc_controller.h"
#include "devices/pumps/drivers/extended/ex_line.h"

#include <algorithm>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::gc {

namespace {

constexpr int kMaxErrorCount = 10;
// Link loss is declared when the count exceeds this, so at the fifth failed exchange in a row, the
// same one that reopens the port.
constexpr int kLinkLostAboveErrors = 4;
// Tolerance in both directions. For a dose of 20000 ml, 19980 still counts as complete and 20020
// is not yet an overflow; with volumes in steps of 10 ml, 19970 is a stop and 20030 an overflow.
constexpr std::int32_t kDoseSlackMl = 20;
// Also limits the tries to withdraw an authorisation in DoDisableCustomerStart.
constexpr int kCounterAttempts = 5;
// Fractions, totaliser, money dose.
constexpr std::uint32_t kDefaultFlags = 0x221;

std::unique_ptr<TPumpDriver> Create21(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGc21XpPumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> Create22(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGc22PumpDriver>(port, params);
}

// psStarting up to psOverflow, and psOutput: a fuelling the station knows.
bool InFueling(std::uint8_t state)
{
    // Relies on the numeric order of the state constants: a state inserted between psStarting and
    // psOverflow becomes a fuelling state here.
    return state == psOutput || (state >= psStarting && state <= psOverflow);
}

std::string Litres(std::int32_t ml)
{
    return rtl::FormatFloat("0.##", ml / 1000.0);
}

}  // namespace

using extended::OneOf;

const PumpDriverClass kGc21XpPumpDriverClass{"TGc21XpPumpDriver", &Create21};
const PumpDriverClass kGc22PumpDriverClass{"TGc22PumpDriver", &Create22};

std::string TGcPumpController::GetLogPrefix() const
{
    return rtl::Format("%d/%d", {Address(), Nozzle()});
}

extended::ExDefaults TGcPumpController::GetDefaults() const
{
    return {10, 1000, 1000, 999990, kDefaultFlags};
}

// The base has to run first because it stores the whole flags word at its end; "nc" then clears
// the totaliser bit even when "pc" has set it.
void TGcPumpController::ReadParams(const std::string& text)
{
    TExPumpControllerLocal::ReadParams(text);
    const core::TParametersString params(text);
    ForceNozzleDown = params.HasParam("fnd");
    if (params.HasParam("nc")) Capabilities &= ~extended::kOptCounter;
    AutoDeauthorize = !params.HasParam("nra");
}

// One request and its answer, with the port held from before the write until the answer is
// checked. It returns the data of a valid packet and raises otherwise; a refusal by the pump is a
// valid packet, so the callers have to test for it.
std::vector<std::uint8_t> TGcPumpController::Exchange(std::uint8_t command, const std::vector<std::uint8_t>& params)
{
    const std::string packet = EncodePacket(Address(), CommandFor(Nozzle(), command), params);
    core::TComChannel* port = GetPort();
    CurrentLineTiming().SleepMs(PauseMs);
    port->AcquireAccess(true);
    // Counted as failed in advance and zeroed after a valid packet, so every way out by exception
    // is counted without code of its own. A refused command leaves the count at 0 and does not
    // lead towards link loss.
    if (ErrorCount < kMaxErrorCount) ++ErrorCount;
    try {
        // Late bytes of an earlier answer would otherwise be taken for the header of this one.
        if (auto* com = dynamic_cast<core::TComPort*>(port)) com->ClearInputBuffer();
        if (core::GetLogLevel() > core::kLogLevelFullLog) LogMsg(core::kLogLevelExtraLog, "<<" + PacketText(packet));
        port->Write(packet.data(), static_cast<std::int32_t>(packet.size()), -1);
        // The count is the total length wanted in the string, not the number of bytes to add. A
        // timeout ends the loop quietly, so the caller must check the size.
        const auto read = [port](std::string& into, size_t count, std::int32_t timeoutMs) {
            char buffer[256];
            while (into.size() < count) {
                const std::int32_t n = port->Read(buffer, static_cast<std::int32_t>(std::min<size_t>(count - into.size(), sizeof buffer)), timeoutMs);
                if (n <= 0) break;
                into.append(buffer, static_cast<size_t>(n));
            }
        };
        // Reads until the line stays quiet for DrainByteMs, so that the rest of a wrong answer
        // does not run into the next exchange.
        const auto drain = [&] {
            char b = 0;
            while (port->Read(&b, 1, DrainByteMs) > 0) {
            }
        };
        std::string answer;
        read(answer, 3, HeaderTimeoutMs);
        if (answer.empty()) throw EGcError("Нет ответа от ТРК", -1);
        if (answer.size() < 3) throw EGcError(rtl::Format("Не принято начало пакета (%d из 3 байт)", {static_cast<int>(answer.size())}), -1);
        const auto b0 = static_cast<std::uint8_t>(answer[0]);
        const auto id = static_cast<std::uint8_t>(answer[1]);
        if (b0 != kStx) {
            drain();
            throw EGcError(rtl::Format("Неправильный STX: %.2x", {static_cast<int>(b0)}), -1);
        }
        if (id != Address()) {
            drain();
            throw EGcError(rtl::Format("Принят неправильный идентификатор: %d вместо %d", {static_cast<int>(id), Address()}), -1);
        }
        // The third byte gives the number of bytes after the header: a 5 there means reading on
        // until the string holds 8.
        const size_t len = static_cast<std::uint8_t>(answer[2]);
        read(answer, 3 + len, DataTimeoutMs);
        if (answer.size() < 3 + len)
            throw EGcError(rtl::Format("Не удалось считать данные пакета. Принято байт: %d из %d",
                                       {static_cast<int>(answer.size() - 3), static_cast<int>(len)}),
                           -1);
        if (core::GetLogLevel() > core::kLogLevelFullLog) LogMsg(core::kLogLevelExtraLog, ">>" + PacketText(answer));
        std::vector<std::uint8_t> data;
        if (DecodePacket(answer, Address(), data) != TPacketResult::Ok)
            throw EGcError("Ошибка LRC в пакете [" + PacketText(answer) + "]", -1);
        ErrorCount = 0;
        port->ReleaseAccess();
        return data;
    } catch (...) {
        // Access is given back before the port may be reopened, and the exception then goes on to
        // the caller, which decides what the failure means.
        port->ReleaseAccess();
        extended::ReopenAtFifthError(ErrorCount, port, [this](const std::string& line) { LogMsg(core::kLogLevelLog, line); });
        throw;
    }
}

// Status 2 is also remembered in NozzleHungUp, which stays set until fuelling starts; with
// ForceNozzleDown a new start depends on it. An unknown status raises although the exchange itself
// went well.
std::uint8_t TGcPumpController::ReadStatus()
{
    const auto data = Exchange(kCmdStatus);
    if (data.empty()) throw EGcError("Считаны некорректные данные", 3);
    const std::uint8_t s = data[0];
    if (s != 2 && s != 3 && s != 4 && s != 5 && s != 6 && s != 8)
        throw EGcError(rtl::Format("%s: Ошибка - неизвестный статус: %d", {GetLogPrefix(), static_cast<int>(s)}), 3);
    if (s == 2) NozzleHungUp = true;
    return s;
}

std::uint8_t TGcPumpController::ReadAuthState()
{
    const auto data = Exchange(kCmdAuthState);
    if (data.empty()) throw EGcError("Считаны некорректные данные", 3);
    return data[0];
}

// Two exchanges, status first: if the second raises, S is already new while A is still from the
// previous reading.
void TGcPumpController::ReadStatuses()
{
    S = ReadStatus();
    A = ReadAuthState();
}

// PriceSent is set on an acknowledgement alone. An answer that is neither yes nor no is just
// logged, so Cycle sends the price again in a later poll.
void TGcPumpController::SendPrice()
{
    const auto data = Exchange(kCmdPrice, PriceParams(rtl::Currency::FromDouble(Price().ToDouble() * PriceMultiplier), DecimalPointPos));
    if (IsAck(data)) Shared()->PriceSent = true;
    else if (IsNak(data)) throw EGcError("Цена не принята", -1);
    else {
        std::string dump;
        for (std::uint8_t b : data) dump += rtl::Format("%.2x ", {static_cast<int>(b)});
        LogMsg(core::kLogLevelDefault, "ответ на установку цены не ack/nack: " + dump);
    }
}

void TGcPumpController::SendOrder()
{
    if (!Limited && Dose == 0) {
        // A start without a dose is an authorisation without a preset,
        // not an order of nothing.
        Authorise(1);
        return;
    }
    rtl::Currency amount;
    if (ByMoney) {
        amount = rtl::Currency::FromDouble(DoseAmount.ToDouble() * CostMultiplier);
    } else {
        // The order goes out as money even for a volume dose: 20000 ml at 45.50 with a multiplier
        // of 1 is 910.00, or 91000 units at two currency decimals. Rounding happens in those
        // smallest units.
        const long double money = static_cast<long double>(Dose) / 1000.0L * Price().ToDouble() * CostMultiplier;
        long double scale = 1;
        for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
        amount = core::ucy::UnitsToCurrency(rtl::RoundToInt64(money * scale, rtl::Rounding::HalfAwayFromZero));
    }
    if (!IsAck(Exchange(kCmdAuthorise, OrderParams(amount, DecimalPointPos)))) throw EGcError("Заказ не принят", -1);
    ReadStatuses();
}

// Type 1 permits fuelling without a preset; type 2 is what this controller sends at status 4, when
// a fuelling has ended. S and A are read again afterwards, so callers go on with fresh values.
void TGcPumpController::Authorise(std::uint8_t type)
{
    if (!IsAck(Exchange(kCmdAuthorise, {type}))) throw EGcError(rtl::Format("Авторизация не принята. Статус=%d", {static_cast<int>(S)}), -1);
    ReadStatuses();
}

// Without ackRequired a refusal is ignored, for callers that withdraw an authorisation which may
// not exist. The statuses are read again in either case.
void TGcPumpController::RemoveAuthorisation(bool ackRequired)
{
    const auto data = Exchange(kCmdAuthorise, {0});
    if (ackRequired && !IsAck(data)) throw EGcError("Запрос на снятие авторизации не принят", -1);
    ReadStatuses();
}

// Dispensed must already hold the final volume. The state is set before the pump is answered, so
// the result stands even if that exchange raises.
void TGcPumpController::Finish()
{
    SetState(Limited && Dispensed < Dose - kDoseSlackMl ? psStopped : psOutputComplete);
    if (S == 4) Authorise(2);
}

// The first log call reports what the station changed between polls, marked as a request; later
// ones report the pump. An exception abandons the rest of the cycle, but the link counts as lost
// only after five failed exchanges in a row.
void TGcPumpController::PollDevice()
{
    LogStateChange(true);
    try {
        Cycle();
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
        if (ErrorCount > kLinkLostAboveErrors) {
            LinkLost();
            LogStateChange(false);
        }
    }
}

void TGcPumpController::Cycle()
{
    // A position of -1 means not known yet, as after a lost link. Both answers are read before it
    // is stored, so a failure repeats the whole step in the next poll. A version of 215 is logged
    // as 2.15.
    if (DecimalPointPos == -1) {
        const auto d = Exchange(kCmdDecimalPoint);
        std::uint32_t version = 0;
        if (d.empty() || !ReadNumber(Exchange(kCmdVersion), 2, version)) throw EGcError("Считаны некорректные данные", 3);
        DecimalPointPos = d[0];
        FirmwareVersion = static_cast<std::uint16_t>(version);
        LogMsg(core::kLogLevelLog, "DPP: %d, Ver: %d.%d", {DecimalPointPos, FirmwareVersion / 100, FirmwareVersion % 100});
    }
    ReadStatuses();
    // Programming mode is handled as a lost link, which also makes the decimal point position be
    // read anew afterwards.
    if (S == 5) {
        LogMsg(core::kLogLevelLog, "ТРК в режиме программирования");
        LinkLost();
        LogStateChange(false);
        return;
    }
    LinkRestored();
    if (S == 3 || S == 4) {
        std::uint32_t units = 0;
        if (!ReadNumber(Exchange(kCmdVolume), 4, units)) throw EGcError("Считаны некорректные данные", 3);
        // The pump counts in units of 10 ml, so 1234 is 12340 ml. The cap keeps the product at
        // 2147483640, just inside 32 bits.
        Dispensed = static_cast<std::int32_t>(std::min<std::uint32_t>(units, 214748364u) * 10);
        if (State == psPendingOverflow || State == psOverflow) {
            // In overflow the volume is split: with a dose of 20000 and a reading of 20150,
            // Dispensed stays at the dose and the overflow is 150. Without a limit it goes
            // entirely to the overflow, counted from OverflowBase.
            OverflowVolume = Dispensed - OverflowBase;
            Dispensed = Limited ? Dose : 0;
        }
    }
    NozzlePosition = S == 3 || S == 8 ? nsUp : nsDown;
    if (S == 6) {
        // The code is fetched once, on entering the error; later polls with status 6 find the
        // error state set and just log.
        if (State != psError && State != psStoppedDueError) {
            const auto e = Exchange(kCmdError);
            const int code = e.empty() ? 0 : e[0];
            LogMsg(core::kLogLevelLog, "получен код ошибки: %d", {code});
            if (e.size() > 1 && e[1] == 8) LogMsg(core::kLogLevelDefault, "обнаружен рестарт управляющего блока ТРК");
            SetErrorText(rtl::Format("GC-%d", {code}));
            SetState(InFueling(State) ? psStoppedDueError : psError);
        }
        LogStateChange(false);
        return;
    }
    // The pump leaving status 6 does not end the error in this method; no command is sent while
    // one of these states lasts.
    if (State == psError || State == psStoppedDueError) {
        LogStateChange(false);
        return;
    }
    const bool priceSent = Shared()->PriceSent;
    if (State == psResetting) {
        RemoveAuthorisation(false);
        // S was just read again by the withdrawal, and Authorise reads it once more, so the reset
        // can finish in this same poll. Otherwise the next poll repeats the step.
        if (S == 4) {
            LogMsg(core::kLogLevelDefault, "discarding doze: " + Litres(Dispensed));
            Authorise(2);
        }
        if (S == 2 || S == 8) SetState(ProductInput ? psInputProduct : psIdle);
    } else if (!priceSent) {
        // Sending the price takes up the state step of this poll, so a waiting order goes out in a
        // later one. With other statuses the price cannot be sent yet and the nozzle is shown as
        // having to go down.
        if (S == 2 || S == 8) SendPrice();
        else {
            NozzlePosition = nsMustDown;
            LogStateChange(false);
            return;
        }
    } else {
        switch (State) {
        case psStarting:
            if (S == 3) {
                SetState(psOutput);
                NozzleHungUp = false;
            } else if (S == 4) {
                Finish();
            } else {
                // A left-over authorisation is withdrawn before the order. This reads S again, so
                // the test below works with the new status.
                if ((S == 2 || S == 8) && A == 1) RemoveAuthorisation(true);
                if (S == 8) {
                    // With ForceNozzleDown the nozzle must have been seen down since the last
                    // fuelling began; until then the customer is asked to hang it up.
                    if (!ForceNozzleDown || NozzleHungUp) SendOrder();
                    else NozzlePosition = nsMustDown;
                }
            }
            break;
        case psOutput:
            if (S == 4) Finish();
            break;
        case psStopping:
            if (S == 2 || S == 4 || S == 8) Finish();
            else RemoveAuthorisation(true);
            break;
        case psIdle:
            if (!IsCustomerStartEnabled()) break;
            if (S == 3 || S == 4) {
                NextTransaction();
                // A fuelling the customer began has no dose. Clearing Limited also makes Finish
                // report it as complete, not as stopped short.
                Limited = false;
                Dose = 0;
                DoseAmount = rtl::Currency();
                SetState(S == 3 ? psOutput : psStarting);
                if (S == 4) Finish();
            } else if ((A == 0 || A == 3) && (S == 2 || S == 8)) {
                if (!ForceNozzleDown || NozzleHungUp) Authorise(1);
                else NozzlePosition = nsMustDown;
            }
            break;
        default: break;
        }
    }
    // Checks after the state step.
    if (S == 3 && !InFueling(State)) {
        // Fuelling that nobody ordered: all of it is overflow.
        OverflowBase = 0;
        NextTransaction();
        Limited = false;
        SetState(psOverflow);
        // Copied before Dispensed is zeroed on the next line; the other order would lose the
        // volume.
        OverflowVolume = Dispensed;
        Dispensed = 0;
        RemoveAuthorisation(true);
    } else if (S == 4 && !InFueling(State)) {
        // Done before the state changes: if the pump refuses, the exception leaves State as it is
        // and a later poll tries again.
        Authorise(2);
        NextTransaction();
        Limited = false;
        OverflowVolume = Dispensed;
        Dispensed = 0;
        SetState(psOverflow);
    } else if (Limited && S == 3 && OneOf(State, {psOutput, psStarting, psStopping}) && Dispensed > Dose + kDoseSlackMl) {
        // For a dose of 20000 and a reading of 20030 this gives an overflow of 30. The base is
        // kept because later polls subtract it from the growing volume.
        OverflowBase = Dose;
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
        RemoveAuthorisation(true);
    }
    // Withdraws a permission that would let fuelling start with no order behind it; the "nra" key
    // turns this off.
    if (AutoDeauthorize && (A == 1 || A == 3) &&
        ((State == psIdle && !IsCustomerStartEnabled()) || State == psStopped || State == psOutputComplete))
        RemoveAuthorisation(true);
    LogStateChange(false);
}

// Makes up to five tries with a short pause between them. If the last one fails too, the error is
// logged, and Totaliser and CounterState keep their values.
void TGcPumpController::CounterRead()
{
    LogCounterStateChange(true);
    try {
        std::uint32_t units = 0;
        for (int attempt = 1;; ++attempt) {
            try {
                if (!ReadNumber(Exchange(kCmdTotal), 4, units)) throw EGcError("Считаны некорректные данные", 3);
                break;
            } catch (const std::exception&) {
                if (attempt >= kCounterAttempts) throw;
                CurrentLineTiming().SleepMs(10);
            }
        }
        // Widened before the multiplication, since a 32-bit unit count times 10 can exceed 32
        // bits.
        Totaliser = std::int64_t(units) * 10;
        CounterState = pcsReady;
        LogMsg(core::kLogLevelLog, "получен счетчик: %d", {Totaliser});
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
    }
    LogCounterStateChange(false);
}

void TGcPumpController::LinkLost()
{
    TExPumpControllerLocal::LinkLost();
    DecimalPointPos = -1;
}

// The old setting is saved before the base call changes it. Each pass reads the statuses,
// withdraws if needed and lets the next pass check the result; the loop ends once A is 0 or the
// pump is in a status other than 2 or 8.
void TGcPumpController::DoDisableCustomerStart()
{
    const bool was = CustomerStartEnabled;
    TExPumpControllerLocal::DoDisableCustomerStart();
    if (!was) return;
    for (int attempt = 1; attempt <= kCounterAttempts; ++attempt) {
        try {
            ReadStatuses();
            if ((S == 2 || S == 8) && A != 0) RemoveAuthorisation(false);
            else break;
        } catch (const std::exception& e) {
            if (attempt >= kCounterAttempts) {
                LogMsg(core::kLogLevelLog, e.what());
                break;
            }
        }
    }
}

// ---- Drivers ----

std::unique_ptr<extended::TExPumpControllerLocal> TGcPumpDriver::NewControllerObject()
{
    return std::make_unique<TGcPumpController>(this);
}

const PumpDriverClass& TGc21XpPumpDriver::Class() const
{
    return kGc21XpPumpDriverClass;
}

// Called from Open before the line keys of the parameter text, which can override these values.
void TGc21XpPumpDriver::SetDefaultComParams(core::TComPort& port)
{
    port.SetBaudRate(4800);
    port.SetDataBits(8);
    port.SetStopBits(core::kStopBitsOne);
}

const PumpDriverClass& TGc22PumpDriver::Class() const
{
    return kGc22PumpDriverClass;
}

void TGc22PumpDriver::SetDefaultComParams(core::TComPort& port)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(core::kParityEven);
    port.SetStopBits(core::kStopBitsOne);
}

}  // namespace pumps::gc
