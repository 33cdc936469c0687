// Magnetic card readers and their polling thread; see the header.
#include "configurator/app/magnetic_card_reader.h"

#include <chrono>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

constexpr std::int32_t kLineReadTimeoutMs = 250;
constexpr std::size_t kLineMaxBytes = 8192;
constexpr std::int32_t kKdeByteTimeoutMs = 50;
constexpr std::size_t kKdeMaxBytes = 2048;
constexpr std::int32_t kKdeAnswerTimeoutMs = 200;

void KdeLog(const std::string& line)
{
    try {
        core::Log(core::kLogLevelFullLog, "KDE", line);
    } catch (...) {
        // The reader works on whether its log can be written or not.
    }
}

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string KdeBytesText(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 32) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%.2x>", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// ---- Scanners ----

bool TCardLineScanner::Feed(char c, std::string& card)
{
    if (c != '\r') {
        // A line that never ends is cut rather than kept growing.
        if (pending_.size() < kMaxPending) pending_ += c;
        return false;
    }
    card = rtl::text::Trim(pending_);
    pending_.clear();
    return !card.empty();
}

bool TKdeCardScanner::Feed(char c, std::string& card)
{
    if (c == '%' || c == '^' || c == start_) {
        text_.assign(1, c);
        return false;
    }
    if (c != '\r') {
        text_ += c;
        return false;
    }
    const bool isCard = text_.size() > 1 && text_[0] == start_;
    if (isCard) card = text_;
    text_.clear();
    return isCard;
}

// ---- Base ----

void TMagneticCardReader::CardRead(const std::string& text)
{
    if (OnCardRead) OnCardRead(text);
}

// ---- Plain serial reader ----

TSerialMagneticCardReader::TSerialMagneticCardReader(std::unique_ptr<core::TComPort> port, std::string params)
    : port_(std::move(port)), params_(std::move(params))
{
}

TSerialMagneticCardReader::~TSerialMagneticCardReader()
{
    try {
        Close();
    } catch (...) {
        // A port that fails to close goes with the reader all the same.
    }
}

void TSerialMagneticCardReader::Open(std::int32_t comNumber)
{
    const core::TParametersString p(params_);
    port_->SetBaudRate(p.GetIntParam("baud", 9600));
    port_->SetDataBits(p.GetIntParam("db", 8));
    const std::string parity = rtl::text::Lower(p.GetParam("p"));
    if (!parity.empty()) {
        switch (parity[0]) {
            case 'e':
                port_->SetParity(core::kParityEven);
                break;
            case 'm':
                port_->SetParity(core::kParityMark);
                break;
            case 'o':
                port_->SetParity(core::kParityOdd);
                break;
            case 's':
                port_->SetParity(core::kParitySpace);
                break;
            default:
                break;
        }
    }
    port_->Open(comNumber);
    if (port_->GetChannelNumber() == 0) port_->SetDTR();
    if (p.HasParam("rts")) port_->SetRTS();
}

void TSerialMagneticCardReader::Close()
{
    if (port_ && port_->IsOpened()) port_->Close();
}

void TSerialMagneticCardReader::Poll()
{
    for (std::size_t n = 0; n < kLineMaxBytes; ++n) {
        char c = 0;
        if (port_->Read(&c, 1, kLineReadTimeoutMs) != 1) return;
        std::string card;
        const bool ended = c == '\r';
        if (lines_.Feed(c, card)) CardRead(card);
        if (ended) return;
    }
}

// ---- KDE reader ----

TKDEMagneticCardReader::TKDEMagneticCardReader(std::unique_ptr<core::TComPort> port, std::string params)
    : TSerialMagneticCardReader(std::move(port), std::move(params)), Clock(SteadyMs)
{
    const std::string cnp = core::TParametersString(params_).GetParam("cnp");
    if (!cnp.empty()) startChar_ = cnp[0];
}

void TKDEMagneticCardReader::Open(std::int32_t comNumber)
{
    KdeLog("opening(com: " + std::to_string(comNumber + 1) + "; params: " + params_ + ")...");
    try {
        port_->SetBaudRate(9600);
        port_->SetDataBits(7);
        port_->SetParity(core::kParityEven);
        port_->SetStopBits(core::kStopBitsTwo);
        serial::SetComPortParamsStr(*port_, params_, true);
        port_->Open(comNumber);
    } catch (const std::exception& e) {
        KdeLog(std::string("open error: ") + e.what());
        throw;
    }
    KdeLog("opened.");
}

bool TKDEMagneticCardReader::Command(std::uint8_t command)
{
    port_->ClearInputBuffer();
    const std::uint8_t frame[4] = {0x02, command, 0x03, static_cast<std::uint8_t>(command ^ 0x03)};
    port_->Write(frame, 4, -1);
    KdeLog(">> " + KdeBytesText(std::string(reinterpret_cast<const char*>(frame), 4)));
    char answer[4] = {};
    const std::int32_t got = port_->Read(answer, 4, kKdeAnswerTimeoutMs);
    if (got > 0) KdeLog("<< " + KdeBytesText(std::string(answer, static_cast<std::size_t>(got))));
    return got == 4 && answer[0] == 0x02 && answer[1] == 0x04 && answer[2] == 0x03 && answer[3] == 0x07;
}

void TKDEMagneticCardReader::Poll()
{
    if (!started_) {
        port_->SetRTS();
        port_->SetDTR();
        timerStart_ = Clock();
        started_ = true;
        return;
    }
    if (!initialised_) {
        if (Clock() - timerStart_ < kStartDelayMs) return;
        const bool c = Command(kCommandC);
        const bool n = Command(kCommandN);
        initialised_ = c && n;
        return;
    }
    if (port_->InputQueueCount() == 0) return;
    std::string received;
    TKdeCardScanner scanner(startChar_);
    while (received.size() < kKdeMaxBytes) {
        char c = 0;
        if (port_->Read(&c, 1, kKdeByteTimeoutMs) != 1) break;
        received += c;
        std::string card;
        if (scanner.Feed(c, card)) {
            port_->ClearInputBuffer();
            KdeLog("<< " + KdeBytesText(received));
            CardRead(card);
            return;
        }
    }
    if (!received.empty()) KdeLog("<< " + KdeBytesText(received));
}

std::unique_ptr<TMagneticCardReader> CreateMagneticCardReader(std::int32_t readerType,
                                                              std::unique_ptr<core::TComPort> port,
                                                              const std::string& params)
{
    switch (readerType) {
        case 1:
            return std::make_unique<TSerialMagneticCardReader>(std::move(port), params);
        case 2:
            return std::make_unique<TKDEMagneticCardReader>(std::move(port), params);
        default:
            throw rtl::Exception("Недопустимый тип считывателя магнитных карт " + std::to_string(readerType));
    }
}

// ---- Thread ----

TMagneticCardReaderThread::TMagneticCardReaderThread(std::unique_ptr<TMagneticCardReader> reader, Handler handler)
    : reader_(std::move(reader)), handler_(std::move(handler))
{
    if (reader_) reader_->OnCardRead = [this](const std::string& text) { Call(kCard, text); };
}

TMagneticCardReaderThread::~TMagneticCardReaderThread() { Stop(); }

void TMagneticCardReaderThread::Start()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Execute(); });
}

void TMagneticCardReaderThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TMagneticCardReaderThread::Wait(std::int32_t ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    return !wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void TMagneticCardReaderThread::Call(Kind kind, const std::string& text)
{
    if (!handler_) return;
    try {
        handler_(kind, text);
    } catch (...) {
        // The owner's troubles do not stop the polling.
    }
}

void TMagneticCardReaderThread::Execute()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
        }
        if (!reader_) {
            if (!Wait(kIdleWaitMs)) return;
            continue;
        }
        try {
            reader_->Poll();
        } catch (const std::exception& e) {
            Call(kError, e.what());
        } catch (...) {
            Call(kError, "Неизвестная ошибка");
        }
        if (!Wait(reader_->PollInterval())) return;
    }
}

}  // namespace configurator
