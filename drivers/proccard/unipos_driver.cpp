#include "drivers/proccard/unipos_driver.h"

#include <chrono>
#include <random>
#include <thread>

#include "drivers/proccard/proccard_log.h"
#include "platform/os/clock.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

constexpr int kTries = 3;
constexpr std::int32_t kByteTimeout = 500;
constexpr std::int32_t kAnswerByteTimeout = 200;

}  // namespace

std::uint8_t Lrc(std::string_view bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string BuildFrame(std::string_view text)
{
    std::string frame;
    frame.reserve(text.size() + 3);
    frame.push_back(static_cast<char>(kStx));
    frame.append(text);
    frame.push_back(static_cast<char>(kEtx));
    frame.push_back(static_cast<char>(Lrc(frame.substr(1))));
    return frame;
}

std::string HexDump(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        const auto b = static_cast<std::uint8_t>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string LogHidePan(std::string line)
{
    const std::size_t star = line.find('*');
    if (star == std::string::npos || star + 20 > line.size() || line.compare(star + 17, 3, "===") != 0) return line;
    for (std::size_t i = star + 7; i <= star + 12; ++i) line[i] = '*';
    return line;
}

TUniposDriver::TUniposDriver()
{
    Clock = [] { return os::MonotonicNanos() / 1000000; };
    Sleep = [](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TUniposDriver::~TUniposDriver() = default;

void TUniposDriver::RaiseException(std::int32_t code, std::string_view message, core::DriverErrorClass errorClass,
                                   std::int32_t lastError) const
{
    (void)lastError;
    const std::string text = message.empty() ? StrError(code) : std::string(message);
    if (errorClass == nullptr) errorClass = DefaultErrorType();
    errorClass(text, code, 0);
    throw core::EDriverError(text, code);  // a class function always throws; this keeps [[noreturn]] honest
}

void TUniposDriver::Open(core::TComPort* port, std::int32_t comNumber, std::uint8_t stopBits, std::uint8_t parity,
                         std::int32_t dataBits, std::int32_t baudRate)
{
    port_ = port;
    port_->SetBaudRate(baudRate);
    port_->SetDataBits(dataBits);
    port_->SetParity(parity);
    port_->SetStopBits(stopBits);
    request_.clear();
    answer_.clear();
    // Set before opening, so that the port's Init applies it with the rest.
    port_->SetWriteTotalTimeout(5000);
    port_->Open(comNumber);
    std::random_device seed;
    std::mt19937 gen(seed());
    packetNumber_ = std::uniform_int_distribution<int>(1, 9998)(gen);
}

void TUniposDriver::BeginRequest()
{
    request_.clear();
    request_.push_back(static_cast<char>(kStx));
}

void TUniposDriver::LogLine(int level, const std::string& text) const
{
    if (level > LogLevel()) return;
    Log(level, kLinkTag, LogHidePan(text));
}

bool TUniposDriver::LogPkt(bool, std::string_view) const { return true; }

std::string TUniposDriver::LoggedText(bool, std::string_view text) const { return std::string(text); }

void TUniposDriver::LogFrame(bool outgoing, std::string_view frame) const
{
    if (LogLevel() < kLogBytes) return;
    // The frame's text is shown in its log form, byte for byte as long.
    std::string shown(frame);
    if (shown.size() >= 2 && static_cast<std::uint8_t>(shown[0]) == kStx) {
        std::size_t end = shown.find(static_cast<char>(kEtx), 1);
        if (end == std::string::npos) end = shown.size();
        std::string text = LoggedText(outgoing, std::string_view(shown).substr(1, end - 1));
        text.resize(end - 1, '*');
        shown.replace(1, end - 1, text);
    }
    LogLine(kLogBytes, (outgoing ? "-> " : "<- ") + HexDump(shown));
}

void TUniposDriver::SignalError(const std::string& text) const
{
    LogLine(kLogErrors, "ОШИБКА: " + text);
    throw EProccardCardError(text);
}

void TUniposDriver::SendCtl(std::uint8_t byte)
{
    Sleep(100);
    port_->Write(&byte, 1, -1);
    LogLine(kLogBytes, rtl::Format("-> %.2x", {static_cast<int>(byte)}));
}

bool TUniposDriver::ReadOne(std::uint8_t& byte, std::int32_t timeout)
{
    return port_->Read(&byte, 1, timeout) == 1;
}

void TUniposDriver::SendRequestAndReceiveAnswer(std::int32_t timeout)
{
    // Cleared here, not when the wait begins: an abort that comes while the
    // request is still being sent ends the wait that follows instead of
    // being forgotten (and the station left waiting for 15 minutes).
    aborted_.store(false);
    if (ClosePortAfterUse && !port_->IsOpened()) port_->Open(port_->ComNumber());
    port_->AcquireAccess(false);
    try {
        Send();
        Receive(timeout);
    } catch (...) {
        port_->ReleaseAccess();
        if (ClosePortAfterUse) port_->Close();
        throw;
    }
    port_->ReleaseAccess();
    try {
        ValidateAnswer();
    } catch (...) {
        if (ClosePortAfterUse) port_->Close();
        throw;
    }
    if (ClosePortAfterUse) port_->Close();
}

void TUniposDriver::Send()
{
    const std::string text = RequestText();
    if (LogLevel() > 1 && LogPkt(true, text)) LogLine(kLogEvents, ">> " + LoggedText(true, text));
    request_.push_back(static_cast<char>(kEtx));
    request_.push_back(static_cast<char>(Lrc(std::string_view(request_).substr(1))));

    for (int attempt = 1;; ++attempt) {
        port_->Write(kEnquiryBlock, 4, -1);
        LogLine(kLogBytes, "-> " + HexDump(std::string_view(kEnquiryBlock, 4)));
        std::uint8_t b = 0;
        if (!ReadOne(b, kByteTimeout)) {
            SendCtl(kEot);
            LogLine(kLogEvents, "Нет ответа на ENQ");
            RaiseException(core::kDrvErrNoAnswer);
        }
        LogLine(kLogBytes, rtl::Format("<- %.2x", {static_cast<int>(b)}));
        if (b == kAck) break;
        if (b == kEnq) {
            LogLine(kLogEvents, "В ответ на ENQ получен ENQ");
        } else if (b == kNak) {
            LogLine(kLogEvents, "В ответ на ENQ получен NAK");
            SendCtl(kEot);
        } else {
            SendCtl(kEot);
            LogLine(kLogEvents, rtl::Format("В овтет на ENQ получен неизвестный символ: [%.2x]", {static_cast<int>(b)}));
            RaiseException(core::kDrvErrBadData);
        }
        if (attempt == kTries) {
            SendCtl(kEot);
            LogLine(kLogEvents, "Исчерпано максимальное количество попыток передачи ENQ");
            RaiseException(core::kDrvErrNoAnswer);
        }
        Sleep(500);
        port_->ClearInputBuffer();
    }

    for (int attempt = 1;; ++attempt) {
        Sleep(100);
        port_->Write(request_.data(), static_cast<std::int32_t>(request_.size()), -1);
        LogFrame(true, request_);
        std::uint8_t b = 0;
        if (!ReadOne(b, kByteTimeout)) {
            SendCtl(kEot);
            LogLine(kLogEvents, "Нет ответа на ETX");
            RaiseException(core::kDrvErrNoAnswer);
        }
        if (b == kAck) {
            SendCtl(kEot);
            return;
        }
        if (b != kNak) {
            SendCtl(kEot);
            LogLine(kLogEvents,
                    rtl::Format("В ответ на сообщение получен неизвестный символ: [%.2x]", {static_cast<int>(b)}));
            RaiseException(core::kDrvErrBadData);
        }
        if (attempt == kTries) {
            SendCtl(kEot);
            LogLine(kLogEvents, "Исчерпано максимальное количество попыток передачи сообщения");
            RaiseException(core::kDrvErrNoAnswer);
        }
    }
}

void TUniposDriver::AdvancePacketNumber()
{
    packetNumber_ = packetNumber_ + 1 >= 10000 ? 1 : packetNumber_ + 1;
}

void TUniposDriver::Receive(std::int32_t timeout)
{
    if (timeout == 0) timeout = kDefaultAnswerTimeout;
    char block[4];
    int got = 0;
    const std::int64_t start = Clock();
    while (got < 4) {
        if (Clock() - start >= timeout) {
            if (got > 0) {
                LogLine(kLogEvents, "Вместо ENQ получено: " + HexDump(std::string_view(block, got)));
                RaiseException(core::kDrvErrBadData);
            }
            LogLine(kLogEvents, "Таймаут ожидания ENQ");
            RaiseException(core::kDrvErrNoAnswer);
        }
        got += port_->Read(block + got, 4 - got, kByteTimeout);
        if (got < 4 && aborted_.load()) {
            AdvancePacketNumber();
            LogLine(kLogEvents, "transaction aborted");
            throw EAbortedError("Операция прервана");
        }
    }
    LogLine(kLogBytes, "<- " + HexDump(std::string_view(block, 4)));
    if (std::string_view(block, 4) != std::string_view(kEnquiryBlock, 4)) {
        LogLine(kLogEvents, "Вместо ENQ получено: " + HexDump(std::string_view(block, 4)));
        RaiseException(core::kDrvErrBadData);
    }
    SendCtl(kAck);

    std::string received;
    for (int attempt = 1;; ++attempt) {
        const std::uint8_t first = port_->ReadByte(kByteTimeout);
        if (first != kStx) {
            LogLine(kLogBytes, rtl::Format("<- %.2x", {static_cast<int>(first)}));
            LogLine(kLogEvents, rtl::Format("Вместо STX получено: [%.2x]", {static_cast<int>(first)}));
            SendCtl(kEot);
            RaiseException(core::kDrvErrBadData);
        }
        received.assign(1, static_cast<char>(kStx));
        answer_.clear();
        for (;;) {
            std::uint8_t b = 0;
            if (!ReadOne(b, kAnswerByteTimeout)) {
                LogFrame(false, received);
                LogLine(kLogEvents, "Не принят очередной байт сообщения");
                SendCtl(kNak);
                RaiseException(core::kDrvErrNoAnswer);
            }
            received.push_back(static_cast<char>(b));
            answer_.push_back(static_cast<char>(b));
            if (b == kEtx) break;
        }
        std::uint8_t lrc = 0;
        if (!ReadOne(lrc, kAnswerByteTimeout)) {
            LogFrame(false, received);
            LogLine(kLogEvents, "Не принят LRC");
            SendCtl(kNak);
            RaiseException(core::kDrvErrNoAnswer);
        }
        received.push_back(static_cast<char>(lrc));
        LogFrame(false, received);
        if (Lrc(answer_) == lrc) break;
        LogLine(kLogEvents, "Несоответствие LRC");
        SendCtl(kNak);
        if (attempt == kTries) {
            LogLine(kLogEvents, "Исчерпано максимальное количество попыток приема сообщения");
            RaiseException(core::kDrvErrBadData);
        }
    }
    SendCtl(kAck);
    const std::uint8_t last = port_->ReadByte(kByteTimeout);
    LogLine(kLogBytes, rtl::Format("<- %.2x", {static_cast<int>(last)}));
    if (last != kEot) RaiseException(core::kDrvErrBadData);
    answer_.pop_back();  // ETX: the text alone stays
    if (LogLevel() > 1 && LogPkt(false, answer_)) LogLine(kLogEvents, "<< " + LoggedText(false, answer_));
    AdvancePacketNumber();
}

std::string TUniposDriver::GetChars(int count)
{
    if (count < 0 || Pos < 0 || static_cast<std::size_t>(Pos) + count > answer_.size())
        throw rtl::EConvertError(rtl::Format("Ответ короче ожидаемого (%d)", {Pos + count}));
    std::string s = answer_.substr(Pos, count);
    Pos += count;
    return s;
}

std::int64_t TUniposDriver::GetInt(int count)
{
    const std::string s = GetChars(count);
    std::int64_t v = 0;
    bool any = false;
    for (char c : s) {
        if (c == ' ' && !any) continue;
        if (c < '0' || c > '9') throw rtl::EConvertError("'" + s + "' is not a valid integer value");
        v = v * 10 + (c - '0');
        any = true;
    }
    if (!any) throw rtl::EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

std::int64_t TUniposDriver::GetHex(int count)
{
    const std::string s = GetChars(count);
    std::int64_t v = 0;
    if (s.empty()) throw rtl::EConvertError("'' is not a valid integer value");
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else throw rtl::EConvertError("'$" + s + "' is not a valid integer value");
        v = v * 16 + d;
    }
    return v;
}

TUniposDriver::TDate TUniposDriver::GetDate()
{
    TDate d;
    d.day = static_cast<int>(GetInt(2));
    d.month = static_cast<int>(GetInt(2));
    d.year = static_cast<int>(GetInt(2));
    return d;
}

}  // namespace proccard
