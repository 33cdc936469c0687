// Fuzz target: a SQLite connection URI as the local server takes it from a
// client: parsed, its path percent-decoded and resolved inside the server's
// database folder (a scratch folder with a database file, a sub-folder and
// a link that leads out of it). The input is the URI text.
// What the readers promise and is checked here: ParseSqliteUri reads
// "file:<path>[?query]" and "tcp://[user@]host[:port][/path][?query]" or
// raises rtl::Exception (an unknown schema, a port that is no number);
// ResolveInsideFolder gives "the full path of name inside folder" or raises
// rtl::Exception naming the name, so a path it gives starts with the folder
// and has no ".." step, and never leads through the link; GetUriOption
// never raises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <string_view>

#include "cmake/fuzz/scratch_folder.h"
#include "data/sqlite/sq_connection.h"
#include "data/sqlite/sq_server_session.h"
#include "platform/rtl/exceptions.h"

namespace {

namespace fs = std::filesystem;

const std::string& Folder()
{
    static const std::string folder = [] {
        const fs::path root = nr_fuzz::ScratchPath("sq_uri_fuzz");
        fs::create_directories(root / "db" / "sub");
        fs::create_directories(root / "outside");
        std::ofstream(root / "db" / "shop.db") << "x";
        std::error_code ec;
        fs::create_directory_symlink(root / "outside", root / "db" / "out", ec);
        return fs::canonical(root / "db").string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    (void)data::GetUriOption(uri, "mode", "rwc");
    data::TUriComponents c;
    try {
        c = data::ParseSqliteUri(uri);
    } catch (const rtl::Exception&) {
        return 0;
    }
    if (c.Schema != "file" && c.Schema != "tcp")
        std::abort();
    if (c.Schema == "file" && (!c.User.empty() || !c.Host.empty() || c.Port != 0))
        std::abort();
    const std::string name = data::UriPercentDecode(c.Path);
    std::string full;
    try {
        full = data::ResolveInsideFolder(Folder(), name);
    } catch (const rtl::Exception&) {
        return 0;
    }
    const std::string& root = Folder();
    if (full.compare(0, root.size() + 1, root + "/") != 0 || full.size() == root.size() + 1)
        std::abort();
    const std::string rel = full.substr(root.size() + 1);
    for (std::size_t at = 0; at <= rel.size();) {
        std::size_t end = rel.find('/', at);
        if (end == std::string::npos) end = rel.size();
        const std::string_view step(rel.data() + at, end - at);
        if (step == ".." || (at == 0 && step == "out"))
            std::abort();
        at = end + 1;
    }
    return 0;
}
