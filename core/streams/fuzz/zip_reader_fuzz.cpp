// Fuzz target: the zip reader on arbitrary bytes. It must refuse damage
// with EZipError and never read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/streams/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every form: a message archive's names and comments go through the
    // 1251 conversion, a database archive's entries are zlib streams.
    for (const core::TZipNames names : {core::TZipNames::Utf8, core::TZipNames::Cp1251, core::TZipNames::Packed}) {
    rtl::TMemoryStream source(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        core::TZip zip(names);
        zip.OpenOn(source);
        for (int i = 0; i < zip.Count(); ++i) {
            // An entry may claim gigabytes; the reader checks what it
            // produces against the claim, so only small claims are tried.
            if (zip.Entry(i).size > (1u << 20))
                continue;
            rtl::TMemoryStream out;
            try {
                if (names != core::TZipNames::Cp1251)
                    zip.Extract(i, out);
                else
                    zip.Test(i);
            } catch (const core::EZipError&) {
            }
        }
    } catch (const core::EZipError&) {
    }
    }
    return 0;
}
