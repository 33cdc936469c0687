// Two warehouse programs on one trade database through the tests' local
// Firebird server: a slice deleted in one reaches the other as
// "UpdateSlices", whose main window asks the stock room's service again
// and shows the slice banner the deletion made due.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedb/trade_statements.h"
#include "platform/os/folders.h"
#include "warehouse/shell/main_window_logic.h"
#include "warehouse/shell/tests/main_window_fakes.h"
#include "warehouse/shell/trade_db_events.h"
#include "warehouse/stock/stock_slice_service.h"

namespace warehouse::stock {
namespace {

constexpr std::int32_t kWaitMs = 60000;  // a safety bound, not a timing check
const rtl::TDateTime kNow(46000.5);

struct TProgram {
    TProgram(const std::string& path, rtl::UiDispatcher& dispatcher)
        : db(data::testing::StationServer::Get().OpenShared(path)),
          shop(*db),
          slices(shop, TSliceHost{}, Options()),
          logic(TMainWindowPorts{view, dataPort, nullptr, nullptr}, dispatcher),
          events(*db)
    {
        dataPort.onPost = [this](const std::string& name) { shop.PostEvent(name); };
        logic.ListenTo(events);
    }
    static TStockSliceServiceOptions Options()
    {
        TStockSliceServiceOptions o;
        o.Now = [] { return kNow; };
        return o;
    }

    warehouse::testing::TFakeView view;
    warehouse::testing::TFakeData dataPort;
    std::unique_ptr<data::TibcDatabase> db;
    data::TWarehouseShopStorage shop;
    TStockSliceService slices;
    TMainWindowLogic logic;
    TTradeDbEvents events;
};

class UpdateSlicesTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        if (!data::testing::ShareThroughStationServer())
            GTEST_SKIP() << data::testing::StationServer::Get().problem;
        sharing_ = true;
        const std::string folder = data::testing::TestTmp() + "/stev";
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

TEST_F(UpdateSlicesTest, ADeletionInOneProgramRefreshesTheOther)
{
    auto deleting = std::make_unique<TProgram>(trade_, dispatcher_);
    auto watching = std::make_unique<TProgram>(trade_, dispatcher_);
    ISliceService* previous = SetSliceService(&watching->slices);
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return deleting->events.Ready() && watching->events.Ready(); }, kWaitMs));

    data::tradedb::ITradeStatements& sql = deleting->slices.Statements();
    if (rtl::VarToInt(sql.SelectValue("SELECT COUNT(*) FROM tradeConfig")) == 0)
        sql.ExecSQL("INSERT INTO tradeConfig (dbver) VALUES (104)");
    // A warning every 7 days; the newest slice is a day old, the one
    // before it ten days.
    sql.ExecSQL("UPDATE tradeConfig SET SMShowWarning = 1, SMAutoCreateSlice = 0, SMPeriod = 7, SMTimeBased = 0, "
                "SMLatestActionTime = ?",
                {rtl::Variant(kNow - 1)});
    for (const auto& [code, age] : {std::pair{1, 10.0}, std::pair{2, 1.0}})
        sql.ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (?, ?, 'Срез', 1)",
                    {rtl::Variant(code), rtl::Variant(kNow - age)});
    watching->logic.CheckReorganizingNeeded();
    ASSERT_FALSE(watching->view.sliceBanner);

    // The watcher's main window sees a slice newer than its last action.
    watching->dataPort.sliceCreated = kNow;
    watching->dataPort.actionTime = rtl::TDateTime();
    deleting->slices.DeleteSlice(2);
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return watching->view.sliceBanner; }, kWaitMs))
        << "UpdateSlices reached the other program, which found the slice due";
    EXPECT_FALSE(watching->view.reorgBanner);

    SetSliceService(previous);
    watching.reset();
    deleting.reset();
}

}  // namespace
}  // namespace warehouse::stock
