// Fuzz target for the office message file: any bytes give a message whose
// attached files all lie inside the message folder, or the message error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/app/office_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const station::TOfficeMessage m =
            station::ParseOfficeMessage(std::string(reinterpret_cast<const char*>(data), size), "/m");
        for (const std::string& f : m.files)
            if (f.rfind("/m/", 0) != 0 || f.find('/', 3) != std::string::npos || f == "/m/.." || f == "/m/.")
                std::abort();
    } catch (const station::EOfficeMessage&) {
    }
    return 0;
}
