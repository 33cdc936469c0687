// Prices, tank values, measurements, the fuel inventory schedule, coupon
// kinds of a typed number, overflow deletions, shift starts of the main
// workstation and the card reader manager's events, on a demo station.
#include <gtest/gtest.h>

#include <map>

#include "data/events/pump_correction_records.h"
#include "data/events/shift_records.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "station/data/evts.h"
#include "station/data/tests/account_fixture.h"
#include "station/data/tests/coupon_tables.h"
#include "data/db/time_key.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;
using rtl::EncodeDateTime;

// ---- time keys ----

std::int32_t Key(std::uint32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t h, std::uint32_t n)
{
    // Packs the parts as decimal YYMMDDhhmm. The sum is unsigned because keys with a year pass the
    // signed limit: year 26 on 3 March at 14:05 gives 2603031405, which is stored as -1691935891.
    // The year field is one ahead of the years since 2000, so 26 means 2025, and 0 marks a
    // periodic key.
    return static_cast<std::int32_t>(y * 100000000u + m * 1000000u + d * 10000u + h * 100u + n);
}

TEST(TimeKeys, MomentsOfKeys)
{
    // In a periodic key, month codes above 12 name the period: 13 each month, 14 each quarter, 15
    // each day, 16 each week with the weekday in the day field, and 17 the last day of the month.
    // The occurrence is taken from the period that holds the base time, so it may lie before the
    // base: a quarterly day 5 seen from 20 August is 5 July.
    struct Case {
        const char* name;
        std::int32_t key;
        rtl::TDateTime base, expected;
    } cases[] = {
        {"SingleMomentOf2025ReadUnsigned", Key(26, 3, 3, 14, 5), EncodeDateTime(2026, 1, 1, 0, 0, 0, 0),
         EncodeDateTime(2025, 3, 3, 14, 5, 0, 0)},
        {"EveryMonthOnTheFirst", Key(0, 13, 1, 10, 0), EncodeDateTime(2026, 5, 15, 12, 0, 0, 0),
         EncodeDateTime(2026, 5, 1, 10, 0, 0, 0)},
        {"EveryWednesdayFromAFriday", Key(0, 16, 3, 9, 0), EncodeDateTime(2026, 12, 18, 12, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0)},
        {"LastDayOfALeapFebruary", 17000000, EncodeDateTime(2024, 2, 10, 0, 0, 0, 0),
         EncodeDateTime(2024, 2, 29, 0, 0, 0, 0)},
        {"EveryQuarter", Key(0, 14, 5, 0, 30), EncodeDateTime(2026, 8, 20, 0, 0, 0, 0),
         EncodeDateTime(2026, 7, 5, 0, 30, 0, 0)},
        {"EveryDayKeepsTheBaseDay", Key(0, 15, 0, 8, 0), EncodeDateTime(2026, 8, 20, 23, 0, 0, 0),
         EncodeDateTime(2026, 8, 20, 8, 0, 0, 0)},
        {"YearlyInMarchOnDayZeroTakesTheBaseDay", Key(0, 3, 0, 0, 0), EncodeDateTime(2026, 8, 20, 0, 0, 0, 0),
         EncodeDateTime(2026, 3, 20, 0, 0, 0, 0)},
        {"The31stInAprilFallsOnItsLastDay", Key(0, 13, 31, 0, 0), EncodeDateTime(2026, 4, 10, 0, 0, 0, 0),
         EncodeDateTime(2026, 4, 30, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The moments are floating-point values, so they are compared with a tolerance instead of
        // for equality.
        EXPECT_NEAR(data::TimeKeyToDateTime(c.key, c.base).Value(), c.expected.Value(), 1e-6);
    }
    EXPECT_LT(Key(26, 3, 3, 14, 5), 0) << "stored as a negative 32-bit value";
    // Decoding has to undo the sign first, and it returns the real year 2025 instead of the stored
    // 26.
    const data::TTimeKeyParts p = data::DecodeTimeKey(Key(26, 3, 3, 14, 5));
    EXPECT_EQ(p.year, 2025);
    EXPECT_EQ(p.minute, 5);
    EXPECT_FALSE(data::IsPeriodicTimeKey(Key(26, 3, 3, 14, 5)));
    // This is month code 17 with the other fields at zero: no year, hence periodic.
    EXPECT_TRUE(data::IsPeriodicTimeKey(17000000));
}

TEST(TimeKeys, DueTests)
{
    // A default moment means that the task was never done.
    const rtl::TDateTime none;
    // A key is due when its occurrence has come by now and the last run does not cover it. For the
    // single moment of 16 December 2026 at 08:00, seen at 09:00, a last run on 1 December leaves
    // it due, while one at 08:30 on the day itself has covered it. A moment at 10:00 is not due
    // even if nothing was ever done.
    struct Case {
        const char* name;
        std::int32_t key;
        rtl::TDateTime last, now;
        bool due;
    } cases[] = {
        {"DailyAfterItsHourWithTheLastYesterday", Key(0, 15, 0, 8, 0), EncodeDateTime(2026, 12, 15, 9, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), true},
        {"DailyBeforeItsHour", Key(0, 15, 0, 8, 0), EncodeDateTime(2026, 12, 15, 9, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 7, 59, 0, 0), false},
        {"DailyDoneToday", Key(0, 15, 0, 8, 0), EncodeDateTime(2026, 12, 16, 8, 30, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
        {"NeverDoneAndItsTimeHasCome", Key(0, 15, 0, 8, 0), none, EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), true},
        {"MonthlyInTheNextMonth", Key(0, 13, 1, 0, 0), EncodeDateTime(2026, 11, 20, 0, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), true},
        {"MonthlyInTheSameMonth", Key(0, 13, 1, 0, 0), EncodeDateTime(2026, 12, 2, 0, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
        // Regression: the month and the quarter were compared without the
        // year, so a monthly key done on 5 March 2024 stayed not due all of
        // March 2025.
        {"MonthlyInTheSameMonthAYearLater", Key(0, 13, 5, 8, 30), EncodeDateTime(2024, 3, 5, 9, 0, 0, 0),
         EncodeDateTime(2025, 3, 6, 9, 0, 0, 0), true},
        {"QuarterlyInTheSameQuarterAYearLater", Key(0, 14, 1, 0, 0), EncodeDateTime(2024, 2, 1, 9, 0, 0, 0),
         EncodeDateTime(2025, 1, 2, 9, 0, 0, 0), true},
        {"QuarterlyInTheSameQuarter", Key(0, 14, 1, 0, 0), EncodeDateTime(2025, 1, 1, 9, 0, 0, 0),
         EncodeDateTime(2025, 3, 2, 9, 0, 0, 0), false},
        {"WeeklyInTheSameWeek", Key(0, 16, 1, 0, 0), EncodeDateTime(2026, 12, 14, 10, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
        {"WeeklyInTheNextWeek", Key(0, 16, 1, 0, 0), EncodeDateTime(2026, 12, 11, 10, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), true},
        {"LastDayOfMonthNotYet", 17000000, EncodeDateTime(2026, 11, 30, 10, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
        {"LastDayOfMonthComeAfterOneDoneOnALastDay", 17000000, EncodeDateTime(2026, 11, 30, 10, 0, 0, 0),
         EncodeDateTime(2026, 12, 31, 9, 0, 0, 0), true},
        {"LastDayOfMonthDoneToday", 17000000, EncodeDateTime(2026, 12, 31, 8, 0, 0, 0),
         EncodeDateTime(2026, 12, 31, 9, 0, 0, 0), false},
        {"SingleMomentPassedSinceTheLast", Key(27, 12, 16, 8, 0), EncodeDateTime(2026, 12, 1, 0, 0, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), true},
        {"SingleMomentBeforeTheLast", Key(27, 12, 16, 8, 0), EncodeDateTime(2026, 12, 16, 8, 30, 0, 0),
         EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
        {"SingleMomentStillAhead", Key(27, 12, 16, 10, 0), none, EncodeDateTime(2026, 12, 16, 9, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data::IsTimeKeyDue(c.key, c.last, c.now), c.due);
    }
}

TEST(TimeKeys, MalformedKeysAreNeverDue)
{
    const rtl::TDateTime now = EncodeDateTime(2026, 12, 16, 9, 0, 0, 0);
    // These keys have fields outside their range or name a day that does not exist. The -1 reads
    // as 4294967295 unsigned, which gives year field 42 and month 94.
    struct Case {
        const char* name;
        std::int32_t key;
    } cases[] = {
        {"PeriodicMonthZero", Key(0, 0, 5, 0, 0)},
        {"PeriodicMonthCode18", Key(0, 18, 1, 0, 0)},
        {"PeriodicMonth99", Key(0, 99, 99, 99, 99)},
        {"WeekdayZero", Key(0, 16, 0, 8, 0)},
        {"WeekdayEight", Key(0, 16, 8, 8, 0)},
        {"SingleMonth13", Key(27, 13, 1, 0, 0)},
        {"SingleThirtiethOfFebruary", Key(27, 2, 30, 0, 0)},
        {"SingleDayZero", Key(27, 12, 0, 0, 0)},
        {"AllBitsSet", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero stands for "no such moment". The due test must not take it for a time long past,
        // although nothing was done yet and now is in 2026.
        EXPECT_EQ(data::TimeKeyToDateTime(c.key, now).Value(), 0);
        EXPECT_FALSE(data::IsTimeKeyDue(c.key, rtl::TDateTime(), now));
    }
}

// ---- the store ----

// Counts the signals of one model of the event hub.
struct SignalCount {
    // The callback captures this, so the object must stay where it was built. The tests declare it
    // after the hub it follows, so it is destroyed first and the model outlives its follower.
    explicit SignalCount(core::TModel& model)
    {
        follower.OnUpdate = [this](core::TDependent*, void*) { ++count; };
        follower.SetModel(&model);
    }
    core::TDependent follower;
    int count = 0;
};

// Stands in for the link between workstations and writes each notice down as text, so that one
// comparison checks the receiver, the arguments and the order. The two flags decide whether this
// workstation appears as the server, as a client or as neither.
struct LinkNotices : station::IStationLinkNotices {
    bool server = false, client = false;
    std::vector<std::string> told;
    bool ServerRunning() override { return server; }
    bool ClientExists() override { return client; }
    void PricesUpdated() override { told.push_back("prices"); }
    void TankLimitsChangedToClients(std::int32_t ws) override { told.push_back("limits>clients " + std::to_string(ws)); }
    void TankLimitsChangedToMain(std::int32_t ws) override { told.push_back("limits>main " + std::to_string(ws)); }
    void TankMeasuringToClients(std::int32_t ws) override { told.push_back("measuring>clients " + std::to_string(ws)); }
    void TankMeasuringToMain(std::int32_t ws) override { told.push_back("measuring>main " + std::to_string(ws)); }
    void TankSwitchedToClients(std::int32_t pump, std::int32_t origin) override
    {
        told.push_back("tank>clients " + std::to_string(pump) + "/" + std::to_string(origin));
    }
    void TankSwitchedToMain(std::int32_t pump) override { told.push_back("tank>main " + std::to_string(pump)); }
    // Refuses with a fixed holder, so a test can tell the main computer's answer from one given by
    // the local locks.
    bool LockWareSellsOnMain(std::uint8_t kind, const std::string& reason, std::string& holder) override
    {
        told.push_back("lock>main " + std::to_string(kind) + " " + reason);
        holder = "РМ 1: инвентаризация";
        return false;
    }
    // The comma expression records the call and then yields true.
    bool UnlockWareSellsOnMain() override { return told.push_back("unlock>main"), true; }
};

// The shop storage's locker: one holder per kind.
struct WareLocks : station::IWareSaleLocks {
    // Maps a kind to the workstation that holds it and the reason it gave.
    std::map<std::uint8_t, std::pair<std::int32_t, std::string>> held;
    bool LockWareSells(std::int32_t ws, std::uint8_t kind, std::string& holder, const std::string& reason) override
    {
        // A held kind is refused to its own holder as well: there is no nested locking. The holder
        // text is written only here, so on success it is up to the caller to empty it.
        if (const auto it = held.find(kind); it != held.end()) {
            holder = "РМ " + std::to_string(it->second.first) + ": " + it->second.second;
            return false;
        }
        held[kind] = {ws, reason};
        return true;
    }
    bool UnlockWareSells(std::int32_t ws) override
    {
        // Releases the locks of this workstation for all kinds at once and reports whether there
        // were any.
        return std::erase_if(held, [ws](const auto& lock) { return lock.second.first == ws; }) > 0;
    }
};

// Records in order which receivers were sent prices. The manager flag tells the station whether a
// card reader manager exists.
struct PricePushes : station::IPricePushes {
    bool manager = true;
    std::vector<std::string> pushed;
    bool CardReaderManager() override { return manager; }
    void SendPricesToCardTerminals() override { pushed.push_back("terminals"); }
    void SendPricesToCardTerminal(std::int32_t t) override { pushed.push_back("terminal " + std::to_string(t)); }
    void SendPricesToPriceSign() override { pushed.push_back("sign"); }
    void ApplyNewWarePrices() override { pushed.push_back("wares"); }
};

struct Logistics : station::IFuelLogistics {
    // The answer is the operator's reply to a scheduled inventory, where false means cancelled.
    // The other flag is returned for a due measurement whatever times are passed.
    bool answer = true, measurementDue = false;
    std::vector<std::string> shown;
    bool ShowScheduledFuelInventory(std::int32_t key, std::int32_t type, rtl::TDateTime) override
    {
        shown.push_back("inventory " + std::to_string(key) + "/" + std::to_string(type));
        return answer;
    }
    void ShowFuelAcceptance(std::int32_t tankNo) override { shown.push_back("acceptance " + std::to_string(tankNo)); }
    bool MeasurementDue(rtl::TDateTime, rtl::TDateTime) override { return measurementDue; }
};

// Adds recording doubles for the link, the price receivers and the logistics dialogs to the
// account store. The station gets plain pointers to them, so they are members and last as long as
// the test.
class StationValues : public AccountStore {
protected:
    void SetUp() override
    {
        AccountStore::SetUp();
        // The measurement records name their tanks: the log sees the forecourt.
        D().Forecourt().services.eventLog = nullptr;
        // The forecourt's pointer is cleared before the old log goes, and the old log is gone
        // before a new one opens the same folder.
        log_.reset();
        data::TRudEventLogSettings settings;
        settings.dataDir = settings.dbDir = station_.StationFolder;
        data::TEventLogServices services;
        services.forecourt = &D().Forecourt();
        log_ = std::make_unique<data::TRudEventLog>(settings, services);
        log_->Open();  // true only when it made the office stream afresh
        // Attached only after opening, so the forecourt does not see a log that is not yet open.
        D().Forecourt().services.eventLog = log_.get();
        D().Notices().link = &link_;
        D().Notices().prices = &pushes_;
        D().Notices().logistics = &logistics_;
    }
    void TearDown() override
    {
        // The lock is set through a free function and not held by the fixture, so a lock left on
        // would carry over into the next test.
        station::SetDispenseLock(station::kDispenseLockNone);
        AccountStore::TearDown();
    }
    LinkNotices link_;
    PricePushes pushes_;
    Logistics logistics_;
};

TEST_F(StationValues, NewPricesOfTheNextShiftBecomeThePrices)
{
    db_->Exec("UPDATE prodstat SET NewPrice = 63.2 WHERE ProductCode = 95");
    EXPECT_TRUE(D().ApplyNewPrices());
    EXPECT_EQ(D().Forecourt().products.Find(95)->GetPrice(), Currency::FromDouble(63.2));
    EXPECT_NEAR(Num("SELECT Price FROM prodstat WHERE ProductCode = 95"), 63.2, 1e-9);
    // Applying a prepared price empties its column. That is why the second call below finds
    // nothing to do.
    EXPECT_TRUE(Value("SELECT NewPrice FROM prodstat WHERE ProductCode = 95").IsNull());
    EXPECT_GE(Records(int(data::RecordType::ProductPriceChange)).size(), 1u);
    EXPECT_EQ(pushes_.pushed.front(), "wares") << "the shop applies its own prepared prices";

    pushes_.pushed.clear();
    // The result speaks of product prices only. The shop is still told to apply its own, since it
    // may have some when the products have none.
    EXPECT_FALSE(D().ApplyNewPrices()) << "nothing prepared: no product price changes";
    EXPECT_EQ(pushes_.pushed, (std::vector<std::string>{"wares"}));
}

TEST_F(StationValues, PriceChangesReachTerminalsLinkAndSign)
{
    // Card terminals need three things together: a changed price, an open shift and a card
    // manager. The sign is sent in each case, and the link is told whenever the server runs,
    // changed or not.
    struct Case {
        const char* name;
        bool change, shiftOpen, server, manager;
        std::vector<std::string> pushed, told;
    } cases[] = {
        {"ChangedInAShiftWithEverything", true, true, true, true, {"terminals", "sign"}, {"prices"}},
        {"ChangedWithTheShiftClosed", true, false, false, true, {"sign"}, {}},
        {"ChangedWithoutACardManager", true, true, false, false, {"sign"}, {}},
        {"UnchangedSendsTheSignOnly", false, true, true, true, {"sign"}, {"prices"}},
    };
    // Grows by one with each changing case, giving 71, 72 and 73, so the stored price differs from
    // the loaded one each time.
    double price = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pushes_.pushed.clear();
        link_.told.clear();
        link_.server = c.server;
        pushes_.manager = c.manager;
        D().SetShiftState(c.shiftOpen, clock_.now);
        if (c.change)
            db_->Exec("UPDATE prodstat SET Price = ? WHERE ProductCode = 95", {price += 1});
        // Returns the products whose price differs from the one in memory, so an unchanged table
        // gives an empty list.
        EXPECT_EQ(D().LoadProductPrices().size(), c.change ? 1u : 0u);
        EXPECT_EQ(pushes_.pushed, c.pushed);
        EXPECT_EQ(link_.told, c.told);
    }
}

TEST_F(StationValues, TankValuesChangedByAWorkstation)
{
    pumps::TTank* tank = D().Forecourt().tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    // Writes past the station's objects, as another workstation would; the tank in memory keeps
    // its old values until the load calls.
    db_->Exec("UPDATE tankstat SET ReserveRemainder = 250.5, RemainderCorrection = -3, Density = 0.745, "
              "FinalTemperature = 12.5 WHERE TankNo = 1");
    link_.server = true;
    D().LoadTankReserveRemainders(2);
    EXPECT_DOUBLE_EQ(tank->ReserveRemainder, 250.5);
    const auto changes = Records(int(data::RecordType::TankReserveRemainderChange));
    EXPECT_EQ(changes.size(), 1u) << "only the tank whose value changed";
    // A second load with the same values adds no record, but the clients are told again: the
    // notice follows the call, not a difference.
    D().LoadTankReserveRemainders(2);
    EXPECT_EQ(Records(int(data::RecordType::TankReserveRemainderChange)).size(), 1u);

    link_.server = false;
    link_.client = true;
    // As a client, the station passes on to the main computer only its own changes. The one from 7
    // is loaded silently and the one from 0 is sent, which gives three notices in all, two of them
    // from the server part above.
    D().LoadTankReserveRemainders(7);  // another workstation's change: not sent back
    D().LoadTankStatCorrections(0);    // this workstation's
    EXPECT_EQ(link_.told, (std::vector<std::string>{"limits>clients 2", "limits>clients 2", "measuring>main 0"}));
    EXPECT_DOUBLE_EQ(tank->RemainderCorrection, -3);
    EXPECT_DOUBLE_EQ(tank->ManualDensity, 0.745);
    EXPECT_DOUBLE_EQ(tank->ManualTemperature, 12.5);
}

TEST_F(StationValues, TankSwitchNoticesBetweenWorkstations)
{
    pumps::TPump* pump = D().Forecourt().pumps.Items().front();
    const std::int32_t tankBefore = pump->TankNo();
    pumps::TTank* other = nullptr;
    for (pumps::TTank* tank : D().Forecourt().tanks.Items())
        if (tank->Number() != tankBefore)
            other = tank;
    ASSERT_NE(other, nullptr);
    // Changes only the table, so the pump's binding in memory shows whether a notice made the
    // station read it again.
    db_->Exec("UPDATE PumpStat SET TankNo = ? WHERE PumpNo = ?",
              {static_cast<std::int32_t>(other->Number()), pump->ID()});

    link_.server = true;
    // The member function reports a switch made here: it tells the clients with origin 0 and
    // leaves the pump alone. The free function used below carries the origin, and for a foreign
    // one it also reloads the binding.
    D().NotifyTankSwitched(pump->ID(), other->Number());  // this workstation's own switch (the pump's notice)
    EXPECT_EQ(pump->TankNo(), tankBefore) << "the switching workstation's pump is already bound";
    station::NotifyTankSwitched(D(), pump->ID(), 3);       // another workstation's switch
    EXPECT_EQ(pump->TankNo(), other->Number()) << "re-read from PumpStat";
    station::NotifyTankSwitched(D(), 99, 3);               // an unknown pump is skipped, the others are told

    link_.server = false;
    link_.client = true;
    // With the client role the same call goes up to the main computer, because the origin is this
    // workstation.
    station::NotifyTankSwitched(D(), pump->ID(), D().Wsid());
    station::NotifyTankSwitched(D(), pump->ID(), 3);  // came from the main computer: not sent back
    const std::string id = std::to_string(pump->ID());
    EXPECT_EQ(link_.told, (std::vector<std::string>{"tank>clients " + id + "/0", "tank>clients " + id + "/3",
                                                    "tank>clients 99/3", "tank>main " + id}));
}

TEST_F(StationValues, WareSaleLockOnTheMainComputerAndElsewhere)
{
    // Filled beforehand to show that both a refusal and a success overwrite it.
    std::string holder = "stale";
    EXPECT_FALSE(D().LockWareSales(1, "приход", holder)) << "no shop storage";
    EXPECT_EQ(holder, "Модуль работы с товарами не проинициализирован");

    WareLocks locks;
    D().Notices().wareLocks = &locks;
    EXPECT_TRUE(D().LockWareSales(1, "приход", holder));
    // The locker leaves the text alone on success, so it is the station that emptied it.
    EXPECT_EQ(holder, "");
    EXPECT_FALSE(D().LockWareSales(1, "списание", holder)) << "the same kind is held";
    EXPECT_EQ(holder, "РМ 0: приход");
    EXPECT_TRUE(D().UnlockWareSales());
    EXPECT_FALSE(D().UnlockWareSales()) << "nothing held any more";

    // From here on the station acts as auxiliary workstation 2, so its lock calls go over the
    // link, and the refusal comes from the recorded notice and not from the local map.
    D().Forecourt().site.mainComputer = false;
    D().Forecourt().site.wsid = 2;
    EXPECT_FALSE(D().LockWareSales(2, "переоценка", holder));
    EXPECT_EQ(holder, "РМ 1: инвентаризация");
    EXPECT_TRUE(D().UnlockWareSales());
    EXPECT_TRUE(locks.held.empty()) << "an auxiliary workstation asks the main computer, not its own storage";
    EXPECT_EQ(link_.told, (std::vector<std::string>{"lock>main 2 переоценка", "unlock>main"}));
    D().Forecourt().site.mainComputer = true;
    D().Forecourt().site.wsid = 0;
    // The locker is a local variable, so the station's pointer to it must be cleared before the
    // test ends.
    D().Notices().wareLocks = nullptr;
}

TEST_F(StationValues, ActivityTextReachesTheSplashObservers)
{
    station::ShowActivityInfo("Загрузка");  // no hub yet: nothing happens
    // Creating the hub is enough for the free function to find it; nothing is passed to it. The
    // count of 1 below also shows that the text sent earlier is not repeated to a hub made later.
    station::TEvts evts;
    SignalCount splash(evts.ActivityInfoHolder);
    station::ShowActivityInfo("Подключение к БД");
    EXPECT_EQ(splash.count, 1);
    EXPECT_EQ(rtl::VarToStr(evts.ActivityInfoHolder.Value()), "Подключение к БД");
}

TEST_F(StationValues, AnEnteredMeasurementLiftsTheMeasurementLockOnlyWhenNoneIsDue)
{
    for (bool due : {true, false}) {
        SCOPED_TRACE(due ? "still due" : "not due");
        // The lock is cleared and set again so that both passes start from the same state,
        // whatever the pass before left behind.
        station::SetDispenseLock(station::kDispenseLockNone);
        station::SetDispenseLock(station::kDispenseLockMeasurement);
        logistics_.measurementDue = due;
        D().LoadTankStatCorrections(0);
        // Loading the corrections makes the station ask whether a measurement is still due, and it
        // lifts the lock only on a "no".
        EXPECT_EQ(station::GetDispenseLock(), due ? station::kDispenseLockMeasurement : station::kDispenseLockNone);
    }
}

TEST_F(StationValues, MeasurementRows)
{
    db_->Exec("DELETE FROM TankMeasurements");
    // With no rows there is no last time, and zero is returned instead of an error.
    EXPECT_EQ(D().GetLastMeasurementTime().Value(), 0);
    station::TTankMeasurement m;
    m.tankNo = 1;
    m.time = clock_.now;
    m.level = 1200;
    m.remainder = 5000;
    m.oldRemainder = 4900;
    // Takes the measurement by reference and writes the numbers it assigned back into it; the
    // update further down depends on them to find its row.
    D().SaveTankMeasurement(m);
    EXPECT_EQ(m.msrId, 1);
    EXPECT_EQ(m.recId, 1);
    station::TTankMeasurement second = m;
    // The copy carries the numbers of the saved row, so they are reset to -1 and the station
    // assigns new ones.
    second.msrId = second.recId = -1;
    second.tankNo = 2;
    D().SaveTankMeasurement(second);
    EXPECT_EQ(second.msrId, 2);
    EXPECT_EQ(second.recId, 2);
    EXPECT_NEAR(D().GetLastMeasurementTime().Value(), clock_.now.Value(), 1e-6);

    // Turns the save into an update of the row with these two numbers, so the table stays at two
    // rows.
    m.newRow = false;
    m.remainder = 5100;
    m.density.reset();
    D().SaveTankMeasurement(m);
    EXPECT_DOUBLE_EQ(Num("SELECT Remainder FROM TankMeasurements WHERE MsrID = 1 AND MsrRecID = 1"), 5100);
    EXPECT_TRUE(Value("SELECT Density FROM TankMeasurements WHERE MsrID = 1").IsNull()) << "absent stays null";
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TankMeasurements"), 2);
    // Two inserts and one update: a correction is logged like a new entry.
    EXPECT_EQ(Records(int(data::RecordType::TankMeasuringEntry)).size(), 3u);

    station::TTankMeasurement missing = m;
    // An update that finds no row throws; it does not quietly insert one.
    missing.msrId = 9;
    EXPECT_THROW(D().SaveTankMeasurement(missing), rtl::Exception);
}

// A tank saves its gauge's periodic row through the forecourt's data
// interface; the station's data module stores it as a new measurement with
// its event record, not the interface's do-nothing default.
TEST_F(StationValues, AGaugeRowSavedThroughTheForecourtDataIsStored)
{
    struct Row {
        const char* name;
        bool gaugeOnly;  // the tank takes no manual input
    } rows[] = {
        {"a tank with manual input", false},
        {"a tank of the gauge alone", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        db_->Exec("DELETE FROM TankMeasurements");
        // The table is emptied for each row but the event log is not, so the records are compared
        // with the count before the save.
        const std::size_t recordsBefore = Records(int(data::RecordType::TankMeasuringEntry)).size();
        pumps::TTank* tank = D().Forecourt().tanks.Find(1);
        ASSERT_NE(tank, nullptr);
        tank->DisableManualInput = r.gaugeOnly;
        // Calling through the interface proves that the station overrides the function, since a
        // call on the station itself could reach another overload.
        pumps::IForecourtData& forecourtData = D();
        forecourtData.SaveTankMeasurement(1, 1500, 6000.5, 0.75, 12.5, 20, 30.25);
        EXPECT_EQ(Num("SELECT COUNT(*) FROM TankMeasurements"), 1);
        EXPECT_EQ(Num("SELECT TankNo FROM TankMeasurements"), 1);
        EXPECT_EQ(Num("SELECT FillingLevel FROM TankMeasurements"), 1500);
        EXPECT_DOUBLE_EQ(Num("SELECT Remainder FROM TankMeasurements"), 6000.5);
        EXPECT_DOUBLE_EQ(Num("SELECT Density FROM TankMeasurements"), 0.75);
        EXPECT_DOUBLE_EQ(Num("SELECT Temperature FROM TankMeasurements"), 12.5);
        EXPECT_EQ(Num("SELECT WaterLevel FROM TankMeasurements"), 20);
        EXPECT_DOUBLE_EQ(Num("SELECT WaterVolume FROM TankMeasurements"), 30.25);
        EXPECT_EQ(Num("SELECT IsForced FROM TankMeasurements"), 0);
        // The source flag follows the tank's setting: a tank without manual input marks its rows
        // as coming from the gauge alone.
        EXPECT_EQ(Num("SELECT IsLmData FROM TankMeasurements"), r.gaugeOnly ? 1 : 0);
        EXPECT_TRUE(Value("SELECT OldRemainder FROM TankMeasurements").IsNull()) << "no book values are guessed";
        EXPECT_NEAR(D().GetLastMeasurementTime().Value(), clock_.now.Value(), 1e-6) << "the computer clock's time";
        EXPECT_EQ(Records(int(data::RecordType::TankMeasuringEntry)).size(), recordsBefore + 1);
        tank->DisableManualInput = false;
    }
}

TEST_F(StationValues, InitialRemainderFromTheLevels)
{
    pumps::TTank* tank = D().Forecourt().tanks.Find(1);
    // Ten units of volume for each unit of level. Level 1500 gives 15000 and the water at level
    // 100 gives 1000, so 14000 of fuel remains.
    tank->SetGradTable({{0, 0.0}, {1000, 10000.0}, {2000, 20000.0}});
    D().tblTankStat.Open();
    ASSERT_TRUE(D().tblTankStat.Locate("TankNo", rtl::Variant(1), {}));
    // The recalculation reads and writes the fields of the row being edited, so it comes between
    // Edit and Post. Only Post brings the result into the table, which the last check reads.
    D().tblTankStat.Edit();
    D().tblTankStat.FieldByName("InitialLevel").SetAsFloat(1500);
    D().tblTankStat.FieldByName("InitialWaterLevel").SetAsFloat(100);
    D().RecalcInitialRemainder();
    EXPECT_DOUBLE_EQ(D().tblTankStat.FieldByName("InitialRemainder").AsFloat(), 14000);
    D().tblTankStat.Post();
    EXPECT_DOUBLE_EQ(Num("SELECT InitialRemainder FROM tankstat WHERE TankNo = 1"), 14000);
}

TEST_F(StationValues, TheFirstDueScheduledInventoryDecides)
{
    const std::int32_t daily = Key(0, 15, 0, 8, 0), monthly = Key(0, 13, 1, 0, 0);
    // The daily entry is of type 0 and switched off; the monthly one is of type 1 and switched on.
    db_->Exec("INSERT INTO FuelInventorySchedule (TimeKey, IsEnabled, InventoryType) VALUES (?, 0, 0), (?, 1, 1)",
              {daily, monthly});
    EXPECT_TRUE(D().CheckFuelInventorySchedule()) << "the manual one was never done, the daily one is off";
    ASSERT_EQ(logistics_.shown.size(), 1u);
    EXPECT_EQ(logistics_.shown[0], "inventory " + std::to_string(monthly) + "/1");

    logistics_.shown.clear();
    logistics_.answer = false;
    // Sets the last manual inventory to one day before the test's clock, which stands at 16
    // December 2026, 09:00. That is within the same month, so the monthly entry is no longer due.
    db_->Exec("UPDATE afscfg SET LastSchedManFuelInvTime = ?", {db::StoredDateTime(clock_.now - 1)});
    // True also means that nothing was due: the prepared refusal has no effect, because the
    // operator is not asked.
    EXPECT_TRUE(D().CheckFuelInventorySchedule()) << "done this month already";
    EXPECT_TRUE(logistics_.shown.empty());

    db_->Exec("UPDATE FuelInventorySchedule SET IsEnabled = 1");
    // The daily 08:00 entry has passed and was never done, so it is shown, and the operator's
    // refusal becomes the result.
    EXPECT_FALSE(D().CheckFuelInventorySchedule()) << "the operator cancelled the due daily inventory";
    EXPECT_EQ(logistics_.shown, (std::vector<std::string>{"inventory " + std::to_string(daily) + "/0"}));

    D().CheckTankLevelRise(2);
    EXPECT_EQ(logistics_.shown.back(), "acceptance 2");
}

TEST_F(StationValues, CouponKindsOfATypedNumber)
{
    stationtest::CreateCouponTables(*db_);
    // The first two kinds have a mask that takes two letters and six digits. The third has masks
    // switched off, so it never turns up among the kinds found.
    db_->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, InputByMask, "
              "InputMask) VALUES (1, 'АБ', 0, 0, 0, 0, '', 1, '$$######'), (2, 'ВГ', 0, 0, 0, 0, '', 1, "
              "'$$######'), (3, 'Десятки', 0, 0, 0, 0, '10', 0, '')");
    // The series АБ is listed for kind 1 and also for kind 2, next to the latter's own ВГ. A
    // number that starts with АБ therefore cannot settle on one kind.
    db_->Exec("INSERT INTO CouponSeries VALUES (1, 1, 95, 'АБ', 10), (2, 2, 95, 'ВГ', 20), (2, 3, 92, 'АБ', 20)");
    // The kinds are searched in memory, so they are loaded only once the tables are filled.
    D().LoadCouponKinds();
    struct Case {
        const char* name;
        bool couponOutput;
        const char* number;
        std::vector<std::int32_t> kinds;
    } cases[] = {
        {"TwoKindsShareTheSeries", true, "АБ123456", {1, 2}},
        {"OneKind", true, "ВГ000001", {2}},
        {"ShortOfTheMask", true, "АБ12345", {}},
        {"UnknownSeries", true, "ЯЯ123456", {}},
        {"CouponOutputOff", false, "АБ123456", {}},
    };
    for (const Case& c : cases) {
        // The option is a global switch, so each case sets it one way or the other and does not
        // rely on the case before.
        SCOPED_TRACE(c.name);
        if (c.couponOutput)
            core::EnableProgOpt(0x00000080);
        else
            core::DisableProgOpt(0x00000080);
        std::vector<const terminals::TCouponRec*> kinds;
        // The result is true exactly when at least one kind is found. The list holds pointers to
        // the station's own records, which the test only reads.
        EXPECT_EQ(D().FindCouponKindsForNumber(c.number, kinds), !c.kinds.empty());
        std::vector<std::int32_t> ids;
        for (const terminals::TCouponRec* k : kinds)
            ids.push_back(k->ID);
        EXPECT_EQ(ids, c.kinds);
    }
}

TEST_F(StationValues, AnOverflowDeletionBooksTheOverflowBack)
{
    pumps::TPump* pump = D().Forecourt().pumps.Items().front();
    const double before = pump->GetFullRealization();
    data::TOverflowDeletionRec del;
    del.pumpNo = static_cast<std::uint8_t>(pump->ID());
    del.tankNo = static_cast<std::uint8_t>(pump->TankNo());
    del.productCode = static_cast<std::uint8_t>(pump->ProductCode());
    // The quantity is in thousandths: 1500 lowers the realization by 1.5.
    del.qty = 1500;
    del.prc = Currency::FromDouble(50);
    del.pt = -1;
    D().CorrectFuelSale(del);
    EXPECT_NEAR(pump->GetFullRealization(), before - 1.5, 1e-9);
    EXPECT_EQ(Records(int(data::RecordType::OverflowDeletion)).size(), 1u);

    // A deletion reported by another workstation is booked on this pump too, so the same record
    // applied twice takes off 3.0 in all.
    D().ApplyRemoteEvent(3, del);  // the same deletion made at workstation 3
    EXPECT_NEAR(pump->GetFullRealization(), before - 3.0, 1e-9);
    del.pumpNo = 99;
    D().ApplyRemoteEvent(3, del);
    EXPECT_NEAR(pump->GetFullRealization(), before - 3.0, 1e-9) << "an unknown pump is skipped";
}

TEST_F(StationValues, AShiftStartOfTheMainWorkstation)
{
    station::TEvts evts;
    SignalCount signals(evts.MainRelayStateChanged);
    pumps::TTank* tank = D().Forecourt().tanks.Find(1);
    pumps::TPump* pump = D().Forecourt().pumps.Items().front();
    data::TRelayStartRec start;
    // The parts of a shift record are built with their owner as argument and then moved into its
    // lists, which take over the ownership.
    auto t = std::make_unique<data::TTankStartRec>(start);
    t->tankNo = 1;
    // Remainders and counters travel as whole thousandths: 12345678 arrives as 12345.678, and the
    // counter 987654321 as 987654.321.
    t->irm = 12345678;
    t->ibr = 12000000;
    start.tanks.push_back(std::move(t));
    auto p = std::make_unique<data::TPumpStartRelRec>(start);
    p->pumpNo = static_cast<std::uint8_t>(pump->ID());
    p->ict = 987654321;
    start.pumps.push_back(std::move(p));
    D().ApplyRemoteEvent(0, start);
    EXPECT_DOUBLE_EQ(tank->InitialRemainder, 12345.678);
    EXPECT_DOUBLE_EQ(tank->InitialBookRemainder, 12000);
    EXPECT_DOUBLE_EQ(pump->InitialCounter, 987654.321);
    // One signal for the whole record, not one for each tank and pump in it.
    EXPECT_EQ(signals.count, 1);
}

// Counts the requests for the queue status, which is all the receipt check below needs from it.
struct OfdRegister : accounttest::CreditRegister {
    int asked = 0;
    std::int32_t RequestOfdQueueStatus() override { return ++asked; }
};

TEST_F(StationValues, CardManagerEventsAndTheOfdQueueAfterAReceipt)
{
    station::TEvts evts;
    SignalCount listChanged(evts.CardReaderListChanged);
    station::TCrmEvent added;
    added.kind = station::TCrmEvent::Kind::TermAdded;
    added.terminal = 3;
    D().SetShiftState(true, clock_.now);
    // The same event is sent with the shift open and then closed. Both change the reader list, but
    // only the first sends prices. The removal that follows signals the list as well, which makes
    // three signals and one push.
    D().HandleCrmEvent(added);
    D().SetShiftState(false, clock_.now);
    D().HandleCrmEvent(added);
    station::TCrmEvent removed;
    removed.kind = station::TCrmEvent::Kind::TermRemoved;
    D().HandleCrmEvent(removed);
    EXPECT_EQ(pushes_.pushed, (std::vector<std::string>{"terminal 3"})) << "prices only while the shift is open";
    EXPECT_EQ(listChanged.count, 3);

    OfdRegister ecr;
    D().Forecourt().services.fiscal = &ecr;
    for (auto result : {core::TEcrOperationResult::EorCheckPrinted, core::TEcrOperationResult::EorCheckAborted}) {
        devices::TEcrEvent e;
        e.Tid = 5;
        e.Op = core::TEcrOperation::EcrOpRegister;
        e.Result = result;
        // Both events carry the same receipt data, so only the result field can make the station
        // treat them differently.
        auto printed = std::make_unique<devices::TEtnCheckPrinted>();
        printed->Op = e.Op;
        e.Data = std::move(printed);
        D().HandleEcrEvent(e);
    }
    EXPECT_EQ(ecr.asked, 1) << "asked after the printed receipt only";
    // The register above is a local variable, so the fixture's own one is put back before it is
    // destroyed.
    D().Forecourt().services.fiscal = &register_;
}

TEST_F(StationValues, ContractorInfo)
{
    station::TContractor c;
    // Asked before the test has made its table: the station answers false and does not throw.
    EXPECT_FALSE(D().GetContractorInfo(4, c));
    db_->Exec("DROP TABLE IF EXISTS Contractors");
    db_->Exec("CREATE TABLE Contractors (id INTEGER, Name CHAR(60), Phones CHAR(60), INN CHAR(12))");
    db_->Exec("INSERT INTO Contractors VALUES (4, 'ООО \"Агент\"', NULL, '7701')");
    EXPECT_TRUE(D().GetContractorInfo(4, c));
    EXPECT_EQ(c.id, 4);
    EXPECT_EQ(c.name, "ООО \"Агент\"");
    // A null phone number is returned as an empty text.
    EXPECT_EQ(c.phones, "");
    EXPECT_EQ(c.inn, "7701");
    EXPECT_FALSE(D().GetContractorInfo(5, c));
}

TEST_F(StationValues, AnAccountFuellingIsLoggedAndDebited)
{
    core::EnableProgOpt(0x00200000);  // export account outputs
    AddAccount(42, 0, 1000, 0);
    pumps::TAccountFuelling f;
    // The low part holds the account number: 0x2A is 42. Further down 0x2B asks for 43, which was
    // not added.
    f.paymentKind = 0x2000002A;
    f.pumpNo = 1;
    f.tankNo = 1;
    f.productCode = 95;
    f.price = Currency::FromDouble(50);
    // Ten litres at 50 would cost 500. The debit, the transaction and the log line must all show
    // the 480 given below, so the station may not work the amount out again from price and volume.
    f.ml = 10000;
    f.amount = Currency::FromDouble(480);  // the job's discount took 20 off
    f.waybill = "П-1";
    D().DebitAccountFuel(f);
    EXPECT_NEAR(Num("SELECT Debit FROM accounts WHERE AccountNumber = 42"), 480, 1e-9);
    EXPECT_NEAR(Num("SELECT Cost FROM AccTrans"), 480, 1e-9);
    EXPECT_EQ(LTrans(), "16.12.2026 09:00:00, 42, 3, 95, 10.0, 50.0, 480.0, 1, 0\r\n");
    f.paymentKind = 0x2000002B;
    EXPECT_THROW(D().DebitAccountFuel(f), rtl::Exception) << "an account that does not exist";
}

// Keeps each text in order, including the empty one that takes the message away again.
struct WaitMessages : pumps::IJobNotices {
    std::vector<std::string> shown;
    void ShowWaitMessage(const std::string& text) override { shown.push_back(text); }
};

TEST_F(StationValues, RegisterTotalsAreAskedUnderAWaitMessage)
{
    WaitMessages waits;
    D().Forecourt().services.notices = &waits;
    // The flag chooses between all registers and the cash sum alone. Each call shows its text
    // first and an empty one when done, so the message does not stay on the screen.
    D().RequestEcrTotals(true);
    D().RequestEcrTotals(false);
    EXPECT_EQ(waits.shown, (std::vector<std::string>{"Получение регистров ККМ", "", "Получение суммы в ККМ", ""}));
    // The plain interface object counts as "no register". The request then fails before a message
    // is shown, so none has to be cleared.
    pumps::IFiscalRegister none;
    D().Forecourt().services.fiscal = &none;
    waits.shown.clear();
    EXPECT_FALSE(D().RequestEcrTotals(true)) << "no register";
    EXPECT_TRUE(waits.shown.empty());
    // Both replacements are local variables, so the station must let go of them before the test
    // returns.
    D().Forecourt().services.fiscal = &register_;
    D().Forecourt().services.notices = nullptr;
}

}  // namespace
