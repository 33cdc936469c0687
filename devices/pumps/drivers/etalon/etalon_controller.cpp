// The Etalon driver, connection and controller; see the header.
#include "devices/pumps/drivers/etalon/etalon_controller.h"

#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::etalon {

namespace {

constexpr const char* kLogTag = "ETL";
constexpr std::uint32_t kCapabilities = 0x223D;
constexpr std::uint32_t kCapVersion1 = 0x200;
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAtFailures = 10;
constexpr std::int32_t kSlackMl = 10;
constexpr int kMaxAnswer = 64;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TEtalonPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

bool Fuelling(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psOverflow);
}

// Hundredths of a money value (the dispenser's price unit).
std::int64_t Hundredths(Currency value)
{
    return static_cast<std::int64_t>(std::llround(value.ToDouble() * 100));
}

}  // namespace

const PumpDriverClass kEtalonPumpDriverClass{"TEtalonPumpDriver", &Create};

// ---- Connection ----

std::string TEtalonPumpConnection::Send(const std::string& frame, int nozzle)
{
    LineTiming& timing = CurrentLineTiming();
    auto* com = dynamic_cast<core::TComPort*>(port_);
    port_->AcquireAccess(true);
    const bool manual = com != nullptr && !port_->AutoRS485();
    bool turned = false;
    std::string answer;
    try {
        if (manual) {
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRiseMicros);
        }
        if (com != nullptr) com->ClearInputBuffer();
        turned = true;
        port_->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        while (static_cast<int>(answer.size()) < kMaxAnswer) {
            char b = 0;
            if (port_->Read(&b, 1, ByteTimeoutMs) <= 0) break;
            answer += b;
            if (static_cast<std::uint8_t>(b) == kEnd) break;
        }
        if (core::WillLog(core::kLogLevelFullLog)) {
            std::string hex;
            for (size_t i = 0; i + 1 < answer.size(); ++i) hex += rtl::Format("%.2X ", {static_cast<int>(static_cast<std::uint8_t>(answer[i]))});
            Log(core::kLogLevelFullLog, rtl::Format("%d.%d: << %s", {Address, nozzle, hex}));
        }
        if (answer.empty() || static_cast<std::uint8_t>(answer.back()) != kEnd)
            core::Raise(core::EDriverError("Эталон 1.3: Нет ответа от устройства", core::kDrvErrNoAnswer));
    } catch (...) {
        if (manual && turned) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        port_->ReleaseAccess();
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    }
    port_->ReleaseAccess();
    return answer;
}

int TEtalonPumpConnection::StatusRequest(int nozzle)
{
    TEtalonStatus s;
    try {
        const std::string a = Send(etalon::StatusRequest(Address), nozzle);
        if (!DecodeStatus(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), s)) {
            ++RejectedAnswers;
            core::Raise(core::EDriverError("Эталон 1.3: Неправильный ответ", core::kDrvErrBadData));
        }
    } catch (const std::exception&) {
        StatusError = true;
        Log(core::kLogLevelLog, rtl::Format("%.2x %.x Ошибка получения данных состояния колонки.", {Address, nozzle}));
        // A failed read is a failed poll: a silent line must reach the
        // link loss.
        throw;
    }
    StatusError = false;
    if (s.nozzle == nozzle && (s.flags & (0x04 | 0x20)) && s.volume >= 0) Volume = s.volume;
    Status = DeriveStatus(s, Volume, Dose, Status);
    if (s.marker) return -1;
    return s.nozzleUp ? s.nozzle : 0;
}

void TEtalonPumpConnection::Do(const std::string& frame, int nozzle, const std::string& log)
{
    if (!log.empty()) Log(core::kLogLevelLog, log);
    Send(frame, nozzle);
}

// ---- Driver ----

TEtalonPumpDriver::TEtalonPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
}

TEtalonPumpDriver::~TEtalonPumpDriver() = default;

const PumpDriverClass& TEtalonPumpDriver::Class() const
{
    return kEtalonPumpDriverClass;
}

void TEtalonPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(4800);
    com->SetDataBits(8);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsTwo);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TEtalonPumpConnection* TEtalonPumpDriver::Connection(int address)
{
    const auto it = connections_.find(address);
    return it == connections_.end() ? nullptr : it->second.get();
}

TPumpControllerLocal* TEtalonPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.address < 0 || desc.address > 15)
        core::Raise(core::EDriverError(rtl::Format("Адрес вне допустимых пределов: %d", {desc.address}), core::kDrvErrBadData));
    auto& slot = connections_[desc.address];
    if (!slot) slot = std::make_unique<TEtalonPumpConnection>(desc.address, Port());
    auto controller = std::make_unique<TEtalonPumpController>(this, slot.get());
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    return AddController(std::move(controller));
}

// ---- Controller ----

TEtalonPumpController::TEtalonPumpController(TEtalonPumpDriver* driver, TEtalonPumpConnection* connection)
    : TPumpControllerLocal(driver), connection_(connection)
{
}

void TEtalonPumpController::Cmd(int command, const char* log)
{
    connection_->Do(Command(connection_->Address, 0, command), Nozzle(), rtl::Format(log, {connection_->Address}));
}

void TEtalonPumpController::FreePump()
{
    Cmd(kCmdFree, "%.2x: Free pump");
}

void TEtalonPumpController::DisplayCounter()
{
    connection_->Do(Command(connection_->Address, Nozzle(), kCmdFree), Nozzle(), rtl::Format("%.2x: Display counter", {connection_->Address}));
}

void TEtalonPumpController::PollDevice()
{
    TEtalonPumpConnection& conn = *connection_;
    try {
        Cycle();
        // A good poll ends a run of failures.
        conn.FailCount = 0;
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s", {conn.Address, std::string(e.what())}));
        if (conn.FailCount >= kLinkLostAtFailures) {
            LinkLost();
            conn.FailCount = 0;
        }
        if (++conn.FailCount == kReopenAtFailures) {
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    Log(core::kLogLevelLog, std::string("reopen: ") + r.what());
                }
            }
        }
    }
}

void TEtalonPumpController::SetNozzle()
{
    if (LiftedNozzle == Nozzle()) {
        const int st = connection_->Status;
        if (st == 2 || st == 32) NozzlePosition = nsMustDown;
        else if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
    } else if (LiftedNozzle == 0) {
        NozzlePosition = nsDown;
    } else if (LiftedNozzle < 0) {
        NozzlePosition = nsMustDown;
    }
}

void TEtalonPumpController::Cycle()
{
    TEtalonPumpConnection& conn = *connection_;
    conn.Dose = Dose;
    if (conn.Version == 0) {
        const std::string a = conn.Send(Query(conn.Address, 0, kQueryVersion), Nozzle());
        conn.Version = DecodeVersion(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()));
    }
    if (conn.Version == 1) Capabilities |= kCapVersion1;
    else if (conn.Version == 2) Capabilities &= ~kCapVersion1;
    if (State == psNoLink || State == psLinkLoss) MustReset = true;
    LiftedNozzle = conn.StatusRequest(Nozzle());
    if (conn.Status != conn.LoggedStatus) {
        Log(core::kLogLevelLog, rtl::Format("%.2x.%x: [%d]", {conn.Address, Nozzle(), conn.Status}));
        conn.LoggedStatus = conn.Status;
    }
    LinkRestored();
    SetNozzle();
    Act(conn.Status);
    loggedState_ = State;
}

void TEtalonPumpController::UpdateVolume()
{
    TEtalonPumpConnection& conn = *connection_;
    const auto volume = static_cast<std::int32_t>(conn.Volume);
    if (volume >= Dispensed && State != psStopped && !MustReset && LiftedNozzle == Nozzle()) Dispensed = volume;
    if (Limited && Dose + kSlackMl < Dispensed) {
        if (NozzlePosition != nsMustDown && State != psStarting && State != psStopped) {
            OverflowVolume = Dispensed - Dose;
            Dispensed = Dose;
            if (State != psOverflow) SetState(psPendingOverflow);
        } else if (State == psStarting && NozzlePosition == nsMustDown) {
            Dispensed = 0;
        }
    }
}

void TEtalonPumpController::EndState()
{
    SetState(Limited && Dispensed < Dose - kSlackMl ? psStopped : psOutputComplete);
}

void TEtalonPumpController::StartSequence()
{
    TEtalonPumpConnection& conn = *connection_;
    SetState(psStarting);
    Dispensed = 0;
    Currency price;
    bool priceSent;
    {
        auto s = Shared();
        price = s->Price;
        priceSent = s->PriceSent;
    }
    const std::int64_t hundredths = Hundredths(price);
    std::string preset;
    try {
        if (!PriceFits(hundredths)) PriceFrame(conn.Address, Nozzle(), hundredths);
        if (!Limited) {
            preset = DoseFrame(conn.Address, Nozzle(), kUnlimitedMl);
        } else {
            const double money = DoseAmount.ToDouble();
            const auto whole = static_cast<std::int64_t>(std::llround(money));
            // A whole amount the four digits cannot carry goes as a volume
            // with its price, like any other amount.
            if (ByMoney && std::fabs(money - static_cast<double>(whole)) < 1e-9 && whole >= 1 && whole <= 9999)
                preset = MoneyFrame(conn.Address, Nozzle(), whole);
            else
                preset = PresetFrame(conn.Address, Nozzle(), hundredths, Dose);
        }
    } catch (const core::EDriverError& e) {
        // Cut to its fields it would be another price or dose.
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s", {conn.Address, std::string(e.what())}));
        SetErrorText(e.what());
        SetState(psStoppedDueError);
        return;
    }
    if (!priceSent) {
        Cmd(kCmdClose, "%.2x: Close pump");
        conn.Do(PriceFrame(conn.Address, Nozzle(), hundredths), Nozzle(), rtl::Format("%.2x: Send price", {conn.Address}));
        Cmd(kCmdOpen, "%.2x: Open pump");
        Shared()->PriceSent = true;
    }
    conn.Do(preset, Nozzle(), rtl::Format("%.2x: -> Dose(%dL)", {conn.Address, Dose / 1000}));
}

void TEtalonPumpController::Act(int status)
{
    TEtalonPumpConnection& conn = *connection_;
    switch (status) {
    case 0:
        if (State == psNoLink || State == psResetting) {
            SetState(ProductInput ? psInputProduct : psIdle);
        } else if (State == psOutput || State == psStopping || (State >= psPaused && State <= psOverflow)) {
            UpdateVolume();
            if (State != psStoppedDueError && State != psPendingOverflow && State != psOverflow) {
                EndState();
                if (conn.StatusError) {
                    SetState(psStopping);
                    NozzlePosition = nsMustDown;
                }
            }
        } else if (State == psStarting || State == psCantStart) {
            StartSequence();
        }
        break;
    case 4:
        if (State == psStarting || State == psCantStart || State == psResuming) {
            SetState(psStarting);
            Started = true;
        } else if (State == psResetting || State == psStopping || State == psPausing) {
            Cmd(kCmdCloseTransaction, "%.2x: Close transaction");
            DisplayCounter();
        }
        break;
    case 16:
        MustReset = false;
        if (State == psOutput || (State >= psStarting && State <= psOverflow)) {
            if (State != psStarting && NozzlePosition != nsMustDown) UpdateVolume();
            switch (State) {
            case psPausing:
                if (Limited) SetState(psPaused);
                else SetState(psOutputComplete);
                break;
            case psStopping:
                // The dispenser stops before the sale is closed: what it
                // delivers after the station's stop belongs to the sale.
                Cmd(kCmdStop, "%.2x: Stop");
                if (Limited) SetState(psStopped);
                else NozzlePosition = nsMustDown;
                break;
            case psStopped:
            case psPaused: Cmd(kCmdStop, "%.2x: Stop"); break;
            case psStarting:
            case psCantStart:
            case psResuming:
                if (NozzlePosition == nsUp) SetState(psOutput);
                else if (State == psResuming && conn.Version == 2) Cmd(kCmdKeep, "%.2x: Keep distribution");
                break;
            case psPendingOverflow:
            case psOverflow: FreePump(); break;
            default: break;
            }
        } else if ((State == psNoLink || State == psIdle || State == psError) && NozzlePosition == nsDown) {
            FreePump();
            DisplayCounter();
        } else if (State == psResetting) {
            SetState(psIdle);
            Dispensed = 0;
            if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
        }
        break;
    case 0x80:
        NozzlePosition = nsMustDown;
        if (State == psPausing) {
            SetState(psPaused);
            Cmd(kCmdStop, "%.2x: Stop");
        } else if (State == psResetting) {
            SetState(psIdle);
        }
        break;
    case 1:
    case 2:
    case 32: ActFinished(status); break;
    default: break;
    }
}

void TEtalonPumpController::ActFinished(int status)
{
    TEtalonPumpConnection& conn = *connection_;
    const auto volume = static_cast<std::int32_t>(conn.Volume);
    if (!Fuelling(State)) {
        if (State == psResetting) {
            MustReset = false;
            SetState(psIdle);
            if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
            else if (NozzlePosition == nsDown) FreePump();
            Started = false;
        } else if (State == psIdle && NozzlePosition == nsDown) {
            FreePump();
            DisplayCounter();
        }
        return;
    }
    const bool keepVolume = loggedState_ == psStopped || loggedState_ == psPausing;
    if (conn.Version == 2) {
        switch (State) {
        case psStarting:
            if (status == 32) {
                if (MustReset && !conn.StatusError) {
                    Dispensed = volume;
                    SetState(psOutputComplete);
                    MustReset = false;
                } else if (NozzlePosition == nsDown) {
                    FreePump();
                    DisplayCounter();
                    conn.StatusError = false;
                }
            } else if (status == 1) {
                if (NozzlePosition != nsMustDown) Cmd(kCmdKeep, "%.2x: Keep distribution");
            } else {
                if (MustReset && NozzlePosition != nsMustDown && !conn.StatusError) {
                    Dispensed = volume;
                    SetState(psStopped);
                } else if (NozzlePosition == nsDown) {
                    Dispensed = 0;
                    FreePump();
                }
                MustReset = false;
            }
            break;
        case psPausing:
            if (status == 1) SetState(psPaused);
            else if (status == 2) SetState(psStopped);
            break;
        case psStopping:
            if (status == 2) {
                SetState(Limited ? psStopped : psOutputComplete);
                if (!keepVolume) Dispensed = volume;
                MustReset = false;
            }
            break;
        case psStopped: FreePump(); break;
        case psOutput:
            if (status == 32) {
                SetState(psOutputComplete);
                Dispensed = volume;
                MustReset = false;
            } else if (status == 1) {
                SetState(psPaused);
            }
            break;
        case psResuming:
            if (status == 1) Cmd(kCmdKeep, "%.2x: Keep distribution");
            else {
                SetState(status == 2 ? psStopped : psOutputComplete);
                MustReset = false;
            }
            break;
        default: break;
        }
        return;
    }
    if (status == 2) {
        switch (State) {
        case psOutput: case psStopping: case psStopped: case psPaused: case psPausing:
            Started = false;
            SetState(Limited ? psStopped : psOutputComplete);
            if (!keepVolume) Dispensed = volume;
            break;
        case psOutputComplete:
            Started = false;
            FreePump();
            Dispensed = volume;
            break;
        case psStarting: case psCantStart:
            if (Started) {
                Dispensed = volume;
                Started = false;
                SetState(Limited ? psStopped : psOutputComplete);
            }
            if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
            else if (NozzlePosition == nsDown) FreePump();
            break;
        default: break;
        }
    } else if (status == 32) {
        switch (State) {
        case psOutput: case psStopping: case psPaused: case psPausing: case psResuming:
            SetState(psOutputComplete);
            Dispensed = volume;
            if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
            Started = false;
            break;
        case psStarting: case psCantStart:
            if (Started) {
                SetState(psOutputComplete);
                Dispensed = volume;
                Started = false;
            } else {
                FreePump();
                DisplayCounter();
            }
            break;
        default: break;
        }
    } else {
        switch (State) {
        case psStarting: case psCantStart:
            if (NozzlePosition == nsDown) FreePump();
            break;
        case psResuming: Cmd(kCmdKeep, "%.2x: Keep distribution"); break;
        case psPausing: SetState(psPaused); break;
        case psStopping: case psStopped: Cmd(kCmdCloseTransaction, "%.2x: Close transaction"); break;
        case psOutput: SetState(psPaused); break;
        default: break;
        }
    }
}

void TEtalonPumpController::CounterRead()
{
    TEtalonPumpConnection& conn = *connection_;
    try {
        Cmd(kCmdClose, "%.2x: Close pump");
        const std::string a = conn.Send(Query(conn.Address, Nozzle(), kQueryCounter), Nozzle());
        Log(core::kLogLevelLog, rtl::Format("%.2x.%.2x: -> T?", {conn.Address, Nozzle()}));
        std::int64_t ml = 0;
        const bool ok = DecodeCounter(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), ml);
        if (ok) {
            Totaliser = ml;
            CounterState = pcsReady;
            Log(core::kLogLevelLog, rtl::Format("%.2x.%.2x: <- T=%d", {conn.Address, Nozzle(), ml / 10}));
        } else {
            ++conn.RejectedAnswers;
            CounterState = pcsUnavailable;
        }
        Cmd(kCmdOpen, "%.2x: Open pump");
    } catch (const core::EDriverError& e) {
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s", {conn.Address, std::string(e.what())}));
        CounterState = pcsUnavailable;
    }
}

}  // namespace pumps::etalon
