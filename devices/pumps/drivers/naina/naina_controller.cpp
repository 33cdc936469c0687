// The Naina driver, connection and controller; see the header.
#include "devices/pumps/drivers/naina/naina_controller.h"

#include <algorithm>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/line_turn.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::naina {

namespace {

constexpr const char* kLogTag = "NAI";
constexpr std::uint32_t kCapabilities = 0x23D;
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int32_t kBeforeFrameMs = 10;
constexpr std::int32_t kEchoByteMs = 100;
constexpr std::int32_t kCollisionPauseMs = 100;
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveFailures = 10;
constexpr std::int32_t kDoseSlackMl = 10;
constexpr std::int64_t kFillUpCl = 999999;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNainaPumpDriver>(port, params);
}

std::string Hex(const std::uint8_t* bytes, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += rtl::Format("%.2x", {int(bytes[i])});
    }
    return out;
}

bool DeliveryEnding(std::uint8_t s)
{
    return s == psOutput || s == psStopping || (s >= psPaused && s <= psOverflow);
}

}  // namespace

const PumpDriverClass kNainaPumpDriverClass{"TNainaPumpDriver", &Create};

// ---- Connection ----

TNainaMasterConnection::TNainaMasterConnection(core::TComChannel* port, int address) : Port(port), Address(address) {}

void TNainaMasterConnection::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    if (handler_ != nullptr) handler_->LogLine(level, text);
    else core::Log(level, kLogTag, text);
}

void TNainaMasterConnection::Fail(std::int32_t code, const std::string& text)
{
    Port->RaiseException(code, text, nullptr, 0);
    // A port whose raising returns still ends the exchange.
    throw core::EDriverError(text, code);
}

TNainaStatus TNainaMasterConnection::Transact(int command, int nozzleIndex, int digits, std::int64_t value, std::uint8_t* frame)
{
    LineTiming& timing = CurrentLineTiming();
    LineTurn turn(Port, kRtsRaiseMicros, kRtsDropMicros);
    core::TComPort* com = turn.Com();
    std::uint8_t answer[kMaxFrame + 1] = {};
    int count = 0;
    TNainaStatus status;
    try {
        try {
            turn.Raise();
            timing.SleepMs(kBeforeFrameMs);
            if (com != nullptr) com->ClearInputBuffer();
            const std::string request = EncodeRequest(nozzleIndex, Address, command, digits, value);
            Port->Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
            Log(core::kLogLevelFullLog, ">> " + Hex(reinterpret_cast<const std::uint8_t*>(request.data()), static_cast<int>(request.size())));
            if (com != nullptr && com->GetHasMirror()) {
                std::string mirror;
                char b = 0;
                while (mirror.size() < kMaxFrame * 2 && Port->Read(&b, 1, kEchoByteMs) == 1) mirror += b;
                if (mirror.empty()) Fail(core::kDrvErrNoAnswer, "Нет ответа зеркала");
                if (mirror.size() != request.size())
                    Fail(core::kDrvErrNoAnswer, rtl::Format("Получено %d из %d байт зеркала", {int(mirror.size()), int(request.size())}));
                if (mirror != request) {
                    timing.SleepMs(kCollisionPauseMs);
                    Fail(core::kDrvErrCollision);
                }
            }
            // The answer window is 2.4 times the time of 11 bytes of 10 bits
            // (55 ms at 4800 baud). The read ends at the length the first
            // byte names, or at the window's end when it names none.
            const std::int32_t baud = com != nullptr && com->BaudRate() > 0 ? com->BaudRate() : 4800;
            const auto windowMs = static_cast<std::int32_t>((264000 + baud / 2) / baud);
            const std::int64_t until = timing.TickMs() + windowMs;
            const auto left = [&] { return static_cast<std::int32_t>(std::max<std::int64_t>(until - timing.TickMs(), 1)); };
            count = Port->Read(answer, 1, windowMs);
            if (count == 1) {
                const int named = answer[0] & 0x0F;
                const int want = named >= 3 && named <= kMaxFrame ? named : kMaxFrame;
                while (count < want) {
                    const std::int32_t n = Port->Read(answer + count, want - count, left());
                    if (n <= 0) break;
                    count += n;
                }
                // Bytes beyond the named length make the length wrong too.
                if (count == want && count < kMaxFrame) {
                    const std::int32_t n = Port->Read(answer + count, kMaxFrame - count, 0);
                    if (n > 0) count += n;
                }
            }
            switch (DecodeAnswer(answer, count, AnswerLength(command), status)) {
            case TDecodeResult::Ok: break;
            case TDecodeResult::NoAnswer: Fail(core::kDrvErrNoAnswer);
            case TDecodeResult::NoEnd: ++RejectedAnswers; Fail(core::kDrvErrNoAnswer, "Нет конца пакета");
            case TDecodeResult::BadLength: ++RejectedAnswers; Fail(core::kDrvErrBadData, "Неправильная длина пакета");
            case TDecodeResult::LengthMismatch:
            case TDecodeResult::TooShortForData: ++RejectedAnswers; Fail(core::kDrvErrBadData, "Несоответствие длины пакета");
            case TDecodeResult::BadCheck: ++RejectedAnswers; Fail(core::kDrvErrCrc);
            }
            Log(core::kLogLevelFullLog, "<< " + Hex(answer, count));
            if (status.address != Address) {
                ++RejectedAnswers;
                Fail(core::kDrvErrBadData, rtl::Format("На запрос по адресу %.2x получен ответ с адресом %.2x", {Address, status.address}));
            }
        } catch (...) {
            if (count > 0 && core::WillLog(core::kLogLevelLog)) Log(core::kLogLevelLog, "<< ?" + Hex(answer, count) + "?");
            turn.Drop();
            throw;
        }
        turn.Drop();
    } catch (const core::EDriverError&) {
        if (++Failures == kReopenAtFailures) ReopenPort(Port);
        throw;
    }
    Failures = 0;
    if (frame != nullptr) std::copy_n(answer, kMaxFrame, frame);
    LogStatus(status);
    return status;
}

void TNainaMasterConnection::LogStatus(const TNainaStatus& s)
{
    std::string line;
    const auto add = [&](const std::string& p) { line += p + " "; };
    if (LogAll || s.localMode != logged_.localMode) add(s.localMode ? "A" : "R");
    if (LogAll || s.dispenserState != logged_.dispenserState) add(rtl::Format("s%d", {s.dispenserState}));
    if (LogAll || s.transOpen != logged_.transOpen) add(s.transOpen ? "O" : "c");
    if (LogAll || s.nozzleIndex != logged_.nozzleIndex || s.nozzleUp != logged_.nozzleUp)
        add(rtl::Format("%d%s", {s.nozzleIndex + 1, std::string(s.nozzleUp ? "U" : "d")}));
    logged_ = s;
    LogAll = false;
    if (line.empty()) return;
    line.pop_back();
    Log(core::kLogLevelLog, "[" + line + "]");
}

// ---- Driver ----

TNainaPumpDriver::TNainaPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (port != nullptr) port->SetOwnerDriver(this);
}

TNainaPumpDriver::~TNainaPumpDriver() = default;

const PumpDriverClass& TNainaPumpDriver::Class() const
{
    return kNainaPumpDriverClass;
}

void TNainaPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(4800);
    com->SetDataBits(8);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TNainaMasterConnection* TNainaPumpDriver::GetConnection(int address)
{
    auto& slot = connections_[address];
    if (!slot) slot = std::make_unique<TNainaMasterConnection>(Port(), address);
    return slot.get();
}

TPumpControllerLocal* TNainaPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // The address travels in four bits, the nozzle index in two.
    if (desc.address < 0 || desc.address > 15)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне пределов 0..15: %d", {desc.address}), core::kDrvErrBadData));
    if (desc.nozzle < 1 || desc.nozzle > 4)
        core::Raise(core::EDriverError(rtl::Format("Номер пистолета вне пределов 1..4: %d", {desc.nozzle}), core::kDrvErrBadData));
    auto c = std::make_unique<TNainaPumpController>(this, GetConnection(desc.address));
    c->Init(desc);
    c->ReadKeys();
    return AddController(std::move(c));
}

// ---- Controller ----

TNainaPumpController::TNainaPumpController(TNainaPumpDriver* driver, TNainaMasterConnection* connection)
    : TPumpControllerLocal(driver), driver_(driver), connection_(connection)
{
    Capabilities = kCapabilities;
}

void TNainaPumpController::ReadKeys()
{
    MinStartDose = driver_->GetIntParam("mnstd", 1000);
    MinResumeDose = driver_->GetIntParam("mnsrd", 1000);
    MoneyDoses = driver_->GetParam("am", "1") != "0";
    CanPause = driver_->GetParam("cp", "1") != "0";
    ConfirmStart = driver_->HasParam("cfo") && driver_->GetParam("cfo", "") != "0";
    LogVolume = driver_->HasParam("lcd");
    LogOverflow = driver_->HasParam("lod");
    Capabilities = kCapabilities;
    if (!MoneyDoses) Capabilities &= ~0x200u;
    if (!CanPause) Capabilities &= ~0x0Cu;
    if (ConfirmStart) Capabilities |= 0x40;
}

void TNainaPumpController::LogLine(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%d.%d  : %s", {int(Number()), Address(), text}));
}

std::int32_t TNainaPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    const TNainaStatus s = connection_->LastStatus;
    return s.nozzleUp ? s.nozzleIndex + 1 : 0;
}

void TNainaPumpController::DoForceOutput()
{
    if (ConfirmStart) ForceStart = true;
}

bool TNainaPumpController::TakeVolume(std::int32_t ml)
{
    Dispensed = ml;
    if ((!Limited && State != psPendingOverflow && State != psOverflow) || ml <= Dose + kDoseSlackMl) return true;
    OverflowVolume = ml - Dose;
    Dispensed = Dose;
    if (State != psOverflow && State != psPendingOverflow) SetState(psPendingOverflow);
    return false;
}

void TNainaPumpController::LogChanges(const char* arrow)
{
    std::string line;
    if (State != loggedState_) {
        line += std::string(PumpStateName(State)) + " ";
        if (State == psStarting) {
            if (Limited) line += rtl::Format("(v=%d a=%f) ", {Dose, DoseAmount.ToDouble()});
            else line += "(v=~~) ";
        } else if (State == psStopped || State == psOutputComplete || State == psPaused) {
            line += rtl::Format("(%d) ", {Dispensed});
        } else if (State == psPendingOverflow || State == psOverflow) {
            line += rtl::Format("!%d!", {OverflowVolume});
        }
        loggedState_ = State;
    }
    if (NozzlePosition != loggedNozzle_) {
        line += std::string("(") + (NozzlePosition == nsUp ? "up" : NozzlePosition == nsMustDown ? "md" : "dn") + ") ";
        loggedNozzle_ = NozzlePosition;
    }
    if (LogVolume && Dispensed != loggedVolume_) {
        line += rtl::Format("{%d} ", {Dispensed});
        loggedVolume_ = Dispensed;
    }
    if (LogOverflow && OverflowVolume != loggedOverflow_) {
        line += rtl::Format("!%d! ", {OverflowVolume});
        loggedOverflow_ = OverflowVolume;
    }
    if (line.empty() || !core::WillLog(core::kLogLevelLog)) return;
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d.%d: %s", {int(Number()), Address(), Nozzle(), std::string(arrow) + line}));
}

void TNainaPumpController::EndTransaction(TNainaStatus& s, int nozzleIndex, bool takeVolume)
{
    TNainaMasterConnection& conn = *connection_;
    std::uint8_t frame[kMaxFrame] = {};
    LogLine(core::kLogLevelLog, "-> get trans");
    s = conn.Transact(kGetTransaction, nozzleIndex, 0, 0, frame);
    const TTransData t = UnpackTransaction(frame);
    LogLine(core::kLogLevelLog, rtl::Format("<- [№%d p:%d v:%d e%.2x]", {t.number, t.price, t.volume, t.code}));
    LogLine(core::kLogLevelLog, "-> close trans");
    s = conn.Transact(kCloseTransaction, nozzleIndex);
    if (takeVolume) TakeVolume(static_cast<std::int32_t>(t.volume / 10));
}

void TNainaPumpController::Act(TNainaStatus& s)
{
    TNainaMasterConnection& conn = *connection_;
    const auto command = [&](int cmd, const char* text, int index) {
        LogLine(core::kLogLevelLog, text);
        s = conn.Transact(cmd, index);
    };
    const auto stateVolume = [&](const std::uint8_t* frame) { return static_cast<std::int32_t>(UnpackState(frame).volumeCl * 10); };
    switch (s.dispenserState) {
    case 0:
        if (State != psStarting || !OwnNozzleUp(s)) command(kReset, "-> reset", s.nozzleIndex);
        else if (!ConfirmStart || ForceStart) command(kStart, "-> start", s.nozzleIndex);
        break;
    case 1:
        if (State == psNoLink || State == psResetting) {
            SetState(ProductInput ? psInputProduct : psIdle);
            if (s.transOpen) EndTransaction(s, s.nozzleIndex, false);
        }
        if (State == psStarting && OwnNozzleUp(s)) {
            if (!Limited) {
                LogLine(core::kLogLevelLog, rtl::Format("-> start %dcl", {kFillUpCl}));
                s = conn.Transact(kStartVolume, OwnIndex(), 6, kFillUpCl);
            } else if (ByMoney) {
                const std::int64_t amount = core::ucy::CurrencyToUnits(DoseAmount);
                LogLine(core::kLogLevelLog, rtl::Format("-> start %d$", {amount}));
                s = conn.Transact(kStartAmount, OwnIndex(), 8, amount);
            } else {
                LogLine(core::kLogLevelLog, rtl::Format("-> start %dcl", {Dose / 10}));
                s = conn.Transact(kStartVolume, OwnIndex(), 6, Dose / 10);
            }
        }
        if (DeliveryEnding(State)) {
            if (s.transOpen) EndTransaction(s, OwnIndex(), true);
            if (State != psPendingOverflow && State != psOverflow)
                SetState(Limited && Dispensed < Dose - kDoseSlackMl ? psStopped : psOutputComplete);
        }
        break;
    case 2:
        if (State == psOutput || State == psStarting || State == psResuming || State == psPendingOverflow || State == psOverflow) {
            if (TakeVolume(stateVolume(lastFrame_)) && State != psOverflow) SetState(psOutput);
        } else if (State == psStopping || State == psPausing) {
            command(kPause, "-> pause", s.nozzleIndex);
        } else {
            command(kReset, "-> reset", s.nozzleIndex);
        }
        break;
    case 3:
        if (State == psOutput || State == psStarting || State == psPausing || State == psPendingOverflow || State == psOverflow) {
            if (TakeVolume(stateVolume(lastFrame_))) SetState(psPaused);
        } else if (State == psResuming) {
            command(kStart, "-> start", s.nozzleIndex);
        } else if (State != psPaused) {
            command(kReset, "-> reset", s.nozzleIndex);
        }
        break;
    case 7:
        if (State == psOutput || State == psStarting || State == psPaused || State == psPausing || State == psPendingOverflow ||
            State == psOverflow) {
            if (TakeVolume(stateVolume(lastFrame_))) {
                SetState(psPaused);
                SubState = 1;
            }
        } else {
            command(kPause, "-> pause", s.nozzleIndex);
        }
        break;
    default: break;
    }
}

void TNainaPumpController::PollDevice()
{
    TNainaMasterConnection& conn = *connection_;
    conn.SetLogHandler(this);
    LogChanges("<= ");
    core::TComChannel* port = conn.Port;
    port->AcquireAccess(true);
    try {
        TNainaStatus s = conn.Transact(kGetState, 0, 0, 0, lastFrame_);
        LinkRestored();
        if (conn.Version == -1) {
            std::uint8_t frame[kMaxFrame] = {};
            LogLine(core::kLogLevelLog, "-> get version");
            s = conn.Transact(kGetVersion, s.nozzleIndex, 0, 0, frame);
            const TVersionData v = UnpackVersion(frame);
            conn.Version = v.version;
            if (core::WillLog(core::kLogLevelDefault))
                LogLine(core::kLogLevelDefault, rtl::Format("<- ver: 0x%x; days: 0x%x", {v.version, v.days}));
        }
        if (s.localMode) {
            LogLine(core::kLogLevelLog, "-> remote");
            s = conn.Transact(kRemote, 0);
        }
        if (OwnNozzleUp(s) && !Shared()->PriceSent) {
            const std::int64_t price = core::ucy::CurrencyToUnits(Shared()->Price);
            LogLine(core::kLogLevelLog, rtl::Format("-> price %d", {price}));
            s = conn.Transact(kSetPrice, OwnIndex(), 4, price);
            Shared()->PriceSent = true;
        }
        LogChanges("<= ");
        Act(s);
        if (s.nozzleUp) {
            if (s.nozzleIndex + 1 == Nozzle() && NozzlePosition == nsDown) NozzlePosition = nsUp;
        } else {
            NozzlePosition = nsDown;
        }
        {
            LockGuard lock(*this);
            conn.LastStatus = s;
        }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
        if (dynamic_cast<const core::EDriverError*>(&e) != nullptr && conn.Failures > kLinkLostAboveFailures) {
            LinkLost();
            LogChanges("=> ");
            conn.LogAll = true;
            conn.Version = -1;
        }
    }
    ForceStart = false;
    LogChanges("=> ");
    port->ReleaseAccess();
    conn.SetLogHandler(nullptr);
}

void TNainaPumpController::CounterRead()
{
    TNainaMasterConnection& conn = *connection_;
    core::TComChannel* port = conn.Port;
    port->AcquireAccess(true);
    try {
        const TNainaStatus s = conn.Transact(kGetState, OwnIndex());
        if (s.dispenserState == 1) {
            std::uint8_t frame[kMaxFrame] = {};
            LogLine(core::kLogLevelLog, "-> get totals");
            conn.Transact(kGetTotals, OwnIndex(), 0, 0, frame);
            const std::int64_t total = UnpackTotals(frame);
            LogLine(core::kLogLevelLog, rtl::Format("<- T%d", {total}));
            Totaliser = total * 10;
            CounterState = pcsReady;
        }
    } catch (const std::exception& e) {
        // The reading is asked again; the fuelling is not touched.
        LogLine(core::kLogLevelLog, e.what());
    }
    port->ReleaseAccess();
}

}  // namespace pumps::naina
