// The Granite drivers and controller; see the header.
#include "devices/pumps/drivers/granite/granite_controller.h"

#include <array>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::granite {

namespace {

constexpr const char* kLogTag = "GR";
constexpr std::uint32_t kBaseCapabilities = 0x6C;
constexpr std::uint32_t kCapTenMl = 0x011;
constexpr std::int32_t kReadTimeoutMs = 100;
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveReads = 10;
constexpr std::int64_t kSettleMs = 1000;
// A line that never repeats a status byte must not hold the poll.
constexpr int kMaxDebounceReads = 8;

std::unique_ptr<TPumpDriver> Create11(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGranitePumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> Create13(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGranite13PumpDriver>(port, params);
}

// Minor units of a price, the fraction below one unit dropped.
std::int64_t TruncatedUnits(Currency price)
{
    std::int64_t scale = 1;
    for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
    return price.Raw() * scale / Currency::kScale;
}

}  // namespace

const PumpDriverClass kGranitePumpDriverClass{"TGranitePumpDriver", &Create11};
const PumpDriverClass kGranite13PumpDriverClass{"TGranite13PumpDriver", &Create13};

// ---- Drivers ----

TGranitePumpDriver::TGranitePumpDriver(core::TComChannel* port, const std::string& params, const TGraniteModel& model)
    : TPumpDriver(port, params), Model(model)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        com->SetBaudRate(model.baudRate);
        com->SetParity(core::kParityEven);
        try {
            com->SetReadTotalTimeout(kReadTimeoutMs);
        } catch (const core::EDriverError& e) {
            // Every read passes its own time-out as well.
            core::Log(core::kLogLevelLog, kLogTag, e.what());
        }
    }
}

const PumpDriverClass& TGranitePumpDriver::Class() const
{
    return kGranitePumpDriverClass;
}

const PumpDriverClass& TGranite13PumpDriver::Class() const
{
    return kGranite13PumpDriverClass;
}

void TGranitePumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
    com->Open(portNumber);
}

TPumpControllerLocal* TGranitePumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // An address the line cannot carry is refused here, not at every poll.
    PumpCode(desc.address);
    auto controller = std::make_unique<TGranitePumpController>(this);
    controller->Init(desc);
    return AddController(std::move(controller));
}

int TGranitePumpDriver::Transact(int address, const std::string& request, int answerLength, TGraniteAnswer* answer)
{
    PumpCode(address);
    if (Model.longAnswers && answerLength == 0) answerLength = 4;
    try {
        auto* com = dynamic_cast<core::TComPort*>(Port());
        if (com == nullptr) core::Raise(core::EDriverError("Порт не является COM-портом", core::kDrvErrUnsupported));
        com->PurgeComm();
        com->Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
        std::array<std::uint8_t, 8> bytes{};
        const int want = answerLength + 1;
        int got = 0;
        while (got < want) {
            const std::int32_t n = com->Read(bytes.data() + got, want - got, kReadTimeoutMs);
            if (n <= 0) break;
            got += n;
        }
        if (got < want) core::Raise(core::EDriverError("Таймаут приема данных", core::kDrvErrNoAnswer));
        TGraniteAnswer decoded;
        // A check byte or digit that does not match is a failed exchange
        // like a missing answer: a line that corrupts every answer must
        // reach the reopening and the link loss.
        if (!DecodeAnswer(Model, bytes.data(), got, answerLength, decoded))
            core::Raise(core::EDriverError("Ошибка контрольной суммы", core::kDrvErrCrc));
        FailedExchanges = 0;
        if (answer != nullptr) *answer = decoded;
        return decoded.status;
    } catch (const std::exception& e) {
        if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {address, std::string(e.what())}));
    }
    if (++FailedExchanges == kReopenAtFailures) {
        if (auto* com = dynamic_cast<core::TComPort*>(Port())) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                core::Log(core::kLogLevelLog, kLogTag, std::string("reopen: ") + e.what());
            }
        }
    }
    return -1;
}

// ---- Controller ----

TGranitePumpController::TGranitePumpController(TGranitePumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kBaseCapabilities;
}

bool TGranitePumpController::ReadStatus(TGraniteAnswer& answer)
{
    if (driver_->Transact(Address(), SimpleRequest(Address(), kCmdStatus), 4, &answer) < 0) {
        if (++FailedReads > kLinkLostAboveReads) LinkLost();
        return false;
    }
    FailedReads = 0;
    return true;
}

int TGranitePumpController::Send(const std::string& request)
{
    return driver_->Transact(Address(), request, driver_->CommandAnswerLength());
}

bool TGranitePumpController::Settled()
{
    const std::int64_t now = CurrentLineTiming().TickMs();
    if (SettleDeadline == 0) {
        SettleDeadline = now + kSettleMs;
        if (SettleDeadline == 0) SettleDeadline = 1;
        return false;
    }
    return now >= SettleDeadline;
}

void TGranitePumpController::PollDevice()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Cycle();
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

void TGranitePumpController::Cycle()
{
    TGraniteAnswer a;
    if (!ReadStatus(a)) return;
    if (!driver_->Model.noStatusDebounce && a.status != LastStatus) {
        int previous = -1;
        bool accepted = false;
        for (int i = 0; i < kMaxDebounceReads && !accepted; ++i) {
            if (!ReadStatus(a)) return;
            accepted = a.status == previous;
            previous = a.status;
        }
        if (!accepted) return;
    }
    LastStatus = a.status;
    const std::uint8_t st = a.status;
    std::int64_t reported = a.volume;

    if (State == psLinkLoss) LinkRestored();
    if (State == psNoLink || State == psResetting) {
        if (Send(SimpleRequest(Address(), kCmdReset)) < 0) {
            FailedReads = 1;
            return;
        }
        SetState(ProductInput ? psInputProduct : psIdle);
        reported = 0;
    }
    bool priceSent;
    Currency newPrice;
    {
        auto s = Shared();
        priceSent = s->PriceSent;
        newPrice = s->NewPrice;
    }
    if (!priceSent) {
        try {
            const std::string request = PriceRequest(driver_->Model, Address(), TruncatedUnits(newPrice));
            Send(request);
            auto s = Shared();
            s->Price = newPrice;
            s->PriceSent = true;
            PriceRefused.clear();
        } catch (const core::EDriverError& e) {
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
            PriceRefused = e.what();
        }
    }
    if (st & kStTenMl) Capabilities |= kCapTenMl;
    NozzlePosition = (st & kStHungUp) ? nsDown : nsUp;
    const bool running = st & kStRunning;

    if (st & kStOverflow) {
        OverflowVolume = static_cast<std::int32_t>((st & kStTenMl) ? OverflowDigits(reported) : reported);
        if (running) Send(SimpleRequest(Address(), kCmdStop));
        if (State != psPendingOverflow && State != psOverflow) {
            switch (State) {
            case psStarting: case psResuming: case psStopping: case psStopped: case psPausing: case psPaused:
            case psOutput: case psOutputComplete: case psStoppedDueError:
                SetState(psPendingOverflow);
                break;
            default:
                SetState(psOverflow);
                NextTransaction();
                Limited = false;
                break;
            }
        }
        return;
    }

    const auto fuelled = static_cast<std::int32_t>(FuelledVolume(Limited, Dose, reported));
    const std::uint8_t device = DeviceState(st);
    switch (State) {
    case psOutput:
        Dispensed = fuelled;
        if (device == psPaused && Limited) {
            SettleDeadline = 0;
            SetState(psPausing);
        } else if (device == psIdle) {
            // The device counted the dose down: what it did not deliver is
            // what it still reports, also when the nozzle was hung early.
            if (Limited) {
                SetState(psOutputComplete);
            } else if (Settled()) {
                SettleDeadline = 0;
                SetState(psOutputComplete);
            }
        }
        break;
    case psStarting:
        if (!PriceRefused.empty() && device != psOutput) {
            SetState(psStoppedDueError);
            SetErrorText(PriceRefused);
            break;
        }
        if (device == psOutput) {
            SetState(psOutput);
            Dispensed = fuelled;
            break;
        }
        Dispensed = 0;
        if (Limited) {
            if (!(running && reported == Dose)) Send(DoseRequest(driver_->Model, Address(), Dose));
        } else if (!running) {
            Send(SimpleRequest(Address(), kCmdFillUp));
        }
        break;
    case psStopping:
    case psPausing:
        Dispensed = fuelled;
        if (running) Send(SimpleRequest(Address(), kCmdStop));
        if (!(st & kStOpen)) {
            SetState(psStopped);
            return;
        }
        if (Settled()) SetState(State == psPausing && device == psPaused ? psPaused : psStopped);
        break;
    case psResuming:
        Dispensed = fuelled;
        if (device == psOutput) SetState(psOutput);
        else if (!running) Send(SimpleRequest(Address(), kCmdResume));
        break;
    default:
        break;
    }
    SubState = (st & kStSub2) ? 2 : (st & kStSub1) ? 1 : 0;
}

void TGranitePumpController::DoStop()
{
    if (State != psStopping) SettleDeadline = 0;
    TPumpControllerLocal::DoStop();
    PollDevice();
}

void TGranitePumpController::DoPause()
{
    if (State != psPausing) SettleDeadline = 0;
    TPumpControllerLocal::DoPause();
}

void TGranitePumpController::DoForceOutput()
{
    if ((State == psStarting || State == psResuming) && NozzlePosition == nsUp) {
        core::TComChannel* port = GetPort();
        port->AcquireAccess(true);
        Send(SimpleRequest(Address(), kCmdGoAhead));
        port->ReleaseAccess();
    }
}

}  // namespace pumps::granite
