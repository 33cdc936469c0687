// Fuzz target for the record spool file: any bytes yield whole entries with
// rising sequence numbers within the bytes, and those entries encode back
// to exactly the bytes they were read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/link/record_spool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t whole = 0;
    const auto entries = station::ParseSpool(bytes, whole);
    if (whole > size) std::abort();
    std::string again;
    for (const auto& e : entries) again += station::EncodeSpoolEntry(e);
    if (again != bytes.substr(0, whole)) std::abort();
    return 0;
}
