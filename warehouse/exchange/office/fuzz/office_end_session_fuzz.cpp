// Fuzz target: the office's end of a session with a station, against a
// station played on the other end of a socket pair over the office link's
// own block protocol, which answers each request with the input's next
// answer. The first byte shapes the greeting (bit 0: another trade object,
// bit 1: another office key, bit 2: a damaged check sum, bit 3: a sealed
// record cut short, bit 4: a configuration package to send); the rest is
// the answers, each a 2-byte length and its bytes, the last ones given
// until the office disconnects. A station whose answers are used up goes
// off the line.
// What the session promises and is checked here: "raises with the reason
// when the session fails" (rtl::Exception, never a crash or a wait without
// end); a station of another trade object or key is refused before any
// request; a package is confirmed only once it is kept, as
// "<station>-<number>.events" in the received folder, and the change
// package is kept only when it reads back whole; nothing is written
// outside the received folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "core/office/rsa.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/exchange/office/fuzz/scripted_station.h"
#include "warehouse/exchange/office/office_end.h"

namespace {

namespace fs = std::filesystem;
using namespace warehouse::fuzzing;

const fs::path& Scratch()
{
    static const fs::path folder = [] {
        const fs::path dir = nr_fuzz::ScratchPath("office_end_session_fuzz");
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TScript script = ScriptOf(data, size);
    const fs::path root = Scratch();
    std::error_code ec;
    fs::remove_all(root / "received", ec);

    warehouse::TOfficeEndSettings settings;
    settings.station = kStation;
    settings.keyNumber = kKeyNumber;
    core::RsaInitDefaultPrivateKey(settings.key);
    settings.receivedDir = (root / "received").string();
    warehouse::TOfficeEnd office(settings);

    const TScriptedRun run =
        RunScriptedSession(office, script, script.greeting & 16 ? std::string_view("package") : std::string_view());
    const bool done = run.done;
    const warehouse::TSessionOutcome& outcome = run.outcome;
    if (!done && run.error.empty())
        std::abort();

    const bool foreign = (script.greeting & 3) != 0;
    if (done && (foreign || (script.greeting & 12) != 0))
        std::abort();
    // Every package confirmed is kept; nothing lands outside the folder.
    for (std::uint32_t number : outcome.taken)
        if (!fs::exists(root / "received" / (std::to_string(kStation) + "-" + std::to_string(number) + ".events")))
            std::abort();
    if (outcome.changesTaken && !fs::exists(root / "received" / (std::to_string(kStation) + "-changes.cfg")))
        std::abort();
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "received")
            std::abort();
    if (foreign && fs::exists(root / "received"))
        std::abort();
    return 0;
}
