/*
 * Tests how a fuelling point converts money to doses, orders its pumps, finds the active one and
 * checks, captures, forces and ends jobs. Simple cases build a bare Station, while the DemoSide
 * cases run demo controllers with a poller on a fake clock. There a test posts a request to a
 * controller, Cycle lets the poller act on it and then refreshes the pumps, and RunUntil repeats
 * this until the wanted state appears. Cycle does not poll the fuelling point itself, so tests of
 * its timers or its hang-up flag call Side().Poll() where they need it.
 */
#include <gtest/gtest.h>

#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/exceptions.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// One side with demo pumps on real controllers, served by a poller run on
// the test's thread and its clock.
class DemoSide : public ::testing::Test {
protected:
    // Declared first, so the fake clock is in place before the other members are built and is
    // destroyed after them.
    FakeTime time;
    FakePacing pacing;
    Station st;
    std::unique_ptr<TDemoPumpDriver> driver;
    TPumpPoller poller{0};
    // Plain pointers that the fixture does not delete; index i holds the controller of pump i + 1.
    std::vector<TPumpControllerLocal*> controllers;

    // The form is freed before each test as well as after it, so no test starts with a form left
    // by an earlier one.
    void SetUp() override { FreeDemoControllerForm(); }
    void TearDown() override
    {
        // The poller was given the driver's controllers, so it is detached before the driver is
        // reset.
        poller.Detach();
        driver.reset();
        FreeDemoControllerForm();
    }

    // Products with the given sort orders, one tank each, one nozzle each
    // on fuelling point 1, all activated.
    void Build(const std::string& params, const std::vector<int>& sortOrders)
    {
        driver = std::make_unique<TDemoPumpDriver>(nullptr, params);
        for (std::size_t i = 0; i < sortOrders.size(); ++i) {
            // One number serves as product, tank, pump and nozzle, so the second sort order
            // belongs to product 2, sold by pump 2 at nozzle 2. The price is 50.00 for each.
            const int n = static_cast<int>(i) + 1;
            st.Product(n, 50, sortOrders[i]);
            st.Tank(n, n)->Remainder = 10000;
            TPump* pump = st.Pump(n, n, 1, n);
            auto* c = driver->NewController(n, 1, n, n, n, Currency::FromInt(50));
            poller.AddController(c);
            controllers.push_back(c);
            pump->SetController(c);
        }
        // Attached once all controllers are added. Activation is then posted to every controller
        // before any is waited for, so they come up during the same cycles.
        poller.Attach();
        for (auto* c : controllers) c->PostActivate(Currency::FromInt(50));
        // A failed ASSERT here leaves only Build, not the test that called it.
        for (auto* c : controllers) ASSERT_TRUE(RunUntil(c, psIdle));
        // RunUntil may return without a single cycle when the state is already there, so the pumps
        // are refreshed once more.
        for (TPump* p : st.fc.pumps.Items()) p->UpdateStatus();
    }
    // One poll, then 100 ms of fake time, then the pumps take over what their controllers report.
    // Tests that measure time therefore see it in steps of 100 ms.
    void Cycle()
    {
        poller.RunOnce();
        FakeTime::AdvanceMs(100);
        for (TPump* p : st.fc.pumps.Items()) p->UpdateStatus();
    }
    // Checks the state before the first cycle, so a state already reached costs no time. The
    // default limit of 2000 cycles is 200 s on the fake clock, and the check after the loop covers
    // the last cycle.
    bool RunUntil(TPumpController* c, std::uint8_t state, int limit = 2000)
    {
        PumpStatus s;
        for (int i = 0; i < limit; ++i) {
            if (c->GetStatus(s) == state) return true;
            Cycle();
        }
        return c->GetStatus(s) == state;
    }
    // The result of Find is dereferenced unchecked, so Build has to run first.
    TFuelingPoint& Side() { return *st.fc.fuelingPoints.Find(1); }
};

}  // namespace

TEST(FuelingPointsTest, MapOrderAndNextAfter)
{
    Station st;
    for (int id : {4, 1, 9}) st.fc.fuelingPoints.FindOrCreate(id);
    EXPECT_EQ(st.fc.fuelingPoints.Count(), 3u);
    EXPECT_EQ(st.fc.fuelingPoints.NextAfter(1)->ID(), 4);
    // The argument need not be an existing id: 5 leads to 9, and 0 leads to the smallest id, which
    // lets a walk start from 0.
    EXPECT_EQ(st.fc.fuelingPoints.NextAfter(5)->ID(), 9);
    EXPECT_EQ(st.fc.fuelingPoints.NextAfter(9), nullptr) << "after the largest id there is none";
    EXPECT_EQ(st.fc.fuelingPoints.NextAfter(0)->ID(), 1);
    EXPECT_NE(dynamic_cast<TFuelingPointLocal*>(st.fc.fuelingPoints.Find(4)), nullptr);
    EXPECT_EQ(st.fc.fuelingPoints.CountEnabled(), 0u) << "no pumps at all";

    Station aux;
    // Set before the point is created, because the kind of computer decides whether FindOrCreate
    // makes a local or a remote point.
    aux.fc.site.mainComputer = false;
    EXPECT_NE(dynamic_cast<TFuelingPointRemote*>(aux.fc.fuelingPoints.FindOrCreate(2)), nullptr);
}

// The dose money buys at a fuelling point (the terminal's cash and advance
// orders) is never worth more than the money, whatever the rounding type.
TEST(FuelingPointsTest, TheDoseForMoneyStaysWithinTheMoney)
{
    const struct {
        const char* name;
        double price, money;
        std::int32_t doses[4];  // by rounding type 0..3
    } rows[] = {
        {"100.00 at 63.80 (1.5674 l)", 63.80, 100, {1560, 1560, 1560, 1560}},
        {"1000.00 at 63.80 (15.6740 l)", 63.80, 1000, {15670, 15670, 15670, 15670}},
        {"an even sum", 50.00, 75, {1500, 1500, 1500, 1500}},
        {"less than a step", 63.80, 0.50, {0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.Product(1, r.price);
        st.Tank(1, 1);
        st.Pump(1, 1);
        TFuelingPoint& fp = *st.fc.fuelingPoints.Find(1);
        const Currency money = Currency::FromDouble(r.money);
        for (std::uint8_t type = 0; type < 4; ++type) {
            SCOPED_TRACE(int(type));
            // For 100.00 at 63.80 the exact dose is 1567.4 ml and the result 1560 ml, worth 99.53.
            // Going up to 1570 ml would cost 100.17, more than was paid. For 0.50 the exact dose
            // is 7.8 ml, less than one step of 10 ml, so the result is 0.
            const std::int32_t ml = fp.AmountToDose(1, type, money);
            EXPECT_EQ(ml, r.doses[type]);
            EXPECT_LE(fp.DoseToAmount(1, ml), money);
        }
    }
}

TEST(FuelingPointsTest, ConversionsOfAProductTheSideLacks)
{
    Station st;
    st.Simple();
    TFuelingPoint& fp = *st.fc.fuelingPoints.Find(1);
    EXPECT_EQ(fp.DoseToAmount(1, 1500), Currency::FromInt(75));
    EXPECT_EQ(fp.AmountToDose(1, 0, Currency::FromInt(75)), 1500);
    try {
        fp.AmountToDose(7, 0, Currency::FromInt(1));
        // Reached only if nothing was thrown; FAIL also leaves the test at once.
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "FP 1 does not have ProductCode 7");
    }
    try {
        fp.DoseToAmount(7, 1000);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "FP 1 does not have ProdictCode 7");
    }
}

TEST_F(DemoSide, EnabledPumpsInProductOrder)
{
    // Product 1 gets sort order 2, product 2 gets 1 and product 3 gets 3, so the expected list
    // differs from the order of the ids.
    Build("", {2, 1, 3});
    std::vector<std::int32_t> codes;
    Side().GetProductCodes(codes);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{2, 1, 3})) << "products with sort orders 1, 2, 3";
    EXPECT_EQ(Side().PumpCount(), 3);
    st.fc.pumps.Find(2)->SetIsEnabled(false);
    // The list of enabled pumps is rebuilt after the flag changes and before the side is asked
    // again.
    st.fc.fuelingPoints.RefreshEnabledPumps();
    codes.clear();
    Side().GetProductCodes(codes);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(Side().FindByNozzle(2), nullptr) << "a disabled pump is not found";
    EXPECT_EQ(Side().FindByNozzle(3), st.fc.pumps.Find(3));
    // Counts fuelling points, not pumps: two pumps are still enabled, but they share one point.
    EXPECT_EQ(st.fc.fuelingPoints.CountEnabled(), 1u);
}

TEST_F(DemoSide, ActivePumpFollowsTheLiftedNozzle)
{
    Build("", {1, 2});
    EXPECT_EQ(Side().ActivePump(), nullptr) << "nothing lifted, every nozzle state 0";
    EXPECT_EQ(Side().BusyPump(), nullptr);
    // Unlike ActivePump and BusyPump, this gives a pump even when no nozzle is lifted.
    EXPECT_EQ(Side().FirstActivePump(), st.fc.pumps.Find(1));
    controllers[0]->PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    ASSERT_TRUE(RunUntil(controllers[0], psOutput));
    EXPECT_EQ(Side().ActivePump(), st.fc.pumps.Find(1)) << "the first pump's controller reports its nozzle lifted";
    EXPECT_EQ(Side().BusyPump(), st.fc.pumps.Find(1));
    EXPECT_TRUE(Side().HasJob());
    EXPECT_TRUE(Side().IsCapturedBySelf()) << "started for workstation 1";
    EXPECT_FALSE(Side().IsCapturedByOther());
}

TEST_F(DemoSide, ForcedStartAfterFiveSecondsAtMostEveryThree)
{
    struct Row {
        const char* name;
        bool canForce;
        std::int32_t owner;
        int forced;
    } rows[] = {
        {"a driver that can force, started here", true, 1, 3},
        {"a driver that cannot force", false, 1, 0},
        {"held by another workstation", true, 5, 0},
    };
    // With this parameter the pump stays in psStarting for the whole 12 s window, which the state
    // check after the loop confirms. All rows share this one controller, so each must leave it
    // idle for the next.
    Build("sdly:100000", {1});
    TPumpControllerLocal* c = controllers[0];
    TPump* pump = st.fc.pumps.Find(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // This thread is the poller's: the working fields are its own.
        c->Capabilities = r.canForce ? c->Capabilities | kCapForceOutput : c->Capabilities & ~kCapForceOutput;
        c->PostStart(r.owner, PumpDose::OfVolume(Millilitres(5000)));
        ASSERT_TRUE(RunUntil(c, psStarting));
        std::vector<std::int64_t> forcedAt;
        const std::int64_t start = core::monotime::Millis();
        while (core::monotime::Millis() - start < 12000) {
            Side().Poll();
            // Looked at between the point's poll and the cycle: a request seen here was just made
            // by Poll, and the cycle then lets the poller take it, so it is counted once.
            if (c->HasRequest()) forcedAt.push_back(core::monotime::Millis() - start);
            Cycle();
        }
        // By the limits below, the third forced start comes at 5200 + 2 * 3200 = 11600 ms at the
        // latest, inside the window. A fourth would come after 5000 + 3 * 3000 = 14000 ms, outside
        // it.
        ASSERT_EQ(static_cast<int>(forcedAt.size()), r.forced);
        for (std::size_t i = 0; i < forcedAt.size(); ++i) {
            if (i == 0) {
                EXPECT_GT(forcedAt[0], 5000);
                // The 200 ms of slack covers the 100 ms steps in which time moves.
                EXPECT_LE(forcedAt[0], 5200);
            } else {
                EXPECT_GT(forcedAt[i] - forcedAt[i - 1], 3000);
                EXPECT_LE(forcedAt[i] - forcedAt[i - 1], 3200);
            }
        }
        EXPECT_EQ(pump->GetCtlState(), psStarting);
        // Stop, reset and idle bring the controller back for the next row, and the last poll lets
        // the point see that the job is over.
        c->PostStop();
        ASSERT_TRUE(RunUntil(c, psStopped));
        c->SetRequest(prReset);
        ASSERT_TRUE(RunUntil(c, psIdle));
        Side().Poll();
    }
}

TEST_F(DemoSide, HangUpFlagAfterTheJobEnds)
{
    Build("sdly:200", {1, 2});
    TPumpControllerLocal* c = controllers[0];
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(RunUntil(c, psOutput));
    // The point learns of the busy pump only when polled, so this poll has to come while the job
    // is running.
    Side().Poll();
    EXPECT_EQ(Side().CurrentBusyPump(), st.fc.pumps.Find(1));
    EXPECT_FALSE(Side().HangUp());
    ASSERT_TRUE(RunUntil(c, psOutputComplete));
    // The finished job stays in psOutputComplete until it is reset; only then does the controller
    // return to idle.
    c->SetRequest(prReset);
    ASSERT_TRUE(RunUntil(c, psIdle));
    Side().Poll();
    EXPECT_TRUE(Side().HangUp()) << "the job has ended and the nozzle is back";
    Side().Poll();
    EXPECT_TRUE(Side().HangUp()) << "it stays set";
    EXPECT_EQ(Side().CurrentBusyPump(), st.fc.pumps.Find(1)) << "the busy pump stays the one found earlier";
    controllers[1]->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(RunUntil(controllers[1], psOutput));
    Side().Poll();
    EXPECT_FALSE(Side().HangUp()) << "until a pump of the side has a job again";
    EXPECT_EQ(Side().CurrentBusyPump(), st.fc.pumps.Find(2));
}

TEST_F(DemoSide, OrderChecks)
{
    Build("md:2000", {1});
    // The unit name becomes part of the refusal text, which is why the messages below end in "2л".
    st.fc.products.Find(1)->UnitName = "л";
    struct Row {
        const char* name;
        std::int32_t product, ml;
        bool lockOnDead;
        bool ok;
        const char* message;
    } rows[] = {
        {"a product the side does not sell", 7, 5000, false, false, "Нет раздаточного крана"},
        {"1.5 l below the minimum dose of 2 l", 1, 1500, false, false, "ТРК не может быть запущена меньше чем на 2л"},
        {"the minimum dose itself", 1, 2000, false, true, ""},
        {"more than the tank holds, dead remainder locks", 1, 15000000, true, false,
         "ТРК не может быть запущена ввиду нехватки топлива в резервуаре"},
        {"more than the tank holds, no lock", 1, 15000000, false, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Lives for one row, so each row sets the option for itself. With 10000 l in the tank, an
        // order of 15000000 ml (15000 l) is refused only when the option is on.
        OptionGuard lock(kOptLockPumpOnDeadTankRest, r.lockOnDead);
        std::string message;
        EXPECT_EQ(Side().CheckOrder(r.product, r.ml, message), r.ok);
        EXPECT_EQ(message, r.message);
    }
    std::string message;
    // At 50.00 a litre the money gives 1500 ml, so an order by amount meets the same 2000 ml
    // minimum as one by volume.
    EXPECT_FALSE(Side().CheckOrderByAmount(1, 0, message, Currency::FromInt(75)));
    EXPECT_EQ(message, "ТРК не может быть запущена меньше чем на 2л") << "75.00 buys 1.5 l";
}

TEST(FuelingPointsTest, ActivePumpByNozzleState)
{
    struct Row {
        const char* name;
        std::int32_t liftedOnFirst;
        std::uint16_t flags1, flags2;
        std::int32_t expected;  // pump id, 0 none
    } rows[] = {
        {"nothing lifted", 0, 0, 0, 0},
        {"the second nozzle is up", 0, 0, 0x0001, 2},
        {"a nozzle that must be hung up counts", 0, 0, 0x0002, 2},
        {"the lifted nozzle the first controller reports wins", 1, 0, 0x0001, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.Product(1);
        st.Product(2);
        st.Tank(1, 1);
        st.Tank(2, 2);
        FakeController c1, c2;
        // Only the first controller is given a lifted nozzle number. In the last row this
        // outweighs the raised flag of the second, so pump 1 is active.
        c1.lifted = r.liftedOnFirst;
        c1.status.flags = r.flags1;
        c2.status.flags = r.flags2;
        st.Pump(1, 1, 1, 1)->SetController(&c1);
        st.Pump(2, 2, 1, 2)->SetController(&c2);
        TPump* active = st.fc.fuelingPoints.Find(1)->ActivePump();
        // No active pump is turned into 0 to compare with the table.
        EXPECT_EQ(active ? active->ID() : 0, r.expected);
    }
}
