// The scheduled fuel inventory on a demo station of two tanks: what it
// starts from, its checks, the book remainders moved toward the measurement
// by the allowed error, what OK stores and the export for the office.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/tank.h"
#include "platform/os/folders.h"
#include "station/data/desk_row.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "platform/os/tests/test_folder.h"
#include "station/logistics/fuel_inventory.h"
#include "station/logistics/fuel_inventory_report.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

// Binary mode keeps the CR LF pairs as they are on disk, which the exact comparison of the export
// relies on. A file that cannot be opened yields an empty string rather than an error.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own demo run, with tank 3 removed and its pumps moved to tank 2. Both
// remaining tanks start with identical figures, so a test that wants them to differ edits one
// inventory row.
class FuelInventory : public ::testing::Test {
protected:
    pumppanel::testing::DemoRun run;
    // Owned here, while the forecourt gets only a raw pointer to it in SetUp.
    std::unique_ptr<data::TRudEventLog> log;

    void SetUp() override
    {
        // The run is named after the current test. The figures fit together: 14000 l in the book ×
        // 0.75 is the 10500 kg book weight, and 14900 l is the tank's 15000 l less 100 l of water.
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {"DELETE FROM tanks WHERE TankNo = 3", "DELETE FROM tankstat WHERE TankNo = 3",
                   "UPDATE pumps SET TankNo = 2 WHERE TankNo = 3", "UPDATE pumpstat SET TankNo = 2 WHERE TankNo = 3",
                   "UPDATE tankstat SET FinalLevel = 1500, FinalWaterLevel = 10, FinalRemainder = 14900, "
                   "FinalTemperature = 12, Density = 0.75, FinalBookRemainder = 14000, FinalBookWeight = 10500"});
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = run.folder;
        data::TEventLogServices services;
        services.forecourt = &run.data->Forecourt();
        log = std::make_unique<data::TRudEventLog>(settings, services);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(log->Open());
        run.data->Forecourt().services.eventLog = log.get();
        for (pumps::TTank* t : run.data->Forecourt().tanks.Items()) {
            // A straight line of 10 l per unit of level, so expected volumes can be worked out by
            // hand: level 1500 gives 15000 l and water level 10 gives 100 l.
            t->SetGradTable({{0, 0.0}, {3000, 30000.0}});
            // In percent: 0.5 allows 5 kg on 1000 kg.
            t->RelativeMeasurementError = 0.5;
        }
    }
    void TearDown() override
    {
        // Detach the log before it is destroyed, or the forecourt would be left with a dangling
        // pointer.
        run.data->Forecourt().services.eventLog = nullptr;
        run.Stop();
        log.reset();
    }
    // The caller supplies the rows so that the query result outlives this call. Calling again with
    // the same variable replaces the earlier result.
    station::TRowView Stat(db::TDeskRows& rows, std::int32_t tank)
    {
        rows = run.db->Query("SELECT * FROM tankstat WHERE TankNo = ?", {tank});
        return station::TRowView(rows, 0);
    }
};

TEST_F(FuelInventory, StartsFromTheShiftsFinalFigures)
{
    // The export test shows where the arguments end up: 5 is written as TimeKey, 0 as
    // InventoryType, and the last is the previous inventory's moment, empty here.
    logistics::TFuelInventory inv(*run.data, 5, 0, rtl::TDateTime());
    inv.Init();
    ASSERT_EQ(inv.Rows().size(), 2u);
    const logistics::TInventoryRow& r = inv.Rows()[0];
    EXPECT_EQ(r.totalLevel, 1500);
    EXPECT_EQ(r.waterLevel, 10);
    EXPECT_DOUBLE_EQ(r.waterVolume, 100);
    EXPECT_DOUBLE_EQ(r.totalVolume, 15000);
    EXPECT_DOUBLE_EQ(*r.density, 0.75);
    EXPECT_DOUBLE_EQ(r.oldBookRemainderVolume, 14000);
    EXPECT_FALSE(inv.ShowsNewBookRemainders());
}

TEST_F(FuelInventory, ChecksTheMeasurement)
{
    // The optional values overwrite those of the second row, nullopt standing for a field left
    // blank. The row member is the zero-based index the error must name.
    struct Case {
        const char* what;
        int type;
        std::optional<std::int32_t> level;
        std::optional<double> density, temperature;
        const char* message;
        int row;
    };
    // The first four cases spoil only the second row, so the error names row 1. In the manual case
    // neither row has a new book remainder entered, so the check already stops at row 0.
    const Case cases[] = {
        {"no level", 0, std::nullopt, 0.75, 12.0, "Неправильное значение общего уровня", 1},
        {"no density", 0, 1500, std::nullopt, 12.0, "Не введена плотность", 1},
        {"no temperature", 0, 1500, 0.75, std::nullopt, "Не введена температура НП", 1},
        {"too hot", 0, 1500, 0.75, 100.5, "Неправильное значение температуры", 1},
        {"manual without new remainders", 1, 1500, 0.75, 12.0,
         "Неправильное значение объема нового книжного остатка", 0},
    };
    for (const Case& c : cases) {
        // A new inventory for each case keeps one case's edits out of the next.
        logistics::TFuelInventory inv(*run.data, 5, c.type, rtl::TDateTime());
        inv.Init();
        inv.Rows()[1].totalLevel = c.level;
        inv.Rows()[1].density = c.density;
        inv.Rows()[1].temperature = c.temperature;
        const auto e = inv.Calculate();
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->message, c.message) << c.what;
        EXPECT_EQ(e->row, c.row) << c.what;
    }
    logistics::TFuelInventory inv(*run.data, 5, 0, rtl::TDateTime());
    inv.Init();
    inv.Rows()[0].totalLevel.reset();
    // The same blank level is worded differently by the two checks: CheckRow says it was not
    // entered, Calculate says its value is wrong.
    EXPECT_EQ(inv.CheckRow(0)->message, "Не введен общий уровень");
}

TEST_F(FuelInventory, MovesTheBookTowardTheMeasurementByTheAllowedError)
{
    logistics::TFuelInventory inv(*run.data, 5, 0, rtl::TDateTime());
    inv.Init();
    // Tank 1: 14900 l × 0.75 = 11175 kg measured, 10500 kg in the book;
    // 0.5 % of 11175 is 55.875 kg allowed.
    // Tank 2: measured within the error: the book stays.
    inv.Rows()[1].totalLevel = 1410;
    // Level 1410 gives 14100 l, less 100 l of water is 14000 l, and at a density of 0.75 that
    // weighs 10500 kg, exactly the book weight.
    inv.LevelsChanged(1);
    inv.Rows()[1].density = 10500.0 / 14000;
    ASSERT_FALSE(inv.Calculate());
    const logistics::TInventoryRow& a = inv.Rows()[0];
    EXPECT_DOUBLE_EQ(a.fuelWeight, 11175);
    // The 675 kg gap exceeds the allowed error, so the book moves up to the near edge of the
    // tolerance, 11119.125 kg, and not to the measurement itself.
    EXPECT_DOUBLE_EQ(a.correctedFuelWeight, 11175 - 55.875);
    // The corrected weight turned back into volume: 11119.125 / 0.75 = 14825.5 l.
    EXPECT_DOUBLE_EQ(a.correctedFuelVolume, 14900 - 74.5);
    const logistics::TInventoryRow& b = inv.Rows()[1];
    EXPECT_DOUBLE_EQ(b.correctedFuelWeight, 10500);
    EXPECT_DOUBLE_EQ(b.correctedFuelVolume, 14000);
    EXPECT_DOUBLE_EQ(*b.newBookRemainderVolume, 14000);
}

TEST_F(FuelInventory, OkStoresRecordsAndExportsEachInventoryToItsOwnFile)
{
    // The file name stops at the minute, so the two commits below, given the same moment, compete
    // for one name.
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 19, 14, 30, 5, 0);
    const std::string outbox = run.folder + "/outbox";
    std::string first, second;
    {
        logistics::TFuelInventory inv(*run.data, 5, 0, rtl::TDateTime());
        inv.Init();
        // Commit returns an error or nothing, and hands back the path of the export. Calculate is
        // not called beforehand, yet the corrected figures must be stored.
        ASSERT_FALSE(inv.Commit(now, outbox, first));
    }
    db::TDeskRows rows;
    EXPECT_DOUBLE_EQ(Stat(rows, 1).FloatOr("FinalBookWeight", 0), 11175 - 55.875);
    EXPECT_DOUBLE_EQ(Stat(rows, 1).FloatOr("FinalBookRemainder", 0), 14900 - 74.5);
    // An inventory of type 0 stamps only the automatic time; the manual one stays null.
    const db::TDeskRows cfg = run.db->Query("SELECT LastSchedAutoFuelInvTime, LastSchedManFuelInvTime FROM afscfg");
    EXPECT_FALSE(station::TRowView(cfg, 0).IsNull("LastSchedAutoFuelInvTime"));
    EXPECT_TRUE(station::TRowView(cfg, 0).IsNull("LastSchedManFuelInvTime"));
    EXPECT_EQ(first, outbox + "/FuelInventory-2026-12-19-14-30.xml");
    {
        // Passing the previous moment is what makes PrevInventoryDateTime appear in the second
        // file; the first has no such attribute.
        logistics::TFuelInventory inv(*run.data, 6, 0, now);
        inv.Init();
        ASSERT_FALSE(inv.Commit(now, outbox, second));
    }
    EXPECT_EQ(second, outbox + "/FuelInventory-2026-12-19-14-30-2.xml") << "the first file stays";
    EXPECT_TRUE(os::FileExists(first));
    // The record as the journal keeps it (its lines end in CR LF); only its
    // moment is the clock's.
    const std::string text = FileText(first);
    const std::size_t tm = text.find("tm=\"");
    ASSERT_NE(tm, std::string::npos);
    // The offset 4 is the length of tm=" and the value runs up to the next quote.
    const std::string moment = text.substr(tm + 4, text.find('"', tm + 4) - tm - 4);
    // Volumes are written in thousandths of a litre, so 14825.5 l becomes 14825500, while weights
    // stay in kilograms with three decimals. One string serves both tanks because their figures
    // are equal.
    const std::string tank =
        "TotalLevel=\"1500\" WaterLevel=\"10\" TotalVolume=\"15000000\" WaterVolume=\"100000\" "
        "CorrectedFuelVolume=\"14825500\" CorrectedFuelWeight=\"11119.125\" RelativeMeasurementError=\"0.5000\" "
        "Density=\"0.7500\" OldBookRemainderVolume=\"14000000\" OldBookRemainderWeight=\"10500.000\" "
        "NewBookRemainderVolume=\"14825500\" NewBookRemainderWeight=\"11119.125\" PipelineVolume=\"0\" "
        "DisableManualInput=\"0\"/>";
    // The whole text is compared, so attribute order, indentation and line ends are part of the
    // expected format.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
                    "<fi rv=\"140\" tm=\"" + moment + "\" wsid=\"0\" InventoryType=\"0\" TimeKey=\"5\">\r\n"
                    " <tnks>\r\n"
                    "  <tnk tn=\"1\" pc=\"92\" " + tank + "\r\n"
                    "  <tnk tn=\"2\" pc=\"95\" " + tank + "\r\n"
                    " </tnks>\r\n"
                    "</fi>\r\n");
    EXPECT_NE(FileText(second).find("PrevInventoryDateTime=\""), std::string::npos);
}

// The inventory report over the calculated rows (our built-in layout
// without a template file), kept as a prepared file that reads back the
// same; a folder that cannot be made refuses the save and leaves no file.
TEST_F(FuelInventory, TheReportListsEveryTankAndIsKept)
{
    logistics::TFuelInventory inventory(*run.data, 3, 0, rtl::TDateTime());
    inventory.Init();
    ASSERT_FALSE(inventory.Calculate());
    const auto prepared =
        logistics::PrepareFuelInventoryReport(inventory, "АЗС №1", rtl::EncodeDateTime(2026, 12, 19, 10, 30, 0, 0));
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->pages.size(), 1u);
    EXPECT_FALSE(prepared->FindText("Инвентаризация НП на АЗС №1", false).empty());
    EXPECT_FALSE(prepared->FindText("19.12.2026 10:30", false).empty());
    EXPECT_FALSE(prepared->FindText(inventory.Rows()[0].fuelName, false).empty());
    const std::vector<std::string> texts = prepared->PageTexts(0);
    // Looks for a text that is exactly 1500, not one containing it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1500"), texts.end()) << "the measured level of a tank";

    const std::string folder = os::testing::FreshTestFolder("fuel_inventory_report");
    // The reports subfolder is not created here, so saving has to make it.
    const std::string path = folder + "/reports/LastFuelInv.frp";
    std::string error;
    ASSERT_TRUE(logistics::SaveFuelInventoryReport(*prepared, path, error)) << error;
    EXPECT_EQ(report::LoadPreparedFile(path), *prepared);
    ASSERT_TRUE(logistics::SaveFuelInventoryReport(*prepared, path, error)) << "the old file gives way";

    // A regular file stands where a folder would be needed, so creating the folder fails whatever
    // rights the test runs with.
    os::testing::WriteFileBytes(folder + "/plain", "x");
    EXPECT_FALSE(logistics::SaveFuelInventoryReport(*prepared, folder + "/plain/LastFuelInv.frp", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(os::FileExists(folder + "/plain/LastFuelInv.frp"));
}

}  // namespace
