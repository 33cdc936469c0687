/*
 * Turns the messages of the link into bytes and back, holding no state between calls. Encoders
 * return a finished string. The frame, welcome and refusal decoders take a buffer that may still
 * be filling: they return false while bytes are missing and, once the message is whole, set used
 * to the number of bytes it took, so the caller can drop them. Frames and stream strings share one
 * length encoding, while the handshake messages have fixed layouts or short counts of their own.
 * The trace functions at the end turn the command and request bytes of a payload into names
 * through tables indexed by value.
 */
#include "core/link/nw_link_frame.h"

#include <cstdio>
#include <cstring>

#include "core/base/system/keyed_link.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// Two digits and the terminating zero fill the buffer exactly; 0x0A gives "0A".
std::string Hex2(std::uint8_t b)
{
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

// Indexed by the command byte, so the order has to follow TNetworkCommand. A name added in one
// place only would shift the trace text of the commands after it.
const char* const kCommandNames[] = {
    "ncDisconnect", "ncPing", "ncNotificationOrAsyncRequest", "ncDataExchange", "ncDataFromPeer", "ncGetPumpState",
    "ncSendChangedPumpStates", "ncPumpState", "ncPumpRequest", "ncCapturePump", "ncReleasePumpCapture",
    "ncSelectPump", "ncConfigUpdated", "ncSendLmState", "ncLmState", "ncGetLmState", "ncGetStats", "ncGetTime",
    "ncLockEvents", "ncSendCCDState", "ncCCDState", "ncSetClapanStatus", "ncClientReady", "ncGetRudPath",
    "ncGetOutputBlockStatus", "ncUpdatingConfig", "ncConfigUpdateFailed", "ncGetDbverAndDsver", "ncSyncTime",
    "ncLockWorkstation", "ncUnlockWorkstation", "ncShutdownWorkstation", "ncUnpinPump", "ncLast"};

// Same rule as above, with TAppRequest: arShopExchange is 18 in both.
const char* const kAppRequestNames[] = {
    "arNone", "arGetAdminFlag", "arConfigUpdated", "arRecordEvent", "arDataEventNotification", "arSyncTime",
    "arUpdatePrices", "arUpdateTankLimits", "arUpdateAllTables", "arUpdateFinalCashRemainder", "arReopenPumpViews",
    "arTankSwitched", "arPumpsSwitched", "arControlTankCapture", "arEmergencyStop", "arPumpLightOn",
    "arPumpLightOff", "arTankMeasuringEntered", "arShopExchange", "arGetAutoincrement", "arShopExchangeEx",
    "arDeviceData", "arUpdateTable", "arGetCurrentTemperatureFromPump", "arCollectingGradData",
    "arAdminModeChanged", "arClientBalancesReceived", "arLast"};

// A request's value is its position here, 0 to 18. Value 21 lies outside the run and is handled in
// ShopRequestName.
const char* const kShopRequestNames[] = {
    "srGetHallState", "srCaptureBill", "srBillCaptured", "srReleaseBill", "srBillReleased", "srAddBillPos",
    "srRemoveBillPos", "srChangeBillPosQuantity", "srFinishBill", "srChangeBillType", "srSetBillState",
    "srBillStateChanged", "srSetupBillReturnInfo", "srSetBillDiscount", "srSetBillClient", "srMarkBillByUID",
    "srSetBillDiscountGroup", "srSetBillPaymentType", "srFinishMemoryBill"};

const char* const kShopExchangeExNames[] = {"seePerformOp",     "seeAddWare",         "seeSyncWare",
                                            "seePerformAltGroupsOp", "seeLockWareOps", "seeUnlockWareOps",
                                            "seeLockWareSells", "seeUnlockWareSells"};

// N is deduced from the table, so the range check follows its size. With the eight names of
// kShopExchangeExNames, 7 gives "seeUnlockWareSells" and 8 gives "#8".
template <std::size_t N>
std::string NameOf(const char* const (&names)[N], std::uint8_t value)
{
    if (value < N) return names[value];
    return "#" + std::to_string(value);
}

}  // namespace

// ---- lengths ----

std::string EncodeLength(std::uint32_t value)
{
    std::string out;
    // The body runs at least once, so 0 still yields one byte. 300 gives AC 02: the low group 0x2C
    // with bit 7 set, then 2. The 0xFFFFFF limit is not checked here; the frame builders check it
    // before they call.
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        // Tested after the shift, since only then is it known whether another group follows.
        if (value) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (value);
    return out;
}

bool DecodeLength(std::string_view bytes, std::uint32_t& value, std::size_t& used)
{
    // Five groups carry 35 bits. In 32 bits, 80 80 80 80 10 would wrap to 0 and pass the limit
    // check below; here it stays 4294967296 and is rejected.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        // Running out of bytes is not an error: value and used stay untouched, and the caller may
        // retry with more.
        if (i >= bytes.size()) return false;
        const std::uint8_t b = static_cast<std::uint8_t>(bytes[i]);
        v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        // Padded forms are accepted: 80 00 reads as 0 with used 2.
        if (!(b & 0x80)) {
            if (v > kLinkMaxLength) throw rtl::Exception("invalid length received: " + std::to_string(v));
            value = static_cast<std::uint32_t>(v);
            used = i + 1;
            return true;
        }
    }
    throw rtl::Exception("invalid encoded length: too many bits");
}

// ---- frames ----

std::string RequestFrame(TNetworkCommand command, std::string_view header, std::string_view data)
{
    const std::size_t total = header.size() + data.size();
    // Checked before the cast to 32 bits below, which could otherwise cut a larger size down to a
    // valid-looking one.
    if (total > kLinkMaxLength) throw rtl::Exception("invalid length received: " + std::to_string(total));
    std::string out;
    // Room for the sync byte, the command and the five bytes a length can take at most, so the
    // appends do not reallocate.
    out.reserve(total + 7);
    out.push_back(static_cast<char>(kLinkSync));
    out.push_back(static_cast<char>(command));
    out += EncodeLength(static_cast<std::uint32_t>(total));
    // No boundary between header and data is kept; the receiver sees one payload.
    out.append(header).append(data);
    return out;
}

std::string AnswerFrame(std::string_view data)
{
    if (data.size() > kLinkMaxLength) throw rtl::Exception("invalid length received: " + std::to_string(data.size()));
    std::string out;
    out.reserve(data.size() + 6);
    out.push_back(static_cast<char>(kLinkSync));
    out += EncodeLength(static_cast<std::uint32_t>(data.size()));
    out.append(data);
    return out;
}

// The outputs are written only after the last check, so on false or an exception frame and used
// keep their old values and the caller can retry from the same start. FF 01 00 as a request gives
// command 1, an empty payload and used 3.
bool DecodeFrame(std::string_view bytes, bool request, TLinkFrame& frame, std::size_t& used, std::uint32_t maxPayload)
{
    if (bytes.empty()) return false;
    const std::uint8_t sync = static_cast<std::uint8_t>(bytes[0]);
    // Judged on the first byte alone, so a stream out of step fails at once instead of waiting for
    // a length that may never complete.
    if (sync != kLinkSync) throw ENetworkLinkError("expected frame start, got " + Hex2(sync) + " instead");
    std::size_t pos = 1;
    std::uint8_t command = 0;
    // Nothing in the bytes tells a request from an answer; the caller has to know which one it is
    // reading.
    if (request) {
        if (bytes.size() < 2) return false;
        command = static_cast<std::uint8_t>(bytes[1]);
        pos = 2;
    }
    std::uint32_t length = 0;
    std::size_t n = 0;
    if (!DecodeLength(bytes.substr(pos), length, n)) return false;
    // Comes before the wait for the payload, so an oversized frame is rejected on its length and
    // the caller never has to collect its bytes.
    if (length > maxPayload) throw rtl::Exception("invalid length received: " + std::to_string(length));
    pos += n;
    if (bytes.size() - pos < length) return false;
    frame.Command = command;
    frame.Payload.assign(bytes.substr(pos, length));
    used = pos + length;
    return true;
}

std::string EncodeStreamString(std::string_view bytes1251) { return EncodeLength(static_cast<std::uint32_t>(bytes1251.size())).append(bytes1251); }

std::string DecodeStreamString(std::string_view bytes, std::size_t& pos)
{
    std::uint32_t length = 0;
    std::size_t n = 0;
    // The order matters: pos is checked first because substr throws std::out_of_range past the
    // end, and n is valid only once DecodeLength has succeeded. Unlike in DecodeFrame, missing
    // bytes are an error here. pos does not move on failure.
    if (pos > bytes.size() || !DecodeLength(bytes.substr(pos), length, n) || bytes.size() - pos - n < length)
        throw rtl::Exception("string runs past the end of the message");
    std::string s(bytes.substr(pos + n, length));
    pos += n + length;
    return s;
}

// ---- handshake ----

std::string EncodeHello(const TLinkHello& hello)
{
    std::string out;
    out.push_back(static_cast<char>(hello.Version));
    out.push_back(static_cast<char>(hello.Wsid));
    out.push_back(static_cast<char>(hello.WorkstationType));
    out.push_back(static_cast<char>(hello.Resume));
    if (hello.Resume) {
        char id[4];
        rtl::PutU32LE(id, hello.ResumeClientId);
        out.append(id, 4);
    }
    if (hello.Version == kLinkProtocolVersion) {
        std::string nonce = hello.Nonce;
        // Pads or cuts to the fixed size, because HelloBytes counts on exactly that many bytes.
        nonce.resize(kLinkNonceBytes, '\0');
        out += nonce;
    }
    return out;
}

std::size_t HelloBytes(std::string_view head)
{
    // The resume and version bytes decide the rest, so until all four are there the answer is just
    // the fixed part. An unkeyed hello without resume is complete at 4 and can be refused without
    // waiting for a nonce.
    if (head.size() < kLinkHelloBytes) return kLinkHelloBytes;
    std::size_t n = kLinkHelloBytes;
    if (head[3] != 0) n += 4;
    if (static_cast<std::uint8_t>(head[0]) == kLinkProtocolVersion) n += kLinkNonceBytes;
    return n;
}

bool DecodeHello(std::string_view bytes, TLinkHello& hello)
{
    if (bytes.size() < kLinkHelloBytes || bytes.size() < HelloBytes(bytes)) return false;
    // Clears a reused object, so no resume id or nonce of an earlier hello survives.
    hello = TLinkHello{};
    hello.Version = static_cast<std::uint8_t>(bytes[0]);
    hello.Wsid = static_cast<std::uint8_t>(bytes[1]);
    hello.WorkstationType = static_cast<std::uint8_t>(bytes[2]);
    hello.Resume = static_cast<std::uint8_t>(bytes[3]);
    std::size_t pos = kLinkHelloBytes;
    if (hello.Resume) {
        hello.ResumeClientId = rtl::GetU32LE(bytes.data() + pos);
        pos += 4;
    }
    // Another version still decodes, with an empty Nonce; judging the version is left to the
    // caller.
    if (hello.Version == kLinkProtocolVersion) hello.Nonce.assign(bytes.substr(pos, kLinkNonceBytes));
    return true;
}

std::string EncodeWelcome(const TLinkWelcome& welcome)
{
    // Length at 0, version at 2, client id at 3 to 6, WSID at 7, server type at 8: nine bytes.
    // Extra is not written.
    char out[2 + kLinkWelcomeBytes];
    rtl::PutU16LE(out, kLinkWelcomeBytes);
    out[2] = static_cast<char>(welcome.ProtocolVersion);
    rtl::PutU32LE(out + 3, welcome.ClientId);
    out[7] = static_cast<char>(welcome.Wsid);
    out[8] = static_cast<char>(welcome.ServerType);
    return std::string(out, sizeof out);
}

bool DecodeWelcome(std::string_view bytes, TLinkWelcome& welcome, std::size_t& used)
{
    if (bytes.size() < 2) return false;
    const std::size_t length = rtl::GetU16LE(bytes.data());
    if (bytes.size() - 2 < length) return false;
    // Zeroed first because the block may be short: with length 5 only version and client id are
    // copied, and ServerType becomes 0, not the default of the struct.
    std::uint8_t fixed[kLinkWelcomeBytes] = {};
    std::memcpy(fixed, bytes.data() + 2, std::min(length, kLinkWelcomeBytes));
    welcome.ProtocolVersion = fixed[0];
    welcome.ClientId = rtl::GetU32LE(fixed + 1);
    welcome.Wsid = fixed[5];
    welcome.ServerType = fixed[6];
    // With length 9, two bytes from offset 9 go to Extra and used becomes 11.
    welcome.Extra = length > kLinkWelcomeBytes ? std::string(bytes.substr(2 + kLinkWelcomeBytes, length - kLinkWelcomeBytes))
                                               : std::string();
    used = 2 + length;
    return true;
}

std::string EncodeRefusal(std::string_view reason)
{
    std::string text = rtl::codec::FromUtf8(reason);
    // Cut after the conversion: code page 1251 has one byte per character, so no character is
    // split and the size fits the count byte.
    if (text.size() > 255) text.resize(255);
    std::string out;
    out.push_back(static_cast<char>(kLinkRejected));
    out.push_back(static_cast<char>(text.size()));
    return out + text;
}

bool DecodeRefusal(std::string_view bytes, std::string& reason, std::size_t& used)
{
    if (bytes.empty()) return false;
    // Goes through uint8_t so that counts of 128 and more do not turn negative where char is
    // signed.
    const std::size_t n = static_cast<std::uint8_t>(bytes[0]);
    if (bytes.size() - 1 < n) return false;
    reason = rtl::codec::ToUtf8(bytes.substr(1, n));
    used = 1 + n;
    return true;
}

std::string VersionRefusalReason(std::uint8_t clientVersion)
{
    // Cyrillic takes two bytes a letter in UTF-8, so the text needs about 150 bytes; a longer
    // wording needs a larger buffer or snprintf cuts it.
    char text[200];
    std::snprintf(text, sizeof text,
                  "несоответствие версии протокола: версия сервера: %d, версия клиента: %d. Обновите ПО",
                  kLinkProtocolVersion, clientVersion);
    // Names the side with the older version: a client at 15 is told to update the additional
    // workstation, one at 17 the main one.
    return std::string(text) + (clientVersion < kLinkProtocolVersion ? " на дополнительном рабочем месте"
                                                                      : " на основном рабочем месте");
}

std::string RejectionMessage(std::string_view reason)
{
    std::string message = "Соединение отвергнуто главным рабочим местом";
    if (!reason.empty()) message += " (" + std::string(reason) + ")";
    return message;
}

// The label and nonce order differ from ClientLinkProof, so one side's proof does not pass for the
// other's. Swapped nonces still compile but give a proof that does not match.
std::string ServerLinkProof(std::string_view key, std::string_view connectingNonce, std::string_view acceptingNonce)
{
    return KeyedProof(key, "NWSRV", connectingNonce, acceptingNonce);
}

std::string ClientLinkProof(std::string_view key, std::string_view acceptingNonce, std::string_view connectingNonce)
{
    return KeyedProof(key, "NWCLN", acceptingNonce, connectingNonce);
}

std::string LinkSessionKey(std::string_view key, std::string_view connectingNonce, std::string_view acceptingNonce)
{
    // Same nonces in the same order as ServerLinkProof, so the label alone keeps the session key
    // different from the proof that is sent over the wire.
    return KeyedProof(key, "NWKEY", connectingNonce, acceptingNonce);
}

// ---- traces ----

std::string CommandName(std::uint8_t command) { return NameOf(kCommandNames, command); }
std::string AppRequestName(std::uint8_t request) { return NameOf(kAppRequestNames, request); }

std::string ShopRequestName(std::uint8_t request)
{
    // Values 19 and 20 have no name and come out as "#19" and "#20".
    if (request == 21) return "srChangeBillPosPrice";
    return NameOf(kShopRequestNames, request);
}

std::string ShopExchangeExName(std::uint8_t request) { return NameOf(kShopExchangeExNames, request); }

std::string LogRequest(std::string_view prefix, std::uint8_t command, std::string_view payload)
{
    std::string text(prefix);
    text += CommandName(command);
    std::size_t consumed = 0;
    // A first byte of 0 is neither named nor consumed: ncDataExchange with payload 00 AA gives
    // "ncDataExchange l:2".
    if ((command == ncDataExchange || command == ncDataFromPeer) && !payload.empty() && payload[0] != 0) {
        const std::uint8_t request = static_cast<std::uint8_t>(payload[0]);
        text += "(" + AppRequestName(request);
        consumed = 1;
        if (request == arShopExchange || request == arShopExchangeEx) {
            if (payload.size() < 2)
                throw rtl::Exception(request == arShopExchange ? "invalid arShopExchange" : "invalid arShopExchangeEx");
            const std::uint8_t sub = static_cast<std::uint8_t>(payload[1]);
            text += "/" + (request == arShopExchange ? ShopRequestName(sub) : ShopExchangeExName(sub));
            // Both request bytes are now in the text and drop out of the count: 12 05 and ten more
            // bytes give "ncDataExchange(arShopExchange/srAddBillPos) l:10".
            consumed = 2;
        }
        text += ")";
    }
    if (payload.size() > consumed) text += " l:" + std::to_string(payload.size() - consumed);
    return text;
}

}  // namespace core
