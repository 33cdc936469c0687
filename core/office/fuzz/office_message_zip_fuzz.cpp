// Fuzz target for a message the office sends as an archive: any bytes as
// the archive, read into a new inbox message (its text, then its
// attachments unpacked into the message's folder). Reading ends in a
// message or an exception, and nothing is written outside the message's
// folder, whatever names the archive holds; a failed message leaves no
// folder behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "core/office/office_messages.h"
#include "platform/rtl/exceptions.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch()
{
    static const fs::path folder = [] {
        const fs::path p = nr_fuzz::ScratchPath("office_message_zip_fuzz");
        return p;
    }();
    return folder;
}

bool Inside(const fs::path& file, const fs::path& folder)
{
    const fs::path f = fs::weakly_canonical(file), d = fs::weakly_canonical(folder);
    return std::mismatch(d.begin(), d.end(), f.begin(), f.end()).first == d.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path run = Scratch() / "run";
    std::error_code ec;
    fs::remove_all(run, ec);
    fs::create_directories(run);
    const fs::path archive = run / "20261229123000.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path folder = run / "inbox" / "1";
    bool loaded = false;
    try {
        auto message = core::TRudMessage::CreateInbox(folder.string());
        message->LoadFromZip(archive.string());
        loaded = true;
    } catch (const rtl::Exception&) {
    }
    for (const auto& entry : fs::recursive_directory_iterator(run)) {
        if (entry.path() == archive || entry.path() == run / "inbox") continue;
        if (!Inside(entry.path(), folder)) std::abort();
    }
    if (!loaded && fs::exists(folder) && !fs::is_empty(folder)) std::abort();
    fs::remove_all(run, ec);
    return 0;
}
