// The office's end of the office link: the master of a session with a
// station, and the office's side of the removable-medium exchange. The
// warehouse-side exchange program speaks it to the station's link thread
// (TOfficeSession); the station stays the same program whoever calls it.
//
// A session: Establish reads the station's connection record, sealed with
// the office's public key, and turns DES on with the 8 bytes at its start;
// every request after it is enciphered. An answer that is a refusal (code 0)
// or carries another code raises with the station's reason.
//
// Removable medium: the station's copy of a package carries the number of
// the office key in its header and its body in RSA chunks of 4096 bytes
// (the last one shorter); a confirmation "<station>-<number>.ids" is the
// key number and one block enciphered with the private key, whose plain
// text names the package (bytes 8-11) and its uncompressed length (12-15).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/modem_connection.h"
#include "core/checksums/des_coder.h"
#include "core/office/exchange_files.h"
#include "core/office/rsa.h"

namespace core {

class TComChannel;

// What EstablishConnection told the office.
struct TStationGreeting {
    std::uint32_t answerVersion = 0;
    std::uint32_t keyNumber = 0;  // the office key the station sealed the record with
    std::int32_t station = 0;     // the trade object (record offset 8)
    std::string record;           // the connection record, deciphered
};

class TOfficeMaster {
public:
    // The channel is connected to the station's office link port; not owned.
    explicit TOfficeMaster(TComChannel& channel);
    ~TOfficeMaster();
    TOfficeMaster(const TOfficeMaster&) = delete;
    TOfficeMaster& operator=(const TOfficeMaster&) = delete;

    // EstablishConnection. Raises when the record is not sealed with this
    // private key (another installation's station), is not a whole record,
    // or its CRC-32 does not hold.
    TStationGreeting Establish(const TRsaPrivateKey& key);

    // ReceiveConfig: the compressed package in one message; the station
    // acknowledges the block only.
    void SendConfig(std::string_view package);
    // DataExchange: the packages the office has taken go from the outbox;
    // the answer lists what the station offers now.
    std::vector<TFileRecord> DataExchange(const std::vector<std::uint32_t>& taken);
    // SendFile from the start: the file's bytes (empty when the station
    // could not open it).
    std::string FetchFile(const TFileRecord& record);
    // DeleteFile: acknowledged without an answer.
    void DeleteFile(const TFileRecord& record);
    // SendConfigChanges: the change package (version, then sections).
    std::string ConfigChanges();
    // Disconnect: the station answers and ends the session.
    void Disconnect();

    // One request and its answer; raises on a refusal or a wrong answer.
    std::string Transact(std::string_view request);

private:
    void Send(std::string_view request);
    std::string Receive();

    TSecureModemConnection connection_;
    TDESCoder coder_;
};

// The body of a package copied to a removable medium, deciphered with the
// office's private key; false when a chunk does not decipher (another
// key, damaged padding) or the chunks are cut.
bool DecipherMediaBody(std::string_view sealed, const TRsaPrivateKey& key, std::string& body);

// The bytes of the confirmation of package number with that uncompressed
// length, sealed with the private key of that key number.
std::string MakeConfirmation(std::uint32_t keyNumber, const TRsaPrivateKey& key, std::uint32_t number,
                             std::uint32_t length);

}  // namespace core
