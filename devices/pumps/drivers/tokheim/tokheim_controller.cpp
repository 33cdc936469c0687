// The Tokheim driver and the older dispensers' controller; see the header.
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"

#include <map>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::tokheim {

namespace {

// Runs one nozzle of a dispenser from a polled state machine and creates such controllers for the
// driver. PollDevice takes the port and calls Cycle, which reads the status byte and picks the
// next exchange from its bits together with State. An exchange is a line built by Command, written
// by Send and answered through ReadPairs. Controllers with the same port and address work on one
// shared Record, joined in Setup and left in the destructor, so what one of them learns in its
// poll steers the others. Line errors travel as EDriverError up to PollDevice, which counts them
// in that record.
constexpr const char* kLogTag = "TH";
constexpr std::uint32_t kCapabilities = 0x21D;
constexpr std::uint32_t kCapTotals = 0x20;
// Waited after raising RTS and again before dropping it, when the port does not switch the RS-485
// direction itself.
constexpr std::int64_t kRtsMicros = 3000;
constexpr std::int32_t kEchoTimeoutMs = 100;
constexpr int kInitAttempts = 5;
constexpr std::int32_t kInitPauseMs = 1500;
// Compared for equality, so a run of failures going 5, 6, 7 reopens the port once, at 5.
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveFailures = 9;
constexpr std::uint8_t kStNozzleUp = 0x80;
constexpr std::uint8_t kStDelivering = 0x40;
constexpr std::uint8_t kStPresetBit = 0x10;
constexpr std::uint8_t kStStopped = 0x08;
// A whole status value, not a mask like the four above. It contains the 0x08 bit and lacks 0x80,
// so Cycle has to test for it before looking at single bits.
constexpr std::uint8_t kStRestarted = 0x2F;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TTokheimPumpDriver>(port, params);
}

// The records of all lines, by port and address; only the poller thread
// polls, but controllers are made and freed on the loading thread.
std::mutex& RecordsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::int32_t, std::weak_ptr<TTokheimAddressRecord>>& Records()
{
    // Weak pointers keep the map from holding a record alive: it goes with the last controller of
    // its address.
    static std::map<std::int32_t, std::weak_ptr<TTokheimAddressRecord>> records;
    return records;
}

std::string Hex(std::uint8_t b)
{
    return rtl::Format("%.2x", {int(b)});
}

bool Delivering(std::uint8_t state)
{
    return state == psOutput || state == psStopping || state == psPausing;
}

}  // namespace

const PumpDriverClass kTokheimPumpDriverClass{"TTokheimPumpDriver", &Create};

// ---- Driver ----

TTokheimPumpDriver::TTokheimPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    // These are the defaults for a serial port; a channel of another kind is left as it came.
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        com->SetBaudRate(9600);
        com->SetStopBits(core::kStopBitsOne);
        com->SetDataBits(8);
        com->SetHasMirror(HasParam("hm"));
        try {
            com->SetReadTotalTimeout(100);
        } catch (const core::EDriverError& e) {
            // Every read passes its own time-out as well.
            core::Log(core::kLogLevelLog, kLogTag, e.what());
        }
    }
}

const PumpDriverClass& TTokheimPumpDriver::Class() const
{
    return kTokheimPumpDriverClass;
}

void TTokheimPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    // A channel that is no serial port is left alone here, neither configured nor opened.
    if (com == nullptr) return;
    const serial::TParametersString params(GetParamsText());
    const bool echoKey = params.HasParam("nm") || params.HasParam("m") || params.HasParam("hm");
    serial::SetComPortParamsStr(*com, GetParamsText(), !echoKey);
    com->Open(portNumber);
}

TPumpControllerLocal* TTokheimPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // The wire carries address - 1 in four bits. Address 17 would become 16, be masked to 0 and
    // speak to dispenser 1.
    if (desc.address < 1 || desc.address > 16)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне пределов 1..16: %d", {desc.address}), core::kDrvErrBadData));
    const serial::TParametersString params(GetParamsText());
    if (params.HasParam("prm") || params.HasParam("spd") || params.HasParam("262")) {
        auto controller = std::make_unique<TTokheimPremierPumpController>(this);
        controller->Init(desc);
        controller->Setup(desc);
        return AddController(std::move(controller));
    }
    auto controller = std::make_unique<TTokheimPumpController>(this);
    // The unique_ptr keeps the controller until AddController. If Setup raises, the half-made
    // object is destroyed here and its destructor finds no Record to leave.
    controller->Init(desc);
    controller->Setup(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TTokheimPumpController::TTokheimPumpController(TTokheimPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kCapabilities;
}

TTokheimPumpController::~TTokheimPumpController()
{
    // Record is still empty when Setup raised before joining.
    if (!Record) return;
    std::lock_guard<std::mutex> guard(RecordsLock());
    auto& list = Record->Controllers;
    std::erase(list, this);
    // This controller's share is dropped before the sweep, so that a record it was the last to
    // hold already counts as expired. With two nozzles on an address, the first destructor leaves
    // the entry and the second removes it.
    Record.reset();
    for (auto it = Records().begin(); it != Records().end();) {
        if (it->second.expired()) it = Records().erase(it);
        else ++it;
    }
}

void TTokheimPumpController::Setup(const PumpControllerDesc& desc)
{
    const serial::TParametersString params(driver_->GetParamsText());
    // Refused before anything is shared: a multiplier the powers of ten
    // cannot reach would otherwise never finish its search.
    std::string error;
    if (!CounterScale(params.GetParam("ctm", "1"), CounterMultiplier, CounterDivisor, error))
        core::Raise(core::EDriverError(error, core::kDrvErrBadData));
    double pm = 1;
    // An unreadable price multiplier falls back to 1, whereas an unreadable counter multiplier
    // above raises.
    if (params.HasParam("pm") && !ReadDecimal(params.GetParam("pm"), pm)) pm = 1;
    PriceMultiplier = pm;
    // Counts tries, not repeats: 3 means at most three sends in Exchange.
    Retries = std::max(1, params.GetIntParam("rc", 3));
    ReplyTimeout = params.GetIntParam("rt", 100);
    InterByteTimeout = params.GetIntParam("bt", 15);
    SendVolumeWithMoneyDose = params.HasParam("adc");
    MoneyFromVolume = params.HasParam("ad");
    FivePrices = params.HasParam("5");
    TotalsKind = params.HasParam("pc") ? params.GetIntParam("pc", 1) : 0;
    // The division truncates and the byte goes out as plain binary, not BCD: 500 gives 10, 520
    // also gives 10, and 10000 gives 200, which is cut to 0x99 (153).
    SlowFlowByte = static_cast<std::uint8_t>(std::clamp(params.GetIntParam("sfo", 500) / 50, 0, 0x99));
    if (TotalsKind > 0) Capabilities |= kCapTotals;
    // Any first status other than 0xFF now differs from the last one and is traced.
    LastStatus = 0xFF;
    LoggedState = 0;

    std::lock_guard<std::mutex> guard(RecordsLock());
    const std::int32_t key = MakePortAddressKey(driver_->Port(), desc.address);
    // A missing key creates an empty weak pointer, so lock() returns null both for a new address
    // and for one whose record has gone; both get a fresh record.
    auto& slot = Records()[key];
    Record = slot.lock();
    if (!Record) {
        Record = std::make_shared<TTokheimAddressRecord>();
        slot = Record;
    }
    Record->Controllers.push_back(this);
}

std::int32_t TTokheimPumpController::GetLiftedNozzle()
{
    return Record ? Record->LiftedNozzle : 0;
}

std::int64_t TTokheimPumpController::PriceUnits(Currency price) const
{
    // Hundredths of the scaled price: 1.50 with multiplier 1 gives 150, and 45.90 with multiplier
    // 0.1 gives 459. A half rounds away from zero.
    const long double hundredths = static_cast<long double>(price.Raw()) * PriceMultiplier * 100 / Currency::kScale;
    return rtl::RoundToInt64(hundredths, rtl::Rounding::HalfAwayFromZero);
}

void TTokheimPumpController::Trace(const std::string& text)
{
    if (core::WillLog(core::kLogLevelLog))
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d: %s", {Address(), Nozzle(), text}));
}

void TTokheimPumpController::EnsureFillUpDose()
{
    // An unlimited delivery still needs a usable Dose, because Cycle stops the flow at Dose + 10
    // and SendPreset transmits Dose / 10. A Dose left at 0 would end a fill-up after 10 ml. The
    // driver's maximum of 9999990 becomes 999999, the largest number three BCD bytes hold.
    const std::int32_t max = GetMaxDose().ToInt32();
    if (!Limited && !(Dose > 0 && Dose <= max)) Dose = max;
}

void TTokheimPumpController::DoStart()
{
    TPumpControllerLocal::DoStart();
    // Runs after the base, so it judges Dose and Limited as the base leaves them.
    EnsureFillUpDose();
}

void TTokheimPumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    EnsureFillUpDose();
}

// ---- Line ----

void TTokheimPumpController::Send(const std::string& line)
{
    core::TComChannel* port = GetPort();
    auto* com = dynamic_cast<core::TComPort*>(port);
    LineTiming& timing = CurrentLineTiming();
    // RTS is driven by hand if this is a serial port without automatic direction switching.
    const bool manual = com != nullptr && !port->AutoRS485();
    const auto count = static_cast<std::int32_t>(line.size());
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsMicros);
    }
    try {
        port->WriteBuffer(line.data(), count, -1);
        // On a line that echoes, our own bytes must be taken out before the answer, or ReadPairs
        // would read them as the dispenser's reply. The echo may arrive in parts, hence the loop;
        // a read that brings nothing for 100 ms ends it.
        if (com != nullptr && com->GetHasMirror()) {
            std::string echo(line.size(), '\0');
            std::int32_t got = 0;
            while (got < count) {
                const std::int32_t n = port->Read(echo.data() + got, count - got, kEchoTimeoutMs);
                if (n <= 0) break;
                got += n;
            }
            if (got < count)
                core::Raise(core::EDriverError(rtl::Format("Не удалось считать %d из %d байт зеркала", {count - got, count}), core::kDrvErrNoAnswer));
            for (std::int32_t i = 0; i < count; ++i) {
                // A differing byte means something else was on the line, and is raised with its
                // own code, apart from a missing echo.
                if (echo[i] != line[i])
                    core::Raise(core::EDriverError(
                        rtl::Format("Несовпадене зеркала -- коллизия на линии (передано: %.2x, принято: %.2x)",
                                    {int(static_cast<std::uint8_t>(line[i])), int(static_cast<std::uint8_t>(echo[i]))}),
                        core::kDrvErrCollision));
            }
        }
    } catch (...) {
        // RTS is dropped on failure too; left raised, it would keep our transmitter on the line
        // while the dispenser tries to answer.
        if (manual) {
            timing.BusyWaitMicros(kRtsMicros);
            com->ClrRTS();
        }
        throw;
    }
    if (manual) {
        timing.BusyWaitMicros(kRtsMicros);
        com->ClrRTS();
    }
}

// Silence before a pair is not an error: it ends the reading, and the caller compares the returned
// count with what it needs. A byte without its complement, or with a wrong one, raises. The first
// byte gets the longer wait for the dispenser to respond, later ones the short gap between bytes.
int TTokheimPumpController::ReadPairs(std::string& out, int count, std::int32_t firstTimeout)
{
    core::TComChannel* port = GetPort();
    out.clear();
    for (int i = 0; i < count; ++i) {
        std::uint8_t pair[2];
        if (port->Read(&pair[0], 1, i == 0 ? firstTimeout : InterByteTimeout) <= 0) break;
        if (port->Read(&pair[1], 1, InterByteTimeout) <= 0)
            core::Raise(core::EDriverError("Таймаут приема данных", core::kDrvErrNoAnswer));
        // The cast matters because ~ works on int: 0x90 must be followed by 0x6F, but uncast ~0x90
        // is a negative number that equals no byte.
        if (static_cast<std::uint8_t>(~pair[0]) != pair[1])
            core::Raise(core::EDriverError("Неправильный инверсный байт", core::kDrvErrBadData));
        out += static_cast<char>(pair[0]);
    }
    return static_cast<int>(out.size());
}

// Returns exactly answerLength bytes or raises, so callers may index the answer without checking
// its size. Failed tries are traced; the last one is rethrown and ends the poll.
std::string TTokheimPumpController::Exchange(std::uint8_t nibble, std::uint8_t command, const std::string& data, int answerLength)
{
    const std::string line = Command(nibble, Address() - 1, command, data);
    std::string answer;
    for (int attempt = 1;; ++attempt) {
        try {
            // Drops late bytes of an earlier answer, which would otherwise be taken for the reply
            // to this command. It has to come before Send.
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) com->PurgeComm();
            Send(line);
            if (ReadPairs(answer, answerLength, ReplyTimeout) < answerLength)
                core::Raise(core::EDriverError(rtl::Format("Не получен ответ на команду %.2x", {int(command)}), core::kDrvErrNoAnswer));
            return answer;
        } catch (const core::EDriverError& e) {
            Trace(e.what());
            if (attempt >= Retries) throw;
        }
    }
}

// Makes a single try, unlike Exchange: a lost status byte counts at once as a failed poll, and the
// next poll asks again.
std::uint8_t TTokheimPumpController::ReadStatusByte()
{
    if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) com->PurgeComm();
    Send(Command(kNibbleDispenser, Address() - 1, kCmdStatusByte));
    std::string answer;
    if (ReadPairs(answer, 1, ReplyTimeout) < 1)
        core::Raise(core::EDriverError("Нет ответа на запрос статуса", core::kDrvErrNoAnswer));
    return static_cast<std::uint8_t>(answer[0]);
}

void TTokheimPumpController::Initialise()
{
    const std::string line = Command(kNibbleDispenser, Address() - 1, kCmdIdent);
    // PollDevice holds the port throughout. With the default times a silent dispenser costs five
    // waits of 300 ms and four pauses of 1500 ms, about 7.5 s.
    for (int attempt = 1; attempt <= kInitAttempts; ++attempt) {
        try {
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) com->PurgeComm();
            Send(line);
            std::string answer;
            // The length of this answer is not fixed: up to 256 bytes are accepted until the line
            // falls silent, and one good pair is enough.
            if (ReadPairs(answer, 256, InitAnswerTimeout) > 0) {
                LineId = static_cast<std::uint8_t>(answer[0]);
                Trace(rtl::Format(">> init(%.2x)", {int(LineId)}));
                // The flag is shared, so the other nozzles of the address skip initialisation.
                // LinkRestored runs for this controller alone; one still in psNoLink leaves it
                // through GoIdle in Cycle.
                Record->Initialized = true;
                Record->Failures = 0;
                LinkRestored();
                return;
            }
        } catch (const core::EDriverError& e) {
            Trace(e.what());
        }
        if (attempt < kInitAttempts) CurrentLineTiming().SleepMs(kInitPauseMs);
    }
    core::Raise(core::EDriverError("Не пришел ответ на инициализацию ТРК", core::kDrvErrNoAnswer));
}

// ---- Poll ----

void TTokheimPumpController::PollDevice()
{
    // A change made between polls is traced with "<-", one made by the poll itself with "->" at
    // the end.
    if (State != LoggedState) {
        Trace(rtl::Format("<- %s", {std::string(PumpStateName(State))}));
        LoggedState = State;
    }
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        Trace(e.what());
        // The count belongs to the address: with three nozzles polled in turn, five failures can
        // come within two rounds.
        const int failures = ++Record->Failures;
        if (failures == kReopenAtFailures) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                // A failed reopen is only traced, so the link-lost check below still runs.
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    Trace(std::string("reopen: ") + r.what());
                }
            }
        }
        if (failures > kLinkLostAboveFailures) {
            LastStatus = 0xFF;
            Record->Initialized = false;
            LinkLost();
        }
    } catch (...) {
        // Other exceptions are not counted; they go on to the caller, but the port is released
        // first.
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
    if (State != LoggedState) {
        Trace(rtl::Format("-> %s", {std::string(PumpStateName(State))}));
        LoggedState = State;
    }
}

void TTokheimPumpController::GoIdle()
{
    SetState(ProductInput ? psInputProduct : psIdle);
}

void TTokheimPumpController::ReadVolume()
{
    const std::string a = Exchange(kNibbleDispenser, kCmdStatus, {}, kStatusAnswerLength);
    std::int64_t v = 0;
    // The volume is three BCD bytes, lowest pair first, behind two bytes of price and three of
    // money, in units of 10 ml. Bytes 34 12 00 read as 1234 and give 12340 ml.
    if (!FromBcd(reinterpret_cast<const std::uint8_t*>(a.data()) + 5, 3, v))
        core::Raise(core::EDriverError("Приняты некорректные данные", core::kDrvErrBadData));
    Dispensed = static_cast<std::int32_t>(v * 10);
    Trace(rtl::Format(">> out(%d)", {Dispensed}));
}

// Sends prices for the whole dispenser, not just for this nozzle: each position takes the price of
// the controller with that number, scaled by that controller's own multiplier, and kAbsentPrice if
// there is none. A position takes four bytes, so the data is 16 or 20 long. A price over four
// digits makes BcdHighFirst raise, which fails the poll.
void TTokheimPumpController::SendPrices()
{
    const int count = FivePrices ? 5 : 4;
    std::string data;
    std::string text;
    for (int k = 1; k <= count; ++k) {
        std::int64_t units = kAbsentPrice;
        for (auto* c : Record->Controllers) {
            if (c->Nozzle() == k) {
                units = c->PriceUnits(c->Price());
                break;
            }
        }
        data += BcdHighFirst(units, 2) + BcdHighFirst(kAbsentPrice, 2);
        text += rtl::Format(", %.2f, 99.99", {static_cast<double>(units) / 100});
    }
    Trace("<< sp's(" + text.substr(2) + ")");
    // The meaning of a command depends on the nibble: kCmdStop carries prices here, while Cycle
    // sends it with the dispenser nibble to stop a delivery.
    Exchange(kNibbleNozzle, kCmdStop, data, 1);
}

void TTokheimPumpController::SendPreset()
{
    const std::int64_t price = PriceUnits(Price());
    // Scaled and rounded as in PriceUnits, so that money and price reach the dispenser in the same
    // units.
    const std::int64_t money = rtl::RoundToInt64(static_cast<long double>(DoseAmount.Raw()) * PriceMultiplier * 100 / Currency::kScale,
                                                 rtl::Rounding::HalfAwayFromZero);
    const bool byVolume = !ByMoney || MoneyFromVolume;
    // The condition is the whole "byVolume || SendVolumeWithMoneyDose"; a money dose without
    // either option sends volume 0. A Dose of 25000 ml goes out as 2500.
    const std::int64_t volume = byVolume || SendVolumeWithMoneyDose ? Dose / 10 : 0;
    Trace(rtl::Format("<< %s(sfo: %d, %f, %f, %d)", {std::string(byVolume ? "psd" : "psc"), int(SlowFlowByte),
                                                    static_cast<double>(price) / 100, static_cast<double>(money) / 100, Dose}));
    std::string data;
    data += static_cast<char>(SlowFlowByte);
    data += Bcd(price, 2) + Bcd(money, 3) + Bcd(volume, 3);
    Exchange(kNibbleDispenser, kCmdPreset, data, 1);
}

// Chooses the final state from the last volume read. With a limited Dose of 20000, 19990 ends as
// stopped, 20000 to 20009 as complete, and 20010 sets OverflowVolume to 10 and brings Dispensed
// back to 20000. An overflow already in psOverflow is not put back to pending.
void TTokheimPumpController::Finish()
{
    if (!Limited) {
        SetState(psOutputComplete);
    } else if (Dispensed < Dose) {
        SetState(psStopped);
    } else if (Dispensed < Dose + 10) {
        SetState(psOutputComplete);
    } else {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        if (State != psOverflow) SetState(psPendingOverflow);
    }
}

void TTokheimPumpController::Cycle()
{
    // Nothing is sent for a nozzle in these states, so it neither initialises the dispenser nor
    // adds failures.
    if (State == psInactive || State == psDisabled) return;
    if (!Record->Initialized) {
        Initialise();
        return;
    }
    const std::uint8_t status = ReadStatusByte();
    int lifted = 0;
    if (status & kStNozzleUp) {
        lifted = static_cast<std::uint8_t>(Exchange(kNibbleNozzle, kCmdStatus, {}, 1)[0]);
        // The release is sent by whichever controller of the address polls first after the change;
        // the others then find the new number in the record.
        if (Record->LiftedNozzle != 0 && Record->LiftedNozzle != lifted) {
            Trace(rtl::Format(">> nu(%d)", {lifted}));
            Exchange(kNibbleNozzle, kCmdStatusByte, {}, 1);
        } else if (Record->LiftedNozzle == 0) {
            Trace(rtl::Format(">> nu(%d)", {lifted}));
        }
    } else if (Record->LiftedNozzle > 0) {
        Trace(rtl::Format(">> nd(%d)", {Record->LiftedNozzle}));
        Exchange(kNibbleNozzle, kCmdStatusByte, {}, 1);
    }
    // Stored after the exchanges above: if one raises, the old number stays and the next poll
    // tries the release again.
    Record->LiftedNozzle = lifted;

    if (status != LastStatus) {
        Trace(rtl::Format(":: %s: (%s, %s, %s, %s, %s)",
                          {Hex(status), std::string(status == kStRestarted ? "!ps" : "ps"),
                           (status & kStNozzleUp) ? rtl::Format("nz%d", {lifted}) : std::string("nz_"),
                           std::string((status & kStPresetBit) ? "pr1" : "pr0"),
                           std::string((status & kStDelivering) ? "mt1" : "mt0"),
                           std::string((status & kStStopped) ? "st1" : "st0")}));
        LastStatus = status;
    }

    const bool ownNozzle = Record->LiftedNozzle == Nozzle();
    // Must precede the nozzle test: 0x2F has the 0x80 bit clear and would pass for a hung-up
    // nozzle. The data is the price followed by two zeroed three-byte fields.
    if (status == kStRestarted) {
        const std::int64_t units = PriceUnits(Price());
        Trace(rtl::Format("<< sp(%.2f, 0000.00, 0000.00)", {static_cast<double>(units) / 100}));
        Exchange(kNibbleDispenser, kCmdSetPrice, Bcd(units, 2) + std::string(6, '\0'), 1);
    } else if (!(status & kStNozzleUp)) {
        switch (State) {
        case psOutput: case psStopping: case psPaused: case psPausing: case psResuming:
            // Something was delivered, so the final volume is read before the outcome is chosen.
            // With nothing delivered, a limited psPaused or psResuming keeps its state.
            if (Dispensed >= 1) {
                ReadVolume();
                Finish();
            } else if (!Limited) {
                SetState(psOutputComplete);
            } else if (State == psOutput || State == psStopping) {
                SetState(psStopped);
            } else if (State == psPausing) {
                SetState(psPaused);
            }
            break;
        case psNoLink: case psResetting: GoIdle(); break;
        default: break;
        }
    } else if (!(status & (kStPresetBit | kStDelivering | kStStopped))) {
        switch (State) {
        case psStarting: case psResuming:
            Dispensed = 0;
            // State stays as it is after the preset; psOutput comes when a later poll sees the
            // delivering bit. Until the status changes, each poll sends prices and preset again.
            if (ownNozzle) {
                SendPrices();
                Record->LiftedNozzle = static_cast<std::uint8_t>(Exchange(kNibbleNozzle, kCmdStatus, {}, 1)[0]);
                SendPreset();
            }
            break;
        case psStopping: case psPausing:
            if (!Limited) SetState(psOutputComplete);
            else SetState(State == psStopping ? psStopped : psPaused);
            break;
        case psNoLink: case psResetting: GoIdle(); break;
        default: break;
        }
    } else if (status & kStDelivering) {
        // Every nozzle of the address reads the same status: a delivery on
        // a neighbour's nozzle is the neighbour's, not one to stop.
        const bool neighbours = Record->LiftedNozzle != 0 && !ownNozzle;
        // Leaves before the nozzle position is updated as well.
        if (neighbours && !Delivering(State)) return;
        if (State == psStarting || State == psResuming) SetState(psOutput);
        if (Delivering(State)) ReadVolume();
        // The flow goes on only in psOutput and below Dose + 10: for 20000 ml the stop is sent
        // from 20010. In every other state reaching this point, psStopping and psPausing included,
        // the stop goes out at once. State is settled later, when the status shows the delivery
        // has ended.
        if (!(State == psOutput && Dispensed < Dose + 10)) {
            Trace("<< stp");
            Exchange(kNibbleDispenser, kCmdStop, {}, 1);
        }
    } else if (status & kStStopped) {
        if (Delivering(State)) {
            const bool pausing = State == psPausing;
            ReadVolume();
            if (!pausing) Finish();
            else SetState(Limited ? psPaused : psOutputComplete);
        } else if (State == psResuming) {
            Trace("<< rsm");
            Exchange(kNibbleDispenser, kCmdResume, {}, 1);
        } else if (State == psNoLink || State == psResetting) {
            GoIdle();
        }
    }

    if (Record->LiftedNozzle == Nozzle()) {
        switch (State) {
        case psStopped: case psOutputComplete: case psPendingOverflow: case psOverflow: NozzlePosition = nsMustDown; break;
        default:
            // Once set, nsMustDown holds until this nozzle is no longer the lifted one, even if
            // State moves on meanwhile.
            if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
        }
    } else {
        NozzlePosition = nsDown;
    }
}

void TTokheimPumpController::CounterRead()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    Trace("<< totals");
    // Set first, so an unsupported TotalsKind or a failed exchange leaves the counter marked
    // unavailable.
    CounterState = pcsUnavailable;
    try {
        std::string data;
        int answerLength = 0;
        int countBytes = 0;
        if (TotalsRequest(TotalsKind, Nozzle(), data, answerLength, countBytes)) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) com->PurgeComm();
            const std::string line = Command(kNibbleDispenser, Address() - 1, kCmdTotals) + Paired(data);
            port->WriteBuffer(line.data(), static_cast<std::int32_t>(line.size()), -1);
            std::string answer;
            const int got = ReadPairs(answer, answerLength, ReplyTimeout);
            std::int64_t count = 0;
            // A cut answer leaves the counter unread rather than reading
            // the digits that did come as a smaller count.
            if (!DecodeTotals(TotalsKind, reinterpret_cast<const std::uint8_t*>(answer.data()), got, count))
                core::Raise(core::EDriverError(rtl::Format("Получено %d из %d байт счетчика", {got, answerLength}), core::kDrvErrNoAnswer));
            // Multiplies before dividing to keep the digits: with ctm 0.01 the pair is 1 and 100,
            // and a count of 12345 becomes 123.
            Totaliser = count * CounterMultiplier / CounterDivisor;
            CounterState = pcsReady;
            Trace(rtl::Format(">> totals=%u", {Totaliser}));
        }
    } catch (const core::EDriverError& e) {
        // A failed counter reading is only traced; it does not add to the record's failures.
        Trace(e.what());
    }
    port->ReleaseAccess();
}

}  // namespace pumps::tokheim
