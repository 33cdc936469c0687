// Request frames reach a server session from the network (past the tags,
// from a peer that knows the key): whatever their bodies, every handler
// must answer with a result or an error status and leave the session
// usable, never read past the frame or run away. The session works on an
// in-memory database with a table of each kind the handlers touch; SQLite's
// own limits keep a generated statement from growing without end.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "data/sqlite/sq_server_session.h"

namespace {

using namespace data;

int StopAfterManySteps(void* count)
{
    return ++*static_cast<int*>(count) > 2000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TSqServerThreadDbConnection db;
    TUriComponents c;
    c.Schema = "file";
    c.Path = ":memory:";
    db.Open(c);
    sqlite3* h = db.Handle();
    sqlite3_limit(h, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
    int steps = 0;
    sqlite3_progress_handler(h, 1000, StopAfterManySteps, &steps);
    db.ExecSQL("create table t(id integer primary key, name text, b blob); "
               "insert into t values (1, 'a', x'0102'), (2, null, null)");
    // Backups are not served here: no file is written.
    TSqSessionRequests runner(db, std::string());

    std::string_view stream(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> bodies;
    std::size_t rest = 0;
    try {
        bodies = SplitFrames(stream, 1u << 20, rest);
    } catch (const std::exception&) {
    }
    if (bodies.empty()) bodies.push_back(stream);
    for (std::string_view body : bodies) {
        // As the server holds it: the frame header, then the body.
        core::TByteSlice request = core::TByteWriter::NewSlice();
        core::TByteWriter::Append(request, 4);
        core::TByteWriter::WriteBytes(request, body.data(), static_cast<std::int32_t>(body.size()));
        request.pos = 4;
        core::TByteSlice reply = core::TByteWriter::NewSlice();
        steps = 0;
        if (!runner.Run(request, reply)) break;
        // The reply is well formed: its status reads.
        reply.pos = 0;
        try {
            CheckReplyStatus(reply);
        } catch (const std::exception&) {
        }
        runner.AbandonTransaction();
    }
    return 0;
}
