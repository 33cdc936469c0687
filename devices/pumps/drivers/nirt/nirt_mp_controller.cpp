// The multi-nozzle controller; see the header.
#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/valves/valve_units.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/port_address.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::nirt {

namespace {

// Serves one device with up to five nozzles through one controller per nozzle. PollDevice takes
// the port, fetches the protocol version and dose quantum when still needed, asks for the status
// and lets Act turn the result into a pump state, a start, a stop or a confirmation. The
// controllers of a device find each other through a shared state keyed by port number, channel and
// device address, created by the first Setup and freed by the last destructor. Each Exchange
// refills Answer, which Response reads, so values from a status answer must be taken before the
// next Exchange.
constexpr const char* kLogTag = "NR";
// Assumed when the version query fails or gets another answer. Long frames are switched on for
// versions above this value, so the assumption itself does not switch them on.
constexpr std::uint32_t kDefaultProtocol = 0x20005;
// While this bit is set in Capabilities, PollDevice calls CheckGround. Setup sets it for a usable
// "gi" parameter, and repeated failures to create the unit clear it.
constexpr std::uint32_t kCapGround = 0x4000;
constexpr std::uint32_t kCapQuantumBits = 0x011;
constexpr int kGroundGiveUpFailures = 5;
constexpr std::int64_t kGroundCheckSpacingMs = 1000;
// The one error code that Start reports to its caller as a refusal.
constexpr std::uint8_t kErrStartRefused = 0x36;

std::unique_ptr<TPumpDriver> CreateNirtMP(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNirtMPPumpDriver>(port, params);
}

// The lock guards the list and the registration of controllers. The states are held by pointer, so
// a controller's shared_ stays valid when the vector grows.
struct SharedStates {
    std::mutex lock;
    std::vector<std::unique_ptr<TMPSharedState>> states;
};

SharedStates& States()
{
    static SharedStates states;
    return states;
}

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

// A valve-control unit on a port of its own; the unit goes before the port.
class TValveGroundUnit : public TGroundInputUnit {
public:
    TValveGroundUnit(std::unique_ptr<core::TComPort> port, std::unique_ptr<valves::TCCDDriver> unit)
        : port_(std::move(port)), unit_(std::move(unit))
    {
    }
    ~TValveGroundUnit() override { unit_.reset(); }
    void Update() override { unit_->Poll(); }
    int ReadInput(int input) override { return unit_->GetInletStatus(input); }

private:
    // Declared before unit_, so it is also destroyed after it; the unit works on a raw pointer to
    // this port.
    std::unique_ptr<core::TComPort> port_;
    std::unique_ptr<valves::TCCDDriver> unit_;
};

// When no driver exists for the type, the port is closed again by its owner and null is returned,
// which CheckGround turns into an error.
std::unique_ptr<TGroundInputUnit> CreateValveGroundUnit(int unitType, const std::string& portText, int channel,
                                                        const std::string& params)
{
    auto port = serial::CreateComPort(portText, channel);
    auto unit = valves::TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(unitType), port.get(), 1, params);
    if (!unit) return nullptr;
    unit->OpenPort(port->ComNumber());
    return std::make_unique<TValveGroundUnit>(std::move(port), std::move(unit));
}

// Both users hold FactoryLock while they touch the returned object; a new caller has to do the
// same.
GroundUnitFactory& Factory()
{
    static GroundUnitFactory factory = CreateValveGroundUnit;
    return factory;
}

const char* PowerText(int value)
{
    switch (value) {
    case 1: return "no link";
    case 2: return "off";
    case 3: return "on";
    default: return "?";
    }
}

constexpr std::int32_t kTraceSizeLimit = 268435455;
// The size is later multiplied by 1048576 in 32 bits: 2047 MB still fits, 2048 MB would be 2^31
// and overflow.
constexpr std::int32_t kMaxLogSizeMb = 2047;

// The log files of the process, by path; opened once and kept.
struct LogFiles {
    std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<core::TLogFile>>> files;
};

LogFiles& Files()
{
    static LogFiles files;
    return files;
}

// The first call for a path decides the size limit; later calls get the same file whatever limit
// they pass. The lock is held while opening, so two controllers cannot open one path twice.
std::shared_ptr<core::TLogFile> LogFileNamed(const std::string& name, std::int32_t sizeLimit)
{
    const std::string path = os::JoinPath(core::GetLogDirectory(), name);
    std::lock_guard<std::mutex> l(Files().lock);
    for (auto& [p, f] : Files().files) {
        if (p == path) return f;
    }
    std::shared_ptr<core::TLogFile> file(core::TLogFile::Open(path, sizeLimit, true, true, true));
    Files().files.emplace_back(path, file);
    return file;
}

// The bytes of a frame from the sync byte to its last data byte, " XX"
// each.
std::string FrameBytes(const TNirtFrame& f)
{
    std::string out;
    // Length 6 gives 9 bytes: three before the command, then command and data. The cap keeps a
    // large length value from reading past the buffer.
    const int count = std::min<int>(f.GetLength() + 3, static_cast<int>(serial::kFrameBufferSize));
    for (int i = 0; i < count; ++i) out += rtl::Format(" %.2X", {int(f.Buffer[static_cast<size_t>(i)])});
    return out;
}

std::string Hex2(int value)
{
    return rtl::Format("%.2X", {value & 0xFF});
}

// Splits "a,b,c" into its fields.
std::vector<std::string> Fields(const std::string& text)
{
    // Starts with one empty field, so the result has at least one element and f[0] is valid even
    // for an empty text. "4,,2" gives three fields, the middle one empty.
    std::vector<std::string> out(1);
    for (char ch : text) {
        if (ch == ',') out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

}  // namespace

const PumpDriverClass kNirtMPPumpDriverClass{"TNirtMPPumpDriver", &CreateNirtMP};

// Returns the factory it replaces, so a caller can put it back later. An empty factory is accepted
// here and makes CheckGround report a missing driver. Units already created stay in use.
GroundUnitFactory SetGroundUnitFactory(GroundUnitFactory factory)
{
    std::lock_guard<std::mutex> l(FactoryLock());
    GroundUnitFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

int SharedStateCount()
{
    std::lock_guard<std::mutex> l(States().lock);
    return static_cast<int>(States().states.size());
}

// ---- Driver ----

const PumpDriverClass& TNirtMPPumpDriver::Class() const
{
    return kNirtMPPumpDriverClass;
}

std::unique_ptr<TNirtPumpController> TNirtMPPumpDriver::NewController()
{
    return std::make_unique<TNirtMPPumpController>(this);
}

TPumpControllerLocal* TNirtMPPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // Nozzle 0 would share the device's own address byte and index the
    // nozzle tables at -1: refused like one above the five.
    if (desc.nozzle < 1 || desc.nozzle > kMaxNozzles)
        RaiseException(core::kDrvErrBadData, "Неправильный номер пистолета: %d (максимальное количество пистолетов - %d)",
                       {desc.nozzle, kMaxNozzles});
    return TNirtPumpDriver::CreateController(desc);
}

// ---- Controller ----

TNirtMPPumpController::TNirtMPPumpController(TNirtMPPumpDriver* driver) : TNirtPumpController(driver), driver_(driver) {}

TNirtMPPumpController::~TNirtMPPumpController()
{
    // Null when Setup did not get as far as registering this controller.
    if (shared_ == nullptr) return;
    std::lock_guard<std::mutex> l(States().lock);
    auto& slot = shared_->controllers[static_cast<size_t>(Nozzle() - 1)];
    // The slot is cleared only if it still points here; a controller set up later for the same
    // nozzle may have taken it over.
    if (slot == this) slot = nullptr;
    const bool empty = std::all_of(shared_->controllers.begin(), shared_->controllers.end(),
                                   [](const TNirtMPPumpController* c) { return c == nullptr; });
    // The last controller to leave frees the state, and with it the protocol version and error
    // count kept for the device.
    if (empty) {
        auto& states = States().states;
        states.erase(std::remove_if(states.begin(), states.end(), [this](const auto& s) { return s.get() == shared_; }),
                     states.end());
    }
}

void TNirtMPPumpController::Setup(const PumpControllerDesc& desc)
{
    TNirtPumpController::Setup(desc);
    DeviceAddress = desc.address;
    // The nozzle goes above the low five bits: device 5, nozzle 2 gives 5 + 64 = 69. This relies
    // on device addresses below 32.
    AddressByte = static_cast<std::uint8_t>(DeviceAddress + desc.nozzle * 32);
    StartFrame->SetAddress(AddressByte);
    CostFrame->SetAddress(AddressByte);
    ConfirmFrame.SetAddress(AddressByte);
    ResumeFrame.SetAddress(AddressByte);
    TNirtMPPumpDriver& d = *driver_;
    // Withdrawn here whatever the base Setup decided, and given back below when the "csc"
    // parameter is present.
    Capabilities &= ~kCapTotaliserSettable;
    Capabilities |= kCapLight;
    MlCounters = true;
    Capabilities |= kCapMoneyDose;
    if (d.HasParam("csc")) Capabilities |= kCapTotaliserSettable;

    // A port that is not a TComPort counts as port 0, channel 0 in the search below.
    auto* com = dynamic_cast<core::TComPort*>(GetPort());
    const int comNumber = com != nullptr ? com->ComNumber() : 0;
    const int channel = com != nullptr ? com->GetChannelNumber() : 0;
    {
        // Search, creation and registration happen under one lock, so two nozzles of a device set
        // up at the same time end with one state between them.
        std::lock_guard<std::mutex> l(States().lock);
        auto& states = States().states;
        auto it = std::find_if(states.begin(), states.end(), [&](const auto& s) {
            return s->comNumber == comNumber && s->channel == channel && s->deviceAddress == DeviceAddress;
        });
        if (it == states.end()) {
            auto state = std::make_unique<TMPSharedState>();
            state->comNumber = comNumber;
            state->channel = channel;
            state->deviceAddress = DeviceAddress;
            states.push_back(std::move(state));
            // push_back may move the vector's storage, so the iterator is taken anew.
            it = states.end() - 1;
        }
        shared_ = it->get();
        shared_->controllers[static_cast<size_t>(desc.nozzle - 1)] = this;
        // A start value that reads as "nozzle down" for either polarity, so GetLiftedNozzle does
        // not report this nozzle before an answer has come in.
        shared_->status[static_cast<size_t>(desc.nozzle - 1)] = NozzleBitInverted;
    }

    // Order matters: "ktrk" sets the power watch and a 100 ms pause, and the two parameters after
    // it override them one by one. With "ktrk", "pws" of 0 and "pt" of 50, the watch is off and
    // the pause is 50 ms.
    if (d.HasParam("ktrk")) {
        PowerWatch = true;
        PollPause = 100;
    }
    if (d.HasParam("pws")) PowerWatch = d.GetParam("pws", "") != "0";
    if (d.HasParam("pt")) {
        std::int32_t pause = 100;
        PollPause = rtl::TryStrToInt(d.GetParam("pt", ""), pause) ? pause : 100;
    }
    if (d.HasParam("ldf")) SwitchLongFrames(true);
    if (d.HasParam("nsm")) Capabilities &= ~kCapMoneyDose;
    if (d.HasParam("dq")) {
        // Stops Initialise from asking the device for its quantum. A value that is not a number
        // counts as 10.
        QuantumFixed = true;
        std::int32_t dq = 10;
        if (!rtl::TryStrToInt(d.GetParam("dq", ""), dq)) dq = 10;
        DoseQuantum = dq * DoseMultiplier;
        if (DoseQuantum == 1000) Capabilities &= ~kCapQuantumBits;
        else Capabilities |= kCapQuantumBits;
    }
    FrameTrace = d.HasParam("log");
    CounterLog = d.HasParam("lc");
    if (CounterLog) {
        // Without "cfn" the nozzles share one file name. With an empty "cfn" the name is built in
        // hex from port, channel, device and nozzle: port 3, channel 1, device 5, nozzle 2 gives
        // g5ctr_301_52.log.
        if (!d.HasParam("cfn")) CounterLogName = "g5ctr.log";
        else if (d.GetParam("cfn", "").empty())
            CounterLogName = rtl::Format("g5ctr_%.1x%.2x_%.1x%.1x.log", {comNumber, channel, DeviceAddress, desc.nozzle});
        else CounterLogName = d.GetParam("cfn", "");
        std::int32_t mb = 32;
        // Zero, a negative number or text leaves the size limit as it was.
        if (rtl::TryStrToInt(d.GetParam("cfs", "32"), mb) && mb > 0) CounterLogSizeMb = std::min(mb, kMaxLogSizeMb);
        std::int32_t period = 0;
        if (rtl::TryStrToInt(d.GetParam("lct", "0"), period) && period > 0) CounterLogPeriodS = period;
    }
    if (d.HasParam("gi")) {
        // The fields are port, channel, input, polarity and sensor type. "4,,2" means port 4,
        // channel 1, input 2, not inverted, sensor "g".
        const auto f = Fields(d.GetParam("gi", ""));
        std::int32_t channelNo = 1;
        std::int32_t input = 1;
        // An empty channel or input keeps its default of 1, but one that is not a number switches
        // the whole ground watch off, as does an empty port.
        const bool ok = !f[0].empty() && (f.size() < 2 || f[1].empty() || rtl::TryStrToInt(f[1], channelNo)) &&
                        (f.size() < 3 || f[2].empty() || rtl::TryStrToInt(f[2], input));
        if (ok) {
            GroundWatched = true;
            GroundPort = f[0];
            GroundChannel = channelNo;
            GroundInput = input;
            GroundInverted = f.size() >= 4 && f[3] == "0";
            GroundSensor = f.size() >= 5 && !f[4].empty() ? f[4] : "g";
            Capabilities |= kCapGround;
        }
    }
}

int TNirtMPPumpController::QuantumForCode(int code) const
{
    static const int kQuanta[] = {10, 20, 50, 100, 1000, 17, 10000, 500, 200};
    // Code 4 gives 1000; a code outside 0..8 gives 10.
    return code >= 0 && code <= 8 ? kQuanta[code] : 10;
}

void TNirtMPPumpController::LogText(int level, const std::string& text)
{
    if (!core::WillLog(level)) return;
    core::Log(level, kLogTag, rtl::Format("%d.%d: %s", {DeviceAddress, Nozzle(), text}));
}

// Sends a request for this nozzle and leaves the reply in Answer. Pass takeAccess as false where
// the port is already held, as within PollDevice; Light passes true. Access taken here is released
// before an error is passed on.
void TNirtMPPumpController::Exchange(TNirtFrame& request, bool takeAccess)
{
    // Set on every request, so callers need not address the frames they build.
    request.SetAddress(AddressByte);
    core::TComPort& port = ComPort();
    const auto dump = [](const TNirtFrame& f, const char* direction) {
        if (!core::WillLog(core::kLogLevelFullLog)) return;
        std::string text = rtl::Format("%.2X: %s%.2X,%d", {int(f.GetAddress()), direction, int(f.GetCommand()), f.GetDataLength()});
        const std::string data = f.DataHex(0);
        if (!data.empty()) text += " " + data;
        core::Log(core::kLogLevelFullLog, kLogTag, text);
    };
    if (takeAccess) port.AcquireAccess(true);
    try {
        if (FrameTrace) {
            std::string state;
            PumpStateToStr(State, SubState, state);
            // The state is written only when it differs from the one traced last, which keeps the
            // trace to the frames themselves.
            if (state != traceState_) Trace(rtl::Format("%d.%d: %s", {DeviceAddress, Nozzle(), state}));
            traceState_ = state;
            request.SetCRC();
            Trace(">" + FrameBytes(request));
        }
        dump(request, ">>");
        // DeviceAddress is passed because the device may answer with its own address instead of
        // the nozzle's.
        ExchangeFrame(port, NirtDriver()->PortHasMirror(), request, Answer, DeviceAddress);
        dump(Answer, "<<");
        if (FrameTrace) Trace("<" + FrameBytes(Answer));
    } catch (const std::exception& e) {
        if (FrameTrace) {
            const std::string message = e.what();
            // The same message twice running is shortened to "-/-", so a dead link does not fill
            // the file with one text.
            Trace(rtl::Format("%d.%d: %s", {DeviceAddress, Nozzle(), message != traceError_ ? message : std::string("-/-")}));
            traceError_ = message;
        }
        if (takeAccess) port.ReleaseAccess();
        throw;
    }
    if (takeAccess) port.ReleaseAccess();
}

void TNirtMPPumpController::Trace(const std::string& line)
{
    try {
        if (auto file = LogFileNamed("g5.log", kTraceSizeLimit)) file->Log("", line);
    } catch (const std::exception& e) {
        // A trace that cannot be written is logged and dropped; it must not fail the exchange
        // being traced.
        LogError(e);
    }
}

// Reads the totaliser of controller c over this controller's port. A failed exchange comes back as
// a line starting with "EE" instead of an error, so one silent nozzle does not stop the others
// from being logged.
std::string TNirtMPPumpController::CounterLine(TNirtMPPumpController& c, int code)
{
    // Its own answer frame: the status answer this poll acts on stays.
    TSimpleFrame request(kCmdCounter);
    request.SetAddress(c.AddressByte);
    TNirtFrame answer;
    try {
        if (FrameTrace) {
            request.SetCRC();
            Trace(">" + FrameBytes(request));
        }
        ExchangeFrame(ComPort(), NirtDriver()->PortHasMirror(), request, answer, DeviceAddress);
        if (FrameTrace) Trace("<" + FrameBytes(answer));
        // The five-byte form in tens of ml is required here; a three-byte answer in litres becomes
        // an "EE" line.
        if (answer.GetCommand() != kAnsCounter || answer.GetDataLength() < 5)
            return "EE " + rtl::Format("%.2x %s", {int(answer.GetCommand()), answer.DataHex(0)});
        // The device counts tens of ml: 123456 is logged as 1234560, after the event code in hex.
        return rtl::Format("%.2x %d", {code, static_cast<std::int64_t>(answer.GetDataBCD64(0, 5)) * 10});
    } catch (const std::exception& e) {
        return std::string("EE ") + e.what();
    }
}

// The code tells what caused the entry: 0x20 a start about to be sent, 0x30 a confirmation, 0xF0
// the period, 0xFF a totaliser reading, 0x10 and 0x11 exchange failures. With all set, each
// registered nozzle of the device gets a line, otherwise this one alone.
void TNirtMPPumpController::LogCounters(int code, bool all)
{
    if (!CounterLog) return;
    try {
        auto file = LogFileNamed(CounterLogName, CounterLogSizeMb * 1048576);
        for (int n = 1; n <= TNirtMPPumpDriver::kMaxNozzles; ++n) {
            TNirtMPPumpController* c = shared_->controllers[static_cast<size_t>(n - 1)];
            // Nozzles without a controller are skipped, since there is no address to ask.
            if (c == nullptr || (!all && c != this)) continue;
            const std::string line = CounterLine(*c, code);
            const std::string tag = rtl::Format("%.1x%.2x%.1x%.1x", {shared_->comNumber, shared_->channel, DeviceAddress, n});
            if (file) file->Log(tag, line);
            LogText(core::kLogLevelLog, "< (" + line + ")");
        }
    } catch (const std::exception& e) {
        LogError(e);
    }
}

// Writes at most one kind of entry per call: a pending failure code first, then the periodic one,
// then this nozzle's own. PollDevice calls it for result 0 only.
void TNirtMPPumpController::CounterLogStep()
{
    if (!CounterLog) return;
    const std::int64_t now = CurrentLineTiming().TickMs();
    if (shared_->pendingLogCode >= 0) {
        const int code = shared_->pendingLogCode;
        // Cleared before logging, so the event is written once even when other controllers of the
        // device poll next.
        shared_->pendingLogCode = -1;
        LogCounters(code, true);
        if (CounterLogPeriodS > 0) shared_->periodStartMs = now;
    } else if (CounterLogPeriodS > 0 && now - shared_->periodStartMs >= CounterLogPeriodS * 1000LL) {
        LogCounters(0xF0, true);
        // The start of the period is shared, so whichever controller notices first logs for the
        // whole device and the others wait for the next period.
        shared_->periodStartMs = now;
    } else if (OwnLogCode >= 0) {
        LogCounters(OwnLogCode, false);
        if (State != psInactive && State != psDisabled) OwnLogCode = -1;
    }
}

// Writes the parts that changed since the last line and nothing when none did, so polling an idle
// pump leaves the log quiet. With the log level off it returns early and the remembered values
// stay as they were.
void TNirtMPPumpController::StatusTrace(const char* prefix)
{
    if (!core::WillLog(core::kLogLevelLog)) return;
    std::string line;
    if (lastResult_ != shownResult_) line += rtl::Format("[%d] ", {lastResult_});
    std::string state(PumpStateName(State));
    if (State == psError || State == psStoppedDueError) state += "(" + GetErrorText() + ")";
    if (state != shownState_) line += state + " ";
    std::string order;
    if (State == psStarting) {
        if (Limited) order = ByMoney ? rtl::Format("%f$", {DoseAmount.ToDouble()}) : rtl::Format("%fL", {Dose / 1000.0});
        else order = Dose > 0 ? rtl::Format("(~%f)", {Dose / 1000.0}) : std::string("(~)");
        if (order != shownOrder_) line += order;
    }
    if (Dispensed != shownVolume_) line += rtl::Format("{%d}", {Dispensed});
    if (OverflowVolume != shownOverflow_) line += rtl::Format("!%d!", {OverflowVolume});
    if (NozzlePosition != shownNozzle_) line += NozzlePosition == nsUp ? "nsUp" : "nsDown";
    const int owner = TPumpController::Owner();
    if (owner != shownOwner_) line += rtl::Format("sid:%d", {owner});
    shownResult_ = lastResult_;
    shownState_ = state;
    // Empty outside psStarting, so the same order placed again later is shown again.
    shownOrder_ = order;
    shownVolume_ = Dispensed;
    shownOverflow_ = OverflowVolume;
    shownNozzle_ = NozzlePosition;
    shownOwner_ = owner;
    if (!line.empty()) LogText(core::kLogLevelLog, prefix + line);
}

void TNirtMPPumpController::DoDeactivate()
{
    TNirtPumpController::DoDeactivate();
    StatusTrace("> ");
}

void TNirtMPPumpController::DoDisable()
{
    TNirtPumpController::DoDisable();
    StatusTrace("> ");
    OwnLogCode = 1;
}

void TNirtMPPumpController::CounterRead()
{
    TNirtPumpController::CounterRead();
    if (CounterState == pcsReady) LogCounters(0xFF, false);
}

// Keeps the count for the device, not the nozzle. The second failure leaves code 0x10 and more
// than ten replace it with 0x11; the code outlasts the reset to 0 and is logged by CounterLogStep
// once a status query gives result 0.
void TNirtMPPumpController::SetErrorCount(int count)
{
    shared_->errorCount = count;
    if (count == 2) shared_->pendingLogCode = 0x10;
    else if (count > 10) shared_->pendingLogCode = 0x11;
}

void TNirtMPPumpController::NoteLinkLost()
{
    TNirtPumpController::NoteLinkLost();
    // 1 stands for "no link", for both power and battery.
    if (PowerWatch) ReportPower(1, 1);
}

// Acts on a change only. An error from the handler is logged and goes no further, so it cannot
// break the poll.
void TNirtMPPumpController::ReportPower(int power, int battery)
{
    if (power == LastPower && battery == LastBattery) return;
    PowerChange change{power != LastPower, battery != LastBattery, power, battery};
    std::string text;
    if (change.powerChanged) text += std::string("power: ") + PowerText(power) + " ";
    if (change.batteryChanged) text += std::string("battery: ") + PowerText(battery);
    LogText(core::kLogLevelLog, text);
    if (OnPowerChange) {
        try {
            OnPowerChange(*this, change);
        } catch (const std::exception& e) {
            LogText(core::kLogLevelLog,
                    rtl::Format("Ошибка при обработке изменения статуса электропитания: \"%s\"", {std::string(e.what())}));
        }
    }
    // Stored after the handler has run, so during the call LastPower and LastBattery still hold
    // the previous values.
    LastPower = power;
    LastBattery = battery;
}

// Fixes the dose quantum before the first status query. Any error leaves Initialised false, so the
// next poll goes through this again.
void TNirtMPPumpController::Initialise()
{
    TSimpleFrame version(kCmdVersion);
    try {
        Exchange(version, false);
    } catch (const core::EDriverError&) {
        // Only the device's answer matters to the device; the link is
        // judged by the status query.
    }
    if (!QuantumFixed) {
        TGetParamFrame quantum(3);
        Exchange(quantum, false);
        if (Answer.GetCommand() == kAnsParam && Answer.GetDataLength() >= 2) {
            // Parameter 3 holds a code, not a volume: code 4 with a multiplier of 1 gives a
            // quantum of 1000.
            ApplyQuantum(QuantumForCode(Answer.GetDataByteAt(1)) * DoseMultiplier);
        } else {
            const bool error = Answer.GetCommand() == kAnsError && Answer.GetDataLength() >= 1;
            SetErrorText(error ? "NR-" + Hex2(Answer.GetDataByteAt(0)) : std::string("NR-??"));
            SetState(psError);
            core::Raise(core::EDriverError("ошибка получения дискретности дозы", core::kDrvErrBadData));
        }
    }
    Initialised = true;
}

// Fetches the status, updates the nozzle position and the shared status table, and returns the
// result that Act works on. An answer without a usable status for this nozzle gives kResultMissing
// and puts the controller into an error state.
int TNirtMPPumpController::QueryStatus()
{
    TSimpleFrame status(StatusCommand);
    Exchange(status, false);
    // Reached only when the exchange succeeded; a failed one has thrown by now and keeps the
    // count.
    SetErrorCount(0);
    // Zero status bytes are demanded because an answer may lack this nozzle's status, which is
    // handled below with its own error text.
    Response = ResponseFrameFor(Answer, 0);
    const int n = Nozzle();
    const bool errorAnswer = Response->Command() == kAnsError;
    const std::uint8_t own = Response->SideStatus(n);
    // A set power bit gives 2, "off", and a clear one 3, "on".
    if (PowerWatch && Response->HasSideStatus(n)) ReportPower(own & kStatusPower ? 2 : 3, own & kStatusFault ? 2 : 3);
    const bool missing = errorAnswer || !Response->HasSideStatus(n) || (own & kStatusInvalid);
    int result = kResultMissing;
    if (!missing) {
        // With NozzleBitInverted 0 a set bit 0x10 means up; with 0x10 a clear bit does.
        NozzlePosition = (own & kStatusNozzleUp) != NozzleBitInverted ? nsUp : nsDown;
        result = StatusResult(*Response, own, true);
    }
    // Comes before the missing-status check, so the states chosen below are not overwritten by the
    // return of the link.
    if (State == psLinkLoss) LinkRestored();
    if (result == kResultMissing) {
        // A fault during a delivery ends as psStoppedDueError, otherwise as psError. PollDevice
        // does not call Act in either state.
        SetState(IsFuelingState(State) ? psStoppedDueError : psError);
        if (errorAnswer) SetErrorText("NR-" + Hex2(static_cast<const TErrorResponseFrame&>(*Response).ErrorCode()));
        else if (!Response->HasSideStatus(n)) SetErrorText("NR-N/A");
        else SetErrorText("NR-" + Hex2(own & 0x7F));
    }
    if (!errorAnswer) {
        // One answer carries the status of several nozzles, so each poll refreshes the table for
        // its neighbours too. Nozzles beyond the end of the answer keep their old value.
        for (int i = 1; i <= TNirtMPPumpDriver::kMaxNozzles; ++i) {
            if (Response->HasSideStatus(i)) shared_->status[static_cast<size_t>(i - 1)] = Response->SideStatus(i);
        }
    }
    return result;
}

TNirtMPPumpController* TNirtMPPumpController::Other(int n) const
{
    // The range check matters because n may come from the device, in an order's nozzle index. This
    // nozzle itself also gives null.
    if (n < 1 || n > TNirtMPPumpDriver::kMaxNozzles || n == Nozzle()) return nullptr;
    return shared_->controllers[static_cast<size_t>(n - 1)];
}

// Closes a transaction on the device. The number is copied into ConfirmFrame first, because the
// exchange refills the Answer frame that a status answer is read from.
void TNirtMPPumpController::ConfirmMP(const TDozeResponseFrame& answer)
{
    LogText(core::kLogLevelLog, rtl::Format("confirming #%d %d", {int(answer.TransNo()), SafeResponseVolume(answer)}));
    ConfirmFrame.SetTransNo(answer.TransNo());
    Exchange(ConfirmFrame, false);
    LogCounters(0x30, true);
}

// Looks for another nozzle that asks to become the active one. If its controller is inactive, the
// two swap: this one goes inactive, the other to psResetting, and true tells Act to stop there.
bool TNirtMPPumpController::HandOver()
{
    for (int n = 1; n <= TNirtMPPumpDriver::kMaxNozzles; ++n) {
        TNirtMPPumpController* other = Other(n);
        if (other == nullptr || !Response->HasSideStatus(n)) continue;
        const std::uint8_t s = Response->SideStatus(n);
        // An invalid status is ignored even if its request bit is set.
        if ((s & kStatusInvalid) || !(s & kStatusBeyondOrder)) continue;
        if (other->State == psInactive) {
            SetState(psInactive);
            StatusTrace("> ");
            other->SetState(psResetting);
            other->StatusTrace("> ");
            other->PublishStatus();
            return true;
        }
        if (other->State == psNone || other->State == psDisabled) {
            // A nozzle nobody serves still must not keep the device
            // waiting on its finished transaction. Its own frames, so its
            // controller's state and this poll's answer stay as they are.
            try {
                TSimpleFrame request(StatusCommand);
                request.SetAddress(other->AddressByte);
                TNirtFrame answer;
                ExchangeFrame(ComPort(), NirtDriver()->PortHasMirror(), request, answer, DeviceAddress);
                const auto response = ResponseFrameFor(answer, 0);
                if (IsDoseAnswer(*response)) {
                    const auto& dose = static_cast<const TDozeResponseFrame&>(*response);
                    LogText(core::kLogLevelLog,
                            rtl::Format("confirming #%d %d", {int(dose.TransNo()), SafeResponseVolume(dose)}));
                    TFrameWithTransNo confirm(kCmdConfirm);
                    confirm.SetAddress(other->AddressByte);
                    confirm.SetTransNo(dose.TransNo());
                    TNirtFrame confirmAnswer;
                    ExchangeFrame(ComPort(), NirtDriver()->PortHasMirror(), confirm, confirmAnswer, DeviceAddress);
                    LogCounters(0x30, true);
                }
            } catch (const std::exception& e) {
                // A failure with one unserved nozzle is logged and the search goes on with the
                // next.
                LogError(e);
            }
        }
    }
    return false;
}

// Sends the start that fits the order: by amount, by volume, or the largest dose for an open one.
// False means the device refused with 0x36, and Answer then holds at least one data byte, which
// ServeOrder reads.
bool TNirtMPPumpController::Start()
{
    LogCounters(0x20, true);
    if (Limited || OrderStart) {
        if (ByMoney) {
            // Scales the amount by multiplier over divisor, the reverse of what ServeOrder does
            // with an amount from the device. The product of two raw currency values can exceed 64
            // bits, hence long double.
            const long double raw =
                static_cast<long double>(DoseAmount.Raw()) * PriceMultiplier.Raw() / PriceDivisor.Raw();
            CostFrame->SetAmount(Currency::FromRaw(rtl::RoundToInt64(raw, rtl::Rounding::HalfAwayFromZero)));
            LogText(core::kLogLevelLog, rtl::Format("starting by cost: %0.2f", {CostFrame->GetAmount().ToDouble()}));
            Exchange(*CostFrame, false);
        } else {
            StartFrame->SetDose(Dose);
            LogText(core::kLogLevelLog, rtl::Format("starting %d", {StartFrame->GetDose()}));
            Exchange(*StartFrame, false);
        }
    } else {
        const std::int64_t max = NirtDriver()->MaxDose;
        // Dose 0 means no estimate and takes the maximum; a dose above the maximum is cut to it.
        const std::int64_t limit = OrderStart || Dose == 0 || Dose > max ? max : Dose;
        StartFrame->SetDose(limit);
        LogText(core::kLogLevelLog, "starting to full can");
        Exchange(*StartFrame, false);
    }
    const bool refused = Answer.GetCommand() == kAnsError && Answer.GetDataLength() >= 1 &&
                         Answer.GetDataByteAt(0) == kErrStartRefused;
    // Other answers count as accepted. The state then stays psStarting, and a later result 0 makes
    // Act send the start again.
    return !refused;
}

// Decides on a delivery ordered at the device itself: accept it, refuse it, or pass it to the
// nozzle it names. Accepting fills in both dose and amount, sets the price and sends the start.
void TNirtMPPumpController::ServeOrder()
{
    const auto& order = static_cast<const TRequestDoseResponseFrame&>(*Response);
    if (CustomerStartSuppressed()) {
        Refuse();
        return;
    }
    // After a lost link or a reset this poll only brings the controller to a ready state; the
    // order is looked at again on a later one.
    if (State == psNoLink || State == psResetting) {
        SetState(ProductInput ? psInputProduct : psIdle);
        return;
    }
    const int nozzle = order.NozzleIndex() + 1;
    if (nozzle != Nozzle()) {
        TNirtMPPumpController* other = Other(nozzle);
        // Nobody would serve the order on that nozzle, so it is refused from here.
        if (other == nullptr || other->State == psNone || other->State == psDisabled) {
            Refuse();
            return;
        }
        // Wakes the other controller and steps aside. One in any other state is left to deal with
        // the order itself.
        if (other->State == psInactive) {
            SetState(psInactive);
            other->SetState(psResetting);
            other->PublishStatus();
        }
        return;
    }
    const std::int64_t ordered = order.Ordered();
    const Currency price = TPumpController::Price();
    if (!IsCustomerStartEnabled() || State != psIdle || (order.ByAmount() && price <= Currency())) {
        // An amount at price 0 cannot become a volume: refused rather than
        // started with a division by zero.
        Refuse();
        return;
    }
    // Makes Start send the exact dose although Limited is false, and makes Act compare the
    // delivered volume with it at the end.
    OrderStart = true;
    SetState(psStarting);
    Limited = false;
    if (!order.ByAmount()) {
        ByMoney = false;
        Dose = static_cast<std::int32_t>(ordered);
        // Price is per litre and Dose in ml: 20,000 ml at 45.67 gives 913.40.
        DoseAmount = Currency::FromRaw(
            rtl::RoundToInt64(static_cast<long double>(Dose) * price.Raw() / 1000, rtl::Rounding::HalfAwayFromZero));
        LogText(core::kLogLevelLog, rtl::Format("order %dml accepted", {ordered}));
    } else {
        ByMoney = true;
        const Currency amount = UnitsToMoney(ordered);
        DoseAmount = Currency::FromRaw(rtl::RoundToInt64(
            static_cast<long double>(amount.Raw()) * PriceDivisor.Raw() / PriceMultiplier.Raw(), rtl::Rounding::HalfAwayFromZero));
        // The reverse of the volume case: 913.40 at 45.67 gives 20,000 ml. The check above has
        // ruled out a price of 0.
        Dose = static_cast<std::int32_t>(rtl::RoundToInt64(
            static_cast<long double>(DoseAmount.Raw()) * 1000 / price.Raw(), rtl::Rounding::HalfAwayFromZero));
        LogText(core::kLogLevelLog, rtl::Format("order %d$ accepted", {ordered}));
    }
    Dispensed = 0;
    NextTransaction();
    {
        auto s = TPumpControllerLocal::Shared();
        s->NewPrice = s->RememberedPrice;
    }
    DoSetPrice();
    const bool lifted = NozzlePosition == nsUp;
    // On false no start is sent.
    if (!StartPriceFits()) return;
    if (Start()) {
        // With the nozzle already up the go-ahead follows at once instead of waiting for a later
        // poll.
        if (lifted) SendSimple(kCmdGoAhead);
    } else {
        const int code = Answer.GetDataByteAt(0);
        SetState(IsFuelingState(State) ? psStoppedDueError : psError);
        SetErrorText("NR-" + Hex2(code));
    }
}

// Creates the valve unit on first use, then reads the ground input at most once a second. Errors
// are logged here and do not disturb the poll.
void TNirtMPPumpController::CheckGround()
{
    const std::int64_t now = CurrentLineTiming().TickMs();
    // A negative GroundCheckedMs means no check has been made yet, so the first one is not held
    // back.
    if (GroundCheckedMs >= 0 && now - GroundCheckedMs < kGroundCheckSpacingMs) return;
    GroundCheckedMs = now;
    if (!GroundUnit) {
        try {
            int type = 0;
            const char letter = GroundSensor.empty() ? 'g' : GroundSensor[0];
            // Only the first letter chooses the unit type, so "d2" is a "d" unit; the full text
            // matters again below, where it adds a parameter.
            switch (letter) {
            case 'd': type = 5; break;
            case 'g': type = 3; break;
            case 'k': type = 2; break;
            case 'r': type = 4; break;
            default: core::Raise(rtl::Exception("Неизвестный код типа датчика \"земля\": " + GroundSensor));
            }
            GroundUnitFactory factory;
            {
                // The factory is copied under the lock and called outside it, so a slow port does
                // not hold up SetGroundUnitFactory.
                std::lock_guard<std::mutex> l(FactoryLock());
                factory = Factory();
            }
            if (!factory) core::Raise(rtl::Exception("драйвер блока управления клапанами не установлен"));
            GroundUnit = factory(type, GroundPort, GroundChannel, GroundSensor == "d2" ? ";bpi:2" : "");
            if (!GroundUnit) core::Raise(rtl::Exception("блок управления клапанами не создан"));
            if (GroundChannel > 3) CurrentLineTiming().SleepMs(300);
        } catch (const std::exception& e) {
            GroundUnit.reset();
            LogText(core::kLogLevelLog, std::string("Ошибка инициализации ввода \"земля\": ") + e.what());
            // The fifth failure ends the watch: with kCapGround cleared, PollDevice no longer
            // calls this method.
            if (++GroundFailures >= kGroundGiveUpFailures) {
                Capabilities &= ~kCapGround;
                GroundWatched = false;
            }
            return;
        }
    }
    try {
        GroundUnit->Update();
        const int state = GroundUnit->ReadInput(GroundInput);
        // Input state 2 sets the indicator, or state 1 when inverted. If the read throws, the last
        // value stays.
        IndicatorBits = state == (GroundInverted ? 1 : 2) ? 1 : 0;
    } catch (const std::exception& e) {
        LogText(core::kLogLevelLog, std::string("Ошибка чтения состояния ввода \"земля\": ") + e.what());
    }
}

void TNirtMPPumpController::Light(bool on)
{
    try {
        TNirtFrame light;
        light.SetCommand(kCmdLight);
        light.SetDataLength(1);
        light.SetDataByteAt(0, on ? 1 : 0);
        // Takes the port itself, since this runs outside PollDevice.
        Exchange(light, true);
    } catch (const std::exception& e) {
        LogError(e);
    }
}

// Answers from the shared status table without using the line, so the result is as fresh as the
// last status answer. The lowest lifted nozzle wins, and 0 means none.
std::int32_t TNirtMPPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    for (int n = 1; n <= TNirtMPPumpDriver::kMaxNozzles; ++n) {
        const TNirtMPPumpController* c = shared_->controllers[static_cast<size_t>(n - 1)];
        if (c == nullptr) continue;
        const std::uint8_t s = shared_->status[static_cast<size_t>(n - 1)];
        // The polarity is that of each nozzle's own controller, not of the one being asked.
        if (!(s & kStatusInvalid) && (s & kStatusNozzleUp) != c->NozzleBitInverted) return n;
    }
    return 0;
}

void TNirtMPPumpController::PollDevice()
{
    // The pause comes before the port is taken, so other users of the line can work meanwhile.
    if (PollPause > 0) CurrentLineTiming().SleepMs(PollPause);
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        // Kept in the shared state, so one controller asks for the whole device. A failed query
        // stores the default, and the question is not repeated.
        if (shared_->protocolVersion == 0) {
            LogText(core::kLogLevelLog, "Запрос версии протокола");
            std::uint32_t version = kDefaultProtocol;
            try {
                TSimpleFrame request(kCmdVersion);
                Exchange(request, false);
                if (Answer.GetCommand() == kAnsVersion && Answer.GetDataLength() >= 4) version = Answer.GetDataDWordAt(0);
            } catch (const core::EDriverError& e) {
                LogError(e);
            }
            shared_->protocolVersion = version;
            LogText(core::kLogLevelLog, rtl::Format("Версия: %.4x", {static_cast<std::int64_t>(version)}));
        }
        if (shared_->protocolVersion > kDefaultProtocol && !LongFrames) {
            SwitchLongFrames(true);
            // MaxDose belongs to the driver, so the new limit applies to its other controllers
            // too. A maximum given by parameter, or the large-dose mode, is left alone.
            if (!NirtDriver()->MaxDoseGiven && !NirtDriver()->LargeDoseMode) NirtDriver()->MaxDose = TNirtPumpDriver::kLongFramesMax;
        }
        if (!Initialised) Initialise();
        const int result = QueryStatus();
        lastResult_ = result;
        if (Capabilities & kCapGround) CheckGround();
        StatusTrace("< ");
        // The totalisers are read only at state code 0, so the extra exchanges do not fall into a
        // delivery.
        if (result == 0) CounterLogStep();
        if (State != psError && State != psStoppedDueError) Act(result);
    } catch (const std::exception& e) {
        // Errors from any step above end here, so the trace and the release of the port below
        // still run.
        NoteFailure(e);
    }
    StatusTrace("> ");
    port->ReleaseAccess();
}

// Maps a status result and the current state to the next state and command. The finished, fault
// and overflow results come from dose answers alone, so dose is not null in those cases.
void TNirtMPPumpController::Act(int result)
{
    const TDozeResponseFrame* dose = IsDoseAnswer(*Response) ? static_cast<const TDozeResponseFrame*>(Response.get()) : nullptr;
    // Taken before any exchange below, because the next answer overwrites the frame it is read
    // from.
    const std::int64_t volume = dose != nullptr ? CheckedVolume(dose->GetDose() * DoseMultiplier) : 0;
    const bool resetting = State == psNoLink || State == psResetting;
    switch (result) {
    case 0:
        if (resetting) {
            OrderStart = false;
            SetState(ProductInput ? psInputProduct : psIdle);
        }
        // The active nozzle is given away only when this one is ready and nobody owns it.
        if ((State == psIdle || State == psInputProduct) && TPumpController::Owner() == -1) {
            if (HandOver()) return;
        }
        if (State == psStopping || State == psPausing || State == psOutput || State == psResuming) {
            SetState(psStopped);
            // Without a limit there is no shortfall to speak of, so the delivery goes on from
            // stopped to complete.
            if (!Limited && !OrderStart) SetState(psOutputComplete);
        } else if (State == psStarting) {
            if (!StartPriceFits()) break;
            // A start is sent from here while the device reports code 0, so psStarting lasts over
            // several polls if need be.
            if (!Start()) {
                SetState(psStoppedDueError);
                SetErrorText("NR-" + Hex2(kErrStartRefused));
            }
        } else if (State == psOutputComplete && ParamJob) {
            SetState(psIdle);
            ParamJob = false;
            ForgetTemperatureAndFlow();
        }
        break;
    case 1:
    case 4:
    case 5:
        if (ParamJob) ReadTemperatureAndFlow();
        if (resetting) {
            // A transaction left over from before the reset is confirmed, so that the device can
            // return to code 0.
            if (dose != nullptr) ConfirmMP(*dose);
            break;
        }
        if (dose != nullptr) {
            // Only the part beyond the order counts: Dose 20,000 with 20,150 delivered gives 150.
            if (State == psPendingOverflow || State == psOverflow) OverflowVolume = static_cast<std::int32_t>(volume - Dose);
            else Dispensed = static_cast<std::int32_t>(volume);
        }
        if (State == psResuming) {
            // The device resumes a transaction by its number; without a dose answer 0 is sent.
            ResumeFrame.SetTransNo(dose != nullptr ? dose->TransNo() : 0);
            Exchange(ResumeFrame, false);
            break;
        }
        SetState(psPaused);
        if (result == 4) SubState = 1;
        // A delivery without a limit has nothing left to resume, so the pause ends it and the
        // transaction is confirmed.
        if (!Limited) {
            SetState(psOutputComplete);
            if (dose != nullptr) ConfirmMP(*dose);
        }
        break;
    case 2:
        if (resetting) {
            // No delivery may run on from before the reset, so it is stopped instead of given the
            // go-ahead.
            SendStop();
            break;
        }
        switch (State) {
        case psOutput: case psStarting: case psStopping: case psStopped: case psOutputComplete: case psPaused:
        case psPausing: case psResuming:
            if (dose != nullptr) Dispensed = static_cast<std::int32_t>(volume);
            break;
        default: break;
        }
        // A stop that is wanted has priority; sending the go-ahead here would start the pump
        // against it.
        if (State == psStopping || State == psPausing) SendStop();
        else if (AutoGoAhead) SendSimple(kCmdGoAhead);
        if (ParamJob) ReadTemperatureAndFlow();
        break;
    case 3:
    case 6:
    case 7:
        if (dose != nullptr) Dispensed = static_cast<std::int32_t>(volume);
        if (ParamJob) ReadTemperatureAndFlow();
        if (State == psStopping || State == psPausing || State == psResetting) {
            SendStop();
        } else if (result == 6) {
            SetState(psStarting);
            SubState = 2;
        } else {
            SetState(psOutput);
            if (result == 7) SubState = 1;
        }
        break;
    case kResultFinished:
    case kResultFault:
        Dispensed = static_cast<std::int32_t>(volume);
        if (ParamJob) ReadTemperatureAndFlow();
        // While resetting, the state is left for result 0 to settle; the old transaction is only
        // recorded and confirmed.
        if (!resetting) {
            if (result == kResultFault) {
                SetState(psStoppedDueError);
                SetErrorText("NR-PD");
            } else if (Limited || OrderStart) {
                const std::int64_t slack = std::max<std::int64_t>(NirtDriver()->MinShortfall, DoseQuantum);
                // A shortfall within the slack still counts as complete. With a slack of 100 and a
                // dose of 20,000, 19,950 ml is complete and 19,850 ml is stopped.
                SetState(slack + Dispensed < Dose ? psStopped : psOutputComplete);
            } else {
                SetState(psOutputComplete);
            }
        }
        if (!ParamJob) ConfirmMP(*dose);
        break;
    case kResultOverflow:
        ParamJob = false;
        ForgetTemperatureAndFlow();
        if (resetting && dose->TransNo() == LastOverflowTransaction) {
            ConfirmMP(*dose);
            OverflowVolume = static_cast<std::int32_t>(ResponseVolume(*dose));
            break;
        }
        switch (State) {
        case psOutput: case psStarting: case psStopping: case psStopped: case psOutputComplete: case psPaused:
        case psPausing: case psResuming:
            // More than ordered came out during the delivery. An open delivery has no order to
            // exceed, so its state stays.
            if (Limited || OrderStart) SetState(psPendingOverflow);
            break;
        case psPendingOverflow:
        case psOverflow: break;
        default:
            // Fuel was delivered outside any delivery. With no owner it becomes a transaction of
            // its own; with one it is an error, shown as "NR-OVF".
            if (TPumpController::Owner() == -1) {
                NextTransaction();
                SetState(psOverflow);
                Limited = false;
                OrderStart = false;
            } else {
                SetState(psError);
                SetErrorText("NR-OVF");
            }
            break;
        }
        if (State == psPendingOverflow || State == psOverflow) {
            OverflowVolume = static_cast<std::int32_t>(volume);
            // Lets a later reset recognise an overflow that has already been recorded.
            LastOverflowTransaction = dose->TransNo();
        }
        break;
    case kResultOrder: ServeOrder(); break;
    default: break;
    }
}

}  // namespace pumps::nirt
