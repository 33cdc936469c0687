// The newer Tokheim dispensers' connection, fuelling point and controller;
// see the header.
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"

#include <map>
#include <mutex>

#include "core/base/convert/byte_dump.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::tokheim {

namespace {

// Turns a status poll of the dispenser into the state of one nozzle's controller and sends that
// controller's prices, presets and stops back. A poll runs from the controller's cycle to the
// fuelling point, which builds unpaired frames, and on to the connection, which pairs, sends,
// retries and checks them. Controllers on one port share a connection, and those on one address
// also share a fuelling point; both are found through registries that Setup fills under a lock.
// Setup must therefore have run before a poll. Line faults travel up as driver errors, and
// PollDevice turns a long run of them into a lost link.
constexpr const char* kLogTag = "TKH";
constexpr std::uint32_t kCapabilities = 0x21D;
// This bit is not part of 0x21D above; Setup adds it when a totals kind is configured.
constexpr std::uint32_t kCapTotals = 0x20;
constexpr std::int64_t kRtsRiseMicros = 3000;
constexpr std::int64_t kRtsDropMicros = 1500;
// Counts exchanges whose attempts are all used up, not single attempts. The test is for equality,
// so a run of failures reopens the port once, at the fifth.
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveFailures = 10;
// The largest number three BCD bytes can hold; SendPreset uses it both as "no limit" and as the
// cap of the money and volume fields.
constexpr std::int64_t kFillUpField = 999999;

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// The entries are weak: the controllers own the connection, and the registry only lets a later
// controller on the same port find it. Hold RegistryLock while using either map.
std::map<std::int32_t, std::weak_ptr<TTokheimPumpConnection>>& Connections()
{
    static std::map<std::int32_t, std::weak_ptr<TTokheimPumpConnection>> map;
    return map;
}

std::map<std::int32_t, std::weak_ptr<TTokheimFuellingPoint>>& FuellingPoints()
{
    static std::map<std::int32_t, std::weak_ptr<TTokheimFuellingPoint>> map;
    return map;
}

// The address is the zero-based one, shown in hex: the dispenser at address 1 logs as 00.
void Log(int address, const std::string& text, int level = core::kLogLevelLog)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%.2x: %s", {address, text}));
}

std::string Hex(const std::string& bytes)
{
    return core::BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2, true);
}

// The figures of the log lines: a price in hundredths, money in
// hundredths, a volume field in the line's volume units.
std::string PriceText(std::int64_t units)
{
    return rtl::Format("%.2d.%.2d", {units / 100, units % 100});
}

std::string MoneyText(std::int64_t value)
{
    return rtl::Format("%.4d.%.2d", {value / 100, value % 100});
}

// At scale 1 the field counts millilitres, so 12345 reads 012.345; otherwise it counts 10 ml
// steps, so 1234 reads 0012.34.
std::string VolumeText(std::int64_t field, int scale)
{
    if (scale == 1) return rtl::Format("%.3d.%.3d", {field / 1000, field % 1000});
    return rtl::Format("%.4d.%.2d", {field / 100, field % 100});
}

// A gap this long between two answers of a line is worth a line of its own.
constexpr std::int64_t kSlowAnswerMs = 399;

bool InRange(std::uint8_t state, std::uint8_t low, std::uint8_t high)
{
    return state >= low && state <= high;
}

// psOutput, psStopping and psPaused .. psOverflow: a fuelling in hand.
bool Fuelling(std::uint8_t state)
{
    return state == psOutput || state == psStopping || InRange(state, psPaused, psOverflow);
}

// Reads a command nibble in hex and keeps its low four bits: "D" gives 13, "1C" gives 12. An
// absent or unreadable value keeps the fallback, while "0" is a real value and switches the
// command off.
int HexKey(const serial::TParametersString& params, const char* key, int fallback)
{
    const std::string v = params.GetParam(key);
    if (v.empty()) return fallback;
    try {
        return std::stoi(v, nullptr, 16) & 0x0F;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

// ---- Connection ----

void TTokheimPumpConnection::Send(const std::string& frame)
{
    const std::string line = Paired(frame);
    const int address = frame.empty() ? 0 : (static_cast<std::uint8_t>(frame[0]) & 0x0F);
    Log(address, ">> " + Hex(frame), core::kLogLevelFullLog);
    // Null for a channel that is not a serial port; purging, RTS and the echo check are then
    // skipped.
    auto* com = dynamic_cast<core::TComPort*>(Port);
    LineTiming& timing = CurrentLineTiming();
    const bool manual = com != nullptr && !Port->AutoRS485();
    const auto count = static_cast<std::int32_t>(line.size());
    // Drops bytes left from an earlier, late answer, which Receive would otherwise take as the
    // start of this one.
    if (com != nullptr) com->PurgeComm();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRiseMicros);
    }
    try {
        Port->WriteBuffer(line.data(), count, -1);
        // On a line that echoes, the sent bytes come back first. They must be read off here or
        // Receive would take them for the answer; an echo that differs means something else was
        // transmitting.
        if (com != nullptr && com->GetHasMirror()) {
            std::string echo(line.size(), '\0');
            std::int32_t got = 0;
            // A read may return only part of the echo, so it is collected until complete or until
            // a read brings nothing.
            while (got < count) {
                const std::int32_t n = Port->Read(echo.data() + got, count - got, -1);
                if (n <= 0) break;
                got += n;
            }
            if (got == 0) core::Raise(core::EDriverError("Нет ответа зеркала", core::kDrvErrNoAnswer));
            if (got < count)
                core::Raise(core::EDriverError(rtl::Format("Считано %d байт зеркала из %d", {got, count}), core::kDrvErrNoAnswer));
            if (echo != line) core::Raise(core::EDriverError("Коллизия на линии", core::kDrvErrCollision));
        }
    } catch (...) {
        // RTS must drop on a failure too, otherwise the transmitter would go on holding the line
        // and no answer could come through.
        if (manual) {
            timing.BusyWaitMicros(kRtsDropMicros);
            com->ClrRTS();
        }
        throw;
    }
    if (manual) {
        timing.BusyWaitMicros(kRtsDropMicros);
        com->ClrRTS();
    }
    // Measured from the last good answer on this line, whichever address gave it, to the end of
    // this send.
    if (LastReceiveTick != 0 && SlowAnswerLog) {
        const std::int64_t elapsed = timing.TickMs() - LastReceiveTick;
        if (elapsed > kSlowAnswerMs) Log(address, rtl::Format("!sdi=%d", {elapsed}), core::kLogLevelDefault);
    }
}

std::string TTokheimPumpConnection::Receive(int address, int count)
{
    std::string raw;
    // Each byte travels as a pair, so a nine-byte status is 18 line bytes. The first may take the
    // whole reply timeout, the following ones only the short gap; reading stops at the exact count
    // without waiting for silence.
    for (int i = 0; i < count * 2; ++i) {
        char b = 0;
        if (Port->Read(&b, 1, i == 0 ? ReplyTimeout : InterByteTimeout) <= 0) break;
        raw += b;
    }
    if (raw.empty()) core::Raise(core::EDriverError("Нет ответа от ТРК", core::kDrvErrNoAnswer));
    // A cut answer carries the same error code as silence; only broken pairs count as bad data.
    // Exchange retries all of these alike.
    if (static_cast<int>(raw.size()) < count * 2)
        core::Raise(core::EDriverError(rtl::Format("Получено %d из %d байт", {int(raw.size()), count * 2}), core::kDrvErrNoAnswer));
    std::string plain;
    if (Unpair(reinterpret_cast<const std::uint8_t*>(raw.data()), static_cast<int>(raw.size()), plain) != PairFault::None)
        core::Raise(core::EDriverError("Приняты некорректные данные", core::kDrvErrBadData));
    Log(address, "<< " + Hex(plain), core::kLogLevelFullLog);
    // 0 means "no answer yet": a tick count of 0 itself is taken as 1.
    LastReceiveTick = std::max<std::int64_t>(1, CurrentLineTiming().TickMs());
    return plain;
}

std::string TTokheimPumpConnection::Exchange(const std::string& frame, int answerLength)
{
    const int address = frame.empty() ? 0 : (static_cast<std::uint8_t>(frame[0]) & 0x0F);
    // The port stays held over the retries as well, so no other exchange can slip between a
    // request and its answer. Both ways out of this method release it.
    Port->AcquireAccess(true);
    try {
        for (int attempt = 1;; ++attempt) {
            try {
                Send(frame);
                std::string answer = Receive(address, answerLength);
                // The count belongs to the whole line: an answer from any address on it clears the
                // run of failures.
                Failures = 0;
                Port->ReleaseAccess();
                return answer;
            } catch (const core::EDriverError& e) {
                Log(address, rtl::Format("[%d] %s", {attempt, std::string(e.what())}));
                // With Retries at 3, the first two faults are logged and the frame is sent again;
                // the third counts as one failure and goes to the caller.
                if (attempt >= Retries) {
                    if (++Failures == kReopenAtFailures) {
                        if (auto* com = dynamic_cast<core::TComPort*>(Port)) {
                            // A failed reopen is only logged, so the caller still receives the
                            // line error that led to it.
                            try {
                                com->Reopen();
                            } catch (const std::exception& r) {
                                Log(address, std::string("reopen: ") + r.what());
                            }
                        }
                    }
                    throw;
                }
            }
        }
    } catch (...) {
        Port->ReleaseAccess();
        throw;
    }
}

// ---- Fuelling point ----

std::string TTokheimFuellingPoint::Main(std::uint8_t command, const std::string& data) const
{
    std::string frame;
    frame += static_cast<char>(HeadByte(kNibbleDispenser, Address));
    frame += static_cast<char>(command);
    return frame + data;
}

std::string TTokheimFuellingPoint::Aux(std::uint8_t nibble, std::uint8_t command, const std::string& data) const
{
    std::string frame;
    frame += static_cast<char>(HeadByte(nibble, Address));
    frame += static_cast<char>(command);
    return frame + data;
}

// The fields change only after the whole answer has decoded, so a bad one leaves the previous
// reading intact.
void TTokheimFuellingPoint::ReadStatus()
{
    const std::string a = Connection->Exchange(Main(kCmdStatus), kStatusAnswerLength);
    TStatusAnswer s;
    if (!DecodeStatusAnswer(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), s))
        core::Raise(core::EDriverError("Приняты некорректные данные", core::kDrvErrBadData));
    PriceRead = s.price;
    MoneyRead = s.money;
    VolumeRead = s.volume;
    Status = s.status;
}

void TTokheimFuellingPoint::AskLiftedNozzle()
{
    // Without a nozzle command the dispenser cannot say which nozzle is up, so the configured one
    // is assumed. Poll calls this only when the status byte has its top bit set.
    if (NozzleNibble == 0) {
        LiftedNozzle = OwnNozzle;
        return;
    }
    LiftedNozzle = static_cast<std::uint8_t>(Connection->Exchange(Aux(NozzleNibble, kCmdStatus), 1)[0]);
}

void TTokheimFuellingPoint::SendPrices()
{
    if (PriceNibble == 0) return;
    std::string data;
    std::string text;
    for (int n = 1; n <= PriceCount; ++n) {
        // Prices are kept for nozzles 1 to 4 only; a longer list configured with xc is filled up
        // with zeros.
        const std::int64_t units = n <= 4 ? NozzlePrices[n] : 0;
        const std::string p = BcdHighFirst(units, 2);
        data += p;
        // With repetition 45.67 goes out as 45 67 45 67, so four nozzles take 16 data bytes; three
        // nozzles without it take 6.
        if (PriceRepeat) data += p;
        text += (n > 1 ? ", " : "") + PriceText(units);
    }
    Log(Address, "-> prc(" + text + ")");
    Connection->Exchange(Aux(PriceNibble, kCmdStop, data), 1);
}

void TTokheimFuellingPoint::SetPrice(std::int64_t price, std::int64_t money, std::int64_t volume)
{
    Log(Address, rtl::Format("-> sst(%s, %s, %s)", {PriceText(price), MoneyText(money), VolumeText(volume, VolumeScale)}));
    // Eight data bytes, least significant first: a price of 45.67 goes out as 67 45.
    Connection->Exchange(Main(kCmdSetPrice, Bcd(price, 2) + Bcd(money, 3) + Bcd(volume, 3)), 1);
}

void TTokheimFuellingPoint::Preset(std::int64_t price, std::int64_t money, std::int64_t volume, int nozzle)
{
    Log(Address, rtl::Format("-> pst(sfo: %d, %s, %s, %s)",
                             {SlowFlowByte, PriceText(price), MoneyText(money), VolumeText(volume, VolumeScale)}));
    std::string data(1, static_cast<char>(SlowFlowByte));
    data += Bcd(price, 2) + Bcd(money, 3) + Bcd(volume, 3);
    const std::string a = Connection->Exchange(Main(kCmdPreset, data), 1);
    Status = static_cast<std::uint8_t>(a[0]);
    // Recorded only after the dispenser has answered, so that the next SendPrices repeats the
    // price this preset used.
    if (nozzle >= 1 && nozzle <= 4) NozzlePrices[nozzle] = price;
}

void TTokheimFuellingPoint::Stop()
{
    Log(Address, "-> stp");
    Connection->Exchange(Main(kCmdStop), 1);
}

void TTokheimFuellingPoint::Resume()
{
    // This line has always shown the address in decimal.
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%.2d: -> rsm", {Address}));
    Status = static_cast<std::uint8_t>(Connection->Exchange(Main(kCmdResume), 1)[0]);
}

void TTokheimFuellingPoint::SelectNozzle(int nozzle)
{
    Log(Address, rtl::Format("-> snz(%d)", {nozzle}));
    std::string data;
    data += '\x01';
    // The wire counts nozzles from 0. Cycle passes 9, sent as 01 08, to undo a selection, and
    // SelectedNozzle then becomes 0.
    data += static_cast<char>(nozzle - 1);
    Status = static_cast<std::uint8_t>(Connection->Exchange(Main(kCmdSelectNozzle, data), 1)[0]);
    SelectedNozzle = nozzle > 8 ? 0 : nozzle;
}

void TTokheimFuellingPoint::AskId()
{
    Log(Address, "ID?");
    const int id = static_cast<std::uint8_t>(Connection->Exchange(Main(kCmdIdent), 1)[0]);
    // -1 means not yet known. The answer is one unsigned byte, so it can never be mistaken for
    // that, and the first one is kept.
    if (Id == -1) {
        Id = id;
        Log(Address, rtl::Format("ID=%.2x", {Id}));
    }
}

void TTokheimFuellingPoint::TraceStatusChange()
{
    if (Status != LoggedStatus || LiftedNozzle != LoggedNozzle) Log(Address, rtl::Format("[%.2x.%d]", {Status, LiftedNozzle}));
    if (VolumeRead != LoggedVolume && TraceStatus)
        Log(Address, rtl::Format("[%.2x.%d: %s, %s]", {Status, LiftedNozzle, VolumeText(VolumeRead, VolumeScale), MoneyText(MoneyRead)}));
    LoggedStatus = Status;
    LoggedVolume = VolumeRead;
    LoggedNozzle = LiftedNozzle;
}

// Reads the status and brings nozzle, prices and StatusClass up to date. False means the dispenser
// reported a restart: it was sent zero price and dose, and StatusClass still holds its old value,
// so the caller must not act on it.
bool TTokheimFuellingPoint::Poll()
{
    if (Id == -1) {
        try {
            AskId();
        } catch (const core::EDriverError&) {
            // Asked again below, where its failure counts.
        }
    }
    ReadStatus();
    // Qualified because the member StatusClass hides the function of that name.
    const int cls = pumps::tokheim::StatusClass(static_cast<std::uint8_t>(Status));
    if (cls == 1) {
        TraceStatusChange();
        SetPrice(0, 0, 0);
        return false;
    }
    if (Id == -1) AskId();
    if (!PricesSent && cls == 2) {
        SendPrices();
        // Set only after the exchange succeeded, so a failed price command is tried again at the
        // next idle poll.
        PricesSent = true;
    }
    if (Status & 0x80) {
        AskLiftedNozzle();
    } else if (LiftedNozzle > 0) {
        // Cleared before the exchange, so the release is requested once per hung-up nozzle, even
        // if that exchange fails.
        LiftedNozzle = 0;
        if (!SkipNozzleRelease && ReleaseNibble != 0) Connection->Exchange(Aux(ReleaseNibble, kCmdStatusByte), 1);
    }
    TraceStatusChange();
    // A delivery that has just ended may still add volume, so class 5 holds the end back until two
    // polls read the same volume. Class 4 at 1998, then class 7 at 2000 gives 5; 2003 gives 5
    // again; a second 2003 gives 7, and only then does Cycle finish the fuelling.
    if (StatusClass == 4 && (cls == 6 || cls == 7 || cls == 8)) {
        StatusClass = 5;
        RunDownVolume = VolumeRead;
    } else if (StatusClass == 5 && VolumeRead != RunDownVolume) {
        RunDownVolume = VolumeRead;
    } else {
        StatusClass = cls;
    }
    return true;
}

// ---- Controller ----

TTokheimPremierPumpController::TTokheimPremierPumpController(TTokheimPumpDriver* driver)
    : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kCapabilities;
}

// The fuelling point was built with a bare pointer to the connection, so it is released first.
// Both must be released before the sweep, or this controller's own entries would not yet count as
// expired.
TTokheimPremierPumpController::~TTokheimPremierPumpController()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (FuellingPoint) std::erase(FuellingPoint->Controllers, this);
    FuellingPoint.reset();
    Connection.reset();
    std::erase_if(FuellingPoints(), [](const auto& e) { return e.second.expired(); });
    std::erase_if(Connections(), [](const auto& e) { return e.second.expired(); });
}

std::int64_t TTokheimPremierPumpController::Units(Currency value) const
{
    const long double hundredths = static_cast<long double>(value.Raw()) * PriceMultiplier * 100 / Currency::kScale;
    return rtl::RoundToInt64(hundredths, rtl::Rounding::HalfAwayFromZero);
}

// Reads the parameters and joins the shared connection and fuelling point. Order matters: the
// model keys set defaults first, and the single keys after them override.
void TTokheimPremierPumpController::Setup(const PumpControllerDesc& desc)
{
    const serial::TParametersString params(driver_->GetParamsText());
    std::string error;
    if (!CounterScale(params.GetParam("ctm", "1"), CounterMultiplier, CounterDivisor, error))
        core::Raise(core::EDriverError(error, core::kDrvErrBadData));
    // Millilitres per unit of the wire's volume field.
    VolumeScale = params.HasParam("ml") ? 1 : 10;
    SendPricesBeforePreset = !params.HasParam("nup");
    SelectNozzleFirst = params.HasParam("sn");
    ResumeAfterPreset = params.HasParam("fs");
    const bool spd = params.HasParam("spd");
    const bool s262 = params.HasParam("262");
    const bool usa = params.HasParam("usa");
    if (s262) {
        CheckPriceOnStart = true;
        SetPriceOnIdle = spd;
    }
    // These defaults yield to osp and hpp below. hpp works inverted: "0" turns NormalPriority on.
    DoseAsGiven = NormalPriority = s262 || spd || usa;
    if (params.HasParam("osp")) DoseAsGiven = params.GetParam("osp") != "0";
    if (params.HasParam("hpp")) NormalPriority = params.GetParam("hpp") == "0";
    if (params.HasParam("cp")) CheckPriceOnStart = params.GetParam("cp") != "0";
    if (params.HasParam("sp")) SetPriceOnIdle = params.GetParam("sp") != "0";
    StopTolerance = params.GetIntParam("ufd", 10);
    double pm = 1;
    if (params.HasParam("pm") && !ReadDecimal(params.GetParam("pm"), pm)) pm = 1;
    PriceMultiplier = pm;
    SendVolumeWithMoneyDose = params.HasParam("adc");
    MoneyFromVolume = params.HasParam("ad");
    // Kind 0 makes TotalsRequest refuse, so the counter then stays unavailable.
    const int totalsKind = params.HasParam("pc") ? params.GetIntParam("pc", 1) : 0;
    if (totalsKind > 0) Capabilities |= kCapTotals;

    // The command set: nx or spd over cx over dx, then the single keys.
    std::uint8_t nozzleNibble = 0xC;
    std::uint8_t releaseNibble = 0xC;
    std::uint8_t priceNibble = 0xC;
    int priceCount = 4;
    bool priceRepeat = true;
    if (params.HasParam("nx") || spd) {
        // A nibble of 0 means the command is never sent.
        nozzleNibble = releaseNibble = priceNibble = 0;
    } else if (params.HasParam("dx") && !params.HasParam("cx")) {
        nozzleNibble = releaseNibble = priceNibble = 0xD;
        priceCount = 3;
        priceRepeat = false;
    }
    nozzleNibble = static_cast<std::uint8_t>(HexKey(params, "x1", nozzleNibble));
    releaseNibble = static_cast<std::uint8_t>(HexKey(params, "x2", releaseNibble));
    // x3 also brings the price layout belonging to C or D; another nibble keeps the layout chosen
    // above. So nx with x3=D leaves the nozzle and release commands off but sends three prices,
    // each once.
    if (params.HasParam("x3")) {
        priceNibble = static_cast<std::uint8_t>(HexKey(params, "x3", priceNibble));
        if (priceNibble == 0xC) {
            priceCount = 4;
            priceRepeat = true;
        } else if (priceNibble == 0xD) {
            priceCount = 3;
            priceRepeat = false;
        }
    }
    if (params.HasParam("xc")) priceCount = std::clamp(params.GetIntParam("xc", 4), 0, 64);
    if (params.HasParam("xr")) priceRepeat = params.GetParam("xr") != "0";

    // Held to the end, so that two controllers being set up together cannot each create a
    // connection for the same port.
    std::lock_guard<std::mutex> guard(RegistryLock());
    core::TComChannel* port = GetPort();
    auto& connectionSlot = Connections()[MakePortAddressKey(port, 0)];
    Connection = connectionSlot.lock();
    if (!Connection) {
        Connection = std::make_shared<TTokheimPumpConnection>(port);
        connectionSlot = Connection;
    }
    // These settings belong to the shared connection, so the controller set up last decides them
    // for the whole line.
    Connection->Retries = std::max(1, params.GetIntParam("rc", 3));
    Connection->ReplyTimeout = params.GetIntParam("rt", 100);
    Connection->InterByteTimeout = params.GetIntParam("bt", 15);
    Connection->SlowAnswerLog = params.GetParam("lsd") != "0";
    if (auto* com = dynamic_cast<core::TComPort*>(port)) com->SetHasMirror(params.HasParam("hm"));
    auto& pointSlot = FuellingPoints()[MakePortAddressKey(port, desc.address - 1)];
    FuellingPoint = pointSlot.lock();
    if (!FuellingPoint) {
        FuellingPoint = std::make_shared<TTokheimFuellingPoint>(Connection.get(), desc.address - 1);
        pointSlot = FuellingPoint;
    }
    TTokheimFuellingPoint& fp = *FuellingPoint;
    fp.Controllers.push_back(this);
    // The guard keeps the index within the stored prices; other nozzle numbers have none.
    if (Nozzle() >= 1 && Nozzle() <= 4) fp.NozzlePrices[Nozzle()] = Units(Price());
    fp.VolumeScale = VolumeScale;
    // Whole division: 500 gives 10, and so does 520.
    fp.SlowFlowByte = std::clamp(params.GetIntParam("sfo", 500) / 50, 0, 0x99);
    // When nozzles are selected by command, Cycle undoes the selection at idle and no release is
    // sent.
    fp.SkipNozzleRelease = SelectNozzleFirst;
    fp.OwnNozzle = Nozzle();
    fp.TraceStatus = params.HasParam("lci");
    fp.TotalsKind = totalsKind;
    fp.NozzleNibble = nozzleNibble;
    fp.ReleaseNibble = releaseNibble;
    fp.PriceNibble = priceNibble;
    fp.PriceCount = priceCount;
    fp.PriceRepeat = priceRepeat;
}

std::int32_t TTokheimPremierPumpController::GetLiftedNozzle()
{
    return FuellingPoint ? FuellingPoint->LiftedNozzle : 0;
}

// Reads the fuelling point without a null check, unlike GetLiftedNozzle, so Setup must have run.
bool TTokheimPremierPumpController::OwnLifted() const
{
    return FuellingPoint->LiftedNozzle == Nozzle();
}

void TTokheimPremierPumpController::DoSetPrice()
{
    Currency price;
    {
        auto s = Shared();
        price = s->NewPrice;
    }
    Log(Address() - 1, rtl::Format("< %f$/L", {price.ToDouble()}));
    TPumpControllerLocal::DoSetPrice();
    // With SetPriceOnIdle the new price is still owed to the dispenser, and Cycle sends it at the
    // next idle status.
    PriceSent = !SetPriceOnIdle;
    if (FuellingPoint && Nozzle() >= 1 && Nozzle() <= 4) FuellingPoint->NozzlePrices[Nozzle()] = Units(Price());
}

void TTokheimPremierPumpController::GoIdle()
{
    SetState(ProductInput ? psInputProduct : psIdle);
    // Until the next delivery is seen, UpdateVolume then ignores the volume still on the display.
    DeliverySeen = false;
}

void TTokheimPremierPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    // "<" marks changes made since the last poll, ">" those this poll made.
    LogChanges('<');
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        // Up to ten failed exchanges in a row leave the state alone, so short disturbances do not
        // end a fuelling.
        if (Connection->Failures > kLinkLostAboveFailures) LinkLost();
        Log(Address() - 1, e.what());
    }
    LogChanges('>');
}

void TTokheimPremierPumpController::LogChanges(char direction)
{
    try {
        std::string text;
        if (State != loggedState_) {
            text = std::string(PumpStateName(State)) + " ";
            switch (State) {
            case psStarting:
                if (!Limited) text += "(~~~) ";
                else if (ByMoney) text += rtl::Format("(%f$) ", {DoseAmount.ToDouble()});
                else text += rtl::Format("(%fL) ", {Dose / 1000.0});
                break;
            case psStopped:
            case psOutputComplete: text += rtl::Format("(%f) ", {Dispensed / 1000.0}); break;
            case psPendingOverflow:
            case psOverflow: text += rtl::Format("!%f! ", {OverflowVolume / 1000.0}); break;
            default: break;
            }
            loggedState_ = State;
        }
        if (NozzlePosition != loggedNozzleState_) {
            text += std::string(NozzleStateName(NozzlePosition)) + " ";
            loggedNozzleState_ = NozzlePosition;
        }
        if (OverflowVolume != loggedOverflow_) {
            text += rtl::Format("!%f! ", {OverflowVolume / 1000.0});
            loggedOverflow_ = OverflowVolume;
        }
        if (!text.empty()) Log(Address() - 1, std::string(1, direction) + text);
    } catch (const std::exception&) {
        // The log must never end a poll.
    }
}

void TTokheimPremierPumpController::Cycle()
{
    TTokheimFuellingPoint& fp = *FuellingPoint;
    if (!fp.Poll()) return;
    LinkRestored();
    const int cls = fp.StatusClass;
    // The price goes out without a dose, either because the display differs from the price about
    // to be sold at or because a new price is still owed. The status is read again so that
    // PriceRead is fresh.
    if (cls == 2 && ((CheckPriceOnStart && State == psStarting && OwnLifted() && fp.PriceRead != Units(Price())) ||
                     (SetPriceOnIdle && !PriceSent))) {
        fp.SetPrice(Units(Price()), 0, 0);
        fp.ReadStatus();
        PriceSent = true;
    }
    if (cls == 3 || cls == 4) {
        DeliverySeen = true;
        DeliveryFinished = false;
    }
    switch (cls) {
    case 2:
        if (State == psNoLink || State == psResetting) GoIdle();
        else if (State == psStarting && OwnLifted()) SendPreset();
        else if (Fuelling(State)) Finish(cls);
        else if (SelectNozzleFirst && fp.SelectedNozzle > 0) fp.SelectNozzle(9);
        break;
    case 3:
    case 4:
        // The status is the address's: a delivery on a neighbour's nozzle
        // is the neighbour's, not one to stop.
        if (fp.LiftedNozzle != 0 && !OwnLifted() && !Fuelling(State)) break;
        if (Fuelling(State)) {
            // Must come before the state test below: an overflow found here moves the state to
            // psPendingOverflow, and the dispenser is then stopped in this same cycle.
            UpdateVolume();
            CheckOverflow();
        }
        if (State == psOutput || State == psStarting || State == psResuming) SetState(psOutput);
        else fp.Stop();
        break;
    case 6:
    case 7:
    case 8:
        if (State == psNoLink || State == psResetting) GoIdle();
        else if (Fuelling(State)) Finish(cls);
        break;
    default:
        break;
    }
    // Comes after the switch because the position depends on the state just set.
    if (OwnLifted()) {
        std::uint8_t position = nsUp;
        if (cls == 3 || cls == 4 || cls == 6) {
            if (!(State == psOutput || State == psStarting || InRange(State, psPaused, psResuming))) position = nsMustDown;
        } else if (cls == 7 || cls == 8) {
            position = nsMustDown;
            if (State == psOutputComplete) SubState = 3;
        }
        NozzlePosition = position;
    } else {
        NozzlePosition = nsDown;
    }
}

void TTokheimPremierPumpController::SendPreset()
{
    TTokheimFuellingPoint& fp = *FuellingPoint;
    if (SendPricesBeforePreset) {
        fp.SendPrices();
        fp.ReadStatus();
        // Sending the prices takes time, so the nozzle is asked for again; the preset is dropped
        // if another one, or none, is up now.
        fp.AskLiftedNozzle();
    }
    if (!OwnLifted()) return;
    if (SelectNozzleFirst) {
        fp.SelectNozzle(Nozzle());
        fp.ReadStatus();
        if (!OwnLifted()) return;
    }
    const std::int64_t price = Units(Price());
    std::int64_t money = 0;
    std::int64_t volume = 0;
    if (!Limited && (Dose <= 0 || Dose >= kFillUpField)) {
        money = volume = kFillUpField;
    } else if (DoseAsGiven) {
        money = Units(DoseAmount);
        volume = Dose / VolumeScale;
    } else {
        volume = Dose / VolumeScale;
        if (!ByMoney || MoneyFromVolume) {
            // A price of 4567 and a dose of 10000 ml give 45670, that is 456.70.
            money = rtl::RoundToInt64(static_cast<long double>(price) * Dose / 1000, rtl::Rounding::HalfAwayFromZero);
        } else {
            money = Units(DoseAmount);
            // For a money dose the volume field is 0 unless adc asks for both.
            if (!SendVolumeWithMoneyDose) volume = 0;
        }
    }
    // Bcd raises an error for a number too long for its field, so money and volume are capped to
    // six digits here.
    fp.Preset(price, std::min(money, kFillUpField), std::min(volume, kFillUpField), Nozzle());
    if (ResumeAfterPreset) fp.Resume();
}

void TTokheimPremierPumpController::UpdateVolume()
{
    const bool overflowing = State == psPendingOverflow || State == psOverflow;
    // After the end has been handled the amount is frozen, so later polls cannot alter it; only an
    // overflow goes on being measured.
    if (DeliverySeen && !(DeliveryFinished && !overflowing))
        Dispensed = static_cast<std::int32_t>(VolumeMl(FuellingPoint->VolumeRead, VolumeScale));
}

// True when at least 10 ml more than the dose came out. With a dose of 10000 and 10020 dispensed,
// OverflowVolume becomes 20 and Dispensed goes back to 10000. Call UpdateVolume first, since
// Dispensed may still be cut to the dose from the last call.
bool TTokheimPremierPumpController::CheckOverflow()
{
    const bool overflowing = State == psPendingOverflow || State == psOverflow;
    if ((!Limited && !overflowing) || Dispensed < Dose + 10) return false;
    OverflowVolume = Dispensed - Dose;
    Dispensed = Dose;
    if (State != psOverflow) SetState(psPendingOverflow);
    return true;
}

void TTokheimPremierPumpController::Finish(int cls)
{
    UpdateVolume();
    if (CheckOverflow()) {
        DeliveryFinished = true;
        return;
    }
    std::uint8_t next = psOutputComplete;
    if (Limited) {
        // With a dose of 10000 and a tolerance of 10, 9990 still counts as complete and 9980 as
        // stopped.
        if ((cls == 2 || cls == 7 || cls == 8) && Dispensed < Dose - StopTolerance) {
            // An interrupted delivery short of its dose is a pause only if one was asked for.
            // While resuming, the command is sent again and the state stays; in other states the
            // fuelling counts as stopped.
            next = psStopped;
        } else if (cls == 6 && Dispensed < Dose) {
            if (State == psPausing) next = psPaused;
            else if (State == psResuming) {
                FuellingPoint->Resume();
                next = State;
            } else if (State == psPaused) next = State;
            else next = psStopped;
        }
    }
    if (next != State) SetState(next);
    // Freezes Dispensed; Cycle lifts this when the delivery flows again, for instance after a
    // pause.
    DeliveryFinished = true;
}

void TTokheimPremierPumpController::CounterRead()
{
    const auto trace = [this](const std::string& text) {
        if (core::WillLog(core::kLogLevelLog))
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d%s", {Address() - 1, Nozzle(), text}));
    };
    trace(": -> T");
    // Set first, so that a refused kind or an error leaves the counter unavailable rather than
    // showing an old value as ready.
    CounterState = pcsUnavailable;
    try {
        std::string data;
        int answerLength = 0;
        int countBytes = 0;
        if (!TotalsRequest(FuellingPoint->TotalsKind, Nozzle(), data, answerLength, countBytes)) return;
        std::string frame;
        frame += static_cast<char>(HeadByte(kNibbleDispenser, Address() - 1));
        frame += static_cast<char>(kCmdTotals);
        const std::string a = Connection->Exchange(frame + data, answerLength);
        Log(Address() - 1, "->ctr " + Hex(a));
        std::int64_t count = 0;
        if (!DecodeTotals(FuellingPoint->TotalsKind, reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<int>(a.size()), count))
            core::Raise(core::EDriverError("Приняты некорректные данные", core::kDrvErrBadData));
        // Multiplied before dividing to keep the digits: a count of 12345 with 1 and 10 gives
        // 1234, the remainder dropped.
        Totaliser = count * CounterMultiplier / CounterDivisor;
        CounterState = pcsReady;
        trace(rtl::Format(" <- T=%u", {Totaliser}));
    } catch (const core::EDriverError& e) {
        trace(" <- T=" + std::string(e.what()));
    }
}

}  // namespace pumps::tokheim
