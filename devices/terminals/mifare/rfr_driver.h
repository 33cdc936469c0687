// The RFR contactless reader's protocol driver: the command set over a byte
// channel, packet ids, the encrypted session for card data, retries after
// reselect, port recovery and the "RFR" exchange log. It knows nothing of
// card layouts; the Mifare reader object owns one and builds card
// operations on its commands.
//
// What a caller must know:
//  1. Every public command returns the reader's status (0 success). A
//     non-zero status is not an exception; the owner words it with
//     RfrStatusText. Failures of the exchange itself raise EDriverError
//     "Считыватель карт RFR: ..." with code 3 (bad answer) or 4 (none).
//  2. The first exchange reads the version. In EncryptionMode 1 the
//     session opens (authkey) before the first auth, read, write or
//     read_kbd_buff once the protocol is 1.001 or later; mode 2 always, 0
//     never. Protection errors 10 and 11 reopen the session once.
//  3. Auth, read and write are retried three more times after
//     request_reselect while the status is another non-zero one.
//  4. The serial driver reopens a lost port only with AutoReopen: up to
//     ReopenAttempts more tries, ReopenDelay ms apart (through the sleep
//     seam, which tests replace).
//  5. The host half of the session key comes from getrandom (unless
//     OnGenerateRandom is set). Keys, both key halves, trailer writes and
//     the data of the sectors marked secret never reach the log in clear.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/channels/com_channel.h"
#include "core/drivers/nirt_driver.h"
#include "devices/terminals/mifare/rfr_frame.h"

namespace core {
class TComPort;
}

namespace terminals {

struct TRfrReaderDriverKeyPressInfo {
    std::uint8_t Key = 0;     // '0'..'9', '*', '#'
    std::uint32_t Time = 0;   // the reader's clock at the press
};

constexpr std::int32_t kRfrErrChannelType = 1793;

class TRfrReaderDriver : public core::TNirtDriver {
public:
    using RandomEvent = std::function<void(TRfrReaderDriver&, std::uint8_t* buffer8)>;
    using SessionEvent = std::function<void(TRfrReaderDriver&)>;
    using SleepFunction = std::function<void(std::int32_t ms)>;

    TRfrReaderDriver();
    ~TRfrReaderDriver() override;

    std::string DriverName() const override { return "Считыватель карт RFR"; }
    virtual void SetChannel(core::TComChannel* channel) { channel_ = channel; }
    core::TComChannel* Channel() const { return channel_; }

    std::int32_t GetVersion(TRfrReaderVersionInfo& info);
    std::int32_t Indicate(std::uint8_t mode, std::uint8_t a, std::uint8_t b, std::uint8_t c);
    std::int32_t SetIndication(std::uint8_t a, std::uint8_t b, std::uint8_t c) { return Indicate(0, a, b, c); }
    std::int32_t ResetIndication() { return Indicate(1, 0, 0, 0); }
    std::int32_t StartCardWaitIndication();
    std::int32_t StopCardWaitIndication();
    std::int32_t Reset();
    std::int32_t Halt();
    std::int32_t RequestSelect(std::string& uid);
    std::int32_t RequestReselect();
    // keyType 0 = A, 1 = B; the key's low byte is key byte 0.
    std::int32_t Auth(std::uint8_t keyType, std::uint8_t sector, std::uint8_t block, std::uint64_t key);
    std::int32_t ReadBlock(std::uint8_t sector, std::uint8_t block, std::uint8_t data[16]);
    std::int32_t WriteBlock(std::uint8_t sector, std::uint8_t block, const std::uint8_t data[16]);
    std::int32_t ClearKeyboardBuffer(std::uint32_t& clock);
    // An empty list when no key was pressed.
    std::int32_t ReadKeyboardBuffer(std::uint32_t& clock, std::vector<TRfrReaderDriverKeyPressInfo>& presses);

    bool HasPinPad() const { return version_.HasPinPad(); }
    bool HasCardWaitIndicator() const { return version_.HasCardWaitIndicator(); }
    bool HasPinPadAndIndicator() const { return HasPinPad() && HasCardWaitIndicator(); }
    const TRfrReaderVersionInfo& Version() const { return version_; }
    bool SessionOpen() const { return sessionOpen_; }

    std::uint8_t EncryptionMode() const { return encryptionMode_; }
    void SetEncryptionMode(std::uint8_t mode) { encryptionMode_ = mode; }
    std::int32_t ReopenAttempts() const { return reopenAttempts_; }
    void SetReopenAttempts(std::int32_t n) { reopenAttempts_ = n; }
    std::int32_t ReopenDelay() const { return reopenDelay_; }
    void SetReopenDelay(std::int32_t ms) { reopenDelay_ = ms; }
    // Sectors whose block data the log shows as "***" (bit n: sector n).
    void SetSecretSectors(std::uint64_t mask) { secretSectors_ = mask; }
    // Waits between reopen attempts and baud-rate tries; tests count them.
    void SetSleep(SleepFunction sleep) { sleep_ = std::move(sleep); }

    RandomEvent OnGenerateRandom;
    SessionEvent OnSessionOpened;

protected:
    virtual void SendFrame(TRfrReaderFrame& request) = 0;
    virtual void ReceiveFrame(TRfrReaderFrame& answer, bool secret) = 0;

public:
    virtual bool DetectBaudRate() = 0;
    // A pause through the sleep seam (SetSleep), so tests count it.
    void Sleep(std::int32_t ms) const;

protected:
    virtual std::int32_t Transceive(TRfrReaderFrame& request, TRfrReaderFrame& answer);

    // Raises without folding in an unrelated OS error.
    [[noreturn]] void Fail(std::int32_t code, const std::string& text) const;
    void ForgetSession();
    void LogLine(int level, const std::string& line) const;
    bool secretExchange_ = false;  // the frame pair now in flight carries key material

private:
    std::int32_t Command(std::uint8_t command, const std::uint8_t* data, int length);
    std::int32_t ExchangeFrame(TRfrReaderFrame& request, TRfrReaderFrame& answer);
    std::int32_t SendWithRetry(TRfrReaderFrame& request, TRfrReaderFrame& answer);
    void EnsureVersion();
    void OpenSession();
    bool SessionRequired() const;
    bool Encrypting() const { return encryptionMode_ == 2 || (encryptionMode_ == 1 && sessionOpen_); }
    bool IsSecret(const TRfrReaderFrame& request) const;
    void GenerateHostRandom(std::uint8_t* buffer8);

    core::TComChannel* channel_ = nullptr;
    TRfrReaderFrame request_, answer_;
    TRfrReaderFrame keyRequest_, keyAnswer_;
    TRfrReaderFrame versionRequest_, versionAnswer_;
    TRfrReaderFrame reselectRequest_, reselectAnswer_;
    TRfrReaderVersionInfo version_;
    std::uint8_t encryptionMode_ = 1;
    std::uint8_t sessionKey_[kRfrSessionKeySize] = {};
    bool sessionOpen_ = false;
    std::uint8_t lastPacketId_ = 0;
    bool cardWait_ = false;
    std::int32_t reopenAttempts_ = 5;
    std::int32_t reopenDelay_ = 500;
    std::uint64_t secretSectors_ = 0;
    SleepFunction sleep_;

protected:
    void ResetVersion() { version_.Reset(); }
};

// The driver on a serial port (a COM port or a USB virtual COM port).
class TRfrSerialReaderDriver : public TRfrReaderDriver {
public:
    std::string StrError(std::int32_t code) const override;
    // Only a serial port; any other channel raises 1793.
    void SetChannel(core::TComChannel* channel) override;
    // Tries 115200, 57600, 38400, 19200, 9600 and 249600 with a reset; the
    // port keeps the rate that answered.
    bool DetectBaudRate() override;

    bool AutoReopen() const { return autoReopen_; }
    void SetAutoReopen(bool value) { autoReopen_ = value; }
    std::int32_t AnswerTimeout() const { return answerTimeout_; }
    void SetAnswerTimeout(std::int32_t ms) { answerTimeout_ = ms; }

protected:
    void SendFrame(TRfrReaderFrame& request) override;
    void ReceiveFrame(TRfrReaderFrame& answer, bool secret) override;
    std::int32_t Transceive(TRfrReaderFrame& request, TRfrReaderFrame& answer) override;

private:
    core::TComPort* Port() const;

    bool autoReopen_ = false;
    std::int32_t answerTimeout_ = 250;
};

}  // namespace terminals
