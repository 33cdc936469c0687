// What our own links share once both ends have proved they hold the station
// key (station_key.h): the proofs over the two sides' fresh nonces, the
// link's session key, and the seal that follows every later message. The
// SQLite server and the station link use it, each with its own labels, so
// a proof made for one protocol is worth nothing in the other.
//
// Sealing: the tag of a message is HMAC-SHA256(session key, direction |
// u64 sequence | message bytes), direction 'C' from the side that opened
// the connection and 'S' from the side that accepted it, the sequence
// counting that direction's messages on this link from 0. A message whose
// tag does not hold (changed, replayed, reordered, injected, or from
// another link) ends the link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/system/station_key.h"

namespace core {

inline constexpr std::size_t kLinkNonceBytes = 16;
inline constexpr std::size_t kLinkTagBytes = kHmacSha256Bytes;
inline constexpr char kLinkFromClient = 'C';
inline constexpr char kLinkFromServer = 'S';

// HMAC-SHA256(key, label | first | second).
std::string KeyedProof(std::string_view key, std::string_view label, std::string_view first, std::string_view second);
// 16 bytes from the system's random source.
std::string NewLinkNonce();
std::string LinkMessageTag(std::string_view sessionKey, char direction, std::uint64_t sequence,
                           std::string_view message);

// One side of a link: its session key and the two directions' counts.
class TLinkSeal {
public:
    TLinkSeal() = default;
    TLinkSeal(std::string_view sessionKey, bool server)
        : keyed_(std::make_shared<const THmacSha256>(sessionKey)), sends_(server ? kLinkFromServer : kLinkFromClient),
          receives_(server ? kLinkFromClient : kLinkFromServer)
    {
    }
    bool Keyed() const { return keyed_ != nullptr; }
    // The tag of the next message this side sends; counts it.
    std::string Seal(std::string_view message);
    // Whether tag is the tag of the next message from the peer; counts the
    // message only then.
    bool Check(std::string_view message, std::string_view tag);
    // The same for a message too large to hold: Receiving gives a hasher to
    // feed the message to, Accept compares its result with the tag.
    std::unique_ptr<THmacSha256> Receiving() const;
    bool Accept(THmacSha256& hasher, std::string_view tag);
    std::uint64_t Sent() const { return sent_; }
    std::uint64_t Received() const { return received_; }

private:
    std::unique_ptr<THmacSha256> Tagger(char direction, std::uint64_t sequence) const;

    // The session key set up once; every tag starts from a copy of it.
    std::shared_ptr<const THmacSha256> keyed_;
    char sends_ = kLinkFromClient;
    char receives_ = kLinkFromServer;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

}  // namespace core
