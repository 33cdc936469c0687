// The Vimo terminal connection (see the header).
#include "drivers/vimo/vimo_connection.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_channel.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/terminals/vimo/vimo_payload.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace vimo {

namespace {

constexpr std::uint8_t kBroadcastAddress = 255;
constexpr std::uint8_t kUidAddress = 0;

std::uint32_t BigEndian(const TNirtFrameExt& f, std::int32_t pos)
{
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < 4; ++i) v = (v << 8) | f.GetDataByte(pos + i);
    return v;
}

void SetBigEndian(TNirtFrameExt& f, std::int32_t pos, std::uint32_t v)
{
    for (std::int32_t i = 0; i < 4; ++i) f.SetDataByte(pos + i, static_cast<std::uint8_t>(v >> (8 * (3 - i))));
}

std::uint8_t SubOf(const TNirtFrameExt& f) { return f.GetDataLength() > 0 ? f.GetDataByte(0) : 0; }

bool Secured(std::uint8_t command)
{
    return command == kCmdCardReader || command == kCmdEMarine || command == kAnsCardReader || command == kAnsEMarine;
}

}  // namespace

void DeviceInfoToStrings(const TVimoDeviceInfo& info, std::vector<std::string>& lines, bool clearFirst)
{
    if (clearFirst) lines.clear();
    lines.push_back(rtl::Format("Тип:                 %d", {static_cast<int>(info.Type)}));
    lines.push_back(rtl::Format("Модель:              %d", {static_cast<int>(info.Model)}));
    lines.push_back(rtl::Format("Версия оборудования: %s", {VersionStr(info.HardwareVersion)}));
    lines.push_back(rtl::Format("Версия ПО:           %s", {VersionStr(info.SoftwareVersion)}));
    lines.push_back(rtl::Format("Дополнительно:       %s", {info.Text}));
}

bool AnswerAccepted(const TNirtFrameExt& request, const TNirtFrameExt& answer)
{
    const std::uint8_t a = answer.GetCommand();
    if (a == kAnsStatus && answer.GetDataLength() > 0 && (answer.GetDataByte(0) & 0x80) != 0) return true;
    switch (request.GetCommand()) {
        case kCmdReadProtoVer:
            return a == kAnsProtoVer;
        case kCmdGetNodeAddr:
        case kCmdSetNodeAddr:
            return a == kAnsNodeAddr;
        case kCmdGetDeviceUid:
            return a == kAnsDeviceUid;
        case kCmdGetDeviceInfo:
            return a == kAnsDeviceInfo;
        case kCmdGetExStatus:
        case kCmdResetPwFlag:
        case kCmdSetDataKey:
        case kCmdWriteHostData:
            return a == kAnsStatus;
        case kCmdMenu:
            return a == kAnsMenu || a == kAnsStatus;
        case kCmdSound:
            return a == kAnsSound || a == kAnsStatus;
        case kCmdCardReader:
            return a == kAnsCardReader || a == kAnsStatus;
        case kCmdKeyboard:
            if (SubOf(request) == kKbdGetTemperature && a == kCmdKeyboard && SubOf(answer) == kKbdGetTemperature)
                return true;
            return a == kAnsKeyboard || a == kAnsStatus;
        case kCmdProg:
            return a == kAnsProg || a == kAnsStatus;
        case kCmdReadHostData:
            return a == kAnsHostData;
        default:
            return true;
    }
}

// --- sub-connections -------------------------------------------------------

void TVimoSubConnection::DoRequest() { connection_.DoRequest(); }

std::uint8_t TVimoSubConnection::Address() const { return connection_.Address; }

TNirtFrameExt& TVimoSubConnection::Request() { return connection_.Request; }

TNirtFrameExt& TVimoSubConnection::Answer() { return connection_.Answer; }

std::uint32_t TVimoMenuConnection::ReadVersion()
{
    connection_.NewRequest(kCmdMenu).SetDataLength(1);
    Request().SetDataByte(0, kSubGetVersion);
    DoRequest();
    return GetLastVersion();
}

std::uint32_t TVimoMenuConnection::GetLastVersion()
{
    const TNirtFrameExt& a = Answer();
    if (a.GetCommand() != kAnsMenu || a.GetDataLength() < 5 || a.GetDataByte(0) != (kSubGetVersion | 0x80)) return 0;
    return a.GetDataLongWord(1);
}

void TVimoMenuConnection::StartStore(std::uint32_t version)
{
    if (version == 0xFFFFFFFF)
        core::Raise(EVimoError(kVimoErrProtocol, kVimoBadParameter, 0,
                               "Задано недопустимое значение версии меню (0xFFFFFFFF)"));
    connection_.NewRequest(kCmdMenu).SetDataLength(5);
    Request().SetDataByte(0, kMenuBeginWrite);
    Request().SetDataLongWord(1, version);
    DoRequest();
}

void TVimoMenuConnection::EndStore()
{
    connection_.NewRequest(kCmdMenu).SetDataLength(1);
    Request().SetDataByte(0, kMenuEndWrite);
    DoRequest();
}

void TVimoMenuConnection::ShowPage(std::uint8_t page, std::uint8_t sound, const std::uint8_t* keyCodes,
                                   std::int32_t keyCount, std::uint8_t keyListKind, std::uint8_t inputFlags,
                                   const std::string& text)
{
    const std::string bytes = rtl::codec::FromUtf8(text);
    const auto t = static_cast<std::int32_t>(bytes.size());
    if (keyCount < 0 || keyCount > 255 || t > 255 || t + keyCount + 7 > kFrameExtMaxData)
        core::Raise(EVimoError(kVimoErrProtocol, kVimoBadParameter));
    TNirtFrameExt& r = connection_.NewRequest(kCmdMenu);
    r.SetDataLength(t + keyCount + 7);
    r.SetDataByte(0, kMenuDisplayPage);
    r.SetDataByte(1, page);
    r.SetDataByte(2, sound);
    r.SetDataByte(3, static_cast<std::uint8_t>(t));
    r.SetDataArray(4, t, bytes.data());
    r.SetDataByte(4 + t, inputFlags);
    r.SetDataByte(5 + t, keyListKind);
    r.SetDataByte(6 + t, static_cast<std::uint8_t>(keyCount));
    r.SetDataArray(7 + t, keyCount, keyCodes);
    DoRequest();
}

std::string TVimoMenuConnection::ReadInput(bool secured)
{
    connection_.NewRequest(kCmdMenu).SetDataLength(1);
    Request().SetDataByte(0, kMenuGetInput);
    const std::int32_t saved = connection_.DecodeMethod;
    if (secured) connection_.DecodeMethod = kSecureAfterSubCommand;
    try {
        DoRequest();
    } catch (...) {
        connection_.DecodeMethod = saved;
        throw;
    }
    connection_.DecodeMethod = saved;
    return GetLastInput();
}

std::string TVimoMenuConnection::GetLastInput()
{
    const TNirtFrameExt& a = Answer();
    if (a.GetCommand() != kAnsMenu || a.GetDataLength() < 1 || a.GetDataByte(0) != (kMenuGetInput | 0x80)) return {};
    return rtl::codec::ToUtf8(std::string_view(reinterpret_cast<const char*>(a.GetDataBytePtr(1)),
                                               static_cast<std::size_t>(a.GetDataLength() - 1)));
}

std::uint32_t TVimoSoundConnection::ReadVersion()
{
    connection_.NewRequest(kCmdSound).SetDataLength(1);
    Request().SetDataByte(0, kSubGetVersion);
    DoRequest();
    return GetLastVersion();
}

std::uint32_t TVimoSoundConnection::GetLastVersion()
{
    const TNirtFrameExt& a = Answer();
    if (a.GetCommand() != kAnsSound || a.GetDataLength() < 5 || a.GetDataByte(0) != (kSubGetVersion | 0x80)) return 0;
    return a.GetDataLongWord(1);
}

// --- the connection ----------------------------------------------------------

TVimoConnection::TVimoConnection()
    : Log([](int level, std::string_view tag, const std::string& text) { core::Log(level, tag, text); }),
      Clock([] { return core::monotime::Millis(); }),
      Sleep([](std::int32_t ms) {
          if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }),
      ProgConnection(std::make_unique<TVimoProgConnection>(*this)),
      MenuConnection(std::make_unique<TVimoMenuConnection>(*this)),
      KbdConnection(std::make_unique<TVimoKbdConnection>(*this)),
      SoundConnection(std::make_unique<TVimoSoundConnection>(*this)),
      EmCardConnection(std::make_unique<TVimoEmCardConnection>(*this))
{
    for (TNirtFrameExt* f : {&StatusRequest, &Request, &Answer, &EncodedRequest, &RawAnswer}) {
        f->HasCRC = true;
        f->FillCRC = true;
        f->Clear();
    }
    StatusRequest.SetCommand(kCmdGetExStatus);
    StatusRequest.SetDataLength(0);
    LastRequestTick = Clock();
}

TVimoConnection::~TVimoConnection() = default;

void TVimoConnection::ClaimPort() { Port->AcquireAccess(true); }

void TVimoConnection::ReleasePort() { Port->ReleaseAccess(); }

void TVimoConnection::SetupComPort(core::TComPort& port)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(0);
    port.SetStopBits(0);
}

TNirtFrameExt& TVimoConnection::NewRequest(std::uint8_t command)
{
    Request.Clear();
    Request.SetAddress(Address);
    Request.SetCommand(command);
    Request.SetDataLength(0);
    return Request;
}

void TVimoConnection::Write(int level, const std::string& text) const
{
    if (Log) Log(level, "VMO", text);
}

void TVimoConnection::LogFrame(const char* arrow, const TNirtFrameExt& frame, std::int32_t count,
                               const TNirtFrameExt& request) const
{
    // Data positions from which on the frame carries a secret.
    std::int32_t secretFrom = -1;
    const std::uint8_t command = frame.GetCommand();
    const std::uint8_t sub = SubOf(frame);
    if (&frame == &request || frame.GetCommand() == request.GetCommand()) {
        if (command == kCmdSetDataKey || (command == kCmdCardReader && sub == kCrSetCardKey)) secretFrom = 1;
    }
    if (command == kAnsCardReader && sub == (kCrGetReadResult | 0x80)) secretFrom = 1;
    if (command == kAnsMenu && sub == (kMenuGetInput | 0x80) && DecodeMethod == kSecureAfterSubCommand) secretFrom = 1;
    std::string dump;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!dump.empty()) dump += ' ';
        if (secretFrom >= 0 && i >= 4 + secretFrom)
            dump += "**";
        else
            dump += rtl::Format("%.2X", {static_cast<unsigned>(frame.Buffer[static_cast<std::size_t>(i)])});
    }
    Write(3, rtl::Format("%.2X: %s %s", {static_cast<unsigned>(Address), arrow, dump}));
}

void TVimoConnection::Exchange(TNirtFrameExt& request, TNirtFrameExt& answer)
{
    Sleep(RequestInterval);
    ClaimPort();
    try {
        while (Clock() - LastRequestTick < RequestInterval) Sleep(1);
        const std::int32_t encodeMethod = Secured(request.GetCommand()) ? kSecureAll : EncodeMethod;
        EncodeFrame(request, EncodedRequest, DataProtectionKey.data(), encodeMethod);
        if (auto* port = dynamic_cast<core::TComPort*>(Port))
            port->ClearInputBuffer();
        else
            Port->ClearPendingInput(0);
        if (LogFrames) {
            request.Buffer[0] = static_cast<std::uint8_t>(request.Sync());
            LogFrame(">>", request, request.Size() - 2, request);
        }
        EncodedRequest.send(*Port, Log);
        try {
            RawAnswer.Receive(*Port, AnswerTimeout);
        } catch (const core::EDriverError&) {
            answer.Buffer = RawAnswer.Buffer;
            answer.ReceivedCount = RawAnswer.ReceivedCount;
            if (LogFrames && RawAnswer.ReceivedCount > 0)
                Write(3, rtl::Format("%.2X: << %s",
                                     {static_cast<unsigned>(Address), RawAnswer.Hex(RawAnswer.ReceivedCount)}));
            throw;
        }
        // On a line shared by several terminals an answer of another node
        // (a late one, or one set to the same address's neighbour) is not
        // this request's: refused before its payload is read, and asked
        // again like any other spoiled answer. Requests to the UID address
        // and to all terminals are answered under whatever address a
        // terminal has.
        const std::uint8_t to = request.GetAddress();
        if (to != kUidAddress && to != kBroadcastAddress && RawAnswer.GetAddress() != to) {
            ++ForeignAnswers;
            if (LogFrames)
                Write(3, rtl::Format("%.2X: << %s", {static_cast<unsigned>(Address), RawAnswer.Hex(RawAnswer.ReceivedCount)}));
            core::EDriverError::Signal(core::kDrvErrBadData, "%.2X: ответ с чужим адресом %.2X",
                                       {static_cast<unsigned>(to), static_cast<unsigned>(RawAnswer.GetAddress())});
        }
        const std::int32_t decodeMethod = Secured(RawAnswer.GetCommand()) ? kSecureAll : DecodeMethod;
        const std::int32_t result = DecodeFrame(RawAnswer, answer, DataProtectionKey.data(), decodeMethod);
        if (result != kDecodeOk) core::Raise(EVimoError(kVimoErrProtection, result));
        if (LogFrames) LogFrame("<<", answer, answer.Size() - 2, request);
    } catch (...) {
        LastRequestTick = Clock();
        ReleasePort();
        throw;
    }
    LastRequestTick = Clock();
    ReleasePort();
}

void TVimoConnection::SendAndReceive(TNirtFrameExt& request, TNirtFrameExt& answer)
{
    for (std::int32_t attempt = 0;; ++attempt) {
        try {
            Exchange(request, answer);
            return;
        } catch (const core::EDriverError&) {
            if (attempt >= Retries) throw;
        }
    }
}

void TVimoConnection::DoRequest(TNirtFrameExt& request, TNirtFrameExt& answer)
{
    if (LogCommands)
        Write(3, rtl::Format("%.2d: %s", {static_cast<int>(Address), CmdToStr(request.GetCommand(), SubOf(request))}));
    SendAndReceive(request, answer);
    std::int64_t busySince = -1;
    while (answer.GetCommand() == kAnsStatus && answer.GetDataLength() > 0 && (answer.GetDataByte(0) & 0x80) != 0) {
        const std::int64_t now = Clock();
        if (busySince < 0)
            busySince = now;
        else if (now - busySince > BusyTimeout)
            core::Raise(EVimoError(kVimoErrProtocol, kVimoBusyTooLong));
        StatusRequest.SetAddress(Address);
        SendAndReceive(StatusRequest, answer);
    }
    if (OnAnswer) OnAnswer(*this, answer);
    CheckAnswer(request, answer);
}

void TVimoConnection::CheckAnswer(const TNirtFrameExt& request, const TNirtFrameExt& answer) const
{
    if (answer.GetCommand() == kCmdErrorAnswer)
        core::Raise(EVimoError(kVimoErrTerminal, answer.GetDataLength() >= 2 ? answer.GetDataWord(0) : 0));
    if (!AnswerAccepted(request, answer)) {
        const std::int64_t extra = static_cast<std::int64_t>(answer.GetCommand()) |
                                   (static_cast<std::int64_t>(answer.Buffer[4]) << 8) |
                                   (static_cast<std::int64_t>(request.GetCommand()) << 16) |
                                   (static_cast<std::int64_t>(request.Buffer[4]) << 24);
        core::Raise(EVimoError(kVimoErrProtocol, kVimoBadAnswer, extra));
    }
}

std::uint32_t TVimoConnection::GetUID()
{
    NewRequest(kCmdGetDeviceUid);
    DoRequest();
    return Answer.GetCommand() == kAnsDeviceUid && Answer.GetDataLength() >= 4 ? BigEndian(Answer, 0) : 0;
}

std::uint32_t TVimoConnection::ReadProtocolVersion()
{
    NewRequest(kCmdReadProtoVer);
    DoRequest();
    return GetLastProtocolVersion();
}

std::uint32_t TVimoConnection::GetLastProtocolVersion() const
{
    return Answer.GetCommand() == kAnsProtoVer && Answer.GetDataLength() >= 4 ? BigEndian(Answer, 0) : 0;
}

std::uint8_t TVimoConnection::GetAddress(std::uint32_t uid)
{
    NewRequest(kCmdGetNodeAddr).SetAddress(kUidAddress);
    Request.SetDataLength(4);
    SetBigEndian(Request, 0, uid);
    DoRequest();
    return Answer.GetCommand() == kAnsNodeAddr && Answer.GetDataLength() >= 5 ? Answer.GetDataByte(4) : 0;
}

void TVimoConnection::SetAddress(std::uint32_t uid, std::uint8_t address)
{
    NewRequest(kCmdSetNodeAddr).SetAddress(kUidAddress);
    Request.SetDataLength(5);
    SetBigEndian(Request, 0, uid);
    Request.SetDataByte(4, address);
    DoRequest();
}

TVimoDeviceInfo TVimoConnection::ReadDeviceInfo()
{
    NewRequest(kCmdGetDeviceInfo);
    DoRequest();
    return GetLastDeviceInfo();
}

TVimoDeviceInfo TVimoConnection::GetLastDeviceInfo() const
{
    TVimoDeviceInfo info;
    if (Answer.GetCommand() != kAnsDeviceInfo || Answer.GetDataLength() < 10) return info;
    info.Type = Answer.GetDataByte(0);
    info.Model = Answer.GetDataByte(1);
    info.HardwareVersion = BigEndian(Answer, 2);
    info.SoftwareVersion = BigEndian(Answer, 6);
    info.Text = rtl::codec::ToUtf8(Answer.GetDataStr(10, Answer.GetDataLength() - 10));
    return info;
}

TVimoStatus TVimoConnection::ReadState()
{
    NewRequest(kCmdGetExStatus);
    DoRequest();
    return GetLastState();
}

TVimoStatus TVimoConnection::GetLastState() const
{
    TVimoStatus s;
    const std::int32_t n = Answer.GetDataLength();
    if (n < 1) return s;
    s.Flags = Answer.GetDataByte(0);
    s.Mifare = n > 1 ? Answer.GetDataByte(1) : 0;
    s.Sound = n > 2 ? Answer.GetDataByte(2) : 0;
    s.Menu = n > 3 ? Answer.GetDataByte(3) : 0;
    s.Keyboard = n > 4 ? Answer.GetDataByte(4) : 0;
    s.EMarine = n > 5 ? Answer.GetDataByte(5) : -1;
    return s;
}

void TVimoConnection::ResetPowerOnFlag()
{
    NewRequest(kCmdResetPwFlag);
    DoRequest();
}

void TVimoConnection::WriteDataProtectionKey(const std::uint8_t* key16)
{
    std::memcpy(DataProtectionKey.data(), key16, DataProtectionKey.size());
    NewRequest(kCmdSetDataKey).SetDataLength(17);
    Request.SetDataByte(0, 1);
    Request.SetDataArray(1, 16, key16);
    DoRequest();
}

void TVimoConnection::WriteDataProtectionKey(const std::string& key)
{
    std::string padded = key.substr(0, 16);
    padded.resize(16, '0');
    WriteDataProtectionKey(reinterpret_cast<const std::uint8_t*>(padded.data()));
}

void TVimoConnection::WriteHostData(const void* bytes, std::int32_t count)
{
    if (count > kHostDataSize)
        core::Raise(
            EVimoError(kVimoErrProtocol, kVimoBadParameter, 0, "Заданная длина данных хоста больше допустимой"));
    NewRequest(kCmdWriteHostData).SetDataLength(kHostDataSize);
    if (count > 0) Request.SetDataArray(0, count, bytes);
    DoRequest();
}

std::vector<std::uint8_t> TVimoConnection::ReadHostData()
{
    NewRequest(kCmdReadHostData);
    DoRequest();
    if (Answer.GetCommand() != kAnsHostData || Answer.GetDataLength() <= 0) return {};
    return std::vector<std::uint8_t>(Answer.GetDataBytePtr(0), Answer.GetDataBytePtr(0) + Answer.GetDataLength());
}

TVimoHeatingInfo TVimoConnection::ReadHeatingInfo()
{
    NewRequest(kCmdKeyboard).SetDataLength(1);
    Request.SetDataByte(0, kKbdGetTemperature);
    DoRequest();
    return GetLastHeatingInfo();
}

TVimoHeatingInfo TVimoConnection::GetLastHeatingInfo() const
{
    TVimoHeatingInfo h;
    if (Answer.GetCommand() != kCmdKeyboard || Answer.GetDataLength() < 4 ||
        Answer.GetDataByte(0) != kKbdGetTemperature)
        return h;
    h.Temperature = static_cast<std::int16_t>(Answer.GetDataWord(1));
    h.HeatingOn = Answer.GetDataByte(3) == 1;
    return h;
}

void TVimoConnection::ShowUID()
{
    if (LogCommands)
        Write(3, rtl::Format("%.2d: %s", {static_cast<int>(kBroadcastAddress), CmdToStr(kCmdShowDeviceUid, 0)}));
    NewRequest(kCmdShowDeviceUid).SetAddress(kBroadcastAddress);
    EncodeFrame(Request, EncodedRequest, DataProtectionKey.data(), kSecureNone);
    // Claimed for the send alone: no answer comes.
    ClaimPort();
    try {
        EncodedRequest.send(*Port, Log);
    } catch (...) {
        LastRequestTick = Clock();
        ReleasePort();
        throw;
    }
    LastRequestTick = Clock();
    ReleasePort();
}

void TVimoConnection::ReadFullInfo(std::vector<std::string>& lines)
{
    const std::uint32_t uid = GetUID();
    const TVimoDeviceInfo info = ReadDeviceInfo();
    const std::uint32_t protocol = ReadProtocolVersion();
    const std::uint32_t menu = MenuConnection->ReadVersion();
    const std::uint32_t sound = SoundConnection->ReadVersion();
    const TVimoHeatingInfo heating = ReadHeatingInfo();
    const TVimoStatus status = ReadState();
    lines.push_back(rtl::Format("Адрес:               %d", {static_cast<int>(Address)}));
    lines.push_back(rtl::Format("UID:                 %s", {UIDStr(uid)}));
    lines.emplace_back();
    DeviceInfoToStrings(info, lines, false);
    lines.emplace_back();
    lines.push_back(rtl::Format("Версия пртокола: %s", {VersionStr(protocol)}));
    lines.push_back(rtl::Format("Версия меню:     %s", {VersionStr(menu)}));
    lines.push_back(rtl::Format("Версия звуков:   %s", {VersionStr(sound)}));
    lines.emplace_back();
    lines.push_back(rtl::Format("Температура:     %d", {heating.Temperature}));
    lines.push_back(rtl::Format("Подогрев:        %s", {heating.HeatingOn ? "Включен" : "Выключен"}));
    lines.emplace_back();
    lines.push_back("Статусы:");
    lines.push_back(rtl::Format("  Меню:       %s", {MenuStateStr(status.Menu)}));
    lines.push_back(rtl::Format("  Звук:       %s", {SoundStateStr(status.Sound)}));
    lines.push_back(rtl::Format("  Клавиатура: %s", {KbdStateStr(status.Keyboard)}));
    lines.push_back("  Ридеры:");
    lines.push_back(rtl::Format("    MIFARE:   %s", {MifareStateStr(status.Mifare)}));
    lines.push_back(rtl::Format("    E-MARINE: %s", {EMarineStateStr(status.EMarine)}));
}

}  // namespace vimo
