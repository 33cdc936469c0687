// The Vimo terminal's vocabulary: command and sub-command names for the
// command log, the error texts of EVimoError, the state texts of a status
// report and the value texts (UID, versions, channel names). Pure.
//
// Names of unknown commands end in the value as two upper-case hex digits
// ("CMD_5A", "CMD_5A_03", "MENU_CMD_7F"), so a log of an unknown exchange
// still says what went out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace vimo {

enum VimoCommand : std::uint8_t {
    kCmdReadProtoVer = 0x2C,
    kCmdShowDeviceUid = 0x30,
    kCmdGetNodeAddr = 0x31,
    kCmdSetNodeAddr = 0x32,
    kCmdGetDeviceUid = 0x33,
    kCmdGetDeviceInfo = 0x34,
    kCmdGetExStatus = 0x35,
    kCmdMenu = 0x36,
    kCmdSound = 0x37,
    kCmdCardReader = 0x38,
    kCmdKeyboard = 0x39,
    kCmdEMarine = 0x3A,
    kCmdResetPwFlag = 0x40,
    kCmdSetDataKey = 0x41,
    kCmdProg = 0x42,
    kCmdWriteHostData = 0x43,
    kCmdReadHostData = 0x44,
    kCmdErrorAnswer = 0x54,
};

enum VimoAnswer : std::uint8_t {
    kAnsProtoVer = 0x66,
    kAnsNodeAddr = 0xB1,
    kAnsDeviceUid = 0xB3,
    kAnsDeviceInfo = 0xB4,
    kAnsStatus = 0xB5,
    kAnsMenu = 0xB6,
    kAnsSound = 0xB7,
    kAnsCardReader = 0xB8,
    kAnsKeyboard = 0xB9,
    kAnsEMarine = 0xBA,
    kAnsProg = 0xC2,
    kAnsHostData = 0xC4,
};

// Sub-commands; answers echo them with bit 7 set.
constexpr std::uint8_t kSubGetVersion = 0x03;
constexpr std::uint8_t kMenuBeginWrite = 0x20;
constexpr std::uint8_t kMenuEndWrite = 0x21;
constexpr std::uint8_t kMenuWritePage = 0x22;
constexpr std::uint8_t kMenuDisplayPage = 0x30;
constexpr std::uint8_t kMenuGetInput = 0x40;
constexpr std::uint8_t kSoundStartPlay = 0x30;
constexpr std::uint8_t kCrSetCardKey = 0x02;
constexpr std::uint8_t kCrGetCardUid = 0x03;
constexpr std::uint8_t kCrReadCard = 0x21;
constexpr std::uint8_t kCrGetReadResult = 0x25;
constexpr std::uint8_t kCrFirstWrData = 0x31;
constexpr std::uint8_t kCrNextWrData = 0x32;
constexpr std::uint8_t kCrLastWrData = 0x33;
constexpr std::uint8_t kCrWriteCard = 0x34;
constexpr std::uint8_t kCrGetWriteResult = 0x35;
constexpr std::uint8_t kCrWaitCard = 0x40;
constexpr std::uint8_t kKbdGetTemperature = 0x45;

// Error types of EVimoError.
constexpr std::uint8_t kVimoErrProtocol = 0;
constexpr std::uint8_t kVimoErrProtection = 1;
constexpr std::uint8_t kVimoErrTerminal = 2;
constexpr std::uint8_t kVimoErrCard = 3;
constexpr std::uint8_t kVimoErrCardRead = 4;

// Protocol error codes.
constexpr std::int32_t kVimoBadParameter = 1;
constexpr std::int32_t kVimoBadAnswer = 2;
constexpr std::int32_t kVimoBadAnswerData = 3;
constexpr std::int32_t kVimoBusyTooLong = 4;

std::string MenuCmdName(std::uint8_t sub);
std::string SoundCmdName(std::uint8_t sub);
std::string CrCmdName(std::uint8_t sub);
std::string KbdCmdName(std::uint8_t sub);
std::string EcrCmdName(std::uint8_t sub);
std::string ProgCmdName(std::uint8_t sub);
std::string CmdToStr(std::uint8_t command, std::uint8_t sub);

// The type name, CR LF and the code text.
std::string VimoErrorToStr(std::uint8_t type, std::int32_t code, std::int64_t extra);

class EVimoError : public rtl::Exception {
public:
    // The message from VimoErrorToStr.
    EVimoError(std::uint8_t type, std::int32_t code, std::int64_t extra = 0);
    // An operation's own text as the whole message.
    EVimoError(std::uint8_t type, std::int32_t code, std::int64_t extra, std::string text);

    std::uint8_t ErrorType() const { return type_; }
    std::int32_t Code() const { return code_; }
    std::int64_t Extra() const { return extra_; }

private:
    std::uint8_t type_;
    std::int32_t code_;
    std::int64_t extra_;
};

// "%3d (%s)"; the text is empty for numbers without one.
std::string MifareStateStr(std::int32_t state);
std::string MenuStateStr(std::int32_t state);
std::string SoundStateStr(std::int32_t state);
std::string KbdStateStr(std::int32_t state);
std::string EMarineStateStr(std::int32_t state);

// "12.34.56.78", most significant byte first.
std::string UIDStr(std::uint32_t uid);
// That form back, or the whole text as one hex number; 0 when unreadable.
std::uint32_t StrToUID(const std::string& text);
// "1.2.3.4", most significant byte first.
std::string VersionStr(std::uint32_t version);
std::string ComChannelName(std::int32_t channel);

}  // namespace vimo
