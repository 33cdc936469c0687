// The Tenzo weigher driver, connection and controller; see the header.
#include "devices/pumps/drivers/tenzo/tenzo_controller.h"

#include <cmath>
#include <list>
#include <mutex>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/valves/valve_units.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/format.h"
#include "platform/os/last_error.h"
#include "platform/rtl/text.h"

namespace pumps::tenzo {

namespace {

constexpr const char* kLogTag = "TNZ";
constexpr std::uint32_t kCapabilities = 0x413;
// Microseconds to hold after raising RTS before the first byte, and below after dropping it, when
// the driver switches the line direction itself.
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
// Compared for equality, so a run of failures reopens the port once, at its fifth error.
constexpr int kReopenAtErrors = 5;
// The link counts as lost from the eleventh error in a row.
constexpr int kLinkLostAboveErrors = 10;
constexpr std::uint8_t kValveUnitType = 3;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TTenzoWeigherDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

// With the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int64_t HalfEven(double v)
{
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// The valve outputs of every driver, by the port and channel texts; they
// live until the program ends.
struct ValveOutput {
    std::string portText;
    std::string channelText;
    // Declared before unit, which works through a raw pointer to this port: members are destroyed
    // in reverse order, so the unit goes first.
    std::unique_ptr<core::TComPort> port;
    std::unique_ptr<valves::TCCDDriver> unit;
};

std::mutex& ValvesLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold ValvesLock() while they use the list.
std::list<ValveOutput>& Valves()
{
    static std::list<ValveOutput> valves;
    return valves;
}

}  // namespace

const PumpDriverClass kTenzoWeigherDriverClass{"TTenzoWeigherDriver", &Create};

// Destroys the units that controllers point to through valveUnit_, so no controller with an
// attached valve may be polled afterwards.
void ReleaseTenzoValveOutputs()
{
    std::lock_guard<std::mutex> l(ValvesLock());
    Valves().clear();
}

// ---- Connection ----

TTenzoWeigherConnection::TTenzoWeigherConnection(core::TComChannel* port, std::string params, int address)
    : Address(address), port_(port), params_(std::move(params))
{
}

// Callers count on this not returning: the byte reader in Receive would otherwise store a byte
// that never came.
void TTenzoWeigherConnection::Fail(std::int32_t code, const std::string& message) const
{
    // The error is the scale's or the line's, not a system call's.
    os::SetLastError(0);
    RaiseException(code, message);
}

// Exchange adds the scale's own error code to kErrorAnswerBase, so a code above the base is worded
// as the scale's answer and the others by the base class.
std::string TTenzoWeigherConnection::StrError(std::int32_t code) const
{
    if (code > kErrorAnswerBase) return ErrorAnswerText(code);
    return TNirtDriver::StrError(code);
}

// Waits out the pause since the previous request, writes the frame and, on a line that mirrors,
// reads back the echo. A negative nextRequestMs_ skips the wait. The caller holds access to the
// port, as Exchange does.
void TTenzoWeigherConnection::Send(const Bytes& frame)
{
    LineTiming& timing = CurrentLineTiming();
    // At most the pause's own number of steps, so a clock that stands
    // still cannot hold the line.
    if (nextRequestMs_ >= 0)
        for (int i = 0; i <= PauseMs / 10 && timing.TickMs() < nextRequestMs_; ++i) timing.SleepMs(10);
    // Null for a channel that is not a COM port; such a channel gets neither RTS switching nor
    // echo reading.
    auto* com = dynamic_cast<core::TComPort*>(port_);
    // RTS is driven by hand only where the port does not switch the RS-485 direction itself.
    const bool manual = com != nullptr && !port_->AutoRS485();
    try {
        if (manual) {
            // The transmitter has to be on before the first byte, hence the wait between raising
            // RTS and writing.
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRiseMicros);
        }
        port_->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        Log(core::kLogLevelFullLog, rtl::Format("%.2x: %s %s", {Address, std::string(">>"), Hex(frame.data(), frame.size())}));
        // On a mirroring line our own bytes come back first. They have to be consumed here, or
        // Receive would take them for the start of the scale's answer.
        if (com != nullptr && com->GetHasMirror()) {
            Bytes echo(frame.size());
            std::int32_t got = 0;
            // The echo may arrive in pieces, so reading goes on until the frame is complete or a
            // read brings nothing. No echo, a short echo and a different echo raise separate
            // errors.
            while (got < static_cast<std::int32_t>(frame.size())) {
                const std::int32_t n = port_->Read(echo.data() + got, static_cast<std::int32_t>(frame.size()) - got, EchoMs);
                if (n <= 0) break;
                got += n;
            }
            if (got == 0) core::Raise(core::EDriverError(DriverName() + ": Нет ответа зеркала", core::kDrvErrNoAnswer));
            if (got < static_cast<std::int32_t>(frame.size()))
                core::Raise(core::EDriverError(rtl::Format("%s: Считано %d из %d байт зеркала", {DriverName(), got, static_cast<int>(frame.size())}),
                                               core::kDrvErrNoAnswer));
            if (echo != frame) Fail(core::kDrvErrBadData, "Несовпадение данных зеркала");
        }
    } catch (...) {
        // A failed send must release the line as well, or RTS would stay raised and our
        // transmitter would keep holding the bus. The pause is also started, so a retry is spaced
        // like any other request.
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        nextRequestMs_ = timing.TickMs() + PauseMs;
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    }
    // The pause runs from the end of sending, not from the answer. Sent at 1000 with PauseMs 120,
    // the next request waits until 1120; an answer that takes longer than that uses the pause up.
    nextRequestMs_ = timing.TickMs() + PauseMs;
}

// Reads one answer byte by byte, since its length is known only after the command byte. The first
// byte may take firstByteMs, the following ones ByteMs each and the CRC bytes CrcMs each. Throws
// on silence, a foreign address, a bad CRC or a frame that does not decode.
TTenzoAnswer TTenzoWeigherConnection::Receive(std::uint8_t requestCommand, std::int32_t firstByteMs)
{
    Bytes bytes;
    // Keeps each byte it gets, so the CRC check sees the whole frame and a failed read can still
    // log what had arrived.
    const auto read = [&](std::int32_t ms) {
        std::uint8_t b = 0;
        if (port_->Read(&b, 1, ms) != 1) Fail(core::kDrvErrNoAnswer, "");
        bytes.push_back(b);
        return b;
    };
    try {
        const std::uint8_t address = read(firstByteMs);
        if (address != Address) {
            // The rest of the foreign answer is read off until the line falls quiet for ByteMs, at
            // most kMaxFrame bytes, so that it does not end up at the head of the next answer.
            std::uint8_t junk = 0;
            for (int i = 0; i < kMaxFrame && port_->Read(&junk, 1, ByteMs) == 1; ++i) {
            }
            Fail(core::kDrvErrBadData, rtl::Format("Получен ответ с адреса %d", {static_cast<int>(address)}));
        }
        const std::uint8_t command = read(ByteMs);
        const int n = AnswerDataLength(command);
        // A negative length marks text that ends with a zero byte. The limit leaves room for the
        // two CRC bytes, and the zero stays in the data until ReadVersion strips it.
        if (n < 0) {
            // A missing byte ends the text; its CRC read then fails.
            while (static_cast<int>(bytes.size()) < kMaxFrame - 2) {
                std::uint8_t b = 0;
                if (port_->Read(&b, 1, ByteMs) != 1) break;
                bytes.push_back(b);
                if (b == 0) break;
            }
        } else {
            for (int i = 0; i < n; ++i) read(ByteMs);
        }
        read(CrcMs);
        read(CrcMs);
        TTenzoAnswer a;
        const TAnswerResult r = DecodeAnswer(bytes.data(), static_cast<int>(bytes.size()), static_cast<std::uint8_t>(Address), requestCommand, a);
        if (r == TAnswerResult::BadCrc) Fail(core::kDrvErrCrc, "");
        // Decoding failures other than a bad CRC are reported as no answer.
        if (r != TAnswerResult::Ok) Fail(core::kDrvErrNoAnswer, "");
        Log(core::kLogLevelFullLog, rtl::Format("%.2x: %s %s", {Address, std::string("<<"), Hex(bytes.data(), bytes.size())}));
        return a;
    } catch (...) {
        // Complete silence leaves no trace here; a partial or rejected frame is logged between
        // question marks.
        if (!bytes.empty()) Log(core::kLogLevelDefault, rtl::Format("%.2x: << ?%s?", {Address, Hex(bytes.data(), bytes.size())}));
        throw;
    }
}

// One request and its answer under exclusive access to the port, so other users of the channel
// cannot get in between. Access is released on each way out. The result is an answer to this very
// command; anything else throws.
TTenzoAnswer TTenzoWeigherConnection::Exchange(const Bytes& request)
{
    port_->AcquireAccess(true);
    try {
        Send(request);
        TTenzoAnswer a = Receive(request[1], FirstByteMs);
        if (a.error()) {
            // The first data byte is the scale's error code; an error answer without data gives
            // the bare base.
            const std::int32_t code = kErrorAnswerBase + (a.data.empty() ? 0 : a.data[0]);
            Fail(code, "");
        }
        if ((a.command & 0x7F) != request[1])
            Fail(core::kDrvErrBadData, rtl::Format("На запрос %.2xh получен ответ %.2xh", {static_cast<int>(request[1]), static_cast<int>(a.command)}));
        // Reset only after a matching answer, so ErrorCount is the number of failures in a row.
        ErrorCount = 0;
        port_->ReleaseAccess();
        return a;
    } catch (const core::EDriverError&) {
        // An error answer from the scale counts too. The empty-log reply that ReadLogRecord
        // swallows raises the count by one until the next good exchange clears it.
        ++ErrorCount;
        port_->ReleaseAccess();
        throw;
    } catch (...) {
        port_->ReleaseAccess();
        throw;
    }
}

// ---- Master connection ----

TTenzoWeigherMasterConnection::TTenzoWeigherMasterConnection(core::TComChannel* port, std::string params, int address, double factor)
    : TTenzoWeigherConnection(port, std::move(params), address), Factor(factor)
{
}

// Logs a status only when it differs from the last one, or on the first read. Status is replaced
// after the comparison, and a failed exchange leaves the old one in place.
void TTenzoWeigherMasterConnection::QueryStatus()
{
    const TTenzoAnswer a = Exchange(EncodeRequest(static_cast<std::uint8_t>(Address), kCmdStatus));
    TStatusRecord s;
    ReadStatus(a.data, s);
    if (!statusSeen_ || !(s == Status)) {
        Log(core::kLogLevelLog, rtl::Format("%.2x: [s:%.2x, e:%.2x, v:%.2x]", {Address, static_cast<int>(s.s), static_cast<int>(s.e), static_cast<int>(s.v)}));
        if (!statusSeen_ || s.s != Status.s) Log(core::kLogLevelDefault, rtl::Format("%.2x: %s", {Address, StatusText(s.s)}));
        if (!statusSeen_ || s.e != Status.e) Log(core::kLogLevelDefault, rtl::Format("%.2x: %s", {Address, rtl::text::Upper(ErrorText(s.e))}));
    }
    Status = s;
    statusSeen_ = true;
}

void TTenzoWeigherMasterConnection::QueryScales()
{
    // A copy, because ReadScales overwrites Scales in place and the comparison below needs the old
    // values.
    const TScalesRecord previous = Scales;
    const TTenzoAnswer a = Exchange(EncodeRequest(static_cast<std::uint8_t>(Address), kCmdScales));
    ReadScales(a.data, Scales);
    if (!scalesSeen_ || !(previous == Scales))
        Log(core::kLogLevelLog, rtl::Format("%.2x: (unit: %.3d valid: %.1d stable: %.1d weight: %.5d gramms: %.5d abc: %.5d)",
                                            {Address, static_cast<int>(Scales.unit), Scales.valid ? 1 : 0, Scales.stable ? 1 : 0,
                                             static_cast<int>(Scales.weight), Scales.Grams(), static_cast<int>(Scales.abc)}));
    scalesSeen_ = true;
}

// Gross weight in grams times the dens factor: 12345 g at 0.5 is 6172.5 and gives 6172. The tare
// is still in it; UpdateVolume takes the starting quantity off.
std::int64_t TTenzoWeigherMasterConnection::Quantity() const
{
    return HalfEven(static_cast<double>(Scales.Grams()) * Factor);
}

// Reads the record at hand into LogResult without removing it. Returns false when the scale
// answers with an error code, which is taken as an empty log.
bool TTenzoWeigherMasterConnection::ReadLogRecord()
{
    TTenzoAnswer a;
    try {
        a = Exchange(LogReadRequest(static_cast<std::uint8_t>(Address)));
    } catch (const core::EDriverError& e) {
        // Codes up to the base come from the line rather than the scale. They must go on to the
        // caller, or a lost answer would pass for an empty log.
        if (e.ErrorCode() <= kErrorAnswerBase) throw;
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s Лога нет", {Address, std::string("<<")}));
        return false;
    }
    ++LogReads;
    const Bytes& d = a.data;
    ReadLogResult(d, LogResult);
    // The text below picks bytes as far as offset 22, so a shorter record is not printed.
    if (core::WillLog(core::kLogLevelLog) && d.size() >= 25) {
        // Two bytes, high byte first.
        const auto w = [&](size_t i) { return static_cast<int>(d[i] << 8 | d[i + 1]); };
        Log(core::kLogLevelLog,
            rtl::Format("%.2x: %s Лог:  [%.2d.%.2d.%.2d %.2d:%.2d oper: %d dosage: %d fulltare: %d rest: %d result: %d resultCode: %d "
                        "client: %d shift: %d volNo: %d uid: %d]",
                        {Address, std::string("<<"), static_cast<int>(d[2]), static_cast<int>(d[1]), static_cast<int>(d[0]),
                         static_cast<int>(d[3]), static_cast<int>(d[4]), static_cast<int>(d[5]), w(6), w(8), w(10), w(12),
                         static_cast<int>(d[13]), w(14), static_cast<int>(d[16]), w(21) << 16 | w(19), static_cast<int>(d[21])}));
    }
    return true;
}

// The 200 ms wait follows an accepted delete only; a failed exchange throws before it.
void TTenzoWeigherMasterConnection::DeleteLogRecord()
{
    Exchange(EncodeRequest(static_cast<std::uint8_t>(Address), kCmdDeleteLog));
    ++LogDeletes;
    CurrentLineTiming().SleepMs(200);
}

// Reads and deletes by turns until the scale reports no record. The delete is what moves the loop
// on, since reading leaves the record in place. LogResult ends up as that of the last record read,
// which FinalQuantity then uses.
bool TTenzoWeigherMasterConnection::DrainLog()
{
    bool any = false;
    while (ReadLogRecord()) {
        any = true;
        DeleteLogRecord();
    }
    return any;
}

// The logged result is in unit steps: 500 with a step of 10 and a factor of 1 gives 5000. The unit
// is that of the last weight read, so QueryScales must have run before.
std::int64_t TTenzoWeigherMasterConnection::FinalQuantity() const
{
    return HalfEven(static_cast<double>(LogResult * UnitStep(Scales.unit)) * Factor);
}

void TTenzoWeigherMasterConnection::SetPrice(std::int64_t priceMinor)
{
    Bytes request;
    // A price the request cannot carry is refused before anything goes out on the line.
    if (!PriceRequest(static_cast<std::uint8_t>(Address), priceMinor, request))
        Fail(core::kDrvErrBadData, "цена вне допустимых пределов");
    Log(core::kLogLevelLog, rtl::Format("%.2x: Цена = %d", {Address, priceMinor}));
    Exchange(request);
}

void TTenzoWeigherMasterConnection::ReadVersion()
{
    const TTenzoAnswer a = Exchange(EncodeRequest(static_cast<std::uint8_t>(Address), kCmdVersion));
    Version.assign(a.data.begin(), a.data.end());
    while (!Version.empty() && Version.back() == '\0') Version.pop_back();
    Log(core::kLogLevelDefault, rtl::Format("%.2x: Версия: %s", {Address, Version}));
}

// Status comes first on each poll, as the phase depends on it. Until Ready is set, the polls also
// read the version and empty the log of records left from earlier fillings.
void TTenzoWeigherMasterConnection::PollStep()
{
    QueryStatus();
    if (Status.e == 10) {
        // A full log: one record goes each poll until the scale has room.
        DeleteLogRecord();
        // The previous phase goes in along with the state, so the result may depend on both.
        PhaseNow = Phase(Status.s, PhaseNow);
        return;
    }
    PhaseNow = Phase(Status.s, PhaseNow);
    if (Ready) return;
    if (ReadsVersion && !VersionRead) {
        ReadVersion();
        // Set only after the read succeeded, so a failure is tried again on the next poll.
        VersionRead = true;
    }
    if (NoClear) {
        Ready = true;
    } else if (PhaseNow == 1) {
        // One record per idle poll keeps a poll short: with three old records Ready comes on the
        // fourth. NoClear skips this and leaves the log alone.
        if (ReadLogRecord()) DeleteLogRecord();
        else Ready = true;
    }
}

// ---- Driver ----

TTenzoWeigherDriver::TTenzoWeigherDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params) {}

TTenzoWeigherDriver::~TTenzoWeigherDriver() = default;

const PumpDriverClass& TTenzoWeigherDriver::Class() const
{
    return kTenzoWeigherDriverClass;
}

// Opens nothing when the channel is not a COM port.
void TTenzoWeigherDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(9600);
    com->SetDataBits(8);
    const std::string parity = GetParam("p", "");
    // Only the first letter counts, in lower case; a missing or unknown one means no parity.
    switch (parity.empty() ? 'n' : parity.front()) {
    case 'e': com->SetParity(core::kParityEven); break;
    case 'm': com->SetParity(core::kParityMark); break;
    case 'o': com->SetParity(core::kParityOdd); break;
    case 's': com->SetParity(core::kParitySpace); break;
    default: com->SetParity(core::kParityNone); break;
    }
    const std::string stop = GetParam("s", "");
    com->SetStopBits(stop == "2" ? core::kStopBitsTwo : (stop == "1.5" || stop == "1,5") ? core::kStopBitsOnePointFive : core::kStopBitsOne);
    // Applied after the defaults above, so a setting it makes replaces them.
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

// A dens value that is not a number stops the creation with an error, whereas an unreadable pt
// quietly falls back to 120 ms.
TPumpControllerLocal* TTenzoWeigherDriver::CreateController(const PumpControllerDesc& desc)
{
    double factor = 1;
    const std::string dens = GetParam("dens", "1");
    if (!rtl::TryStrToFloat(dens, factor))
        core::Raise(core::EDriverError(rtl::Format("Неправильный коэффициент dens: %s", {dens}), core::kDrvErrBadData));
    auto connection = std::make_unique<TTenzoWeigherMasterConnection>(Port(), GetParamsText(), desc.address, factor);
    connection->NoClear = HasParam("nclr");
    connection->ReadsVersion = !HasParam("nrv");
    std::int32_t pause = 120;
    // The result is tested because a failed conversion must not leave another value than 120.
    connection->PauseMs = rtl::TryStrToInt(GetParam("pt", "120"), pause) ? pause : 120;
    auto controller = std::make_unique<TTenzoWeigherController>(this, std::move(connection));
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    controller->SendsPrices = HasParam("sp");
    controller->UseFinalDose = !HasParam("nfd");
    // Ownership passes to the driver here; the pointer kept is for attaching the valve and for the
    // caller.
    auto* added = static_cast<TTenzoWeigherController*>(AddController(std::move(controller)));
    // A valve channel that fails to open does not undo the controller: AttachValve logs the
    // failure and leaves it without a valve.
    if (HasParam("vo")) added->AttachValve(GetParam("vocom", ""), GetParam("vochn", "4"), GetIntParam("vono", 1));
    return added;
}

// ---- Controller ----

TTenzoWeigherController::TTenzoWeigherController(TTenzoWeigherDriver* driver, std::unique_ptr<TTenzoWeigherMasterConnection> connection)
    : TPumpControllerLocal(driver), connection_(std::move(connection))
{
}

TTenzoWeigherController::~TTenzoWeigherController() = default;

std::int32_t TTenzoWeigherController::GetLiftedNozzle()
{
    return lifted_ ? 1 : 0;
}

// Controllers with the same port and channel texts share one unit; the texts are compared
// literally, so another spelling opens another output. The lock is held through the opening, so
// two controllers cannot both create the same one.
void TTenzoWeigherController::AttachValve(const std::string& portText, const std::string& channelText, int output)
{
    valveOutput_ = output;
    std::lock_guard<std::mutex> l(ValvesLock());
    for (auto& v : Valves()) {
        if (v.portText == portText && v.channelText == channelText) {
            valveUnit_ = v.unit.get();
            return;
        }
    }
    try {
        serial::TComPortParams p;
        if (!serial::ExtractComPortParams(portText, channelText, p)) core::Raise(rtl::Exception(p.ErrorText));
        // The unit gets a raw pointer to the port. Moving v into the list moves only the owning
        // pointer, so the port keeps its address and the unit stays usable.
        ValveOutput v{portText, channelText, serial::CreateComPort(portText, channelText), nullptr};
        v.unit = valves::TCCDDriver::CreateCCDDriver(kValveUnitType, v.port.get(), 1, "");
        if (!v.unit) core::Raise(rtl::Exception("нет драйвера блока"));
        v.unit->OpenPort(p.ComNumber);
        if (v.port->GetChannelNumber() > 3) CurrentLineTiming().SleepMs(300);
        Valves().push_back(std::move(v));
        valveUnit_ = Valves().back().unit.get();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("Ошибка открытия канала блокировки клапана: \"%s\"", {std::string(e.what())}));
        // Null makes Step skip the valve. Nothing was stored in the list, so the next controller
        // with these texts tries to open the output again.
        valveUnit_ = nullptr;
    }
}

// Writes only what differs from the last logged values, so steady polls add nothing to the log.
// The nozzle position is named only when it has changed.
void TTenzoWeigherController::LogChanges()
{
    const int a = Address();
    if (State != loggedState_ || NozzlePosition != loggedNozzle_) {
        std::string text(PumpStateName(State));
        // Drops the prefix, so psIdle is logged as Idle.
        if (text.rfind("ps", 0) == 0) text.erase(0, 2);
        if (NozzlePosition != loggedNozzle_) text += std::string(", ") + (NozzlePosition == nsUp ? "nsUp" : "nsDown");
        Log(core::kLogLevelDefault, rtl::Format("%.2x: %s", {a, text}));
        loggedState_ = State;
        loggedNozzle_ = NozzlePosition;
    }
    if (Dispensed != loggedVolume_) {
        Log(core::kLogLevelDefault, rtl::Format("%.2x: (%d)", {a, Dispensed}));
        loggedVolume_ = Dispensed;
    }
}

// Dispensed is the gain over StartQuantity and only grows here: from a start of 10000, a reading
// of 12000 gives 2000, and a later 11990 leaves it at 2000.
void TTenzoWeigherController::UpdateVolume()
{
    TTenzoWeigherMasterConnection& c = *connection_;
    const std::int64_t current = c.Quantity();
    // An invalid weight is ignored, and in phase 5 an unstable one too. The last test is a short
    // cut: the gain is below the current quantity once a positive start is taken off, so it could
    // not exceed Dispensed.
    if (!c.Scales.valid || (c.PhaseNow == 5 && !c.Scales.stable) || Dispensed >= current) return;
    // Zero means no start has been taken yet, so this weight becomes the start and the gain begins
    // at zero.
    if (StartQuantity == 0) StartQuantity = current;
    // The -1 left by a finished filling stops the counting until phase 2 takes a new start.
    if (StartQuantity <= 0) return;
    const std::int64_t gained = current - StartQuantity;
    if (gained >= 0 && gained > Dispensed) Dispensed = static_cast<std::int32_t>(gained);
}

// One poll: the scale is asked first, then the valve is set and the phase turned into a pump
// state. A failed exchange throws out of PollStep, so LinkRestored and the rest run only after the
// scale has answered.
void TTenzoWeigherController::Step()
{
    TTenzoWeigherMasterConnection& c = *connection_;
    c.PollStep();
    LinkRestored();
    if (valveUnit_ != nullptr) {
        // The valve follows the state left by the previous poll, as the switch below has not run
        // yet. A filling that ends in this poll therefore reaches the valve on the next one.
        // During output it is neither set nor polled.
        if ((State == psNoLink || State == psResetting || State == psIdle) && c.Ready) {
            valveUnit_->SetValve(valveOutput_, true);
            valveUnit_->Poll();
        } else if (State == psOutputComplete) {
            valveUnit_->SetValve(valveOutput_, false);
            valveUnit_->Poll();
        }
    }
    switch (c.PhaseNow) {
    case 1:
        if (State == psOutput || State == psStopping || State == psPausing) {
            // The log is emptied in any case unless NoClear is set. The logged result replaces the
            // weighed quantity only if a record was found and UseFinalDose is on; otherwise
            // Dispensed stays as UpdateVolume left it.
            const bool read = !c.NoClear && c.DrainLog();
            if (read && UseFinalDose) Dispensed = static_cast<std::int32_t>(c.FinalQuantity());
            SetState(psOutputComplete);
            StartQuantity = -1;
        } else if (State == psNoLink || State == psResetting) {
            SetState(ProductInput ? psInputProduct : psIdle);
            // Shown while old log records are still being cleared.
            if (!c.Ready) SubState = 4;
        }
        // Prices go out only in phase 1, between fillings.
        if (SendsPrices && !Shared()->PriceSent) {
            const std::int64_t price = core::ucy::CurrencyToUnits(Shared()->Price);
            if (price > kMaxPriceMinor) {
                // The price command has 16 bits: a higher price is refused,
                // not sent cut.
                if (refusedPrice_ != price) {
                    const std::string text =
                        rtl::Format("Цена %s не может быть передана весам: наибольшая цена %s",
                                    {rtl::FormatFloat("0.00", price / 100.0), rtl::FormatFloat("0.00", kMaxPriceMinor / 100.0)});
                    Log(core::kLogLevelDefault, rtl::Format("%.2x: %s", {Address(), text}));
                    SetErrorText(text);
                    refusedPrice_ = price;
                }
            } else {
                c.SetPrice(price);
                // Set after SetPrice has returned: if the exchange throws, the flag stays false
                // and the price is sent again on a later poll.
                Shared()->PriceSent = true;
                // Forgets the refusal, so the same high price set again later is reported anew.
                refusedPrice_ = -1;
            }
        }
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        // The first poll that finds a filling under way opens a new transaction; on later ones the
        // state is already psStarting or psOutput.
        if (State == psNoLink || State == psResetting || State == psIdle) {
            Limited = false;
            ByMoney = false;
            NextTransaction();
        }
        // A completed filling is not reopened by these phases; its quantity stays until the state
        // is changed elsewhere.
        if (State == psOutputComplete) break;
        // The quantity of this poll.
        c.QueryScales();
        // Phase 2 takes the start again on each poll, so the count begins from the last valid
        // weight before output, with the cylinder's own weight included.
        if (c.PhaseNow == 2) {
            SetState(psStarting);
            Dispensed = 0;
            if (c.Scales.valid) StartQuantity = c.Quantity();
        } else {
            SetState(psOutput);
            // Marks the closing phase, in which UpdateVolume accepts stable weights only.
            if (c.PhaseNow == 5) SubState = 3;
            UpdateVolume();
        }
        break;
    default: break;
    }
    // The clamp stands in for the nozzle: a nonzero v reads as lifted. After a failed poll the
    // previous position stays.
    NozzlePosition = c.Status.v != 0 ? nsUp : nsDown;
    lifted_ = c.Status.v != 0;
}

// The first LogChanges catches changes made between polls, the last one those of this poll.
// Standard exceptions stop here, so a failing scale does not break the caller's loop.
void TTenzoWeigherController::PollDevice()
{
    LogChanges();
    try {
        Step();
    } catch (const core::EDriverError& e) {
        const int errors = connection_->ErrorCount;
        if (errors == kReopenAtErrors) {
            // A failed reopen is only logged, so the link check below still runs.
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    Log(core::kLogLevelLog, std::string("reopen: ") + r.what());
                }
            }
        }
        // Errors 1 to 10 leave the state alone, so short disturbances do not show as a lost link.
        if (errors > kLinkLostAboveErrors) LinkLost();
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s", {Address(), std::string(e.what())}));
    } catch (const std::exception& e) {
        // Other exceptions are logged without touching the link state, since they do not tell that
        // the scale is silent.
        Log(core::kLogLevelLog, rtl::Format("%.2x: %s", {Address(), std::string(e.what())}));
    }
    LogChanges();
}

}  // namespace pumps::tenzo
