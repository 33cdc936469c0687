// Fuzz target for nrptui.ini, the terminal's look file: its "Strings" and
// "Style" sections read as the terminal reads them at start, in both sizes.
// Any bytes read or are refused with an exception, never crash; what was
// read writes back and reads again to the same file, so a look saved as the
// ".default" template and edited by hand comes back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "station/terminal/pt_settings.h"

namespace {

using station::terminal::TPtStrs;
using station::terminal::TPtVisualStyle;

std::string Folder() { return nr_fuzz::ScratchFolder("pt_ui_file_fuzz"); }

void Write(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class Save>
void SavedTwiceAlike(const std::string& name, Save save, std::string& first)
{
    const std::string a = Folder() + name + ".a", b = Folder() + name + ".b";
    std::remove(a.c_str());
    std::remove(b.c_str());
    save(a, b);
    first = Read(a);
    if (first != Read(b)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = Folder() + "nrptui.ini";
    Write(input, data, size);

    TPtStrs strs;
    strs.LoadFromIni(input, "Strings");
    std::string text;
    SavedTwiceAlike("strings", [&](const std::string& a, const std::string& b) {
        strs.SaveToIni(a, "Strings");
        TPtStrs again;
        again.LoadFromIni(a, "Strings");
        again.SaveToIni(b, "Strings");
    }, text);

    for (bool small : {false, true}) {
        TPtVisualStyle style = TPtVisualStyle::Defaults(small);
        try {
            style.LoadFromIni(input, "Style", small);
        } catch (const std::exception&) {
            continue;  // a value that is no number ends the reading, as the terminal shows
        }
        (void)style.ResolveButtonColors();
        SavedTwiceAlike(small ? "small" : "large", [&](const std::string& a, const std::string& b) {
            style.SaveToIni(a, "Style");
            TPtVisualStyle again = TPtVisualStyle::Defaults(small);
            try {
                again.LoadFromIni(a, "Style", small);
            } catch (const std::exception&) {
                std::abort();  // what the terminal wrote it must read
            }
            again.SaveToIni(b, "Style");
        }, text);
    }
    return 0;
}
