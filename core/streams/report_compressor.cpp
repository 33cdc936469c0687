// Report file compression over the zlib streams.
#include "core/streams/report_compressor.h"

#include <cstdint>
#include <limits>

#include "core/base/crash_trace.h"
#include "core/streams/compression_streams.h"
#include "platform/rtl/exceptions.h"

namespace core {

void Compress(rtl::TStream& source, rtl::TStream& destination)
{
    source.SetPosition(0);
    destination.SetPosition(0);
    const std::int64_t size = source.Size();
    // The length field has 32 bits, so 4294967295 bytes is the largest size that passes. The check
    // stands before the first write, so a refused report leaves the destination's bytes as they
    // were.
    if (size > std::numeric_limits<std::uint32_t>::max())
        Raise(ECompressionError("Отчет слишком велик для сжатия"));
    destination.WriteU32(static_cast<std::uint32_t>(size));
    TCompressionStream zip(TCompressionLevel::clMax, destination);
    if (size > 0)
        zip.CopyFrom(source, size);
    zip.Finish();
}

void DeCompress(rtl::TStream& source, rtl::TStream& destination)
{
    source.SetPosition(0);
    const std::uint32_t size = source.ReadU32();
    destination.SetPosition(0);
    // Built after the length has been read, so it starts at offset 4.
    TDecompressionStream unzip(source);
    if (size > 0)
        destination.CopyFrom(unzip, size);
}

}  // namespace core
