// The demo pump driver and its simulated dispenser; see the header for the
// step.
#include "devices/pumps/demo_pump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "core/base/money/ucy.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/pump_wait.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps {

namespace {

// Simulates a dispenser behind the usual pump controller interface, with volumes worked out from
// elapsed time. The driver creates each controller, configures it from the parameters and
// registers it with the demo panel, which supplies the condition and the lifted nozzle. Each poll
// pauses, runs Step and then StepState to move the state machine, and writes the sale to a file if
// it changed. Requests such as stop, price or custom order mostly set fields that a later step
// acts on. Configure reads a kept sale back, and the next activation puts it on display.
std::atomic<bool> gAutomaticMode{false};

std::unique_ptr<TPumpDriver> CreateDemoDriver(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TDemoPumpDriver>(port, params);
}

std::int64_t NowMs()
{
    return core::monotime::Millis();
}

// Pacing of the simulated dispenser, in milliseconds.
constexpr std::int64_t kPollPauseMs = 50;      // every device step starts with it, as a line exchange would
// Volumes follow from the elapsed time, so this interval sets how often the display moves and not
// how fast fuel flows.
constexpr std::int64_t kStepIntervalMs = 100;  // the state machine moves at most this often
constexpr std::int64_t kLinkSettleMs = 500;    // answers again after an activation or a regained link
constexpr std::int64_t kStopDelayMs = 500;     // a stop or overflow tracing holds the next step back
constexpr std::int64_t kStopSettleMs = 1000;   // stopping and pausing take this long to settle

// A limited output stopped one 10 ml step off its dose (the over- or
// undershoot of keys ad and ld) still ends as complete.
constexpr std::int32_t kDoseStepMl = 10;

// Flow: millilitres per millisecond when the quantum is above a litre and
// in psd mode; the last part of a limited dose runs at a fifth of the rate.
constexpr std::int64_t kLitreQuantumFlowPerMs = 300;
constexpr std::int64_t kPsdFlowPerMs = 50;
constexpr std::int32_t kSlowZoneMl = 800;
constexpr std::int32_t kPsdSlowZoneMl = 10000;
constexpr std::int64_t kSlowDivisor = 5;

// Indicator bits shown in psd mode: at rest, during output, and the bit
// added during an overflow.
constexpr std::uint8_t kPsdIndicatorsAtRest = 10;
constexpr std::uint8_t kPsdIndicatorsOutput = 21;
constexpr std::uint8_t kPsdIndicatorOverflow = 0x20;

// Simulated pressure (kPa) while fuel moves: jitters by up to 5 either way,
// starts between 100 and 1000, and is pulled back into 300..800.
constexpr int kPressureJitter = 10;
constexpr double kPressureStartLow = 100;
constexpr int kPressureStartSpan = 900;
constexpr double kPressureLow = 300;
constexpr double kPressureHigh = 800;

// The automatic customer: waits 3 to 5 s at an idle pump, then orders with
// a chance of 70 in 100 a step; resumes a pause after 2 s (98 in 100, else
// stops) and, after 3 s of output, pauses once in 100 steps.
constexpr int kBotIdleWaitMs = 3000;
constexpr int kBotIdleWaitSpanMs = 2000;
constexpr int kBotOrderFrom = 30;
constexpr std::int64_t kBotPauseMs = 2000;
constexpr int kBotResumeBelow = 98;
constexpr std::int64_t kBotOutputMs = 3000;
constexpr int kBotPauseAt = 99;

// The folder is set by one caller and read while controllers are configured, so it travels with
// its own mutex.
struct SaleFolder {
    std::mutex mutex;
    std::string folder;
};

SaleFolder& KeptSaleFolder()
{
    // A function-local static is initialised once, on first use, even when several threads arrive
    // together.
    static SaleFolder f;
    return f;
}

// The kept sale's keys, in file order.
constexpr const char* kSaleKeys[] = {"state", "tran", "dispensed", "dose", "money", "limited", "bymoney", "totaliser"};

// Relies on the order of the state values: a state inserted between psStarting and psOverflow
// would count as fuelling here and in the restore after a restart.
bool IsFuellingState(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psOverflow);
}

// The whole text or nothing: the new file is written beside the old one and
// renamed over it, so a workstation killed while writing leaves either sale
// whole, never half of one.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new";
    // Truncation drops what an interrupted earlier write may have left in the temporary file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal arrived before anything was written; the same part is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        // A write may take less than was offered, so the loop goes on from the first byte not yet
        // written.
        done += static_cast<std::size_t>(n);
    }
    // A failing close can report a write error that came late, so it also keeps the old file in
    // place.
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Answers nullopt when the file cannot be opened. A read error ends the loop like the end of the
// file; the decoder then turns down text that was cut short, because each line must end with a
// newline.
std::optional<std::string> ReadSmallFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 4096) break;  // no kept sale is that long
    }
    ::close(fd);
    return text;
}

}  // namespace

void SetDemoAutomaticMode(bool on) { gAutomaticMode = on; }
bool DemoAutomaticMode() { return gAutomaticMode; }

// ---- The kept sale ----

std::string EncodeDemoPumpSale(const DemoPumpSale& sale)
{
    // The order has to match kSaleKeys, as the loop below pairs names and values by index.
    const std::int64_t values[] = {sale.state,          sale.transactionNo, sale.dispensed, sale.dose,
                                   sale.doseMoney,      sale.limited ? 1 : 0, sale.byMoney ? 1 : 0, sale.totaliser};
    std::string text;
    for (std::size_t i = 0; i < std::size(kSaleKeys); ++i)
        text += std::string(kSaleKeys[i]) + "=" + std::to_string(values[i]) + "\n";
    return text;
}

// Accepts exactly what EncodeDemoPumpSale writes: the same keys in the same order, one to a line,
// with nothing after the last. A missing, renamed or reordered key rejects the whole text, so a
// sale is never restored in part.
std::optional<DemoPumpSale> DecodeDemoPumpSale(std::string_view text)
{
    std::int64_t values[std::size(kSaleKeys)] = {};
    for (std::size_t i = 0; i < std::size(kSaleKeys); ++i) {
        const std::string_view key = kSaleKeys[i];
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The line must be longer than the key and its equals sign, so "dose=" without a number is
        // rejected.
        if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != '=')
            return std::nullopt;
        const std::string_view number = line.substr(key.size() + 1);
        const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), values[i]);
        // The number has to fill the rest of the line: "12x" stops early, and a value too large
        // for 64 bits reports an error.
        if (error != std::errc() || last != number.data() + number.size()) return std::nullopt;
    }
    // Text after the last key rejects the sale too.
    if (!text.empty()) return std::nullopt;
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; };
    // These ranges make the narrowing casts below lossless. The transaction number may be -1;
    // volumes and the totaliser may not be negative.
    if (!within(values[0], psNone, psDisabled) || !within(values[1], -1, INT32_MAX) ||
        !within(values[2], 0, INT32_MAX) || !within(values[3], 0, INT32_MAX) || values[4] < 0 ||
        !within(values[5], 0, 1) || !within(values[6], 0, 1) || values[7] < 0)
        return std::nullopt;
    DemoPumpSale sale;
    sale.state = static_cast<std::uint8_t>(values[0]);
    sale.transactionNo = static_cast<std::int32_t>(values[1]);
    sale.dispensed = static_cast<std::int32_t>(values[2]);
    sale.dose = static_cast<std::int32_t>(values[3]);
    sale.doseMoney = values[4];
    sale.limited = values[5] != 0;
    sale.byMoney = values[6] != 0;
    sale.totaliser = values[7];
    return sale;
}

// Maps the state at the time of the last write to one a restarted pump can rest in: finished or
// stopped sales stay as they are, a running output is closed, and everything else becomes idle.
std::uint8_t RestoredDemoPumpState(const DemoPumpSale& sale)
{
    switch (sale.state) {
    case psStopped:
    case psOutputComplete:
    case psStoppedDueError: return sale.state;
    default: break;
    }
    if (!IsFuellingState(sale.state)) return psIdle;
    // The output was cut off where it stood.
    const bool reached = !sale.limited || (sale.dose > 0 && sale.dispensed >= sale.dose);
    // A limited dose of 20,000 ml cut off at 12,500 comes back as stopped; at 20,000 it is
    // complete. An output without a limit has no dose to miss, so it is complete at any volume.
    return reached ? psOutputComplete : psStopped;
}

void SetDemoPumpStateFolder(const std::string& folder)
{
    SaleFolder& f = KeptSaleFolder();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.folder = folder;
}

// Folder "/data" with point 2 and nozzle 3 gives "/data/demopump_2_3.state". An empty folder gives
// a bare file name.
std::string DemoPumpStatePath(const std::string& folder, std::int32_t fuelingPoint, std::int32_t nozzle)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + rtl::Format("demopump_%d_%d.state", {fuelingPoint, nozzle});
}

const PumpDriverClass kDemoPumpDriverClass{"TDemoPumpDriver", &CreateDemoDriver};

// ---- Driver ----

TDemoPumpDriver::TDemoPumpDriver(core::TComChannel* /*port*/, const std::string& params)
    : TPumpDriver(nullptr, params)  // the demo talks to no line
{
    // The parameter is in litres and the limit in millilitres: mxd=50 gives 50,000. It takes
    // precedence over the psd limit.
    if (HasParam("mxd")) maxDose_ = GetIntParam("mxd", 999) * 1000;
    else if (HasParam("psd")) maxDose_ = 10000000;
    else maxDose_ = 999990;
}

const PumpDriverClass& TDemoPumpDriver::Class() const
{
    return kDemoPumpDriverClass;
}

TPumpControllerLocal* TDemoPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TDemoPumpController>(this);
    controller->Init(desc);
    controller->Configure();
    // The plain pointer is taken before the move below empties the unique_ptr.
    TDemoPumpController* c = controller.get();
    AddController(std::move(controller));
    // Until this call the panel has no record of the controller and answers dcNoLink for it.
    GetDemoControllerForm().AddController(c);
    return c;
}

// ---- Controller ----

TDemoPumpController::TDemoPumpController(TDemoPumpDriver* driver)
    : TPumpControllerLocal(driver), demoDriver_(driver), random_(std::random_device{}()),
      temperatureRandom_(std::random_device{}())
{
    // One litre per second is one millilitre per millisecond, so OutputIncrement can multiply this
    // value by elapsed milliseconds directly.
    Value2 = 1.0;
    Value2Digits = 1;
    Value2Unit = "л/сек";
    Value1 = 0;
    Value1Digits = 0;
    Value1Unit = "кПа";
    DensityCoefficient = 1.0;
    DensityFactor = 1.0;
}

TDemoPumpController::~TDemoPumpController()
{
    // Asks for an existing panel, so that destroying a controller after the panel was freed does
    // not create a new one.
    if (DemoControllerPanel* panel = ExistingDemoControllerForm()) panel->RemoveController(this);
}

// Derives the working fields and the capability bits from the driver's parameters, then looks for
// a kept sale. The order matters: the quantum is settled first because the minimum dose and the
// capabilities depend on it.
void TDemoPumpController::Configure()
{
    const TPumpDriver& d = *demoDriver_;
    PsdMode = d.HasParam("psd");
    PauseAllowed = !d.HasParam("np");
    Quantum = d.GetIntParam("dq", 10);
    // Whole-litre steps, whatever dq says.
    if (PsdMode || d.HasParam("l")) Quantum = 1000;
    if (Quantum <= 0) Quantum = 10;  // a zero step would divide by zero
    MinDose = d.GetIntParam("md", Quantum);
    if (!PsdMode) {
        // In millilitres. With both keys given, ad wins; in psd mode neither has an effect.
        if (d.HasParam("ad")) Overshoot = 10;
        else if (d.HasParam("ld")) Overshoot = -10;
    }
    // In thousandths of the counted volume: 5 adds 0.5 percent to the display.
    CountCorrection = d.GetIntParam("cc", 0);
    std::int64_t modulus = 1000;
    // The clamp keeps the modulus within 64 bits: 15 digits give 10 to the power of 18. The
    // default of 7 digits gives 10,000,000,000 ml, so the reading wraps after ten million litres.
    const int digits = std::clamp(d.GetIntParam("cd", 7), 0, 15);
    for (int i = 0; i < digits; ++i) modulus *= 10;
    CounterModulus = modulus;
    CounterOffset = d.GetIntParam("cdf", 0);
    HasTemperature = d.HasParam("tsens");
    // Litres to millilitres; the default lets an output without a dose run to 20,000 ml.
    UnlimitedMax = d.GetIntParam("ppmd", 20) * 1000;
    StopAtVolume = d.GetIntParam("sd", 0);
    if (d.HasParam("ew")) DensityCoefficient = d.GetFloatParam("d", 1.0);
    ShowFlow = d.HasParam("fr");
    SimulatePressure = d.HasParam("pr");
    Bot = d.HasParam("bot");
    InstantOutput = d.HasParam("iom");
    StartDelay = d.GetIntParam("sdly", 2000);
    if (ShowFlow) Value2 = d.GetFloatParam("fr", 1.0);

    std::uint32_t caps = 0;
    const bool noCounter = d.HasParam("nc");
    if (!noCounter) caps |= kCapTotaliserReadable;
    if (!noCounter && !d.HasParam("nsc")) caps |= kCapTotaliserSettable;
    if (Quantum < 1000) caps |= kCapTotaliserTwoDecimals | kCapQuantum10;
    if (PauseAllowed) caps |= kCapPause | kCapResume;
    if (!d.HasParam("dm")) caps |= kCapMoneyDose;
    if (d.HasParam("nd")) caps |= kCapAmountsWhenDone;
    if (PsdMode) caps |= kCapDriverProperty;
    caps |= kCapPriceWithStart;
    if (d.HasParam("ew")) caps |= 0x00002;
    if (ShowFlow) caps |= kCapShowValue2;
    if (SimulatePressure) caps |= kCapShowValue1;
    if (d.HasParam("df")) caps |= kCapDensityFactor;
    Capabilities = caps;
    DensityFactor = 1.0;
    {
        // The folder is read here and nowhere later, so it must be set before the controllers are
        // created. With no folder the path stays empty and no sale is read or written.
        SaleFolder& f = KeptSaleFolder();
        std::lock_guard<std::mutex> lock(f.mutex);
        if (!f.folder.empty()) salePath_ = DemoPumpStatePath(f.folder, FuelingPoint(), Nozzle());
    }
    if (!salePath_.empty()) {
        if (const auto text = ReadSmallFile(salePath_)) {
            // Also the copy KeepSale compares with, so a sale that has not changed since the
            // restart is not written again.
            kept_ = DecodeDemoPumpSale(*text);
            if (kept_) {
                TransactionNo = kept_->transactionNo;
                DemoTotaliser = kept_->totaliser;
                // The transaction number and totaliser apply at once, but the sale itself waits in
                // pending_ for DoActivate. A sale that would restore as idle has nothing to show.
                if (RestoredDemoPumpState(*kept_) != psIdle) pending_ = kept_;
            } else {
                LogLine(core::kLogLevelLog, "файл состояния поврежден, продажа не восстановлена: " + salePath_);
            }
        }
    }
    PublishStatus();
}

void TDemoPumpController::KeepSale()
{
    if (salePath_.empty()) return;
    DemoPumpSale sale;
    // During a link loss the state beneath it is kept, so that a restart brings back the sale and
    // not the loss.
    sale.state = State == psLinkLoss ? SavedState : State;
    sale.transactionNo = TransactionNo;
    sale.dispensed = Dispensed;
    sale.dose = Dose;
    sale.doseMoney = DoseAmount.Raw();
    sale.limited = Limited;
    sale.byMoney = ByMoney;
    sale.totaliser = DemoTotaliser;
    // Runs after each poll; the comparison saves a file write while nothing moves.
    if (kept_ && *kept_ == sale) return;
    // kept_ changes after a successful write only, so a failed one is tried again at the next
    // poll.
    if (ReplaceFile(salePath_, EncodeDemoPumpSale(sale))) kept_ = sale;
}

void TDemoPumpController::DoActivate()
{
    // The base class goes first, so that the state restored below is the one that remains.
    TPumpControllerLocal::DoActivate();
    if (!pending_) return;
    // The dispenser shows the sale it made before the workstation went.
    const DemoPumpSale sale = *pending_;
    // Used up by the first activation; a later one does not bring the old sale back.
    pending_.reset();
    SetState(RestoredDemoPumpState(sale));
    Dispensed = sale.dispensed;
    // The file holds the displayed volume and the dose, not the raw count and its target, so these
    // stand in for them.
    Counted = sale.dispensed;
    Dose = sale.dose;
    Target = sale.dose;
    DoseAmount = Currency::FromRaw(sale.doseMoney);
    Limited = sale.limited;
    ByMoney = sale.byMoney;
    LogLine(core::kLogLevelLog, rtl::Format("продажа восстановлена: %s, %d мл", {PumpStateName(State), Dispensed}));
}

void TDemoPumpController::LogLine(int level, const std::string& text) const
{
    core::Log(level, "DEM", rtl::Format("%d.%d: ", {FuelingPoint(), Nozzle()}) + text);
}

// Without a panel the answer is dcNoLink, the same as for a controller the panel does not know,
// and the next step takes the pump off line.
std::uint8_t TDemoPumpController::Condition() const
{
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    return panel != nullptr ? panel->GetNozzleState(this) : std::uint8_t(dcNoLink);
}

int TDemoPumpController::Random(int below)
{
    // Both ends are inclusive, hence the minus one: the result runs from 0 to below - 1, and below
    // must be at least 1.
    return std::uniform_int_distribution<int>(0, below - 1)(random_);
}

std::int32_t TDemoPumpController::GetLiftedNozzle()
{
    {
        LockGuard lock(*this);
        // An output under way counts as a lifted nozzle whatever the panel says. The block
        // releases the controller's lock before the panel's is taken, so the two are not nested
        // here.
        if (Published.state == psOutput) return Nozzle();
    }
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    return panel != nullptr ? panel->FindLiftedNozzle(FuelingPoint()) : 0;
}

bool TDemoPumpController::GetTemperature(double& value)
{
    if (!HasTemperature) return TPumpControllerLocal::GetTemperature(value);
    // Asked on posting threads while the poller draws from random_.
    LockGuard lock(*this);
    // Between 15 and 25 degrees, new at each call.
    value = 20.0 + std::uniform_real_distribution<double>(-5.0, 5.0)(temperatureRandom_);
    return true;
}

// For values of 0 or more. With a quantum of 10, 41 gives 50 and 40 stays 40. The quantum must be
// positive, which Configure ensures.
std::int32_t TDemoPumpController::RoundUpToQuantum(std::int64_t v) const
{
    return static_cast<std::int32_t>((v + Quantum - 1) / Quantum * Quantum);
}

// Answers the millilitres that flowed since the last counted increment, in whole quanta, and adds
// them to the totaliser. The caller must have set LastOutputTime when the output began.
std::int32_t TDemoPumpController::OutputIncrement()
{
    const std::int64_t now = NowMs();
    const std::int64_t elapsed = now - LastOutputTime;
    const std::int64_t scaled =
        Quantum > 1000 ? elapsed * kLitreQuantumFlowPerMs : PsdMode ? elapsed * kPsdFlowPerMs : elapsed;
    // LastOutputTime stays as it was, so short intervals add up. With whole-litre steps outside
    // psd mode nothing comes out until 1,000 ms have passed, although the state machine steps
    // every 100 ms or so.
    if (scaled < Quantum) return 0;
    std::int64_t inc;
    if (PsdMode) inc = elapsed * kPsdFlowPerMs;
    else if (Quantum <= 1000) inc = rtl::RoundToInt64(static_cast<double>(elapsed) * Value2, rtl::Rounding::HalfAwayFromZero);
    else inc = elapsed * kLitreQuantumFlowPerMs;
    // With a quantum of 10 and 1 litre per second, a 100 ms step gives 100 ml, and 20 ml once less
    // than 800 ml remain.
    if (Limited && Dose - Dispensed < (PsdMode ? kPsdSlowZoneMl : kSlowZoneMl)) inc /= kSlowDivisor;
    inc = RoundUpToQuantum(inc);
    if (inc > 0) {
        LastOutputTime = now;
        // A single step large enough for the whole dose is cut to the dose with its over- or
        // undershoot.
        if (Limited && inc >= Dose) inc = Dose + Overshoot;
    }
    // The totaliser takes the raw count, without the corrections DisplayedVolume applies.
    DemoTotaliser += inc;
    return static_cast<std::int32_t>(inc);
}

// Turns the raw count into the volume shown. With a correction of 5 and a quantum of 10, 10,000
// counted gives 10,050; the density coefficient is applied to that result. With neither set the
// count passes through unchanged.
std::int32_t TDemoPumpController::DisplayedVolume(std::int64_t counted) const
{
    std::int64_t v = counted;
    if (CountCorrection != 0) v = RoundUpToQuantum(counted * CountCorrection / 1000 + counted);
    if (DensityCoefficient != 1.0) {
        v = RoundUpToQuantum(rtl::RoundToInt64(DensityCoefficient * static_cast<double>(v), rtl::Rounding::HalfAwayFromZero));
    }
    return static_cast<std::int32_t>(v);
}

std::int64_t TDemoPumpController::MillisInState() const
{
    return core::monotime::MillisSince(StateSince);
}

// Besides logging, this restarts the clock that MillisInState reads, so it must run at any log
// level. The start delay, the settling times and the automatic customer's waits all count from the
// call that noticed the new state.
void TDemoPumpController::LogState(const char* arrow)
{
    if (State == LastLoggedState) return;
    LastLoggedState = State;
    StateSince = core::monotime::Current();
    if (core::WillLog(core::kLogLevelFullLog)) {
        LogLine(core::kLogLevelFullLog, rtl::Format("%s %s", {arrow, PumpStateName(State)}));
    }
}

void TDemoPumpController::PollDevice()
{
    PumpSleep(kPollPauseMs);
    // Notes a change that a request made since the last poll; the call after the step notes what
    // the step itself did.
    LogState("<-");
    try {
        Step();
    } catch (...) {
        // A step that throws may already have changed the state or volume, so both are recorded
        // before the exception goes on.
        LogState("->");
        KeepSale();
        throw;
    }
    LogState("->");
    KeepSale();
}

void TDemoPumpController::Step()
{
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    // An output implies a lifted nozzle even if the panel says otherwise. While the output is
    // stopping, a nozzle not lifted in the panel reads as one that must be put back.
    if (State == psOutput) NozzlePosition = nsUp;
    else if (panel != nullptr && panel->IsNozzleUp(Number())) NozzlePosition = nsUp;
    else NozzlePosition = State == psStopping ? nsMustDown : nsDown;

    const std::uint8_t condition = Condition();
    if (condition == dcNoLink) {
        // A repeated poll without a link must not come in here again, or SavedState would be
        // overwritten with psLinkLoss and the sale's state would be lost.
        if (State != psLinkLoss && State != psNoLink) {
            if (State == psIdle || State == psInputProduct) {
                SetState(psNoLink);
            } else {
                // A state other than idle or product input is remembered, and StepState returns to
                // it when the link is back.
                SavedState = State;
                SetState(psLinkLoss);
            }
        }
        return;
    }
    // The order was set by DoCustomRequest or BotStep; here, in the next step, it becomes a
    // transaction.
    if (State == psIdle && CustomerOrder) {
        // An output without a dose started at the dispenser.
        CustomerOrder = false;
        NextTransaction();
        Limited = false;
        SetState(psStarting);
        ByMoney = false;
        {
            auto s = Shared();
            s->Price = s->RememberedPrice;
        }
        // No dose and no limit: StepState ends this output at UnlimitedMax or at the volume set by
        // sd, unless something stops it earlier.
        Dose = 0;
        DoseAmount = Currency();
        Dispensed = 0;
        return;
    }
    if (condition == dcError) {
        // The first pass sets the state and text; later ones change nothing. An overflow being
        // traced is left alone.
        if (State != psError && State != psStoppedDueError && State != psPendingOverflow && State != psOverflow) {
            SetErrorText("DC-0");
            const bool fuelling = State == psOutput || State == psStarting || (State >= psStopping && State <= psResuming);
            // A sale in progress ends as psStoppedDueError, which survives a restart; otherwise
            // the pump shows a plain error. An order started above is in psStarting, so if the
            // error persists the next poll stops it this way.
            SetState(fuelling ? psStoppedDueError : psError);
        }
        return;
    }
    StepState(condition);
}

void TDemoPumpController::StepState(std::uint8_t condition)
{
    const std::int64_t now = NowMs();
    if (State == psNoLink) {
        if (SubState == 4) {
            // In this sub-state the first pass just sets the time, and the link is taken up on a
            // pass at least 500 ms later. Other sub-states go on at once.
            if (NextStepTime == 0) {
                NextStepTime = now + kLinkSettleMs;
                return;
            }
            if (now < NextStepTime) return;
        }
        // Back to 0, which means "no wait begun" to the test above and lets the next timed step
        // run at once.
        NextStepTime = 0;
        SetState(ProductInput ? psInputProduct : psIdle);
        return;
    }
    if (State == psLinkLoss) {
        // LastOutputTime was not touched during the loss, so a resumed output counts that time as
        // flow in its next increment.
        SetState(SavedState);
        NextStepTime = now + kLinkSettleMs;
        return;
    }
    // Comes before the resting test, so a state the automatic customer sets is handled in this
    // same pass.
    if (Bot && DemoAutomaticMode()) BotStep();
    const bool resting = State == psIdle || State == psStopped || State == psOutputComplete ||
                         State == psInputProduct || State == psStoppedDueError;
    // A resting state is left by a request, an order or a change of condition, not by time, so it
    // does not use up NextStepTime.
    if (!resting && now >= NextStepTime) {
        NextStepTime = now + kStepIntervalMs;
        switch (State) {
        case psResetting:
            SetState(ProductInput ? psInputProduct : psIdle);
            if (PsdMode) IndicatorBits = kPsdIndicatorsAtRest;
            break;
        case psOutput: {
            // Counted is the raw volume and is compared with Target; Dispensed is the corrected
            // one and is compared with Dose.
            Counted += OutputIncrement();
            Dispensed = DisplayedVolume(Counted);
            if (!Limited) {
                if (Dose > 0 && Dispensed >= Dose) {
                    DemoTotaliser -= Dispensed - Dose;
                    Dispensed = Dose;
                    SetState(psStopping);
                } else if (Dispensed >= UnlimitedMax) {
                    SetState(psStopping);
                }
            } else if (Counted >= Target) {
                if (condition == dcOverflow) {
                    // The part beyond the dose becomes the start of the overflow volume. The
                    // totaliser keeps it, as that fuel did flow.
                    OverflowVolume = Dispensed - Dose;
                    Counted = Target;
                } else if (Counted > Target + Overshoot) {
                    // Without a correction, a target of 20,000 and an overshoot of 10, a count of
                    // 20,060 is cut to 20,010 and the totaliser gives back 50.
                    DemoTotaliser -= Counted - (Target + Overshoot);
                    Counted = Target + Overshoot;
                }
                Dispensed = DisplayedVolume(Counted);
                SetState(condition == dcOverflow ? psPendingOverflow : psStopping);
            }
            // Tests the state again, because the code above may have ended the output in this
            // step.
            if (State == psOutput && StopAtVolume > 0 && Dispensed >= StopAtVolume) {
                Dispensed = StopAtVolume;
                if (!Limited) SetState(psOutputComplete);
                else SetState((Capabilities & kCapPause) ? psPaused : psStopped);
            }
            if (PsdMode) IndicatorBits = kPsdIndicatorsOutput;
            break;
        }
        case psStarting:
        case psResuming:
            // The money dose becomes a volume in the same pass that uses Dose below, at the price
            // in force when the delay ends.
            if (ByMoney && (InstantOutput || MillisInState() >= StartDelay)) {
                try {
                    Dose = static_cast<std::int32_t>(
                        core::ucy::RoundedQuantasFromCost(0, Price(), DoseAmount, Quantum));
                } catch (const std::exception& e) {
                    // A money dose at no price cannot be measured: the
                    // output ends with the reason instead of starting over
                    // at every step.
                    SetErrorText(e.what());
                    SetState(psStoppedDueError);
                    break;
                }
            }
            // The whole dose appears in one step; psOutput is skipped.
            if (InstantOutput) {
                Target = Dose;
                Dispensed = Dose;
                SetState(psOutputComplete);
            } else if (MillisInState() >= StartDelay) {
                // The raw target is lowered so that the corrected display ends on the dose: with a
                // correction of 5 and a quantum of 10, a dose of 10,000 gives a target of 9,950,
                // which DisplayedVolume shows as 10,000.
                std::int64_t target =
                    CountCorrection != 0 ? RoundUpToQuantum(Dose - std::int64_t(Dose) * CountCorrection / 1000) : Dose;
                Target = std::min<std::int64_t>(target, demoDriver_->GetMaxDose().Count());
                // A resumed output goes on from the volume already counted.
                if (State == psStarting) Counted = 0;
                SetState(psOutput);
                // Without this the first increment would count the start delay as flow.
                LastOutputTime = now;
            }
            break;
        case psStopping:
        case psPausing:
            if (MillisInState() >= kStopSettleMs) {
                const bool pausing = State == psPausing;
                if (Limited) {
                    // For a dose of 20,000 both 19,990 and 20,010 end as complete; 19,980 ends as
                    // stopped, or as paused after a pause.
                    if (Dispensed == Dose || std::abs(Dispensed - Dose) == kDoseStepMl) SetState(psOutputComplete);
                    else SetState(pausing ? psPaused : psStopped);
                } else {
                    // Without a limit there is no dose to fall short of, so a stop completes the
                    // sale.
                    SetState(pausing ? psPaused : psOutputComplete);
                }
            }
            break;
        case psPendingOverflow:
        case psOverflow:
            // Counted apart from Dispensed, so the sale's volume stands still while the overflow
            // grows. These two states do not end by themselves here.
            OverflowVolume += OutputIncrement();
            if (PsdMode) IndicatorBits |= kPsdIndicatorOverflow;
            break;
        default: break;
        }
    }
    const bool fuelling = State == psOutput || (State >= psStarting && State <= psOverflow);
    // Outside the timed part, so the pressure moves at each pass that gets here while fuelling,
    // not just at each 100 ms step.
    if (SimulatePressure && fuelling) {
        // Adds -5 to 4.
        Value1 += Random(kPressureJitter) - kPressureJitter / 2;
        // A value below 1 means no pressure yet, as after construction; the start is drawn from
        // 100 to 999.
        if (Value1 < 1) Value1 = kPressureStartLow + Random(kPressureStartSpan);
        else if (Value1 < kPressureLow || Value1 > kPressureHigh)
            Value1 = kPressureLow + Random(static_cast<int>(kPressureHigh - kPressureLow));
    }
}

// Draws one number from 0 to 99 for each pass and compares it with the threshold for the current
// state. The order it places is picked up by Step; pauses, resumes and stops are set directly.
void TDemoPumpController::BotStep()
{
    const int number = Random(100);
    switch (State) {
    case psIdle:
        // A negative wait means none is drawn yet. The drawn one, 3,000 to 4,999 ms, is kept until
        // the order is placed, so it does not change from pass to pass.
        if (botIdleWait_ < 0) botIdleWait_ = kBotIdleWaitMs + Random(kBotIdleWaitSpanMs);
        if (IsCustomerStartEnabled() && !CustomerOrder && MillisInState() >= botIdleWait_ && number >= kBotOrderFrom) {
            CustomerOrder = true;
            // Marks the sale as the automatic customer's: outputs begun by others are neither
            // paused nor resumed here.
            BotActive = true;
            botIdleWait_ = -1;
        }
        break;
    case psPaused:
        if (BotActive && MillisInState() >= kBotPauseMs) {
            if (number < kBotResumeBelow) SetState(psResuming);
            else SetState(psStopping);
        }
        break;
    case psOutput:
        if (BotActive && MillisInState() >= kBotOutputMs && number == kBotPauseAt) {
            SetState((Capabilities & kCapPause) ? psPausing : psStopping);
        }
        break;
    default: break;
    }
}

void TDemoPumpController::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    TPumpControllerLocal::DoReset();
    // The reset cannot reach a dispenser without a link, so the state left by the base class is
    // replaced.
    if (Condition() == dcNoLink) SetState(psNoLink);
    BotActive = false;
}

void TDemoPumpController::DoStop()
{
    switch (State) {
    case psOutput:
    case psStarting:
    case psPaused:
    case psPausing:
    case psResuming:
    // The settling phase is then first examined half a second after the request. States not listed
    // keep their pacing.
    case psOverflow: NextStepTime = NowMs() + kStopDelayMs; break;
    default: break;
    }
    TPumpControllerLocal::DoStop();
}

void TDemoPumpController::DoStartOverflowTracing()
{
    NextStepTime = NowMs() + kStopDelayMs;
    TPumpControllerLocal::DoStartOverflowTracing();
}

void TDemoPumpController::DoStopProductInput()
{
    // Lets the next step run without waiting.
    NextStepTime = 0;
    TPumpControllerLocal::DoStopProductInput();
}

void TDemoPumpController::DoSetPrice()
{
    auto s = Shared();
    // There is no line to send it over, so the new price takes effect at once and counts as sent.
    s->Price = s->NewPrice;
    s->PriceSent = true;
}

void TDemoPumpController::DoSetCounter()
{
    ClearCounterRequest();
    DemoTotaliser = Shared()->CounterValue.Count();
}

std::int32_t TDemoPumpController::DoCustomRequest()
{
    if (TakenCustom().code == 1) {
        LogLine(core::kLogLevelFullLog, "<- Заказ с ТРК");
        // Just notes the order, and only at an idle pump where a customer may start; Step begins
        // the transaction. Any other code withdraws an order not yet started.
        if (State == psIdle && IsCustomerStartEnabled()) CustomerOrder = true;
    } else {
        CustomerOrder = false;
    }
    return 0;
}

void TDemoPumpController::DoSetDensityFactor()
{
    DensityFactor = Shared()->NewDensityFactor;
}

// Imitates a slow reading: the first call sets a time one second ahead, and a call after it
// delivers the value. Once ready, the reading stays until the counter state is changed elsewhere.
void TDemoPumpController::CounterRead()
{
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    if (CounterState == pcsReady) return;
    const std::int64_t now = NowMs();
    if (CounterReadTime == 0) {
        CounterReadTime = now + 1000;
        return;
    }
    if (now < CounterReadTime) return;
    const std::int64_t sum = DemoTotaliser + CounterOffset;
    // Wraps like a mechanical counter. With the default modulus a sum of 10,000,000,010 reads 10,
    // and a totaliser of 0 with an offset of -500 reads 9,999,999,500.
    Totaliser = sum < 0 ? DemoTotaliser + CounterModulus + CounterOffset : sum % CounterModulus;
    CounterState = pcsReady;
    CounterReadTime = 0;
}

void TDemoPumpController::SetCounterValue(Millilitres value)
{
    // Called on posting threads: the status shows the reading gone at once,
    // without publishing the poller's working fields from this thread.
    LockGuard lock(*this);
    ClearCounterRequest();
    DemoTotaliser = value.Count();
    Published.counterState = pcsUninitialized;
}

}  // namespace pumps
