// The office's public keys and what the station checks with them, and the
// office link's own settings files.
//
// Keys: "pubkey" in the installation folder holds the key in use (32-bit
// key number, then the 516-byte public key record); "keys/pubkey.<n>" hold
// the earlier ones, so that confirmations and media written under them can
// still be checked. Key number 0 is the installation's built-in key.
//
// Confirmations ("<station>-*.ids", from the office or a removable medium):
// 32-bit key number, then one RSA block enciphered with the office's
// private key; its plain text is 20 bytes, of which bytes 8-11 name the
// package and 12-15 its uncompressed length. A confirmation is removed
// whether it is sound or not; only a sound one deletes its package.
//
// Once the office has installed a key of its own, the built-in key (which
// every installation shares) confirms nothing: otherwise anybody holding
// the installation could delete a station's unsent packages. While the
// built-in key is in use, each load says so in the log.
//
// peer.cnf holds the link password and the neighbouring stations with
// theirs; a file that users other than its owner may read or change is not
// used.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/office/rsa.h"

namespace core {

class TExchangeFolders;

class TOfficeKeyStore {
public:
    explicit TOfficeKeyStore(std::string installDir);

    // Reads "pubkey"; when it is missing or short, takes key 0 with the
    // built-in key, writes it to a new "pubkey" and returns false (the
    // caller warns the operator).
    bool LoadPublicKey();
    std::uint32_t KeyNumber() const;
    TRsaPublicKey Key() const;
    bool UsingBuiltInKey() const { return KeyNumber() == 0; }

    // The key of that number: the one in use, else keys/pubkey.<number>
    // (all 516 bytes of it); false when there is none.
    bool LoadPubKey(std::uint32_t number, TRsaPublicKey& key) const;
    // The office installs a new key: the one in use (unless it is the
    // built-in one) is kept in "keys", the new one saved there and to
    // "pubkey". Raises when the files cannot be written.
    void SetKey(std::uint32_t number, const TRsaPublicKey& key);

private:
    void Save(const std::string& path, std::uint32_t number, const TRsaPublicKey& key) const;

    std::string installDir_;
    mutable std::mutex lock_;
    std::uint32_t number_ = 0;
    TRsaPublicKey key_{};
};

// The office's own key pair, made where nothing else makes one: the private
// key record (1412 bytes) is written to privateKeyFile, readable by its
// owner only, and the public key is installed under that number in
// installDir as SetKey does (the key in use kept in "keys"). An existing
// private key file is never overwritten, and number 0 is the built-in
// key's: both raise, as does a file that cannot be written. bits as
// RsaGenerateKeyPair takes them.
void MakeOfficeKeyPair(const std::string& installDir, std::uint32_t number, const std::string& privateKeyFile,
                       int bits = 1024);

// The warning shown when "pubkey" was missing or damaged.
extern const char* const kMissingKeyWarning;
// The warning of a confirmation under a wrong key when the operator watches.
extern const char* const kWrongKeyWarning;

struct TConfirmationResult {
    int confirmed = 0;  // packages deleted
    int invalid = 0;    // confirmations removed without effect
    int held = 0;       // left for later (quiet, held by another program)
};

enum TConfirmationCheck { ccSound, ccMalformed, ccWrongKey };
// The bytes of one confirmation file: sound (with the package number and
// length it names), malformed (size, key number, plain text), or not
// deciphered by its key.
TConfirmationCheck CheckConfirmation(std::string_view bytes, const TOfficeKeyStore& keys, std::uint32_t& package,
                                     std::uint32_t& length);

// Checks the confirmations of this station in a folder (the inbox, or a
// removable medium). quiet: held files wait for later and wrong keys are
// only logged; otherwise a held file is invalid and wrong keys call warn.
TConfirmationResult DeleteConfirmedDstreams(const std::string& folder, bool quiet, int station,
                                            const TExchangeFolders& folders, const TOfficeKeyStore& keys,
                                            const std::function<void(const std::string&)>& warn = {});

struct TPeerStation {
    std::int32_t number = 0;
    std::string address;
    std::string password;  // empty: the link password
};

struct TPeerLinkConfig {
    bool present = false;   // a password line was found
    std::string password;
    std::vector<TPeerStation> peers;
};

// Parses the text of peer.cnf; refused lines are logged with tag "PL".
TPeerLinkConfig ParsePeerLinkConfig(std::string_view text, std::int32_t ownStation);
// Reads peer.cnf of the installation folder and creates the usr outbound
// folder of every peer. A missing file, or one others may read or change,
// gives no configuration (the latter logged).
TPeerLinkConfig ReadPeerLinkConfig(const std::string& installDir, std::int32_t ownStation,
                                   const TExchangeFolders& folders);

struct TOfficeServerAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string dialUpEntry;
};
// "host[:port][/entry]"; a port that is no number keeps the default and is
// logged with tag "APP".
TOfficeServerAddress ParseOfficeServerHostAndPort(std::string_view address, std::uint16_t defaultPort);

}  // namespace core
