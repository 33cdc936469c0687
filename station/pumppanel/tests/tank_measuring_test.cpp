// A new tank measurement and the browser of stored ones on a demo station:
// what the entry is filled with, the checks of a row, what OK stores (the
// rows, their records and the tanks' corrections) and which corrections of
// the browser reach the tanks.
#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "station/data/desk_row.h"
#include "station/pumppanel/tank_measuring.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using pumppanel::TTankMeasuring;

// One object plays both the set of gauges and the single gauge. ChannelForTank hands out the
// object itself for tank 1 and null for the other tanks, so one load shows a tank with a gauge
// beside tanks without one.
class Gauge : public pumps::ILevelGauge, public pumps::ILevelGauges {
public:
    double level = 1234.6, water = 20.4;
    std::uint8_t State() override { return 1; }
    bool Level(double& mm) override { return mm = level, true; }
    // The gauge refuses to give a volume, so a remainder found in a row has to come from the level
    // and the tank's calibration table.
    bool Volume(double&) override { return false; }
    bool WaterLevel(double& mm) override { return mm = water, true; }
    bool Density(double& v) override { return v = 0.751, true; }
    bool Temperature(double& c) override { return c = 11.5, true; }
    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override { return tankNo == 1 ? this : nullptr; }
};

class TankMeasurement : public ::testing::Test {
protected:
    pumppanel::testing::DemoRun run;
    std::unique_ptr<data::TRudEventLog> log;
    Gauge gauge;

    void SetUp() override
    {
        // The run comes first: the log below takes its folders from run.folder and its forecourt
        // from run.data.
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = run.folder;
        data::TEventLogServices services;
        services.forecourt = &run.data->Forecourt();
        log = std::make_unique<data::TRudEventLog>(settings, services);
        ASSERT_TRUE(log->Open());
        run.data->Forecourt().services.eventLog = log.get();
    }
    void TearDown() override
    {
        // The forecourt holds plain pointers to the log and to the gauge of this fixture. They are
        // cleared while the forecourt still exists, and the log is released only after the run has
        // stopped.
        run.data->Forecourt().services.eventLog = nullptr;
        run.data->Forecourt().services.gauges = nullptr;
        run.Stop();
        log.reset();
    }
    pumps::TTank& Tank(std::int32_t no) { return *run.data->Forecourt().tanks.Find(no); }
    // Gives every row figures that pass the checks. The remainder equals the tank's own, so no
    // correction arises until a test changes a row; the density stays empty, which passes while
    // the option requiring it is off.
    void FillAll(TTankMeasuring& m)
    {
        for (auto& r : m.Rows()) {
            r.level = 1500;
            r.remainder = Tank(r.tankNo).Remainder;
            r.density.reset();
            r.temperature = 10;
            r.water = 0;
        }
    }
    // Empty means NULL in the column and is kept apart from 0, so a test can tell that no
    // correction was written from a correction of 0. The tank must have a row in tankstat.
    std::optional<double> Stat(std::int32_t tank, const char* field)
    {
        const db::TDeskRows r =
            run.db->Query(std::string("SELECT \"") + field + "\" FROM tankstat WHERE TankNo = ?", {tank});
        const station::TRowView v(r, 0);
        return v.IsNull(field) ? std::nullopt : std::optional<double>(v.FloatOr(field, 0));
    }
    int MeasurementRecords()
    {
        int n = 0;
        auto records = log->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        // An entry may come back without a record; it is passed over and the walk goes on to the
        // end of the log.
        while (records->Next(rec))
            if (rec && rec->RecType() == int(data::RecordType::TankMeasuringEntry)) ++n;
        return n;
    }
};

TEST_F(TankMeasurement, WithoutOptionsStartsEmptyAndRefusesOk)
{
    TTankMeasuring m(*run.data, pumppanel::kMeasureNew);
    m.Load();
    ASSERT_EQ(m.Rows().size(), run.data->Forecourt().tanks.Items(true).size());
    EXPECT_FALSE(m.Rows()[0].level);
    EXPECT_FALSE(m.Rows()[0].remainder);
    EXPECT_DOUBLE_EQ(m.Rows()[0].oldRemainder, Tank(m.Rows()[0].tankNo).Remainder);
    // Save returns the first error, or nothing when it went through, so a true value here is a
    // refusal. The row in it counts from 0.
    const pumppanel::TEntryCheck e = m.Save();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Не задан уровень");
    EXPECT_EQ(e->row, 0);
    EXPECT_EQ(MeasurementRecords(), 0);
}

TEST_F(TankMeasurement, FillsFromTheGaugeThroughTheCalibration)
{
    core::SetProgOpt(0x40400000, true);
    run.data->Forecourt().services.gauges = &gauge;
    // Two points make a straight line of 10 volume units per millimetre. Level 1234.6 becomes 1235
    // and gives 12350, water 20.4 becomes 20 and gives 200, and the remainder is 12350 - 200 =
    // 12150.
    Tank(1).SetGradTable({{0, 0.0}, {3000, 30000.0}});
    Tank(1).AttachGauge();
    TTankMeasuring m(*run.data, pumppanel::kMeasureNew);
    m.Load();
    const auto& r = m.Rows()[0];
    ASSERT_EQ(r.tankNo, 1);
    EXPECT_EQ(r.level, 1235.0) << "the whole part of the gauge's rounded level";
    EXPECT_EQ(r.water, 20.0);
    EXPECT_DOUBLE_EQ(*r.waterVolume, 200);
    EXPECT_DOUBLE_EQ(*r.remainder, 12150);
    EXPECT_EQ(r.density, 0.751);
    EXPECT_EQ(r.temperature, 11.5);
    EXPECT_FALSE(m.Rows()[1].level) << "a tank without a gauge stays empty";
}

TEST_F(TankMeasurement, ChecksEveryRow)
{
    struct Case {
        const char* what;
        std::optional<double> temperature, water, density;
        bool required;
        const char* message;  // "" passes
    };
    // The limits themselves pass: 60 and -60 are accepted and 60.1 is not. The same empty density
    // passes or fails depending on the option alone.
    const Case cases[] = {
        {"60 passes", 60.0, 0.0, std::nullopt, false, ""},
        {"-60 passes", -60.0, 0.0, std::nullopt, false, ""},
        {"60.1 fails", 60.1, 0.0, std::nullopt, false, "Неправильное значение температуры"},
        {"negative water", 10.0, -1.0, std::nullopt, false, "Неправильное значение уровня воды"},
        {"density out of range", 10.0, 0.0, 5.0, false, "Неправильное значение плотности"},
        {"density required", 10.0, 0.0, std::nullopt, true, "Не введена плотность"},
        {"temperature required", std::nullopt, 0.0, 0.75, true, "Не введена температура"},
    };
    // With a maximum of 1 on every product the density of 5 is out of range, while 0.75 in the
    // last row passes and leaves the missing temperature as the one error.
    for (pumps::TProductState* p : run.data->Forecourt().products.Items()) p->MaxDensity = 1;
    for (const Case& c : cases) {
        // The option is set to the case's value each time, on or off, so a required case does not
        // leak into the next one.
        core::SetProgOpt(0x30800000, c.required);
        TTankMeasuring m(*run.data, pumppanel::kMeasureNew);
        m.Load();
        FillAll(m);
        m.Rows()[0].temperature = c.temperature;
        m.Rows()[0].water = c.water;
        m.Rows()[0].density = c.density;
        const pumppanel::TEntryCheck e = m.ValidateRow(0);
        EXPECT_EQ(e ? e->message : "", c.message) << c.what;
    }
}

TEST_F(TankMeasurement, OkStoresTheMeasurementAndCorrectsTheTanks)
{
    TTankMeasuring m(*run.data, pumppanel::kMeasureNew);
    m.Load();
    FillAll(m);
    // The tank's figure is taken before Save, so the comparisons below do not depend on what Save
    // does to the tank.
    const double book = Tank(1).Remainder;
    m.Rows()[0].remainder = book + 150;
    m.Rows()[0].density = 830;  // kg/m³
    // One successful Save reaches four places, each checked below: the TankMeasurements rows, a
    // log record per row, tankstat, and the correction in the loaded tank.
    ASSERT_FALSE(m.Save());
    EXPECT_EQ(m.SavedMsrId(), 1);
    const db::TDeskRows rows = run.db->Query("SELECT * FROM TankMeasurements ORDER BY MsrRecID");
    ASSERT_EQ(rows.Rows.size(), m.Rows().size());
    const station::TRowView first(rows, 0);
    EXPECT_DOUBLE_EQ(first.FloatOr("Density", 0), 0.83) << "830 is taken as kg/m³";
    EXPECT_DOUBLE_EQ(first.FloatOr("Remainder", 0), book + 150);
    EXPECT_DOUBLE_EQ(first.FloatOr("OldRemainder", 0), book);
    EXPECT_EQ(MeasurementRecords(), static_cast<int>(m.Rows().size()));
    EXPECT_DOUBLE_EQ(*Stat(1, "RemainderCorrection"), 150);
    EXPECT_DOUBLE_EQ(Tank(1).RemainderCorrection, 150) << "the tanks took the corrections";
    EXPECT_DOUBLE_EQ(*Stat(1, "Density"), 0.83);
    const std::int32_t second = m.Rows()[1].tankNo;
    // FillAll left this tank's remainder equal to the book one. Its correction stays NULL, while
    // the final level and temperature are written all the same.
    EXPECT_FALSE(Stat(second, "RemainderCorrection")) << "no correction where the remainder agrees";
    EXPECT_DOUBLE_EQ(*Stat(second, "FinalLevel"), 1500) << "the final values are written in any case";
    EXPECT_DOUBLE_EQ(*Stat(second, "FinalTemperature"), 10);
}

TEST_F(TankMeasurement, BrowserCorrectsTheTanksOnlyFromTheNewest)
{
    // Two measurements are stored, so the browser has MsrID 2 at index 0 and the older MsrID 1 at
    // index 1. Neither leaves a correction, as FillAll makes the remainders agree.
    for (int i = 0; i < 2; ++i) {
        TTankMeasuring m(*run.data, pumppanel::kMeasureNew);
        m.Load();
        FillAll(m);
        ASSERT_FALSE(m.Save());
    }
    pumppanel::TTankMeasurementsBrowser b(*run.data);
    b.Load();
    ASSERT_EQ(b.Groups().size(), 2u);
    EXPECT_EQ(b.Groups()[0].msrId, 2) << "newest first";
    ASSERT_TRUE(b.CanAddOrEdit());

    b.Select(1);
    b.Edit();
    ASSERT_TRUE(b.Editing());
    // CanClose returns the reason against closing, so true means the window must stay; after the
    // last Post below it returns nothing.
    EXPECT_TRUE(b.CanClose());
    EXPECT_EQ(b.CanClose()->message, "Сначала сохраните или отмените изменения");
    b.Rows()[0].remainder = b.Rows()[0].remainder.value_or(0) + 40;
    ASSERT_FALSE(b.Post());
    // The row is 40 away from its book value, yet the column is still NULL: only the newest
    // measurement may change what the tanks hold now.
    EXPECT_FALSE(Stat(b.Rows()[0].tankNo, "RemainderCorrection")) << "an older measurement leaves tankstat alone";

    b.Select(0);
    b.Edit();
    b.Rows()[0].remainder = b.Rows()[0].remainder.value_or(0) + 40;
    b.Rows()[0].temperature = 61;
    const pumppanel::TEntryCheck bad = b.Post();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message, "Неправильное значение температуры");
    // A refused Post leaves the row in editing, so the temperature is put right and posted again
    // without another Edit.
    b.Rows()[0].temperature = 12;
    ASSERT_FALSE(b.Post());
    EXPECT_FALSE(b.CanClose());
    EXPECT_DOUBLE_EQ(*Stat(b.Rows()[0].tankNo, "RemainderCorrection"), 40);
    EXPECT_DOUBLE_EQ(*Stat(b.Rows()[0].tankNo, "FinalTemperature"), 12);
    const db::TDeskRows stored = run.db->Query(
        "SELECT Remainder, OldRemainder FROM TankMeasurements WHERE MsrID = 2 AND TankNo = ?", {b.Rows()[0].tankNo});
    EXPECT_DOUBLE_EQ(station::TRowView(stored, 0).FloatOr("Remainder", 0), *b.Rows()[0].remainder);
    // The book value was equal to the remainder before the edit added 40, so it must now be 40
    // less than the stored remainder, which is also the correction found in tankstat.
    EXPECT_DOUBLE_EQ(station::TRowView(stored, 0).FloatOr("OldRemainder", 0),
                     *b.Rows()[0].remainder - 40) << "the book value stays";
    ASSERT_NE(b.Rows()[0].Weight(), std::nullopt);
}

}  // namespace
