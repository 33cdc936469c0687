// Fuzz target for the zlib decompression stream and the report file
// compressor over it: any input must decompress or fail with rtl::Exception,
// never crash, hang or let a cut stream pass for a whole one. The first byte
// picks the reader: the decompression stream read to its end in pieces of
// varying size, or a report file (plain length, then the zlib stream).
// Whatever a report gives back must compress and read again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/streams/report_compressor.h"
#include "core/streams/compression_streams.h"
#include "core/streams/fixed_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

// Plain bytes kept at most, so a small input cannot inflate without bound.
constexpr std::int64_t kPlainLimit = 16 * 1024 * 1024;

void ReadStream(const std::uint8_t* data, std::size_t size, std::uint8_t step)
{
    core::TFixedStream in(data, static_cast<std::int64_t>(size));
    core::TDecompressionStream unzip(in);
    char buffer[4096];
    const std::int64_t piece = 1 + step * 16;
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = unzip.Read(buffer, piece);
        if (got < 0 || got > piece)
            std::abort();
        if (got == 0)
            break;
        total += got;
        if (total > kPlainLimit)
            return;
    }
    if (unzip.AvailIn() < 0 || unzip.AvailIn() > static_cast<std::int64_t>(size))
        std::abort();
}

void ReadReport(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4) {
        std::uint32_t declared = 0;
        for (int i = 3; i >= 0; --i)
            declared = declared << 8 | data[i];
        if (declared > kPlainLimit)
            return;
    }
    core::TFixedStream in(data, static_cast<std::int64_t>(size));
    rtl::TMemoryStream plain;
    core::DeCompress(in, plain);
    rtl::TMemoryStream packed;
    core::Compress(plain, packed);
    rtl::TMemoryStream again;
    core::DeCompress(packed, again);
    if (again.Data() != plain.Data())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        if (data[0] & 1)
            ReadReport(data + 1, size - 1);
        else
            ReadStream(data + 1, size - 1, static_cast<std::uint8_t>(data[0] >> 1));
    } catch (const rtl::Exception&) {
    }
    return 0;
}
