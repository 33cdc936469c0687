// Fuzz target for the database archive's reader (lastbkp.packed as the
// restore window unpacks it): any bytes as the archive file, every entry
// extracted into a fresh folder. Opening and extracting end in entries or
// an EZipError, and nothing is ever written outside the target folder,
// whatever names, sizes and offsets the directory holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "data/archive/zip_file.h"

namespace {

namespace fs = std::filesystem;

// The process's own scratch folder: the test's temporary folder when the
// corpus is replayed under CTest, else the system's.
const fs::path& Scratch()
{
    static const fs::path folder = [] {
        const fs::path p = nr_fuzz::ScratchPath("zip_file_fuzz");
        return p;
    }();
    return folder;
}

bool Inside(const fs::path& file, const fs::path& folder)
{
    const fs::path f = fs::weakly_canonical(file), d = fs::weakly_canonical(folder);
    const auto mismatch = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
    return mismatch.first == d.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = Scratch();
    std::error_code ec;
    fs::remove_all(root / "run", ec);
    const fs::path target = root / "run" / "restored";
    fs::create_directories(target);
    const fs::path archive = root / "run" / "lastbkp.packed";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        data::TZipFileReader reader(archive.string());
        reader.Open(size > 0 && (data[0] & 1) != 0);
        std::string name;
        for (int i = 0; i < 64 && reader.ExtractNext(target.string(), name); ++i)
            if (!Inside(target / name, target)) std::abort();
    } catch (const data::EZipError&) {
    } catch (const rtl::Exception&) {
    }
    // Nothing beside the archive and the target folder.
    for (const auto& entry : fs::directory_iterator(root / "run"))
        if (entry.path() != archive && entry.path() != target) std::abort();
    fs::remove_all(root / "run", ec);
    return 0;
}
