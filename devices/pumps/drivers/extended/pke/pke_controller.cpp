// The PK-Electronics driver and controller; see the header.
#include "devices/pumps/drivers/extended/pke/pke_controller.h"
#include "devices/pumps/drivers/extended/ex_line.h"

#include <list>
#include <mutex>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::pke {

namespace {

// Compared with ">", so the link is lost when the count reaches 10.
constexpr int kLinkLostAboveErrors = 9;
// A dose of 20000 ml counts as complete from 19990 ml on.
constexpr std::int32_t kDoseSlackMl = 10;
// Sent as the amount when no dose is set, next to the largest dose as the volume.
constexpr std::int64_t kAmountWithoutDose = 999999;
// Fractions, dose quantum 10 ml, money dose and its second bit.
constexpr std::uint32_t kDefaultFlags = 0x2211;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TPKElectronicsPumpDriver>(port, params);
}

// Guards the list, the user counts and the nozzle owners while controllers are created and
// destroyed. Being local to the function, the mutex is built at its first use, whatever the order
// of static initialisation.
std::mutex& StatesLock()
{
    static std::mutex lock;
    return lock;
}

// Controllers keep plain pointers to the elements, so the container must not move them: a list
// keeps the others in place when one is added or removed, a vector would not. Take StatesLock
// before using it.
std::list<TPKElectronicsPumpState>& States()
{
    static std::list<TPKElectronicsPumpState> list;
    return list;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        // The step through an unsigned byte keeps a negative char from being widened with its
        // sign: 0x02 0xFF prints as "02 ff".
        out += rtl::Format("%.2x", {static_cast<int>(static_cast<std::uint8_t>(c))});
    }
    return out;
}

}  // namespace

const PumpDriverClass kPKElectronicsPumpDriverClass{"TPKElectronicsPumpDriver", &Create};

// Gives the name under which CreateController finds a state, so one port must always yield the
// same text. The Vexa7 test comes before the cast and wins over a COM number; COM number 0 becomes
// "1", and a null port an empty name.
std::string PortNameOf(core::TComChannel* port)
{
    if (port == nullptr) return {};
    if (port->IsVexa7()) return port->Endpoint();
    if (auto* com = dynamic_cast<core::TComPort*>(port)) return std::to_string(com->ComNumber() + 1);
    return port->Endpoint();
}

// ---- Controller ----

TPKElectronicsPumpController::~TPKElectronicsPumpController()
{
    // A controller that was never attached holds no count and has nothing to give back.
    if (state_ == nullptr) return;
    // The state goes with the last controller of its side: a port made
    // later under the same name must not meet an old state's nozzles.
    std::lock_guard<std::mutex> l(StatesLock());
    if (Nozzle() >= 1 && Nozzle() <= kNozzles) state_->Owner[static_cast<size_t>(Nozzle() - 1)] = 0;
    if (--state_->Users <= 0) {
        // The element is found by its address, not its fields. After the removal state_ points to
        // nothing valid and must not be used.
        TPKElectronicsPumpState* gone = state_;
        States().remove_if([gone](const TPKElectronicsPumpState& s) { return &s == gone; });
    }
}

// Only stores the pointer; CreateController has already counted the user, and the list keeps
// ownership.
void TPKElectronicsPumpController::Attach(TPKElectronicsPumpState* state)
{
    state_ = state;
}

std::string TPKElectronicsPumpController::GetLogPrefix() const
{
    return rtl::Format("%d.%d", {Address(), Nozzle()});
}

extended::ExDefaults TPKElectronicsPumpController::GetDefaults() const
{
    return {10, 1000, 1000, 9999990, kDefaultFlags};
}

// Makes one request and returns the data of its answer. Any fault is counted and raised as an
// exception, so callers need no check for a lost answer; a good answer sets the error count back
// to 0.
std::vector<std::uint8_t> TPKElectronicsPumpController::Exchange(std::uint8_t command, int nozzle, const std::vector<std::uint8_t>& data)
{
    const std::string request = EncodeRequest(command, Address(), nozzle, data);
    core::TComChannel* port = GetPort();
    // Late bytes of an earlier answer would otherwise be read as the start of this one, so the
    // input is emptied before the write.
    if (auto* com = dynamic_cast<core::TComPort*>(port)) com->ClearInputBuffer();
    port->Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
    LogMsg(core::kLogLevelFullLog, ">> " + Hex(request));
    // The answer has no awaited end mark here: reading stops when no byte comes within SilenceMs,
    // or at 512 bytes, so a line that never falls quiet cannot hold the poller.
    std::string answer;
    char b = 0;
    while (answer.size() < 512 && port->Read(&b, 1, SilenceMs) > 0) answer += b;
    LogMsg(core::kLogLevelFullLog, "<< " + Hex(answer));
    std::vector<std::uint8_t> out;
    std::int32_t code = 0;
    const char* text = "";
    switch (DecodeAnswer(answer, request, out)) {
    case TAnswerResult::Ok: break;
    case TAnswerResult::NoAnswer: code = core::kDrvErrNoAnswer; break;
    // Shares its code with a missing answer; only the text tells the two apart.
    case TAnswerResult::Short: code = core::kDrvErrNoAnswer; text = "Приняты не все данные"; break;
    case TAnswerResult::BadCheck: code = core::kDrvErrCrc; text = "Несовпадение контрольной суммы"; break;
    case TAnswerResult::BadCommand: code = core::kDrvErrBadData; text = "Принят неправильный байт адреса"; break;
    case TAnswerResult::BadPump: code = core::kDrvErrBadData; text = "Принят неправильный байт номера ТРК"; break;
    }
    if (code != 0) {
        // The count has to go up before the exception leaves the method, since PollDevice compares
        // it with the limit when it catches.
        extended::CountLineError(ErrorCount, port, [this](const std::string& line) { LogMsg(core::kLogLevelLog, line); });
        Driver()->RaiseException(code, text);
    }
    ErrorCount = 0;
    return out;
}

// Returns the pump's result code, where callers take 0 as accepted. An answer without data becomes
// 3 and so counts as a refusal, while line faults come out of Exchange as exceptions.
int TPKElectronicsPumpController::Command(std::uint8_t command, int nozzle, const std::vector<std::uint8_t>& data, bool start)
{
    const auto answer = Exchange(command, nozzle, data);
    // A result without its code byte is no result.
    const int code = answer.empty() ? 3 : answer[0];
    LogMsg(core::kLogLevelLog, "<- " + ResultText(code, start));
    return code;
}

void TPKElectronicsPumpController::StatusPoll()
{
    const auto data = Exchange(kCmdStatus, Nozzle(), {});
    const auto nozzles = ParseStatus(data);
    for (size_t n = 0; n < kNozzles; ++n) {
        // The answer covers the nozzles of the whole address, but this state takes over only those
        // that controllers of its own side have claimed.
        if (state_->Owner[n] != state_->Side) continue;
        // Compared before the new status overwrites the old, so the log gets a line only when
        // something changed.
        const std::string changes = Changes(state_->Nozzles[n], nozzles[n]);
        if (!changes.empty()) LogMsg(core::kLogLevelLog, "%d<-[%s]", {static_cast<int>(n) + 1, changes});
        state_->Nozzles[n] = nozzles[n];
    }
}

void TPKElectronicsPumpController::SendPrice()
{
    const std::int64_t units = core::ucy::CurrencyToUnits(Price());
    LogMsg(core::kLogLevelLog, "-> SetPrice(%d)", {units});
    // A refused price leaves the flag clear, and Cycle sends it again at the next reset or before
    // the next start.
    if (Command(kCmdPrice, Nozzle(), PriceData(units), false) == 0) Shared()->PriceSent = true;
}

// Gives the lowest lifted nozzle of this side, counted from 1, or 0 for none: with 2 and 3 both up
// it is 2. Cycle compares it with its own nozzle to detect a wrong one.
std::int32_t TPKElectronicsPumpController::GetLiftedNozzle()
{
    if (state_ == nullptr) return 0;
    for (size_t n = 0; n < kNozzles; ++n) {
        if (state_->Nozzles[n].Pist && state_->Owner[n] == state_->Side) return static_cast<int>(n) + 1;
    }
    return 0;
}

void TPKElectronicsPumpController::PollDevice()
{
    LogStateChange(true);
    // Cycle uses the nozzle number less one as an index, so a number out of range must stop here.
    if (state_ == nullptr || Nozzle() < 1 || Nozzle() > kNozzles) return;
    try {
        Cycle();
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, e.what());
        // Good answers clear the count, so only faults in a row get this far. Below the limit the
        // state stays as it was and the next poll tries again.
        if (ErrorCount > kLinkLostAboveErrors) {
            LinkLost();
            Started = false;
        }
    }
}

void TPKElectronicsPumpController::Cycle()
{
    StatusPoll();
    LinkRestored();
    // A copy of the status just polled; commands sent later in the cycle do not change it, so
    // their effect is seen at the next poll.
    const TNozzleStatus own = state_->Nozzles[static_cast<size_t>(Nozzle() - 1)];
    // With the channel absent, unlinked or under its console, the cycle ends before the state
    // switch: nothing is sent and the state is kept.
    if (!own.Present) {
        LogMsg(core::kLogLevelLog, "Канал отсутствует");
        return;
    }
    if (!own.Link) {
        LogMsg(core::kLogLevelLog, "Не связи с каналом");
        return;
    }
    if (own.Pult) {
        LogMsg(core::kLogLevelLog, "Канал под управлением пульта");
        return;
    }
    if (own.Pist) {
        // nsMustDown survives while the nozzle is up; only seeing it down clears the demand.
        if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
    } else {
        NozzlePosition = nsDown;
    }
    switch (State) {
    case psNoLink:
    case psResetting:
        // The pump may still be running or starting from before the link was lost, so each such
        // nozzle of this side is stopped, not just this controller's own, before the state becomes
        // idle.
        for (size_t n = 0; n < kNozzles; ++n) {
            const TNozzleStatus& s = state_->Nozzles[n];
            if (state_->Owner[n] == state_->Side && (s.Pump || s.Start)) {
                LogMsg(core::kLogLevelLog, "-> Stop(%d)", {static_cast<int>(n) + 1});
                Command(kCmdStop, static_cast<int>(n) + 1, {}, false);
            }
        }
        SetState(ProductInput ? psInputProduct : psIdle);
        Started = false;
        if (!Shared()->PriceSent) SendPrice();
        break;
    case psStopping:
        // Without an accepted start there is no fuelling to wait for. Otherwise the stop shares
        // the volume and end checks of psOutput.
        if (!Started) {
            SetState(psStopped);
            break;
        }
        [[fallthrough]];
    case psOutput:
        // Taken before the end is judged, so the last volume reported decides between complete and
        // stopped.
        Dispensed = own.Vol;
        // The stop is repeated in each cycle while the pump reports running; once that ends, Ready
        // closes the fuelling below.
        if (State == psStopping && own.Pump) {
            LogMsg(core::kLogLevelLog, "-> Stop(%d)", {Nozzle()});
            const int code = Command(kCmdStop, Nozzle(), {}, false);
            if (code != 0) {
                SetErrorText("PKE-" + std::to_string(code));
                SetState(psStoppedDueError);
                Started = false;
            }
        } else if (own.Ready) {
            // Without a limit any end is complete. With a dose of 20000 ml, 19990 is complete and
            // 19989 stopped.
            SetState(!Limited || Dispensed >= Dose - kDoseSlackMl ? psOutputComplete : psStopped);
            Started = false;
        }
        break;
    case psStarting:
    case psCantStart: {
        // Another lifted nozzle of the side blocks the start. Both states share this branch, so
        // lifting the right nozzle after hanging the wrong one still starts the dose.
        const int lifted = GetLiftedNozzle();
        if (lifted != 0 && lifted != Nozzle()) {
            SetState(psCantStart);
        } else if (own.Pump) {
            SetState(psOutput);
        } else if (!own.Start && !Started && lifted == Nozzle()) {
            std::int64_t volume;
            std::int64_t amount;
            // A dose other than 0 is honoured even when Limited is not set.
            if (Limited || Dose != 0) {
                volume = Dose;
                if (ByMoney) {
                    amount = core::ucy::CurrencyToUnits(DoseAmount);
                } else {
                    // Scale is 10 to the power of the currency's decimals. With two decimals,
                    // 12340 ml at 45.50 gives 12.34 * 45.50 * 100 = 56147 units.
                    long double scale = 1;
                    for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
                    amount = rtl::RoundToInt64(static_cast<long double>(Dose) / 1000.0L * Price().ToDouble() * scale,
                                               rtl::Rounding::HalfAwayFromZero);
                }
            } else {
                volume = GetMaxDose().Count();
                amount = kAmountWithoutDose;
            }
            // A price the pump has not yet accepted goes out ahead of the start it applies to.
            if (!Shared()->PriceSent) SendPrice();
            LogMsg(core::kLogLevelLog, "-> Start(%dL %d$)", {volume, amount});
            const int code = Command(kCmdStart, Nozzle(), StartData(volume, amount), true);
            if (code != 0) {
                SetErrorText("PKE-" + std::to_string(code));
                SetState(psStoppedDueError);
            } else {
                // Started bars a second start for the same dose and tells psStopping that there is
                // a fuelling to end; a refused start leaves it clear.
                Started = true;
                SetState(psOutput);
            }
        }
        break;
    }
    default: break;
    }
    LogStateChange(false);
}

// ---- Driver ----

TPKElectronicsPumpDriver::TPKElectronicsPumpDriver(core::TComChannel* port, const std::string& params)
    : TPumpDriver(port, params)
{
}

const PumpDriverClass& TPKElectronicsPumpDriver::Class() const
{
    return kPKElectronicsPumpDriverClass;
}

void TPKElectronicsPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    // A channel that is not a COM port is left as it is: nothing is set or opened.
    if (com == nullptr) return;
    com->SetBaudRate(9600);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    // Applied after the fixed 9600 8N1, so settings given in the parameters win, and before the
    // port is opened.
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TPumpControllerLocal* TPKElectronicsPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto c = std::make_unique<TPKElectronicsPumpController>(this);
    c->LoadDefaults();
    c->Init(desc);
    const std::string name = PortNameOf(Port());
    auto* com = dynamic_cast<core::TComPort*>(Port());
    const int channel = com != nullptr ? com->GetChannelNumber() : 0;
    {
        // Finding, counting and attaching happen under one lock; otherwise the last controller
        // leaving could remove the state between its being found and counted.
        std::lock_guard<std::mutex> l(StatesLock());
        TPKElectronicsPumpState* state = nullptr;
        for (auto& s : States()) {
            // All four fields must match, so two sides of one address keep separate states, while
            // the nozzles of one side share theirs.
            if (s.PortName == name && s.Channel == channel && s.Address == desc.address && s.Side == desc.fuelingPoint) {
                state = &s;
                break;
            }
        }
        if (state == nullptr) {
            state = &States().emplace_back();
            state->PortName = name;
            state->Channel = channel;
            state->Address = desc.address;
            state->Side = desc.fuelingPoint;
        }
        ++state->Users;
        // A nozzle out of range claims nothing but is still counted as a user, matching the
        // destructor, which lowers the count for it too.
        if (desc.nozzle >= 1 && desc.nozzle <= kNozzles) state->Owner[static_cast<size_t>(desc.nozzle - 1)] = desc.fuelingPoint;
        c->Attach(state);
    }
    return AddController(std::move(c));
}

}  // namespace pumps::pke
