// Tank and valve device server; see pa_device_server.h.
#include "devices/station/tanks/pa_device_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/tanks/pa_settings.h"

namespace devices {

namespace {

// Poll items carry two registers in the value list and one in the input list, so a full group
// holds exactly ten values or twenty inputs.
constexpr std::int32_t kMaxGroupRegisters = 20;
constexpr std::int32_t kGroupPauseMs = 110;
constexpr std::int32_t kCycleMs = 2000;
constexpr std::int32_t kCycleStepMs = 30;
// Waits alone put about 28 s (14 pauses of some 2 s) between the first failed cycle of a row and
// the fifteenth, so a short line disturbance does not turn devices into "not answering".
constexpr std::int32_t kErrorLimit = 15;

// The shifts work on a promoted int, and the cast drops the bits above 16: 0x1234 gives 0x123400 |
// 0x12, which is cut to 0x3412.
std::uint16_t Swap(std::uint16_t v)
{
    return static_cast<std::uint16_t>(v << 8 | v >> 8);
}

float FloatOf(std::uint16_t high, std::uint16_t low)
{
    // Widening before the shift keeps a high word of 0x8000 or more out of the sign bit of int.
    // The bits are copied with memcpy because reading them through a float pointer would break the
    // aliasing rules. Example: 0x41A0, 0x0000 gives 20.0.
    const std::uint32_t bits = std::uint32_t(high) << 16 | low;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Returns an empty string for an unchanged field, so callers can chain these calls and the log
// line names only what changed.
std::string Changed(const char* name, bool changed, std::int32_t value)
{
    return changed ? std::string(" ") + name + "=" + std::to_string(value) : std::string();
}

std::string ChangedFloat(const char* name, bool changed, float value, const char* format)
{
    if (!changed) return {};
    // Large enough for the longest float the callers format: sign, 39 digits, point and three
    // decimals take 44 characters plus the terminator.
    char text[48];
    std::snprintf(text, sizeof text, format, double(value));
    return std::string(" ") + name + "=" + text;
}

}  // namespace

float DecodeModbusValue(std::int32_t format, std::uint16_t r0, std::uint16_t r1)
{
    float value = 0;
    switch (format) {
    // The cast to a signed type makes 0xFFFF, 0xFFFF read as -1. This case returns directly, since
    // an integer needs no finite check.
    case 0: return float(static_cast<std::int32_t>(std::uint32_t(r1) << 16 | r0));
    case 1: value = FloatOf(r1, r0); break;
    // Registers 0x0000, 0x803F become 0x0000, 0x3F80 after the swap and decode to 1.0.
    case 2: value = FloatOf(Swap(r1), Swap(r0)); break;
    case 3: value = FloatOf(r0, r1); break;
    case 4: value = FloatOf(Swap(r0), Swap(r1)); break;
    default: return 0;
    }
    // NaN never equals the value published before, so it would be sent as
    // a change every cycle, and it is no measurement anyway.
    return std::isfinite(value) ? value : 0;
}

TPADeviceServer::TPADeviceServer() = default;

// Terminate must come before join, otherwise the polling loop would never end. A server that was
// never started has no joinable thread and skips the wait.
TPADeviceServer::~TPADeviceServer()
{
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TPADeviceServer::Log(const std::string& text) const
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "PADS", text);
}

// Call it before Start: the poll lists are built there, and the thread creates its port from these
// line settings. A duplicate number stops the load by exception; devices added up to that point
// stay, and the line settings keep their former values.
void TPADeviceServer::LoadSettings(TPAData& settings)
{
    settings.BeginUpdate();
    try {
        for (const TPATankRow& row : settings.Tanks) {
            TPATankDevice tank;
            tank.TankNo = row.Number;
            // The initializer follows the field order of TPALevelMeterDevice: tank, side index,
            // level, density and fault register, then two default readings. Reordering those
            // fields would silently swap registers.
            tank.Lm[0] = {row.Number, 1, row.LM1LevelRegAddr, row.LM1DensRegAddr, row.LM1FaultRegAddr, {}, {}};
            tank.Lm[1] = {row.Number, 2, row.LM2LevelRegAddr, row.LM2DensRegAddr, row.LM2FaultRegAddr, {}, {}};
            tank.TemperatureReg = row.TemprValueRegAddr;
            tank.TemperatureFaultReg = row.TemprFaultRegAddr;
            AddTank(tank);
        }
        for (const TPAValveRow& row : settings.Valves)
            AddValve({row.Number, row.OpenedRegAddr, row.ClosedRegAddr, row.FaultRegAddr, {}, {}});
        ComOrIP = settings.ComOrIP;
        ComChannel = settings.ComChannel;
        BaudRate = settings.BaudRate;
        DataBits = settings.DataBits;
        Parity = settings.Parity;
        StopBits = settings.StopBits;
        ResponseTimeout = settings.ResponseTimeout;
        InterbyteTimeout = settings.InterbyteTimeout;
        Address = settings.Address;
        DataFormat = settings.DataFormat;
    } catch (...) {
        // Closes the BeginUpdate on the failure path too, then lets the caller see the error.
        settings.EndUpdate();
        throw;
    }
    settings.EndUpdate();
}

// The duplicate is only noted under the lock and thrown after Leave, because no guard object would
// release the mutex on a throw. Numbers stay unique, while poll items refer to devices by
// position. A tank added after BuildPollLists is not polled until the lists are built again.
void TPADeviceServer::AddTank(const TPATankDevice& tank)
{
    mutex_.Enter(-1);
    const bool duplicate = std::any_of(tanks_.begin(), tanks_.end(),
                                       [&](const TPATankDevice& t) { return t.TankNo == tank.TankNo; });
    if (!duplicate) tanks_.push_back(tank);
    mutex_.Leave();
    if (duplicate)
        throw EPADeviceServerError("Резервуар с таким номером (" + std::to_string(tank.TankNo) + ") уже существует");
}

void TPADeviceServer::AddValve(const TPAValveDevice& valve)
{
    mutex_.Enter(-1);
    const bool duplicate = std::any_of(valves_.begin(), valves_.end(),
                                       [&](const TPAValveDevice& v) { return v.Number == valve.Number; });
    if (!duplicate) valves_.push_back(valve);
    mutex_.Leave();
    if (duplicate)
        throw EPADeviceServerError("Клапан с таким номером (" + std::to_string(valve.Number) + ") уже существует");
}

// Hands out a copy, so the caller can read it without the lock while polling goes on. The call can
// block for as long as Publish holds the mutex.
std::vector<TPATankDevice> TPADeviceServer::Tanks()
{
    mutex_.Enter(-1);
    auto copy = tanks_;
    mutex_.Leave();
    return copy;
}

std::vector<TPAValveDevice> TPADeviceServer::Valves()
{
    mutex_.Enter(-1);
    auto copy = valves_;
    mutex_.Leave();
    return copy;
}

// Turns each configured register into a poll item; an address of 0 or less means the device has no
// such register. Items hold the device's index in its vector, so the vectors must not be reordered
// or shortened while the lists are in use. Takes no lock: Start runs it before the thread exists.
void TPADeviceServer::BuildPollLists()
{
    values_.clear();
    inputs_.clear();
    for (std::size_t t = 0; t < tanks_.size(); ++t) {
        const TPATankDevice& tank = tanks_[t];
        for (std::int32_t lm = 0; lm < 2; ++lm) {
            const TPALevelMeterDevice& d = tank.Lm[lm];
            if (d.FaultReg > 0) inputs_.push_back({0, t, lm, 0, d.FaultReg, 1});
            if (d.LevelReg > 0) values_.push_back({0, t, lm, 1, d.LevelReg, 2});
            if (d.DensityReg > 0) values_.push_back({0, t, lm, 2, d.DensityReg, 2});
        }
        if (tank.TemperatureFaultReg > 0) inputs_.push_back({1, t, 0, 0, tank.TemperatureFaultReg, 1});
        if (tank.TemperatureReg > 0) values_.push_back({1, t, 0, 1, tank.TemperatureReg, 2});
    }
    for (std::size_t v = 0; v < valves_.size(); ++v) {
        const TPAValveDevice& valve = valves_[v];
        if (valve.FaultReg > 0) inputs_.push_back({2, v, 0, 0, valve.FaultReg, 1});
        if (valve.OpenedReg > 0) inputs_.push_back({2, v, 0, 1, valve.OpenedReg, 1});
        if (valve.ClosedReg > 0) inputs_.push_back({2, v, 0, 2, valve.ClosedReg, 1});
    }
    // PollList relies on ascending addresses to form groups. The stable sort keeps items with
    // equal addresses in device order.
    auto byAddress = [](const PollItem& a, const PollItem& b) { return a.address < b.address; };
    std::stable_sort(values_.begin(), values_.end(), byAddress);
    std::stable_sort(inputs_.begin(), inputs_.end(), byAddress);
}

void TPADeviceServer::Start()
{
    Log("Запуск сервера оборудования");
    BuildPollLists();
    // Cleared before the thread is created, since Execute tests it on entering its loop and would
    // otherwise stop at once after an earlier Terminate.
    terminated_ = false;
    thread_ = std::thread([this] { Execute(); });
    started_ = true;
}

void TPADeviceServer::Terminate()
{
    terminated_ = true;
    wake_.notify_all();
}

// Waits up to ms, but returns at once when the server is already terminated and early when
// Terminate wakes it.
void TPADeviceServer::Sleep(std::int32_t ms)
{
    std::unique_lock<std::mutex> guard(waitLock_);
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return bool(terminated_); });
}

// Reads one sorted list group by group and stores each group's values in the devices' Current
// readings. With value items at 100, 102 and 110, the first two form one read of four registers
// from 100, since 102 - 100 <= 2; 110 is 8 away and starts a second group. A failed read throws
// out to RunCycle, and groups already stored keep their new values.
void TPADeviceServer::PollList(std::vector<PollItem>& items, bool values, TModbusConnection& connection)
{
    TModbusRegSet set;
    std::size_t start = 0;
    while (start < items.size()) {
        std::size_t end = start;
        std::int32_t sum = items[start].count;
        // The group ends at `end` when there is no next item, the next one
        // lies beyond this item's registers, or the group is full.
        while (end + 1 < items.size() && items[end + 1].address - items[end].address <= items[end].count &&
               sum < kMaxGroupRegisters) {
            ++end;
            sum += items[end].count;
        }
        // The group spans its first address to the end of its last item.
        const std::int32_t first = items[start].address;
        const std::int32_t span = std::max(sum, items[end].address + items[end].count - first);
        set.Clear();
        set.SetFirstReg(static_cast<std::uint16_t>(first));
        set.SetCount(static_cast<std::uint16_t>(span));
        if (values) connection.ReadInputRegisters(set);
        else connection.ReadDiscreteInputs(set);
        // The pause comes before the lock is taken, so nobody waits for the mutex during it.
        if (end + 1 < items.size()) Sleep(kGroupPauseMs);
        mutex_.Enter(-1);
        try {
            for (std::size_t i = start; i <= end; ++i) Take(items[i], set);
        } catch (...) {
            // Frees the mutex before the error travels on to RunCycle, whose failure path may lock
            // it again in MarkAll.
            mutex_.Leave();
            throw;
        }
        mutex_.Leave();
        start = end + 1;
    }
}

// Stores one item's registers in its device; the caller holds the mutex. The item's index picks
// the field: 0 is the fault input for all kinds, 1 is level, temperature or opened, 2 is density
// or closed.
void TPADeviceServer::Take(const PollItem& item, const TModbusRegSet& set)
{
    const std::uint16_t r0 = set.GetValueAt(item.address);
    // Inputs occupy a single address, so the second word is read only for two-register values.
    const std::uint16_t r1 = item.count > 1 ? set.GetValueAt(item.address + 1) : 0;
    switch (item.kind) {
    case 0: {
        TPALevelMeterReading& r = tanks_[item.device].Lm[item.lm].Current;
        r.Answered = 1;
        if (item.index == 0) r.Fault = r0;
        // Clamping at 0 keeps a negative reading apart from -1, the mark of a level that was never
        // read, which Publish uses to set LevelPresent. Density is treated alike.
        if (item.index == 1) r.Level = std::max(0.0f, DecodeModbusValue(DataFormat, r0, r1));
        if (item.index == 2) {
            float density = std::max(0.0f, DecodeModbusValue(DataFormat, r0, r1));
            // The controller gives kg/m³ as an integer in format 0.
            if (DataFormat == 0) density /= 1000;
            r.Density = density;
        }
        break;
    }
    case 1: {
        TPATemperatureReading& r = tanks_[item.device].Current;
        r.Answered = 1;
        if (item.index == 0) r.Fault = r0;
        // Not clamped, because temperatures below zero are valid.
        if (item.index == 1) r.Temperature = DecodeModbusValue(DataFormat, r0, r1);
        break;
    }
    default: {
        TPAValveReading& r = valves_[item.device].Current;
        r.Answered = 1;
        if (item.index == 0) r.Fault = r0;
        if (item.index == 1) r.Opened = r0;
        if (item.index == 2) r.Closed = r0;
        break;
    }
    }
}

// Changes only the answered mark; the last values and faults remain, so Publish reports just the
// change of connection for devices with no other news.
void TPADeviceServer::MarkAll(std::int32_t answered)
{
    mutex_.Enter(-1);
    for (TPATankDevice& tank : tanks_) {
        tank.Lm[0].Current.Answered = answered;
        tank.Lm[1].Current.Answered = answered;
        tank.Current.Answered = answered;
    }
    for (TPAValveDevice& valve : valves_) valve.Current.Answered = answered;
    mutex_.Leave();
}

void TPADeviceServer::RunCycle(TModbusConnection& connection)
{
    // Publishing waits until both lists are read, so a level and its fault input from one cycle
    // are reported together. If a read fails, what was stored so far stays unpublished until a
    // later good cycle or the error limit.
    try {
        PollList(values_, true, connection);
        PollList(inputs_, false, connection);
        // Take restores the mark only for devices with at least one register. After an outage was
        // reported, this also brings back those without any, such as an unconfigured second level
        // meter. It must precede the reset of the counter.
        if (errorCount_ == kErrorLimit) MarkAll(1);
        errorCount_ = 0;
        Publish();
    } catch (const std::exception& e) {
        // The counter stops at the limit, so an outage is reported once: failures 1 to 14 only
        // count and log, the 15th marks and publishes, and the 16th onward only log.
        if (errorCount_ < kErrorLimit && ++errorCount_ == kErrorLimit) {
            MarkAll(0);
            Publish();
        }
        Log(e.what());
    }
}

// Compares Current with Previous for every device and sends one record per difference. Readings
// start at their "never read" marks in both copies, so a device that was never polled or marked
// produces nothing, and the first value read counts as a change.
void TPADeviceServer::Publish()
{
    mutex_.Enter(-1);
    // A standard exception from the handler is logged here and does not stop the remaining
    // devices. Previous is still updated afterwards, so that change is not sent again. The same
    // holds when no handler is set.
    auto send = [this](std::unique_ptr<TPAChangeRecord> record) {
        if (!handler_) return;
        try {
            handler_(std::move(record));
        } catch (const std::exception& e) {
            Log(e.what());
        }
    };
    try {
        for (TPATankDevice& tank : tanks_) {
            for (TPALevelMeterDevice& lm : tank.Lm) {
                const TPALevelMeterReading& c = lm.Current;
                const TPALevelMeterReading& p = lm.Previous;
                if (c == p) continue;
                auto rec = std::make_unique<TPALevelMeterChange>();
                rec->TankNo = tank.TankNo;
                rec->LmIndex = lm.Index;
                rec->LevelPresent = c.Level > -1;
                rec->DensityPresent = c.Density > -1;
                rec->AnsweredChanged = c.Answered != p.Answered;
                rec->FaultChanged = c.Fault != p.Fault;
                rec->LevelChanged = c.Level != p.Level;
                rec->DensityChanged = c.Density != p.Density;
                // Both 0 and the initial -1 become false; AnsweredChanged tells whether the mark
                // has moved.
                rec->Answered = c.Answered > 0;
                rec->Fault = c.Fault > 0;
                rec->Level = c.Level;
                rec->Density = c.Density;
                Log("T" + std::to_string(tank.TankNo) + "." + std::to_string(lm.Index) +
                    (rec->AnsweredChanged ? (rec->Answered ? " C=1" : " C=0") : "") +
                    (rec->FaultChanged ? (rec->Fault ? " F=1" : " F=0") : "") +
                    ChangedFloat("L", rec->LevelChanged, c.Level, "%.2f") +
                    ChangedFloat("D", rec->DensityChanged, c.Density, "%.3f"));
                send(std::move(rec));
                // Must follow the flags and the log line: p refers to Previous, so copying earlier
                // would make every comparison equal.
                lm.Previous = c;
            }
            const TPATemperatureReading& c = tank.Current;
            const TPATemperatureReading& p = tank.Previous;
            if (!(c == p)) {
                auto rec = std::make_unique<TPATemperatureChange>();
                rec->TankNo = tank.TankNo;
                rec->AnsweredChanged = c.Answered != p.Answered;
                rec->Answered = c.Answered > 0;
                // Lets the receiver tell a tank without this sensor register from one whose value
                // has not changed.
                rec->RegisterConfigured = tank.TemperatureReg > 0;
                rec->TemperatureChanged = c.Temperature != p.Temperature;
                rec->Temperature = c.Temperature;
                rec->FaultConfigured = tank.TemperatureFaultReg > 0;
                rec->FaultChanged = c.Fault != p.Fault;
                rec->Fault = c.Fault > 0;
                Log("T" + std::to_string(tank.TankNo) + Changed("Tc", rec->AnsweredChanged, c.Answered) +
                    Changed("Tf", rec->FaultChanged, c.Fault) +
                    ChangedFloat("Tv", rec->TemperatureChanged, c.Temperature, "%.2f"));
                send(std::move(rec));
                tank.Previous = c;
            }
        }
        for (TPAValveDevice& valve : valves_) {
            const TPAValveReading& c = valve.Current;
            const TPAValveReading& p = valve.Previous;
            if (c == p) continue;
            auto rec = std::make_unique<TPAValveChange>();
            rec->ValveNo = valve.Number;
            rec->AnsweredChanged = c.Answered != p.Answered;
            rec->FaultChanged = c.Fault != p.Fault;
            rec->OpenedChanged = c.Opened != p.Opened;
            rec->ClosedChanged = c.Closed != p.Closed;
            rec->Answered = c.Answered > 0;
            rec->Fault = c.Fault > 0;
            // An end switch without a register stays at -1 and is reported as false, just like one
            // that reads 0.
            rec->Opened = c.Opened > 0;
            rec->Closed = c.Closed > 0;
            Log("V" + std::to_string(valve.Number) + Changed("C", rec->AnsweredChanged, c.Answered) +
                Changed("F", rec->FaultChanged, c.Fault) + Changed("O", rec->OpenedChanged, c.Opened) +
                Changed("Z", rec->ClosedChanged, c.Closed));
            send(std::move(rec));
            valve.Previous = c;
        }
    } catch (...) {
        mutex_.Leave();
        throw;
    }
    mutex_.Leave();
}

// Thread body. The outer handler matters because an exception leaving a thread function ends the
// whole process; here a failure to create the port is logged and the thread finishes.
void TPADeviceServer::Execute()
{
    try {
        Log("Сервер оборудования запущен ");
        std::unique_ptr<core::TComPort> port = serial::CreateComPort(ComOrIP, ComChannel);
        TModbusSerialConnection connection(port.get(), static_cast<std::uint8_t>(Address));
        connection.AnswerTimeout = ResponseTimeout;
        connection.InterCharTimeout = InterbyteTimeout;
        errorCount_ = 0;
        while (!terminated_) {
            // Checked on every pass, so a port that failed to open is tried again after the cycle
            // wait, and one that closed is opened anew with the current line settings.
            if (!port->IsOpened()) {
                const std::int32_t channel = port->GetChannelNumber();
                // Channel 0 is logged as dedicated, 3 as C3-3 and 4 as C4-4.
                const std::string description = channel == 0 ? std::string("Выделенный")
                                                : channel <= 3 ? "C3-" + std::to_string(channel)
                                                               : "C4-" + std::to_string(channel);
                Log("Открытие порта " + ComOrIP + " (" + description + ")");
                try {
                    port->SetBaudRate(BaudRate);
                    port->SetDataBits(DataBits);
                    port->SetParity(static_cast<std::uint8_t>(Parity));
                    port->SetStopBits(static_cast<std::uint8_t>(StopBits));
                    port->Open(port->ComNumber());
                    if (channel > 3) Sleep(500);
                    Log("Порт открыт");
                } catch (const std::exception& e) {
                    // An open failure stays inside the loop; the poll below is skipped and the
                    // thread lives on.
                    Log(e.what());
                }
            }
            if (port->IsOpened()) RunCycle(connection);
            // Counts steps, not clock time: 67 steps of 30 ms make 2010 ms, added to the time the
            // poll itself took. Terminate ends both the current step and the loop.
            for (std::int32_t waited = 0; waited < kCycleMs && !terminated_; waited += kCycleStepMs) Sleep(kCycleStepMs);
        }
        Log("Завершение работы сервера оборудования");
        port.reset();
        Log("Сервер оборудования остановлен");
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

}  // namespace devices
