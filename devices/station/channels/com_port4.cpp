// Serial channels through a VEXA4 switch of the older kind.
#include "devices/station/channels/com_port4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/serial/port_address.h"

namespace devices {
namespace {

constexpr const char* kLogTag = "C4";
constexpr std::uint8_t kCmdRead = 1;
constexpr std::uint8_t kCmdWrite = 2;
constexpr std::uint8_t kCmdStatus = 4;
constexpr std::uint8_t kCmdWriteCustom = 6;
constexpr std::uint8_t kCmdDirect = 7;
constexpr std::uint8_t kCmdDirectCustom = 8;
constexpr std::uint8_t kCmdBreak = 9;
constexpr std::uint8_t kAnswerData = 'Q';

std::mutex g_listLock;

std::map<std::int32_t, std::unique_ptr<TCom4Rec>>& Records()
{
    static std::map<std::int32_t, std::unique_ptr<TCom4Rec>> records;
    return records;
}

void LogFrame(const serial::TNirtFrame& frame, bool answer)
{
    if (!core::WillLog(core::kLogLevelExtraLog)) return;
    const std::uint8_t c = frame.GetCommand();
    const bool write = !answer && (c == kCmdWrite || c == kCmdWriteCustom || c == kCmdDirect || c == kCmdDirectCustom);
    std::int32_t skip = 0;
    if (answer)
        skip = c == kAnswerData ? 1 : 0;
    else if (c == kCmdWriteCustom || c == kCmdDirectCustom)
        skip = 3;
    else if (write)
        skip = 1;
    std::string line = std::to_string(frame.GetAddress()) + (write ? " >>" : " <<");
    for (std::int32_t i = skip; i < frame.GetDataLength(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, " %.2X", frame.GetDataByteAt(i));
        line += b;
    }
    core::Log(core::kLogLevelExtraLog, kLogTag, line);
}

}  // namespace

TCom4Rec::TCom4Rec(std::int32_t portNumber) : PortNumber(portNumber)
{
    Port.SetBaudRate(57600);
    Port.SetReadTotalTimeout(50);
}

TCom4Rec& Com4RecOf(std::int32_t portNumber)
{
    std::lock_guard<std::mutex> guard(g_listLock);
    auto& rec = Records()[portNumber];
    if (!rec) rec = std::make_unique<TCom4Rec>(portNumber);
    return *rec;
}

TComPort4::~TComPort4()
{
    Close();
}

std::string TComPort4::Endpoint() const
{
    return "COM" + std::to_string(portNumber_ + 1) + "/" + std::to_string(channel_);
}

TCom4Rec& TComPort4::Rec()
{
    if (!rec_) RaiseException(core::kChErrNotOpened, "COM-порт не открыт.");
    return *rec_;
}

void TComPort4::ComputeSetup()
{
    std::uint8_t s = 0;
    if (LineModeFlag()) s |= 0x40;
    if (Parity() == core::kParityOdd) s |= 0x0C;
    if (Parity() == core::kParityEven) s |= 0x04;
    if (StopBits() == core::kStopBitsTwo) s |= 0x10;
    if (DataBits() == 7) s |= 0x80;
    customSpeed_ = false;
    switch (BaudRate()) {
    case 1200: s |= 0x03; break;
    case 2400: s |= 0x02; break;
    case 4800: s |= 0x01; break;
    case 5907: s |= 0x20; break;
    case 9600: break;
    default: {
        customSpeed_ = true;
        const double speed = BaudRate() > 0 ? BaudRate() : 9600;
        const auto d = static_cast<std::int32_t>(std::lround((10000000.0 / speed - 32) / 8));
        const auto v = static_cast<std::uint16_t>(-d);
        divisor_ = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
        break;
    }
    }
    setup_ = s;
}

void TComPort4::Open(std::int32_t portNumber)
{
    portNumber_ = portNumber;
    SetComNumber(portNumber);
    ComputeSetup();
    TCom4Rec& rec = Com4RecOf(portNumber);
    std::lock_guard<std::recursive_mutex> guard(rec.Lock);
    if (rec_ != &rec) {
        rec_ = &rec;
        if (rec.OpenCount++ == 0) {
            try {
                rec.Port.Open(portNumber);
            } catch (const std::exception& e) {
                if (core::WillLog(core::kLogLevelLog))
                    core::Log(core::kLogLevelLog, kLogTag,
                              rtl::Format("Ошибка инициализации ком-канала %d на COM%d", {channel_, portNumber + 1}) +
                                  ": " + e.what());
                return;
            }
        }
    }
    try {
        bufferSize_ = 0;
        EnsureInitialized();
    } catch (const std::exception& e) {
        if (core::WillLog(core::kLogLevelLog))
            core::Log(core::kLogLevelLog, kLogTag,
                      rtl::Format("Ошибка инициализации ком-канала %d на COM%d", {channel_, portNumber + 1}) + ": " +
                          e.what());
    }
}

void TComPort4::Close()
{
    if (!rec_) return;
    TCom4Rec& rec = *rec_;
    std::lock_guard<std::recursive_mutex> guard(rec.Lock);
    if (--rec.OpenCount == 0) rec.Port.Close();
    rec_ = nullptr;
}

void TComPort4::AcquireAccess(bool query)
{
    TCom4Rec& rec = Rec();
    rec.Lock.lock();
    try {
        if (rec.Port.IsOpened()) rec.Port.ClearInputBuffer();
        if (query) StatusQuery();
    } catch (...) {
        rec.Lock.unlock();
        throw;
    }
}

void TComPort4::ReleaseAccess()
{
    if (rec_) rec_->Lock.unlock();
}

void TComPort4::PrepareCommand(std::uint8_t command)
{
    serial::TNirtFrame& f = Rec().Request;
    f.Buffer.fill(0);
    f.InitFrame();
    f.SetAddress(static_cast<std::uint8_t>(channel_ - 3));
    f.SetCommand(command);
    f.SetDataLength(0);
}

void TComPort4::PrepareWrite(bool direct, const std::uint8_t* payload, std::int32_t count)
{
    const std::uint8_t command =
        customSpeed_ ? (direct ? kCmdDirectCustom : kCmdWriteCustom) : (direct ? kCmdDirect : kCmdWrite);
    PrepareCommand(command);
    serial::TNirtFrame& f = Rec().Request;
    std::int32_t n = 0;
    f.SetDataLength(0);
    auto put = [&f, &n](std::uint8_t b) {
        f.SetDataLength(n + 1);
        f.SetDataByteAt(n++, b);
    };
    put(setup_);
    if (customSpeed_) {
        put(divisor_[0]);
        put(divisor_[1]);
    }
    for (std::int32_t i = 0; i < count; ++i) put(payload[i]);
}

void TComPort4::SendRequest()
{
    TCom4Rec& rec = Rec();
    rec.Request.send(rec.Port);
    rec.DirectRead = false;
    LogFrame(rec.Request, false);
}

void TComPort4::ReceiveAnswer()
{
    TCom4Rec& rec = Rec();
    try {
        rec.Answer.Receive(rec.Port, AnswerTimeoutMs);
        LogFrame(rec.Answer, true);
        TakeAnswer(rec.Answer);
        failures_ = 0;
    } catch (...) {
        ++failures_;
        if (failures_ % 20 == 10) {
            try {
                rec.Port.Reopen();
            } catch (...) {
            }
        }
        if (failures_ % 20 == 0) bufferSize_ = 0;
        throw;
    }
}

void TComPort4::TakeAnswer(const serial::TNirtFrame& answer)
{
    if (answer.GetCommand() != kAnswerData || answer.GetDataLength() < 1) return;
    freeSpace_ = answer.GetDataByteAt(0);
    const std::int32_t n = answer.GetDataLength() - 1;
    if (readPos_ + unread_ + n > kCom4ReceiveBuffer) return;
    for (std::int32_t i = 0; i < n; ++i)
        received_[static_cast<std::size_t>(readPos_ + unread_ + i)] = answer.GetDataByteAt(1 + i);
    unread_ += n;
}

void TComPort4::Exchange()
{
    SendRequest();
    ReceiveAnswer();
}

void TComPort4::StatusQuery()
{
    PrepareCommand(kCmdStatus);
    Exchange();
    ClearReceived();
    bufferSize_ = Rec().Answer.GetDataByteAt(0);
}

void TComPort4::EnsureInitialized()
{
    if (bufferSize_ != 0) return;
    PrepareWrite(false, nullptr, 0);
    Exchange();
    StatusQuery();
}

void TComPort4::BreakLink()
{
    std::lock_guard<std::recursive_mutex> guard(Rec().Lock);
    PrepareCommand(kCmdBreak);
    Exchange();
}

std::int32_t TComPort4::Write(const void* buffer, std::int32_t count, std::int32_t)
{
    std::lock_guard<std::recursive_mutex> guard(Rec().Lock);
    EnsureInitialized();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int32_t sent = 0;
    do {
        std::int32_t chunk = count - sent;
        if (chunk > freeSpace_) {
            chunk = freeSpace_;
            if (freeSpace_ == bufferSize_ && chunk > 0) --chunk;
        }
        PrepareWrite(false, bytes + sent, chunk);
        freeSpace_ -= chunk;
        ClearReceived();
        Exchange();
        sent += chunk;
    } while (sent < count);
    return count;
}

void TComPort4::StartDirectRead()
{
    std::lock_guard<std::recursive_mutex> guard(Rec().Lock);
    PrepareWrite(true, nullptr, 0);
    Exchange();
}

std::int32_t TComPort4::WriteAndStartDirectRead(const void* buffer, std::int32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(Rec().Lock);
    if (count <= 0) return 0;
    EnsureInitialized();
    if (freeSpace_ < count && bufferSize_ >= count) {
        PrepareWrite(true, nullptr, 0);
        Exchange();
    }
    if (freeSpace_ < count) RaiseException(core::kChErrWrite, "VEXA4: нехватка места в буффере для отсылки данных");
    ClearReceived();
    PrepareWrite(true, static_cast<const std::uint8_t*>(buffer), count);
    freeSpace_ -= count;
    Exchange();
    ClearReceived();
    Rec().DirectRead = true;
    return count;
}

std::int32_t TComPort4::CopyBuffered(std::uint8_t* out, std::int32_t count)
{
    const std::int32_t n = std::min(count, unread_);
    std::memcpy(out, received_.data() + readPos_, static_cast<std::size_t>(n));
    readPos_ += n;
    unread_ -= n;
    if (unread_ == 0) readPos_ = 0;
    return n;
}

std::int32_t TComPort4::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    TCom4Rec& rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.Lock);
    EnsureInitialized();
    if (timeout == -1) timeout = ReadTotalTimeout();
    if (rec.DirectRead) return rec.Port.Read(buffer, count, timeout);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t copied = 0;
    if (timeout == 0 || unread_ > 0) {
        copied += CopyBuffered(out, count);
        if (copied == count || timeout == 0) return copied;
    }
    const std::int64_t deadline = core::monotime::AfterMillis(timeout > 0 ? timeout : 0);
    do {
        PrepareCommand(kCmdRead);
        Exchange();
        copied += CopyBuffered(out + copied, count - copied);
    } while (copied < count && core::monotime::MillisRemainsInt(deadline) > 0);
    return copied;
}

void RegisterComPort4()
{
    serial::RegisterComPort4Creator([] { return std::make_unique<TComPort4>(); });
}

}  // namespace devices
