// Fuzz target for scanned codes: the serial barcode reader cuts the bytes a
// port delivers at CR or LF, and every code it hands on (and the whole
// input as one code) goes through the marking-code helpers. Codes are never
// empty and never hold CR or LF; nothing may fail or read past its text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/marking_codes.h"
#include "core/channels/tests/byte_feed.h"
#include "core/channels/barcode_input.h"

namespace {

void Helpers(const std::string& code)
{
    std::string gtin;
    if (core::GetBarCodeOrGTIN(code, gtin) && (gtin.empty() || gtin.size() > code.size()))
        std::abort();
    (void)core::BarcodeDisplayString(code);
    (void)core::RestoreMarkingCodeSeparators(code);
    std::string error;
    (void)core::CheckINN(code, error, true);
    (void)core::StripCrLf(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Helpers(std::string(reinterpret_cast<const char*>(data), size));
    core::testing::FeedPort port(core::testing::ByteFeed(data, size));
    auto driver = core::TSerialBarCodeReaderDriver::CreateWithCommDriver(&port, false, "baud:9600;p:e");
    for (std::size_t guard = 0; guard <= size; ++guard) {
        const std::string code = driver->Poll();
        if (code.empty())
            break;
        if (code.find_first_of("\r\n") != std::string::npos)
            std::abort();
        Helpers(code);
    }
    return 0;
}
