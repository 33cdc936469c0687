// Fuzz target: a ware dictionary file as the import opens it from disk,
// beside the reading of the same bytes (whose reader has its own target).
// The input is the file.
// What the import promises and is checked here: the file is opened as the
// document its bytes are ("the run over a document already loaded" is the
// same run): a file is a document exactly when its bytes are one, and it
// reads from the disk as the same dictionary, or the same refusal with its
// log line and box, as its bytes read in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <string_view>

#include "cmake/fuzz/scratch_folder.h"
#include "core/xml/xml_document.h"
#include "warehouse/catalog/ware_dict_import.h"

namespace {

namespace fs = std::filesystem;

const std::string& FileName()
{
    static const std::string name = [] {
        const fs::path dir = nr_fuzz::ScratchPath("ware_dict_file_fuzz");
        return (dir / "wares.xml").string();
    }();
    return name;
}

bool Same(const warehouse::TWareDictReadResult& a, const warehouse::TWareDictReadResult& b)
{
    if (a.dict.has_value() != b.dict.has_value())
        return false;
    return a.dict ? a.dict->groups == b.dict->groups : a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& name = FileName();
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    core::TXMLDocument inMemory;
    const bool xml = inMemory.LoadFromString(bytes);
    core::TXMLDocument fromDisk;
    if (fromDisk.LoadFromFile(name) != xml)
        std::abort();
    if (xml && !Same(warehouse::ReadWareDict(inMemory), warehouse::ReadWareDict(fromDisk)))
        std::abort();
    return 0;
}
