// The request/answer link to one Vimo card terminal on one channel, and the
// command groups on it (menu, sound). Each exchange claims the channel,
// secures the card-reader commands, retries line failures, waits out a
// busy terminal and checks that the answer belongs to the request; error
// answers become EVimoError with the texts of vimo_texts.h.
//
//   DoRequest --> exchange (up to 1 + Retries attempts on EDriverError)
//                   pause, claim, send, receive, decode, release
//             --> busy? poll the status at the terminal's address until
//                 free, at most BusyTimeout ms
//             --> OnAnswer --> error answer (0x54)? answer accepted?
//
// What a reader must know before changing this:
//  1. The channel is released after every attempt, failed or not, so a
//     dead terminal never blocks the other devices of a shared line.
//  2. Only EDriverError (time-out, noise, CRC) is retried; protection,
//     terminal and protocol errors go to the caller at once.
//  3. Key material and what a customer typed never reach the log: the key
//     bytes of SET_DATA_KEY and SET_CARD_KEY, the blocks of a card-read
//     answer and the text of a secured input answer show as "**".
//  4. Busy polls go to the terminal's own address: on a line shared by
//     several terminals a poll to address 0 would reach no terminal in
//     particular.
//  5. Time and pauses come through Clock and Sleep, so tests run on a
//     counted clock.
//  6. An answer whose address is not the request's belongs to another
//     terminal: it is refused and counted (ForeignAnswers) as a line
//     failure, never read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/vimo/nirt_frame_ext.h"
#include "devices/terminals/vimo/vimo_texts.h"

namespace core {
class TComChannel;
class TComPort;
}  // namespace core

namespace vimo {

constexpr std::int32_t kHostDataSize = 48;
constexpr std::int32_t kAnswerTimeoutMs = 300;

struct TVimoStatus {
    std::uint8_t Flags = 0;
    std::int32_t Mifare = 0;
    std::int32_t Sound = 0;
    std::int32_t Menu = 0;
    std::int32_t Keyboard = 0;
    std::int32_t EMarine = -1;

    bool Busy() const { return (Flags & 0x80) != 0; }
    bool PowerOn() const { return (Flags & 0x20) != 0; }
};

struct TVimoDeviceInfo {
    std::uint8_t Type = 0;
    std::uint8_t Model = 0;
    std::uint32_t HardwareVersion = 0;
    std::uint32_t SoftwareVersion = 0;
    std::string Text;
};

struct TVimoHeatingInfo {
    std::int32_t Temperature = 0;
    bool HeatingOn = false;
};

void DeviceInfoToStrings(const TVimoDeviceInfo& info, std::vector<std::string>& lines, bool clearFirst);

class TVimoConnection;
struct TVimoPageDescr;

class TVimoSubConnection {
public:
    explicit TVimoSubConnection(TVimoConnection& connection) : connection_(connection) {}
    virtual ~TVimoSubConnection() = default;
    virtual void DoRequest();

    std::uint8_t Address() const;
    TNirtFrameExt& Request();
    TNirtFrameExt& Answer();

protected:
    TVimoConnection& connection_;
};

class TVimoMenuConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;
    std::uint32_t ReadVersion();
    std::uint32_t GetLastVersion();
    // 0xFFFFFFFF is refused (it marks an unwritten menu).
    void StartStore(std::uint32_t version);
    void EndStore();
    // One page of a menu being stored (WRITE_PAGE, vimo_pages.h).
    void StorePageDescr(const TVimoPageDescr& page);
    // keyListKind 2 with a list of allowed keys, 0 without one.
    void ShowPage(std::uint8_t page, std::uint8_t sound, const std::uint8_t* keyCodes, std::int32_t keyCount,
                  std::uint8_t keyListKind, std::uint8_t inputFlags, const std::string& text);
    // Secured: the typed digits travel enciphered (method 2) for this
    // exchange only.
    std::string ReadInput(bool secured);
    std::string GetLastInput();
};

class TVimoSoundConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;
    std::uint32_t ReadVersion();
    std::uint32_t GetLastVersion();
};

// Groups the system only names.
class TVimoProgConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;
};
class TVimoKbdConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;
    std::vector<std::string> Lines;
};
class TVimoEmCardConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;
    std::int32_t Value = 5;
};

class TVimoConnection {
public:
    using TClock = std::function<std::int64_t()>;
    using TSleep = std::function<void(std::int32_t ms)>;
    using TAnswerEvent = std::function<void(TVimoConnection& sender, const TNirtFrameExt& answer)>;

    TVimoConnection();
    virtual ~TVimoConnection();
    TVimoConnection(const TVimoConnection&) = delete;
    TVimoConnection& operator=(const TVimoConnection&) = delete;

    virtual void ClaimPort();
    virtual void ReleasePort();
    // 9600 baud, 8 data bits, no parity, 1 stop bit.
    static void SetupComPort(core::TComPort& port);

    // Fresh Request to the connection's address with the command.
    TNirtFrameExt& NewRequest(std::uint8_t command);
    void DoRequest(TNirtFrameExt& request, TNirtFrameExt& answer);
    void DoRequest() { DoRequest(Request, Answer); }
    // One exchange with its retries (no busy wait, no answer check).
    void SendAndReceive(TNirtFrameExt& request, TNirtFrameExt& answer);

    std::uint32_t GetUID();
    std::uint32_t ReadProtocolVersion();
    std::uint32_t GetLastProtocolVersion() const;
    std::uint8_t GetAddress(std::uint32_t uid);
    void SetAddress(std::uint32_t uid, std::uint8_t address);
    TVimoDeviceInfo ReadDeviceInfo();
    TVimoDeviceInfo GetLastDeviceInfo() const;
    TVimoStatus ReadState();
    TVimoStatus GetLastState() const;
    void ResetPowerOnFlag();
    void WriteDataProtectionKey(const std::uint8_t* key16);
    // The text right-padded with "0" to 16 characters.
    void WriteDataProtectionKey(const std::string& key);
    void WriteHostData(const void* bytes, std::int32_t count);
    std::vector<std::uint8_t> ReadHostData();
    TVimoHeatingInfo ReadHeatingInfo();
    TVimoHeatingInfo GetLastHeatingInfo() const;
    void ShowUID();
    void ReadFullInfo(std::vector<std::string>& lines);

    core::TComChannel* Port = nullptr;
    std::uint8_t Address = 1;
    std::int32_t RequestInterval = 50;
    std::int32_t Retries = 4;
    std::int32_t BusyTimeout = 5000;
    // First-byte time-out of an answer.
    std::int32_t AnswerTimeout = kAnswerTimeoutMs;
    std::array<std::uint8_t, 16> DataProtectionKey{};
    bool LogFrames = true;
    bool LogCommands = true;
    std::int32_t EncodeMethod = 0;
    std::int32_t DecodeMethod = 0;
    TAnswerEvent OnAnswer;
    TLineLog Log;
    TClock Clock;
    TSleep Sleep;
    std::int64_t LastRequestTick = 0;
    // Answers refused for another node's address (each one retried as a
    // line failure).
    std::int32_t ForeignAnswers = 0;

    TNirtFrameExt StatusRequest{kVimoSync};
    TNirtFrameExt Request{kVimoSync};
    TNirtFrameExt Answer{kVimoSync};
    TNirtFrameExt EncodedRequest{kVimoSync};
    TNirtFrameExt RawAnswer{kVimoSync};

    std::unique_ptr<TVimoProgConnection> ProgConnection;
    std::unique_ptr<TVimoMenuConnection> MenuConnection;
    std::unique_ptr<TVimoKbdConnection> KbdConnection;
    std::unique_ptr<TVimoSoundConnection> SoundConnection;
    std::unique_ptr<TVimoEmCardConnection> EmCardConnection;

private:
    void Exchange(TNirtFrameExt& request, TNirtFrameExt& answer);
    void CheckAnswer(const TNirtFrameExt& request, const TNirtFrameExt& answer) const;
    void LogFrame(const char* arrow, const TNirtFrameExt& frame, std::int32_t count,
                  const TNirtFrameExt& request) const;
    void Write(int level, const std::string& text) const;
};

// Whether the answer command is one the request accepts (the busy status
// is checked separately).
bool AnswerAccepted(const TNirtFrameExt& request, const TNirtFrameExt& answer);

}  // namespace vimo
