// The Iskra connection and fuelling point; see the header.
#include "devices/pumps/drivers/iskra/iskra_point.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::iskra {

namespace {

constexpr const char* kLogTag = "ISK";
constexpr std::int64_t kRtsBeforeMicros = 3000;
constexpr std::int64_t kRtsAfterMicros = 1500;
constexpr int kReopenAtErrors = 5;
constexpr int kNotAcceptedLimit = 3;
constexpr std::int32_t kPriceSettleMs = 2500;
constexpr std::int32_t kPassPauseMs = 50;
constexpr int kPasses = 11;
constexpr std::uint8_t kUzsgReady = '0';
constexpr std::uint8_t kUzsgTakingPrice = '6';
constexpr std::uint8_t kUzsgTotals = ':';

const std::uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Reads up to count bytes, as many reads as the port needs.
std::int32_t ReadUpTo(core::TComChannel* port, char* buffer, std::int32_t count, std::int32_t timeout)
{
    std::int32_t got = 0;
    while (got < count) {
        const std::int32_t n = port->Read(buffer + got, count - got, timeout);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

std::int32_t TwiceMs(core::TComChannel* port, std::int32_t count)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    const std::int64_t micros = com != nullptr ? com->CalcTransmitTime(count) : 1042 * count;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, 2 * micros / 1000));
}

const TIskraKey kKeys[] = {
    {"rt", "Таймаут ответа, мс:", "100"},
    {"pt", "Таймаут опроса, мс:", "0"},
    {"cp", "Пауза:", "1"},
    {"cfo", "Подтверждение пуска:", "1"},
    {"fs", "Принудительный пуск:", "0"},
    {"mxd", "Максимальная доза, л:", ""},
    {"dq", "Дискретность отсчета, мл:", "10"},
    {"ls", "Не сбрасывать после дозы:", ""},
    {"pc", "Электронный счетчик:", ""},
    {"ppl", "Лимит полного бака, л:", "0"},
    {"minovf", "Мин доза перелива, мл:", "100"},
    {"adf", "Допустимое падение бегущей дозы, мл:", "0"},
    {"ntfr", "Влкючить анализ расхода:", ""},
    {"ams", "АМС:", ""},
    {"dpb", "Запрет кнопок ТРК:", ""},
    {"epb", "Разрешение кнопок ТРК:", ""},
    {"dd", "", "1"},
    {"st", "", "0"},
};

}  // namespace

const TIskraKey* IskraKeys(int& count)
{
    count = static_cast<int>(std::size(kKeys));
    return kKeys;
}

std::string IskraKeyDefault(const std::string& key)
{
    for (const auto& k : kKeys)
        if (key == k.key) return k.defaultValue;
    return {};
}

// ---- Connection ----

TIskraConnection::TIskraConnection(core::TComChannel* port, const std::string& params, int address, bool uzsg)
    : port_(port), address_(address)
{
    const serial::TParametersString p(params);
    extended_ = p.HasParam("ext");
    answerTimeout_ = p.GetIntParam("rt", uzsg ? 300 : std::stoi(IskraKeyDefault("rt")));
}

core::DriverErrorClass TIskraConnection::DefaultErrorType() const
{
    return core::DriverErrorClassOf<EIskraConnectionError>;
}

void TIskraConnection::Fail(std::int32_t code, const std::string& message) const
{
    // The thread's last system error says nothing about a frame.
    RaiseException(code, message, nullptr, 0);
    // Not reached: the raise above always throws.
    throw EIskraConnectionError(message, code);
}

void TIskraConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

void TIskraConnection::Send(const std::string& request)
{
    auto* com = dynamic_cast<core::TComPort*>(port_);
    LineTiming& timing = CurrentLineTiming();
    const bool manual = com != nullptr && !port_->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsBeforeMicros);
    }
    try {
        port_->WriteBuffer(request.data(), kFrameLength, -1);
        Log(core::kLogLevelFullLog, rtl::Format("%.2d: >> %s", {address_, Describe(U(request))}));
        if (com != nullptr && com->GetChannelNumber() < 4)
            Log(core::kLogLevelExtraLog, rtl::Format("%.2d: >> %s", {address_, HexBytes(U(request), kFrameLength)}));
        if (com != nullptr && com->GetHasMirror()) {
            std::string echo(kFrameLength, '\0');
            const std::int32_t got = ReadUpTo(port_, echo.data(), kFrameLength, TwiceMs(port_, kFrameLength));
            if (got == 0) port_->RaiseException(core::kDrvErrNoAnswer, "Нет ответа зеркала", nullptr, 0);
            if (got < kFrameLength) {
                Log(core::kLogLevelLog, rtl::Format("%.2d: mirr: %s", {address_, HexBytes(U(echo), got)}));
                port_->RaiseException(core::kDrvErrNoAnswer, rtl::Format("Получено %d из %d байт зеркала", {got, kFrameLength}),
                                      nullptr, 0);
            }
            if (echo != request) {
                Log(core::kLogLevelLog, rtl::Format("%.2d: mirr: %s", {address_, HexBytes(U(echo), got)}));
                port_->RaiseException(core::kDrvErrCollision, {}, nullptr, 0);
            }
        }
    } catch (...) {
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsAfterMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsAfterMicros);
    }
}

void TIskraConnection::Receive(std::string& answer)
{
    answer.assign(kFrameLength, '\0');
    if (ReadUpTo(port_, answer.data(), 1, answerTimeout_) < 1) Fail(core::kDrvErrNoAnswer, {});
    if (static_cast<std::uint8_t>(answer[0]) != kSoh) {
        const int first = static_cast<std::uint8_t>(answer[0]);
        auto* com = dynamic_cast<core::TComPort*>(port_);
        const std::int64_t byteMicros = com != nullptr ? com->CalcTransmitTime(1) : 1042;
        const auto gap = static_cast<std::int32_t>(std::max<std::int64_t>(1, 2 * byteMicros / 100));
        char skipped = 0;
        // The rest of the noise, so that the next answer starts clean.
        for (int i = 0; i < 4096 && port_->Read(&skipped, 1, gap) > 0; ++i) {
        }
        Fail(core::kDrvErrBadData, rtl::Format("Вместо SOH получено %.2x", {first}));
    }
    const std::int32_t got = 1 + ReadUpTo(port_, answer.data() + 1, kFrameLength - 1, TwiceMs(port_, kFrameLength - 1));
    errorCount_ = 0;
    if (got < kFrameLength) Fail(core::kDrvErrNoAnswer, rtl::Format("Получено %d из %d байт пакета", {got, kFrameLength}));
    const std::uint8_t* a = U(answer);
    switch (CheckFrame(a, kFrameLength)) {
    case FrameFault::NoStx: Fail(core::kDrvErrBadData, rtl::Format("Вместо STX получено %.2x", {int(a[4])}));
    case FrameFault::NoEtx: Fail(core::kDrvErrBadData, rtl::Format("Вместо ETX получено %.2x", {int(a[21])}));
    case FrameFault::BadCheck: Fail(core::kDrvErrCrc, {});
    default: break;
    }
    Log(core::kLogLevelFullLog, rtl::Format("%.2d: << %s", {address_, Describe(a)}));
    if (auto* com = dynamic_cast<core::TComPort*>(port_); com != nullptr && com->GetChannelNumber() < 4)
        Log(core::kLogLevelExtraLog, rtl::Format("%.2d: << %s", {address_, HexBytes(a, kFrameLength)}));
}

void TIskraConnection::Exchange(const std::string& request, std::string& answer)
{
    port_->AcquireAccess(true);
    try {
        const std::uint8_t* q = U(request);
        const int asked = static_cast<int>(ReadHex(q + 1, 2));
        for (int refused = 0;;) {
            Send(request);
            Receive(answer);
            const std::uint8_t* a = U(answer);
            const int answered = static_cast<int>(ReadHex(a + 1, 2));
            if (asked != 0 && answered != asked)
                Fail(core::kDrvErrBadData, rtl::Format("На запрос к ТРК%d получен ответ от ТРК%d", {asked, answered}));
            if (a[3] != q[3]) Fail(core::kDrvErrBadData, rtl::Format("На запрос [%.2x] получен ответ [%.2x]", {int(q[3]), int(a[3])}));
            // Only the two hex digits say "not accepted": a raw code byte
            // of 3 is not that answer.
            if (ReadHex(a + 17, 2) != kCodeNotAccepted) break;
            if (++refused >= kNotAcceptedLimit) Fail(core::kDrvErrCrc, "ТРК не удалось принять запрос -  Ошибка CRC.");
        }
    } catch (const core::EDriverError&) {
        ++errorCount_;
        if (errorCount_ == kReopenAtErrors) {
            if (auto* com = dynamic_cast<core::TComPort*>(port_)) {
                try {
                    com->Reopen();
                } catch (const std::exception& e) {
                    Log(core::kLogLevelLog, rtl::Format("%.2d: reopen: %s", {address_, std::string(e.what())}));
                }
            }
        }
        port_->ReleaseAccess();
        throw;
    } catch (...) {
        port_->ReleaseAccess();
        throw;
    }
    port_->ReleaseAccess();
}

void TIskraConnection::SendOnly(const std::string& request)
{
    port_->AcquireAccess(true);
    try {
        Send(request);
    } catch (...) {
        port_->ReleaseAccess();
        throw;
    }
    port_->ReleaseAccess();
}

// ---- Fuelling point ----

TIskraFuellingPoint::TIskraFuellingPoint(TIskraConnection& connection, int variant, bool rawCode, const std::string& params)
    : connection_(connection), variant_(variant), rawCode_(rawCode), address_(connection.Address())
{
    const serial::TParametersString p(params);
    ams_ = p.HasParam("ams");
    pollPeriod_ = p.GetIntParam("pt", std::stoi(IskraKeyDefault("pt")));
    dd_ = std::max(1, p.GetIntParam("dd", std::stoi(IskraKeyDefault("dd"))));
    if (p.HasParam("dpb")) buttonsMode_ = 1;
    else if (p.HasParam("epb")) buttonsMode_ = 2;
}

void TIskraFuellingPoint::Log(const std::string& text) const
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, kLogTag, text);
}

std::string TIskraFuellingPoint::Exchanged(char command, std::int64_t p, std::int64_t v, int tail)
{
    std::string answer;
    connection_.Exchange(BuildRequest(address_, command, p, v, tail), answer);
    return answer;
}

TIskraAnswer TIskraFuellingPoint::Ask(char command, std::int64_t p, std::int64_t v, int tail)
{
    const std::string answer = Exchanged(command, p, v, tail);
    return ReadAnswer(U(answer), rawCode_);
}

void TIskraFuellingPoint::PollStatus()
{
    const bool ext = connection_.Extended();
    const TIskraAnswer a = Ask(ext ? kCmdStatusExtended : kCmdStatus, 0, 0);
    extFlags_ = ext ? a.extFlags : 0;
    Log(rtl::Format("%d: state=%d, ext_flags=%d", {address_, a.state, extFlags_}));
    if (Uzsg()) {
        // The volume of a delivery that just began is not to be believed
        // for a few polls.
        if (a.state != loggedState_ && (a.state == 1 || a.state == 3)) {
            holdCount_ = 3;
            hold_ = true;
            volume_ = 0;
        } else if (holdCount_ > 0 && --holdCount_ == 0) {
            hold_ = false;
        }
    }
    if (a.state != loggedState_ || a.code != loggedCode_ || a.p != loggedP_ || (!hold_ && a.v != loggedV_)) {
        Log(rtl::Format("%.2d: %.6d %.6d %.2x %.2x", {address_, a.p, a.v, a.code, a.state}));
        loggedState_ = a.state;
        loggedCode_ = a.code;
        loggedP_ = a.p;
        loggedV_ = a.v;
    }
    state_ = a.state;
    p_ = a.p;
    if (Uzsg()) {
        errorCode_ = a.code;
        if (hold_) return;
    } else {
        int code = a.code;
        if (ams_ && code == 6 && a.state == 7) code = 0;
        if (latched_ != 0) {
            errorCode_ = latched_;
        } else {
            errorCode_ = code;
            latched_ = code;
        }
    }
    volume_ = a.v * dd_;
}

bool TIskraFuellingPoint::PollPoint()
{
    if (pollPeriod_ > 0) {
        const std::int64_t now = CurrentLineTiming().TickMs();
        if (nextPollSet_ && now < nextPoll_) return false;
        nextPoll_ = now + pollPeriod_;
        nextPollSet_ = true;
    }
    PollStatus();
    switch (state_) {
    case 3: phase_ = 2; break;
    case 4: case 7: case 9: case 10: phase_ = 3; break;
    case 5:
        if (phase_ == 0) phase_ = 1;
        break;
    default: break;
    }
    if (Uzsg()) {
        const int code = errorCode_ & 0x7F;
        if (code == kUzsgTotals) {
            Ask(kCmdReset, 0, 0);
            return false;
        }
        if (code == kUzsgTakingPrice) {
            Ask(kCmdStop, 0, 0);
            return false;
        }
        if (buttonsMode_ != 0 && !buttonsApplied_) {
            if (buttonsMode_ == 1) ButtonsOff();
            else ButtonsOn();
            buttonsApplied_ = true;
        }
    }
    return true;
}

void TIskraFuellingPoint::SetDose(std::int64_t price, std::int64_t volume)
{
    Log(rtl::Format("%.2d: -> P=%.6d V=%.6d", {address_, price, volume}));
    if (volume <= 0) {
        Ask(kCmdDoseOther, price, 0);
        fillUp_ = true;
    } else {
        Ask(kCmdDose, price, volume / dd_);
        fillUp_ = false;
    }
    doseSent_ = volume;
    volume_ = 0;
}

void TIskraFuellingPoint::SetPriceAndVolume(std::int64_t price, std::int64_t volume)
{
    Log(rtl::Format("%.2d: -> P=%.6d V=%.6d", {address_, price, volume}));
    Ask(kCmdDoseOther, price, volume);
    doseSent_ = volume;
    fillUp_ = false;
}

void TIskraFuellingPoint::SetVolume(std::int64_t volume)
{
    Log(rtl::Format("%.2d: -> V=%.6d", {address_, volume}));
    Ask(kCmdDoseOther, 0, volume);
    doseSent_ = volume;
    fillUp_ = false;
}

void TIskraFuellingPoint::ButtonsOn()
{
    Log(rtl::Format("%.2d: -> PB=on", {address_}));
    Ask(kCmdParameter, 16, 0);
}

void TIskraFuellingPoint::ButtonsOff()
{
    Log(rtl::Format("%.2d: -> PB=off", {address_}));
    Ask(kCmdParameter, 17, 0);
}

bool TIskraFuellingPoint::SetUnitPrice(std::int64_t price)
{
    Log(rtl::Format("%.2d: -> P=%.6d", {address_, price}));
    LineTiming& timing = CurrentLineTiming();
    connection_.SendOnly(BuildRequest(address_, kCmdParameter, 15, price));
    timing.SleepMs(kPriceSettleMs);
    const char status = connection_.Extended() ? kCmdStatusExtended : kCmdStatus;
    bool taking = false;
    for (int i = 0; i < kPasses && !taking; ++i) {
        if (i > 0) timing.SleepMs(kPassPauseMs);
        try {
            taking = (Ask(status, 0, 0).code & 0x7F) == kUzsgTakingPrice;
        } catch (const core::EDriverError&) {
        }
    }
    bool ready = false;
    for (int i = 0; i < kPasses && !ready; ++i) {
        if (i > 0) timing.SleepMs(kPassPauseMs);
        try {
            ready = (Ask(kCmdStop, 0, 0).code & 0x7F) == kUzsgReady;
        } catch (const core::EDriverError&) {
        }
    }
    return taking && ready;
}

void TIskraFuellingPoint::StartFuelling()
{
    Log(rtl::Format("%.2d: -> start", {address_}));
    Ask(kCmdStart, 0, 0);
}

void TIskraFuellingPoint::StopFuelling()
{
    Log(rtl::Format("%.2d: -> stop", {address_}));
    Ask(kCmdStop, 0, 0);
}

void TIskraFuellingPoint::ResetPump()
{
    Log(rtl::Format("%.2d: -> reset", {address_}));
    Ask(kCmdReset, 0, 0);
}

void TIskraFuellingPoint::Confirm()
{
    Log(rtl::Format("%.2d: -> confirm (%d)", {address_, latched_}));
    latched_ = 0;
}

bool TIskraFuellingPoint::ReadTotals(int version, std::int64_t& ml)
{
    Log(rtl::Format("%.2d: -> T?", {address_}));
    LineTiming& timing = CurrentLineTiming();
    if (!Uzsg()) {
        const std::int64_t x = Ask(kCmdParameter, 18, 0).v;
        Log(rtl::Format("%.2d: <- x=%.6d", {address_, x}));
        const std::int64_t y = Ask(kCmdParameter, 19, 0).v;
        Log(rtl::Format("%.2d: <- y=%.6d", {address_, y}));
        const std::int64_t litres = x / 10 + (y / 10) * 50000;
        Log(rtl::Format("%.2d: <- T=%d", {address_, litres}));
        ml = litres * 1000;
        return true;
    }
    bool found = false;
    if (version == 0x303) {
        Ask(kCmdReset, 0, 0);
        timing.SleepMs(100);
        const std::string a = Exchanged(kCmdParameter, 11, 0);
        const int code = ReadAnswer(U(a), rawCode_).code;
        found = (code & 0x1F) == (kUzsgTotals & 0x1F) && UzsgTotal(U(a), ml);
        for (int i = 0; i < 5; ++i) {
            if (i > 0) timing.SleepMs(100);
            if ((Ask(kCmdReset, 0, 0).code & 0x1F) == (kUzsgReady & 0x1F)) break;
        }
    } else {
        Ask(kCmdParameter, 11, 0);
        std::int64_t previous = -1;
        const char status = connection_.Extended() ? kCmdStatusExtended : kCmdStatus;
        for (int i = 0; i < kPasses && !found; ++i) {
            const std::string a = Exchanged(status, 0, 0);
            std::int64_t reading = 0;
            if ((ReadAnswer(U(a), rawCode_).code & 0x7F) != kUzsgTotals || !UzsgTotal(U(a), reading)) continue;
            found = reading == previous;
            previous = reading;
            if (found) ml = reading;
        }
        for (int i = 0; i < 5; ++i)
            if ((Ask(kCmdReset, 0, 0).code & 0x7F) == kUzsgReady) break;
    }
    if (found) Log(rtl::Format("%.2d: <- T=%d", {address_, ml}));
    return found;
}

bool TIskraFuellingPoint::ReadTotalsExtended(std::int64_t& ml)
{
    const std::string a = Exchanged(kCmdTotalsExtended, 0, 0, 0x12);
    return ExtendedTotal(U(a), ml);
}

bool TIskraFuellingPoint::NozzleUpExtended()
{
    if (!connection_.Extended()) return false;
    const TIskraAnswer a = Ask(kCmdStatusExtended, 0, 0);
    extFlags_ = a.extFlags;
    return a.state == 5 && (a.extFlags & 1) != 0;
}

}  // namespace pumps::iskra
