// Fuzz target: what a data-collection terminal's driver library hands the
// warehouse program while it reads the terminal's records back (the basic
// and the extended reading), played by a function table built from the
// input, with the records counted as the module counts them.
// Input: a flags byte (bit 0 the extended reading, bit 1 a table of version
// 2, bit 2 an error text export, bit 3 the receiver fails on a record whose
// text starts with "!"), the entry's result code (4 bytes), the error text
// (a length byte and its bytes), then records: a length byte (0xFF: a null
// text) and the text, the quantity and, in the extended reading, the sum
// (8 bytes each, as doubles).
// What the driver promises and is checked here: each record with a text
// reaches the receiver once, in order, as the UTF-8 of its code page 1251
// bytes, a null text none; what the receiver throws "waits until the entry
// has returned" and is raised then, no record reaching it after; a non-zero
// result raises EDctDriverError with that code and the library's text or,
// without one, the code's own; a table below version 2 refuses the extended
// reading with -10 before the library is called. The counting never
// crashes and counts only existing wares.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/abi/dct_driver_abi.h"
#include "platform/rtl/codec.h"
#include "warehouse/stock/scales/dct_interfaces.h"
#include "warehouse/stock/scales/dct_module.h"

namespace {

struct TRecord {
    bool null = false;
    std::string text;
    double quantity = 0, sum = 0;
};

struct TLibrary {
    std::int32_t result = 0;
    std::string errorText;
    std::vector<TRecord> records;
    int calls = 0;
};

TLibrary* g_library = nullptr;

double ReadDouble(const std::uint8_t*& at, const std::uint8_t* end)
{
    double v = 0;
    if (end - at >= 8) {
        std::memcpy(&v, at, 8);
        at += 8;
    } else {
        at = end;
    }
    return v;
}

std::int32_t Enumerate(std::int32_t, NrDctEnumProc callback, void* context, std::int32_t)
{
    ++g_library->calls;
    for (const TRecord& r : g_library->records)
        callback(context, r.null ? nullptr : r.text.c_str(), static_cast<std::uint32_t>(r.text.size()), r.quantity);
    return g_library->result;
}

std::int32_t EnumerateEx(std::int32_t, NrDctEnumProcEx callback, void* context, std::int32_t)
{
    ++g_library->calls;
    for (const TRecord& r : g_library->records)
        callback(context, r.null ? nullptr : r.text.c_str(), static_cast<std::uint32_t>(r.text.size()), r.quantity,
                 r.sum);
    return g_library->result;
}

std::int32_t ErrorText(std::int32_t, std::int32_t*, char* buffer, std::uint32_t capacity)
{
    std::memcpy(buffer, g_library->errorText.data(), std::min<std::size_t>(capacity, g_library->errorText.size()));
    return 0;
}

class TDriverSideLookup final : public warehouse::IDctWareLookup {
public:
    bool FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier) override
    {
        if (barcode != "4600000000015")
            return false;
        wareCode = 7;
        multiplier = 6;
        return true;
    }
    bool WareExists(std::int32_t wareCode) override { return wareCode == 5 || wareCode == 7; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const std::uint8_t flags = data[0];
    const bool extended = flags & 1, version2 = flags & 2, errorExport = flags & 4, receiverFails = flags & 8;
    TLibrary library;
    g_library = &library;
    std::memcpy(&library.result, data + 1, 4);
    const std::uint8_t* at = data + 5;
    const std::uint8_t* end = data + size;
    const std::uint8_t declared = *at++;
    const std::size_t errorLength = std::min<std::size_t>(declared, static_cast<std::size_t>(end - at));
    library.errorText.assign(reinterpret_cast<const char*>(at), errorLength);
    at += errorLength;
    while (at < end) {
        TRecord r;
        const std::uint8_t length = *at++;
        if (length == 0xFF) {
            r.null = true;
        } else {
            const std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(end - at));
            r.text.assign(reinterpret_cast<const char*>(at), n);
            at += n;
        }
        r.quantity = ReadDouble(at, end);
        if (extended)
            r.sum = ReadDouble(at, end);
        library.records.push_back(r);
    }

    NrDctFunctionTable table{};
    table.header.size = sizeof table;
    table.version = version2 ? 2 : 1;
    table.enumerate = &Enumerate;
    table.enumerateEx = &EnumerateEx;
    warehouse::TDctDriver driver(1, 1, &table, errorExport ? &ErrorText : nullptr);

    // The records the receiver should see: those with a text, up to and
    // including the one it fails on.
    std::vector<std::string> expected;
    bool fails = false;
    for (const TRecord& r : library.records) {
        if (r.null)
            continue;
        expected.push_back(rtl::codec::ToUtf8(r.text));
        if (receiverFails && !r.text.empty() && r.text[0] == '!') {
            fails = true;
            break;
        }
    }
    std::vector<std::string> seen;
    TDriverSideLookup lookup;
    warehouse::TDctDataCollector basic(lookup);
    warehouse::TDctDataCollectorEx full(lookup);
    auto receive = [&](const std::string& text) {
        seen.push_back(text);
        if (!rtl::codec::IsValidUtf8(text))
            std::abort();
        if (receiverFails && !text.empty() && text[0] == '!')
            throw std::runtime_error("receiver failed");
    };
    std::string raised;
    std::int32_t raisedCode = 0;
    bool receiverRaised = false;
    try {
        if (extended)
            driver.EnumDataEx(false, [&](const std::string& text, double quantity, double sum) {
                receive(text);
                full.EnumerationProc(text, quantity, sum);
            });
        else
            driver.EnumData(false, [&](const std::string& text, double quantity) {
                receive(text);
                basic.EnumerationProc(text, quantity);
            });
    } catch (const warehouse::EDctDriverError& e) {
        raised = e.what();
        raisedCode = e.ErrorCode();
    } catch (const std::runtime_error& e) {
        receiverRaised = std::string(e.what()) == "receiver failed";
        if (!receiverRaised)
            std::abort();
    }

    if (extended && !version2) {
        // Refused before the library is asked.
        if (library.calls != 0 || raisedCode != warehouse::kDctErrNotSupported || !seen.empty())
            std::abort();
        return 0;
    }
    if (library.calls != 1 || seen != expected || receiverRaised != fails)
        std::abort();
    if (!fails) {
        if ((library.result != 0) != !raised.empty() || raisedCode != library.result)
            std::abort();
        if (!raised.empty()) {
            if (!rtl::codec::IsValidUtf8(raised))
                std::abort();
            const std::size_t nul = library.errorText.find('\0');
            const std::string own = rtl::codec::ToUtf8(library.errorText.substr(0, nul));
            if (errorExport && !own.empty() && raised.find(own) == std::string::npos)
                std::abort();
        }
    }
    for (const auto& row : basic.Data())
        if (!lookup.WareExists(row.first))
            std::abort();
    for (const auto& row : full.Data())
        if (!lookup.WareExists(row.first))
            std::abort();
    return 0;
}
