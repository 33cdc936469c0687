// The SANKI driver, connection and controller; see the header.
#include "devices/pumps/drivers/extended/sanki/sanki_controller.h"
#include "devices/pumps/drivers/extended/ex_line.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::sanki {

namespace {

constexpr int kMaxErrorCount = 10;
// PollDevice compares the connection's ErrorCount with this. The count belongs to the connection,
// so failures met by several controllers of one address add up, and one good exchange clears it.
constexpr int kLinkLostAtErrors = 10;
// One step of the 10 ml volume unit, applied both ways: an output ending this much short still
// counts as complete, and only a volume further beyond the dose is an overflow.
constexpr std::int32_t kDoseSlackMl = 10;
// Fractions, dose quantum 10 ml, totaliser, second money-dose bit.
constexpr std::uint32_t kDefaultFlags = 0x2031;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TSankiPumpDriver>(port, params);
}

extended::TExConnections<TSankiPumpConnection>& Connections()
{
    // One list serves all controllers, so those that share a port and address get the same
    // connection with its records and error count. Being local, it is built on first use.
    static extended::TExConnections<TSankiPumpConnection> list;
    return list;
}

std::string Dump(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        // The cast through uint8_t keeps bytes from 0x80 up positive; a signed char 0xEF would
        // otherwise widen to a negative int and print as more than two digits.
        out += rtl::Format("%.2x", {static_cast<int>(static_cast<std::uint8_t>(c))});
    }
    return out;
}

// Accepts one or two hex digits in either case, so "4a" gives 4 * 16 + 10 = 74 (0x4A). An absent
// key, a longer text or a single wrong character gives the fallback, never a partly read value.
std::uint8_t HexCode(const core::TParametersString& params, std::string_view key, std::uint8_t fallback)
{
    const std::string text = params.GetParam(key, "");
    if (text.empty() || text.size() > 2) return fallback;
    int v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return fallback;
        v = v * 16 + d;
    }
    return static_cast<std::uint8_t>(v);
}

}  // namespace

using extended::OneOf;

const PumpDriverClass kSankiPumpDriverClass{"TSankiPumpDriver", &Create};

TSankiPumpConnection* FindSankiConnection(core::TComChannel* port, int address)
{
    return Connections().Find(port, address);
}

// ---- Connection ----

void TSankiPumpConnection::Fail(std::int32_t code, const std::string& text)
{
    core::Raise(core::EDriverError(text, code));
}

void TSankiPumpConnection::Log(int level, const std::string& text) const
{
    // Exchange logs while it holds the port, so an exception from here would turn a good exchange
    // into a failed one; hence everything is swallowed.
    try {
        if (!core::WillLog(level)) return;
        auto* com = dynamic_cast<core::TComPort*>(Port);
        // COM3 with channel 1 gives 3 * 16 + 1 = 49, printed as 31 in hex. A channel that is not a
        // COM port shows as 0.
        const int port = com != nullptr ? com->ComNumber() * 16 + com->GetChannelNumber() : 0;
        core::Log(level, "SAN", rtl::Format("%x/%d: %s", {port, Address, text}));
    } catch (...) {
        // Logging never stops a poll.
    }
}

void TSankiPumpConnection::Log(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const
{
    // Tested before formatting, so that a level switched off costs no formatting. A format that
    // throws is reported as a log line of its own instead of reaching the caller.
    if (!core::WillLog(level)) return;
    try {
        Log(level, rtl::Format(format, args));
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, "LogMsg(\"" + std::string(format) + "\") error: " + e.what());
    }
}

// Holds the port from the write to the last answer byte, so no other user of the port can mix its
// bytes in. Each failure leaves as an EDriverError that has been counted; success zeroes the
// count. The text returned has a proven CRC but has not been parsed.
std::string TSankiPumpConnection::Exchange(const std::string& text)
{
    const auto logLine = [this](int level, const std::string& line) { Log(level, line); };
    // Built before the port is acquired: an address that EncodeFrame refuses raises here with
    // nothing to release and without counting as a line error.
    const std::string frame = EncodeFrame(Address, text);
    Port->AcquireAccess(true);
    try {
        auto* com = dynamic_cast<core::TComPort*>(Port);
        // Late bytes of an earlier answer would otherwise be read as the start of this one and
        // fail the DLE check.
        if (com != nullptr) com->ClearInputBuffer();
        extended::SendWithRts(Port, [&] {
            Port->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
            logLine(core::kLogLevelFullLog, ">> " + Dump(frame));
            // On a line that echoes what is sent, the echo has to be read off first, or it would
            // be taken for the pump's answer.
            if (com != nullptr && com->GetHasMirror()) {
                const std::int32_t baud = std::max<std::int32_t>(com->BaudRate(), 1);
                // Twice the sending time at 10 bits a byte. The 8-byte status request at 9600 baud
                // gives 1000 / 9600 * 10 * 8 * 2 = 16.7, so 17 ms; at high speeds the result can
                // round to 0, which the read raises to 1.
                const auto waitMs = static_cast<std::int32_t>(
                    rtl::RoundToInt64(1000.0L / baud * 10 * static_cast<long double>(frame.size()) * 2, rtl::Rounding::HalfAwayFromZero));
                std::string echo(frame.size(), '\0');
                std::int32_t got = 0;
                while (got < static_cast<std::int32_t>(frame.size())) {
                    const std::int32_t n = Port->Read(echo.data() + got, static_cast<std::int32_t>(frame.size()) - got, std::max(waitMs, 1));
                    if (n <= 0) break;
                    got += n;
                }
                // No echo at all counts as silence, while a short or different echo counts as a
                // check error, so the two can be told apart by code.
                if (got == 0) Fail(core::kDrvErrNoAnswer, "Нет данных зеркала");
                if (got != static_cast<std::int32_t>(frame.size()) || echo != frame)
                    Fail(core::kDrvErrCrc, "Несовпадение зеркала");
            }
        });
        char b = 0;
        // Reads until the line has been silent for 50 ms, so the rest of a wrong answer is not
        // left for the next exchange.
        const auto drain = [this, &b] {
            while (Port->Read(&b, 1, 50) > 0) {
            }
        };
        if (Port->Read(&b, 1, AnswerTimeoutMs) <= 0) Fail(core::kDrvErrNoAnswer, "Нет ответа от ТРК");
        std::string answer(1, b);
        if (static_cast<std::uint8_t>(b) != kDle) {
            drain();
            Fail(core::kDrvErrBadData, "Неправильный DLE");
        }
        if (Port->Read(&b, 1, StxTimeoutMs) <= 0) Fail(core::kDrvErrNoAnswer, "Не получен STX");
        answer += b;
        if (static_cast<std::uint8_t>(b) != kStx) {
            drain();
            Fail(core::kDrvErrBadData, "Неправильный STX");
        }
        bool ended = false;
        // Seven bytes are the shortest whole frame, so DLE ETX is not looked for earlier. The loop
        // also ends at a gap longer than ByteTimeoutMs or at kMaxFrame bytes; both leave ended
        // false.
        while (static_cast<int>(answer.size()) < kMaxFrame && Port->Read(&b, 1, ByteTimeoutMs) > 0) {
            answer += b;
            if (answer.size() >= 7 && static_cast<std::uint8_t>(answer[answer.size() - 2]) == kDle &&
                static_cast<std::uint8_t>(b) == kEtx) {
                ended = true;
                break;
            }
        }
        if (!ended) Fail(core::kDrvErrNoAnswer, "Не получен DLE или ETX");
        logLine(core::kLogLevelFullLog, "<< " + Dump(answer));
        std::string out;
        if (DecodeFrame(answer, out) != TFrameResult::Ok) Fail(core::kDrvErrCrc, "Ошибка CRC в принятых данных");
        ErrorCount = 0;
        Port->ReleaseAccess();
        return out;
    } catch (const core::EDriverError&) {
        // Access is given back before the error is counted, because counting may reopen the port.
        Port->ReleaseAccess();
        extended::CountLineError(ErrorCount, Port, [&logLine](const std::string& text) { logLine(core::kLogLevelLog, text); });
        throw;
    } catch (...) {
        // Other exceptions release the port too but are not counted, as they say nothing about the
        // line.
        Port->ReleaseAccess();
        throw;
    }
}

// Every request except the totaliser's goes through here, because the answer to a status, dose,
// stop or close is a nozzle record alike. The record may belong to another nozzle than the
// caller's, so callers go on with Side rather than with the returned value.
TSankiRecord TSankiPumpConnection::Request(const std::string& text)
{
    const std::string answer = Exchange(text);
    TSankiRecord r;
    std::string error;
    if (!ParseRecord(answer, r, error)) {
        if (ErrorCount < kMaxErrorCount) ++ErrorCount;
        Fail(core::kDrvErrBadData, error);
    }
    // ParseRecord has limited the nozzle to 1..8, so the index stays within both arrays.
    const auto i = static_cast<size_t>(r.nozzle - 1);
    // Only a changed record is logged, otherwise each poll would add a line. The 41, 54 and 53 are
    // the hex codes of the letters A, T and S.
    if (!(Records[i] == r)) {
        if (r.letter == 'A') Log(core::kLogLevelLog, "[41 %d %.2d %d]", {r.nozzle, r.number, r.volumeMl});
        else if (r.letter == 'T') Log(core::kLogLevelLog, "[54 %d %.2d %d]", {r.nozzle, r.number, r.volumeMl});
        else Log(core::kLogLevelLog, "[53 %d %.2x]", {r.nozzle, static_cast<int>(static_cast<std::uint8_t>(r.status))});
    }
    Records[i] = r;
    const int side = Sides[i];
    // A nozzle that no controller has claimed in Setup keeps side 0; its record is stored but
    // belongs to no side state.
    if (side >= 1) {
        const TSideState s = DeriveSide(Records, Sides, side);
        std::lock_guard<std::mutex> l(sidesLock_);
        auto it = std::find_if(sideRecords_.begin(), sideRecords_.end(), [side](const auto& e) { return e.first == side; });
        if (it == sideRecords_.end()) sideRecords_.emplace_back(side, s);
        else it->second = s;
    }
    return r;
}

TSideState TSankiPumpConnection::Side(int side)
{
    std::lock_guard<std::mutex> l(sidesLock_);
    for (const auto& e : sideRecords_) {
        if (e.first == side) return e.second;
    }
    // Status '0' stands for a side not heard of yet, since the first polls may bring other sides'
    // nozzles. Cycle does nothing on it, whereas the default '1' would pass for an idle pump.
    TSideState none;
    none.status = '0';
    return none;
}

// ---- Controller ----

std::string TSankiPumpController::GetLogPrefix() const
{
    return rtl::Format("%d.%d", {Address(), Nozzle()});
}

extended::ExDefaults TSankiPumpController::GetDefaults() const
{
    // 9999990 ml is 999999 units of 10 ml, which fills the six digits of a dose text; a larger
    // maximum would make Fixed raise.
    return {10, 1000, 1000, 9999990, kDefaultFlags};
}

void TSankiPumpController::ReadParams(const std::string& text)
{
    TExPumpControllerLocal::ReadParams(text);
    const core::TParametersString params(text);
    // Read first because the other two fall back to it: with only pi=41 given, all three codes
    // become 0x41.
    PresetCode = HexCode(params, "pi", 0x50);
    PostpayCode = HexCode(params, "ppi", PresetCode);
    AmountCode = HexCode(params, "api", PresetCode);
}

void TSankiPumpController::Setup()
{
    // Enters this nozzle under its fuelling point in the shared connection, which is what lets
    // DeriveSide combine the nozzles of one side. A nozzle outside 1..8 has no slot and is left
    // out.
    connection_ = Connections().Acquire(GetPort(), Address(), [this](TSankiPumpConnection& c) {
        if (Nozzle() >= 1 && Nozzle() <= kNozzles) c.Sides[static_cast<size_t>(Nozzle() - 1)] = FuelingPoint();
    });
}

void TSankiPumpController::Cleanup()
{
    Connections().Release(connection_);
    // PollDevice, CounterRead and GetLiftedNozzle test for null, so a controller after Cleanup
    // does nothing instead of using a released connection.
    connection_ = nullptr;
}

std::int32_t TSankiPumpController::GetLiftedNozzle()
{
    return connection_ != nullptr ? connection_->Side(FuelingPoint()).nozzle : 0;
}

// The multiplier is applied before the conversion, for prices and amounts alike, so both go out on
// the same scale. The price must then fit four digits and the amount six.
std::int64_t TSankiPumpController::Units(rtl::Currency value) const
{
    return core::ucy::CurrencyToUnits(rtl::Currency::FromDouble(value.ToDouble() * PriceMultiplier));
}

// Sends the dose together with the price. A set dose goes as money or volume, a customer start as
// volume 0 with the postpay code, and anything else as the maximum dose. For example 20000 ml at
// price 4550 from nozzle 1 with code 0x50 becomes "A1P0020004550".
void TSankiPumpController::SendDose()
{
    const std::int64_t price = Units(Price());
    std::string text;
    if (Limited || Dose != 0) {
        if (ByMoney) {
            const std::int64_t amount = Units(DoseAmount);
            connection_->Log(core::kLogLevelLog, "-> A%.2f", {static_cast<double>(amount)});
            text = AmountDoseText(Nozzle(), AmountCode, amount, price);
        } else {
            connection_->Log(core::kLogLevelLog, "-> V%.2f", {Dose / 1000.0});
            text = VolumeDoseText(Nozzle(), PresetCode, Dose, price);
        }
    } else if (CustomerStart) {
        text = VolumeDoseText(Nozzle(), PostpayCode, 0, price);
    } else {
        connection_->Log(core::kLogLevelLog, "-> V%.2f", {MaxDose / 1000.0});
        text = VolumeDoseText(Nozzle(), PresetCode, MaxDose, price);
    }
    connection_->Request(text);
    // Reached only when the pump has answered with a valid record; a failed exchange throws past
    // it and the price stays unsent.
    Shared()->PriceSent = true;
}

// Runs one cycle and keeps its exceptions from the caller. Below the tenth line error in a row the
// state stays as it was, so short disturbances do not show.
void TSankiPumpController::PollDevice()
{
    LogStateChange(true);
    if (connection_ == nullptr) return;
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        LogMsg(core::kLogLevelLog, e.what());
        if (connection_->ErrorCount >= kLinkLostAtErrors) {
            LinkLost();
            LogStateChange(false);
            // Forgetting the last stop makes the next cycle that needs one send it again, even at
            // an unchanged volume.
            StopSent = false;
            StopVolume = 0;
        }
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
    }
}

// Polls once, then acts on the state of the whole side. The first switch moves State and may send
// one more command; the second sets NozzlePosition from the same snapshot, so what that command's
// answer changed is seen on the next poll.
void TSankiPumpController::Cycle()
{
    TSankiPumpConnection& c = *connection_;
    c.Request("S");
    const TSideState side = c.Side(FuelingPoint());
    LinkRestored();
    const bool own = side.nozzle == Nozzle();
    switch (side.status) {
    case '1':
    case '3':
        StopSent = false;
        StopVolume = 0;
        switch (State) {
        case psNoLink:
        case psResetting:
            SetState(ProductInput ? psInputProduct : psIdle);
            CustomerStart = false;
            break;
        case psIdle:
            // own holds here only with the nozzle up, as an idle side reports nozzle 0. This poll
            // just opens the transaction; the dose goes out on a later one through psStarting.
            if (IsCustomerStartEnabled() && own) {
                NextTransaction();
                Limited = false;
                {
                    auto s = Shared();
                    s->Price = s->NewPrice;
                }
                Dose = 0;
                DoseAmount = rtl::Currency();
                Dispensed = 0;
                SetState(psStarting);
                CustomerStart = true;
            }
            break;
        case psStarting:
        case psCantStart:
            // With all nozzles down the start simply waits, and a wrong nozzle hung up again
            // clears psCantStart this way.
            if (side.status == '1') SetState(psStarting);
            else if (own) {
                SetState(psStarting);
                if (!IsStartConfirmationNeeded() || StartConfirmed) {
                    StartConfirmed = false;
                    SendDose();
                }
            } else SetState(psCantStart);
            break;
        case psOutput:
        // With a dose of 20000 ml, an end at 19990 is complete and one at 19980 is stopped.
        // Without Limited the output is always complete.
        case psStopping: SetState(Limited && Dispensed < Dose - kDoseSlackMl ? psStopped : psOutputComplete); break;
        default: break;
        }
        break;
    case '5':
    case '6':
    case '7': {
        if (State == psStarting) SetState(psOutput);
        if (OneOf(State, {psOutput, psStopping, psPendingOverflow, psOverflow})) {
            Dispensed = side.volumeMl;
            // For a dose of 20000 ml, 20010 is still within the slack; 20020 makes the overflow
            // pending, with OverflowVolume 20 and Dispensed held at 20000. Excluding psOverflow
            // keeps that state from falling back to pending on each poll.
            if (Limited && Dispensed > Dose + kDoseSlackMl && State != psOverflow) SetState(psPendingOverflow);
            if (State == psPendingOverflow || State == psOverflow) {
                // The excess is the overflow's; the sale stays at the dose.
                OverflowVolume = Dispensed - Dose;
                Dispensed = Dose;
            }
        }
        if (side.status == '5') {
            // Fuelling is wanted only in psOutput. A stop is repeated when the volume has moved
            // since the last one: after a stop at 5000 ml, another 5000 is left alone and 5120 is
            // answered with a new H.
            if (State != psOutput && !(StopSent && StopVolume == side.volumeMl)) {
                connection_->Log(core::kLogLevelLog, "-> STOP");
                c.Request(rtl::Format("H%d", {side.nozzle}));
                // Set after the request, so a stop whose exchange fails is sent again.
                StopSent = true;
                StopVolume = side.volumeMl;
            }
        } else {
            connection_->Log(core::kLogLevelLog, "-> CLOSE");
            // The final volume was taken above, before the close, because closing ends the record
            // that carries it. The number tells the pump which fuelling is meant.
            c.Request(rtl::Format("C%.2d", {side.number % 100}));
        }
        break;
    }
    default: break;
    }
    switch (side.status) {
    case '1': NozzlePosition = nsDown; break;
    case '3':
    case '4':
        // Once the nozzle has to be hung up, a nozzle-up record does not undo it; only status '1'
        // does.
        if (own && NozzlePosition != nsMustDown) NozzlePosition = nsUp;
        break;
    case '5':
        if (State == psOutput || State == psStarting)
            NozzlePosition = Limited && Dispensed >= Dose ? nsMustDown : nsUp;
        else NozzlePosition = nsMustDown;
        break;
    case '6':
    case '7': NozzlePosition = nsMustDown; break;
    default: break;
    }
    LogStateChange(false);
}

// Uses Exchange, not Request: the totaliser's answer also starts with T and ParseRecord would take
// it for a finished fuelling. On failure Totaliser and CounterState keep their values.
void TSankiPumpController::CounterRead()
{
    LogCounterStateChange(true);
    if (connection_ == nullptr) return;
    try {
        connection_->Log(core::kLogLevelLog, "-> T?");
        const std::string answer = connection_->Exchange(rtl::Format("T%d", {Nozzle()}));
        std::int64_t ml = 0;
        if (!ParseTotal(answer, ml)) core::Raise(core::EDriverError("Считаны некорректные данные", core::kDrvErrBadData));
        connection_->Log(core::kLogLevelLog, "<- T=%.2f", {ml / 1000.0});
        Totaliser = ml;
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
    }
    LogCounterStateChange(false);
}

// ---- Driver ----

const PumpDriverClass& TSankiPumpDriver::Class() const
{
    return kSankiPumpDriverClass;
}

void TSankiPumpDriver::SetDefaultComParams(core::TComPort& port)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(core::kParityNone);
    port.SetStopBits(core::kStopBitsOne);
}

std::unique_ptr<extended::TExPumpControllerLocal> TSankiPumpDriver::NewControllerObject()
{
    return std::make_unique<TSankiPumpController>(this);
}

}  // namespace pumps::sanki
