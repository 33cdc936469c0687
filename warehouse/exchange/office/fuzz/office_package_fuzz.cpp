// Fuzz target for what the office end takes from a station: any bytes as an
// event package of the station served, as the body of a medium copy under
// the built-in key, and as a configuration change package. Each is taken
// or refused; a package taken holds an event file of exactly its header's
// length whose records all read, and nothing is written anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/office/office_master.h"
#include "data/events/event_file_header.h"
#include "data/events/event_record.h"
#include "platform/rtl/stream.h"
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
    // A package taken reads record by record to its last byte.
    if (c.verdict == warehouse::TPackageVerdict::Taken) {
        rtl::TMemoryStream events(c.events);
        data::TEventFileHeader header;
        data::ReadEventStreamHeader(events, header, true);
        std::size_t records = 0;
        while (events.Position() < events.Size()) {
            if (!data::TDataRec::EmitCompleteRecordFrom(events, header.streamVersion)) std::abort();
            ++records;
        }
        if (records != c.records) std::abort();
    }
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
