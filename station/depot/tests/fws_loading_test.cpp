/*
 * Drives the loading of a wholesale order at the dispensers, from its first start to its close,
 * and checks the order rows and fuel remainders that result. LoadingTest seeds one remainder for
 * the provider and one for the client, submits order 1000005 and gives TFwsLoading a fake set of
 * pumps whose jobs the tests edit directly. Starting, completing and closing write to the stored
 * order, so a test loads the order again before it looks at the sections. The rules for section
 * statuses and status names are checked without the database.
 */
#include "station/depot/fws_loading.h"

#include <gtest/gtest.h>

#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// Two dispensers offering product 1; pump 3 offers product 2.
struct FakePumps : ILoadingPumps {
    bool shiftOpen = true;
    std::vector<TLoadingJob> jobs;
    bool ShiftOpen() override { return shiftOpen; }
    std::vector<TLoadingJob> Jobs() override { return jobs; }
    // The list is worked out from jobs at each call, so a test makes a dispenser busy just by
    // adding a job with hasJob set: with a job on pump 1, product 1 yields {2}. Any product other
    // than 1 gets pump 3.
    std::vector<std::int32_t> PumpsFor(std::int32_t product) override
    {
        std::vector<std::int32_t> free;
        for (std::int32_t p : product == 1 ? std::vector<std::int32_t>{1, 2} : std::vector<std::int32_t>{3}) {
            bool busy = false;
            for (const TLoadingJob& j : jobs) busy = busy || (j.pumpId == p && j.hasJob);
            if (!busy) free.push_back(p);
        }
        return free;
    }
};

class LoadingTest : public DepotTest {
protected:
    // The base set-up has to run first, since SetRemainder writes to the fixture's database. Both
    // rows are needed because submitting allocates on the provider's and on the client's side.
    void SetUp() override
    {
        DepotTest::SetUp();
        loading.now = [] { return Now(); };
        SetRemainder(100, 1, rtOnHold, 20000);
        SetRemainder(200, 1, rtPaid, 10000);
    }
    // Order 1000005: truck 10 section 1 (4000 l), trailer 11 section 2 (3000 l).
    std::unique_ptr<TFws> Submitted()
    {
        auto order = Order(1000005, fsDraft, {{1, 1, 3000}, {102, 1, 2200}});
        order->TrailerID = Variant(11);
        order->Details().FindSection(1)->MaxVolume = 4000;
        order->Details().FindSection(1)->ProductPrice = Variant(52.3);
        order->Details().FindSection(102)->MaxVolume = 3000;
        // Submitting allocates the planned mass, 3000 + 2200 = 5200. The order is then loaded
        // afresh, so the tests start from what was stored.
        InTx([&] { order->Submit(); });
        return TFws::Loaded(1000005);
    }
    static TLoadingJob Job(std::int32_t pump, std::int32_t section, bool trailer, std::int32_t truck)
    {
        TLoadingJob j;
        j.pumpId = pump;
        j.hasJob = true;
        j.wholesale = true;
        j.orderId = 1000005;
        j.truckCode = truck;
        j.trailer = trailer;
        j.section = section;
        return j;
    }
    // Must stay declared before loading, which is constructed with it and keeps reading its jobs
    // as the tests change them.
    FakePumps pumps;
    TFwsLoading loading{pumps, 50};
};

TEST(LoadingRules, SectionStatusAndOrderNames)
{
    auto s = data::TSimplePersistent::New<TFwsDetail>();
    s->MaxVolume = 4000;
    // With 4000 l allowed and a minimum dose of 50, a section is done once no more than 50 l are
    // missing: 3950 is done, while 3949 leaves 51 and is short.
    struct {
        Variant volume;
        std::uint8_t status;
    } const cases[] = {{Variant::Null(), ssEmpty}, {Variant(0), ssEmpty}, {Variant(3950), ssDone},
                       {Variant(3949), ssShort}, {Variant(4000), ssDone}, {Variant(100), ssShort}};
    for (const auto& c : cases) {
        s->Volume = c.volume;
        EXPECT_EQ(SectionStatusOf(*s, 50), c.status) << rtl::VarToStr(c.volume);
    }
    EXPECT_STREQ(SectionStatusText(ssShort), "НЕДОЛИВ");
    EXPECT_EQ(FwsStatusName(Variant(4)), "Ожидание");
    EXPECT_EQ(FwsStatusName(Variant(11)), "Налив");
    EXPECT_EQ(FwsStatusName(Variant(2)), "В очереди на отправку");
    EXPECT_EQ(FwsStatusName(Variant::Null()), "");
}

// An order from its creation to its close: the start, two completions of
// the truck's section and one of the trailer's, the measurement, the close.
TEST_F(LoadingTest, AnOrderIsLoadedSectionBySectionAndClosedAfterMeasuring)
{
    auto order = Submitted();
    EXPECT_EQ(Remainder(100, 1, rtOnHold), std::make_pair(20000, 5200));
    // These references point into the present order object and die when order is assigned again
    // below; from then on the sections are looked up anew.
    TFwsDetail& truck = *order->Details().FindSection(1);
    TFwsDetail& trailer = *order->Details().FindSection(102);

    ASSERT_TRUE(loading.CanStartLoading(*order, truck));
    TLoadingStart start = loading.StartFor(*order, truck);
    EXPECT_EQ(start.maxVolume, 4000);
    EXPECT_EQ(start.minVolume, 50);
    EXPECT_DOUBLE_EQ(start.price, 52.3);
    EXPECT_EQ(start.truckCode, 10);
    EXPECT_FALSE(start.trailer);
    EXPECT_EQ(start.section, 1);
    // The dose has to lie within minVolume and maxVolume: 49 and 4001 fall just outside, and the
    // upper bound itself is accepted.
    EXPECT_THROW(TFwsLoading::CheckStartVolume(start, 49), rtl::Exception);
    EXPECT_THROW(TFwsLoading::CheckStartVolume(start, 4001), rtl::Exception);
    EXPECT_NO_THROW(TFwsLoading::CheckStartVolume(start, 4000));
    const TLoadingStart trailerStart = loading.StartFor(*order, trailer);
    EXPECT_EQ(trailerStart.truckCode, 11);
    EXPECT_TRUE(trailerStart.trailer);
    EXPECT_EQ(trailerStart.section, 2);
    // Submitted sets no ProductPrice on the trailer's section, and a missing price comes out as
    // -1.
    EXPECT_EQ(trailerStart.price, -1);

    // Pump 1 takes the truck's section: the section is busy, the order loading.
    pumps.jobs = {Job(1, 1, false, 10)};
    loading.OnFillingStarted(pumps.jobs[0]);
    EXPECT_EQ(StoredStatus(1000005), fsFilling);
    order = TFws::Loaded(1000005);
    // The live status takes the dispensers' jobs into account: the same section reads as loading
    // while pump 1 has its job and as short once the jobs are cleared.
    EXPECT_EQ(loading.LiveSectionStatus(*order->Details().FindSection(1)), ssLoading);
    EXPECT_FALSE(loading.CanStartLoading(*order, *order->Details().FindSection(1)));
    EXPECT_FALSE(loading.CanCloseOrder(*order)) << "a dispenser still works on it";

    // The amount arrives in thousandths of a litre: 2500400 is 2500.4 l, stored as 2500, and the
    // mass is 2500 x 0.74 = 1850.
    loading.OnLoadingComplete(pumps.jobs[0], 2500400, Variant(0.74), Variant(12.5));
    pumps.jobs.clear();
    order = TFws::Loaded(1000005);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Volume), 2500);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Qty), 1850);
    EXPECT_EQ(loading.LiveSectionStatus(*order->Details().FindSection(1)), ssShort);
    // The rest of the section, then the trailer.
    start = loading.StartFor(*order, *order->Details().FindSection(1));
    // A section may be loaded in several goes; the new maximum is what is left of it, 4000 - 2500.
    EXPECT_EQ(start.maxVolume, 1500);
    // 1499.5 l becomes 1500 and is added to the 2500 already there, although another dispenser
    // delivered it.
    loading.OnLoadingComplete(Job(2, 1, false, 10), 1499500, Variant(0.74), Variant(12.5));
    loading.OnLoadingComplete(Job(1, 2, true, 11), 3000000, Variant(0.75), Variant(11.0));
    // An ordinary fuelling changes nothing.
    TLoadingJob cash = Job(3, 1, false, 10);
    // The job still carries the order's number, truck and section, so this flag alone keeps its
    // 5000 l out of the order.
    cash.wholesale = false;
    loading.OnLoadingComplete(cash, 5000000, Variant(0.74), Variant(12.5));
    order = TFws::Loaded(1000005);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Volume), 4000) << "1500 l rounded half away";
    EXPECT_EQ(loading.LiveSectionStatus(*order->Details().FindSection(1)), ssDone);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(102)->Qty), 2250);
    // No dispenser has a job any more, yet the check still throws: it goes by the order that was
    // started and not closed, and passes after CloseOrder.
    EXPECT_THROW(TFwsLoading::CheckNoLoadingStarted(), rtl::Exception) << "the shift may not close";

    // The measurement: a loaded section without a density is refused.
    try {
        // Section 102 is loaded but missing from the list. The message names it by its number on
        // the trailer, 102 being section 2.
        TFwsLoading::CheckMeasures(*order, {{1, Variant(0.742), Variant(10.0)}});
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не введена плотность секции прицепа№2");
    }
    ASSERT_TRUE(loading.CanCloseOrder(*order));
    // The measured density replaces the one reported while loading: 4000 x 0.742 = 2968, where
    // 0.74 would give 2960. The write-off below uses this mass.
    loading.CloseOrder(*order, {{1, Variant(0.742), Variant(10.0)}, {102, Variant(0.75), Variant(11.0)}});
    EXPECT_EQ(StoredStatus(1000005), fsComplete);
    order = TFws::Loaded(1000005);
    EXPECT_EQ(rtl::VarToInt(order->Details().FindSection(1)->Qty), 2968);
    EXPECT_FALSE(order->CompletedAt.IsNull());
    // The allocation is released and the loaded mass written off.
    EXPECT_EQ(Remainder(100, 1, rtOnHold), std::make_pair(20000 - 2968 - 2250, 0));
    EXPECT_EQ(Remainder(200, 1, rtPaid), std::make_pair(10000 - 2968 - 2250, 0));
    EXPECT_NO_THROW(TFwsLoading::CheckNoLoadingStarted());
    EXPECT_FALSE(loading.CanStartLoading(*order, *order->Details().FindSection(102)));
}

TEST_F(LoadingTest, WhenASectionMayNotStart)
{
    auto order = Submitted();
    TFwsDetail& truck = *order->Details().FindSection(1);
    pumps.shiftOpen = false;
    EXPECT_FALSE(loading.CanStartLoading(*order, truck)) << "shift closed";
    pumps.shiftOpen = true;
    // The same truck section loading on another order's job.
    TLoadingJob other = Job(3, 1, false, 10);
    // Pump 3 does not serve product 1, so both of that product's dispensers stay free and the
    // refusal can come only from truck 10, section 1 being in use.
    other.orderId = 77;
    pumps.jobs = {other};
    EXPECT_FALSE(loading.CanStartLoading(*order, truck)) << "truck section busy";
    // Both dispensers of the product busy.
    pumps.jobs = {Job(1, 5, false, 99), Job(2, 6, false, 98)};
    EXPECT_FALSE(loading.CanStartLoading(*order, truck)) << "no free dispenser";
    pumps.jobs.clear();
    // 4000 - 3951 = 49, one litre under the minimum dose.
    truck.Volume = Variant(3951);
    EXPECT_FALSE(loading.CanStartLoading(*order, truck)) << "less than the minimum dose left";
    // The volume is cleared again so that the status alone accounts for the refusals that follow.
    truck.Volume = Variant::Null();
    order->SetStatus(fsComplete);
    EXPECT_FALSE(loading.CanStartLoading(*order, truck)) << "closed order";
    EXPECT_FALSE(loading.CanCloseOrder(*order));
    try {
        loading.StartFor(*order, truck);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Пуск ТРК невозможен");
    }
    // An order waiting for loading is checked before it starts.
    order->SetStatus(fsSentToPSD);
    // The client has 100 left against a plan of 5200, which yields a shortage; the problems are
    // framed by a heading and a closing question.
    SetRemainder(200, 1, rtPaid, 100, 5200);
    const std::vector<std::string> lines = loading.StartProblems(*order);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "При проверке наряда обнаружены следующие проблемы:");
    EXPECT_EQ(lines.back(), "Вы действительно хотите начать налив?");
}

}  // namespace
}  // namespace depot
