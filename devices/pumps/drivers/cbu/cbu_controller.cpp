// The loading-rack unit's driver, connection and post controller; see the
// header.
#include "devices/pumps/drivers/cbu/cbu_controller.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::cbu {

namespace {

// Runs loading posts over Modbus. The driver opens the port and makes one controller per post, and
// controllers with the same port and slave address share one counted connection. A poll points the
// connection at its post, refreshes the status block, then lets Step answer the unit's status with
// commands and state changes. Block, Last and the failure count belong to the shared connection,
// so the post must be chosen before its registers are read or written. The connection keeps
// volumes in litres, while the controller works in millilitres.
constexpr const char* kLogTag = "CBU";
// What every post can do; InitCbu adds forced output when the parameters allow it.
constexpr std::uint32_t kCapabilities = kCapDriverProperty | kCapTotaliserReadable | kCapResume | kCapPause;
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveFailures = 10;
// Tolerance when a volume is compared with the dose. Readings come in whole litres, so for a dose
// of 5000 ml a reading of 6000 is over and 4000 is short.
constexpr std::int32_t kDoseSlackMl = 10;
// The largest litre count whose millilitres fit 32 bits: 2147483 l is 2147483000 ml, and one litre
// more would not fit.
constexpr std::int64_t kMaxVolumeLitres = INT32_MAX / 1000;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TCbuPumpDriver>(port, params);
}

// Guards the connection list and the reference counts; built on first use, so it does not depend
// on the order of static initialisation.
std::mutex& ListLock()
{
    static std::mutex lock;
    return lock;
}

// Call with ListLock held. The list holds pointers, so a connection keeps its address when the
// list grows or loses another entry, and controllers may keep raw pointers.
std::vector<std::unique_ptr<TCbuPumpConnection>>& Connections()
{
    static std::vector<std::unique_ptr<TCbuPumpConnection>> list;
    return list;
}

[[noreturn]] void BadDigits(std::uint16_t reg)
{
    throw serial::EModbusConnectionError(rtl::Format("Неверные цифры в регистрах %d", {static_cast<int>(reg)}),
                                         core::kDrvErrBadData);
}

}  // namespace

const PumpDriverClass kCbuPumpDriverClass{"TCbuPumpDriver", &Create};

// ---- Connection ----

TCbuPumpConnection::TCbuPumpConnection(core::TComChannel* port, std::uint8_t address)
    : serial::TModbusSerialConnection(port, address)
{
}

void TCbuPumpConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, GetLogTag(), rtl::Format("%.2x.%d: %s", {static_cast<int>(Address), Block, text}));
}

// Runs one operation and keeps the failure counts. Success clears the run of failures; a driver
// error adds one to both counts and goes on to the caller, and other exceptions pass uncounted. An
// operation of several requests, such as Refresh, counts as one.
template <class Op>
void TCbuPumpConnection::Run(Op op)
{
    try {
        op();
        FailCount = 0;
    } catch (const core::EDriverError&) {
        ++FailCount;
        ++Failures;
        throw;
    }
}

// Reads count registers of the current block; values needs room for them all and is filled only
// after the whole read.
void TCbuPumpConnection::ReadRegisters(std::uint16_t reg, std::uint16_t count, std::uint16_t* values)
{
    serial::TModbusRegSet set;
    set.SetFirstReg(BlockRegister(Block, reg));
    set.SetCount(count);
    ReadHoldingRegisters(set);
    for (std::uint16_t i = 0; i < count; ++i) values[i] = set.GetValue(i);
}

// Each register holds two digits. The buffer is sized for the totaliser, so count must not exceed
// kTotaliserCount.
std::int64_t TCbuPumpConnection::ReadDigits(std::uint16_t reg, std::uint16_t count)
{
    std::uint16_t values[kTotaliserCount] = {};
    ReadRegisters(reg, count, values);
    std::int64_t value = 0;
    if (!DecodeDigits(values, count, value)) BadDigits(BlockRegister(Block, reg));
    return value;
}

void TCbuPumpConnection::Refresh()
{
    Run([this] {
        if (UnitType == 0xFF) {
            serial::TModbusSlaveIdReport report;
            ReportSlaveId(report);
            // Both words are read before any field is set, so an exception here leaves UnitType at
            // 0xFF and the next poll asks again.
            const std::uint16_t v1 = report.ReadWord(0);
            const std::uint16_t v2 = report.ReadWord(2);
            UnitType = report.SlaveId;
            Version1 = v1;
            Version2 = v2;
        }
        Log(core::kLogLevelExtraLog, "-> st?");
        std::uint16_t values[kStatusCount];
        ReadRegisters(kStatusRegister, kStatusCount, values);
        Last = DecodeStatusBlock(values);
    });
    LogChanges();
}

// The field keeps litres and the caller gets millilitres: 12 is returned as 12000.
std::int64_t TCbuPumpConnection::ReadTotaliser()
{
    Log(core::kLogLevelLog, "-> t?");
    Run([this] { Totaliser = ReadDigits(kTotaliserRegister, kTotaliserCount); });
    LogChanges();
    return Totaliser * 1000;
}

std::int64_t TCbuPumpConnection::ReadVolume()
{
    Log(core::kLogLevelExtraLog, "-> d?");
    Run([this] {
        const std::int64_t litres = ReadDigits(kVolumeRegister, kVolumeCount);
        // Eight digits of litres reach beyond the post's millilitre volume:
        // taken, such a reading would turn round into another volume.
        if (litres > kMaxVolumeLitres)
            throw serial::EModbusConnectionError(rtl::Format("Объём вне допустимых пределов: %d л", {litres}),
                                                 core::kDrvErrBadData);
        // Set after the range check, so a refused reading leaves the previous volume in place.
        Volume = litres;
    });
    LogChanges();
    return Volume * 1000;
}

void TCbuPumpConnection::ReadErrors()
{
    Log(core::kLogLevelLog, "-> e?");
    Run([this] {
        std::uint16_t values[kErrorsCount];
        ReadRegisters(kErrorsRegister, kErrorsCount, values);
        Error1 = values[0];
        Error2 = values[1];
    });
    LogChanges();
}

// Writes to the post in Block, so the caller must have set it.
void TCbuPumpConnection::Command(std::uint16_t command)
{
    Log(core::kLogLevelLog, rtl::Format("-> %.2x", {static_cast<int>(command)}));
    Run([&] { WriteSingleRegister(BlockRegister(Block, kCommandRegister), command); });
}

// Addresses the post by the argument and changes Block only once the write has succeeded.
void TCbuPumpConnection::SelectPost(int block)
{
    Log(core::kLogLevelLog, rtl::Format("-> A%d", {block}));
    Run([&] { WriteSingleRegister(BlockRegister(block, kCommandRegister), kCommandReset); });
    Block = block;
}

void TCbuPumpConnection::WriteDose(std::int64_t ml)
{
    // Part litres are dropped: 5999 ml is written as 5.
    const std::int64_t litres = ml / 1000;
    Log(core::kLogLevelLog, rtl::Format("-> V=%d", {litres}));
    Run([&] {
        // Encoded before anything is sent: a dose too long for the registers throws with the unit
        // untouched, yet counts as a failed operation.
        const std::vector<std::uint16_t> digits = EncodeDigits(litres, kDoseCount);
        serial::TModbusRegSet set;
        set.SetFirstReg(BlockRegister(Block, kDoseRegister));
        set.SetCount(kDoseCount);
        for (std::uint16_t i = 0; i < kDoseCount; ++i) set.SetValue(i, digits[i]);
        WriteMultipleRegisters(set);
    });
}

// Logs what differs from the last logged values, then remembers the new ones. The -1 starting
// values cannot occur in the status and error fields, so their first readings are logged even when
// zero. Posts share the connection, so moving between posts in different states also shows as a
// change.
void TCbuPumpConnection::LogChanges()
{
    std::string line;
    const auto add = [&line](const std::string& part) {
        if (!line.empty()) line += ' ';
        line += part;
    };
    if (logged_.status != Last.Status) add(rtl::Format("[%.2x]", {static_cast<int>(Last.Status)}));
    if (logged_.inputs != Last.Inputs) add(rtl::Format("I:%.4x", {static_cast<int>(Last.Inputs)}));
    if (logged_.outputs != Last.Outputs) add(rtl::Format("O:%.4x", {static_cast<int>(Last.Outputs)}));
    if (logged_.volume != Volume) add(rtl::Format("d=%d", {Volume}));
    if (logged_.totaliser != Totaliser) add(rtl::Format("t=%d", {Totaliser}));
    const std::int64_t errors = std::int64_t(Error1) << 16 | Error2;
    if (logged_.errors != errors) add(rtl::Format("e=%.4x:%.4x", {static_cast<int>(Error1), static_cast<int>(Error2)}));
    logged_.status = Last.Status;
    logged_.inputs = Last.Inputs;
    logged_.outputs = Last.Outputs;
    logged_.volume = Volume;
    logged_.totaliser = Totaliser;
    logged_.errors = errors;
    if (!line.empty()) Log(core::kLogLevelLog, line);
    const std::int64_t versions = std::int64_t(Version1) << 16 | Version2;
    // Nothing is logged while the type is unknown, nor when a unit identified again reports the
    // same type and versions.
    if (UnitType != 0xFF && (logged_.type != UnitType || logged_.versions != versions)) {
        logged_.type = UnitType;
        logged_.versions = versions;
        Log(core::kLogLevelLog, rtl::Format("Type: %.2x Ver: %.4x.%.4x",
                                            {static_cast<int>(UnitType), static_cast<int>(Version1), static_cast<int>(Version2)}));
    }
}

// Each call takes a reference that one ReleaseConnection must give back.
TCbuPumpConnection* GetConnection(core::TComChannel* port, std::uint8_t address)
{
    std::lock_guard<std::mutex> lock(ListLock());
    // The port object itself, not only its COM and channel numbers: a
    // connection talks through the port of the driver that made it, so it
    // is shared only by controllers on that very port.
    for (const auto& c : Connections()) {
        if (c->Port() == port && c->Address == address) {
            ++c->References;
            return c.get();
        }
    }
    Connections().push_back(std::make_unique<TCbuPumpConnection>(port, address));
    Connections().back()->References = 1;
    return Connections().back().get();
}

void ReleaseConnection(TCbuPumpConnection* connection)
{
    // A controller destroyed before InitCbu took a connection passes null here.
    if (connection == nullptr) return;
    std::lock_guard<std::mutex> lock(ListLock());
    auto& list = Connections();
    const auto it = std::find_if(list.begin(), list.end(), [connection](const auto& c) { return c.get() == connection; });
    if (it != list.end() && --(*it)->References <= 0) list.erase(it);
}

// ---- Driver ----

TCbuPumpDriver::TCbuPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
}

const PumpDriverClass& TCbuPumpDriver::Class() const
{
    return kCbuPumpDriverClass;
}

// The defaults go in first so that the parameter text can override them, and the port is opened
// last. A channel that is no COM port is left alone.
void TCbuPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(9600);
    com->SetDataBits(8);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TPumpControllerLocal* TCbuPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // Owned here until AddController takes it, so an exception in InitCbu frees the controller and
    // gives back its connection.
    auto controller = std::make_unique<TCbuPumpController>(this);
    controller->InitCbu(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TCbuPumpController::TCbuPumpController(TCbuPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
}

TCbuPumpController::~TCbuPumpController()
{
    ReleaseConnection(connection_);
}

// Call once per controller: a second call would take another reference while the destructor gives
// back one.
void TCbuPumpController::InitCbu(const PumpControllerDesc& desc)
{
    Init(desc);
    ForceAllowed = driver_->HasParam("cfo");
    AutoStart = driver_->HasParam("cs");
    Capabilities = kCapabilities | (ForceAllowed ? kCapForceOutput : 0);
    connection_ = GetConnection(driver_->Port(), static_cast<std::uint8_t>(desc.address));
}

void TCbuPumpController::LogLine(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%.2x.%d: %s", {Address(), Nozzle(), text}));
}

// Logs the parts that changed since the last line, marked '<' before the work and '>' after it. If
// only the volume moved to 5000, the line is "> {5000}". A forced output request is shown whenever
// it is pending.
void TCbuPumpController::StateLine(char mark)
{
    std::string state(PumpStateName(State));
    if (State == psStarting) {
        if (!Limited) state += "(~)";
        else if (ByMoney) state += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
        else state += rtl::Format("(%fL)", {Dose / 1000.0});
    }
    std::string counter(PumpCounterStateName(CounterState));
    if (CounterState == pcsReady) counter += rtl::Format("<%f>", {Totaliser / 1000.0});
    const std::string volume = rtl::Format("{%d}", {Dispensed});
    const std::string overflow = rtl::Format("!%d!", {OverflowVolume});
    std::string line;
    const auto add = [&line](const std::string& part, std::string& last) {
        if (part == last) return;
        last = part;
        if (!line.empty()) line += ' ';
        line += part;
    };
    add(state, logged_.state);
    add(volume, logged_.volume);
    add(overflow, logged_.overflow);
    add(counter, logged_.counter);
    if (ForceRequested) line += line.empty() ? "ForceOutput" : " ForceOutput";
    if (!line.empty()) LogLine(core::kLogLevelLog, std::string(1, mark) + " " + line);
}

// Compares state numbers, so the order of the states from psStarting to psOverflow matters here.
bool TCbuPumpController::Delivering() const
{
    return State == psOutput || (State >= psStarting && State <= psOverflow);
}

// Judges by the inputs of the last refresh, which must have been for this post. A permitted force
// skips both the "cs" parameter and the sensors.
bool TCbuPumpController::StartAllowed() const
{
    if (State != psStarting && State != psCantStart && State != psResuming) return false;
    if (ForceAllowed && ForceRequested) return true;
    const std::uint16_t in = connection_->Last.Inputs;
    return AutoStart && (in & kInGrounding) && (in & kInRiserWorking) && !(in & kInGangwayParked) && !(in & kInOverfill);
}

void TCbuPumpController::UpdateVolume()
{
    // A volume reported while the dose has just been written is the last
    // job's.
    if (!Delivering() || DoseWritten) {
        Dispensed = 0;
        return;
    }
    // Fits 32 bits because ReadVolume refuses anything larger.
    Dispensed = static_cast<std::int32_t>(connection_->ReadVolume());
    if (Limited && Dispensed > Dose + kDoseSlackMl) {
        // The excess is kept apart: a dose of 5000 with 6000 read gives 1000 of overflow and 5000
        // dispensed. A post already in psOverflow is not put back to pending.
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        if (State != psOverflow) SetState(psPendingOverflow);
    }
}

// Closes a delivery once the unit is ready again. With a dose of 5000, a final 4000 is psStopped
// and 5000 is psOutputComplete; an unlimited delivery counts as complete, and an overflow found by
// UpdateVolume keeps its own state.
void TCbuPumpController::EndCheck()
{
    UpdateVolume();
    if (State == psPendingOverflow || State == psOverflow) return;
    SetState(Limited && Dispensed < Dose - kDoseSlackMl ? psStopped : psOutputComplete);
}

void TCbuPumpController::PollDevice()
{
    StateLine('<');
    TCbuPumpConnection& conn = *connection_;
    try {
        // Another post may have used the connection since, so the block is set before each
        // refresh.
        conn.Block = Nozzle();
        conn.Refresh();
        LinkRestored();
        const std::uint16_t in = conn.Last.Inputs;
        const auto indicate = [this](int bit, bool on) {
            if (on) IndicatorBits = static_cast<std::uint8_t>(IndicatorBits | (1u << bit));
            else IndicatorBits = static_cast<std::uint8_t>(IndicatorBits & ~(1u << bit));
        };
        indicate(0, in & kInGrounding);
        indicate(1, in & kInGangwayParked);
        indicate(3, in & kInRiserParked);
        indicate(4, in & kInRiserWorking);
        indicate(5, in & kInOverfill);
        Step();
        // The grounding sensor plays the nozzle: grounded reads as lifted. An exception earlier in
        // the poll leaves the old position.
        NozzlePosition = (IndicatorBits & 1) ? nsUp : nsDown;
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
        // Other exceptions are only logged; Run did not count them, so they must not act on the
        // failure count.
        if (dynamic_cast<const core::EDriverError*>(&e) != nullptr) {
            // The port may have lost its device: opened again once, as the
            // other dispenser lines do, before the link is given up.
            if (conn.FailCount == kReopenAtFailures) {
                if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
                    // A failed reopening is logged here and does not end the poll.
                    try {
                        com->Reopen();
                    } catch (const std::exception& r) {
                        LogLine(core::kLogLevelLog, std::string("reopen: ") + r.what());
                    }
                }
            }
            if (conn.FailCount > kLinkLostAboveFailures) {
                conn.ForgetIdentification();
                LinkLost();
            }
        }
    }
    StateLine('>');
    // Cleared on failed polls too, so a force never waits for a later one, and after the closing
    // line, so that the line still shows it.
    ForceRequested = false;
}

// Makes one move for the status just read. s is the state on entry; State is tested instead where
// UpdateVolume may have changed it. States change after the command they depend on, so a failed
// write is tried again on the next poll.
void TCbuPumpController::Step()
{
    TCbuPumpConnection& conn = *connection_;
    const std::uint8_t s = State;
    switch (conn.Last.Status) {
    case kStatusReady:
        if (s == psNoLink || s == psResetting) {
            conn.SelectPost(Nozzle());
            SetState(ProductInput ? psInputProduct : psIdle);
        } else if (s == psStarting) {
            // An unlimited start with no dose set asks for the largest dose.
            const std::int64_t dose = !Limited && Dose == 0 ? driver_->GetMaxDose().Count() : Dose;
            if (dose < 0 || dose > driver_->GetMaxDose().Count()) {
                // Cut to the dose registers it would be another dose; a
                // refused dose is no fault of the line either.
                const std::string why = rtl::Format("Доза вне допустимых пределов: %d", {dose});
                LogLine(core::kLogLevelLog, why);
                SetErrorText(why);
                SetState(psStoppedDueError);
                break;
            }
            // Set before the write, so the old job's volume stays hidden until the unit reports
            // armed. The post remains in psStarting, and if the unit is still ready on the next
            // poll, dose and arm command go out again.
            DoseWritten = true;
            conn.WriteDose(dose);
            conn.Command(kCommandArm);
        } else if (s == psOutput || s == psStopping || s == psStopped || s == psStoppedDueError ||
                   (s >= psPaused && s <= psOverflow)) {
            EndCheck();
        }
        break;
    case kStatusArmed:
        DoseWritten = false;
        if (s == psStarting || s == psCantStart) {
            // While the start is not allowed nothing is sent, and the next poll checks again.
            if (StartAllowed()) conn.Command(kCommandPermit);
        } else {
            conn.Command(kCommandReset);
        }
        break;
    case kStatusLoading:
        if (Delivering()) {
            UpdateVolume();
            if (State == psStarting || State == psResuming) SetState(psOutput);
        }
        // Also catches an overflow found just above: psPendingOverflow is not psOutput, so the
        // unit is told to stop.
        if (State != psOutput) conn.Command(kCommandStop);
        break;
    case kStatusPaused:
        if (Delivering()) UpdateVolume();
        if (State == psPausing) SetState(psPaused);
        else if (State == psResuming) conn.Command(kCommandContinue);
        else if (State != psPaused) conn.Command(kCommandReset);
        break;
    case kStatusWaitingContinue:
        if (Delivering()) UpdateVolume();
        if (State == psResuming) {
            if (StartAllowed()) conn.Command(kCommandPermit);
        } else {
            conn.Command(kCommandStop);
        }
        break;
    case kStatusFinished:
        // The volume is read before the reset is sent; the final state is set by EndCheck when the
        // unit reports ready.
        if (Delivering()) UpdateVolume();
        conn.Command(kCommandReset);
        break;
    case kStatusFault:
        if (s == psResetting) {
            conn.Command(kCommandReset);
        } else if (s != psError && s != psStoppedDueError) {
            // Read before the state changes: if this fails, the state stays and the next poll
            // reads the codes again.
            conn.ReadErrors();
            SetErrorText(rtl::Format("ЦБУ%.4x:%.4x", {static_cast<int>(conn.Error1), static_cast<int>(conn.Error2)}));
            SetState(Delivering() ? psStoppedDueError : psError);
        }
        break;
    default:
        break;
    }
}

void TCbuPumpController::CounterRead()
{
    StateLine('<');
    try {
        // The poll of another post may have left its own block here.
        connection_->Block = Nozzle();
        Totaliser = connection_->ReadTotaliser();
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, std::string("Ошибка чтения счетчика: \"") + e.what() + "\"");
        // The old total is kept but marked unavailable. A driver error here also counts towards
        // the connection's run of failures.
        CounterState = pcsUnavailable;
    }
    StateLine('>');
}

}  // namespace pumps::cbu
