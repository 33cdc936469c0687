// Reads arbitrary bytes as Vimo.xml: the data set either refuses the file
// with its own error or a conversion error, or reads the terminal's entry;
// an entry read saves and reads back to the same connection fields, and a
// read never changes the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "drivers/vimo/vimo_term_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = nr_fuzz::ScratchFolder("vimo_xml_fuzz") + "vimo.xml";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    vimo::TTermXmlDataSet set(path, 1, "Vimo");
    vimo::TVimoTermConfig config;
    bool found = false;
    try {
        found = set.GetTermConfig(7, config);
    } catch (const std::exception&) {
    }
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after != bytes) std::abort();
    if (found) {
        const std::string copy = path + ".2";
        std::remove(copy.c_str());
        vimo::TTermXmlDataSet again(copy, 1, "Vimo");
        again.SetTermConfig(7, config);
        vimo::TVimoTermConfig back;
        if (!again.GetTermConfig(7, back)) std::abort();
        if (back.Port != config.Port || back.IP != config.IP || back.Channel != config.Channel ||
            back.Address != config.Address)
            std::abort();
        std::remove(copy.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
