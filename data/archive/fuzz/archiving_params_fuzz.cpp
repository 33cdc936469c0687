// Fuzz target: a station's archiving settings file ("backup.cfg") as the
// archiving reads it from the program's folder when the data folder has
// none, and writes it back to the data folder. The input is the file.
// What the settings promise and is checked here: the file is read ("true
// when backup.cfg was found and read"), never a crash; folders are "kept
// with a trailing separator"; the text the settings write is "one
// key=value line per value" and reads back to the very same settings, from
// the file written as from the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "data/archive/archiving_params.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root()
{
    static const fs::path root = [] {
        const fs::path dir = nr_fuzz::ScratchPath("archiving_params_fuzz");
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "data");
        return dir;
    }();
    return root;
}

bool Same(const data::TArchivingParams& a, const data::TArchivingParams& b)
{
    return a.folders == b.folders && a.maxRelayCount == b.maxRelayCount && a.minFreeDriveSpace == b.minFreeDriveSpace &&
           a.internalPack == b.internalPack && a.externalPackCmd == b.externalPackCmd &&
           a.externalUnpackCmd == b.externalUnpackCmd;
}

data::TArchivingParams Fresh()
{
    data::TArchivingParams p;
    p.dataFolder = (Root() / "data").string();
    p.programFolder = (Root() / "program").string();
    p.stationFolder = Root().string();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::error_code ec;
    fs::remove(Root() / "data" / data::kBackupCfgName, ec);
    std::ofstream(Root() / "program" / data::kBackupCfgName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    data::TArchivingParams read = Fresh();
    if (!read.LoadFromFile())
        std::abort();
    for (const std::string& folder : read.folders)
        if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
            std::abort();

    data::TArchivingParams fromText = Fresh();
    fromText.ReadText(read.Text());
    if (!Same(read, fromText))
        std::abort();

    read.SaveToFile();
    data::TArchivingParams again = Fresh();
    if (!again.LoadFromFile() || !Same(read, again))
        std::abort();
    return 0;
}
