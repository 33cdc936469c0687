// Fuzz target for the station's side of an office session: arbitrary line
// bytes as what the office sends over the block protocol, on a plain
// connection, served by a session over a station that may be installing a
// package. The session ends (a Disconnect, a refusal, a fault, the line
// falling silent) and never crashes, reads past a block or waits without
// end; nothing is written outside its exchange folders. The line falls
// silent once the input is used up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "core/channels/com_channel.h"
#include "core/channels/fuzz/byte_fed_channel.h"
#include "core/channels/modem_connection.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "platform/rtl/exceptions.h"

namespace {

namespace fs = std::filesystem;

// Odd bursts, so that blocks split across reads too.
class OfficeBytes : public core::fuzzing::ByteFedChannel {
public:
    OfficeBytes(const std::uint8_t* data, std::size_t size) : ByteFedChannel(data, size, 89) {}
};

struct Station : core::IOfficeStation {
    bool installing = false;
    std::int32_t RudID() override { return 7; }
    void BuildConnectionRecord(std::uint8_t (&record)[core::kConnectionRecordSize]) override
    {
        std::memset(record, 0, sizeof record);
    }
    void InstallNewRudID(std::int32_t) override {}
    bool InstallingConfig() override { return installing; }
};

const fs::path& Scratch()
{
    static const fs::path folder = [] {
        const fs::path p = nr_fuzz::ScratchPath("office_session_fuzz");
        fs::create_directories(p / "install");
        return p;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const fs::path root = Scratch();
    std::error_code ec;
    fs::remove_all(root / "boxes", ec);
    static core::TOfficeKeyStore* keys = [&root] {
        auto* k = new core::TOfficeKeyStore((root / "install").string());
        k->LoadPublicKey();
        return k;
    }();
    core::TExchangeFolders folders;
    folders.InitBoxPaths((root / "boxes").string());
    OfficeBytes line(data + 1, size - 1);
    core::TSecureModemConnection connection(&line);
    Station station;
    station.installing = (data[0] & 1) != 0;
    std::int64_t now = 0;
    int idle = 0;
    connection.SetOnCheckTerm([&] {
        if (line.Done() && ++idle > 4) throw core::EWrongLinkPassword("the office fell silent");
    });
    core::TOfficeSession session(connection, folders, *keys, station);
    session.SetClock([&now] { return now += 1000; });
    session.SetOnCheckTerm([&] {
        if (line.Done() && ++idle > 4) throw core::EWrongLinkPassword("the office fell silent");
    });
    try {
        (void)session.Run();
    } catch (const rtl::Exception&) {
    }
    // The session writes only into its exchange folders.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        const std::string top = relative.begin()->string();
        if (top != "boxes" && top != "install") std::abort();
    }
    fs::remove_all(root / "boxes", ec);
    return 0;
}
