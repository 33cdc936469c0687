#include "station/link/pump_controller_remote.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/stream.h"

namespace station {

using namespace pumps;

namespace {

constexpr std::size_t kStatusAt = 20;
constexpr std::size_t kStateAt = kStatusAt + 10;
constexpr std::size_t kSubStateAt = kStatusAt + 11;
constexpr std::size_t kSavedStateAt = kStatusAt + 12;
constexpr std::size_t kTextLengthAt = 135;
constexpr std::size_t kTextAt = kPumpStateRecHeadSize;

bool Fuelling(std::uint8_t state) { return state == psOutput || (state >= psStarting && state <= psOverflow); }

void Put32(std::string& out, std::size_t at, std::int64_t v) { rtl::PutU32LE(out.data() + at, static_cast<std::uint32_t>(v)); }

}  // namespace

TPumpControllerRemote::TPumpControllerRemote() : record_(kLinkStateRecordBytes, '\0')
{
    record_[kStateAt] = static_cast<char>(psNoLink);
}

void TPumpControllerRemote::Init(std::uint8_t pump, IPumpRequestHandler* handler)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    SetIdentity(pump, 0, 0, 0, 0);
    handler_ = handler;
    record_[1] = static_cast<char>(pump);
    record_[kStateAt] = static_cast<char>(psNoLink);
    record_[kSubStateAt] = 4;
    rtl::PutU16LE(record_.data() + 2, 10);
    rtl::PutU16LE(record_.data() + 4, 10);
    rtl::PutU16LE(record_.data() + 6, 10);
    rtl::PutU32LE(record_.data() + 8, 999000);
}

void TPumpControllerRemote::SetStatus(const void* record, std::size_t length)
{
    auto s = Shared();
    received_ = true;
    length = std::min(length, kLinkStateRecordBytes);
    std::memcpy(record_.data(), record, length);
    if (length >= kTextAt) {
        // The text ends where the record says, where its bytes end, or at
        // the longest text a pump has, whichever comes first.
        std::size_t n = rtl::GetU16LE(record_.data() + kTextLengthAt);
        n = std::min({n, kMaxPumpErrorText, length - kTextAt});
        rtl::PutU16LE(record_.data() + kTextLengthAt, static_cast<std::uint16_t>(n));
        std::fill(record_.begin() + kTextAt + n, record_.end(), '\0');
    }
    if (length >= kStatusAt + 4) s->Owner = static_cast<std::int32_t>(rtl::GetU32LE(record_.data() + kStatusAt));
    if (length >= kStatusAt) s->Price = Currency::FromRaw(static_cast<std::int64_t>(rtl::GetU64LE(record_.data() + 12)));
}

bool TPumpControllerRemote::SetFirstStatus(const void* record, std::size_t length)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (received_) return false;
    SetStatus(record, length);
    return true;
}

void TPumpControllerRemote::ResetLink()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const std::uint8_t state = StateLocked();
    record_[kSubStateAt] = 0;
    if (state == psNoLink || state == psLinkLoss) return;
    if (Fuelling(state)) {
        record_[kSavedStateAt] = static_cast<char>(state);
        record_[kStateAt] = static_cast<char>(psLinkLoss);
    } else {
        record_[kStateAt] = static_cast<char>(psNoLink);
    }
}

std::string TPumpControllerRemote::BuildRequest(std::uint8_t code)
{
    auto s = Shared();
    std::string out(3, '\0');
    out[0] = 1;
    out[1] = static_cast<char>(Number());
    out[2] = static_cast<char>(code);
    switch (code) {
    case prStart:
    case prStartWithPrice: {
        PumpRequestRec rec;
        rec.code = code;
        rec.owner = s->Owner;
        rec.doseVolume = static_cast<std::int32_t>(s->DoseVolume.Count());
        rec.doseMoney = s->DoseMoney;
        rec.doseByMoney = s->DoseByMoney;
        rec.doseLimited = s->DoseLimited;
        rec.newPrice = s->NewPrice;
        const auto bytes = PumpRequestRecBytes(rec);
        out.append(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
        break;
    }
    case prReStart:
        out.resize(7);
        Put32(out, 3, s->DoseVolume.Count());
        break;
    case prSetCounter:
        out.resize(11);
        Put32(out, 3, s->CounterValue.Count());
        Put32(out, 7, s->CounterValue.Count() >> 32);
        break;
    case prSetPrice:
        s->Price = s->NewPrice;
        return {};
    case prDisable:
        return {};
    default:
        break;
    }
    return out;
}

void TPumpControllerRemote::WaitRequest()
{
    std::uint8_t code = prNone;
    {
        auto s = Shared();
        code = s->Request;
        s->Request = prNone;
        s->RequestInProgress = code;
    }
    struct Done {
        TPumpControllerRemote& c;
        ~Done() { c.Shared()->RequestInProgress = prNone; }
    } done{*this};
    const std::string request = BuildRequest(code);
    if (request.empty() || !handler_) return;
    // The lock is not held while the request travels.
    try {
        if (const auto answer = handler_->PumpRequest(request)) SetStatus(answer->data(), answer->size());
    } catch (const std::exception&) {
        ResetLink();
    }
}

std::string TPumpControllerRemote::GetErrorText()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const std::size_t n = std::min<std::size_t>(rtl::GetU16LE(record_.data() + kTextLengthAt), kMaxPumpErrorText);
    std::string text = record_.substr(kTextAt, n);
    text.resize(std::strlen(text.c_str()));
    return text;
}

void TPumpControllerRemote::Disable()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    record_[kStateAt] = static_cast<char>(psDisabled);
}

PumpStatus TPumpControllerRemote::StatusLocked() const
{
    return *PumpStatusFromBytes(reinterpret_cast<const std::uint8_t*>(record_.data()) + kStatusAt, kPumpStatusSize);
}

std::uint8_t TPumpControllerRemote::GetStatus(PumpStatus& status)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    status = StatusLocked();
    AdjustStatus(status);
    return status.state;
}

std::int32_t TPumpControllerRemote::GetLiftedNozzle()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return static_cast<std::uint8_t>(record_[134]);
}

Millilitres TPumpControllerRemote::GetMaxDose()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return Millilitres(rtl::GetU32LE(record_.data() + 8));
}

Millilitres TPumpControllerRemote::GetMinDose()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return Millilitres(rtl::GetU16LE(record_.data() + 4));
}

Millilitres TPumpControllerRemote::GetMinRestDose()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return Millilitres(rtl::GetU16LE(record_.data() + 6));
}

Millilitres TPumpControllerRemote::GetDoseQuantum()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return Millilitres(rtl::GetU16LE(record_.data() + 2));
}

bool TPumpControllerRemote::IsFueling()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::uint8_t state = StateLocked();
    if (state == psLinkLoss) state = static_cast<std::uint8_t>(record_[kSavedStateAt]);
    return Fuelling(state);
}

bool TPumpControllerRemote::Capture(std::int32_t wsid)
{
    if (!handler_) return false;
    const auto answer = handler_->Capture(Number());
    if (!answer) return false;
    SetStatus(answer->data(), std::min(answer->size(), kLinkStateRecordBytes));
    return Owner() == wsid;
}

void TPumpControllerRemote::Release(std::int32_t)
{
    if (handler_) handler_->Release(Number());
}

bool TPumpControllerRemote::GetTemperature(double& value)
{
    value = -1000.0;
    return handler_ && handler_->GetTemperature(Number(), value);
}

}  // namespace station
