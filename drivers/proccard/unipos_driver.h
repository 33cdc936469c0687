// The link to a "Petrol+" processing terminal: one request and its answer
// per exchange over a serial channel, half-duplex, with an enquiry handshake
// in each direction, STX/ETX frames closed by an XOR check byte, ACK/NAK
// and at most three tries of each step.
//
//   station                         terminal
//   05 7F 7F 00            ->
//                          <-       ACK
//   STX text ETX LRC       ->                 (NAK: the same frame again)
//                          <-       ACK
//   EOT                    ->
//                          <-       05 7F 7F 00   (up to 15 minutes later)
//   ACK                    ->
//                          <-       STX text ETX LRC
//   ACK                    ->                 (NAK: the terminal resends)
//                          <-       EOT
//
// LRC is the XOR of every byte after STX up to and including ETX.
// Failures are driver errors with code 3 (wrong data) or 4 (no answer),
// EAbortedError after AbortTransaction, or the port's own error; after any
// of them the port's access is released and the next exchange starts with
// a fresh enquiry.
//
// Packet texts go to the log only in the form LoggedText gives: the
// command layer hides card numbers and names there, since logs are read by
// people who must not see them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/exceptions.h"

namespace proccard {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
// The enquiry block both sides send to ask for the line.
inline constexpr char kEnquiryBlock[4] = {0x05, 0x7F, 0x7F, 0x00};

// The waiting phase of an exchange when the caller passes 0.
constexpr std::int32_t kDefaultAnswerTimeout = 900000;

// The terminal refused or answered what the station cannot use.
NR_DECLARE_EXCEPTION(EProccardCardError, rtl::Exception);
// AbortTransaction ended the wait for the terminal's answer.
NR_DECLARE_EXCEPTION(EAbortedError, rtl::Exception);

// XOR of the bytes.
std::uint8_t Lrc(std::string_view bytes);
// STX, the text, ETX and the LRC over text and ETX.
std::string BuildFrame(std::string_view text);
// Bytes as upper-case hexadecimal pairs separated by blanks.
std::string HexDump(std::string_view bytes);
// Where "*" is followed, 17 characters later, by "===" (the shape of a
// track text), the six characters from the 7th to the 12th after "*"
// become "*"; any other line is returned as it is.
std::string LogHidePan(std::string line);

class TUniposDriver : public core::TNirtDriver {
public:
    TUniposDriver();
    ~TUniposDriver() override;

    std::string DriverName() const override { return {}; }
    using core::TNirtDriver::RaiseException;
    // The device error with the code's base text and no driver name.
    [[noreturn]] void RaiseException(std::int32_t code, std::string_view message, core::DriverErrorClass errorClass,
                                     std::int32_t lastError) const override;

    // Sets the line, opens the port with comNumber, write time-out 5000 ms,
    // and a random packet number 1..9998.
    void Open(core::TComPort* port, std::int32_t comNumber, std::uint8_t stopBits, std::uint8_t parity,
              std::int32_t dataBits, std::int32_t baudRate);
    core::TComPort* Port() const { return port_; }

    void BeginRequest();
    void AddChar(char c) { request_.push_back(c); }
    void AddStr(std::string_view text) { request_.append(text); }
    // The request being built, STX excluded.
    std::string RequestText() const { return request_.substr(1); }

    // One exchange; timeout 0 means 900,000 ms.
    void SendRequestAndReceiveAnswer(std::int32_t timeout);
    // The answer's text (the first character is its letter).
    const std::string& GetAnsStr() const { return answer_; }
    // Readers over the answer from Pos (advanced by what they read); a
    // text that is not a number, or one that runs past the answer, raises
    // rtl::EConvertError.
    std::string GetChars(int count);
    std::string GetStr(int count) { return GetChars(count); }
    std::int64_t GetInt(int count);
    std::int64_t GetHex(int count);
    struct TDate {
        int day = 0, month = 0, year = 0;
    };
    TDate GetDate();
    int Pos = 0;

    // Ends the current exchange's wait for the answer (within one read of
    // 500 ms); an abort during the send phase takes effect once the wait
    // begins. Any thread may call it.
    void AbortTransaction() { aborted_.store(true); }
    bool Aborted() const { return aborted_.load(); }
    // Logs "ОШИБКА: " and the text at level 1 and raises EProccardCardError.
    [[noreturn]] void SignalError(const std::string& text) const;

    std::int32_t PacketNumber() const { return packetNumber_; }
    void SetPacketNumber(std::int32_t n) { packetNumber_ = n; }
    bool ClosePortAfterUse = false;

    // Seams of the tests: the clock (ms) the waiting phase measures, and
    // the pauses between the steps.
    std::function<std::int64_t()> Clock;
    std::function<void(std::int32_t ms)> Sleep;

protected:
    // Whether the packet text may be logged at all (true here).
    virtual bool LogPkt(bool outgoing, std::string_view text) const;
    // The form of a packet text (or of a frame's bytes) that may stand in
    // a log: the text itself here.
    virtual std::string LoggedText(bool outgoing, std::string_view text) const;
    // Checks the answer just received; nothing here.
    virtual void ValidateAnswer() {}

    void LogLine(int level, const std::string& text) const;

private:
    void Send();
    void Receive(std::int32_t timeout);
    void SendCtl(std::uint8_t byte);
    // One byte within the time-out; false when none came.
    bool ReadOne(std::uint8_t& byte, std::int32_t timeout);
    void LogFrame(bool outgoing, std::string_view frame) const;
    void AdvancePacketNumber();

    core::TComPort* port_ = nullptr;
    std::string request_;
    std::string answer_;
    std::int32_t packetNumber_ = 1;
    std::atomic<bool> aborted_{false};
};

}  // namespace proccard
