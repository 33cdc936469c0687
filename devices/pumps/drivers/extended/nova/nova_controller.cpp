// The Nova driver, connection and controller; see the header.
#include "devices/pumps/drivers/extended/nova/nova_controller.h"
#include "devices/pumps/drivers/extended/ex_line.h"

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::nova {

namespace {

constexpr int kLinkLostAtErrors = 5;
constexpr std::int32_t kDoseSlackMl = 10;
// Fractions, dose quantum 10 ml, totaliser present, start confirmed.
constexpr std::uint32_t kDefaultFlags = 0x71;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNovaPumpDriver>(port, params);
}

extended::TExConnections<TNovaPumpConnection>& Connections()
{
    static extended::TExConnections<TNovaPumpConnection> list;
    return list;
}

std::string Printable(const std::string& frame)
{
    std::string out;
    for (char c : frame) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x20 && b < 0x7F) out += c;
        else out += rtl::Format("<%.2x>", {static_cast<int>(b)});
    }
    return out;
}

}  // namespace

using extended::OneOf;

const PumpDriverClass kNovaPumpDriverClass{"TNovaPumpDriver", &Create};

TNovaPumpConnection* FindNovaConnection(core::TComChannel* port, int address)
{
    return Connections().Find(port, address);
}

// ---- Connection ----

int TNovaPumpConnection::OwnerNozzle() const
{
    return Owner != nullptr ? Owner->Nozzle() : 1;
}

void TNovaPumpConnection::Fail(const std::string& text)
{
    core::Raise(core::EDriverError(text, -1));
}

std::string TNovaPumpConnection::ReadFrame()
{
    char b = 0;
    if (Port->Read(&b, 1, AnswerTimeoutMs) <= 0) Fail("Нет ответа от ТРК");
    if (b != kStart) {
        while (Port->Read(&b, 1, ByteTimeoutMs) > 0) {
        }
        Fail("Не принят символ начала пакета");
    }
    std::string frame(1, b);
    while (true) {
        if (static_cast<int>(frame.size()) >= kMaxFrame) Fail("Принят слишком большой пакет");
        if (Port->Read(&b, 1, ByteTimeoutMs) <= 0) Fail("Нет ответа от ТРК");
        frame += b;
        if (b == kEnd) return frame;
    }
}

TNovaAnswer TNovaPumpConnection::Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    const auto log = [this](int level, const std::string& text) {
        if (Owner != nullptr) Owner->LogMsg(level, text);
        else if (core::WillLog(level)) core::Log(level, "NOV", text);
    };
    try {
        const std::string frame = EncodeRequest(Address, command, data);
        CurrentLineTiming().SleepMs(PauseMs);
        auto* com = dynamic_cast<core::TComPort*>(Port);
        extended::SendWithRts(Port, [&] {
            if (com != nullptr) com->ClearInputBuffer();
            Port->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
            log(core::kLogLevelFullLog, ">> " + frame);
            if (com != nullptr && com->GetHasMirror()) {
                std::string echo;
                char b = 0;
                while (echo.size() < frame.size() && Port->Read(&b, 1, ByteTimeoutMs) > 0) echo += b;
                if (echo.empty()) Fail("Нет ответа зеркала");
                if (echo.size() < frame.size())
                    Fail(rtl::Format("Принято %d байт зеркала из %d", {static_cast<int>(echo.size()), static_cast<int>(frame.size())}));
                if (echo != frame) Fail("Несовпадение зеркала");
            }
        });
        const std::string answer = ReadFrame();
        TNovaAnswer a;
        switch (DecodeAnswer(answer, Address, a)) {
        case TAnswerResult::Ok: break;
        case TAnswerResult::NoStart: Fail("Не принят символ начала пакета");
        case TAnswerResult::Short: Fail("Принят неполный пакет: " + Printable(answer));
        case TAnswerResult::BadHex: Fail("Недопустимый символ в пакете: " + Printable(answer));
        case TAnswerResult::BadCheck: Fail("Несоответствие контрольной суммы");
        case TAnswerResult::ForeignAddress: Fail(rtl::Format("Несовпадение адреса ТРК (%.2x)", {static_cast<int>(a.addressChar)}));
        }
        log(core::kLogLevelFullLog, "<< " + Printable(answer));
        if (a.command == kCmdError) Fail(ErrorText(a.data.empty() ? '?' : a.data[0]));
        ErrorCount = 0;
        return a;
    } catch (const core::EDriverError&) {
        extended::CountLineError(ErrorCount, Port, [&log](const std::string& text) { log(core::kLogLevelLog, text); });
        throw;
    }
}

// ---- Controller ----

std::string TNovaPumpController::GetLogPrefix() const
{
    return rtl::Format("%d/%d", {Address(), Nozzle()});
}

extended::ExDefaults TNovaPumpController::GetDefaults() const
{
    return {10, 1000, 1000, 9999990, kDefaultFlags};
}

void TNovaPumpController::Setup()
{
    connection_ = Connections().Acquire(GetPort(), Address(), [](TNovaPumpConnection&) {});
}

void TNovaPumpController::Cleanup()
{
    Connections().Release(connection_);
    connection_ = nullptr;
}

std::int32_t TNovaPumpController::GetLiftedNozzle()
{
    return connection_ != nullptr ? connection_->LiftedNozzle : 0;
}

void TNovaPumpController::Command(std::uint8_t command, const std::vector<std::uint8_t>& data, const char* logText)
{
    if (logText != nullptr) LogMsg(core::kLogLevelLog, logText);
    connection_->Exchange(command, data);
}

void TNovaPumpController::SendPrice(rtl::Currency price)
{
    const std::uint16_t units = PriceUnits(price, PriceMultiplier);
    LogMsg(core::kLogLevelLog, "> P=%f", {static_cast<double>(units)});
    connection_->Exchange(kCmdPrice, PriceData(Nozzle(), units));
}

std::int64_t TNovaPumpController::ReadTotal()
{
    LogMsg(core::kLogLevelLog, "> T?");
    const TNovaAnswer a = connection_->Exchange(kCmdTotal, {static_cast<std::uint8_t>(Nozzle())});
    std::int64_t ml = 0;
    if (!ParseTotaliser(a.data, ml)) {
        ++connection_->ErrorCount;
        core::Raise(core::EDriverError("Неверный ответ на запрос счетчика", -1));
    }
    LogMsg(core::kLogLevelLog, "< T=%f", {static_cast<double>(ml) / 1000.0});
    return ml;
}

void TNovaPumpController::PollDevice()
{
    LogStateChange(true);
    if (connection_ == nullptr) return;
    try {
        connection_->Owner = this;
        Cycle();
        connection_->Owner = nullptr;
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
        connection_->Owner = nullptr;
        if (connection_->ErrorCount >= kLinkLostAtErrors) {
            LinkLost();
            LogStateChange(false);
        }
    }
}

void TNovaPumpController::Cycle()
{
    TNovaPumpConnection& c = *connection_;
    if (c.NeedInfo) {
        c.Exchange(kCmdIdent, {});
        c.NeedInfo = false;
    }
    const TNovaAnswer q = c.Exchange(kCmdStatus, {});
    std::vector<TNozzleRecord> records;
    if (!ParseStatus(q.data, records)) {
        ++c.ErrorCount;
        core::Raise(core::EDriverError("Неверный ответ на запрос состояния", -1));
    }
    // Without a record for this nozzle the pump said nothing about it.
    if (Nozzle() < 1 || Nozzle() > static_cast<int>(records.size())) return;
    c.LiftedNozzle = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].flags & kFlagLifted) c.LiftedNozzle = static_cast<int>(i) + 1;
    }
    const TNozzleRecord r = records[static_cast<size_t>(Nozzle() - 1)];
    if (c.LastStatusNozzle != Nozzle() || c.LastStatus.flags != r.flags || c.LastStatus.volumeMl != r.volumeMl) {
        LogMsg(core::kLogLevelLog, "[%d%d%d%d %.2f]",
               {(r.flags & kFlagLifted) ? 1 : 0, (r.flags & kFlagDoseHeld) ? 1 : 0, (r.flags & kFlagFueling) ? 1 : 0,
                (r.flags & kFlagNeedPrice) ? 1 : 0, r.volumeMl / 1000.0});
        c.LastStatusNozzle = Nozzle();
        c.LastStatus = r;
    }
    const bool lifted = (r.flags & kFlagLifted) != 0;
    const bool wasLinkLoss = State == psLinkLoss;
    LinkRestored();

    if ((r.flags & kFlagNeedPrice) && !Shared()->PriceSent) {
        SendPrice(Price());
        Shared()->PriceSent = true;
    }

    const bool held = (r.flags & kFlagDoseHeld) != 0;
    const bool fueling = (r.flags & kFlagFueling) != 0;
    if (held && !fueling) {
        if (State == psStarting) {
            DoseSent = true;
            if (!IsStartConfirmationNeeded() || StartConfirmed || CustomerStart) {
                Command(kCmdStart, {static_cast<std::uint8_t>(Nozzle())}, "> START");
                StartConfirmed = false;
            }
        } else {
            Command(kCmdStop, {static_cast<std::uint8_t>(Nozzle())}, "> STOP");
        }
    } else if (fueling) {
        if (OneOf(State, {psOutput, psStarting, psStopping, psPendingOverflow, psOverflow})) {
            Dispensed = r.volumeMl;
            if (Limited && Dispensed > Dose + kDoseSlackMl && State != psOverflow) SetState(psPendingOverflow);
        }
        if (State == psStarting) SetState(psOutput);
        if (State != psOutput) Command(kCmdStop, {static_cast<std::uint8_t>(Nozzle())}, "> STOP");
    } else {
        switch (State) {
        case psNoLink:
        case psResetting:
            SetState(ProductInput ? psInputProduct : psIdle);
            StartConfirmed = false;
            CustomerStart = false;
            break;
        case psIdle:
            if (lifted && IsCustomerStartEnabled()) {
                rtl::Currency pending;
                rtl::Currency current;
                {
                    auto s = Shared();
                    pending = s->NewPrice;
                    current = s->Price;
                }
                if (pending != current) {
                    SendPrice(pending);
                    auto s = Shared();
                    s->Price = pending;
                    s->PriceSent = true;
                }
                NextTransaction();
                SetState(psStarting);
                Limited = false;
                ByMoney = false;
                Dose = 0;
                Dispensed = 0;
                CustomerStart = true;
            }
            break;
        case psStarting:
            if (lifted) {
                TotalAtStart = ReadTotal();
                const std::int64_t volume = Limited || Dose != 0 ? Dose : GetMaxDose().Count();
                LogMsg(core::kLogLevelLog, "> V=%f", {static_cast<double>(volume) / 1000.0});
                connection_->Exchange(kCmdDose, DoseData(Nozzle(), volume));
                DoseSent = true;
            }
            break;
        case psOutput:
        case psStopping:
        case psPendingOverflow:
        case psOverflow:
            // The pump forgets a fuelling's volume once it is over: when the
            // end came while the line was down, the totaliser tells it.
            if (DoseSent && wasLinkLoss) Dispensed = static_cast<std::int32_t>(ReadTotal() - TotalAtStart);
            if (!Limited) SetState(psOutputComplete);
            else if (Dispensed > Dose + kDoseSlackMl) {
                if (State != psOverflow) SetState(psPendingOverflow);
            } else if (Dispensed < Dose - kDoseSlackMl) SetState(psStopped);
            else SetState(psOutputComplete);
            break;
        default: break;
        }
        if (State != psStarting) DoseSent = false;
    }

    if (!lifted) NozzlePosition = nsDown;
    else if (DoseSent && OneOf(State, {psStopping, psStopped, psOutputComplete, psPendingOverflow, psOverflow}))
        NozzlePosition = nsMustDown;
    else if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;

    c.Owner = nullptr;
    LogStateChange(false);
}

void TNovaPumpController::CounterRead()
{
    LogCounterStateChange(true);
    if (connection_ == nullptr) return;
    try {
        connection_->Owner = this;
        Totaliser = ReadTotal();
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        // The counter state stays: the next poll tries again.
        LogMsg(core::kLogLevelLog, e.what());
    }
    connection_->Owner = nullptr;
    LogCounterStateChange(false);
}

// ---- Driver ----

TNovaPumpDriver::~TNovaPumpDriver() = default;

const PumpDriverClass& TNovaPumpDriver::Class() const
{
    return kNovaPumpDriverClass;
}

void TNovaPumpDriver::SetDefaultComParams(core::TComPort& port)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(core::kParityOdd);
    port.SetStopBits(core::kStopBitsOne);
}

std::unique_ptr<extended::TExPumpControllerLocal> TNovaPumpDriver::NewControllerObject()
{
    return std::make_unique<TNovaPumpController>(this);
}

}  // namespace pumps::nova
