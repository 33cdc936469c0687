// Fuzz target: the office end reading a removable medium, the whole chain
// from the folder's files to the confirmations written beside them. The
// input is the medium's files, each as a byte of its kind (bits 0-2: a copy
// of the station served "1-<n>.ds", of another station "2-<n>.ds", a
// folder named so, "1.ds" without a number, a confirmation "1-<n>.ids", a
// file of another kind; bit 3: its bytes, a package as the station makes
// it, are sealed under the office key as the station's medium copy seals
// them; bit 4: sealed under another key number), a byte of its number n, a
// 2-byte length and its bytes.
// What the reading promises and is checked here: every copy is taken or
// refused, never a crash; a package is confirmed only with its event file
// kept in the received folder and its confirmation "1-<n>.ids" on the
// medium; taken and refused together are the ".ds" files; nothing is
// written outside the medium and the received folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "core/office/exchange_files.h"
#include "core/office/rsa.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "warehouse/exchange/office/office_end.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kOfficeKey = 5;

const fs::path& MediumScratch()
{
    static const fs::path folder = nr_fuzz::ScratchPath("office_medium_fuzz");
    return folder;
}

// The station's medium copy of a package: its header with the key number,
// the body sealed under the public key.
std::string SealedCopy(const std::string& package, std::uint32_t keyNumber)
{
    static const core::TRsaPublicKey key = [] {
        core::TRsaPublicKey k;
        core::RsaInitDefaultPublicKey(k);
        return k;
    }();
    try {
        rtl::TMemoryStream source(package), target;
        core::CopyDataStreamWithEncryption(source, target, keyNumber, &key);
        return target.TakeData();
    } catch (const std::exception&) {
        return package;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = MediumScratch();
    std::error_code ec;
    fs::remove_all(root / "medium", ec);
    fs::remove_all(root / "received", ec);
    fs::create_directories(root / "medium");
    std::size_t files = 0;
    for (std::size_t at = 0; at + 4 <= size && files < 16; ++files) {
        const std::uint8_t kind = data[at];
        const std::string number = std::to_string(data[at + 1]);
        const std::size_t length = std::min<std::size_t>(data[at + 2] | (data[at + 3] << 8), size - at - 4);
        std::string bytes(reinterpret_cast<const char*>(data + at + 4), length);
        at += 4 + length;
        if (kind & 0x08)
            bytes = SealedCopy(bytes, kOfficeKey);
        else if (kind & 0x10)
            bytes = SealedCopy(bytes, kOfficeKey + 1);
        std::string name;
        switch (kind & 0x07) {
        case 0: name = "1-" + number + ".ds"; break;
        case 1: name = "2-" + number + ".ds"; break;
        case 2: fs::create_directories(root / "medium" / ("1-" + number + ".ds"), ec); continue;
        case 3: name = "1.ds"; break;
        case 4: name = "1-" + number + ".ids"; break;
        default: name = "1-" + number + ".txt"; break;
        }
        if (fs::is_directory(root / "medium" / name, ec))
            continue;
        std::ofstream(root / "medium" / name, std::ios::binary) << bytes;
    }
    std::size_t dsFiles = 0;
    for (const auto& entry : fs::directory_iterator(root / "medium"))
        if (entry.is_regular_file() && entry.path().extension() == ".ds")
            ++dsFiles;

    warehouse::TOfficeEndSettings settings;
    settings.station = 1;
    settings.keyNumber = kOfficeKey;
    core::RsaInitDefaultPrivateKey(settings.key);
    settings.receivedDir = (root / "received").string();
    warehouse::TOfficeEnd office(settings);
    warehouse::TMediumOutcome outcome;
    try {
        outcome = office.ReadMedium((root / "medium").string());
    } catch (const rtl::Exception&) {
        return 0;
    }
    if (outcome.confirmed.size() + static_cast<std::size_t>(outcome.refused) != dsFiles)
        std::abort();
    for (const std::uint32_t n : outcome.confirmed) {
        const std::string label = "1-" + std::to_string(n);
        if (!fs::is_regular_file(root / "medium" / (label + ".ids")) ||
            !fs::is_regular_file(root / "received" / (label + ".events")) || !office.AlreadyTaken(1, n))
            std::abort();
    }
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "medium" && entry.path().filename() != "received")
            std::abort();
    return 0;
}
