// The LJ86X driver, connection and controller; see the header.
#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::wdlj {

namespace {

constexpr std::uint32_t kCapabilities = 0x11;
constexpr std::int32_t kDoseSlack = 10;
constexpr std::int32_t kReadTimeoutMs = 1000;
constexpr int kReopenAt = 5;
constexpr int kLinkLostAt = 10;
constexpr std::int64_t kOpenOrderRaw = 99999900;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TWDLJ86XPumpDriver>(port, params);
}

struct Registry {
    std::mutex lock;
    std::map<std::int32_t, std::unique_ptr<TWDLJ86XConnection>> map;
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

bool IsBusy(std::uint8_t s)
{
    return s == psStarting || s == psOutput || s == psStopping || s == psStopped || s == psOutputComplete;
}

}  // namespace

const PumpDriverClass kWDLJ86XPumpDriverClass{"TWDLJ86XPumpDriver", &Create};

// ---- Connection ----

TWDLJ86XConnection::TWDLJ86XConnection(int addressIndex, core::TComChannel* port)
    : AddressIndex(addressIndex),
      Port(port),
      Order(addressIndex, '0'),
      PriceFrame(addressIndex, '1'),
      Zero(addressIndex, '2'),
      PollFrame(addressIndex, '3')
{
    for (int i = 0; i <= 15; ++i) Order.Data(i) = '1';
    for (int i = 12; i <= 19; ++i) PriceFrame.Data(i) = 0x00;
    for (int i = 0; i <= 21; ++i) Zero.Data(i) = '0';
    for (int i = 0; i <= 15; ++i) PollFrame.Data(i) = 'E';
    PollFrame.Data(21) = static_cast<std::uint8_t>(0x50 | addressIndex);
    PollFrame.Data(22) = '0';
    for (auto& p : Prices) p = rtl::Currency::FromRaw(10000);
}

bool TWDLJ86XConnection::SetGradePrice(int grade, rtl::Currency price)
{
    // The price table and its frame hold five grades.
    if (grade < 1 || grade > kGrades) return false;
    // Four digits hold the price: a larger one is refused, never cut, or
    // the dispenser would sell at a price nobody set.
    const std::int64_t units = core::utils::CurrToUnits(price);
    if (units > 9999 || units < 0) {
        core::Logf(core::kLogLevelLog, "WDLJ", "%d: цена %d вне четырёх цифр", {AddressIndex + 1, units});
        return false;
    }
    Prices[static_cast<size_t>(grade)] = price;
    PricesSent = false;
    RaiseGradeCount(grade);
    return true;
}

void TWDLJ86XConnection::RaiseGradeCount(int count)
{
    GradeCount = std::max(GradeCount, std::min(count, kGrades));
}

void TWDLJ86XConnection::RequestAuthorisation(int nozzle, rtl::Currency amount)
{
    JobNozzle = nozzle;
    JobAmount = amount;
    JobState = 1;
}

void TWDLJ86XConnection::ClearJob()
{
    JobState = 0;
    JobNozzle = 0;
}

void TWDLJ86XConnection::ClearPreset()
{
    for (int i = 16; i <= 22; ++i) Order.Data(i) = ' ';
}

void TWDLJ86XConnection::CodePreset()
{
    std::uint8_t coded[5];
    if (!CodeAmount(core::utils::CurrToUnits(JobAmount), coded)) throw rtl::EAbort("Слишком большая сумма");
    Order.Data(16) = static_cast<std::uint8_t>(0x50 | AddressIndex);
    for (int i = 0; i < 5; ++i) Order.Data(17 + i) = coded[i];
    Order.Data(22) = Pt60 ? 0x60 : '@';
}

void TWDLJ86XConnection::WritePrices()
{
    for (int g = 1; g <= GradeCount; ++g) {
        // SetGradePrice took only prices of four digits.
        std::int64_t units = core::utils::CurrToUnits(Prices[static_cast<size_t>(g)]);
        for (int k = 3; k >= 0; --k) {
            PriceFrame.Data(4 * (g - 1) + k) = static_cast<std::uint8_t>('0' + units % 10);
            units /= 10;
        }
    }
}

void TWDLJ86XConnection::Poll()
{
    PollFrame.Send(*Port);
    Answer.Receive(*Port, AddressIndex);
    FailCount = 0;
    if (Answer.Bytes[4] != '0')
        throw rtl::Exception(rtl::Format("Неправильный код ответа: %.2X", {int(Answer.Bytes[4])}));
    std::int32_t volume = 0;
    for (int i = 5; i <= 10; ++i) {
        const std::uint8_t d = Answer.Data(i);
        if (d < '0' || d > '9') Port->RaiseException(kErrBadFrame, "ОШИБКА: НЕПРАВИЛЬНЫЙ ОБЪЁМ");
        volume = volume * 10 + (d - '0');
    }
    AnswerNozzle = Answer.Data(4) - '0' + 1;
    Volume = volume * 10;
    StatusChar = static_cast<char>(Answer.Data(17));
    const std::uint8_t e = Answer.Data(18);
    ErrorChar = e >= 'A' && e <= 'O' ? static_cast<char>(e) : 0;
}

bool TWDLJ86XConnection::Exchange()
{
    const bool dispensing = JobState >= 4 && JobState <= 6;
    const auto pollAndAdvance = [this] {
        Poll();
        if (ErrorChar != 0) {
            if (JobState != 10) {
                JobState = 10;
                JobError = ErrorChar;
                SetPollChar('E');
                Poll();
            }
            return;
        }
        const char s = StatusChar;
        switch (JobState) {
        case 1:
            if (s == 'B' && AnswerNozzle == JobNozzle) JobState = 2;
            break;
        case 2:
            if (s == 'B' && AnswerNozzle == JobNozzle) {
                CodePreset();
                JobState = 4;
            } else {
                JobState = 1;
            }
            break;
        case 4:
        case 5:
        case 6:
            if (AnswerNozzle != JobNozzle) {
                core::Logf(core::kLogLevelLog, "WDLJ", "%d: остановка ввиду неправильного пистолета", {AddressIndex + 1});
                JobState = 9;
                SetPollChar('E');
                ClearPreset();
                Poll();
            } else if (JobState == 4 && s == 'C') {
                JobState = 5;
            } else if (JobState != 6 && (s == 'D' || s == 'L')) {
                JobState = 6;
            } else if (s == 'F' || s == 'E') {
                JobState = 7;
            }
            break;
        case 8:
        case 9:
            if (s == 'F' || s == 'E') JobState = 7;
            break;
        case 10: JobState = 0; break;
        default: break;
        }
    };
    // The price write sets the poll character that stops a dispenser: a
    // filling under way ends first.
    if (!PricesSent && !dispensing) {
        WritePrices();
        ClearPreset();
        SetPollChar('E');
        Order.Send(*Port);
        PriceFrame.Send(*Port);
        Zero.Send(*Port);
        pollAndAdvance();
        PricesSent = true;
        return false;
    }
    if (JobState == 1 || JobState == 2) {
        SetPollChar('A');
    } else if (dispensing) {
        SetPollChar('D');
    } else {
        SetPollChar('E');
        ClearPreset();
    }
    if (JobState == 4) {
        Order.Send(*Port);
        if (Order.Data(22) == '@') {
            TWDFrame ack;
            ack.Receive(*Port, AddressIndex);
        }
        PriceFrame.Send(*Port);
        Zero.Send(*Port);
    }
    pollAndAdvance();
    return true;
}

int TWDLJ86XConnection::StateFor(int nozzle) const
{
    return JobState == 10 || JobNozzle == nozzle ? JobState : 0;
}

int TWDLJ86XConnection::ActiveNozzle() const
{
    switch (StatusChar) {
    case 'B': case 'C': case 'D': case 'L': case 'F': return AnswerNozzle;
    default: return 0;
    }
}

int TWDLJ86XConnection::LiftedNozzleNo() const
{
    return StatusChar == 'A' || StatusChar == 'E' || StatusChar == 0 ? 0 : AnswerNozzle;
}

bool TWDLJ86XConnection::MustHangUp() const
{
    const char s = StatusChar;
    return ((JobState == 8 || JobState == 9) && s != 'E') || (JobState == 6 && s == 'L') ||
           ((JobState == 0 || JobState == 10) && (s == 'C' || s == 'D'));
}

std::int32_t TWDLJ86XConnection::JobVolume() const
{
    return JobState == 6 || JobState == 7 || JobState == 8 ? Volume : 0;
}

bool TWDLJ86XConnection::CountFailure()
{
    ++FailCount;
    if (FailCount == kReopenAt) {
        if (auto* com = dynamic_cast<core::TComPort*>(Port)) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                core::Log(core::kLogLevelLog, "WDLJ", std::string("reopen: ") + e.what());
            }
        }
    }
    if (FailCount >= kReopenAt) PricesSent = false;
    return FailCount >= kLinkLostAt;
}

TWDLJ86XConnection* FindConnection(std::int32_t key)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    const auto it = r.map.find(key);
    return it == r.map.end() ? nullptr : it->second.get();
}

TWDLJ86XConnection* AddConnection(std::int32_t key, std::unique_ptr<TWDLJ86XConnection> connection)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto& slot = r.map[key];
    slot = std::move(connection);
    return slot.get();
}

void FreeConnections(const void* owner)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    for (auto it = r.map.begin(); it != r.map.end();) {
        if (it->second->Owner == owner) it = r.map.erase(it);
        else ++it;
    }
}

int ConnectionCount()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    return static_cast<int>(r.map.size());
}

void ClearConnections()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.map.clear();
}

// ---- Driver ----

TWDLJ86XPumpDriver::TWDLJ86XPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    const std::string text = GetParam("baud", "9600");
    std::int32_t baud = 9600;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value <= 0 || value > 1000000)
        core::Log(core::kLogLevelLog, "WDLJ",
                  "error on handling baud param: '" + text + "' is not a valid integer value. baud rate 9600 assumed");
    else baud = static_cast<std::int32_t>(value);
    com->SetBaudRate(baud);
    com->SetParity(core::kParityOdd);
    com->SetStopBits(core::kStopBitsOne);
    com->SetDataBits(8);
    com->SetReadTotalTimeout(kReadTimeoutMs);
    com->SetHasMirror(!HasParam("nm"));
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
}

TWDLJ86XPumpDriver::~TWDLJ86XPumpDriver()
{
    // Only this driver's connections go: another port's controllers keep
    // polling theirs.
    FreeConnections(this);
}

const PumpDriverClass& TWDLJ86XPumpDriver::Class() const
{
    return kWDLJ86XPumpDriverClass;
}

void TWDLJ86XPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TWDLJ86XPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TWDLJ86XPumpController>(this);
    controller->Init(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TWDLJ86XPumpController::TWDLJ86XPumpController(TWDLJ86XPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver) {}

void TWDLJ86XPumpController::Init(const PumpControllerDesc& desc)
{
    if (desc.address < 1 || desc.address > kAddresses)
        driver_->RaiseException(kErrBadFrame, "адрес ТРК %d вне допустимых пределов 1..%d", {desc.address, kAddresses});
    if (desc.nozzle < 1 || desc.nozzle > kGrades)
        driver_->RaiseException(kErrBadFrame, "номер пистолета %d вне допустимых пределов 1..%d", {desc.nozzle, kGrades});
    TPumpControllerLocal::Init(desc);
    Capabilities = kCapabilities;
    const std::int32_t key = MakePortAddressKey(GetPort(), Address());
    Connection = FindConnection(key);
    if (Connection != nullptr) {
        Connection->Port = GetPort();
    } else {
        auto made = std::make_unique<TWDLJ86XConnection>(Address() - 1, GetPort());
        made->Owner = driver_;
        Connection = AddConnection(key, std::move(made));
    }
    Connection->RaiseGradeCount(driver_->GetIntParam("nc", 3));
    Connection->SetGradePrice(Nozzle(), Shared()->Price);
    if (driver_->HasParam("pt60")) Connection->Pt60 = true;
}

rtl::Currency TWDLJ86XPumpController::OrderAmount() const
{
    if (Limited && ByMoney) return DoseAmount;
    if (Limited) {
        const auto price = const_cast<TWDLJ86XPumpController*>(this)->Shared()->Price;
        const long double raw = static_cast<long double>(Dose) * price.Raw() / 1000;
        return rtl::Currency::FromRaw(rtl::RoundToInt64(raw, rtl::Rounding::HalfAwayFromZero));
    }
    return rtl::Currency::FromRaw(kOpenOrderRaw);
}

std::int32_t TWDLJ86XPumpController::GetLiftedNozzle()
{
    return Connection != nullptr ? Connection->LiftedNozzleNo() : 0;
}

void TWDLJ86XPumpController::PollDevice()
{
    if (Connection == nullptr) return;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        {
            auto s = Shared();
            if (!s->PriceSent) {
                s->PriceSent = true;
                if (!Connection->SetGradePrice(Nozzle(), s->Price)) {
                    // The dispenser keeps its old price, so nothing may
                    // start until a price it can hold is set.
                    SetErrorText("WD-PRICE");
                    if (State != psError && State != psStoppedDueError)
                        SetState(IsOutputLike(State) ? psStoppedDueError : psError);
                }
            }
        }
        Cycle();
    } catch (const core::EDriverError& e) {
        if (Connection->CountFailure()) LinkLost();
        core::Logf(core::kLogLevelLog, "WDLJ", "%d: %s", {Address(), std::string(e.what())});
    } catch (const std::exception& e) {
        core::Logf(core::kLogLevelLog, "WDLJ", "%d: %s", {Address(), std::string(e.what())});
    }
    port->ReleaseAccess();
}

void TWDLJ86XPumpController::Cycle()
{
    TWDLJ86XConnection& c = *Connection;
    if (!c.Exchange()) return;
    LinkRestored();
    if (c.ActiveNozzle() == Nozzle()) NozzlePosition = c.MustHangUp() ? nsMustDown : nsUp;
    else NozzlePosition = nsDown;
    const int b = c.StateFor(Nozzle());
    if (b == 10) {
        SetErrorText(std::string("WD-") + (c.JobError != 0 ? std::string(1, c.JobError) : std::string()));
        if (IsBusy(State)) SetState(psStoppedDueError);
        if (State != psStoppedDueError && State != psError) SetState(psError);
        return;
    }
    switch (State) {
    case psResetting: SetState(psIdle); break;
    case psStarting:
    case psCantStart:
        if (b == 0) {
            if (NozzlePosition == nsMustDown) {
                if (State != psCantStart) SetState(psCantStart);
            } else {
                if (State != psStarting) SetState(psStarting);
                c.RequestAuthorisation(Nozzle(), OrderAmount());
            }
        } else if (b == 6) {
            SetState(psOutput);
            Update();
        } else if (b == 7) {
            SetState(psStopped);
            Update();
        } else if (b == 9) {
            SetState(psStopping);
        }
        break;
    case psOutput:
        if (b == 6) Update();
        else if (b == 7) {
            SetState(psStopped);
            Update();
        }
        break;
    case psStopping:
        if (b == 7) {
            SetState(psStopped);
            Update();
        }
        break;
    case psStoppedDueError: SetState(psStopped); break;
    case psPendingOverflow:
    case psOverflow: OverflowVolume = c.JobVolume() - Dose; break;
    default: break;
    }
}

void TWDLJ86XPumpController::Update()
{
    Dispensed = Connection->JobVolume();
    if (Limited) {
        if (Dispensed > Dose + kDoseSlack) {
            if (State == psOutput) Connection->RequestStop();
            SetState(psPendingOverflow);
            OverflowVolume = Dispensed - Dose;
            Dispensed = Dose;
            return;
        }
        if (Dispensed + kDoseSlack < Dose) return;
    }
    if (State == psStopped) SetState(psOutputComplete);
}

void TWDLJ86XPumpController::DoReset()
{
    TPumpControllerLocal::DoReset();
    if (Connection != nullptr) Connection->ClearJob();
}

void TWDLJ86XPumpController::DoStart()
{
    TPumpControllerLocal::DoStart();
    if (Connection != nullptr) Connection->ClearJob();
}

void TWDLJ86XPumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    if (Connection != nullptr) Connection->ClearJob();
}

void TWDLJ86XPumpController::DoStop()
{
    TPumpControllerLocal::DoStop();
    if (Connection != nullptr) Connection->RequestStop();
}

}  // namespace pumps::wdlj
