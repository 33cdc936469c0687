#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_event_alerter.h"
#include "fb_server_fixture.h"

extern char** environ;

namespace data {
namespace {

// A safety bound for waits on another thread or process, not a timing check.
constexpr std::int32_t kWaitMs = 60000;

class EventsTest : public testing::FirebirdTest {
protected:
    void Post(TibcDatabase& db, const std::string& name)
    {
        Exec(db, "EXECUTE BLOCK AS BEGIN POST_EVENT '" + name + "'; END");
    }
};

// The alerter cases go through the station's local server (Super): Firebird
// 3's embedded engine aborts now and then when a process detaches from a
// database with queued events and attaches to it again at once, which is
// what following the connection does. Stations share their databases that
// way too.
class IbEvents : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        const auto& st = testing::StationServer::Get();
        if (!st.problem.empty())
            GTEST_SKIP() << st.problem;
        ShareDatabasesThroughLocalServer(st.server);
        // A short file name: the server path must stay under 128 bytes.
        static int number = 0;
        const std::string folder = testing::TestTmp() + "/evdb";
        os::ForceFolders(folder);
        path_ = folder + "/e" + std::to_string(++number) + ".fdb";
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    void TearDown() override
    {
        StopSharingDatabases();
        EventsTest::TearDown();
    }

    std::unique_ptr<TibcDatabase> CreateAndOpen() { return testing::StationServer::Get().CreateShared(path_); }
    std::unique_ptr<TibcDatabase> Open(const std::string& path) { return testing::StationServer::Get().OpenShared(path); }
};

// Two processes on one database file without a server: the embedded engine
// shares it between them, events included. Neither reattaches a database it
// left.
class IbEventsEmbedded : public EventsTest {};

TEST(IbEventCounts, UpdatesAsTheServerSendsThem)
{
    const auto block = [](std::initializer_list<std::pair<std::string, std::uint32_t>> events) {
        std::vector<std::uint8_t> b{1};
        for (const auto& [name, count] : events) {
            b.push_back(static_cast<std::uint8_t>(name.size()));
            b.insert(b.end(), name.begin(), name.end());
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        }
        return b;
    };
    struct Row {
        const char* name;
        std::vector<std::uint8_t> ours;
        std::vector<std::uint8_t> update;
        std::vector<std::uint32_t> counts;
    } rows[] = {
        {"one event posted twice", block({{"SALE", 3}}), block({{"SALE", 5}}), {2}},
        {"two events", block({{"A", 0}, {"BB", 7}}), block({{"A", 1}, {"BB", 7}}), {1, 0}},
        {"count wrapped around", block({{"A", 0xFFFFFFFF}}), block({{"A", 1}}), {2}},
        {"update cut short", block({{"SALE", 3}}), std::vector<std::uint8_t>{1, 4, 'S'}, {}},
        {"our name length past the block", std::vector<std::uint8_t>{1, 200, 'A', 0, 0, 0, 0},
         std::vector<std::uint8_t>{1, 200, 'A', 1, 0, 0, 0}, {}},
        {"empty blocks", {}, {}, {}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::uint8_t> ours = r.ours;
        EXPECT_EQ(TakeEventCounts(ours, r.update), r.counts);
        const std::size_t taken = std::min(ours.size(), r.update.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(taken), r.update.begin()))
            << "our block takes the update for the next wait";
    }
}

TEST_F(IbEvents, SettingsAndQueueRules)
{
    auto db = CreateAndOpen();
    TibcEventAlerter a;
    try {
        a.InternalQueue();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Event name missing", e.what());
    }
    a.SetEventName("PING");
    try {
        a.InternalQueue();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Database missing", e.what());
    }
    a.SetDatabase(db.get());
    a.SetQueued(true);
    try {
        a.SetEventName("OTHER");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Can not perform this operation on queued event", e.what());
    }
    a.SetQueued(false);
    a.SetEventName("OTHER");
    EXPECT_EQ("OTHER", a.EventName());
}

TEST_F(IbEvents, DeliveredOnTheMainThreadAfterTheFirstIsSwallowed)
{
    auto listener = CreateAndOpen();
    auto poster = Open(path_);
    TibcEventAlerter a;
    a.SetEventName("PING");
    a.SetDatabase(listener.get());
    std::vector<std::int32_t> counts;
    bool mainThread = true;
    a.OnAlert = [&](TibcEventAlerter&, std::int32_t count) {
        mainThread = mainThread && dispatcher_.InMainThread();
        counts.push_back(count);
    };
    std::vector<std::string> trace;
    // Put back however the test ends: the alerter outlives the trace and
    // logs its cancellation when destroyed.
    struct SinkGuard {
        SqlTraceSink previous;
        ~SinkGuard() { SetSqlTraceSink(previous); }
    } guard{SetSqlTraceSink([&](const std::string& l) { trace.push_back(l); })};
    a.SetQueued(true);
    // The server answers a fresh queueing with its current count, which the
    // alerter swallows and queues again. A post sent before that answer is
    // taken into it (on a loaded machine it often is) and never alerts, so
    // the first post waits for the queueing again.
    const auto requeued = [&] {
        return std::find(trace.begin(), trace.end(), "EVENT REQUEUE: PING") != trace.end();
    };
    ASSERT_TRUE(dispatcher_.WaitUntil(requeued, kWaitMs));
    EXPECT_TRUE(counts.empty()) << "the server's first answer is not an alert";
    Post(*poster, "PING");
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !counts.empty(); }, kWaitMs));
    Post(*poster, "PING");
    Post(*poster, "OTHER");
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return counts.size() >= 2; }, kWaitMs));
    a.SetQueued(false);
    EXPECT_TRUE(mainThread);
    EXPECT_EQ(1, counts[0]);
    EXPECT_EQ(1, counts[1]);
    EXPECT_EQ("EVENT QUEUED: PING", trace.front());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "EVENT HIT: PING"), trace.end());
    EXPECT_EQ("EVENT CANCELLED: PING", trace.back());
}

TEST_F(IbEvents, AutoQueueFollowsTheConnection)
{
    auto db = CreateAndOpen();
    TibcEventAlerter a;
    a.SetEventName("PING");
    a.SetDatabase(db.get());
    a.AutoQueue = true;
    db->Close();
    db->Open();
    EXPECT_TRUE(a.Queued());
    db->Close();
    EXPECT_FALSE(a.Queued());
}

// The other process of the test below; it runs only when started by it.
TEST_F(IbEventsEmbedded, ChildSide)
{
    const char* db = std::getenv("NR_FB_CHILD_DB");
    if (!db)
        GTEST_SKIP() << "runs only as the second process of TwoProcessesShareOneEmbeddedDatabase";
    auto conn = Open(db);
    EXPECT_EQ(rtl::Variant(1LL), Query(*conn, "SELECT COUNT(*) FROM T")) << "the parent's committed row";
    Exec(*conn, "INSERT INTO T VALUES (2)");
    Post(*conn, "FROM_CHILD");
}

TEST_F(IbEventsEmbedded, TwoProcessesShareOneEmbeddedDatabase)
{
    if (std::getenv("NR_FB_CHILD"))
        GTEST_SKIP();
    auto db = CreateAndOpen();
    Exec(*db, "CREATE TABLE T (I INTEGER)");
    Exec(*db, "INSERT INTO T VALUES (1)");
    TibcEventAlerter a;
    a.SetEventName("FROM_CHILD");
    a.SetDatabase(db.get());
    std::atomic<int> alerts{0};
    a.OnAlert = [&](TibcEventAlerter&, std::int32_t) { ++alerts; };
    a.SetQueued(true);
    // The server's first delivery is swallowed; the child's post must come
    // after it.
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !a.AwaitingFirstDelivery(); }, kWaitMs));

    const std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=IbEventsEmbedded.ChildSide";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("NR_FB_CHILD=1");
    env.push_back("NR_FB_CHILD_DB=" + path_);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child saw our row and committed its own";
    EXPECT_EQ(rtl::Variant(2LL), Query(*db, "SELECT COUNT(*) FROM T")) << "we see the child's commit";
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return alerts.load() > 0; }, kWaitMs))
        << "the child's event reached our alerter";
    a.SetQueued(false);
}

}  // namespace
}  // namespace data
