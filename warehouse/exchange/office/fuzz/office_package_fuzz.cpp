// Fuzz target for what the office end takes from a station: any bytes as an
// event package of the station served, as the body of a medium copy under
// the built-in key, and as a configuration change package. Each is taken
// or refused; a package taken holds an event file of exactly its header's
// length, and nothing is written anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/office/office_master.h"
#include "warehouse/exchange/office/office_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const warehouse::TOfficeEnd office = [] {
        warehouse::TOfficeEndSettings settings;
        settings.station = 1;
        core::RsaInitDefaultPrivateKey(settings.key);
        settings.receivedDir = "/nonexistent/office-package-fuzz";
        return warehouse::TOfficeEnd(settings);
    }();
    const warehouse::TPackageCheck c = office.CheckPackage("1-7.ds", bytes);
    if (c.verdict == warehouse::TPackageVerdict::Taken && (c.number != 7 || c.events.size() < c.length))
        std::abort();
    core::TRsaPrivateKey key;
    core::RsaInitDefaultPrivateKey(key);
    std::string body;
    if (core::DecipherMediaBody(bytes, key, body) && body.size() > bytes.size()) std::abort();
    try {
        warehouse::DescribeChangePackage(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
