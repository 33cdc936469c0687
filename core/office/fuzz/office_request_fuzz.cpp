// Fuzz target for the bodies of office requests the station parses without
// a line: option words and password of SetDynamicData, the package number
// list of DataExchange, the offset and file record of SendFile, and the
// length and CRC of SendCurrentEvents. Each either parses or raises a
// stream error; nothing reads past the request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/office/exchange_files.h"
#include "core/office/office_session.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        rtl::TMemoryStream request(bytes);
        const core::TDynamicData parsed = core::ParseDynamicData(request);
        if (parsed.balances.size() > size || request.Position() > static_cast<std::int64_t>(size)) std::abort();
        (void)core::ApplyDynamicWords(parsed, {});
    } catch (const rtl::Exception&) {
    }
    std::size_t pos = 4;
    core::TFileRecord record;
    if (size >= 4 && core::DecodeFileRecord(bytes, pos, record)) {
        if (pos > size) std::abort();
        (void)core::IsSafeExchangeName(record.Name);
    }
    if (size >= 8) {
        std::string send;
        const std::string events(bytes.substr(8));
        const int state = core::ChooseCurrentEvents(events, rtl::GetU32LE(data), rtl::GetU32LE(data + 4), send);
        if (state < 0 || state > 3 || send.size() > events.size()) std::abort();
    }
    return 0;
}
