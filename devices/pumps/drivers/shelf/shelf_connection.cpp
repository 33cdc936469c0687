// The shelf line link; see the header for the exchange.
#include "devices/pumps/drivers/shelf/shelf_connection.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/base/convert/byte_dump.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/pump_driver.h"
#include "platform/rtl/format.h"

namespace pumps::shelf {

namespace {

std::mutex g_registryLock;
std::vector<std::unique_ptr<TShelfPumpConnection>> g_connections;

constexpr std::int32_t kRtsRiseMicros = 1500;
constexpr std::int32_t kRtsDropMicros = 3000;
constexpr std::int32_t kPausePollMs = 2;
constexpr std::int32_t kMuxSettleMs = 500;
constexpr int kReopenAtFailure = 5;
constexpr int kLinkLostAfterFailures = 9;

// Multiplexer channels above 3 need time after their port was reopened.
bool IsHighMuxChannel(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    return com != nullptr && com->GetChannelNumber() > 3;
}

std::string Hex(const std::uint8_t* bytes, int count)
{
    return core::BytesToHex(bytes, count, 2, true);
}

}  // namespace

TShelfPumpConnection::TShelfPumpConnection(core::TComChannel* port, int module, int side)
    : Module(module), Side(side), port_(port)
{
}

TShelfPumpConnection::~TShelfPumpConnection() = default;

std::string TShelfPumpConnection::DriverName() const
{
    return "Драйвер ТРК \"Шельф\"";
}

void TShelfPumpConnection::ReadParams(const TPumpDriver& driver)
{
    PauseBeforeSend = driver.GetIntParam("pt", 20);
    AnswerTimeout = driver.GetIntParam("rt", 30);
    ByteTimeout = driver.GetIntParam("bt", 10);
    RetryCount = driver.GetIntParam("rc", 20);
}

void TShelfPumpConnection::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "SHF", rtl::Format("%d%d%d: %s", {Module, Side, Position, text}));
}

void TShelfPumpConnection::AddAnswerHandler(const void* owner, AnswerHandler handler)
{
    for (const auto& h : answerHandlers_) {
        if (h.first == owner) return;
    }
    answerHandlers_.emplace_back(owner, std::move(handler));
}

void TShelfPumpConnection::RemoveAnswerHandler(const void* owner)
{
    std::erase_if(answerHandlers_, [owner](const auto& h) { return h.first == owner; });
}

void TShelfPumpConnection::AddLinkLostHandler(const void* owner, LinkLostHandler handler)
{
    for (const auto& h : linkLostHandlers_) {
        if (h.first == owner) return;
    }
    linkLostHandlers_.emplace_back(owner, std::move(handler));
}

void TShelfPumpConnection::RemoveLinkLostHandler(const void* owner)
{
    std::erase_if(linkLostHandlers_, [owner](const auto& h) { return h.first == owner; });
}

std::uint8_t TShelfPumpConnection::Transact(TShelfFrame& request, TShelfFrame& answer)
{
    const std::string requestText = RequestLogText(request);
    if (!requestText.empty()) Log(core::kLogLevelLog, "-> " + requestText);
    const int position = std::clamp(Position, 1, 5);
    try {
        std::uint8_t& sequence = SequenceNumbers[position - 1];
        request.Seal(AddressByte(Module, Side, position), sequence);
        sequence = static_cast<std::uint8_t>(sequence + 1);
        port_->AcquireAccess(false);
        try {
            Send(request);
            Receive(answer);
        } catch (...) {
            port_->ReleaseAccess();
            throw;
        }
        port_->ReleaseAccess();
        ErrorCount = 0;
        LinkLost = false;
    } catch (const core::EDriverError&) {
        CountFailure();
        throw;
    }
    const std::string answerText = AnswerLogText(answer);
    if (!answerText.empty()) Log(core::kLogLevelLog, "<- " + answerText);
    if (answer.Address() != request.Address()) {
        RaiseException(kErrBadData, "На запрос по адресу %.2x получен ответ с адресом %.2x",
                       {int(request.Address()), int(answer.Address())});
    }
    // A handler may register or remove handlers: call a copy.
    const auto handlers = answerHandlers_;
    for (const auto& h : handlers) h.second(request, answer);
    return answer.Code();
}

void TShelfPumpConnection::CountFailure()
{
    if (ErrorCount > kLinkLostAfterFailures) {
        LinkLost = true;
        const auto handlers = linkLostHandlers_;
        for (const auto& h : handlers) h.second();
        return;
    }
    ++ErrorCount;
    if (ErrorCount != kReopenAtFailure) return;
    auto* com = dynamic_cast<core::TComPort*>(port_);
    if (com == nullptr) return;
    try {
        com->Reopen();
    } catch (const std::exception& e) {
        // The exchange's own error is what the caller must see.
        Log(core::kLogLevelLog, std::string("Reopen: ") + e.what());
    }
    if (IsHighMuxChannel(port_)) CurrentLineTiming().SleepMs(kMuxSettleMs);
}

void TShelfPumpConnection::Send(const TShelfFrame& request)
{
    LineTiming& timing = CurrentLineTiming();
    EchoError = false;
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool switchDirection = com != nullptr && !port_->AutoRS485();
    const auto finish = [&] {
        LastExchangeTime = timing.TickMs();
        if (switchDirection) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
    };
    try {
        if (switchDirection) {
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRiseMicros);
        }
        const std::int64_t from = timing.TickMs();
        while (timing.TickMs() - from < PauseBeforeSend) timing.SleepMs(kPausePollMs);
        const int length = request.Length();
        port_->WriteBuffer(request.bytes.data(), length, -1);
        if (core::WillLog(core::kLogLevelFullLog)) Log(core::kLogLevelFullLog, ">> " + Hex(request.bytes.data(), length));
        if (com != nullptr && com->GetHasMirror()) ReadEcho(request);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TShelfPumpConnection::ReadEcho(const TShelfFrame& request)
{
    // Exactly the frame's length is read back: reading on until a pause
    // would take a quick answer for part of the echo.
    const int length = request.Length();
    std::uint8_t echo[kFrameBufferSize];
    int got = 0;
    while (got < length) {
        const std::int32_t n = port_->Read(echo + got, length - got, ByteTimeout);
        if (n <= 0) break;
        got += n;
    }
    if (got != length) {
        EchoError = true;
        RaiseException(kErrEcho, "Принято %d байт зеркала вместо %d", {got, length});
    }
    if (memcmp(echo, request.bytes.data(), static_cast<std::size_t>(length)) != 0) {
        EchoError = true;
        RaiseException(kErrEcho, "Несовпадение зеркала");
    }
}

void TShelfPumpConnection::Receive(TShelfFrame& answer)
{
    std::uint8_t bytes[kFrameBufferSize];
    int got = 0;
    // Reads until count bytes are in, each read within the byte time-out;
    // false when the line fell silent first.
    const auto readUpTo = [&](int count) {
        while (got < count) {
            const std::int32_t n = port_->Read(bytes + got, count - got, ByteTimeout);
            if (n <= 0) return false;
            got += n;
        }
        return true;
    };
    const auto logReceived = [&] {
        if (got > 0 && core::WillLog(core::kLogLevelFullLog)) Log(core::kLogLevelFullLog, "<< " + Hex(bytes, got));
    };
    try {
        if (port_->Read(bytes, 1, AnswerTimeout) < 1) RaiseException(kErrNoAnswer);
        got = 1;
        if (bytes[0] != kStartByte) {
            readUpTo(kFrameBufferSize);
            RaiseException(kErrBadData, "Вместо 0x2D принято 0x%.2x", {int(bytes[0])});
        }
        if (!readUpTo(kHeaderSize)) RaiseException(kErrNoAnswer, "Таймаут приема %d-го байта заголовка", {got});
        const int length = bytes[3];
        if (length < kMinFrameLength) RaiseException(kErrBadData, "Неверная длина пакета: %d", {length});
        if (!readUpTo(length)) RaiseException(kErrNoAnswer, "Таймаут приема %d-го байта пакета", {got + 1});
        answer.Clear();
        memcpy(answer.bytes.data(), bytes, static_cast<std::size_t>(length));
        if (!answer.CrcMatches()) RaiseException(kErrCrc);
    } catch (...) {
        logReceived();
        throw;
    }
    logReceived();
}

std::uint8_t TShelfPumpConnection::Command(int position, std::uint8_t command)
{
    Position = position;
    BuildRequest(Request, command);
    return Transact(Request, Answer);
}

std::uint8_t TShelfPumpConnection::StatusRequest(int position)
{
    return Command(position, kCmdStatus);
}

std::uint8_t TShelfPumpConnection::TotaliserRequest(int position)
{
    return Command(position, kCmdTotaliser);
}

std::uint8_t TShelfPumpConnection::KeyboardLock(int position)
{
    return Command(position, kCmdKeyboardLock);
}

std::uint8_t TShelfPumpConnection::KeyboardUnlock(int position)
{
    return Command(position, kCmdKeyboardUnlock);
}

std::uint8_t TShelfPumpConnection::Preset(int position, std::uint8_t command, std::int64_t price,
                                          std::int64_t quantity)
{
    // A value cut to the field's width would start the dispenser with
    // another price or dose than the operator's.
    if (price < 0 || price > kMax16) RaiseException(kErrBadData, "Цена %d вне диапазона 0..65535", {price});
    if (quantity < 0 || quantity > kMax24) RaiseException(kErrBadData, "Доза %d вне диапазона", {quantity});
    Position = position;
    if (command == kCmdPresetMoney)
        BuildPresetMoney(Request, static_cast<std::uint32_t>(price), static_cast<std::uint32_t>(quantity));
    else
        BuildPresetVolume(Request, static_cast<std::uint32_t>(price), static_cast<std::uint32_t>(quantity));
    return Transact(Request, Answer);
}

std::uint8_t TShelfPumpConnection::PresetVolume(int position, std::int64_t price, std::int64_t volume10)
{
    return Preset(position, kCmdPresetVolume, price, volume10);
}

std::uint8_t TShelfPumpConnection::PresetMoney(int position, std::int64_t price, std::int64_t amount)
{
    return Preset(position, kCmdPresetMoney, price, amount);
}

std::uint8_t TShelfPumpConnection::Pause(int position)
{
    return Command(position, kCmdPause);
}

std::uint8_t TShelfPumpConnection::Stop(int position)
{
    return Command(position, kCmdStop);
}

std::uint8_t TShelfPumpConnection::Run(int position)
{
    return Command(position, kCmdRun);
}

TShelfPumpConnection* GetShelfConnection(const void* side, core::TComChannel* port, int address)
{
    const int module = AddressModule(address);
    const int sideNumber = AddressSide(address);
    std::lock_guard<std::mutex> lock(g_registryLock);
    TShelfPumpConnection* found = nullptr;
    for (const auto& c : g_connections) {
        if (c->Port() == port && c->Module == module && c->Side == sideNumber) {
            found = c.get();
            break;
        }
    }
    if (found == nullptr) {
        g_connections.push_back(std::make_unique<TShelfPumpConnection>(port, module, sideNumber));
        found = g_connections.back().get();
    }
    if (std::find(found->Sides.begin(), found->Sides.end(), side) == found->Sides.end()) found->Sides.push_back(side);
    return found;
}

void ReleaseShelfConnection(const void* side)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (auto it = g_connections.begin(); it != g_connections.end(); ++it) {
        auto& sides = (*it)->Sides;
        const auto at = std::find(sides.begin(), sides.end(), side);
        if (at == sides.end()) continue;
        sides.erase(at);
        if (sides.empty()) g_connections.erase(it);
        return;
    }
}

int ShelfConnectionCount()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    return static_cast<int>(g_connections.size());
}

}  // namespace pumps::shelf
