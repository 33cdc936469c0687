// Fuzz target: reading a request file from another trade object (an exchange folder or a removable drive).
// Damage must come out as the reader's refusal, never as a crash, a read
// outside the input or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/tradedocs/transfer_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        data::ParseRequestDoc(bytes, "fuzz.1");
    } catch (const data::EXMLReadError&) {
    }
    (void)data::IsCorrectRequestDocBytes(bytes);
    return 0;
}
