// Two programs upgrading one trade database at once, as two processes: the
// first holds its run in the middle (a seam on its statements) while the
// second starts; the second waits on the upgrade lock (seen in the
// kernel's lock table, not guessed by time), then finds the database
// current and runs nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/firebird/fb_settings.h"
#include "data/tradedb/tests/trade_db_fixture.h"

// POSIX leaves it to the program to declare this; StartChild copies it.
extern char** environ;

namespace data::tradedb {
namespace {

using testing::StationServer;
using testing::TradeDbTest;

// Reports to the parent over descriptor 3. If the line can't be written whole, the process ends at
// once with code 3, which the parent sees through Wait.
void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// Passes everything on; at the first statement that contains the hold text
// it reports "holding" and waits for one byte on descriptor 4.
class THoldingStatements final : public ITradeStatements {
public:
    THoldingStatements(ITradeStatements& inner, std::string hold) : inner_(inner), hold_(std::move(hold)) {}
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        if (!hold_.empty() && sql.find(hold_) != std::string::npos) {
            // Cleared before waiting, so it holds once: the parent sends a single byte, and a
            // second match would wait for one that never comes.
            hold_.clear();
            Say("holding");
            char go = 0;
            // A parent that is gone closes the pipe and the read returns 0; the child then ends
            // with code 4 instead of going on unattended.
            if (::read(4, &go, 1) != 1) std::_Exit(4);
        }
        inner_.ExecSQL(sql, params);
    }
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.SelectValue(sql, params);
    }
    bool Exists(const std::string& table, const std::string& condition) override
    {
        return inner_.Exists(table, condition);
    }
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.OpenRecordSet(sql, params);
    }
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    void DiscardMetadataCache() override { inner_.DiscardMetadataCache(); }

private:
    // Not owned; the inner statements must outlive this object.
    ITradeStatements& inner_;
    std::string hold_;
};

// The child's whole program, written as a test so that the test binary can start itself with a
// filter. In an ordinary run the variable isn't set and it is skipped.
TEST(TradeUpgradeChild, Main)
{
    const char* file = std::getenv("NR_TRADEDB_FILE");
    if (!file) GTEST_SKIP() << "runs only as a program the two-process test starts";
    data::testing::EnsureFirebirdRoot();
    LocalFirebirdServer server;
    server.root = std::getenv("NR_TRADEDB_SERVER_ROOT");
    server.port = static_cast<std::uint16_t>(std::atoi(std::getenv("NR_TRADEDB_SERVER_PORT")));
    ShareDatabasesThroughLocalServer(server);
    const FirebirdLogin login = ReadFirebirdSettings(std::getenv("NR_TRADEDB_SETTINGS"));
    auto db = std::make_unique<TibcDatabase>();
    db->ConnectParams().SetPath(SharedDatabasePath(file));
    db->ConnectParams().SetCharacterSet("WIN1251");
    ApplyFirebirdLogin(*db, login);
    db->Open();
    auto storage = TradeShopStorage(*db);
    TShopStorageStatements statements(*storage, [&] { db->DiscardMetadataCache(); });
    // An empty hold text holds nothing; the second child is started that way.
    THoldingStatements holding(statements, std::getenv("NR_TRADEDB_HOLD"));
    TTradeUpgradeSettings settings;
    // Derived from the database file, so both processes come to the same lock.
    settings.lockFile = TradeUpgradeLockFile(file);
    const bool ran = TFbDBUpgrader::Upgrade(holding, settings);
    Say(std::string(ran ? "ran" : "current") + " " + std::to_string(TFbDBUpgrader::GetFireDbVersion(statements)));
}

struct TChild {
    pid_t pid = -1;
    int said = -1;  // its descriptor 3, read here
    int go = -1;    // its descriptor 4, written here
};

// Returns a pid of -1 when the pipes or the process can't be made; the caller checks it before
// reading.
TChild StartChild(const std::string& file, const std::string& hold, const std::string& out)
{
    auto& st = StationServer::Get();
    int said[2], go[2];
    // Close-on-exec here: only the child's own copies (made by dup2) reach it.
    if (::pipe2(said, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return {};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (std::string extra : {"NR_TRADEDB_FILE=" + file, "NR_TRADEDB_HOLD=" + hold,
                              "NR_TRADEDB_SERVER_ROOT=" + st.server.root,
                              "NR_TRADEDB_SERVER_PORT=" + std::to_string(st.server.port),
                              "NR_TRADEDB_SETTINGS=" + st.settingsFile, std::string("NR_FB_CHILD=1")})
        env.push_back(extra);
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so nothing may be added to env from here until
    // the spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=TradeUpgradeChild.Main";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Error output follows standard output into the same file, which the test prints when a check
    // fails.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The copies dup2 makes don't carry close-on-exec, so descriptors 3 and 4 stay open in the new
    // program.
    posix_spawn_file_actions_adddup2(&actions, said[1], 3);
    posix_spawn_file_actions_adddup2(&actions, go[0], 4);
    TChild child;
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
    // The parent then closes the child's ends. While it held the write end itself, ReadLine would
    // never see the end of a child that died.
    posix_spawn_file_actions_destroy(&actions);
    ::close(said[1]);
    ::close(go[0]);
    child.said = said[0];
    child.go = go[1];
    return child;
}

// Reads byte by byte, so nothing after the newline is taken. If the child ends first, the result
// is what came until then, perhaps an empty line.
std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// The exit code, or 128 plus the signal number as shells give it: a child killed by signal 9 gives
// 137. A failed waitpid gives -1.
int Wait(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the kernel's lock table shows the process waiting for a lock.
bool WaitsForALock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    // The blanks on both sides keep process 12 from matching 123. In this table "->" marks an
    // entry that waits behind a held lock.
    const std::string needle = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos) return true;
    return false;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TradeDbTest, TheSecondProgramWaitsThenFindsTheDatabaseCurrent)
{
    // Held before this statement is passed on, so the step that makes the table isn't complete and
    // the stored version is still 49.
    TChild first = StartChild(File(), "CREATE TABLE WaresScalesPos", Folder() + "/first.out");
    ASSERT_GT(first.pid, 0);
    // Blocks until the first child stands at the hold; only then may the second start, or it could
    // come first to the lock.
    ASSERT_EQ(ReadLine(first.said), "holding") << FileText(Folder() + "/first.out");
    EXPECT_EQ(Version(), 49) << "the first is in the middle of its run";

    TChild second = StartChild(File(), "", Folder() + "/second.out");
    ASSERT_GT(second.pid, 0);
    // The second must come to wait on the lock; a bound only so that a
    // broken lock fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool waiting = false;
    while (!(waiting = WaitsForALock(second.pid)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(waiting) << FileText(Folder() + "/second.out");

    // The byte lets the first go on. The order of the reads below doesn't matter, since each child
    // writes to a pipe of its own.
    ASSERT_EQ(::write(first.go, "g", 1), 1);
    EXPECT_EQ(ReadLine(first.said), "ran 104");
    // "current" means the second read the version after it got the lock; with one read before the
    // wait it would have started the steps again.
    EXPECT_EQ(ReadLine(second.said), "current 104") << FileText(Folder() + "/second.out");
    EXPECT_EQ(Wait(first.pid), 0) << FileText(Folder() + "/first.out");
    EXPECT_EQ(Wait(second.pid), 0) << FileText(Folder() + "/second.out");
    for (int fd : {first.said, first.go, second.said, second.go}) ::close(fd);
    Reopen();
    EXPECT_EQ(Version(), kTradeDbVersion);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM AlcoWareType")), 74) << "one run made the rows";
}

}  // namespace
}  // namespace data::tradedb
