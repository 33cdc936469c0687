// The extended local controller and driver; see the header.
#include "devices/pumps/drivers/extended/ex_pump_controller.h"

#include <cmath>
#include <cstdlib>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"

namespace pumps::extended {

namespace {

// A decimal number with "," or "." before the decimals; false for anything
// else (the field keeps its value).
bool ReadDecimal(const core::TParametersString& params, std::string_view key, double& value)
{
    // An empty text returns before the conversion, so the caller's value stays as it was;
    // ReadParams counts on this by setting its fallback first.
    std::string text = params.GetParam(key, "");
    for (char& ch : text) {
        if (ch == ',') ch = '.';
    }
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1,5", turned into "1.5", ends at the
    // terminator and is taken, while "1.5x" leaves end on the x and is refused. The finite check
    // is there because strtod also accepts "inf" and "nan".
    if (end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

void SetFlag(std::uint32_t& flags, std::uint32_t bits, bool on)
{
    if (on) flags |= bits;
    else flags &= ~bits;
}

}  // namespace

// ---- Controller ----

TExPumpControllerLocal::TExPumpControllerLocal(TPumpDriver* driver) : TPumpControllerLocal(driver) {}

// GetDefaults is virtual, so this must run on the finished object. Capabilities is replaced whole,
// not merged, and ReadParams then takes these values as its fallbacks; calling it after ReadParams
// would wipe out what the keys had set.
void TExPumpControllerLocal::LoadDefaults()
{
    PriceMultiplier = 1.0;
    CostMultiplier = 1.0;
    const ExDefaults d = GetDefaults();
    DoseQuantum = d.doseQuantum;
    MinDose = d.minDose;
    MinRestDose = d.minRestDose;
    MaxDose = d.maxDose;
    Capabilities = d.flags;
}

// The steps run in this order whatever the order of the keys in the text;
// a later step overrides an earlier one (sc then nsc, pc then npc, ad
// after both money-dose bits).
void TExPumpControllerLocal::ReadParams(const std::string& text)
{
    const core::TParametersString params(text);
    // The bits are worked out in a copy and stored at the end, so Capabilities does not pass
    // through half-applied combinations. A subclass that adjusts Capabilities itself has to do so
    // after this method returns.
    std::uint32_t flags = Capabilities;
    InverseNozzle = params.HasParam("in");
    DoseQuantum = params.GetIntParam("dq", DoseQuantum);
    MinDose = params.GetIntParam("msd", MinDose);
    // Without its own value the rest dose follows the minimum dose just
    // read, not the driver's default rest dose.
    MinRestDose = params.GetIntParam("mrd", MinDose);
    MaxDose = params.GetIntParam("mxd", MaxDose);
    PriceMultiplier = 1.0;
    ReadDecimal(params, "pm", PriceMultiplier);
    // The money multiplier starts from the price multiplier just read: "pm" of 0.1 with no "cm",
    // or with one that is not a number, gives 0.1 for both.
    CostMultiplier = PriceMultiplier;
    ReadDecimal(params, "cm", CostMultiplier);
    AlwaysVolume = params.HasParam("ad");
    AlwaysCost = params.HasParam("ac");
    if (params.HasParam("sc")) SetFlag(flags, kOptMoneyDose, true);
    if (params.HasParam("nsc")) SetFlag(flags, kOptMoneyDose, false);
    if (params.HasParam("fs")) SetFlag(flags, kOptConfirmStart, true);
    // An "fs" with the value 0 switches the confirmation off, although the line above has just set
    // the bit for the key being there. "nfs" wins over "fs" in the same way.
    if (params.HasParam("nfs") || (params.HasParam("fs") && params.GetParam("fs", "") == "0"))
        SetFlag(flags, kOptConfirmStart, false);
    if (params.HasParam("np")) SetFlag(flags, kOptPause, false);
    for (int pass = 0; pass < 2; ++pass) {
        if (params.HasParam("pc")) SetFlag(flags, kOptCounter, true);
        if (params.HasParam("npc")) SetFlag(flags, kOptCounter, false);
        if (pass == 0) {
            if (params.HasParam("spc")) SetFlag(flags, kOptCounterSettable, true);
            if (params.HasParam("nspc")) SetFlag(flags, kOptCounterSettable, false);
        }
    }
    // With doses forced to volume, no money-dose bit may survive, so this comes after "sc" and
    // clears the second bit along with the first.
    if (AlwaysVolume) SetFlag(flags, kOptMoneyDose | kOptMoneyDose2, false);
    // A quantum of 1000 ml means doses in whole litres, which leaves no use for the fractions bit.
    if (DoseQuantum == 1000) SetFlag(flags, kOptFractions, false);
    Capabilities = flags;
}

// In the four getters below a stored 0 means "not set" and passes the question on: the rest dose
// falls back to the minimum dose, the minimum dose to the quantum, and the quantum and the maximum
// to the base class. With MinRestDose and MinDose at 0 and DoseQuantum at 10, both minimums come
// out as 10 ml.
Millilitres TExPumpControllerLocal::GetMaxDose()
{
    return MaxDose != 0 ? Millilitres(MaxDose) : TPumpControllerLocal::GetMaxDose();
}

Millilitres TExPumpControllerLocal::GetMinDose()
{
    return MinDose != 0 ? Millilitres(MinDose) : GetDoseQuantum();
}

Millilitres TExPumpControllerLocal::GetMinRestDose()
{
    return MinRestDose != 0 ? Millilitres(MinRestDose) : GetMinDose();
}

Millilitres TExPumpControllerLocal::GetDoseQuantum()
{
    return DoseQuantum != 0 ? Millilitres(DoseQuantum) : TPumpControllerLocal::GetDoseQuantum();
}

// The base call goes first so that the log line shows the state it leaves behind.
void TExPumpControllerLocal::DoDeactivate()
{
    TPumpControllerLocal::DoDeactivate();
    LogStateChange(true);
}

// StartConfirmed is set before the base handler runs, and just for a controller whose flags ask
// for a confirmation; on others the field stays untouched.
void TExPumpControllerLocal::DoForceOutput()
{
    LogMsg(core::kLogLevelLog, "< force");
    if (IsStartConfirmationNeeded()) StartConfirmed = true;
    TPumpControllerLocal::DoForceOutput();
}

void TExPumpControllerLocal::DoSetPrice()
{
    TPumpControllerLocal::DoSetPrice();
    LogMsg(core::kLogLevelLog, "< p=%f", {Shared()->Price.ToDouble()});
}

void TExPumpControllerLocal::DoDisable()
{
    TPumpControllerLocal::DoDisable();
    LogStateChange(true);
}

// The level is tested before the prefix is built, so a silent level costs no formatting. GetLogTag
// and GetLogPrefix are subclass code, and what they raise is swallowed here too.
void TExPumpControllerLocal::LogMsg(int level, const std::string& text)
{
    try {
        if (!core::WillLog(level)) return;
        const std::string prefix = GetLogPrefix();
        core::Log(level, GetLogTag(), prefix.empty() ? text : prefix + ": " + text);
    } catch (...) {
        // Logging never stops a poll.
    }
}

// A format that does not fit its arguments must not break the poll: the raw format text and the
// error are logged through the plain overload instead, and the message itself is dropped.
void TExPumpControllerLocal::LogMsg(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    if (!core::WillLog(level)) return;
    std::string text;
    try {
        text = rtl::Format(format, args);
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, "LogMsg(\"" + std::string(format) + "\") error: " + e.what());
        return;
    }
    LogMsg(level, text);
}

// Compares the live fields with their Logged copies, gathers the differences into one line and
// updates the copies on the way, so a second call with nothing new writes nothing. A caller must
// therefore log a request's change before the poll alters the same fields, or the direction mark
// comes out wrong.
void TExPumpControllerLocal::LogStateChange(bool byRequest)
{
    try {
        std::string parts;
        const auto add = [&parts](const std::string& part) {
            if (!parts.empty()) parts += ' ';
            parts += part;
        };
        if (State != LoggedState) {
            std::string part(PumpStateName(State));
            switch (State) {
            case psStarting:
                // The dose is shown in the unit it was ordered in: money, or litres from the
                // stored millilitres, so 20000 appears as 20. A tilde marks a start without a
                // limit.
                if (Limited && ByMoney) part += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
                else if (Limited) part += rtl::Format("(%fL)", {Dose / 1000.0});
                else if (Dose != 0) part += rtl::Format("(~%f)", {Dose / 1000.0});
                else part += "(~)";
                break;
            case psStopped:
            case psOutputComplete:
                part += rtl::Format("(%d)", {Dispensed});
                LoggedVolume = Dispensed;
                break;
            case psPendingOverflow:
            case psOverflow:
                part += rtl::Format("(%d) !%d!", {Dispensed, OverflowVolume});
                LoggedVolume = Dispensed;
                // The overflow is already part of the state text, so its copy is updated here to
                // keep the check further down from adding it a second time.
                LoggedOverflow = OverflowVolume;
                break;
            default: break;
            }
            add(part);
            // Stored after the text was built: if formatting raises, the old value stays and the
            // next call reports the change again.
            LoggedState = State;
        }
        if (NozzlePosition != LoggedNozzleState) {
            add(std::string(NozzleStateName(NozzlePosition)));
            LoggedNozzleState = NozzlePosition;
        }
        // The running volume alone is no news worth a line.
        if (Dispensed != LoggedVolume) LoggedVolume = Dispensed;
        if (OverflowVolume != LoggedOverflow) {
            add(rtl::Format("!%d!", {OverflowVolume}));
            LoggedOverflow = OverflowVolume;
        }
        if (!parts.empty()) LogMsg(core::kLogLevelLog, std::string(byRequest ? "<" : ">") + " " + parts);
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, std::string("LogStateChangeError: ") + e.what());
    }
}

// The comparison is on the state alone, so a new total read while the state stays pcsReady gives
// no line from here.
void TExPumpControllerLocal::LogCounterStateChange(bool byRequest)
{
    try {
        const std::uint8_t state = CounterState;
        if (state == LoggedCounterState) return;
        std::string parts(PumpCounterStateName(state));
        if (state == pcsReady) parts += rtl::Format(" [%d]", {Totaliser});
        LoggedCounterState = state;
        LogMsg(core::kLogLevelLog, std::string(byRequest ? "<" : ">") + " " + parts);
    } catch (const std::exception& e) {
        LogMsg(core::kLogLevelLog, std::string("LogCounterStateChangeError: ") + e.what());
    }
}

// ---- Driver ----

TExPumpDriver::TExPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params) {}

// The subclass part of the driver is already destroyed when this runs, so a controller's Cleanup
// must not rely on it. The cast skips controllers that are not of the extended kind.
TExPumpDriver::~TExPumpDriver()
{
    for (const auto& c : Controllers()) {
        if (auto* ex = dynamic_cast<TExPumpControllerLocal*>(c.get())) ex->Cleanup();
    }
}

// The settings go onto the port before it is opened. A channel that is not a serial port is left
// alone, without an error.
void TExPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    SetDefaultComParams(*com);
    // The text's line keys override the driver's defaults; without an echo
    // key the echo follows the port's channel.
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

// LoadDefaults has to precede ReadParams, which starts from the default flags and doses. The
// driver takes ownership in the last step; if an earlier one raises, the unique_ptr frees the
// object before it is added.
TPumpControllerLocal* TExPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    std::unique_ptr<TExPumpControllerLocal> c = NewControllerObject();
    c->LoadDefaults();
    c->Init(desc);
    c->ReadParams(GetParamsText());
    c->Setup();
    return AddController(std::move(c));
}

// Cleanup comes first because the pointer may no longer be valid once the base class has removed
// the controller.
void TExPumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    if (auto* ex = dynamic_cast<TExPumpControllerLocal*>(controller)) ex->Cleanup();
    TPumpDriver::RemoveController(controller);
}

Millilitres TExPumpDriver::GetMaxDose()
{
    // An mxd of 0 (or below) on a controller means "ask the driver"; the
    // driver then keeps its own maximum rather than answering 0 again,
    // which would leave a start without a dose nothing to pour.
    const std::int32_t mxd = GetIntParam("mxd", 0);
    return Millilitres(mxd > 0 ? mxd : GetDefaultMaxDose());
}

}  // namespace pumps::extended
