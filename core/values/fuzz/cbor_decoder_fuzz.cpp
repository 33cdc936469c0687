// Fuzz target for the CBOR reader: any input must either decode or fail with
// rtl::Exception, never crash, hang or allocate by a length the input does
// not carry. What decodes must write again, and that encoding must read
// back and write to the very same bytes. The same input is also walked by
// SkipItem, which must agree with the decoder on where the item ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/streams/fixed_stream.h"
#include "core/values/cbor.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

std::string Encode(const rtl::Variant& value)
{
    rtl::TMemoryStream out;
    core::TCborEncoder encoder(out);
    encoder.WriteVariant(value);
    return out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int64_t decodedEnd = -1;
    rtl::Variant decoded;
    try {
        core::TFixedStream in(data, static_cast<std::int64_t>(size));
        core::TCborDecoder decoder(in);
        decoded = decoder.ReadVariant();
        decodedEnd = in.Position();
    } catch (const rtl::Exception&) {
    }
    try {
        core::TFixedStream in(data, static_cast<std::int64_t>(size));
        core::TCborDecoder decoder(in);
        core::TCborItem item;
        if (size > 0 && decoder.ReadItem(item, true)) {
            decoder.SkipItem(item);
            // Skipping never reads less than decoding: both walk the same item.
            if (decodedEnd >= 0 && in.Position() != decodedEnd) std::abort();
        }
    } catch (const rtl::Exception&) {
    }
    // No item at all reads as unassigned, which has no CBOR form to read.
    if (decodedEnd < 0 || decoded.IsEmpty()) return 0;
    std::string first;
    try {
        first = Encode(decoded);
    } catch (const rtl::Exception&) {
        return 0;  // an unassigned element or a date outside the calendar
    }
    core::TFixedStream again(first);
    core::TCborDecoder decoder(again);
    const rtl::Variant reread = decoder.ReadVariant();
    if (again.Position() != again.Size()) std::abort();
    if (Encode(reread) != first) std::abort();
    return 0;
}
