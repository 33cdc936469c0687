// Two warehouse programs on one trade database, as two main window logics
// on two connections through the tests' local Firebird server: the events
// of one reach the other, so that only one of them re-posts at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "main_window_fakes.h"
#include "warehouse/shell/main_window_logic.h"
#include "warehouse/shell/trade_db_events.h"

namespace warehouse {
namespace {

// A safety bound for waits on the server, not a timing check.
constexpr std::int32_t kWaitMs = 60000;

// One program: its connection, shop storage, logic and alerters. The
// locked flag follows "FDBLocked" and "FDBUnLocked" as the data module's
// does.
struct TProgram {
    explicit TProgram(const std::string& path, rtl::UiDispatcher& dispatcher)
        : db(data::testing::StationServer::Get().OpenShared(path)),
          shop(*db),
          logic(TMainWindowPorts{view, dataPort, nullptr, nullptr}, dispatcher),
          events(*db)
    {
        dataPort.onPost = [this](const std::string& name) { shop.PostEvent(name); };
        events.Listen(kEventDbLocked, [this] { dataPort.locked = true; });
        events.Listen(kEventDbUnlocked, [this] { dataPort.locked = false; });
        logic.ListenTo(events);
    }
    bool AttemptTimerOn() const { return logic.Timers().Active(TMainTimer::AttemptReorganize); }

    testing::TFakeView view;
    testing::TFakeData dataPort;
    std::unique_ptr<data::TibcDatabase> db;
    data::TWarehouseShopStorage shop;
    TMainWindowLogic logic;
    TTradeDbEvents events;
};

class TradeDbEventsTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        if (!data::testing::ShareThroughStationServer())
            GTEST_SKIP() << data::testing::StationServer::Get().problem;
        sharing_ = true;
        // A short file name: the server path must stay under 128 bytes.
        const std::string folder = data::testing::TestTmp() + "/whev";
        os::ForceFolders(folder);
        trade_ = folder + "/t.fdb";
        std::error_code ec;
        std::filesystem::remove(trade_, ec);
        data::tradedb::testing::MakeCurrentTradeDatabase(trade_);
    }
    void TearDown() override
    {
        if (sharing_)
            data::StopSharingDatabases();
        FirebirdTest::TearDown();
    }

    std::string trade_;
    bool sharing_ = false;
};

TEST_F(TradeDbEventsTest, OneProgramRepostsWhileTheOtherWaits)
{
    testing::TFakeSlices slices;
    slices.autoSlice = true;  // an automatic slice is due for both
    auto first = std::make_unique<TProgram>(trade_, dispatcher_);
    auto second = std::make_unique<TProgram>(trade_, dispatcher_);
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return first->events.Ready() && second->events.Ready(); }, kWaitMs));

    first->logic.CheckReorganizingNeeded();
    second->logic.CheckReorganizingNeeded();
    ASSERT_TRUE(first->AttemptTimerOn());
    ASSERT_TRUE(second->AttemptTimerOn());

    bool secondLockedMeanwhile = false, secondStoppedMeanwhile = false, secondStayedOff = false;
    slices.during = [&] {
        secondLockedMeanwhile = dispatcher_.WaitUntil([&] { return second->dataPort.locked; }, kWaitMs);
        secondStoppedMeanwhile = dispatcher_.WaitUntil([&] { return !second->AttemptTimerOn(); }, kWaitMs);
        // Its 30-second check does not arm it again while the database is locked.
        second->logic.TimerFired(TMainTimer::SMReorganizing);
        secondStayedOff = !second->AttemptTimerOn();
    };
    first->logic.TimerFired(TMainTimer::AttemptReorganize);

    EXPECT_EQ(slices.reorganized, 1);
    EXPECT_TRUE(secondLockedMeanwhile) << "FDBLocked set the other's locked flag";
    EXPECT_TRUE(secondStoppedMeanwhile) << "SMReorganizeTrapped stopped the other's attempt";
    EXPECT_TRUE(secondStayedOff);
    EXPECT_EQ(first->dataPort.posted,
              (std::vector<std::string>{"FDBLocked", "SMReorganizeTrapped", "FDBUnLocked"}));
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return !second->dataPort.locked; }, kWaitMs))
        << "FDBUnLocked cleared it";
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return !first->dataPort.locked; }, kWaitMs));
    EXPECT_TRUE(second->dataPort.posted.empty()) << "the other never re-posted";
    second.reset();
    first.reset();
}

TEST_F(TradeDbEventsTest, RelayClosedArmsTheSliceTiedToIt)
{
    testing::TFakeSlices slices;
    slices.onRelayClosing = true;
    auto poster = std::make_unique<TProgram>(trade_, dispatcher_);
    auto listener = std::make_unique<TProgram>(trade_, dispatcher_);
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return poster->events.Ready() && listener->events.Ready(); }, kWaitMs));
    ASSERT_FALSE(listener->AttemptTimerOn());
    poster->shop.PostRelayClosedEvent();
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return listener->AttemptTimerOn(); }, kWaitMs));
    listener.reset();
    poster.reset();
}

}  // namespace
}  // namespace warehouse
