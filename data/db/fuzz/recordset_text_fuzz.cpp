// Feeds arbitrary bytes to the object reader with the array record set
// registered, then to a record set's own part, and reads every cell of what
// came back: malformed text must fail with one of our exceptions, never read
// outside a row or allocate by an announced count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/db/record_set.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

void Walk(data::TArrayRecordSet& rs)
{
    rs.Rewind();
    while (rs.FetchNext()) {
        for (int i = 0; i < rs.GetFieldCount(); ++i) (void)rs.GetFieldValue(rtl::Variant(i));
    }
    rtl::TMemoryStream out;
    rs.SerializeOn(out, "x");
    data::RecordSetToXml(rs, "t", out, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data::RegisterRecordSetClasses();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        rtl::TMemoryStream in(bytes);
        auto obj = core::DeserializeObject(in);
        if (auto* rs = dynamic_cast<data::TArrayRecordSet*>(obj.get())) Walk(*rs);
    } catch (const rtl::Exception&) {
    }
    data::TArrayRecordSet rs;
    try {
        rtl::TMemoryStream in(bytes);
        rs.DeserializeFrom(in, false);
    } catch (const rtl::Exception&) {
    }
    try {
        Walk(rs);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
