// What the fuzz targets of the byte links share: a channel whose reads are
// served from the input's bytes and whose writes are taken. Reads come in
// odd bursts (at most 1 + position % burst bytes), so that frames and
// blocks split across reads as they do on a real line; a burst of 0 hands
// over as much as asked. Past the input's end a read finds nothing, as a
// silent line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/channels/com_channel.h"

namespace core::fuzzing {

class ByteFedChannel : public core::TComChannel {
public:
    ByteFedChannel(const std::uint8_t* data, std::size_t size, std::size_t burst = 0)
        : data_(data), size_(size), burst_(burst)
    {
    }
    std::string DriverName() const override { return "fuzz"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - at_);
        if (burst_ > 0) n = std::min<std::size_t>(n, 1 + at_ % burst_);
        if (n > 0) std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    bool Done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t burst_;
    std::size_t at_ = 0;
};

}  // namespace core::fuzzing
