// The tanks chart and the level gauge table on a demo station whose first
// tank has a gauge the test moves: tanks a page and paging, the alarm line
// and bar colours through every alarm state, the water bar, and the gauge
// rows losing and regaining their readings.
#include <gtest/gtest.h>

#include "devices/pumps/forecourt.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/format.h"
#include "station/logistics/tank_views.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using logistics::TBarColour;

// Plays both the gauge and the source of gauges, so one object can be given to the forecourt and
// moved by the test. A field without a value is a reading the gauge cannot give. Tank 1 gets this
// object as its channel and the other tanks get none.
class SetGauge : public pumps::ILevelGauge, public pumps::ILevelGauges {
public:
    std::optional<double> level = 500, volume, water = 12.7, density = 0.75, temperature = 15;
    std::uint8_t State() override { return 1; }
    bool Level(double& mm) override { return Give(level, mm); }
    bool Volume(double& litres) override { return Give(volume, litres); }
    bool WaterLevel(double& mm) override { return Give(water, mm); }
    bool Density(double& value) override { return Give(density, value); }
    bool Temperature(double& celsius) override { return Give(temperature, celsius); }
    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override { return tankNo == 1 ? this : nullptr; }

private:
    // On a missing reading it returns false and leaves the caller's variable untouched, so the
    // caller has to go by the result and not by the variable.
    static bool Give(const std::optional<double>& v, double& out)
    {
        if (!v)
            return false;
        out = *v;
        return true;
    }
};

// Prepares a demo station in which tank 1 has round figures and the other tanks raise no alarm, so
// that what the tests see comes from the gauge they move.
class TankViews : public ::testing::Test {
protected:
    SetGauge gauge;
    pumppanel::testing::DemoRun run;
    pumps::TTank* tank = nullptr;

    void SetUp() override
    {
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        pumps::TForecourt& fc = run.data->Forecourt();
        // The other tanks sit well inside their limits.
        for (pumps::TTank* t : fc.tanks.Items()) {
            t->DeadRemainder = t->ReserveRemainder = 0;
            t->Remainder = 1000;
            t->RemainderCorrection = 0;
        }
        // The source of gauges is in place before AttachGauge is called on the tank below.
        fc.services.gauges = &gauge;
        tank = fc.tanks.Find(1);
        ASSERT_NE(tank, nullptr);
        // 10 l a millimetre up to 10000 l at 1000 mm: 1 % is 10 mm.
        tank->SetGradTable({{0, 0.0}, {1000, 10000.0}});
        // Dead and reserve stock add up to 700 l, which is 70 mm on this table. A level of 60 mm
        // (600 l) is therefore in the reserve and 10 mm (100 l) is under the dead stock.
        tank->DeadRemainder = 200;
        tank->ReserveRemainder = 500;
        tank->AttachGauge();
    }
    void TearDown() override
    {
        // The forecourt holds a bare pointer to a member of this fixture, so it is taken back
        // before the station stops.
        run.data->Forecourt().services.gauges = nullptr;
        run.Stop();
    }
};

TEST(TanksChartPaging, TanksOnPage)
{
    struct Case {
        std::optional<int> stored;
        std::size_t tanks;
        int expected;
    };
    // Without a stored number the count of tanks is held between 3 and 6: 1 tank gives 3, 4 give
    // 4, 30 give 6. A stored number wins over the count of tanks and is held between 1 and 30: 0
    // and -4 give 1, 40 gives 30.
    const Case cases[] = {
        {std::nullopt, 5, 5}, {std::nullopt, 7, 6}, {std::nullopt, 30, 6}, {std::nullopt, 3, 3},
        {std::nullopt, 1, 3}, {std::nullopt, 4, 4}, {2, 7, 2},             {0, 5, 1},
        {-4, 5, 1},           {40, 5, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logistics::TTanksChart::DefaultTanksOnPage(c.stored, c.tanks), c.expected)
            << (c.stored ? *c.stored : -100) << " stored, " << c.tanks << " tanks";
    EXPECT_TRUE(logistics::TTanksChart::ShowsDataTableAtStart(8));
    EXPECT_FALSE(logistics::TTanksChart::ShowsDataTableAtStart(0));
}

TEST_F(TankViews, PointsAndPaging)
{
    logistics::TTanksChart chart(run.data->Forecourt());
    chart.Load();
    const std::vector<pumps::TTank*> reservoirs = run.data->Forecourt().tanks.Items(true);
    ASSERT_EQ(chart.Points().size(), reservoirs.size());
    ASSERT_FALSE(chart.Points().empty());
    const logistics::TTankBars& first = chart.Points()[0];
    EXPECT_EQ(first.tankNo, reservoirs[0]->TankNo);
    // Searching backwards from position 0 can match at the start alone, so the result 0 means the
    // label begins with this text.
    EXPECT_EQ(first.label.rfind("Рез. №" + std::to_string(first.tankNo) + " [", 0), 0u);
    EXPECT_EQ(first.label.back(), ']');
    EXPECT_DOUBLE_EQ(first.maxVolume, 10000);
    // The gauge stands at 500 mm and a millimetre is 10 l, hence 5000. The water reading of 12.7
    // mm is cut to 12 before the table is used, hence 120 and not 127.
    EXPECT_DOUBLE_EQ(first.remainder, 5000);
    EXPECT_DOUBLE_EQ(first.deadAndReserve, 700);
    EXPECT_DOUBLE_EQ(first.water, 120) << "the gauge's water level cut to whole millimetres";

    // With all tanks on one page there is nothing to page. Asking for 0 tanks gives 1, so there
    // are then as many pages as tanks.
    const int n = static_cast<int>(chart.Points().size());
    chart.SetTanksOnPage(n);
    EXPECT_FALSE(chart.PagingShown());
    EXPECT_EQ(chart.SetTanksOnPage(0), 1);
    EXPECT_EQ(chart.PagingShown(), n > 1);
    EXPECT_EQ(chart.PageText(1), " Страница 1 из " + std::to_string(n) + " ");

    // Without a gauge water level the tank's default one is drawn.
    gauge.water.reset();
    // 30.9 mm is cut to 30 mm and read as 300 l, the same cut as for a measured level.
    tank->DefWaterLevel = 30.9;
    EXPECT_TRUE(chart.Refresh());
    EXPECT_DOUBLE_EQ(chart.Points()[0].water, 300);
    EXPECT_FALSE(chart.Refresh()) << "an unchanged tick changes nothing";
}

TEST_F(TankViews, AlarmLineColoursAndArrows)
{
    logistics::TTanksChart chart(run.data->Forecourt());
    chart.Load();
    EXPECT_EQ(chart.StateText(), "Все резервуары в норме");
    struct Case {
        double level;
        const char* text;
        TBarColour colour;
        bool warning, alarm;
        int arrow;
    };
    // In this order each step leaves the previous state's hysteresis.
    const Case cases[] = {
        {960, "[РЕЗ 1: ЗАПОЛНЕНИЕ 95%!]", TBarColour::Red, false, true, 13},
        {920, "[РЕЗ 1: Заполнение 90%]", TBarColour::Yellow, true, false, 6},
        {500, "Все резервуары в норме", TBarColour::Green, false, false, 0},
        {60, "[РЕЗ 1: Резервн. ост.]", TBarColour::Yellow, true, false, 0},
        {10, "[РЕЗ 1: Мертв. ост.]", TBarColour::Red, false, true, 0},
    };
    for (const Case& c : cases) {
        gauge.level = c.level;
        // Each level differs from the one before it, so every step has to report a change; a false
        // here would mean the chart missed the new reading.
        EXPECT_TRUE(chart.Refresh()) << c.level;
        EXPECT_EQ(chart.StateText(), c.text) << c.level;
        EXPECT_EQ(chart.Points()[0].colour, c.colour) << c.level;
        EXPECT_EQ(chart.Warning(), c.warning) << c.level;
        EXPECT_EQ(chart.Alarm(), c.alarm) << c.level;
        EXPECT_EQ(chart.ArrowLength(), c.arrow) << c.level;
        EXPECT_DOUBLE_EQ(chart.Points()[0].remainder, c.level * 10) << c.level;
    }
}

TEST_F(TankViews, LevelGaugeRows)
{
    logistics::TLmStatTable table(run.data->Forecourt());
    table.Open();
    ASSERT_EQ(table.Rows().size(), 1u) << "one row a tank with a gauge channel";
    // This reference is used up to the next Refresh; after that the test goes through Rows()
    // again, so it does not depend on the rows staying where they were.
    const logistics::TLmStatRow& row = table.Rows()[0];
    EXPECT_EQ(row.tankNo, 1);
    EXPECT_EQ(row.level, 500);
    EXPECT_EQ(row.volume, 5000) << "through the calibration table";
    EXPECT_EQ(row.waterLevel, 12.7);
    EXPECT_EQ(row.density, 0.75);
    EXPECT_EQ(row.temperature, 15);
    ASSERT_TRUE(row.Mass());
    // The mass is volume times density: 5000 l at 0.75 gives 3750 kg.
    EXPECT_DOUBLE_EQ(*row.Mass(), 3750);
    EXPECT_EQ(table.Cell(0, 0), "1");
    EXPECT_EQ(table.Cell(0, 2), "5000");
    EXPECT_EQ(table.Cell(0, 6), "3750");
    // The expected text is built with the same formatting function, so the check does not depend
    // on which decimal separator is in force.
    EXPECT_EQ(table.Cell(0, 4), rtl::FormatFloat("0.0", 15) + " °C");

    // A gauge losing its readings leaves nothing stale.
    gauge.level.reset();
    gauge.density.reset();
    // The volume was worked out from the level, so it goes with the level, and the mass goes with
    // the volume and density. The water level has its own reading and has to stay.
    table.Refresh();
    EXPECT_FALSE(table.Rows()[0].level);
    EXPECT_FALSE(table.Rows()[0].volume);
    EXPECT_FALSE(table.Rows()[0].density);
    EXPECT_FALSE(table.Rows()[0].Mass());
    EXPECT_EQ(table.Cell(0, 1), "");
    EXPECT_EQ(table.Rows()[0].waterLevel, 12.7);

    // Without a calibration table the gauge's own volume is shown.
    tank->SetGradTable({});
    // With no table, 420 mm cannot be turned into litres, so the volume must be the 4321 the gauge
    // reports itself.
    gauge.level = 420;
    gauge.volume = 4321;
    table.Refresh();
    EXPECT_EQ(table.Rows()[0].level, 420);
    EXPECT_EQ(table.Rows()[0].volume, 4321);
}

}  // namespace
