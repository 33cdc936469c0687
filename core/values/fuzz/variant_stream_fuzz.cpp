// Fuzz target for the sequential variant stream the card-reader libraries
// answer in: any input must read or fail with rtl::Exception, never crash,
// hang or allocate by a count the input does not carry. The first byte picks
// the reader (a variant, a property list, a sequence of lists); what reads
// is written again, and that form must read back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/streams/fixed_stream.h"
#include "core/values/variant_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

enum class Reader { Variant, PropList, PropListSeq };

// Reads one item of the kind from bytes and writes it again.
std::string ReadAndWrite(Reader kind, const void* data, std::size_t size)
{
    core::TFixedStream in(static_cast<const std::uint8_t*>(data), static_cast<std::int64_t>(size));
    rtl::IntfPtr<core::ISequentialStream> sourceRef{new core::TSequentialStreamOnStream(in)};
    core::ISequentialStream& source = *sourceRef;
    rtl::TMemoryStream out;
    rtl::IntfPtr<core::ISequentialStream> targetRef{new core::TSequentialStreamOnStream(out)};
    core::ISequentialStream& target = *targetRef;
    switch (kind) {
    case Reader::Variant: core::seqstream::WriteVariant(target, core::seqstream::ReadVariant(source)); break;
    case Reader::PropList:
        core::seqstream::WritePropList(target, core::seqstream::ReadPropList(source, false));
        break;
    case Reader::PropListSeq:
        core::seqstream::WritePropListSeq(target, core::seqstream::ReadPropListSeq(source));
        break;
    }
    return out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto kind = static_cast<Reader>(data[0] % 3);
    std::string first;
    try {
        first = ReadAndWrite(kind, data + 1, size - 1);
    } catch (const rtl::Exception&) {
        return 0;
    }
    // What was read writes a form that reads back to itself.
    std::string second;
    try {
        second = ReadAndWrite(kind, first.data(), first.size());
    } catch (const rtl::Exception&) {
        std::abort();
    }
    if (second != first)
        std::abort();
    return 0;
}
