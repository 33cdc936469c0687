// The orders and sections lists over the stored orders: their order and
// colours, the live status of a section being loaded, the current rows
// kept across reloads, the actions' rules, and the office callback.
#include "station/depot/fws_data.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// The tests edit jobs directly, and TFwsData sees the change the next time it asks, since it works
// with this same object through the interface.
struct ListPumps : ILoadingPumps {
    std::vector<TLoadingJob> jobs;
    bool ShiftOpen() override { return true; }
    std::vector<TLoadingJob> Jobs() override { return jobs; }
    std::vector<std::int32_t> PumpsFor(std::int32_t) override
    {
        // The argument is ignored: dispenser 1 is free for anything while no job is listed, and a
        // single job of any kind leaves none to offer.
        return jobs.empty() ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{};
    }
};

class FwsDataTest : public DepotTest {
protected:
    void SetUp() override
    {
        DepotTest::SetUp();
        // Both remainders are in place before the orders are submitted; 10000 paid leaves room for
        // four orders of 1000 each.
        SetRemainder(100, 1, rtOnHold, 20000);
        SetRemainder(200, 1, rtPaid, 10000);
        Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (200, 'Покупатель')");
        Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (5, 'Петров')");
        // 1000001 waiting, 1000002 closed, 1000003 rejected, 1000004 archived.
        for (std::int32_t id : {1000001, 1000002, 1000003, 1000004}) {
            auto order = Order(id, fsDraft, {{1, 1, 1000}});
            order->FuelDriverID = 5;
            // The last digit of the id becomes the minute, so 1000001 is requested at 08:01 and
            // 1000004 at 08:04. Distinct times give the sort by RequestDate one possible result.
            order->RequestDate = Variant(rtl::EncodeDateTime(2026, 12, 19, 8, id % 10, 0, 0));
            // Sets the volume apart from the rough mass of 1000 that Order() gave to both; the
            // 1180 loaded later stays below it.
            order->Details().FindSection(1)->MaxVolume = 1200;
            InTx([&] { order->Submit(); });
        }
        // The statuses are written straight into the table, so these orders reach them without
        // passing through the steps of loading or rejecting.
        Exec("UPDATE FuelWholesales SET Status = 8 WHERE ID = 1000002");
        Exec("UPDATE FuelWholesales SET Status = 10 WHERE ID = 1000003");
        Exec("UPDATE FuelWholesales SET Archived = TRUE WHERE ID = 1000004");
        data.changed = [this] { ++changes; };
    }
    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> ids;
        for (const TFwsOrderRow& r : data.Orders()) ids.push_back(r.id);
        return ids;
    }
    ListPumps pumps;
    // Must stay below pumps: members are constructed in the order of declaration. It is built
    // before SetUp creates the schema, so the rows come only with a Refresh().
    TFwsData data{pumps, 50};
    int changes = 0;
};

TEST(FwsDataRules, SortIndexAndColours)
{
    struct {
        std::uint8_t status;
        // A higher index goes with a higher place in the list: status 8 has 2 and status 10 has 1,
        // and the next test finds the closed order before the rejected one.
        std::int32_t index;
        std::uint32_t color;
    } const cases[] = {{4, 4, 0x000000}, {11, 3, 0x800000}, {8, 2, 0x008000}, {10, 1, 0x808080}, {2, 0, 0x000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(FwsSortIndex(c.status), c.index) << int(c.status);
        EXPECT_EQ(FwsOrderColor(c.status), c.color) << int(c.status);
    }
    // A loading section shares its colour with an order of status 11, and a finished one with an
    // order of status 8.
    EXPECT_EQ(FwsSectionColor(ssLoading), 0x800000u);
    EXPECT_EQ(FwsSectionColor(ssDone), 0x008000u);
    EXPECT_EQ(FwsSectionColor(ssShort), 0x000000u);
}

TEST_F(FwsDataTest, TheOpenOrdersInTheirOrderAndTheCurrentRowsKept)
{
    data.Refresh();
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1000001, 1000002, 1000003})) << "waiting, closed, rejected";
    EXPECT_EQ(changes, 1);
    const TFwsOrderRow& first = data.Orders()[0];
    EXPECT_EQ(first.statusName, "Ожидание");
    EXPECT_EQ(first.clientName, "Покупатель");
    EXPECT_EQ(first.driverName, "Петров");
    EXPECT_EQ(first.truckNumber, "А123ВС");
    // Nothing was selected yet, so the first row of the list has become the current one and its
    // sections are loaded with it.
    ASSERT_EQ(data.CurrentOrder()->id, 1000001);
    ASSERT_EQ(data.Sections().size(), 1u);
    EXPECT_EQ(data.Sections()[0].status, ssEmpty);
    EXPECT_TRUE(data.CanRejectOrder());
    EXPECT_FALSE(data.IsOrderClosed());

    data.SelectOrder(1000002);
    EXPECT_TRUE(data.IsOrderClosed());
    EXPECT_FALSE(data.CanRejectOrder());
    // RejectOrder checks the rule itself and does not rely on the caller having asked
    // CanRejectOrder.
    EXPECT_THROW(data.RejectOrder(), rtl::Exception);
    data.Refresh();
    EXPECT_EQ(data.CurrentOrder()->id, 1000002) << "kept across the reload";

    // The result tells whether the sort is now descending. The first call for a column sorts
    // upwards, a second one for the same column turns it round, and another column starts upwards
    // again.
    EXPECT_FALSE(data.SortBy("ID"));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1000001, 1000002, 1000003}));
    EXPECT_TRUE(data.SortBy("ID"));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1000003, 1000002, 1000001}));
    EXPECT_FALSE(data.SortBy("RequestDate"));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1000001, 1000002, 1000003}));

    // Rejected: the order leaves the waiting rows.
    data.SelectOrder(1000001);
    data.RejectOrder();
    EXPECT_EQ(StoredStatus(1000001), 10);
    EXPECT_EQ(data.CurrentOrder()->id, 1000001);
    EXPECT_FALSE(data.CanRejectOrder());
}

TEST_F(FwsDataTest, ASectionBeingLoadedShowsItsDispenserAndTheOrderClosesAfterIt)
{
    data.Refresh();
    ASSERT_TRUE(data.CanStartLoading());
    TLoadingJob job;
    job.pumpId = 3;
    job.hasJob = job.wholesale = true;
    job.orderId = 1000001;
    job.truckCode = 10;
    job.section = 1;
    // The job is listed before the start is reported, so what Jobs() returns agrees with the
    // event.
    pumps.jobs = {job};
    data.OnFillingStarted(job);
    EXPECT_EQ(data.CurrentOrder()->status, fsFilling);
    EXPECT_EQ(data.Sections()[0].status, ssLoading);
    EXPECT_EQ(data.Sections()[0].pumpNo, 3);
    EXPECT_FALSE(data.CanStartLoading());
    EXPECT_FALSE(data.CanCloseOrder()) << "the dispenser still works on it";
    EXPECT_THROW(data.CheckNoLoadingStarted(), rtl::Exception);

    // The job has to leave the list first; while it is there the order cannot be closed, as
    // checked above.
    pumps.jobs.clear();
    // The volume arrives in thousandths: 1180000 is stored in the section as 1180.
    data.OnLoadingComplete(job, 1180000, Variant(0.74), Variant(10.0));
    EXPECT_EQ(data.Sections()[0].status, ssDone);
    EXPECT_EQ(rtl::VarToInt(data.Sections()[0].volume), 1180);
    EXPECT_EQ(data.CurrentOrder()->filledSectionCount, 1);
    ASSERT_TRUE(data.CanCloseOrder());
    // The measures are matched by section number, here section 1, and may differ from the 0.74 and
    // 10.0 reported by the loading.
    data.CloseOrder({{1, Variant(0.75), Variant(11.0)}});
    EXPECT_EQ(StoredStatus(1000001), fsComplete);
    EXPECT_TRUE(data.IsOrderClosed());
    EXPECT_NO_THROW(data.CheckNoLoadingStarted());
    EXPECT_THROW(data.CloseOrder({}), rtl::Exception) << "В данный момент наряд закрыть нельзя";
}

TEST_F(FwsDataTest, TheOfficeCallbackReloadsThenRunsTheOneItReplaced)
{
    int saved = 0;
    std::function<void()> slot = [&] { ++saved; };
    {
        // The inner block ends the life of orders before slot is called again, so the last check
        // covers what its destructor puts back.
        TFwsData orders(pumps, 50);
        int reloads = 0;
        orders.changed = [&] { ++reloads; };
        orders.AttachQueueCallback(slot);
        slot();
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(orders.Orders().size(), 3u);
        // A failing reload still hands on.
        connection->Exec("ALTER TABLE FuelWholesales RENAME TO FuelWholesalesAway");
        EXPECT_ANY_THROW(slot());
        EXPECT_EQ(saved, 2);
        connection->Exec("ALTER TABLE FuelWholesalesAway RENAME TO FuelWholesales");
        // Detached before the exchange goes: the saved one is back at once.
        orders.DetachQueueCallback();
        slot();
        EXPECT_EQ(saved, 3);
        EXPECT_EQ(reloads, 1);
        // Attached once more so that the destructor, and not DetachQueueCallback, has a callback
        // to restore.
        orders.AttachQueueCallback(slot);
    }
    slot();
    EXPECT_EQ(saved, 4) << "the saved callback is back";
}

}  // namespace
}  // namespace depot
