// The desktop table's cases over the station's own SQLite file.
#include "platform/db/sqlite_desk_connection.h"
#include "platform/db/tests/desk_table_cases.h"

namespace {

struct LocalFile {
    std::string file;
    void Start(const std::string& folder) { file = folder + "/station.db3"; }
    std::unique_ptr<db::IDeskConnection> Open() { return std::make_unique<db::TSqliteDeskConnection>(file); }
    void Stop() {}
};

}  // namespace

namespace db::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(LocalFile, DeskTableCases, LocalFile);
}  // namespace db::testing
