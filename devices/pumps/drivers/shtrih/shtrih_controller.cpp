// The Shtrih driver, connection and controller; see the header.
#include "devices/pumps/drivers/shtrih/shtrih_controller.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/pump_types.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::shtrih {

namespace {

constexpr const char* kLogTag = "SHTR";
constexpr std::uint32_t kCapabilities = 0x2231;
constexpr std::int32_t kNoAnswerCode = 264;
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr int kLinkLostAtFailures = 10;
constexpr std::int32_t kSlackMl = 10;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TShtihPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

bool Fuelling(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psOverflow);
}

// The sides of every driver: one connection per port and side, shared by
// the side's controllers and freed with the last of them.
struct SideKey {
    const core::TComChannel* port;
    int side;
    auto operator<=>(const SideKey&) const = default;
};

struct SideEntry {
    std::unique_ptr<TShtrihPumpConnection> connection;
    int users = 0;
};

std::mutex& SidesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<SideKey, SideEntry>& Sides()
{
    static std::map<SideKey, SideEntry> sides;
    return sides;
}

std::int32_t DecimalParam(const TShtihPumpDriver& d, std::string_view key, std::string_view defaultValue)
{
    const std::string text = d.GetParam(key, defaultValue);
    std::int32_t value = 0;
    if (!rtl::TryStrToInt(text, value))
        core::Raise(core::EDriverError(rtl::Format("Неправильное значение параметра %s: %s", {std::string(key), text}),
                                       core::kDrvErrBadData));
    return value;
}

}  // namespace

const PumpDriverClass kShtihPumpDriverClass{"TShtihPumpDriver", &Create};

TShtrihPumpConnection* FindShtrihConnection(const core::TComChannel* port, int side)
{
    std::lock_guard<std::mutex> l(SidesLock());
    const auto it = Sides().find(SideKey{port, side});
    return it == Sides().end() ? nullptr : it->second.connection.get();
}

// ---- Connection ----

TShtrihPumpConnection::TShtrihPumpConnection(core::TComChannel* port, int side, int address, int nozzle)
    : Address(address), Nozzle(nozzle), port_(port), side_(side)
{
}

std::string TShtrihPumpConnection::Exchange(std::uint8_t command, std::string_view data)
{
    LineTiming& timing = CurrentLineTiming();
    const std::string frame = EncodeRequest(static_cast<std::uint8_t>(RequestCounter & 0xFF), static_cast<std::uint8_t>(Address),
                                            command, static_cast<std::uint8_t>(Nozzle), data);
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool manual = com != nullptr && !port_->AutoRS485();
    std::string answer;
    try {
        if (manual) {
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRiseMicros);
        }
        if (com != nullptr) com->ClearInputBuffer();
        port_->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        Log(core::kLogLevelFullLog, rtl::Format("%d.%d: >> %s", {Address, Nozzle, Hex(frame)}));
        while (static_cast<int>(answer.size()) < kMaxAnswer) {
            char b = 0;
            if (port_->Read(&b, 1, answer.empty() ? FirstByteTimeoutMs : ByteTimeoutMs) <= 0) break;
            answer += b;
        }
        if (answer.empty()) core::Raise(core::EDriverError(GetName() + ": Нет ответа от ТРК", kNoAnswerCode));
        Log(core::kLogLevelFullLog, rtl::Format("%d.%d: << %s", {Address, Nozzle, Hex(answer)}));
        ++RequestCounter;
    } catch (...) {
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
    return answer;
}

void TShtrihPumpConnection::QueryStatus()
{
    const std::string a = Exchange(kCmdStatus);
    TShtrihStatus s;
    // The answer has no check of its own; one too short for the fields is
    // bad data, not read past its end.
    if (!DecodeStatus(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), s)) {
        ++RejectedAnswers;
        core::Raise(core::EDriverError(rtl::Format("%s: Неправильный ответ ТРК (%d байт)", {GetName(), static_cast<int>(a.size())}),
                                       core::kDrvErrBadData));
    }
    Status = s.status;
    NozzleUp = s.nozzleUp;
    Volume = static_cast<std::int32_t>(s.volumeMl & 0x7FFFFFFF);
    Param = s.param;
}

std::uint32_t TShtrihPumpConnection::ReadCounter()
{
    const std::string a = Exchange(kCmdCounter);
    std::uint32_t value = 0;
    if (!DecodeCounter(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), value)) {
        ++RejectedAnswers;
        core::Raise(core::EDriverError(rtl::Format("%s: Неправильный ответ ТРК (%d байт)", {GetName(), static_cast<int>(a.size())}),
                                       core::kDrvErrBadData));
    }
    return value;
}

// ---- Driver ----

TShtihPumpDriver::TShtihPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
}

TShtihPumpDriver::~TShtihPumpDriver() = default;

const PumpDriverClass& TShtihPumpDriver::Class() const
{
    return kShtihPumpDriverClass;
}

void TShtihPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(DecimalParam(*this, "b", "9600"));
    com->SetDataBits(DecimalParam(*this, "d", "8"));
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TPumpControllerLocal* TShtihPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TShtrihPumpController>(this);
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    controller->Attach();
    const std::string fr = GetParam("fr", "2");
    std::int32_t mode = 2;
    controller->ResetMode = rtl::TryStrToInt(fr, mode) ? mode : 2;
    controller->ResetBeforeStart = HasParam("frbs");
    return AddController(std::move(controller));
}

// ---- Controller ----

TShtrihPumpController::TShtrihPumpController(TShtihPumpDriver* driver) : TPumpControllerLocal(driver) {}

TShtrihPumpController::~TShtrihPumpController()
{
    if (connection_ == nullptr) return;
    std::lock_guard<std::mutex> l(SidesLock());
    const auto it = Sides().find(SideKey{connection_->Port(), connection_->Side()});
    if (it != Sides().end() && --it->second.users <= 0) Sides().erase(it);
}

void TShtrihPumpController::Attach()
{
    std::lock_guard<std::mutex> l(SidesLock());
    SideEntry& e = Sides()[SideKey{GetPort(), FuelingPoint()}];
    if (!e.connection) e.connection = std::make_unique<TShtrihPumpConnection>(GetPort(), FuelingPoint(), Address(), Nozzle());
    ++e.users;
    e.connection->Nozzles.push_back(Nozzle());
    connection_ = e.connection.get();
}

std::string TShtrihPumpController::Prefix() const
{
    return rtl::Format("%d.%d: ", {Address(), Nozzle()});
}

void TShtrihPumpController::Send(std::uint8_t command, std::string_view data, const std::string& log)
{
    if (!log.empty()) Log(core::kLogLevelLog, Prefix() + log);
    connection_->Nozzle = Nozzle();
    connection_->Exchange(command, data);
}

void TShtrihPumpController::ResetNozzles()
{
    TShtrihPumpConnection& c = *connection_;
    const std::vector<int> nozzles = ResetMode == 2 ? c.Nozzles : std::vector<int>{Nozzle()};
    for (int n : nozzles) {
        c.Nozzle = n;
        Log(core::kLogLevelLog, rtl::Format("%d.%d: Reset(p = %d, n = %d)", {c.Address, n, c.Address, n}));
        c.Exchange(kCmdReset);
    }
    c.Nozzle = Nozzle();
    ResetNeeded = false;
}

void TShtrihPumpController::UpdateVolume()
{
    Dispensed = std::max(Dispensed, connection_->Volume);
    if (Limited && Dispensed > Dose + kSlackMl) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        if (State != psOverflow) SetState(psPendingOverflow);
    }
}

void TShtrihPumpController::LogChanges(const char* prefix)
{
    if (!core::WillLog(core::kLogLevelLog)) return;
    std::string text;
    if (State != loggedState_) {
        text += std::string(PumpStateName(State));
        if (State == psStarting) {
            if (!Limited) text += "(~)";
            else if (ByMoney) text += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
            else text += rtl::Format("(%fL)", {Dose / 1000.0});
        } else if (State == psStopped && SubState == 1) {
            text += "(impulse timeout)";
        }
        loggedState_ = State;
    }
    if (Dispensed != loggedVolume_) {
        text += rtl::Format("{%d}", {Dispensed});
        loggedVolume_ = Dispensed;
    }
    if (OverflowVolume != loggedOverflow_) {
        text += rtl::Format("!%d!", {OverflowVolume});
        loggedOverflow_ = OverflowVolume;
    }
    const std::uint8_t cs = CounterState;
    if (cs != loggedCounterState_) {
        text += std::string(PumpCounterStateName(cs));
        loggedCounterState_ = cs;
    }
    if (NozzlePosition != loggedNozzle_) {
        text += rtl::Format(" ns = %s", {std::string(NozzleStateName(NozzlePosition))});
        loggedNozzle_ = NozzlePosition;
    }
    if (!text.empty()) Log(core::kLogLevelLog, Prefix() + rtl::Format("%s %s", {std::string(prefix), text}));
}

void TShtrihPumpController::PollDevice()
{
    TShtrihPumpConnection& c = *connection_;
    try {
        Cycle();
        // A good exchange ends a run of failures: only silence in a row
        // loses the link.
        c.FailCount = 0;
    } catch (const std::exception& e) {
        if (c.FailCount >= kLinkLostAtFailures) {
            LinkLost();
            ResetNeeded = true;
            c.FailCount = 0;
        }
        Log(core::kLogLevelLog, Prefix() + e.what());
        ++c.FailCount;
    }
}

void TShtrihPumpController::Cycle()
{
    TShtrihPumpConnection& c = *connection_;
    c.Nozzle = Nozzle();
    LogChanges("<");
    c.QueryStatus();
    LinkRestored();
    const std::uint8_t st = c.Status;
    if (st != loggedStatus_) {
        Log(core::kLogLevelLog, Prefix() + rtl::Format("[%x]", {static_cast<int>(st)}));
        loggedStatus_ = st;
    }
    NozzlePosition = c.NozzleUp ? nsUp : nsDown;
    Dispensed = std::max(Dispensed, c.Volume);
    Act(st);
    LogChanges(">");
}

void TShtrihPumpController::Act(std::uint8_t st)
{
    TShtrihPumpConnection& c = *connection_;
    const int a = c.Address;
    const int n = Nozzle();
    if (st == 0) {
        if (Fuelling(State)) {
            LinkLost();
            ResetNeeded = true;
        } else {
            SetState(psNoLink);
        }
        SubState = 4;
        return;
    }
    if (st == 1) {
        if (State == psNoLink || State == psResetting) {
            if (ResetNeeded) ResetNozzles();
            SetState(ProductInput ? psInputProduct : psIdle);
        } else if (State == psStarting || State == psCantStart) {
            SetState(psStarting);
            Dispensed = 0;
            const auto price = Hundredths(Shared()->Price);
            if (!Shared()->PriceSent)
                Send(kCmdParams, ParamsData(c.Param, price), rtl::Format("SetParams(%d %d)", {price, static_cast<std::int64_t>(c.Param)}));
            if (Limited && ByMoney) {
                const auto money = Hundredths(DoseAmount);
                Send(kCmdMoneyDose, MoneyDoseData(money), rtl::Format("SetCost(%d)", {money}));
            } else {
                const bool full = !Limited && Dose == 0;
                Send(kCmdVolumeDose, VolumeDoseData(Dose, full), rtl::Format("SetDoze(%d, %d)", {Dose, full ? 1 : 0}));
            }
        }
        return;
    }
    if (st <= 6) {
        if (State == psStarting || State == psCantStart) {
            if (st == 2) Send(kCmdStart, {}, rtl::Format("Start(p = %d, n = %d)", {a, n}));
            SetState(st == 4 ? psCantStart : psStarting);
        } else {
            Send(kCmdStop, {}, rtl::Format("Stop(p = %d, n = %d)", {a, n}));
        }
        return;
    }
    if (st <= 8) {
        if (State == psOutput || State == psStarting || State == psCantStart || State == psStopping ||
            (State >= psPaused && State <= psOverflow)) {
            UpdateVolume();
            if (State == psStarting || State == psCantStart || State == psResuming) SetState(psOutput);
            if (State != psOutput) Send(kCmdStop, {}, rtl::Format("Stop(p = %d, n = %d)", {a, n}));
        }
        return;
    }
    if (st > 14) return;
    if (State == psOutput || State == psStopping || (State >= psPaused && State <= psOverflow)) {
        UpdateVolume();
        if (st == 13) {
            const std::string text = rtl::Format("ШТР-%.2X", {static_cast<int>(c.ErrorCode)});
            SetErrorText(text);
            SetState(psStoppedDueError);
        } else if (State != psPendingOverflow && State != psOverflow) {
            if (Limited && Dispensed < Dose - kSlackMl) {
                SetState(psStopped);
                if (st == 10) SubState = 1;
            } else {
                SetState(psOutputComplete);
            }
        }
    } else if (!ResetBeforeStart) {
        ResetNozzles();
    } else if (State == psNoLink || State == psResetting) {
        SetState(ProductInput ? psInputProduct : psIdle);
    } else if (State == psStarting || State == psCantStart) {
        ResetNozzles();
    }
}

void TShtrihPumpController::DoDisable()
{
    TPumpControllerLocal::DoDisable();
    ResetNeeded = true;
}

void TShtrihPumpController::CounterRead()
{
    if (connection_ == nullptr) {
        CounterState = pcsUnavailable;
        return;
    }
    try {
        connection_->Nozzle = Nozzle();
        Log(core::kLogLevelLog, Prefix() + rtl::Format("GetNozzleCounter(p = %d, n = %d)", {connection_->Address, Nozzle()}));
        Totaliser = connection_->ReadCounter();
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, Prefix() + e.what());
        CounterState = pcsUnavailable;
    }
}

}  // namespace pumps::shtrih
