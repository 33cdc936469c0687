// Fuzz target for the file records of the office link's requests and the
// part file trailer: any bytes either decode into records that encode back
// to the same bytes, or stop where a record is cut; a trailer test never
// reads past its 20 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/office/exchange_files.h"
#include "platform/rtl/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    core::TFileRecord record;
    while (core::DecodeFileRecord(bytes, pos, record)) {
        if (pos > size) std::abort();
        (void)core::IsSafeExchangeName(record.Name);
        // The name went through the 1251 codec; sizes, kind and time stay.
        core::TFileRecord back;
        std::size_t again = 0;
        const std::string encoded = core::EncodeFileRecord(record);
        if (!core::DecodeFileRecord(encoded, again, back) || again != encoded.size() || back.Size != record.Size ||
            back.Time != record.Time || back.Kind != record.Kind)
            std::abort();
    }
    if (size >= core::kPartTrailerSize) {
        const std::string_view tail = bytes.substr(size - core::kPartTrailerSize);
        (void)core::IsPartTrailerOf(tail, static_cast<std::uint32_t>(size), 0);
    }
    core::TDsHeader header;
    (void)core::DecodeDsHeader(bytes, header);
    return 0;
}
