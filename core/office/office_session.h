// One office link session on the station's side: the office is the master
// and sends requests; the station answers each until "Disconnect". The
// session runs on the link thread over the block protocol; everything that
// touches station data goes through IOfficeStation, which the station (or
// the warehouse program) implements and which hands the work to its main
// thread.
//
// Order: until the session cipher is installed (an answered
// EstablishConnection) only EstablishConnection, PeerRudConnect and
// Disconnect are served; anything else is refused with code 2 and ends the
// session. After EstablishConnection every block is DES-enciphered under
// the 8 random bytes the station sent in its connection record, which only
// the holder of the office's private key can read.
//
// Received names and kinds are confined to the exchange folders: a name
// that could leave its folder, or a kind without one, is refused with code
// 2 and the session goes on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace core {

class TSecureModemConnection;
class TDESCoder;
class TComChannel;
class TExchangeFolders;
class TOfficeKeyStore;
struct TPeerLinkConfig;

constexpr std::uint32_t kPeerProtocolVersion = 257;

constexpr std::size_t kConnectionRecordSize = 461;
constexpr std::uint32_t kEstablishAnswerVersion = 1033;
constexpr std::uint32_t kStationProtocolLevel = 1040;
constexpr std::int64_t kSessionIdleLimitMs = 900 * 1000;

// The fuel depot's exchange of orders, remainders and limits; only a
// loading point has one.
class IDepotExchange {
public:
    virtual ~IDepotExchange() = default;
    // The request after its format version (typed text of the exchange
    // data); returns the reply in the same form. Raises to refuse.
    virtual std::string ExchangePsdData(const std::string& request) = 0;
};

// What a session needs of the station. Every call may block while the
// station's main thread does the work.
class IOfficeStation {
public:
    virtual ~IOfficeStation() = default;
    virtual std::int32_t RudID() = 0;
    // Fills the connection record (version fields, program version, option
    // words, workplace kind); the session adds the key and the protocol level.
    virtual void BuildConnectionRecord(std::uint8_t (&record)[kConnectionRecordSize]) = 0;
    // Sets the computer's local time; false (with the reason) when it cannot.
    virtual bool SetLocalTime(rtl::TDateTime time, std::string& error) { error = "не поддерживается"; return false; }
    // The station state record stream after a time sync; empty: none.
    virtual std::string StationState() { return {}; }
    // The current event stream.
    virtual std::string CurrentEvents() { return {}; }
    // Stores the new station number (database and memory).
    virtual void InstallNewRudID(std::int32_t rudId) = 0;
    // The option words as read from the database at start.
    virtual std::array<std::uint32_t, 8> StoredOptionWords() { return {}; }
    // Applies changed option words, a new administrator password text and
    // the client balance records of SetDynamicData.
    virtual void UpdateAppFlags(const std::array<std::uint32_t, 8>& words) {}
    virtual void SetAdminPassword(const std::string& password) {}
    virtual void ApplyBalanceStream(const std::string& records) {}
    // The configuration changes made at the station: format 80 and its
    // sections; the default holds the format alone.
    virtual std::string ConfigChanges();
    // A configuration package is being installed: sessions are refused.
    virtual bool InstallingConfig() { return false; }
    // Only a loading point answers ExchangePsdData; none by default.
    virtual IDepotExchange* Depot() { return nullptr; }
    // Hooks of the link thread.
    virtual void BeforeDataExchange() {}
    virtual void TimeSynced() {}
    // Before the requests of a session the station serves: what waits for
    // the office is packed into the outbound folders (used coupons, delayed
    // bonus additions). Raising fails the session.
    virtual void PrepareToOfficeSession() {}
    // A session this station opened with the neighbouring station peer has
    // passed its handshake: the plug-ins are told as for an office session.
    // Raising fails the session.
    virtual void PeerSessionStarted(std::int32_t peer) {}
    // After every session, successful or not, with the neighbouring
    // station of the session (0 for the office): what the office left in
    // the inbound folders is taken in. Exceptions are logged.
    virtual void AfterSession(std::int32_t peer, bool succeeded) {}
};

// The connection record's fields that the station fills: the dictionary
// versions (columns of the one row of table "versions"), the program's
// version, its option words and the workplace kind (0 station, 1 station
// with shop, 2 warehouse, 4 self-service terminal, 7 card terminal
// application, 8 fuel depot loading point).
struct TConnectionRecordSource {
    // The version of a column; 0 for a column the station does not have.
    std::function<std::int32_t(std::string_view column)> version;
    std::array<std::uint16_t, 4> programVersion{};  // major, minor, release, build
    std::array<std::uint32_t, 8> optionWords{};
    std::uint8_t workplaceKind = 0;
};
void FillConnectionRecord(std::uint8_t (&record)[kConnectionRecordSize], const TConnectionRecordSource& source);
// The columns and their offsets, in record order.
struct TRecordVersionField {
    std::size_t offset;
    const char* column;
};
extern const TRecordVersionField kConnectionRecordVersions[];
extern const std::size_t kConnectionRecordVersionCount;

// SetDynamicData's request after its code.
struct TDynamicData {
    std::array<std::uint32_t, 8> set{}, clear{};
    std::uint32_t count = 0;
    bool hasPassword = false;
    std::string password;  // UTF-8
    std::string balances;
};
// Raises rtl::EReadError when the request ends inside a part it announced.
TDynamicData ParseDynamicData(rtl::TStream& request);
std::array<std::uint32_t, 8> ApplyDynamicWords(const TDynamicData& data, const std::array<std::uint32_t, 8>& stored);

// SendCurrentEvents: the state (0 empty, 1 all, 2 the rest from length, 3
// nothing new) and the bytes to send.
int ChooseCurrentEvents(const std::string& events, std::uint32_t length, std::uint32_t crc, std::string& send);

// Renames this station's outbox packages to a new station number.
int RenamePackagesToRudID(const TExchangeFolders& folders, std::int32_t oldId, std::int32_t newId);

class TOfficeSession {
public:
    TOfficeSession(TSecureModemConnection& connection, const TExchangeFolders& folders, TOfficeKeyStore& keys,
                   IOfficeStation& station);
    ~TOfficeSession();
    TOfficeSession(const TOfficeSession&) = delete;
    TOfficeSession& operator=(const TOfficeSession&) = delete;

    // Serves one session; true when it ended with Disconnect. Errors are
    // logged to the modem log and end the session only.
    bool Run();

    // The clock of the idle limit (monotonic milliseconds); tests move it.
    void SetClock(std::function<std::int64_t()> nowMs) { nowMs_ = std::move(nowMs); }
    // Called while the connection waits; raises to end the session (the
    // thread stops, the carrier is gone).
    void SetOnCheckTerm(std::function<void()> check) { onCheckTerm_ = std::move(check); }

    // Forwarding an EstablishConnection for another trade object: the
    // office's own channel (whose bytes are passed on raw), how to find
    // the computer of a trade object (by default the workstation discovery
    // over UDP), and the office link port there. Without a channel the
    // request is refused with code 3.
    using TFindStation = std::function<bool(std::uint16_t station, std::string& host)>;
    void SetTunnel(TComChannel* officeChannel, TFindStation find, std::uint16_t port)
    {
        officeChannel_ = officeChannel;
        findStation_ = std::move(find);
        tunnelPort_ = port;
    }

    // The link password and peers of peer.cnf: without it (or without a
    // password line) every PeerRudConnect is refused with code 4.
    void SetPeerLink(const TPeerLinkConfig* config) { peerLink_ = config; }
    // The neighbouring station of the current session, 0 for the office.
    std::int32_t Peer() const { return peer_; }

    // The reason the last session failed ("" after a success).
    const std::string& FailReason() const { return failReason_; }
    std::int32_t RequestsServed() const { return served_; }

private:
    std::uint8_t ReceiveRequest();
    void HandleRequest(std::uint8_t code);
    void BeginAnswer(std::uint8_t code);
    void SendAnswer();
    void Reply(std::uint8_t code);
    void SendReject(std::uint8_t reason);
    [[noreturn]] void CancelConnection(const std::string& text);
    void CheckTerm();

    void HandleEstablishConnection();
    void HandleSyncTime();
    void HandleDataExchange();
    void HandleSendFile();
    void HandleDeleteFile();
    void HandleReceiveConfig();
    void HandleSetKey();
    void HandleSetRudID();
    void HandleReceiveFile();
    void HandleSendCurrentEvents();
    void HandleSetDynamicData();
    void HandleSendConfigChanges();
    void HandleExchangePsdData();
    void HandlePeerRudConnect();
    void EstablishTunnelTo(std::int32_t station);
    std::string RequestRest();

    TSecureModemConnection& connection_;
    const TExchangeFolders& folders_;
    TOfficeKeyStore& keys_;
    IOfficeStation& station_;
    std::unique_ptr<TDESCoder> coder_;
    rtl::TMemoryStream request_, answer_;
    std::function<std::int64_t()> nowMs_;
    std::function<void()> onCheckTerm_;
    std::int64_t reference_ = 0;
    std::int64_t lastAccept_ = 0;
    bool clockForbidden_ = false;
    std::string failReason_;
    const TPeerLinkConfig* peerLink_ = nullptr;
    TComChannel* officeChannel_ = nullptr;
    TFindStation findStation_;
    std::uint16_t tunnelPort_ = 4321;
    bool tunnelled_ = false;
    std::int32_t peer_ = 0;
    std::atomic<std::int32_t> served_{0};
};

// The 16-byte handshake block of PeerRudConnect before enciphering: caller,
// called station, 0, CRC-32 of the 12 bytes.
std::string PeerHandshakeBlock(std::int32_t caller, std::int32_t called);
// The caller's side of a session with a neighbouring station: the
// handshake under the shared password, then every file of the peer's usr
// outbound folder sent (resumed where the peer holds part of it) and
// deleted once the peer has it, every file the peer offers received into
// its usr inbound folder (resumed from a part file), leftover part files
// dropped, and Disconnect. Raises when the peer refuses or the line fails.
// started runs once the handshake has passed, before any file moves; its
// exception fails the session.
struct TPeerSessionResult {
    int sent = 0, received = 0;
};
TPeerSessionResult RunPeerSession(TSecureModemConnection& connection, const TExchangeFolders& folders,
                                  std::int32_t ownStation, std::int32_t peer, const std::string& password,
                                  const std::function<void()>& started = {});

}  // namespace core
