// The Gilbarco drivers, link operations and controller; see the header.
#include "devices/pumps/drivers/gilbarco/gilbarco_controller.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::gilbarco {

namespace {

// These bits are set for each controller at set-up; ReadParams then adds to them or clears one by
// the parameters.
constexpr std::uint32_t kBaseCapabilities = 0x31;
constexpr std::uint32_t kCapPostpay = 0x1400;
constexpr std::uint32_t kCapBcwd = 0x2000;
// Compared for equality, so one run of failures reopens the port once, at the fifth error. The
// count belongs to the side, so failures of its other controllers bring it nearer.
constexpr int kReopenAtErrors = 5;
// Compared with "greater than": the link is given up at the eleventh error in a row, not at the
// tenth.
constexpr int kLinkLostAfterErrors = 10;
constexpr int kRejectLimit = 10;
constexpr std::int32_t kEchoTimeoutMs = 100;
constexpr std::int32_t kStatusTimeoutMs = 300;
constexpr std::int32_t kDataNextTimeoutMs = 500;
constexpr std::int32_t kTransactionTimeoutMs = 3000;
constexpr std::int32_t kRunningByteTimeoutMs = 1000;
constexpr std::int32_t kLiftedQueryPresetMs = 1500;
constexpr std::int32_t kLiftedQueryCallMs = 500;
// Stands in for "no limit" in a volume preset: 999000 / 10 = 99900 still fits the five-digit
// field, so the cap in Preset does not cut it.
constexpr std::int32_t kUnlimitedVolumeMl = 999000;
// A dispenser that answers "not ready" for ever would hold the poller and
// every nozzle of the line: after this many repeats the poll fails.
constexpr int kNotReadyRepeats = 20;

// The driver classes below hold these factories as plain function pointers, so all three must keep
// the same signature.
std::unique_ptr<TPumpDriver> CreateMpd(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGilbarcoPumpDriver>(port, params);
}
std::unique_ptr<TPumpDriver> CreateEl(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TGilbarcoELPumpDriver>(port, params);
}
std::unique_ptr<TPumpDriver> CreateCft(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TCFTPumpDriver>(port, params);
}

// Guards the map alone. The fields of a side state are read and written outside this lock.
std::mutex g_sideLock;
// The states are held by pointer, so a reference handed out by FindSideState stays valid when
// later insertions rearrange the map.
std::map<std::int32_t, std::unique_ptr<TGilbarcoSideState>> g_sides;

// Packs port, channel and address into one number: COM 3, channel 1, address 2 give 0x30102. A
// channel that is not a TComPort counts as COM 0, channel 0, so on such channels sides are told
// apart by the address alone.
std::int32_t SideKey(const core::TComChannel* port, int address)
{
    int com = 0;
    int channel = 0;
    if (const auto* c = dynamic_cast<const core::TComPort*>(port)) {
        com = c->ComNumber();
        channel = c->GetChannelNumber();
    }
    return (com << 16) | ((channel & 0xFF) << 8) | (address & 0xFF);
}

std::string Hex2(int v)
{
    return rtl::Format("%.2X", {v & 0xFF});
}

}  // namespace

const PumpDriverClass kGilbarcoPumpDriverClass{"TGilbarcoPumpDriver", &CreateMpd};
const PumpDriverClass kGilbarcoELPumpDriverClass{"TGilbarcoELPumpDriver", &CreateEl};
const PumpDriverClass kCFTPumpDriverClass{"TCFTPumpDriver", &CreateCft};

// Creates the state at the first request and returns the same one afterwards; this is how the
// controllers of one side come to share prices, totals, owner and error count.
TGilbarcoSideState& FindSideState(const core::TComChannel* port, int address)
{
    std::lock_guard<std::mutex> l(g_sideLock);
    auto& slot = g_sides[SideKey(port, address)];
    if (!slot) slot = std::make_unique<TGilbarcoSideState>();
    return *slot;
}

// Controllers keep a raw pointer to their side state and read it again in their destructor, so
// this may run only when no controller that has used Side() is left.
void ClearSideStates()
{
    std::lock_guard<std::mutex> l(g_sideLock);
    g_sides.clear();
}

// ---- Drivers ----

TGilbarcoPumpDriver::TGilbarcoPumpDriver(core::TComChannel* port, const std::string& params)
    : TGilbarcoPumpDriver(port, params, {5907, true})
{
}

// Takes the rate and stop bits of the dispenser type; the derived drivers come through here with
// their own pair.
TGilbarcoPumpDriver::TGilbarcoPumpDriver(core::TComChannel* port, const std::string& params, LineDefaults defaults)
    : TPumpDriver(port, params)
{
    SetUpPort(defaults);
}

// Sets the line up in layers: the type's defaults first, then the "s", "b" and "nm" parameters,
// then the general port text. The order matters, as each later layer may override an earlier one.
void TGilbarcoPumpDriver::SetUpPort(LineDefaults defaults)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    // A channel that is not a COM port has no line settings; it is left as it came.
    if (com == nullptr) return;
    com->SetParity(core::kParityEven);
    com->SetStopBits(defaults.twoStopBits ? core::kStopBitsTwo : core::kStopBitsOne);
    com->SetDataBits(8);
    com->SetLineModeFlag(true);
    // Values other than 1 and 2 are ignored and the type's default stop bits stay.
    if (HasParam("s")) {
        const std::string s = GetParam("s", "");
        if (s == "1") com->SetStopBits(core::kStopBitsOne);
        else if (s == "2") com->SetStopBits(core::kStopBitsTwo);
    }
    com->SetBaudRate(GetIntParam("b", defaults.baud));
    com->SetOwnerDriver(this);
    com->SetReadTotalTimeout(100);
    // With the mirror on, SendCommand and SendDataBlock read back each byte they sent and compare
    // it. "nm" is for a line that returns no echo; without it such a line would fail at the first
    // read.
    com->SetHasMirror(!HasParam("nm"));
    // The echo follows "nm" alone: taking the channel's default would drop
    // it on a plain port, and the echo of a status request would then read
    // as a "not ready" answer.
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
    // A "b" that does not convert keeps the default rate.
    std::int32_t baud = 0;
    // Must come after the port text has been applied, or that text could put the bad rate back.
    if (HasParam("b") && !rtl::TryStrToInt(GetParam("b", ""), baud)) com->SetBaudRate(defaults.baud);
}

const PumpDriverClass& TGilbarcoPumpDriver::Class() const
{
    return kGilbarcoPumpDriverClass;
}

void TGilbarcoPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

// The point where a derived driver puts in its own controller type; CreateController does the rest
// for all of them.
std::unique_ptr<TGilbarcoPumpController> TGilbarcoPumpDriver::MakeController()
{
    return std::make_unique<TGilbarcoPumpController>(this);
}

// The parameters are read before the controller is handed over, so an exception from ReadParams
// leaves no half-configured controller in the driver. AddController takes the ownership, and the
// caller gets a plain pointer.
TPumpControllerLocal* TGilbarcoPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = MakeController();
    controller->ReadParams(desc);
    return AddController(std::move(controller));
}

TGilbarcoELPumpDriver::TGilbarcoELPumpDriver(core::TComChannel* port, const std::string& params)
    : TGilbarcoPumpDriver(port, params, {4800, false})
{
}

const PumpDriverClass& TGilbarcoELPumpDriver::Class() const
{
    return kGilbarcoELPumpDriverClass;
}

std::unique_ptr<TGilbarcoPumpController> TGilbarcoELPumpDriver::MakeController()
{
    return std::make_unique<TGilbarcoELPumpController>(this);
}

// Has no controller type of its own: ReadParams asks IsCft() and changes the defaults there.
TCFTPumpDriver::TCFTPumpDriver(core::TComChannel* port, const std::string& params)
    : TGilbarcoPumpDriver(port, params, {9600, false})
{
}

const PumpDriverClass& TCFTPumpDriver::Class() const
{
    return kCFTPumpDriverClass;
}

// ---- Controller: set-up ----

TGilbarcoPumpController::TGilbarcoPumpController(TGilbarcoPumpDriver* driver)
    : TPumpControllerLocal(driver), driver_(driver)
{
}

TGilbarcoELPumpController::TGilbarcoELPumpController(TGilbarcoPumpDriver* driver) : TGilbarcoPumpController(driver)
{
    // Set before ReadParams runs, so it is just a default: a "dd" value that begins with "m" turns
    // it back to money.
    RunningAsVolume = true;
}

TGilbarcoPumpController::~TGilbarcoPumpController()
{
    // A side outlives its controllers: it must not keep pointing at one.
    if (side_ != nullptr && side_->owner == this) side_->owner = nullptr;
}

// Looks the state up once and keeps the pointer. The address must be known by then: a call before
// Init would tie the controller to the wrong side for good.
TGilbarcoSideState& TGilbarcoPumpController::Side()
{
    if (side_ == nullptr) side_ = &FindSideState(GetPort(), Address());
    return *side_;
}

// Fills the settings from general to specific: type defaults, the "v2" and "pp" bundles, then
// single keys. A key read later wins, so moving a line here can change what an existing parameter
// string means. Capabilities are worked out last, from the final settings.
void TGilbarcoPumpController::ReadParams(const PumpControllerDesc& desc)
{
    // Gives the controller its address and nozzle, which Side() and the price lines at the end
    // depend on.
    Init(desc);
    TGilbarcoPumpDriver& d = *driver_;
    TGilbarcoSideState& side = Side();
    side.errorCount = 0;
    if (d.IsCft()) {
        AlwaysMoney = true;
        SixDigitMoney = true;
        RunningDelayMs = 1800;
        BusyWhileStopping = true;
    }
    // An absent key keeps the current value, and a present one switches on unless its value is
    // "0". So "rs" and "rs=1" both mean on, "rs=0" means off.
    const auto on = [&d](const char* key, bool current) {
        if (!d.HasParam(key)) return current;
        return d.GetParam(key, "") != "0";
    };
    // Searches for the key inside a longer text, so "p2nz" gives 5. If several are present, the
    // first tested wins; with none the current level stays.
    const auto levelOf = [](const std::string& text, int current) {
        if (text.find("p0") != std::string::npos) return 0;
        if (text.find("p1") != std::string::npos) return 4;
        if (text.find("p2") != std::string::npos) return 5;
        return current;
    };
    // The "off" word must be tested first, because it contains the "on" word: "nz0" also matches
    // "nz".
    const auto switchOf = [](const std::string& text, const char* off, const char* onKey, bool current) {
        if (text.find(off) != std::string::npos) return false;
        if (text.find(onKey) != std::string::npos) return true;
        return current;
    };
    const auto applyVersion2 = [this] {
        Version = 2;
        T1 = 80;
        T2 = 80;
        ConfirmBlocks = true;
        StatusAfterPreset = false;
    };
    // Presence alone is enough here, while "pp" below is also checked for the value "0".
    if (d.HasParam("v2")) applyVersion2();
    if (d.HasParam("pp") && d.GetParam("pp", "") != "0") {
        Postpay = true;
        applyVersion2();
        // The default for postpay; "es" further down can switch the nozzle query on again.
        QueryNozzle = false;
    }
    // The level, grade and alt keys are read for version 2 alone; with another version they are
    // ignored.
    if (Version == 2) {
        // The loop goes through all three keys, so the last one present wins: "p0" together with
        // "p2" gives level 5. Money and volume get the same value here.
        for (const char* key : {"p0", "p1", "p2"}) {
            if (d.HasParam(key)) MoneyLevel = VolumeLevel = levelOf(key, MoneyLevel);
        }
        if (d.HasParam("nz0")) MoneyGrade = VolumeGrade = false;
        else if (d.HasParam("nz")) MoneyGrade = VolumeGrade = true;
        if (d.HasParam("alt0")) MoneyAlt = VolumeAlt = false;
        else if (d.HasParam("alt")) MoneyAlt = VolumeAlt = true;
        // "sd" refines the volume settings and "sc" the money settings. Both come after the common
        // keys, so they override them for one kind of preset and leave the other as it was.
        if (d.HasParam("sd")) {
            const std::string t = d.GetParam("sd", "");
            VolumeLevel = levelOf(t, VolumeLevel);
            VolumeGrade = switchOf(t, "nz0", "nz", VolumeGrade);
            VolumeAlt = switchOf(t, "alt0", "alt", VolumeAlt);
        }
        if (d.HasParam("sc")) {
            const std::string t = d.GetParam("sc", "");
            MoneyLevel = levelOf(t, MoneyLevel);
            MoneyGrade = switchOf(t, "nz0", "nz", MoneyGrade);
            MoneyAlt = switchOf(t, "alt0", "alt", MoneyAlt);
        }
    }
    // Read after the version 2 bundle, so that explicit pauses replace its 80 ms.
    T1 = d.GetIntParam("t1", T1);
    T2 = d.GetIntParam("t2", T2);
    T3 = d.GetIntParam("t3", T3);
    ConfirmBlocks = on("rsf", ConfirmBlocks);
    StatusAfterPreset = on("rs", StatusAfterPreset);
    ConfirmOnce = on("cpr", ConfirmOnce);
    if (d.HasParam("zs")) {
        PriceFactor = 10;
        Log(core::kLogLevelLog, "Цена умнажается на 10");
    }
    // A divider of zero or below would divide by zero or turn prices
    // negative: such a value is refused and 1 kept.
    const auto divider = [this, &d](const char* key, double current) {
        if (!d.HasParam(key)) return current;
        const std::string text = d.GetParam(key, "");
        // A key without a value means 10: "md" is the same as "md=10".
        const double v = text.empty() ? 10.0 : d.GetFloatParam(key, current);
        // Written as a negation so that a NaN, for which every comparison is false, is refused
        // too.
        if (!(v > 0)) {
            Log(core::kLogLevelLog, rtl::Format("%s: делитель %s отвергнут", {key, text}));
            return current;
        }
        return v;
    };
    // "md" sets both dividers, then "pd" and "cd" replace one each: "md=10" with "cd=1" divides
    // prices by 10 and leaves amounts whole.
    PriceDivider = AmountDivider = divider("md", 1.0);
    PriceDivider = divider("pd", PriceDivider);
    AmountDivider = divider("cd", AmountDivider);
    if (PriceDivider != 1.0) Log(core::kLogLevelLog, rtl::Format("Цена делится на %f", {PriceDivider}));
    if (AmountDivider != 1.0) Log(core::kLogLevelLog, rtl::Format("Сумма задания делится на %f", {AmountDivider}));
    AlwaysMoney = d.GetBoolParam("ac", AlwaysMoney);
    AlwaysVolume = on("ad", AlwaysVolume);
    HundredthsMoney = on("mpd3", HundredthsMoney);
    // These two lines settle conflicts: hundredths imply money presets, and money beats volume.
    // With both "ac" and "ad" on, the presets go by money.
    if (HundredthsMoney) AlwaysMoney = true;
    if (AlwaysMoney) AlwaysVolume = false;
    // "6" widens both fields and the next two lines correct one of them: "6" with "6c=0" leaves
    // six digits for volume alone.
    if (d.HasParam("6")) SixDigitMoney = SixDigitVolume = true;
    SixDigitMoney = on("6c", SixDigitMoney);
    SixDigitVolume = on("6d", SixDigitVolume);
    NoGradeWords = on("nn", NoGradeWords);
    MinDose = d.GetIntParam("msd", MinDose);
    Underflow = d.GetIntParam("mu", Underflow);
    Overflow = d.GetIntParam("mo", Overflow);
    StopAtOverflow = on("do", StopAtOverflow);
    // The value reads as kind, operator, number: "m*10" takes the running figure as money times
    // 10, "d/10" as volume times 0.1. "0" switches the running amount off. A number that does not
    // convert, or is zero, leaves the multiplier alone, which also avoids a division by zero.
    if (d.HasParam("dd")) {
        const std::string dd = d.GetParam("dd", "");
        if (dd == "0") {
            NoRunningAmount = true;
        } else if (!dd.empty()) {
            if (dd[0] == 'm') RunningAsVolume = false;
            else if (dd[0] == 'd') RunningAsVolume = true;
            std::int32_t n = 0;
            if (dd.size() > 2 && rtl::TryStrToInt(dd.substr(2), n) && n != 0) {
                if (dd[1] == '*') RunningMultiplier = n;
                else if (dd[1] == '/') RunningMultiplier = 1.0 / n;
            }
        }
    }
    // Replaces the 1800 ms set for CFT above, so this line has to stay below that block.
    RunningDelayMs = d.GetIntParam("rdt", RunningDelayMs);
    BusyWhileStopping = d.GetBoolParam("ds90", BusyWhileStopping);
    IgnoreBusyAfterStop = on("sc9", IgnoreBusyAfterStop);
    if (d.HasParam("na")) QueryNozzle = false;
    // Read after "na", so "es" decides when both are given.
    if (d.HasParam("es")) QueryNozzle = d.GetParam("es", "") != "0";
    // -1 means no satellite; the code tests for a positive number before it compares nozzles.
    Satellite = d.GetIntParam("snn", -1);
    PriceLevel2Block = on("sp2", PriceLevel2Block);
    PriceLevel1Block = on("sp1", PriceLevel1Block);
    // The level selected on the dispenser after each price transfer: 4 with "pl1", otherwise 5,
    // the same numbers levelOf uses for "p1" and "p2".
    PriceLevel = d.HasParam("pl1") ? 4 : 5;
    PricesBeforeStart = on("ups", PricesBeforeStart);
    EndOnHangUp = on("hrz", EndOnHangUp);
    LogVolume = on("lcd", LogVolume);
    LogStatus = on("lpt", LogStatus);
    LogRunning = on("lpd", LogRunning);

    Capabilities = kBaseCapabilities;
    if (!AlwaysVolume) Capabilities |= kCapMoneyDose;
    if (Postpay) Capabilities |= kCapPostpay;
    if (NoRunningAmount) Capabilities |= kCapAmountsWhenDone;
    if (!d.HasParam("bcwd") || d.GetParam("bcwd", "") != "0") Capabilities |= kCapBcwd;
    if (d.HasParam("nc")) Capabilities &= ~kCapTotaliserReadable;

    // The side state may be left over from earlier controllers, so what it knew is dropped: totals
    // are read again, the lifted nozzle is asked for again, and the next suitable poll sends the
    // prices.
    side.totalsValid = false;
    side.liftedNozzle = 0;
    side.errorCount = 0;
    side.pricesChanged = true;
    const rtl::Currency price = Shared()->Price;
    // The price arrays are indexed by the nozzle number itself, from 1, unlike the totals, which
    // start at 0. The range check keeps an odd nozzle number out of the array.
    if (Nozzle() >= 1 && Nozzle() <= 8) side.gradePrices[static_cast<size_t>(Nozzle())] = price;
    if (Satellite >= 1 && Satellite <= 8) side.gradePrices[static_cast<size_t>(Satellite)] = price;
}

// ---- Logging ----

void TGilbarcoPumpController::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "GB", text);
}

void TGilbarcoPumpController::LogBytes(const char* prefix, const std::uint8_t* bytes, std::size_t count) const
{
    // Checked before the text is built, as this runs for every exchange on the line.
    if (!core::WillLog(core::kLogLevelExtraLog)) return;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " " + Hex2(bytes[i]);
    Log(core::kLogLevelExtraLog, rtl::Format("%d/%d: %s%s", {Address(), Nozzle(), prefix, text}));
}

// Callers count on this not returning: ConvertRunningAmount uses its digits right after it, and
// the switch in ReadTransactionData would fall from one case into the next.
void TGilbarcoPumpController::Fail(std::int32_t code, const std::string& message) const
{
    driver_->RaiseException(code, message);
}

void TGilbarcoPumpController::Pause(int ms) const
{
    // Widened to 64 bits before the multiplication. A pause of zero or below is skipped, which is
    // how a T1 or T2 of 0 turns the wait off.
    if (ms > 0) CurrentLineTiming().BusyWaitMicros(std::int64_t(ms) * 1000);
}

// Writes one line when the state, nozzle or overflow differs from the last one noted, and the
// volume too if LogVolume is on. PollDevice calls it with "<" before a poll and ">" after it, so
// the marker tells whether the change came from outside or from the poll.
void TGilbarcoPumpController::LogStateChange(const char* marker)
{
    const bool changed = State != loggedState_ || NozzlePosition != loggedNozzle_ ||
                         (LogVolume && Dispensed != loggedVolume_) || OverflowVolume != loggedOverflow_;
    // The values are noted even when nothing is written; otherwise turning the log on later would
    // report an old change as new.
    if (!changed || !core::WillLog(core::kLogLevelLog)) {
        loggedState_ = State;
        loggedNozzle_ = NozzlePosition;
        loggedVolume_ = Dispensed;
        loggedOverflow_ = OverflowVolume;
        return;
    }
    std::string text = std::string(marker) + " " + std::string(PumpStateName(State)) + " ";
    if (State == psStarting) {
        if (!Limited) text += "(~) ";
        else if (ByMoney) text += rtl::Format("(%f$) ", {DoseAmount.ToDouble()});
        else text += rtl::Format("(%fL) ", {Dose / 1000.0});
    } else if (State == psStopped || State == psOutputComplete) {
        text += rtl::Format("(%d) ", {Dispensed});
    } else if (State == psPendingOverflow || State == psOverflow) {
        text += rtl::Format("(%d) !%d! ", {Dispensed, OverflowVolume});
    }
    if (NozzlePosition != loggedNozzle_) {
        static const char* const kNames[] = {"nsDown", "nsUp", "nsMustDown"};
        // The names are picked by number, so their order must follow the values of the nozzle
        // positions.
        text += std::string(NozzlePosition <= 2 ? kNames[NozzlePosition] : "?") + " ";
    }
    if (LogVolume && Dispensed != loggedVolume_) text += rtl::Format("{%d} ", {Dispensed});
    if (OverflowVolume != loggedOverflow_) text += rtl::Format("!%d! ", {OverflowVolume});
    Log(core::kLogLevelLog, rtl::Format("%d/%d: %s", {Address(), Nozzle(), text}));
    loggedState_ = State;
    loggedNozzle_ = NozzlePosition;
    loggedVolume_ = Dispensed;
    loggedOverflow_ = OverflowVolume;
}

// ---- Link operations ----

int TGilbarcoPumpController::SendCommand(std::uint8_t command, bool expectAnswer)
{
    // Sends one byte made of command and address. With expectAnswer the reply is checked here and
    // anything but "ready" throws; without it the method returns 0 after the echo, and the caller
    // must read the reply itself.
    core::TComChannel& port = *GetPort();
    auto* com = dynamic_cast<core::TComPort*>(&port);
    // Bytes left from an earlier failed exchange would otherwise be taken for the echo or the
    // answer of this one.
    if (com != nullptr) com->ClearInputBuffer();
    Pause(T1);
    const std::uint8_t byte = CommandByte(command, Address());
    port.WriteByte(byte, -1);
    if (com != nullptr && com->GetHasMirror()) {
        // The line returns what was sent; a different byte means two senders overlapped.
        if (port.ReadByte(kEchoTimeoutMs) != byte) Fail(core::kDrvErrCollision);
    }
    LogBytes(">>", &byte, 1);
    if (!expectAnswer) return 0;
    const std::uint8_t answer = port.ReadByte(kDataNextTimeoutMs);
    LogBytes("<<", &answer, 1);
    // The low half of an answer carries the address, the high half the code: from address 3, 0xD3
    // splits into 3 and 0xD0. A foreign address means the byte is not for this exchange.
    if ((answer & 0x0F) != (Address() & 0x0F)) Fail(core::kDrvErrBadData);
    const int high = answer & 0xF0;
    if (high == kAnswerReady) {
        RejectCount = 0;
        return high;
    }
    ++RejectCount;
    // One refusal just throws. From the eleventh without a "ready" between them the controller
    // also goes into an error state, and which one depends on whether fuel was flowing. A state
    // that is already an error is not overwritten.
    if (RejectCount > kRejectLimit && State != psError && State != psStoppedDueError) {
        SetState(IsFueling() ? psStoppedDueError : psError);
        SetErrorText("GBR-" + Hex2(high));
    }
    // Thrown as a driver error, so PollDevice counts it towards the loss of the link.
    throw core::EDriverError("команда " + Hex2(command & 0xF0) + " отвергнута (" + Hex2(high) + ")", -1);
}

// Frames the words, sends them, compares the echo and, with ConfirmBlocks, asks for the status.
// False comes only from that status being 0; line trouble throws. Without ConfirmBlocks true means
// no more than that the bytes went out.
bool TGilbarcoPumpController::SendDataBlock(const Words& words, bool repeatOnZero)
{
    core::TComChannel& port = *GetPort();
    Pause(10);
    const std::string bytes = FrameBlock(words);
    Pause(T2);
    // Some pause between bytes is asked for by T3, so they go one at a time; with T3 at 0 the
    // whole frame is written at once.
    if (T3 > 0) {
        for (char b : bytes) {
            port.WriteByte(static_cast<std::uint8_t>(b), -1);
            Pause(T3);
        }
    } else {
        port.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
    }
    LogBytes(">>", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto* com = dynamic_cast<core::TComPort*>(&port);
    if (com != nullptr && com->GetHasMirror()) {
        std::string echo(bytes.size(), '\0');
        port.ReadBuffer(echo.data(), static_cast<std::int32_t>(echo.size()), kEchoTimeoutMs);
        if (echo != bytes) Fail(core::kDrvErrCollision);
    }
    // A nozzle query is answered with data straight away. A status request here would cut into
    // that answer, which QueryLiftedNozzle is about to read.
    if (ConfirmBlocks && !IsLiftedNozzleQuery(words)) return WaitStatus(repeatOnZero) != 0;
    return true;
}

// Returns the high half of the status byte: 0x83 from address 3 gives 8. With repeatOnZero a "not
// ready" is asked again after 100 ms, and the 21st in a row fails, after about two seconds of
// pauses. Without it "not ready" goes back to the caller at once.
int TGilbarcoPumpController::WaitStatus(bool repeatOnZero)
{
    for (int repeat = 0;; ++repeat) {
        SendCommand(kCmdStatus, false);
        const std::uint8_t answer = GetPort()->ReadByte(kStatusTimeoutMs);
        LogBytes("<<", &answer, 1);
        if ((answer & 0x0F) != (Address() & 0x0F)) Fail(core::kDrvErrBadData);
        // The whole byte is kept because the log and the "GBS-" error text show it, not just the
        // half returned.
        statusByte_ = answer;
        const int status = answer >> 4;
        if (status != kStatusNotReady || !repeatOnZero) return status;
        if (repeat >= kNotReadyRepeats) Fail(core::kDrvErrNoAnswer);
        Pause(100);
    }
}

// Scales the price, sends it for the enabled levels and then selects the level to sell at. Returns
// false only when the price does not fit; a failed exchange throws, so the caller does not record
// the price as sent.
bool TGilbarcoPumpController::SetGradePrice(int grade, rtl::Currency price)
{
    double p = static_cast<double>(core::ucy::CurrencyToUnits(price)) * PriceFactor;
    // With a divider of 10, 4855 units become 485.5 and are rounded to 486; the cast below would
    // have cut them to 485.
    if (PriceDivider != 1.0) p = std::round(p / PriceDivider);
    const auto unitPrice = static_cast<std::int64_t>(p);
    if (unitPrice > kMaxUnitPrice || unitPrice < 0) {
        // A cut price would be sold at: the grade is refused instead.
        Log(core::kLogLevelDefault, rtl::Format("%d/%d: ЦЕНА БОЛЬШЕ 9999, цена %d не отправлена", {Address(), grade, unitPrice}));
        return false;
    }
    if (PriceLevel2Block) {
        DataNext();
        SendDataBlock(PriceBlock(2, grade, unitPrice), true);
        Pause(500);
    }
    if (PriceLevel1Block) {
        DataNext();
        SendDataBlock(PriceBlock(1, grade, unitPrice), true);
        Pause(500);
    }
    // The level is selected last, and also when both price blocks are switched off.
    DataNext();
    SendDataBlock(PriceLevelBlock(PriceLevel), true);
    return true;
}

// Keeps the result in the side state, so the other controllers on the side need not ask again. The
// caller picks the wait: 1500 ms before a preset, 500 ms during a poll.
int TGilbarcoPumpController::QueryLiftedNozzle(int timeoutMs)
{
    DataNext();
    SendDataBlock(LiftedNozzleQuery(), true);
    std::uint8_t answer[kLiftedAnswerLength];
    GetPort()->ReadBuffer(answer, kLiftedAnswerLength, timeoutMs);
    LogBytes("<<", answer, kLiftedAnswerLength);
    const int n = LiftedNozzleOf(answer, kLiftedAnswerLength);
    Side().liftedNozzle = n;
    return n;
}

TransactionData TGilbarcoPumpController::ReadTransactionData()
{
    SendCommand(kCmdTransaction, false);
    std::uint8_t bytes[kTransactionLength];
    // The block has a fixed length and is read in one piece; the decoder then judges its check and
    // its digits.
    GetPort()->ReadBuffer(bytes, kTransactionLength, kTransactionTimeoutMs);
    LogBytes("<<", bytes, kTransactionLength);
    TransactionData data;
    switch (DecodeTransaction(bytes, kTransactionLength, data)) {
    case AnswerError::None: break;
    case AnswerError::Check: Fail(core::kDrvErrCrc);
    case AnswerError::BadData: Fail(core::kDrvErrBadData);
    }
    return data;
}

std::int32_t TGilbarcoPumpController::ReadRunningAmount()
{
    SendCommand(kCmdRunningAmount, false);
    std::uint8_t bytes[kRunningAmountLength];
    // Read byte by byte so that each one gets its own full second, instead of one limit for the
    // whole answer.
    for (int i = 0; i < kRunningAmountLength; ++i) {
        if (GetPort()->Read(&bytes[i], 1, kRunningByteTimeoutMs) != 1) Fail(core::kDrvErrNoAnswer);
    }
    LogBytes("<<", bytes, kRunningAmountLength);
    const std::string raw(reinterpret_cast<const char*>(bytes), kRunningAmountLength);
    // An unchanged figure is not logged again, or a slow output would fill the log.
    if (LogRunning && raw != lastRaw_) {
        std::string hex;
        for (std::uint8_t b : bytes) hex += Hex2(b);
        Log(core::kLogLevelLog, "[" + hex + "]");
    }
    lastRaw_ = raw;
    return ConvertRunningAmount(bytes);
}

// Turns the digits into a volume. Money is divided by the price: digits 10000, factor 1000 and a
// price of 5000 units give 10000 * 1000 / 5000 = 2000. HundredthsMoney lowers the factor to 100,
// and a price divider scales it down too.
std::int32_t TGilbarcoPumpController::ConvertRunningAmount(const std::uint8_t* bytes)
{
    const auto digits = DigitsValue(bytes, kRunningAmountLength);
    if (!digits) Fail(core::kDrvErrBadData);
    const double s = static_cast<double>(*digits);
    if (RunningAsVolume) {
        // A multiplier of 0 counts as not set, here and in the money branch.
        return static_cast<std::int32_t>(RunningMultiplier != 0 ? std::round(s * RunningMultiplier) : s);
    }
    double k = HundredthsMoney ? 100 : 1000;
    if (PriceDivider != 1.0) k = std::round(k / PriceDivider);
    const double m = RunningMultiplier != 0 ? RunningMultiplier : 1.0;
    const std::int64_t p = core::ucy::CurrencyToUnits(Shared()->Price);
    // Without a price no money amount is a volume.
    if (p <= 0) Fail(core::kDrvErrBadData);
    return static_cast<std::int32_t>(RoundToTens(static_cast<std::int64_t>(std::round(s * m * k / static_cast<double>(p)))));
}

// ---- Controller operations ----

std::int32_t TGilbarcoPumpController::GetLiftedNozzle()
{
    const int n = Side().liftedNozzle;
    // A lifted satellite is reported as the controller's own nozzle: with nozzle 1 and satellite
    // 4, a lifted 4 reads as 1.
    if (Satellite > 0 && n == Satellite) return Nozzle();
    return n;
}

Millilitres TGilbarcoPumpController::GetMinDose()
{
    return MinDose != 0 ? Millilitres(MinDose) : TPumpControllerLocal::GetMinDose();
}

bool TGilbarcoPumpController::IsOwnOrSatellite(int nozzle) const
{
    // 0 means no lifted nozzle is known, so it must not match anything.
    return nozzle > 0 && (nozzle == Nozzle() || (Satellite > 0 && nozzle == Satellite));
}

// With PricesBeforeStart the memory of what was sent is wiped. SendPrices skips a price equal to
// the one last sent, so raising pricesChanged alone would send nothing.
void TGilbarcoPumpController::DoStart()
{
    TPumpControllerLocal::DoStart();
    if (!PricesBeforeStart) return;
    TGilbarcoSideState& side = Side();
    side.pricesChanged = true;
    if (Nozzle() >= 1 && Nozzle() <= 8) side.sentPrices[static_cast<size_t>(Nozzle())] = rtl::Currency();
    if (Satellite >= 1 && Satellite <= 8) side.sentPrices[static_cast<size_t>(Satellite)] = rtl::Currency();
}

void TGilbarcoPumpController::DoStartWithPrice()
{
    // The base runs DoSetPrice and DoStart (ours) in turn.
    TPumpControllerLocal::DoStartWithPrice();
}

// A restart forgets the sent prices in the same way as a start, so the price goes out again before
// fuel flows.
void TGilbarcoPumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    if (!PricesBeforeStart) return;
    TGilbarcoSideState& side = Side();
    side.pricesChanged = true;
    if (Nozzle() >= 1 && Nozzle() <= 8) side.sentPrices[static_cast<size_t>(Nozzle())] = rtl::Currency();
    if (Satellite >= 1 && Satellite <= 8) side.sentPrices[static_cast<size_t>(Satellite)] = rtl::Currency();
}

// Nothing goes to the line here. The price is stored for the side and pricesChanged is raised;
// PollPrepaid sends it at the next poll that finds the dispenser off or calling.
void TGilbarcoPumpController::DoSetPrice()
{
    rtl::Currency price;
    {
        auto s = Shared();
        s->Price = s->NewPrice;
        s->PriceSent = true;
        price = s->Price;
    }
    TGilbarcoSideState& side = Side();
    side.pricesChanged = true;
    if (Nozzle() >= 1 && Nozzle() <= 8) side.gradePrices[static_cast<size_t>(Nozzle())] = price;
    if (Satellite >= 1 && Satellite <= 8) side.gradePrices[static_cast<size_t>(Satellite)] = price;
}

// For prepaid, frees the side and drops to psNoLink, from where the next successful poll goes to
// idle. An overflow is stopped on the dispenser first.
void TGilbarcoPumpController::DoReset()
{
    if (Postpay) {
        TPumpControllerLocal::DoReset();
        return;
    }
    if (State == psInactive) return;
    Log(core::kLogLevelLog, rtl::Format("%d/%d: reset in %s", {Address(), Nozzle(), PumpStateName(State)}));
    TGilbarcoSideState& side = Side();
    // While another controller owns the side, PollPrepaid does not talk to the dispenser for this
    // one; a reset that kept the ownership would hold up the neighbours.
    if (side.owner == this) side.owner = nullptr;
    try {
        if (State == psPendingOverflow || State == psOverflow) {
            Log(core::kLogLevelLog, rtl::Format("%d/%d: stopping overflow at reset...", {Address(), Nozzle()}));
            core::TComChannel* port = GetPort();
            // Held over both the stop and the status request, so that no other exchange gets in
            // between. Each way out of the block has to release it.
            port->AcquireAccess(true);
            int status = 0;
            try {
                SendCommand(kCmdStop, false);
                std::int32_t running = 0;
                status = PollStatus(running);
            } catch (...) {
                port->ReleaseAccess();
                throw;
            }
            port->ReleaseAccess();
            // Fuel is still flowing, so the overflow state stays and the reset has to be asked for
            // again.
            if (status == kStatusBusy) return;
        }
        if (State == psLinkLoss) {
            Dispensed = 0;
            Dose = 0;
        }
        SetState(psNoLink);
        SavedState = psIdle;
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d/%d: ошибка при сбросе: %s", {Address(), Nozzle(), e.what()}));
        throw;
    }
}

// One totals answer covers all grades, so it is kept in the side state and serves the other
// controllers there until Preset marks it stale.
void TGilbarcoPumpController::CounterRead()
{
    TGilbarcoSideState& side = Side();
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    const auto take = [&] {
        // The totals are indexed from 0, hence nozzle minus one. A satellite's total is added:
        // 120000 on nozzle 1 and 80000 on satellite 4 are reported as 200000.
        std::int64_t total = Nozzle() >= 1 && Nozzle() <= kMaxGrades ? side.totals[static_cast<size_t>(Nozzle() - 1)] : 0;
        if (Satellite >= 1 && Satellite <= kMaxGrades) total += side.totals[static_cast<size_t>(Satellite - 1)];
        Totaliser = total;
        CounterState = pcsReady;
    };
    if (side.totalsValid) {
        take();
        return;
    }
    Pause(150);
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        SendCommand(kCmdTotals, false);
        TotalsDecoder decoder;
        // The decoder decides where the answer ends, so bytes are fed one by one until it reports
        // the end or an error.
        for (;;) {
            const std::uint8_t byte = port->ReadByte(kTransactionTimeoutMs);
            const TotalsDecoder::Step step = decoder.Feed(byte);
            if (step == TotalsDecoder::Step::More) continue;
            if (step == TotalsDecoder::Step::BadStart) {
                Log(core::kLogLevelLog, rtl::Format("%d/%d: totals start %.2x", {Address(), Nozzle(), int(byte)}));
                Fail(core::kDrvErrBadData);
            }
            if (step == TotalsDecoder::Step::BadCheck) {
                // Marks the totaliser as unknown, so that an earlier figure is not taken for the
                // result of this read.
                Totaliser = -1;
                Fail(core::kDrvErrCrc);
            }
            if (step == TotalsDecoder::Step::BadData) Fail(core::kDrvErrBadData);
            break;
        }
        for (const auto& g : decoder.Grades()) {
            Log(core::kLogLevelLog, rtl::Format("%d/%d: [%d=(%d)]", {Address(), Nozzle(), g.code + 1, g.volume}));
            side.totals[static_cast<size_t>(g.code)] = g.volume;
        }
        // Set after all grades are stored; an exception before this point leaves the next call to
        // read again.
        side.totalsValid = true;
        take();
    } catch (const core::EDriverError& e) {
        Log(core::kLogLevelLog, rtl::Format("%d/%d: ошибка при запросе счетчика: %s", {Address(), Nozzle(), e.what()}));
        // The same counter the polls use, so failed totals requests also bring the side nearer to
        // a reopen and a lost link. Other exceptions, caught below, are not counted.
        ++side.errorCount;
        if (side.errorCount > kLinkLostAfterErrors) CounterState = pcsUnavailable;
        port->ReleaseAccess();
        throw;
    } catch (...) {
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
}

// ---- Poll ----

int TGilbarcoPumpController::PollStatus(std::int32_t& runningVolume)
{
    // Asks the status and derives the nozzle position from it, the controller's state and the
    // lifted nozzle known for the side. In a busy state it also fetches the running amount.
    TGilbarcoSideState& side = Side();
    // Without the nozzle query each controller takes any activity on the side as its own.
    bool counts = !QueryNozzle || IsOwnOrSatellite(side.liftedNozzle);
    const int status = WaitStatus(true);
    if (LogStatus && statusByte_ != lastStatusByte_) Log(core::kLogLevelLog, rtl::Format("[%.2x]", {int(statusByte_)}));
    lastStatusByte_ = statusByte_;
    runningVolume = 0;
    switch (status) {
    case kStatusBusy:
        // The request is left out only for postpay with the running amount switched off; prepaid
        // reads it in any case.
        if (!NoRunningAmount || !Postpay) runningVolume = ReadRunningAmount();
        // Fuel flowing while the controller expects none means the nozzle has to be hung up before
        // anything else can start.
        NozzlePosition = (State == psOutputComplete || State == psIdle || State == psNoLink) ? nsMustDown : nsUp;
        break;
    case kStatusCall:
        // Asked just while unknown: the first controller to see the call finds out and the others
        // use its answer.
        if (QueryNozzle && side.liftedNozzle == 0) QueryLiftedNozzle(kLiftedQueryCallMs);
        counts = !QueryNozzle || IsOwnOrSatellite(side.liftedNozzle);
        NozzlePosition = counts ? nsUp : nsDown;
        break;
    case kStatusStopped:
        NozzlePosition = counts ? nsMustDown : nsDown;
        break;
    case kStatusWaitF:
        break;
    default:
        // These statuses end a lift, so the known nozzle is forgotten and the next call asks
        // afresh.
        side.liftedNozzle = 0;
        NozzlePosition = nsDown;
        break;
    }
    // After an overflow or during a stop, a lifted nozzle must not look like a customer ready to
    // fuel.
    if (NozzlePosition == nsUp && (State == psOverflow || State == psPendingOverflow || State == psStopping))
        NozzlePosition = nsMustDown;
    return status;
}

void TGilbarcoPumpController::ToIdle()
{
    SetState(ProductInput ? psInputProduct : psIdle);
}

// Runs one poll with the port held throughout. Standard exceptions end here: they are logged, and
// only driver errors count towards the reopen and the lost link. The count goes back to 0 at the
// end of a poll that ran through.
void TGilbarcoPumpController::PollDevice()
{
    if (State == psInactive) return;
    LogStateChange("<");
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        if (Postpay) PollPostpay();
        else PollPrepaid();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d/%d: ошибка: %s", {Address(), Nozzle(), e.what()}));
        if (dynamic_cast<const core::EDriverError*>(&e) != nullptr) {
            TGilbarcoSideState& side = Side();
            ++side.errorCount;
            if (side.errorCount == kReopenAtErrors) {
                if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                    // A failed reopen is just logged; letting it out would skip the release of the
                    // port below.
                    try {
                        com->Reopen();
                    } catch (const std::exception& r) {
                        Log(core::kLogLevelLog, std::string("reopen: ") + r.what());
                    }
                }
            }
            if (side.errorCount > kLinkLostAfterErrors) {
                LinkLost();
                if (Postpay && State != psOutputComplete) Dispensed = 0;
            }
        }
    }
    LogStateChange(">");
    port->ReleaseAccess();
}

// Sends what differs from the last price sent. A zero price means the grade is not set up. Each
// accepted grade is recorded at once, so after a refusal or a line error the next try sends only
// what is still missing.
bool TGilbarcoPumpController::SendPrices()
{
    TGilbarcoSideState& side = Side();
    bool all = true;
    for (int grade = 1; grade <= 6; ++grade) {
        const rtl::Currency price = side.gradePrices[static_cast<size_t>(grade)];
        if (price == rtl::Currency() || price == side.sentPrices[static_cast<size_t>(grade)]) continue;
        if (SetGradePrice(grade, price)) side.sentPrices[static_cast<size_t>(grade)] = price;
        else all = false;
    }
    return all;
}

void TGilbarcoPumpController::PollPrepaid()
{
    TGilbarcoSideState& side = Side();
    // One controller at a time works with the dispenser. The others follow the owner's link state
    // without any exchange of their own, and a start requested on them meanwhile ends as "GB-NA".
    if (side.owner != nullptr && side.owner != this) {
        const std::uint8_t ownerState = side.owner->State;
        if (ownerState == psNoLink || ownerState == psLinkLoss) {
            if (State != psNoLink) SetState(psNoLink);
        } else if (State == psNoLink || State == psError) {
            ToIdle();
        } else if (State == psStarting) {
            SetErrorText("GB-NA");
            SetState(psStoppedDueError);
        }
        return;
    }
    // Re-arms the single stop that HandleBusy sends, so the next stop request gets one of its own.
    if (State != psStopping) stopSent_ = false;
    std::int32_t running = 0;
    status_ = PollStatus(running);
    const int status = status_;
    if (State == psLinkLoss) LinkRestored();
    else if (State == psNoLink) ToIdle();
    // Prices go out only when the dispenser is off or calling. In the stopped status the poll
    // waits for the nozzle to be hung up; in the others it carries on and the flag stays raised.
    if (side.pricesChanged) {
        if (status == kStatusStopped) {
            NozzlePosition = nsMustDown;
            return;
        }
        if (status == kStatusOff || status == kStatusCall) {
            if (!SendPrices()) {
                // The refused price stays pending: nothing starts at the
                // price the dispenser still holds.
                SetErrorText("GB-PRICE");
                if (State != psError && State != psStoppedDueError) SetState(IsOutputLike(State) ? psStoppedDueError : psError);
                // The exchange itself worked and just the value was refused, so this must not
                // count as a link failure.
                side.errorCount = 0;
                return;
            }
            side.pricesChanged = false;
        }
    }
    Log(core::kLogLevelFullLog, rtl::Format("%d/%d: %x, %s", {Address(), Nozzle(), int(statusByte_), PumpStateName(State)}));
    // Remembers a stop through the busy statuses that follow it; any other status clears it. The
    // busy case below uses this to recognise a busy that comes straight after a stop.
    if (status == kStatusStopped) stopSeen_ = true;
    else if (status != kStatusBusy) stopSeen_ = false;
    switch (status) {
    case kStatusNotReady:
    case kStatusWaitE:
    case kStatusWaitF:
        Log(core::kLogLevelFullLog, rtl::Format("%d/%d: wait", {Address(), Nozzle()}));
        break;
    case kStatusOff:
    case kStatusCall:
        // The dispenser has left the stopped status, so a start that could not go ahead is taken
        // up again within this same poll.
        if (State == psCantStart) SetState(psStarting);
        // From here on the other controllers on the side keep away from the dispenser.
        if (State == psStarting) side.owner = this;
        if (State == psNoLink || State == psError) ToIdle();
        else if (State == psOutput) EndState();
        else if (State == psStopping) SetState(psStopped);
        else if (status == kStatusCall && State == psStarting) {
            overflowNoticed_ = false;
            // Reached only in the calling status: a start waits here until the nozzle is lifted.
            StartFuelling();
        }
        break;
    case kStatusAuthorised:
        if (State == psCantStart) SetState(psStarting);
        else if (State == psStarting) side.owner = this;
        else StopPump();
        break;
    case kStatusBusy:
        if (stopSeen_) {
            // stopSeen_ is left set, so further busy statuses are ignored as well until the
            // dispenser reports something else.
            if ((State == psStarting || State == psCantStart) && IgnoreBusyAfterStop) return;
            stopSeen_ = false;
        }
        // Stopping or stopping the pump ends the poll early: the side's
        // error count stays.
        if (!HandleBusy(running)) return;
        break;
    case kStatusEndA:
    case kStatusEndB:
    case kStatusStopped: {
        const TransactionData data = ReadTransactionData();
        const auto v = static_cast<std::int32_t>(data.volume);
        if (State == psOutput || State == psStopping || State == psStopped) {
            // The transaction volume is final and replaces the running figures. This call may
            // itself move the state to an overflow, which is why the next line checks for it
            // before ending the output.
            UpdateDispensed(v, true);
            // With EndOnHangUp the state stays as it is, and an output ends later, when the
            // dispenser reports off or calling.
            if (State != psPendingOverflow && State != psOverflow && !EndOnHangUp) EndState();
        } else if (State == psPendingOverflow || State == psOverflow) {
            // The dose is already booked as dispensed, so only the excess is updated.
            OverflowVolume = v - Dose;
        } else if (State == psStarting && status == kStatusStopped) {
            // The dispenser still stands at its previous sale; the start waits in psCantStart
            // until the status moves on.
            SetState(psCantStart);
        }
        break;
    }
    default: {
        const std::string text = "GBS-" + Hex2(statusByte_);
        SetErrorText(text);
        SetState(IsFueling() ? psStoppedDueError : psError);
        Log(core::kLogLevelLog, rtl::Format("%d/%d: ОШИБКА ТРК %s", {Address(), Nozzle(), text}));
        break;
    }
    }
    side.errorCount = 0;
}

// Returns true only for an output in progress; false tells PollPrepaid to leave at once.
bool TGilbarcoPumpController::HandleBusy(std::int32_t running)
{
    if (State == psStarting || State == psCantStart) {
        // The first busy status after a start is the moment the output begins, and the running
        // delay is counted from here.
        SetState(psOutput);
        outputStart_ = CurrentLineTiming().TickMs();
    }
    if (State == psOutput) {
        // Early figures are skipped: with a delay of 1800, readings count from 1801 ms on. Until
        // then Dispensed keeps the 0 set by Preset.
        if (RunningDelayMs == 0 || CurrentLineTiming().TickMs() - outputStart_ > RunningDelayMs) UpdateDispensed(running, false);
        return true;
    }
    if (State == psStopping && BusyWhileStopping) {
        // Fuel may still flow during the stop, so the volume is kept up to date.
        UpdateDispensed(running, false);
        // The stop goes out once: without it a stop request would never
        // reach a dispenser that keeps pumping.
        if (!stopSent_) {
            Log(core::kLogLevelLog, rtl::Format("%d/%d: stopping, state: %s...", {Address(), Nozzle(), PumpStateName(State)}));
            SendCommand(kCmdStop, false);
            stopSent_ = true;
        }
        return false;
    }
    StopPump();
    return false;
}

// Tells an output cut short from a complete one. With a dose of 20000 and Underflow 100, 19500
// ends as stopped and 19950 as complete. Without a limit it is always complete.
void TGilbarcoPumpController::EndState()
{
    SetState(Limited && Dose - Dispensed > Underflow ? psStopped : psOutputComplete);
}

// Accepts readings up to the dose plus Overflow. With a dose of 10000 and Overflow 50, 10040 is
// taken as it is, while a final 10060 books 10000 as dispensed and 60 as overflow.
void TGilbarcoPumpController::UpdateDispensed(std::int32_t v, bool final)
{
    if (!Limited) {
        Dispensed = v;
        return;
    }
    if (v > Dose + Overflow) {
        // One running reading over the limit may be a stray, so it takes a second in a row to act
        // on it. A reading within the limit clears the mark; a final volume is believed at once.
        if (!final && !overflowNoticed_) {
            overflowNoticed_ = true;
            return;
        }
        // Dispensed keeps the last accepted reading; the final transaction brings the exact
        // figures.
        if (StopAtOverflow && !final) {
            StopPump();
            return;
        }
        Dispensed = Dose;
        OverflowVolume = v - Dose;
        if (State != psPendingOverflow && State != psOverflow) SetState(psPendingOverflow);
        return;
    }
    overflowNoticed_ = false;
    Dispensed = v;
}

void TGilbarcoPumpController::StopPump()
{
    // In this combination HandleBusy has its own stop, sent once.
    if (status_ == kStatusBusy && BusyWhileStopping && State == psStopping) return;
    Log(core::kLogLevelLog, rtl::Format("%d/%d: stopping, state: %s...", {Address(), Nozzle(), PumpStateName(State)}));
    SendCommand(kCmdStop, false);
}

void TGilbarcoPumpController::StartFuelling()
{
    // AlwaysMoney wins over everything; a money dose is sent as volume only when AlwaysVolume is
    // on.
    const bool byMoney = AlwaysMoney || (ByMoney && !AlwaysVolume);
    // The dispenser is authorised only after an accepted preset. Otherwise the state stays
    // psStarting and the next calling status tries again.
    if (Preset(byMoney)) {
        Pause(100);
        SendCommand(kCmdAuthorise, false);
    }
}

// Builds the preset and sends it. False means nothing may be authorised: either another nozzle is
// lifted or the dispenser did not confirm the block.
bool TGilbarcoPumpController::Preset(bool byMoney)
{
    TGilbarcoSideState& side = Side();
    int nozzle = Nozzle();
    if (QueryNozzle) {
        // Asked anew instead of using the known value, since the customer may have changed nozzles
        // since the last poll.
        nozzle = QueryLiftedNozzle(kLiftedQueryPresetMs);
        if (!IsOwnOrSatellite(nozzle)) {
            NozzlePosition = nsDown;
            return false;
        }
    }
    Dispensed = 0;
    overflowNoticed_ = false;
    // The coming sale will change the totals, so the figures kept for the side no longer hold.
    side.totalsValid = false;
    // A dose counts when it is limited, or when it lies between 0 and 999000; otherwise the
    // largest volume is sent.
    const std::int32_t volume = Limited || (Dose > 0 && Dose < kUnlimitedVolumeMl) ? Dose : kUnlimitedVolumeMl;
    PresetRequest r;
    r.version = Version;
    r.byMoney = byMoney;
    r.nozzle = nozzle;
    r.ownNozzle = Nozzle();
    r.noGrade = NoGradeWords;
    if (byMoney) {
        std::int64_t amount;
        if (ByMoney) {
            amount = core::ucy::CurrencyToUnits(DoseAmount);
        } else {
            // A volume dose is turned into its cost: a price of 50 and 20000 ml give 1000. The raw
            // price is multiplied before the division by 1000, which keeps the fractions of a
            // litre.
            const rtl::Currency cost = rtl::Currency::FromRaw(Shared()->Price.Raw() * volume / 1000);
            amount = core::ucy::CurrencyToUnits(cost);
        }
        if (AmountDivider != 1.0) amount = static_cast<std::int64_t>(std::round(static_cast<double>(amount) / AmountDivider));
        // Caps the amount at what the field can hold, 999999 with six digits and 99999 with five,
        // so no digit is lost from the front.
        amount = std::min<std::int64_t>(amount, SixDigitMoney ? 999999 : 99999);
        r.amount = amount;
        r.sixDigits = SixDigitMoney;
        r.level = MoneyLevel;
        r.grade = MoneyGrade;
        r.alt = MoneyAlt;
    } else {
        // Sent in tens of millilitres: 20000 ml become 2000, and a remainder below 10 ml is
        // dropped.
        r.amount = std::min<std::int64_t>(volume / 10, 99999);
        r.sixDigits = SixDigitVolume;
        r.level = VolumeLevel;
        r.grade = VolumeGrade;
        r.alt = false;
    }
    const Words block = PresetBlock(r);
    DataNext();
    // Here SendDataBlock asks for the status itself, so a second request is not needed. With
    // ConfirmOnce a "not ready" is not repeated.
    if (ConfirmBlocks) return SendDataBlock(block, !ConfirmOnce);
    SendDataBlock(block, true);
    if (StatusAfterPreset || ConfirmOnce) return WaitStatus(!ConfirmOnce) != 0;
    return true;
}

// Closes a postpay sale as a new transaction with the volume read from the dispenser. Phase 11
// marks it as reported, so that the same sale is not reported twice.
void TGilbarcoPumpController::ReportCompletion()
{
    TGilbarcoSideState& side = Side();
    side.phase = 11;
    NextTransaction();
    SetState(psOutputComplete);
    Limited = false;
    Dispensed = side.lastVolume;
}

// The side's phase carries a postpay sale through the polls: 0 is free, 4 is fuel flowing, 9 is
// the transaction read, 11 is the sale reported. It lives in the side state because the sale may
// turn out to belong to another nozzle's controller.
void TGilbarcoPumpController::PollPostpay()
{
    TGilbarcoSideState& side = Side();
    std::int32_t running = 0;
    status_ = PollStatus(running);
    const int status = status_;
    if (State == psLinkLoss) LinkRestored();
    switch (status) {
    case kStatusNotReady:
    case kStatusWaitE:
    case kStatusWaitF:
        Log(core::kLogLevelFullLog, rtl::Format("%d/%d: wait", {Address(), Nozzle()}));
        break;
    case kStatusOff:
    case kStatusCall:
        NozzlePosition = nsDown;
        if (State == psNoLink || State == psResetting || State == psError) {
            ToIdle();
            // A reported sale is over once its controller comes back to idle; only then can the
            // next customer be authorised.
            if (side.phase == 11) side.phase = 0;
        }
        if (State == psIdle) {
            // Reached by a controller that a neighbour put into psResetting: it has just become
            // idle above and reports the sale waiting for it in the same poll.
            if (side.phase == 9) ReportCompletion();
            else if (side.phase == 0 && IsCustomerStartEnabled()) {
                // In postpay the pump is released ahead of the customer, without a start request,
                // as long as no sale is open on the side.
                SendCommand(kCmdAuthorise, false);
                WaitStatus(true);
            }
        } else if (State == psStarting) {
            SetErrorText("GB-NA");
            SetState(psStoppedDueError);
        } else if (State == psOutput || State == psStopping) {
            // The dispenser went off without a transaction being read, so the open sale is
            // dropped.
            if (side.phase == 4) side.phase = 0;
            ToIdle();
        }
        break;
    case kStatusAuthorised:
        NozzlePosition = nsDown;
        // An authorisation is wanted only while idle with customer starts enabled; any other is
        // taken back.
        if (!(State == psIdle && IsCustomerStartEnabled())) {
            SendCommand(kCmdStop, false);
            WaitStatus(true);
        }
        break;
    case kStatusBusy:
        if (State == psIdle) {
            // Phase 4 shows that the sale is already open, so a further busy status does not open
            // a second transaction.
            if (side.phase != 4) {
                side.phase = 4;
                NextTransaction();
                SetState(psOutput);
                Limited = false;
                NozzlePosition = nsUp;
            }
        } else if (State == psOutput) {
            // When amounts are promised only at the end, Dispensed is left alone during the
            // output.
            if (!(Capabilities & kCapAmountsWhenDone)) Dispensed = running;
        } else {
            NozzlePosition = nsMustDown;
            SendCommand(kCmdStop, false);
            WaitStatus(true);
        }
        break;
    case kStatusEndA:
    case kStatusEndB:
    case kStatusStopped: {
        NozzlePosition = nsMustDown;
        const TransactionData data = ReadTransactionData();
        TGilbarcoPumpController* target = nullptr;
        // The transaction names the nozzle that sold, which need not be this controller's. The one
        // with the same address and that nozzle gets the sale; if there is none, no state changes.
        for (const auto& c : driver_->Controllers()) {
            auto* g = dynamic_cast<TGilbarcoPumpController*>(c.get());
            if (g == nullptr || g->Address() != Address() || g->Nozzle() != data.nozzle) continue;
            g->Side().phase = 9;
            g->Side().lastVolume = static_cast<std::int32_t>(data.volume);
            if (target == nullptr) target = g;
        }
        if (target != nullptr && target != this) {
            // The volume shown so far belongs to the other nozzle's sale.
            if (State == psOutput || IsOutputLike(State)) Dispensed = 0;
            target->SetState(psResetting);
            target->LogStateChange("<");
            // Hands the side over: PollDevice skips an inactive controller, and the target reports
            // the sale in its own poll.
            SetState(psInactive);
            return;
        }
        if (target == this && side.phase == 9) ReportCompletion();
        break;
    }
    default: {
        const std::string text = "GBS-" + Hex2(statusByte_);
        SetErrorText(text);
        SetState(IsFueling() ? psStoppedDueError : psError);
        Log(core::kLogLevelLog, rtl::Format("%d/%d: ОШИБКА ТРК %s", {Address(), Nozzle(), text}));
        break;
    }
    }
    side.errorCount = 0;
}

}  // namespace pumps::gilbarco
