// A wholesale order loaded through the demo station's dispensers: the
// loading point's pump views take a section with StartOrder, the demo
// dispenser fuels it, the job notices add the volume and mass to the
// section, and the measured order closes with its allocation released and
// the remainders written off.
#include "station/pumppanel/pump_view_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/db/db_adapter.h"
#include "data/db/db_persistent.h"
#include "data/db/desk_db_adapter.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/depot/fws_editor.h"
#include "station/depot/fws_records.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using namespace pumppanel;
using rtl::Variant;

// Submitted creates the order under this fixed number and StoredStatus reads it back by the same
// one. The editor test takes its number from SavedID instead.
constexpr std::int32_t kLoadingOrder = 1000005;

// Members are destroyed in reverse order, so the objects built on others, such as the loading
// service on the pump views, go first. The two previous pointers are not owned; they only keep the
// global dispatcher and adapter to be put back.
class DemoLoading : public ::testing::Test {
protected:
    pumppanel::testing::DemoRun run;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    std::unique_ptr<data::TDeskDbAdapter> adapter;
    data::TDbAdapter* previousAdapter = nullptr;
    std::unique_ptr<TDataViewStation> station;
    pumppanel::testing::RecordingUi ui;
    std::vector<std::unique_ptr<TPumpViewLogic>> views;
    std::unique_ptr<TPumpViewLoading> pumps;
    std::unique_ptr<depot::TFwsLoading> loading;
    std::unique_ptr<TLoadingJobNotices> notices;
    std::int32_t product = 0;

    void SetUp() override
    {
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        // The hook goes through whatever views exist at the time, so it does nothing until the
        // loop further down creates them. From then on the waits on IsFree see states refreshed by
        // it.
        run.afterTurn = [this] {
            for (auto& v : views) v->UpdateState();
        };
        // The truck's two expiry dates lie far ahead, so the result does not depend on the day the
        // test runs.
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {"UPDATE afscfg SET MainWorkplaceType = 8",
                   "INSERT INTO TankTrucks (Code, CarNumber, CbrCertExpireDate, LicenseExpireDate) "
                   "VALUES (10, 'А123ВС', '2099-06-01', '2099-06-01')"});
        pumps::TForecourt& fc = run.data->Forecourt();
        fc.site.workplaceType = 8;
        adapter = std::make_unique<data::TDeskDbAdapter>(*run.db);
        previousAdapter = data::GlobalDbAdapter();
        // The adapter must be global before any order is loaded or submitted, since those calls
        // are given no database of their own. Definitions left by an earlier test are dropped
        // before the classes are registered.
        data::SetGlobalDbAdapter(adapter.get());
        data::FreeDbPersistentDefs();
        depot::RegisterFwsClasses();
        run.Activate();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();

        station = std::make_unique<TDataViewStation>(*run.data);
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
            views.push_back(std::make_unique<TPumpViewLogic>(*point, *station, ui));
            views.back()->Setup();
        }
        // Gives the first view at most 50 turns to become free. Only this view is waited for,
        // because its pump supplies the product that all the tests load.
        for (int i = 0; i < 50 && !views[0]->IsFree(); ++i) run.Turn();
        ASSERT_TRUE(views[0]->IsFree());
        product = views[0]->Pump()->ProductCode();
        // The list is built afresh on each call, with plain pointers to views the fixture still
        // owns. They stay valid only until TearDown clears the vector.
        pumps = std::make_unique<TPumpViewLoading>(*station, [this] {
            std::vector<TPumpViewLogic*> all;
            for (auto& v : views) all.push_back(v.get());
            return all;
        });
        loading = std::make_unique<depot::TFwsLoading>(*pumps, 50);
        // The two services need each other: loading is constructed on the pumps, so the pumps can
        // be given their loading pointer only afterwards.
        pumps->SetLoading(loading.get());
        // The present notices are handed to the new object before the next line replaces them. In
        // the opposite order it would be given itself or nothing.
        notices = std::make_unique<TLoadingJobNotices>(*pumps, fc.services.notices);
        fc.services.notices = notices.get();

        SetRemainder(100, depot::rtOnHold, 20000);
        SetRemainder(200, depot::rtPaid, 10000);
    }
    // Runs even when SetUp stopped at its assertion, hence the checks for null. The forecourt's
    // notices pointer is cleared before its object is freed, the views go before the run stops,
    // and the global adapter is changed back before the fixture's own is destroyed.
    void TearDown() override
    {
        if (run.data) run.data->Forecourt().services.notices = nullptr;
        notices.reset();
        views.clear();
        // A test that threw or failed halfway may leave a transaction open; it is rolled back
        // while the database still runs.
        if (adapter && data::dbx::InTransaction()) data::dbx::Rollback();
        data::FreeDbPersistentDefs();
        run.Stop();
        data::SetGlobalDbAdapter(previousAdapter);
        adapter.reset();
        rtl::SetUiDispatcher(previousDispatcher);
    }
    // Inserts a row and never updates one, so call it once per client and type in a test. The
    // allocation starts at zero.
    void SetRemainder(std::int32_t client, std::uint8_t type, std::int32_t remainder)
    {
        run.db->Exec(
            "INSERT INTO ClientFuelRemainders (ClientCode, ProductCode, RemainderType, Remainder, "
            "Allocated) VALUES (" +
            std::to_string(client) + ", " + std::to_string(product) + ", " + std::to_string(type) + ", " +
            std::to_string(remainder) + ", 0)");
    }
    // Gives the remainder first and the allocated amount second. A missing row gives -1 for both,
    // which cannot be mistaken for a row holding zeros.
    std::pair<int, int> Remainder(std::int32_t client, std::uint8_t type)
    {
        const db::TDeskRows rows = run.db->Query(
            "SELECT Remainder, Allocated FROM ClientFuelRemainders WHERE ClientCode = " + std::to_string(client) +
            " AND ProductCode = " + std::to_string(product) + " AND RemainderType = " + std::to_string(type));
        if (rows.Rows.empty()) return {-1, -1};
        return {rtl::VarToInt(rows.Rows[0][0]), rtl::VarToInt(rows.Rows[0][1])};
    }
    int StoredStatus()
    {
        const db::TDeskRows rows =
            run.db->Query("SELECT Status FROM FuelWholesales WHERE ID = " + std::to_string(kLoadingOrder));
        return rows.Rows.empty() ? -1 : rtl::VarToInt(rows.Rows[0][0]);
    }
    // The order created and submitted: truck 10, one section of 300 l.
    std::unique_ptr<depot::TFws> Submitted()
    {
        auto order = depot::TFws::CreateNew(kLoadingOrder);
        order->SetStatus(depot::fsDraft);
        order->ProviderCode = 100;
        order->ClientCode = 200;
        order->TruckID = 10;
        order->TradeObj = 1;
        auto d = data::TSimplePersistent::New<depot::TFwsDetail>();
        d->SectionID = 1;
        d->ProductCode = product;
        // This rough quantity, not the 300 l volume, is what submitting reserves: the first test
        // finds 220 allocated on the provider's remainder.
        d->RoughMaxQty = 220;
        d->MaxVolume = 300;
        order->Details().AddItem(std::move(d));
        // The submit is committed as a whole or rolled back, and the exception goes on to fail the
        // test without leaving the transaction open.
        data::dbx::StartTransaction();
        try {
            order->Submit();
            data::dbx::Commit();
        } catch (...) {
            data::dbx::Rollback();
            throw;
        }
        // Read again from the database, so the tests work on what was stored and not on the object
        // just filled in.
        return depot::TFws::Loaded(kLoadingOrder);
    }
    // Turns until the point's view is free again after its job.
    void RunToFree(TPumpViewLogic& view)
    {
        // A started job may not show in the view at once. Without this first wait the second loop
        // could end immediately on a view that is still free. A view that never leaves free also
        // passes, so callers check the loaded volume afterwards.
        for (int i = 0; i < 3000 && view.IsFree(); ++i) run.Turn();
        for (int i = 0; i < 6000 && !view.IsFree(); ++i) run.Turn();
        ASSERT_TRUE(view.IsFree()) << "the demo dispenser finished the loading";
    }
};

TEST_F(DemoLoading, ASectionIsLoadedThroughADemoDispenserAndTheOrderClosedAfterMeasuring)
{
    auto order = Submitted();
    ASSERT_EQ(StoredStatus(), depot::fsSentToPSD);
    EXPECT_EQ(Remainder(100, depot::rtOnHold), std::make_pair(20000, 220));
    // A reference into the current order object. It dies when order is loaded again below, which
    // is why later steps look the section up anew.
    depot::TFwsDetail& section = *order->Details().FindSection(1);
    ASSERT_TRUE(loading->CanStartLoading(*order, section));
    const std::vector<std::int32_t> free = pumps->PumpsFor(product);
    ASSERT_FALSE(free.empty());
    EXPECT_EQ(pumps->PumpsFor(987654), std::vector<std::int32_t>{}) << "no point offers it";

    depot::TLoadingStart start = loading->StartFor(*order, section);
    // The main window brings forward the view a start goes to, and only
    // one that starts.
    std::vector<std::int32_t> shown;
    pumps->showView = [&shown](std::int32_t point) { shown.push_back(point); };
    EXPECT_THROW(pumps->Start(999, start, 100), rtl::Exception) << "Неправильный номер ТРК";
    // The limit is the section's 300 l, so 301 is refused. Both refusals must come before showView
    // is called, as the empty list confirms.
    EXPECT_THROW(pumps->Start(free[0], start, 301), rtl::Exception) << "more than the section holds";
    EXPECT_TRUE(shown.empty());
    TPumpViewLogic& view = *pumps->ViewOf(free[0]);
    pumps::TPump& pump = *view.Point().FindByProduct(product);
    const double density = pump.Tank()->ManualDensity;
    // The expected mass is worked out from this density; with zero the comparison would prove
    // nothing.
    ASSERT_GT(density, 0.0001);

    // The first part of the section: the dispenser takes the wholesale job.
    ASSERT_TRUE(pumps->Start(free[0], start, 100)) << (ui.errors.empty() ? "" : ui.errors.back());
    EXPECT_EQ(shown, std::vector<std::int32_t>{free[0]});
    const std::vector<depot::TLoadingJob> jobs = pumps->Jobs();
    const auto busy =
        std::find_if(jobs.begin(), jobs.end(), [&](const depot::TLoadingJob& j) { return j.pumpId == free[0]; });
    // Must stop the test here, since the lines below dereference the iterator.
    ASSERT_NE(busy, jobs.end());
    EXPECT_TRUE(busy->hasJob && busy->wholesale);
    EXPECT_EQ(busy->orderId, kLoadingOrder);
    EXPECT_EQ(busy->truckCode, 10);
    EXPECT_EQ(busy->section, 1);
    // The busy state is checked on a freshly loaded order, as the earlier object was read before
    // the start.
    order = depot::TFws::Loaded(kLoadingOrder);
    EXPECT_FALSE(loading->CanStartLoading(*order, *order->Details().FindSection(1))) << "the section is busy";
    RunToFree(view);
    EXPECT_EQ(StoredStatus(), depot::fsFilling);
    order = depot::TFws::Loaded(kLoadingOrder);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Volume), 100);
    // Until the order is measured, the mass comes from the tank's manual density.
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Qty), depot::CalcMass(100, density));
    EXPECT_EQ(loading->LiveSectionStatus(*order->Details().FindSection(1)), depot::ssShort);

    // A second loading of the rest adds to the section.
    start = loading->StartFor(*order, *order->Details().FindSection(1));
    // 300 l less the 100 already loaded leaves 200 to offer.
    EXPECT_EQ(start.maxVolume, 200);
    ASSERT_TRUE(pumps->Start(free[0], start, 200)) << (ui.errors.empty() ? "" : ui.errors.back());
    RunToFree(view);
    order = depot::TFws::Loaded(kLoadingOrder);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Volume), 300);
    EXPECT_EQ(loading->LiveSectionStatus(*order->Details().FindSection(1)), depot::ssDone);

    // Measured and closed: 11 to 8, the allocation released, the mass
    // written off.
    ASSERT_TRUE(loading->CanCloseOrder(*order));
    // The measured density, 0.75, replaces the tank's for the final mass. That mass is taken from
    // both the provider's and the client's remainder, and the 220 allocated earlier drops to 0
    // whatever the mass comes to.
    loading->CloseOrder(*order, {{1, Variant(0.75), Variant(15.0)}});
    EXPECT_EQ(StoredStatus(), depot::fsComplete);
    const std::int32_t mass = depot::CalcMass(300, 0.75);
    EXPECT_EQ(Remainder(100, depot::rtOnHold), std::make_pair(20000 - mass, 0));
    EXPECT_EQ(Remainder(200, depot::rtPaid), std::make_pair(10000 - mass, 0));
}

// An ordinary fuelling on the loading point touches no order.
TEST_F(DemoLoading, AnOrdinaryJobChangesNoOrder)
{
    // The returned order is not needed; the call is made for the stored row, whose status must
    // stay as it is.
    Submitted();
    depot::TLoadingJob job = TPumpViewLoading::JobOf(*views[0]->Pump());
    EXPECT_FALSE(job.hasJob);
    EXPECT_EQ(job.orderId, 0);
    // Both notices are called directly on an idle pump. With no wholesale job on it there is no
    // order number to follow, so neither may move the status on.
    pumps->FuelTransactionComplete(*views[0]->Pump());
    pumps->FuelTransactionStarted(*views[0]->Pump());
    EXPECT_EQ(StoredStatus(), depot::fsSentToPSD);
}

// An order made through the editor, as the orders window makes it, loads
// and closes like any other.
TEST_F(DemoLoading, AnOrderMadeInTheEditorIsLoadedAndClosed)
{
    // The editor gets no quantity from the test. This density turns the section's 300 l into the
    // mass expected as allocated further down.
    run.db->Exec("UPDATE products SET AvgDensity = 0.75 WHERE ProductCode = " + std::to_string(product));
    run.db->Exec("DELETE FROM clients WHERE ClientCode IN (100, 200)");
    // Create is expected to pick this client as provider by itself, so it is the one marked as our
    // firm.
    run.db->Exec("INSERT INTO clients (ClientCode, ClientName, IsOurFirm) VALUES (100, 'Нефтебаза', 1)");
    run.db->Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (200, 'Покупатель')");
    run.db->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (5, 'Петров')");
    run.db->Exec("UPDATE TankTrucks SET SectionCount = 2, Section1Vol = 300, Section2Vol = 500 WHERE Code = 10");
    // A row for workstation 0 is added only if there is none; the update after it then sets the
    // same first operation for both cases.
    if (rtl::VarToInt(run.db->Query("SELECT count(*) FROM Relay WHERE WSID = 0").Rows[0][0]) == 0)
        run.db->Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (99, 0, 1)");
    run.db->Exec("UPDATE Relay SET FirstOpID = 1 WHERE WSID = 0");

    depot::TFwsEditor editor(*run.db, 1);
    editor.Create(false, false, rtl::Now());
    ASSERT_EQ(editor.Order().ProviderCode, 100);
    editor.Order().ClientCode = 200;
    // The client was written straight into the order, so the editor has to be told before it goes
    // on.
    editor.ClientChanged();
    editor.Order().FuelDriverID = 5;
    editor.SetTruck(10);
    ASSERT_EQ(editor.Sections().size(), 2u);
    // The editor counts sections from 0, while the stored detail found below has SectionID 1.
    editor.SetSectionProduct(0, product);
    editor.PostSection(0);
    // Any question from Save fails the test and is answered with no, so the order must be complete
    // enough to save without asking.
    ASSERT_TRUE(editor.Save([](const std::string& q) {
        ADD_FAILURE() << q;
        return false;
    }));
    const std::int32_t id = editor.SavedID();
    auto order = depot::TFws::Loaded(id);
    ASSERT_EQ(order->Status(), depot::fsSentToPSD);
    // The truck has two sections, but only the one given a product is stored.
    ASSERT_EQ(order->Details().Count(), 1);
    EXPECT_EQ(Remainder(200, depot::rtPaid), std::make_pair(10000, depot::CalcMass(300, 0.75)));

    const depot::TFwsDetail& section = *order->Details().FindSection(1);
    ASSERT_TRUE(loading->CanStartLoading(*order, section));
    const std::vector<std::int32_t> free = pumps->PumpsFor(product);
    ASSERT_FALSE(free.empty());
    const depot::TLoadingStart start = loading->StartFor(*order, section);
    EXPECT_EQ(start.maxVolume, 300);
    ASSERT_TRUE(pumps->Start(free[0], start, 300)) << (ui.errors.empty() ? "" : ui.errors.back());
    RunToFree(*pumps->ViewOf(free[0]));
    order = depot::TFws::Loaded(id);
    EXPECT_EQ(order->Status(), depot::fsFilling);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Volume), 300);
    ASSERT_TRUE(loading->CanCloseOrder(*order));
    // Measured at 0.74 where 0.75 was planned: the write-off follows the measured figure, and the
    // allocation made at 0.75 must still end at exactly 0.
    loading->CloseOrder(*order, {{1, Variant(0.74), Variant(12.0)}});
    EXPECT_EQ(depot::TFws::Loaded(id)->Status(), depot::fsComplete);
    const std::int32_t mass = depot::CalcMass(300, 0.74);
    EXPECT_EQ(Remainder(100, depot::rtOnHold), std::make_pair(20000 - mass, 0));
    EXPECT_EQ(Remainder(200, depot::rtPaid), std::make_pair(10000 - mass, 0));
}

}  // namespace
