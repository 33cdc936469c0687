// The Livny driver, connection and controller; see the header.
#include "devices/pumps/drivers/livny/livny_controller.h"

#include <cmath>
#include <limits>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/line_turn.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::livny {

namespace {

// Drives a fuel dispenser over a serial line in three layers: the driver builds a controller and
// its connection from the parameter text, the connection turns requests into frames and checks the
// replies, and the controller matches the device state to the pump state. Each PollDevice call
// first lets PollConnection refresh status, volume and nozzle bit, then Act compares the device
// state with State and sends a dose, a stop or a release. Errors travel as exceptions up to
// PollDevice, which logs them, while the connection counts consecutive failures to decide on
// reopening the port and reporting a lost link.
constexpr const char* kLogTag = "LIV";
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int32_t kByteTimeoutMs = 200;
constexpr std::int32_t kCollisionPauseMs = 100;
constexpr std::int32_t kImpulseResetPauseMs = 1000;
// Failed compares for equality, so the port is reopened once in a run of failures, at the fifth,
// and the link is given up only when the count passes kLinkLostAboveErrors, at the tenth.
constexpr int kReopenAtErrors = 5;
constexpr int kLinkLostAboveErrors = 9;
constexpr int kDrainLimit = 256;
constexpr std::int32_t kDoseSlackMl = 10;
// With a quantum of 10 this becomes 99999, the largest number five digits hold; SendDose uses it
// when no limit was ordered.
constexpr std::int64_t kFillUpMl = 999990;
constexpr int kMoneyDigits = 5;
constexpr int kPriceDigits = 4;
// These codes are compared with Status after the 0x6F mask of PollConnection, so none of them may
// use bit 0x80 or 0x10.
constexpr std::uint8_t kStIdle = 1;
constexpr std::uint8_t kStHalted = 8;
constexpr std::uint8_t kStNoPulses = 12;
constexpr std::uint8_t kStAuthorised = 32;
constexpr std::uint8_t kStDelivering = 34;
constexpr std::uint8_t kStWaitRelease = 96;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TLivnyPumpDriver>(port, params);
}

// The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into long hex
// numbers in the log.
std::string Hex(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        out += rtl::Format("%.2x", {int(static_cast<std::uint8_t>(c))});
    }
    return out;
}

// States with no order in progress. PollDevice sends the automatic price only in these, and the
// OutsideIdle gate lets Act run only in these while bit 7 is clear.
bool IdleLike(std::uint8_t s)
{
    return s == psNoLink || s == psResetting || s == psIdle || s == psInputProduct;
}

// States in which an order is under way. UpdateVolume ignores readings outside them, and Act stops
// a device that is delivering when the state is neither here nor in Starting.
bool OutputState(std::uint8_t s)
{
    switch (s) {
    case psOutput:
    case psStopping:
    case psPaused:
    case psPausing:
    case psResuming:
    case psPendingOverflow:
    case psOverflow: return true;
    default: return false;
    }
}

// psCantStart counts as starting, so a refused start is tried again at each idle poll until
// StartAllowed agrees or the state is changed.
bool Starting(std::uint8_t s)
{
    return s == psStarting || s == psCantStart;
}

// A key's number, the default when the text is none.
int IntKey(const serial::TParametersString& p, const char* key, int def)
{
    std::int32_t v = 0;
    return rtl::TryStrToInt(p.GetParam(key), v) ? v : def;
}

// Takes a decimal comma as well as a point, so "0,5" gives 0.5. Empty text, trailing characters
// such as "0.5l", infinity and NaN all give the default.
double FloatKey(const serial::TParametersString& p, const char* key, double def)
{
    std::string text = p.GetParam(key);
    for (char& ch : text)
        if (ch == ',') ch = '.';
    if (text.empty()) return def;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(v) ? v : def;
}

// Multiplies until another step could overflow 64 bits, so the result stops growing at 10^18; zero
// or negative digits give 1.
std::int64_t Pow10(int digits)
{
    std::int64_t p = 1;
    for (int i = 0; i < digits && p < std::numeric_limits<std::int64_t>::max() / 10; ++i) p *= 10;
    return p;
}

}  // namespace

const char* const kMoneyDoseTooLarge = "Доза по сумме вне допустимых пределов: не более 999.99";

// Compares in whole hundredths: 999.99 is 99999 and fits, 1000.00 is 100000 and does not. Negative
// sums are refused too.
bool MoneyDoseFits(rtl::Currency money)
{
    const std::int64_t h = Hundredths(money);
    return h >= 0 && h < Pow10(kMoneyDigits);
}

const char* const kPriceTooLarge = "Цена вне допустимых пределов: не более 99.99";

// The same test with four digits: 99.99 is 9999 and passes, 100.00 is 10000 and is refused.
// SetPrice and the start in Act both rely on it.
bool PriceFits(rtl::Currency price)
{
    const std::int64_t h = Hundredths(price);
    return h >= 0 && h < Pow10(kPriceDigits);
}

const PumpDriverClass kLivnyPumpDriverClass{"TLivnyPumpDriver", &Create};

// ---- Connection ----

TLivnyPumpConnection::TLivnyPumpConnection(core::TComChannel* port, const std::string& params, int address)
    : Port(port), Address(address)
{
    const serial::TParametersString p(params);
    EchoTimeout = IntKey(p, "mt", 200);
    AnswerTimeout = IntKey(p, "rt", 800);
}

void TLivnyPumpConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%.2x: ", {Address}) + text);
}

// Never returns to its caller: either the port raises or the throw below does. The switch in
// ReadAnswer depends on this, as its failing cases have no break.
void TLivnyPumpConnection::Fail(std::int32_t code, const std::string& text) const
{
    Port->RaiseException(code, text, nullptr, 0);
    // A port whose raising returns still ends the exchange.
    throw core::EDriverError(text, code);
}

void TLivnyPumpConnection::SetControllerType(int type)
{
    ControllerType = type;
}

// Writes one frame inside a line turn. On a port that mirrors its output the echo is read back and
// compared here, since otherwise those bytes would be taken for the start of the reply.
void TLivnyPumpConnection::Send(const std::string& frame)
{
    LastFrame = frame;
    LineTurn turn(Port, kRtsRaiseMicros, kRtsDropMicros);
    core::TComPort* com = turn.Com();
    turn.Hold([&] {
        Port->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        Log(core::kLogLevelFullLog, ">> " + Hex(frame));
        if (com != nullptr && com->GetHasMirror()) {
            const auto sent = static_cast<std::int32_t>(frame.size());
            std::string mirror(frame.size(), '\0');
            const std::int32_t got = ReadEcho(Port, mirror, EchoTimeout);
            if (got == 0) Fail(core::kDrvErrNoAnswer, "Нет ответа зеркала");
            if (got < sent) Fail(core::kDrvErrNoAnswer, rtl::Format("Получено %d из %d байт зеркала", {got, sent}));
            if (mirror != frame) {
                // The pause comes before the purge so that bytes still arriving from the collision
                // are thrown away with the rest.
                CurrentLineTiming().SleepMs(kCollisionPauseMs);
                com->PurgeComm();
                Fail(core::kDrvErrCollision, "Несовпадение зеркала (коллизия на линии)");
            }
        }
    });
}

// Commands that only write are answered by a single byte, not a frame. Silence, a refused checksum
// and any other byte become different error codes.
void TLivnyPumpConnection::ReadAck()
{
    char b = 0;
    if (Port->Read(&b, 1, AnswerTimeout) != 1) Fail(core::kDrvErrNoAnswer);
    const auto byte = static_cast<std::uint8_t>(b);
    Log(core::kLogLevelFullLog, rtl::Format("<< %.2x", {int(byte)}));
    if (byte == kCheckRefused) Fail(core::kDrvErrCrc, "Не удалось передать запрос: Ошибка контрольной суммы");
    if (byte != kAccepted) Fail(core::kDrvErrBadData, rtl::Format("Вместо ПП получено %.2x", {int(byte)}));
}

// Reads a reply to a query piece by piece and has CheckAnswer judge all bytes so far after each
// piece, so a wrong reply is refused at its first bad byte instead of after a timeout. The raw
// bytes are logged on success and on failure.
TLivnyAnswer TLivnyPumpConnection::ReadAnswer(char letter)
{
    std::string got;
    const auto readByte = [&](std::int32_t timeout) {
        char b = 0;
        if (Port->Read(&b, 1, timeout) != 1) return false;
        got += b;
        return true;
    };
    // What follows a refused byte is read away, so the next request starts
    // on a quiet line; a line that never falls quiet is cut at 256 bytes.
    const auto drain = [&] {
        // The limit counts all bytes in got, including those read before the drain began. A
        // silence of kByteTimeoutMs ends it earlier.
        while (got.size() < kDrainLimit && readByte(kByteTimeoutMs)) {
        }
    };
    const int n = AnswerDataLength(letter);
    TLivnyAnswer answer;
    try {
        // The first byte gets the longer AnswerTimeout because the device needs time to respond;
        // later single bytes must follow within kByteTimeoutMs.
        if (!readByte(AnswerTimeout)) Fail(core::kDrvErrNoAnswer);
        for (;;) {
            // A copy is judged because drain appends to got, while the error texts must quote the
            // bytes that were refused.
            const std::string seen = got;
            const TAnswerResult r = CheckAnswer(seen, Address, letter, answer);
            if (r == TAnswerResult::Ok) break;
            const auto at = [&](size_t i) { return int(static_cast<std::uint8_t>(seen[i])); };
            switch (r) {
            case TAnswerResult::Incomplete: break;
            case TAnswerResult::CheckErrorReply:
                drain();
                Fail(core::kDrvErrCrc, "Не удалось передать запрос: Ошибка контрольной суммы");
            case TAnswerResult::UnknownReply: drain(); Fail(core::kDrvErrBadData, rtl::Format("Неизвестный ПП: %.2x", {at(0)}));
            case TAnswerResult::NoStart: drain(); Fail(core::kDrvErrBadData, rtl::Format("Вместо НП получен %.2x", {at(1)}));
            case TAnswerResult::ForeignAddress:
                drain();
                Fail(core::kDrvErrBadData, rtl::Format("На запрос по адресу %.2x получен ответ с адресом %.2x", {Address, at(2)}));
            case TAnswerResult::WrongLetter:
                drain();
                Fail(core::kDrvErrBadData, rtl::Format("На команду %s получен ответ с кодом %s",
                                                       {std::string(1, letter), std::string(1, seen[3])}));
            case TAnswerResult::NoEnd:
                Fail(core::kDrvErrBadData, rtl::Format("Вместо КП получен %.2x", {int(static_cast<std::uint8_t>(seen.back()))}));
            case TAnswerResult::BadChecksum: Fail(core::kDrvErrCrc, "Несоответствие контрольной суммы");
            case TAnswerResult::Ok: break;
            }
            // Five bytes are the reply byte, start, address, letter and status, so the data comes
            // next. Letters without data skip this branch, and the closing bytes are read one at a
            // time below.
            if (got.size() == 5 && n > 0) {
                // The data block together, a quarter more than twice its
                // bytes' time.
                auto* com = dynamic_cast<core::TComPort*>(Port);
                // Dividing by 800 instead of 1000 adds the quarter: a computed time of 40000 gives
                // a wait of 50, not 40. A port that is not a TComPort gets a wait of 0.
                const auto wait = static_cast<std::int32_t>((com != nullptr ? com->CalcTransmitTime(2 * n) : 0) / 800);
                std::string block(static_cast<size_t>(n), '\0');
                std::int32_t have = 0;
                while (have < n) {
                    const std::int32_t k = Port->Read(block.data() + have, n - have, wait);
                    if (k <= 0) break;
                    have += k;
                }
                // A partial block is appended before the failure so that the log shows what did
                // arrive.
                got.append(block.data(), static_cast<size_t>(have));
                if (have < n) Fail(core::kDrvErrNoAnswer);
            } else if (!readByte(kByteTimeoutMs)) {
                Fail(core::kDrvErrNoAnswer);
            }
        }
        // The first good answer settles the type from its address byte, unless a parameter already
        // did. The quanta follow the type, but only where they are still -1, so values set by
        // parameters are kept.
        if (ControllerType == -1) ControllerType = DecodeAddressByte(answer.addressByte).type;
        const int quantum = ControllerType == kTypeAsn ? 1000 : 10;
        if (DoseQuantum == -1) DoseQuantum = quantum;
        if (VolumeQuantum == -1) VolumeQuantum = quantum;
        if (TotalQuantum == -1) TotalQuantum = quantum;
    } catch (...) {
        if (!got.empty()) Log(core::kLogLevelFullLog, "<< " + Hex(got));
        throw;
    }
    Log(core::kLogLevelFullLog, "<< " + Hex(got));
    return answer;
}

// Counts consecutive failures; WriteCommand and QueryCommand both set the count back to zero on
// success. Past the fifth failure the port is not reopened again until a success has restarted the
// count.
void TLivnyPumpConnection::Failed()
{
    if (++ErrorCount == kReopenAtErrors) ReopenPort(Port);
}

// Sends a command and waits for its one-byte acceptance. Access to the port is released once on
// either path, and before Failed, so a reopen does not happen while this call still holds it.
void TLivnyPumpConnection::WriteCommand(char letter, const std::string& data)
{
    Port->AcquireAccess(true);
    try {
        Send(EncodeRequest(Address, letter, data));
        ReadAck();
    } catch (...) {
        Port->ReleaseAccess();
        Failed();
        throw;
    }
    Port->ReleaseAccess();
    ErrorCount = 0;
}

// Sends a query and returns the checked answer. Status and its two derived flags change only after
// success, so a failed query leaves those of the last good answer.
TLivnyAnswer TLivnyPumpConnection::QueryCommand(char letter, const std::string& data)
{
    Port->AcquireAccess(true);
    TLivnyAnswer a;
    try {
        Send(EncodeRequest(Address, letter, data));
        a = ReadAnswer(letter);
    } catch (...) {
        Port->ReleaseAccess();
        Failed();
        throw;
    }
    Port->ReleaseAccess();
    Status = a.status;
    StatusBit7 = (a.status & 0x80) != 0;
    ImpulseTimeout = (a.status & 0x04) != 0;
    ErrorCount = 0;
    return a;
}

// The product must be formed after the query: on the first exchange it is ReadAnswer that replaces
// a VolumeQuantum of -1. With a quantum of 10, digits 01234 mean 12340 ml.
std::int64_t TLivnyPumpConnection::ReadCurrentVolume()
{
    const TLivnyAnswer a = QueryCommand('D');
    return DecodeDigits(a.data) * VolumeQuantum;
}

std::int64_t TLivnyPumpConnection::ReadTotal()
{
    Log(core::kLogLevelLog, "-> T?");
    const TLivnyAnswer a = QueryCommand('S');
    const std::int64_t total = DecodeDigits(a.data) * TotalQuantum;
    Log(core::kLogLevelLog, rtl::Format("<- T: %u", {total}));
    return total;
}

// The value is put together by RamValue from the first two data characters of the answer.
std::uint8_t TLivnyPumpConnection::ReadRam(int address)
{
    Log(core::kLogLevelLog, rtl::Format("-> RAM[%.2x]?", {address}));
    const TLivnyAnswer a = QueryCommand('X', RamAddressData(address));
    const std::uint8_t v = RamValue(static_cast<std::uint8_t>(a.data[0]), static_cast<std::uint8_t>(a.data[1]));
    Log(core::kLogLevelFullLog, rtl::Format("<- RAM[%.2x] = %.2x", {address, int(v)}));
    return v;
}

bool TLivnyPumpConnection::SetPrice(rtl::Currency money)
{
    // Sent cut, 123.45 would reach the dispenser as 23.45 and every litre
    // would be sold at that price; the dispenser keeps the price it has
    // and a start at this price is refused.
    if (!PriceFits(money)) {
        // PollDevice may offer the same price at every poll, so a refusal is logged only when the
        // price differs from the last refused one. An accepted price clears that memory.
        if (money != RefusedPrice) Log(core::kLogLevelDefault, std::string(kPriceTooLarge) + rtl::Format(": %f", {money.ToDouble()}));
        RefusedPrice = money;
        return false;
    }
    RefusedPrice = rtl::Currency();
    Log(core::kLogLevelLog, rtl::Format("-> P: %f", {money.ToDouble()}));
    WriteCommand('c', EncodeDigits(Hundredths(money), kPriceDigits));
    return true;
}

// The division cuts downwards: 12345 ml at a quantum of 10 is sent as 1234. LastDose is set only
// once the device accepted the command, because Act compares volume readings with it.
void TLivnyPumpConnection::SetVolumeDose(std::int64_t ml)
{
    Log(core::kLogLevelLog, rtl::Format("-> V:%u", {ml}));
    WriteCommand('d', EncodeDigits(ml / (DoseQuantum > 0 ? DoseQuantum : 10), DoseDigits));
    LastDose = ml;
}

// Sends the dose command with zero, which SendRelease uses to let a delivery go on. LastDose stays
// as it was, so the comparison in Act still refers to the real dose.
void TLivnyPumpConnection::SetZeroDose()
{
    Log(core::kLogLevelLog, rtl::Format("-> F:%u", {0}));
    WriteCommand('d', EncodeDigits(0, DoseDigits));
}

void TLivnyPumpConnection::SetMoneyDose(rtl::Currency money)
{
    const std::int64_t hundredths = Hundredths(money);
    // Five digits carry 999.99 at most: a larger sum sent cut would start
    // a delivery of another amount than the one paid.
    if (!MoneyDoseFits(money)) Fail(core::kDrvErrBadData, kMoneyDoseTooLarge);
    Log(core::kLogLevelLog, rtl::Format("-> A:%f", {money.ToDouble()}));
    WriteCommand('e', EncodeDigits(hundredths, kMoneyDigits));
}

void TLivnyPumpConnection::Stop()
{
    Log(core::kLogLevelLog, "-> S");
    WriteCommand('s', {});
}

void TLivnyPumpConnection::Resume()
{
    Log(core::kLogLevelLog, "-> R");
    WriteCommand('u', {});
}

std::pair<std::uint8_t, std::uint8_t> TLivnyPumpConnection::ReadAsnFlags()
{
    const std::uint8_t m23 = ReadRam(0x23);
    const std::uint8_t m2e = ReadRam(0x2E);
    // Flags in the order ust, imp, gnd, got, sst, dn.
    const auto pick = [](std::uint8_t mem, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> bits) {
        std::uint8_t out = 0;
        for (const auto& [from, to] : bits)
            if (mem & from) out |= to;
        return out;
    };
    // Both bytes keep the flags at the bits of memory byte 0x23 (imp,
    // which only 0x2E has, at 0x01 of the second), so one reader serves
    // both.
    const std::uint8_t first = pick(m23, {{0x01, 0x01}, {0x04, 0x04}, {0x08, 0x08}, {0x80, 0x80}, {0x40, 0x40}});
    const std::uint8_t second = pick(m2e, {{0x08, 0x01}, {0x01, 0x04}, {0x10, 0x08}, {0x04, 0x80}, {0x02, 0x40}});
    return {first, second};
}

// Refreshes everything Act works from. It returns true whenever it returns; a failed exchange
// leaves by exception, and the steps after it wait for the next poll.
bool TLivnyPumpConnection::PollConnection(TLivnyPumpController& c)
{
    // Read first because its answer also settles ControllerType, which the branches below test. If
    // it fails, Version stays -1 and the next poll asks again.
    if (Version == -1 && !SkipVersion) {
        if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, kLogTag, rtl::Format("%.2d: -> Ver?", {Address}));
        Version = ReadRam(0x95);
        if (core::WillLog(core::kLogLevelFullLog))
            core::Log(core::kLogLevelFullLog, kLogTag, rtl::Format("%.2d: <- Ver: %.2x; Type: %.2x", {Address, Version, ControllerType}));
    }
    if (!c.Shared()->PriceSent && ControllerType != kTypeAsn) {
        SetPrice(c.PriceToSend());
        // Reached also when SetPrice refused the price, so it is not offered again here. A failed
        // exchange throws before this line and the price is sent at the next poll.
        c.Shared()->PriceSent = true;
    }
    if (ControllerType == kTypeAsn) {
        const auto flags = ReadAsnFlags();
        AsnFlags[0] = flags.first;
        AsnFlags[1] = flags.second;
        const auto bit = [](std::uint8_t f, std::uint8_t b) { return (f & b) ? 1 : 0; };
        // Flags are logged only when they change, otherwise every poll would repeat them.
        if (AsnFlags[0] != LoggedAsnFlags[0])
            Log(core::kLogLevelLog,
                "[" + rtl::Format("ust: %d; gnd: %d; got: %d; sst: %d; dn: %d",
                                  {bit(AsnFlags[0], 0x01), bit(AsnFlags[0], 0x04), bit(AsnFlags[0], 0x08), bit(AsnFlags[0], 0x80),
                                   bit(AsnFlags[0], 0x40)}) + "]");
        if (AsnFlags[1] != LoggedAsnFlags[1])
            Log(core::kLogLevelLog,
                "{" + rtl::Format("imp: %d; gnd: %d; got: %d; sst: %d; dn: %d",
                                  {bit(AsnFlags[1], 0x01), bit(AsnFlags[1], 0x04), bit(AsnFlags[1], 0x08), bit(AsnFlags[1], 0x80),
                                   bit(AsnFlags[1], 0x40)}) + "}");
        LoggedAsnFlags[0] = AsnFlags[0];
        LoggedAsnFlags[1] = AsnFlags[1];
    }
    CurrentVolume = ReadCurrentVolume();
    // Drops bits 0x80 and 0x10, which are kept apart as StatusBit7 and NozzleBit: 0xB0 becomes
    // 0x20, kStAuthorised. Bit 0x04 stays, which tells kStNoPulses (12) from kStHalted (8).
    State = Status & 0x6F;
    // The nozzle bit sits in a different place for each family, and for an unknown type it reads
    // as false.
    if (ControllerType == kTypeTrk || ControllerType == kTypeAsn) NozzleBit = (Status & 0x10) != 0;
    else if (ControllerType == kTypeGnkLitres || ControllerType == kTypeGnkKilograms) NozzleBit = (Status & 0x02) != 0;
    else NozzleBit = false;
    if (Status != LoggedStatus || CurrentVolume != LoggedVolume) {
        LoggedStatus = Status;
        LoggedVolume = CurrentVolume;
        Log(core::kLogLevelLog, rtl::Format("[%.2x %.7d]", {int(Status), CurrentVolume}));
    }
    return true;
}

// ---- Driver ----

TLivnyPumpDriver::TLivnyPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (port != nullptr) port->SetOwnerDriver(this);
}

const PumpDriverClass& TLivnyPumpDriver::Class() const
{
    return kLivnyPumpDriverClass;
}

// Sets the line defaults first and applies the parameter text after them, before opening. A port
// that is not a TComPort is left untouched.
void TLivnyPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(rtl::StrToInt(GetParam("b", "4800")));
    com->SetDataBits(rtl::StrToInt(GetParam("d", "8")));
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

// Builds the connection and controller from the parameter keys. The order matters: a model key
// sets defaults, the later quantum and digit keys replace them, and the connection is moved into
// the controller last because the keys still write to it.
TPumpControllerLocal* TLivnyPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto c = std::make_unique<TLivnyPumpController>(this);
    c->Init(desc);
    c->Capabilities = 0x7D;
    auto conn = std::make_unique<TLivnyPumpConnection>(Port(), GetParamsText(), desc.address);
    const serial::TParametersString p(GetParamsText());
    const auto is0 = [&](const char* key) { return p.GetParam(key) == "0"; };
    if (p.HasParam("hit")) c->ResetImpulseTimeout = true;
    // Only the first model key found counts. With none of them the type stays open until an answer
    // settles it.
    if (p.HasParam("trk")) conn->SetControllerType(kTypeTrk);
    else if (p.HasParam("gnk_l")) conn->SetControllerType(kTypeGnkLitres);
    else if (p.HasParam("gnk_kg")) conn->SetControllerType(kTypeGnkKilograms);
    else if (p.HasParam("asn")) conn->SetControllerType(kTypeAsn);
    else if (p.HasParam("kup47")) {
        conn->SetControllerType(kTypeTrk);
        conn->DoseDigits = 6;
        conn->DoseQuantum = conn->VolumeQuantum = conn->TotalQuantum = 1000;
    }
    // Written before pvq is looked at, so when both keys are present pvq decides.
    if (p.HasParam("md")) conn->DoseQuantum = IntKey(p, "md", conn->DoseQuantum);
    if (p.HasParam("am")) c->Capabilities |= 0x200;
    if (p.HasParam("cfo") && is0("cfo")) c->Capabilities &= ~0x40u;
    if (p.HasParam("nd0")) {
        c->CheckVolumeDrop = true;
        c->VolumeDropTolerance = IntKey(p, "nd0", 0);
    }
    if (p.HasParam("pnu")) c->NoStartWithNozzleUp = is0("pnu");
    if (p.HasParam("ii")) {
        const std::string v = p.GetParam("ii");
        c->Bit7Gate = v == "0" ? TLivnyPumpController::TBit7Gate::Never
                      : v == "2" ? TLivnyPumpController::TBit7Gate::Always
                                 : TLivnyPumpController::TBit7Gate::OutsideIdle;
    }
    if (p.HasParam("spa")) c->AutoPrice = !is0("spa");
    if (p.HasParam("in")) c->InvertNozzle = !is0("in");
    if (p.HasParam("fbr")) c->ResumeByR = true;
    if (p.HasParam("ins")) c->NozzleFromState = true;
    if (p.HasParam("np")) c->Capabilities &= ~0x0Cu;
    // The key is in litres and the field in millilitres: "0,5" gives 500. An explicit 0 makes
    // GetMinDose fall back to the base class.
    c->MinDose = p.HasParam("mnd") ? static_cast<int>(std::lround(FloatKey(p, "mnd", 0) * 1000)) : 2000;
    if (p.HasParam("tls")) c->PublishAsnFlags = true;
    if (p.HasParam("pm")) {
        c->PriceMultiplier = FloatKey(p, "pm", c->PriceMultiplier);
        // Money doses follow the price multiplier unless cm, read next, gives them their own.
        c->MoneyMultiplier = c->PriceMultiplier;
    }
    if (p.HasParam("cm")) c->MoneyMultiplier = FloatKey(p, "cm", c->MoneyMultiplier);
    if (p.HasParam("drv")) conn->SkipVersion = true;
    if (p.HasParam("pvd")) conn->DoseDigits = IntKey(p, "pvd", conn->DoseDigits);
    if (p.HasParam("pvq")) conn->DoseQuantum = IntKey(p, "pvq", conn->DoseQuantum);
    if (p.HasParam("cvq")) conn->VolumeQuantum = IntKey(p, "cvq", conn->VolumeQuantum);
    if (p.HasParam("tvq")) conn->TotalQuantum = IntKey(p, "tvq", conn->TotalQuantum);
    c->SetConnection(std::move(conn));
    return AddController(std::move(c));
}

// ---- Controller ----

TLivnyPumpController::TLivnyPumpController(TLivnyPumpDriver* driver) : TPumpControllerLocal(driver) {}

void TLivnyPumpController::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%.2x: ", {connection_ ? connection_->Address : 0}) + text);
}

// The largest dose the digits can carry: five digits at a quantum of 10 give 99999 * 10 = 999990
// ml. The result is capped to the 32-bit range.
Millilitres TLivnyPumpController::GetMaxDose()
{
    if (!connection_) return Millilitres(999990);
    // Until the first answer settles the quantum, that of the КУП-1 family:
    // the smaller one, so no dose is allowed that the controller may not
    // carry.
    const std::int64_t quantum = connection_->DoseQuantum > 0 ? connection_->DoseQuantum : 10;
    const std::int64_t max = (Pow10(connection_->DoseDigits) - 1) * quantum;
    return Millilitres(static_cast<std::int32_t>(std::min<std::int64_t>(max, std::numeric_limits<std::int32_t>::max())));
}

Millilitres TLivnyPumpController::GetMinDose()
{
    return MinDose != 0 ? Millilitres(MinDose) : TPumpControllerLocal::GetMinDose();
}

Millilitres TLivnyPumpController::GetDoseQuantum()
{
    return Millilitres(connection_ && connection_->DoseQuantum > 0 ? connection_->DoseQuantum : 10);
}

// Only sets a flag. The next PollDevice uses it if the device is waiting for a release and clears
// it at the end in any case, so a request does not outlive one poll.
void TLivnyPumpController::DoForceOutput()
{
    ForceOutput = true;
    Log(core::kLogLevelLog, "force");
}

// A failed read marks the counter unavailable and leaves Totaliser at its former value.
void TLivnyPumpController::CounterRead()
{
    if (!connection_) {
        CounterState = pcsUnavailable;
        return;
    }
    try {
        Totaliser = connection_->ReadTotal();
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, e.what());
        CounterState = pcsUnavailable;
    }
}

// The price is scaled before it is checked or sent: 500 with a multiplier of 0.1 goes out as
// 50.00.
rtl::Currency TLivnyPumpController::PriceToSend()
{
    return RoundMoney(Shared()->Price.ToDouble() * PriceMultiplier);
}

void TLivnyPumpController::LogState()
{
    if (State == LoggedState) return;
    LoggedState = State;
    Log(core::kLogLevelLog, std::string(PumpStateName(State)));
}

// Refuses a start only for kTypeTrk with the nozzle bit set while NoStartWithNozzleUp is on.
bool TLivnyPumpController::StartAllowed() const
{
    return !(connection_->ControllerType == kTypeTrk && connection_->NozzleBit && NoStartWithNozzleUp);
}

void TLivnyPumpController::SendDose()
{
    if (Limited && ByMoney) connection_->SetMoneyDose(RoundMoney(DoseAmount.ToDouble() * MoneyMultiplier));
    else if (Limited) connection_->SetVolumeDose(Dose);
    else connection_->SetVolumeDose(kFillUpMl);
}

void TLivnyPumpController::SendRelease()
{
    if (ResumeByR) connection_->Resume();
    else connection_->SetZeroDose();
}

// Takes the volume read by this poll into Dispensed. It may itself change State to an error or to
// psPendingOverflow, so callers must look at State again afterwards.
void TLivnyPumpController::UpdateVolume()
{
    if (!VolumeTracking || !OutputState(State)) return;
    const auto current = static_cast<std::int32_t>(connection_->CurrentVolume);
    // A reading that falls by more than the tolerance ends the order with an error, and Dispensed
    // keeps the last higher value.
    if (CheckVolumeDrop && current < Dispensed - VolumeDropTolerance) {
        SetErrorText("НД-0");
        SetState(psStoppedDueError);
        return;
    }
    Dispensed = current;
    // Up to 10 ml over the dose is accepted as it is. With a dose of 10000 a reading of 10020
    // gives an OverflowVolume of 20 and Dispensed is held at 10000.
    if (Dose > 0 && Dispensed > Dose + kDoseSlackMl) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        if (State != psOverflow && State != psPendingOverflow) SetState(psPendingOverflow);
    }
}

// Without a usable nozzle bit the position is inferred: up while delivering, down otherwise. With
// one, nsMustDown asks for the nozzle to be hung up.
void TLivnyPumpController::UpdateNozzleState()
{
    const TLivnyPumpConnection& conn = *connection_;
    if (conn.ControllerType != kTypeTrk || NozzleFromState) {
        NozzlePosition = conn.State == kStDelivering ? nsUp : nsDown;
        return;
    }
    bool up = conn.NozzleBit;
    // While delivering the nozzle is up whatever the inverted bit says.
    if (InvertNozzle) up = conn.State == kStDelivering ? true : !conn.NozzleBit;
    if (!up) {
        NozzlePosition = nsDown;
        return;
    }
    switch (State) {
    case psCantStart:
    case psStopping:
    case psStopped:
    case psOutputComplete:
    case psPendingOverflow:
    case psOverflow: NozzlePosition = nsMustDown; break;
    default:
        // nsMustDown persists through later states and is left only when the nozzle is seen down,
        // so a finished order cannot turn back into plain nsUp.
        if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
        break;
    }
}

// Exactly one of 0x10 and 0x08 is set, by flag 0x08. Flags 0x0C give 0x13, and no flags give 0x0A.
void TLivnyPumpController::UpdateAsnExtFlags()
{
    const std::uint8_t f = connection_->AsnFlags[0];
    std::uint8_t bits = 0x02;
    if (f & 0x04) bits |= 0x01;
    bits |= (f & 0x08) ? 0x10 : 0x08;
    if (f & 0x40) bits |= 0x20;
    IndicatorBits = bits;
}

// Works only when the hit parameter enabled it and the device reports missing pulses. It sends a
// stop and then holds up the poll for a second before the caller goes on.
void TLivnyPumpController::MayBeResetImpulseTimeout()
{
    TLivnyPumpConnection& conn = *connection_;
    Log(core::kLogLevelLog, "call MayBeResetImpulseTimeout");
    Log(core::kLogLevelLog, rtl::Format("conn.State= %.2x psState=%d", {int(conn.State), int(State)}));
    if (!ResetImpulseTimeout || !(conn.ImpulseTimeout || conn.State == kStNoPulses)) return;
    Log(core::kLogLevelLog, "attempt to reset impulse timeout");
    if (conn.ImpulseTimeout) Log(core::kLogLevelLog, "conn.ImpulseTimeout = TRUE");
    if (conn.State == kStNoPulses) Log(core::kLogLevelLog, "(conn.State = ST_NO_PULSES) = TRUE");
    conn.Stop();
    CurrentLineTiming().SleepMs(kImpulseResetPauseMs);
}

// One step of the state machine, chosen by the device state and then by State. A device that is
// active without a matching order is told to stop; unlisted device states lead to no action.
void TLivnyPumpController::Act()
{
    TLivnyPumpConnection& conn = *connection_;
    switch (conn.State) {
    case kStIdle:
        if (State == psResetting || State == psNoLink) {
            VolumeTracking = false;
            SetState(ProductInput ? psInputProduct : psIdle);
        } else if (Starting(State)) {
            MayBeResetImpulseTimeout();
            Dispensed = 0;
            SetState(psStarting);
            if (StartAllowed()) {
                // Price and sum are checked before the dose goes out, so an amount that does not
                // fit ends the order with an error and nothing is started.
                if (conn.ControllerType != kTypeAsn && !PriceFits(PriceToSend())) {
                    SetErrorText(kPriceTooLarge);
                    SetState(psStoppedDueError);
                    Log(core::kLogLevelLog, kPriceTooLarge);
                    break;
                }
                if (Limited && ByMoney && !MoneyDoseFits(RoundMoney(DoseAmount.ToDouble() * MoneyMultiplier))) {
                    // A sum the five digits cannot carry is refused, not
                    // sent cut to another amount.
                    SetErrorText(kMoneyDoseTooLarge);
                    SetState(psStoppedDueError);
                    Log(core::kLogLevelLog, kMoneyDoseTooLarge);
                    break;
                }
                SendDose();
                // A reading equal to the dose just sent may still be the preset, not fuel
                // delivered, so tracking stays off until the device is seen delivering or halted.
                VolumeTracking = conn.ReadCurrentVolume() != conn.LastDose;
            } else {
                SetState(psCantStart);
            }
        } else if (OutputState(State)) {
            UpdateVolume();
            // UpdateVolume may have found an error or an overflow, and that result must not be
            // overwritten by a normal finish.
            if (State != psStoppedDueError && State != psPendingOverflow && State != psOverflow) {
                SetState(Limited && Dispensed < Dose ? psStopped : psOutputComplete);
                if (conn.ImpulseTimeout) SubState = 1;
            }
        }
        break;
    case kStHalted:
    case kStNoPulses:
        if (Starting(State)) {
            VolumeTracking = true;
            MayBeResetImpulseTimeout();
        }
        if (OutputState(State) || Starting(State)) {
            UpdateVolume();
            if (State == psPausing || State == psOutput) {
                // A limited order becomes paused here if pausing is supported; any other gets a
                // stop. Once paused, later polls send nothing until the state changes.
                if (Limited && (Capabilities & kCapPause)) SetState(psPaused);
                else conn.Stop();
            } else if (State == psResuming) {
                conn.Resume();
            } else if (State != psPaused) {
                conn.Stop();
            }
        } else {
            conn.Stop();
        }
        break;
    case kStAuthorised:
        if (Starting(State)) {
            MayBeResetImpulseTimeout();
            SetState(psStarting);
            VolumeTracking = conn.CurrentVolume != conn.LastDose;
            if (ForceOutput) SendRelease();
        } else {
            conn.Stop();
        }
        break;
    case kStDelivering:
        if (OutputState(State) || Starting(State)) {
            if (Starting(State)) VolumeTracking = true;
            // The state must become psOutput before UpdateVolume, which ignores readings in
            // psStarting.
            if (Starting(State) || State == psResuming) SetState(psOutput);
            UpdateVolume();
            // Catches both a pause or stop asked for earlier and an overflow or volume drop just
            // found by UpdateVolume.
            if (State != psOutput) conn.Stop();
        } else {
            conn.Stop();
        }
        break;
    case kStWaitRelease:
        if (OutputState(State)) {
            UpdateVolume();
            if (State == psResuming) {
                MayBeResetImpulseTimeout();
                if (ForceOutput) SendRelease();
            } else {
                conn.Stop();
            }
        } else {
            conn.Stop();
        }
        break;
    default: break;
    }
}

// One poll: refresh, nozzle, action, nozzle again. An exception at any step skips the rest, so Act
// never runs on data from a failed refresh.
void TLivnyPumpController::PollDevice()
{
    LogState();
    TLivnyPumpConnection& conn = *connection_;
    try {
        conn.PollConnection(*this);
        LinkRestored();
        // Repeated at each poll because the type may become known only from an answer, after
        // CreateController has set the capabilities.
        if (conn.ControllerType == kTypeAsn) Capabilities &= ~0x211u;
        bool act = true;
        if (!conn.StatusBit7) {
            if (IdleLike(State) && AutoPrice) {
                conn.SetPrice(PriceToSend());
                conn.ReadCurrentVolume();
            }
            UpdateNozzleState();
            // Under its own keyboard the controller is only watched.
            if (Bit7Gate == TBit7Gate::Always || (Bit7Gate == TBit7Gate::OutsideIdle && !IdleLike(State))) act = false;
        }
        if (act) {
            if (conn.ControllerType == kTypeAsn && PublishAsnFlags) {
                Capabilities |= 0x4000;
                UpdateAsnExtFlags();
            }
            Act();
            // Done again because Act may have moved State, and the choice between nsUp and
            // nsMustDown depends on it.
            UpdateNozzleState();
        }
        ForceOutput = false;
        LogState();
    } catch (const std::exception& e) {
        ForceOutput = false;
        LogState();
        // ErrorCount has already been raised by the failing exchange, so the tenth failure in a
        // row reports the link lost.
        if (conn.ErrorCount > kLinkLostAboveErrors) LinkLost();
        Log(core::kLogLevelLog, e.what());
    }
}

}  // namespace pumps::livny
