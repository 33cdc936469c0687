// The station key: a secret shared by every computer of one station, which
// our own peers (the SQLite server and its clients, the station link, the
// copies of a program) prove they know before they trust each other. The
// configurator on the main computer creates it once in the station folder;
// the other workstations read it from there.
//
// The key file "station.key" holds the key's raw bytes (16 to 4096). It is
// readable by its owner and the station group only: a file that others may
// read, write or run is refused, because a key anyone on the computer can
// read proves nothing. The key never reaches a log.
//
// Proofs are HMAC-SHA256 (RFC 2104) over the two sides' fresh nonces, so a
// recorded handshake is worth nothing in the next one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <memory>
#include <string_view>

namespace core {

class TSHA256;

inline constexpr char kStationKeyFileName[] = "station.key";
inline constexpr std::size_t kStationKeyMinBytes = 16;
inline constexpr std::size_t kStationKeyMaxBytes = 4096;
inline constexpr std::size_t kHmacSha256Bytes = 32;

// The key bytes of <folder>/station.key. Raises rtl::Exception with a
// Russian text naming the file when it is missing, not a plain file, open to
// others, or of a size outside 16..4096 bytes.
std::string LoadStationKey(std::string_view folder);
// Creates <folder>/station.key with 32 random bytes, mode 0640; refuses to
// replace an existing file. Returns the key.
std::string CreateStationKey(std::string_view folder);

// The key this process uses for its peers; empty until set. The program
// sets it at start-up from the station folder; tests set their own.
void SetStationKey(std::string key);
std::string CurrentStationKey();
// The key of the station link: the one in force, else the key file of the
// folder (the installation's); empty, with the reason logged, when there is
// none: the link then refuses (or is refused) with its own reason.
std::string LinkStationKey(std::string_view folder);

// HMAC-SHA256 (RFC 2104) of a message fed in parts: Final gives the 32
// bytes once. A copy carries the state so far: a copy made right after the
// key was set up serves each of many messages under that key without
// setting the key up again.
class THmacSha256 {
public:
    explicit THmacSha256(std::string_view key);
    THmacSha256(const THmacSha256& other);
    ~THmacSha256();
    THmacSha256& operator=(const THmacSha256&) = delete;
    void Update(std::string_view part);
    std::string Final();

private:
    std::unique_ptr<TSHA256> inner_;  // after the inner pad
    std::unique_ptr<TSHA256> outer_;  // after the outer pad
};

// HMAC-SHA256 of the message under the key: 32 bytes.
std::string HmacSha256(std::string_view key, std::string_view message);
// The same of the parts one after another, without joining them first.
std::string HmacSha256(std::string_view key, std::initializer_list<std::string_view> parts);
// Compares two byte strings in time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace core
