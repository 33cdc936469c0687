// The shop storage's ware operations as the station link carries them from
// another workstation to the main one. The link passes the bytes of an
// operation's message (everything after its kind byte) through unchanged,
// with the asking workstation's number, and sends back the bytes the
// storage answers; it never reads the operation itself. Absent by default:
// the link then answers as a storage that is not initialised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace data {

class IWareOperations {
public:
    virtual ~IWareOperations() = default;
    // kind: the operation's kind byte (perform, add, synchronise, alternative
    // groups, lock and unlock of operations and sales). Returns the answer's
    // bytes; a fault passes to the link, which answers it as a failure.
    virtual std::string Perform(std::uint8_t kind, std::string_view message, std::uint8_t peerWsid) = 0;
};

}  // namespace data
