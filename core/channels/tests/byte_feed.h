// Line bytes for the fake channels and ports of tests and fuzz targets: a
// read takes the next bytes of the current burst; at a burst's end one read
// comes back empty (the line fell silent) and the next burst begins. After
// the last burst every read is empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "core/channels/com_channel.h"
#include "core/channels/com_port.h"

namespace core::testing {

class ByteFeed {
public:
    ByteFeed() = default;
    explicit ByteFeed(std::string_view bytes) : bursts_{std::string(bytes)} {}
    ByteFeed(const std::uint8_t* data, std::size_t size)
        : ByteFeed(std::string_view(reinterpret_cast<const char*>(data), size))
    {
    }
    explicit ByteFeed(std::deque<std::string> bursts) : bursts_(std::move(bursts)) {}

    // Replaces what is left with these bursts.
    void Reset(std::deque<std::string> bursts) { bursts_ = std::move(bursts); }

    std::int32_t Read(void* buffer, std::int32_t count)
    {
        if (bursts_.empty() || count < 1)
            return 0;
        std::string& burst = bursts_.front();
        if (burst.empty()) {
            bursts_.pop_front();
            return 0;
        }
        const std::size_t n = std::min(static_cast<std::size_t>(count), burst.size());
        std::memcpy(buffer, burst.data(), n);
        burst.erase(0, n);
        return static_cast<std::int32_t>(n);
    }

private:
    std::deque<std::string> bursts_;
};

// A channel that reads the feed and swallows what is written.
class FeedChannel : public core::TComChannel {
public:
    explicit FeedChannel(ByteFeed feed) : feed_(std::move(feed)) {}
    std::string DriverName() const override { return "feed"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override { return feed_.Read(buffer, count); }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }

private:
    ByteFeed feed_;
};

// A port that opens anywhere, reads the feed and swallows what is written.
class FeedPort : public core::TComPort {
public:
    explicit FeedPort(ByteFeed feed = {}) : feed_(std::move(feed)) {}
    void Open(std::int32_t) override { open_ = true; }
    bool IsOpened() const override { return open_; }
    void Close() override { open_ = false; }
    void Flush() override {}
    void SetDTR() override {}
    void SetRTS() override {}
    void AcquireAccess(bool) override {}
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override { return feed_.Read(buffer, count); }

protected:
    ByteFeed feed_;
    bool open_ = false;
};

}  // namespace core::testing
