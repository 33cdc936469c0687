// Outside input of the field and blob units: answers of isc_blob_info as
// the server sends them, and GUID texts a user types. Neither may read past
// its input or fail other than by the documented errors.
#include <cstdint>
#include <string>

#include "data/firebird/ib_blob_stream.h"
#include "data/firebird/ib_fields.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const data::BlobInfoAnswer info = data::ParseBlobInfo(text, size);
    (void)info;
    try {
        const data::FbGuidBytes bytes = data::StrToFbGUID(std::string(text, size));
        (void)data::FbGUIDToStr(bytes);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
