// The station link's fuzz targets' far end: the input's bytes on a
// connection that closes once they are sent, as a socket's far end does
// (a read past the end raises the link error with the given text).
#pragma once

#include <string>
#include <utility>

#include "core/channels/fuzz/byte_fed_channel.h"
#include "core/link/nw_link_frame.h"

namespace core::fuzzing {

class PeerBytes : public ByteFedChannel {
public:
    PeerBytes(const std::uint8_t* data, std::size_t size, std::size_t burst, std::string closedText)
        : ByteFedChannel(data, size, burst), closedText_(std::move(closedText))
    {
    }
    bool IsOpened() const override { return !closed_; }
    void Close() override { closed_ = true; }
    void CloseGracefully(std::int32_t) override { closed_ = true; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        if (Done()) throw core::ENetworkLinkError(closedText_);
        return ByteFedChannel::Read(buffer, count, timeout);
    }

private:
    std::string closedText_;
    bool closed_ = false;
};

}  // namespace core::fuzzing
