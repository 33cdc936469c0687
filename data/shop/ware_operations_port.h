// The shop storage behind the station link's ware operations: it reads
// each request's bytes, runs it on the storage for the asking workstation
// and writes the answer's bytes. The bytes come from another computer, so
// a damaged request is answered as a failure, never trusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/events/ware_operations.h"

namespace data {

class TShopStorage;

// A lock request: a 32-bit lock family, then the holder's text as a stream
// string (Windows-1251 on the wire, UTF-8 here). False when the bytes do
// not hold exactly that.
bool DecodeWareLockRequest(std::string_view message, std::int32_t& family, std::string& text);

class TWareOperationsPort final : public IWareOperations {
public:
    // The storage is not owned.
    explicit TWareOperationsPort(TShopStorage& storage) : storage_(storage) {}

    std::string Perform(std::uint8_t kind, std::string_view message, std::uint8_t peerWsid) override;

private:
    TShopStorage& storage_;
};

}  // namespace data
