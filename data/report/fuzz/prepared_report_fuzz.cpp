// Fuzz target for prepared report files: any bytes either open as a page
// model or are refused with the "format not supported" error; what opens
// saves and opens again to the same model.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/report/prepared_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool framed : {true, false}) {
        report::TPreparedReport model;
        try {
            if (framed) {
                rtl::TMemoryStream in(bytes);
                model = report::LoadPrepared(in);
            } else {
                model = report::DecodePageModel(bytes);
            }
        } catch (const report::EReportFormatError& e) {
            if (e.Message() != report::kFormatNotSupported) std::abort();
            continue;
        }
        rtl::TMemoryStream out;
        report::SavePrepared(model, out);
        out.SetPosition(0);
        if (!(report::LoadPrepared(out) == model)) std::abort();
    }
    return 0;
}
