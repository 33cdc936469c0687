// Fuzz target: reading an internal transfer file from a removable drive.
// Damage must come out as the reader's refusal, never as a crash, a read
// outside the input or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/tradedocs/transfer_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        data::ParseIntComingDoc(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.1");
    } catch (const data::EXMLReadError&) {
    }
    return 0;
}
