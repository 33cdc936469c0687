// Fuzz target for the byte decoder: any input must either decode or fail
// with rtl::Exception, never crash, hang or allocate by a count the input
// does not carry. What decodes must also write again, and its encoding must
// read back to the very same bytes (the first encoding may differ from the
// input: overlong varints, singles read as doubles and repeated list names
// all settle on the first rewrite).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/values/byte_encoding.h"
#include "platform/rtl/exceptions.h"

namespace {

core::TByteSlice SliceOf(const std::uint8_t* data, std::size_t size)
{
    core::TByteSlice s;
    if (size > 0) s.bytes.assign(data, data + size);
    s.len = static_cast<std::int32_t>(size);
    return s;
}

std::vector<std::uint8_t> Written(const core::TByteSlice& s)
{
    return std::vector<std::uint8_t>(s.bytes.begin(), s.bytes.begin() + s.len);
}

void CheckStable(const rtl::Variant& decoded)
{
    core::TByteSlice first;
    core::TByteWriter::WriteVariant(first, decoded);
    const rtl::Variant again = core::TByteReader::ReadVariant(first);
    if (!core::TByteReader::AtEnd(first)) std::abort();
    core::TByteSlice second;
    core::TByteWriter::WriteVariant(second, again);
    if (Written(first) != Written(second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20) return 0;
    core::TByteSlice s = SliceOf(data, size);
    rtl::Variant decoded;
    bool ok = true;
    try {
        decoded = core::TByteReader::ReadVariant(s);
    } catch (const rtl::Exception&) {
        ok = false;
    }
    if (ok) CheckStable(decoded);

    // The same bytes as a property list, the other entry point of messages.
    core::TByteSlice list = SliceOf(data, size);
    try {
        core::TByteReader::ReadPropList(list, true);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
