// Fuzz target: the scan of the waybill folder when a delivery is entered:
// the folder holds one "*.ftn" file of the input's bytes beside a file of
// another kind, and the summary of the file and the offer of waybills for
// a tank are made from it, as the delivery window makes them.
// What the scan promises and is checked here: the summary is "false with
// the error text when the file cannot be read or lacks the fuel code or
// the volume", and reads what the waybill reader reads of the same bytes;
// only "*.ftn" entries are offered, and a file is offered exactly when its
// direction and its tank (or, without one, its product) match, its entry
// holding the number and "(" volume "л)" in UTF-8; the operator's choice
// gives that file, a choice out of the list none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "cmake/fuzz/scratch_folder.h"
#include "platform/rtl/codec.h"
#include "station/logistics/waybill_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path dir = nr_fuzz::ScratchPath("waybill_scan_fuzz");
        std::ofstream(dir / "readme.txt") << "not a waybill";
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string file = (Folder() / "0001.ftn").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));

    logistics::TWaybillSummary s;
    std::string error;
    const bool read = logistics::ReadWaybillSummary(file, s, error);
    bool direct = false;
    try {
        const logistics::TTtnFile f = logistics::TTtnFile::FromText(text);
        direct = f.FuelCode && f.Volume;
        if (direct && (*f.FuelCode != s.fuelCode || *f.Volume != s.volume || f.IsInput != s.isInput))
            std::abort();
    } catch (const std::exception&) {
    }
    if (read != direct || read == !error.empty() || !rtl::codec::IsValidUtf8(error))
        std::abort();

    const std::vector<std::string> waiting = logistics::WaitingWaybills(Folder().string());
    if (waiting != std::vector<std::string>{file})
        std::abort();
    if (!read) {
        int asked = 0;
        if (!logistics::SelectWaybill(Folder().string(), 1, 1, true, [&](auto&, auto&, auto&) { return ++asked, 0; }).empty() ||
            asked != 0)
            std::abort();
        return 0;
    }
    const std::int32_t tank = s.tankNo ? *s.tankNo : 1;
    std::vector<std::string> offered;
    const std::string chosen = logistics::SelectWaybill(
        Folder().string(), tank, s.fuelCode, s.isInput, [&](auto&, const std::vector<std::string>& items, auto&) {
            offered = items;
            return 0;
        });
    if (chosen != file || offered.size() != 1 || !rtl::codec::IsValidUtf8(offered[0]) ||
        offered[0].compare(0, s.docNumber.size(), s.docNumber) != 0 || offered[0].back() != ')' ||
        offered[0] != logistics::WaybillEntry(s))
        std::abort();
    // The other direction is never offered; a choice past the list is none.
    int asked = 0;
    if (!logistics::SelectWaybill(Folder().string(), tank, s.fuelCode, !s.isInput, [&](auto&, auto&, auto&) {
             return ++asked, 0;
         }).empty() ||
        asked != 0)
        std::abort();
    if (!logistics::SelectWaybill(Folder().string(), tank, s.fuelCode, s.isInput, [](auto&, auto&, auto&) {
             return 1;
         }).empty())
        std::abort();
    return 0;
}
