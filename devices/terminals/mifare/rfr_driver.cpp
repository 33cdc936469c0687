// The RFR reader driver: exchanges, session, retries and port recovery.
#include "devices/terminals/mifare/rfr_driver.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/system/random_source.h"
#include "core/channels/com_port.h"

namespace terminals {

namespace {

// One "RFR" channel for every RFR driver of the process, its lines also in
// the common log file.
const core::TLogStream& RfrLog()
{
    static const core::TLogStream log("RFR", true);
    return log;
}

std::string Fmt(const char* format, long long a, long long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

bool IsCardCommand(std::uint8_t command) { return command >= kRfrAuth && command <= kRfrWrite; }

// Releases the channel's exclusive access however the exchange ends.
class ChannelAccess {
public:
    explicit ChannelAccess(core::TComChannel& channel) : channel_(channel) { channel_.AcquireAccess(false); }
    ~ChannelAccess() { channel_.ReleaseAccess(); }
    ChannelAccess(const ChannelAccess&) = delete;
    ChannelAccess& operator=(const ChannelAccess&) = delete;

private:
    core::TComChannel& channel_;
};

}  // namespace

TRfrReaderDriver::TRfrReaderDriver() = default;

TRfrReaderDriver::~TRfrReaderDriver() { ForgetSession(); }

void TRfrReaderDriver::Fail(std::int32_t code, const std::string& text) const
{
    RaiseException(code, text, nullptr, 0);
    __builtin_unreachable();
}

void TRfrReaderDriver::Sleep(std::int32_t ms) const
{
    if (sleep_) sleep_(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TRfrReaderDriver::ForgetSession()
{
    sessionOpen_ = false;
    volatile std::uint8_t* key = sessionKey_;
    for (int i = 0; i < kRfrSessionKeySize; ++i) key[i] = 0;
}

void TRfrReaderDriver::LogLine(int level, const std::string& line) const { RfrLog().Log(level, line); }

bool TRfrReaderDriver::IsSecret(const TRfrReaderFrame& request) const
{
    if (RfrFrameIsSecret(request)) return true;
    if (request.Command() != kRfrRead && request.Command() != kRfrWrite) return false;
    const unsigned sector = request.DataByte(0) / 4u;
    return sector < 64 && (secretSectors_ >> sector & 1u) != 0;
}

// ---- Commands ----

std::int32_t TRfrReaderDriver::Command(std::uint8_t command, const std::uint8_t* data, int length)
{
    request_.Clear();
    request_.SetCommand(command);
    request_.CopyIn(0, data, length);
    if (core::WillLog(core::kLogLevelFullLog))
        LogLine(core::kLogLevelFullLog, "-> " + RfrCommandName(command) + " " + RfrCommandArgs(request_, IsSecret(request_)));
    const std::int32_t status = Transceive(request_, answer_);
    if (core::WillLog(core::kLogLevelFullLog)) LogLine(core::kLogLevelFullLog, Fmt("<- %.2llx", status));
    return status;
}

std::int32_t TRfrReaderDriver::GetVersion(TRfrReaderVersionInfo& info)
{
    const std::int32_t status = Command(kRfrGetVersion, nullptr, 0);
    if (status == 0 && !answer_.ReadVersionInfo(info)) Fail(core::kDrvErrBadData, "Приняты искаженные данные");
    return status;
}

std::int32_t TRfrReaderDriver::Indicate(std::uint8_t mode, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    const std::uint8_t byte = static_cast<std::uint8_t>((a & 3) | (b & 3) << 2 | (c & 3) << 4 | (mode & 1) << 6 |
                                                        (cardWait_ ? 0x80 : 0));
    return Command(kRfrIndication, &byte, 1);
}

std::int32_t TRfrReaderDriver::StartCardWaitIndication()
{
    cardWait_ = true;
    return SetIndication(0, 0, 0);
}

std::int32_t TRfrReaderDriver::StopCardWaitIndication()
{
    cardWait_ = false;
    return ResetIndication();
}

std::int32_t TRfrReaderDriver::Reset() { return Command(kRfrReset, nullptr, 0); }

std::int32_t TRfrReaderDriver::Halt() { return Command(kRfrHalt, nullptr, 0); }

std::int32_t TRfrReaderDriver::RequestReselect() { return Command(kRfrRequestReselect, nullptr, 0); }

std::int32_t TRfrReaderDriver::RequestSelect(std::string& uid)
{
    const std::uint8_t zero = 0;
    const std::int32_t status = Command(kRfrRequestSelect, &zero, 1);
    uid.clear();
    if (status == 0 && answer_.DataLength() >= 4) {
        uid = RfrUidText(answer_.Data() + answer_.DataLength() - 4);
    }
    return status;
}

std::int32_t TRfrReaderDriver::Auth(std::uint8_t keyType, std::uint8_t sector, std::uint8_t block, std::uint64_t key)
{
    std::uint8_t data[8];
    data[0] = keyType == 0 ? 2 : keyType == 1 ? 3 : 0;
    data[1] = static_cast<std::uint8_t>(sector * 4 + block);
    for (int i = 0; i < 6; ++i) data[2 + i] = static_cast<std::uint8_t>(key >> (8 * i));
    const std::int32_t status = Command(kRfrAuth, data, 8);
    volatile std::uint8_t* wipe = data;
    for (int i = 0; i < 8; ++i) wipe[i] = 0;
    return status;
}

std::int32_t TRfrReaderDriver::ReadBlock(std::uint8_t sector, std::uint8_t block, std::uint8_t data[16])
{
    const std::uint8_t address = static_cast<std::uint8_t>(sector * 4 + block);
    const std::int32_t status = Command(kRfrRead, &address, 1);
    if (status == 0) {
        // A short answer is a damaged one, not 16 bytes of stale buffer.
        if (answer_.DataLength() < 16) Fail(core::kDrvErrBadData, "Приняты искаженные данные");
        answer_.CopyOut(0, data, 16);
    }
    return status;
}

std::int32_t TRfrReaderDriver::WriteBlock(std::uint8_t sector, std::uint8_t block, const std::uint8_t data[16])
{
    std::uint8_t request[17];
    request[0] = static_cast<std::uint8_t>(sector * 4 + block);
    std::memcpy(request + 1, data, 16);
    return Command(kRfrWrite, request, 17);
}

std::int32_t TRfrReaderDriver::ClearKeyboardBuffer(std::uint32_t& clock)
{
    const std::int32_t status = Command(kRfrClearKeyboardBuffer, nullptr, 0);
    if (status == 0) clock = answer_.DataU32(0);
    return status;
}

std::int32_t TRfrReaderDriver::ReadKeyboardBuffer(std::uint32_t& clock,
                                                  std::vector<TRfrReaderDriverKeyPressInfo>& presses)
{
    presses.clear();
    const std::int32_t status = Command(kRfrReadKeyboardBuffer, nullptr, 0);
    if (status != 0) return status;
    clock = answer_.DataU32(0);
    const int n = answer_.DataByte(4);
    // A count beyond the bytes received is a damaged answer.
    if (answer_.DataLength() < 5 + 5 * n) Fail(core::kDrvErrBadData, "Приняты искаженные данные");
    answer_.SetDataLength(5 + 5 * n);
    for (int i = 0; i < n; ++i) presses.push_back({answer_.DataByte(5 + 5 * i), answer_.DataU32(6 + 5 * i)});
    return status;
}

// ---- Exchange ----

std::int32_t TRfrReaderDriver::ExchangeFrame(TRfrReaderFrame& request, TRfrReaderFrame& answer)
{
    if (request.PacketId() == 0) {
        lastPacketId_ = NextPacketId(lastPacketId_);
        request.SetPacketId(lastPacketId_);
    }
    const bool encrypt = IsCardCommand(request.Command()) && Encrypting();
    request.Encode(encrypt ? sessionKey_ : nullptr, [](std::uint8_t* p, int n) { core::RngBytes(p, static_cast<std::size_t>(n)); });
    if (channel_ == nullptr) Fail(core::kChErrNotOpened, "");
    secretExchange_ = IsSecret(request);
    {
        ChannelAccess access(*channel_);
        std::string junk;
        std::uint8_t b;
        while (channel_->Read(&b, 1, 1) == 1) junk.push_back(static_cast<char>(b));
        if (!junk.empty() && core::WillLog(core::kLogLevelLog))
            LogLine(core::kLogLevelLog, "skipped " + std::to_string(junk.size()) + " junk bytes: " +
                                            RfrHex(junk.data(), static_cast<int>(junk.size())));
        SendFrame(request);
        ReceiveFrame(answer, secretExchange_);
    }
    if (answer.PacketId() != request.PacketId())
    {
        const std::uint8_t got = answer.PacketId(), sent = request.PacketId();
        Fail(core::kDrvErrBadData, "Идентификатор принятого пакета " + RfrHex(&got, 1) +
                                       " не равен идентификатору отправленного пакета " + RfrHex(&sent, 1));
    }
    if (answer.Command() != request.Command()) {
        if (answer.Command() == kRfrStatusAnswer) {
            const std::uint8_t status = answer.DataByte(0);
            return status == kRfrStatusOk ? 0 : status;
        }
        if (answer.Command() == 0)
            Fail(core::kDrvErrBadData, Fmt("Команда %.2llx", request.Command()) +
                                           " не поддерживается данной версией устройства (" +
                                           RfrVersionText(version_.ProtocolVersion) + ") или содержит ошибки");
        Fail(core::kDrvErrBadData, Fmt("Неправильный отклик (%.2llx) на запрос %.2llx", answer.Command(),
                                       request.Command()));
    }
    if (Encrypting() && (answer.Command() == kRfrRead || answer.Command() == kRfrReadKeyboardBuffer) &&
        !answer.CheckEncryptedData(sessionKey_))
        Fail(core::kDrvErrBadData, "Ошибка защиты 9");
    return 0;
}

std::int32_t TRfrReaderDriver::SendWithRetry(TRfrReaderFrame& request, TRfrReaderFrame& answer)
{
    std::int32_t status = ExchangeFrame(request, answer);
    if (!IsCardCommand(request.Command())) return status;
    for (int retry = 0; retry < 3 && status != 0 && status != 10 && status != 11; ++retry) {
        reselectRequest_.Clear();
        reselectRequest_.SetCommand(kRfrRequestReselect);
        ExchangeFrame(reselectRequest_, reselectAnswer_);
        status = ExchangeFrame(request, answer);
    }
    return status;
}

void TRfrReaderDriver::EnsureVersion()
{
    if (version_.ProtocolVersion != -1) return;
    versionRequest_.Clear();
    versionRequest_.SetCommand(kRfrGetVersion);
    const std::int32_t status = ExchangeFrame(versionRequest_, versionAnswer_);
    if (status != 0) Fail(core::kDrvErrBadData, Fmt("Ошибка чтения версии, код ошибки -- %lld", status));
    TRfrReaderVersionInfo info;
    if (!versionAnswer_.ReadVersionInfo(info)) Fail(core::kDrvErrBadData, "Приняты искаженные данные");
    if (static_cast<std::uint32_t>(info.ProtocolVersion) > 0xFFFF) info.ProtocolVersion = 0x100;
    version_ = info;
}

bool TRfrReaderDriver::SessionRequired() const
{
    if (encryptionMode_ == 2) return true;
    return encryptionMode_ == 1 && static_cast<std::uint32_t>(version_.ProtocolVersion) >= 0x101;
}

void TRfrReaderDriver::GenerateHostRandom(std::uint8_t* buffer8)
{
    if (OnGenerateRandom) {
        OnGenerateRandom(*this, buffer8);
        return;
    }
    std::size_t got = 0;
    while (got < 8) {
        const ssize_t n = ::getrandom(buffer8 + got, 8 - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseOsErr(core::kDrvErrExchange, "Нет случайных чисел для ключа сессии", "getrandom", errno);
        }
        got += static_cast<std::size_t>(n);
    }
}

void TRfrReaderDriver::OpenSession()
{
    if (sessionOpen_) return;
    GenerateHostRandom(sessionKey_);
    keyRequest_.Clear();
    keyRequest_.SetCommand(kRfrAuthKey);
    keyRequest_.CopyIn(0, sessionKey_, 8);
    const std::int32_t status = ExchangeFrame(keyRequest_, keyAnswer_);
    keyRequest_.Clear();
    if (status != 0) Fail(core::kDrvErrBadData, Fmt("Ошибка открытия сессии %lld", status));
    if (keyAnswer_.DataLength() != 8) Fail(core::kDrvErrBadData, Fmt("Неправлиьная длина ключа (%lld)", keyAnswer_.DataLength()));
    keyAnswer_.CopyOut(0, sessionKey_ + 8, 8);
    keyAnswer_.Clear();
    sessionOpen_ = true;
    if (OnSessionOpened) OnSessionOpened(*this);
}

std::int32_t TRfrReaderDriver::Transceive(TRfrReaderFrame& request, TRfrReaderFrame& answer)
{
    try {
        EnsureVersion();
        if (!SessionRequired()) return SendWithRetry(request, answer);
        const std::uint8_t command = request.Command();
        if (IsCardCommand(command) || command == kRfrReadKeyboardBuffer) OpenSession();
        std::int32_t status = SendWithRetry(request, answer);
        if (status == 10 || status == 11) {
            ForgetSession();
            OpenSession();
            status = SendWithRetry(request, answer);
        }
        return status;
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, std::string("Ошибка: ") + e.what());
        throw;
    }
}

// ---- Serial driver ----

std::string TRfrSerialReaderDriver::StrError(std::int32_t code) const
{
    if (code == kRfrErrChannelType) return "Данный тип канала не поддерживается";
    return TRfrReaderDriver::StrError(code);
}

core::TComPort* TRfrSerialReaderDriver::Port() const { return static_cast<core::TComPort*>(Channel()); }

void TRfrSerialReaderDriver::SetChannel(core::TComChannel* channel)
{
    if (channel == nullptr || !channel->IsComPort() || dynamic_cast<core::TComPort*>(channel) == nullptr)
        Fail(kRfrErrChannelType, "");
    channel->SetOwnerDriver(this);
    TRfrReaderDriver::SetChannel(channel);
}

void TRfrSerialReaderDriver::SendFrame(TRfrReaderFrame& request)
{
    Port()->WriteBuffer(request.Raw(), request.RawLength(), core::kWaitForCount);
    if (core::WillLog(core::kLogLevelExtraLog)) {
        LogLine(core::kLogLevelExtraLog, RfrFrameLogLine("->", request, secretExchange_));
        const std::string raw(reinterpret_cast<const char*>(request.Raw()), static_cast<std::size_t>(request.RawLength()));
        LogLine(core::kLogLevelExtraLog, RfrRawLogLine(">>", raw, secretExchange_));
    }
}

void TRfrSerialReaderDriver::ReceiveFrame(TRfrReaderFrame& answer, bool secret)
{
    answer.Clear();
    TRfrAnswerScanner scan(answer);
    auto logRaw = [&] {
        if (!scan.BytesRead().empty() && core::WillLog(core::kLogLevelExtraLog))
            LogLine(core::kLogLevelExtraLog, RfrRawLogLine("<<", scan.BytesRead(), secret));
    };
    try {
        while (static_cast<int>(scan.BytesRead().size()) < kRfrMaxAnswerBytes && !scan.Done()) {
            std::uint8_t b;
            if (Port()->Read(&b, 1, answerTimeout_) != 1) break;
            scan.Feed(b);
        }
    } catch (...) {
        logRaw();
        throw;
    }
    logRaw();
    if (!scan.Done()) {
        if (!scan.Error().empty()) Fail(core::kDrvErrBadData, scan.Error());
        Fail(core::kDrvErrNoAnswer, "");
    }
    if (core::WillLog(core::kLogLevelExtraLog)) LogLine(core::kLogLevelExtraLog, RfrFrameLogLine("<-", answer, secret));
}

std::int32_t TRfrSerialReaderDriver::Transceive(TRfrReaderFrame& request, TRfrReaderFrame& answer)
{
    core::TComPort* port = Port();
    if (port == nullptr) Fail(core::kChErrNotOpened, "");
    const bool wasOpen = port->IsOpened();
    for (std::int32_t n = 0;; ++n) {
        try {
            if (!port->IsOpened()) {
                LogLine(core::kLogLevelDefault, wasOpen ? "Переоткрытие порта (попытка " + std::to_string(n) + ")"
                                                        : "Открытие порта (попытка " + std::to_string(n + 1) + ")");
                port->Open(port->ComNumber());
            }
            return TRfrReaderDriver::Transceive(request, answer);
        } catch (const core::EDriverError& e) {
            const std::int32_t code = e.ErrorCode();
            const bool lineLost = code == core::kDrvErrNoAnswer || code == core::kChErrNotOpened ||
                                  code == core::kChErrOpen || code == core::kChErrPurge || code == core::kChErrRead ||
                                  code == core::kChErrWrite || code == core::kChErrNoAnswer;
            if (!autoReopen_ || !lineLost || n + 1 > ReopenAttempts()) throw;
            ForgetSession();
            ResetVersion();
            if (port->IsOpened()) {
                LogLine(core::kLogLevelDefault, std::string("Ошибка при обмене с считывателем: ") + e.what());
                try {
                    port->Close();
                } catch (const std::exception& closeError) {
                    LogLine(core::kLogLevelDefault, std::string("Ошибка при закрытии порта: ") + closeError.what());
                }
            } else {
                LogLine(core::kLogLevelDefault, std::string("Ошибка открытия порта: ") + e.what());
            }
            Sleep(ReopenDelay());
        }
    }
}

bool TRfrSerialReaderDriver::DetectBaudRate()
{
    static const std::int32_t kRates[] = {115200, 57600, 38400, 19200, 9600, 249600};
    core::TComPort* port = Port();
    if (port == nullptr) Fail(core::kChErrNotOpened, "");
    for (std::int32_t rate : kRates) {
        port->Close();
        Sleep(250);
        port->SetBaudRate(rate);
        const std::int32_t savedAttempts = ReopenAttempts();
        bool found = false;
        try {
            port->Open(port->ComNumber());
            SetReopenAttempts(0);
            Reset();
            found = true;
        } catch (const std::exception&) {
        }
        SetReopenAttempts(savedAttempts);
        if (port->IsOpened()) port->Close();
        if (found) return true;
    }
    return false;
}

}  // namespace terminals
