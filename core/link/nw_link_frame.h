// Bytes of the station link, the TCP protocol between the workstations of
// one station (and the warehouse program as the station's local store):
// the length encoding, request and answer frames, the keyed hello, the
// welcome and the refusal, and the trace text of a request. Pure codec: no
// sockets, no clock. nw_link_comm.h moves these bytes over a channel.
//
// Length: 7-bit groups, lowest first, bit 7 set on every byte but the last;
// at most five bytes and at most 0xFFFFFF. 0 -> 00, 127 -> 7F,
// 128 -> 80 01, 16,777,215 -> FF FF FF 07.
//
//   request frame   FF | command | length | payload (header bytes, data)
//   answer frame    FF | length | payload          (no command byte)
//
// Worked example: ncPing with no payload is FF 01 00; its byte answer 0x06
// is FF 01 06.
//
// Every peer of this link is our own code, so a connection opens with the
// keyed hello (protocol version 16); the unkeyed version 15 is refused:
//
//   step dir  bytes  field
//   1    C>A  4      version 16, WSID (0: unknown), workstation type, resume 0
//             16     nonce of the connecting side
//   2    A>C  1      0x21, reason length, reason (1251)  -> refused, closed
//             or 1   0x06, then 16 nonce of the accepting side
//                    and 32 proof HMAC-SHA256(key, "NWSRV" | nonce C | nonce A)
//   3    C>A  32     proof HMAC-SHA256(key, "NWCLN" | nonce A | nonce C)
//   4    A>C  1      0x21, reason length, reason -> refused, closed
//             or 1+2+7+32  0x06, u16 7, the welcome (version, u32 client id,
//                    WSID, server type) and its seal tag
//   Then frames, each followed by its 32-byte seal tag (keyed_link.h),
//   'C' for the connecting side's frames and 'S' for the accepting side's.
//
// The session key is HMAC-SHA256(key, "NWKEY" | nonce C | nonce A). The
// same handshake runs on the main workstation's back-connection to a
// client's answer port, with the main workstation as the connecting side,
// so an answer port takes only a keyed peer. Refusals are not sealed: they
// carry no authority, the connection ends after them either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace core {

// Link protocol faults: bad sync byte, missing answer prefix, an answer
// larger than the buffer, a seal that does not hold.
NR_DECLARE_EXCEPTION(ENetworkLinkError, rtl::Exception);

enum TNetworkCommand : std::uint8_t {
    ncDisconnect, ncPing, ncNotificationOrAsyncRequest, ncDataExchange, ncDataFromPeer, ncGetPumpState,
    ncSendChangedPumpStates, ncPumpState, ncPumpRequest, ncCapturePump, ncReleasePumpCapture, ncSelectPump,
    ncConfigUpdated, ncSendLmState, ncLmState, ncGetLmState, ncGetStats, ncGetTime, ncLockEvents, ncSendCCDState,
    ncCCDState, ncSetClapanStatus, ncClientReady, ncGetRudPath, ncGetOutputBlockStatus, ncUpdatingConfig,
    ncConfigUpdateFailed, ncGetDbverAndDsver, ncSyncTime, ncLockWorkstation, ncUnlockWorkstation,
    ncShutdownWorkstation, ncUnpinPump, ncLast
};

enum TAppRequest : std::uint8_t {
    arNone, arGetAdminFlag, arConfigUpdated, arRecordEvent, arDataEventNotification, arSyncTime, arUpdatePrices,
    arUpdateTankLimits, arUpdateAllTables, arUpdateFinalCashRemainder, arReopenPumpViews, arTankSwitched,
    arPumpsSwitched, arControlTankCapture, arEmergencyStop, arPumpLightOn, arPumpLightOff, arTankMeasuringEntered,
    arShopExchange, arGetAutoincrement, arShopExchangeEx, arDeviceData, arUpdateTable,
    arGetCurrentTemperatureFromPump, arCollectingGradData, arAdminModeChanged, arClientBalancesReceived, arLast
};

enum TShopExchangeEx : std::uint8_t {
    seePerformOp, seeAddWare, seeSyncWare, seePerformAltGroupsOp, seeLockWareOps, seeUnlockWareOps,
    seeLockWareSells, seeUnlockWareSells
};

inline constexpr std::uint8_t kLinkSync = 0xFF;
inline constexpr std::uint8_t kLinkAccepted = 0x06;
inline constexpr std::uint8_t kLinkRejected = 0x21;
inline constexpr std::uint8_t kLinkBusy = 0x10;
// The unkeyed hello's version: refused.
inline constexpr std::uint8_t kLinkUnkeyedVersion = 15;
inline constexpr std::uint8_t kLinkProtocolVersion = 16;
inline constexpr std::uint32_t kLinkMaxLength = 0xFFFFFF;
inline constexpr std::size_t kLinkHelloBytes = 4;
inline constexpr std::size_t kLinkWelcomeBytes = 7;
// Server types in the welcome.
inline constexpr std::uint8_t kStationServerType = 0;
inline constexpr std::uint8_t kBaseServerType = 5;

// ---- lengths ----

std::string EncodeLength(std::uint32_t value);
// Reads a length from the start of bytes. False when the bytes end before
// it does; raises rtl::Exception "invalid encoded length: too many bits" or
// "invalid length received: N".
bool DecodeLength(std::string_view bytes, std::uint32_t& value, std::size_t& used);

// ---- frames ----

std::string RequestFrame(TNetworkCommand command, std::string_view header, std::string_view data);
std::string AnswerFrame(std::string_view data);

struct TLinkFrame {
    std::uint8_t Command = 0;  // requests only
    std::string Payload;
};
// Takes one whole frame from the start of bytes: false when it is not all
// there yet; raises ENetworkLinkError "expected frame start, got XX instead"
// for a first byte other than FF, and as DecodeLength for a bad length. A
// payload longer than maxPayload raises "invalid length received: N".
bool DecodeFrame(std::string_view bytes, bool request, TLinkFrame& frame, std::size_t& used,
                 std::uint32_t maxPayload = kLinkMaxLength);

// A memory-stream string: its length as above, then the bytes.
std::string EncodeStreamString(std::string_view bytes1251);
// Reads one at pos and moves pos past it; raises rtl::Exception when the
// bytes do not hold it.
std::string DecodeStreamString(std::string_view bytes, std::size_t& pos);

// ---- handshake ----

struct TLinkHello {
    std::uint8_t Version = kLinkProtocolVersion;
    std::uint8_t Wsid = 0;
    std::uint8_t WorkstationType = 0;
    std::uint8_t Resume = 0;
    std::uint32_t ResumeClientId = 0;  // only when Resume is not 0
    std::string Nonce;                 // keyed version only
};
std::string EncodeHello(const TLinkHello& hello);
// How many bytes the hello that starts with these bytes takes in all (at
// least the 4 fixed bytes): the resume id and, for the keyed version, the
// nonce follow them.
std::size_t HelloBytes(std::string_view head);
// False when bytes do not hold a whole hello.
bool DecodeHello(std::string_view bytes, TLinkHello& hello);

struct TLinkWelcome {
    std::uint8_t ProtocolVersion = 0;
    std::uint32_t ClientId = 0;
    std::uint8_t Wsid = 0;
    std::uint8_t ServerType = kBaseServerType;
    std::string Extra;  // bytes beyond the seven the welcome defines
};
// The welcome block: u16 length 7 and the seven bytes (no answer byte).
std::string EncodeWelcome(const TLinkWelcome& welcome);
// Reads a welcome block of any length: the first seven bytes (missing ones
// stay 0), the rest kept in Extra. False when bytes do not hold it all.
bool DecodeWelcome(std::string_view bytes, TLinkWelcome& welcome, std::size_t& used);

// 0x21, the reason's length and the reason in code page 1251, cut to 255
// bytes (reason is UTF-8).
std::string EncodeRefusal(std::string_view reason);
// The reason (UTF-8) of a refusal's bytes after the 0x21; false when they
// do not hold it all.
bool DecodeRefusal(std::string_view bytes, std::string& reason, std::size_t& used);
// The refusal text for a hello of another version.
std::string VersionRefusalReason(std::uint8_t clientVersion);
// "Соединение отвергнуто главным рабочим местом" and the reason.
std::string RejectionMessage(std::string_view reason);

std::string ServerLinkProof(std::string_view key, std::string_view connectingNonce, std::string_view acceptingNonce);
std::string ClientLinkProof(std::string_view key, std::string_view acceptingNonce, std::string_view connectingNonce);
std::string LinkSessionKey(std::string_view key, std::string_view connectingNonce, std::string_view acceptingNonce);

// ---- traces ----

std::string CommandName(std::uint8_t command);
std::string AppRequestName(std::uint8_t request);
std::string ShopRequestName(std::uint8_t request);
std::string ShopExchangeExName(std::uint8_t request);
// prefix, the command's name, for exchanges and data messages the request
// names in parentheses, then " l:" and the count of the other payload
// bytes. The bytes themselves stay out of traces: they carry event records,
// card data and sales. Raises rtl::Exception "invalid arShopExchange" or
// "invalid arShopExchangeEx" when the second byte is missing.
std::string LogRequest(std::string_view prefix, std::uint8_t command, std::string_view payload);

}  // namespace core
