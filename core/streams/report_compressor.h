// The compressor of the report files: a 32-bit little-endian length of the
// plain data, then the zlib stream of that data. The report layer keeps one
// compressor installed and calls it when it writes or reads such a file.
//
//   offset  size  meaning
//   0       4     plain length n (little-endian)
//   4       ...   zlib stream (RFC 1950) of the n plain bytes
//
// An empty report is 00 00 00 00 78 DA 03 00 00 00 00 01.
#pragma once

#include "platform/rtl/stream.h"

namespace core {

// Both streams from position 0; the source must be below 4 GiB.
void Compress(rtl::TStream& source, rtl::TStream& destination);
// Reads the length and exactly that many plain bytes into the destination
// from position 0; a short or broken stream raises.
void DeCompress(rtl::TStream& source, rtl::TStream& destination);

class TfrZipCompressor {
public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    void Compress(rtl::TStream& source, rtl::TStream& destination) { core::Compress(source, destination); }
    void DeCompress(rtl::TStream& source, rtl::TStream& destination) { core::DeCompress(source, destination); }

private:
    bool enabled_ = true;
};

}  // namespace core
