// The report data module over a demo station: the data prepared from its
// tables, the composite shift report through the station data module's
// MakeShiftReport, the main layout by ReportName (with the missing-template
// warning), sub-reports by option and data, template files that replace a
// built-in layout or come from AddReport.ini, and the export of the
// built-in layouts. Layouts are asserted on the page model.
#include "station/reports/rud_reports.h"
#include "data/reports/client_report.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/record_set.h"
#include "data/db/station_demo.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/report/page_model.h"
#include "data/report/text_metrics.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "data/reports/report_manager.h"
#include "data/shop/shop_storage.h"
#include "data/shop/shop_store.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/app_mode.h"
#include "station/data/shift_report_maker.h"
#include "station/data/shift_types.h"
#include "station/data/station_data.h"
#include "station/plugins/plugin_host.h"
#include "data/reports/shift_report_layouts.h"

namespace {

namespace fs = std::filesystem;
using rtl::Variant;
using station::reports::TRudReports;

class RecordedBoxes : public core::IDialogService {
public:
    // Creating the object makes it the dialog service of the whole process and keeps the one
    // before it; the destructor puts that one back. Two of these must therefore go in the reverse
    // order of their creation, as nested scopes do.
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message + "|" + r.caption);
        // A fixed answer, given at once, so code that asks the user goes on without waiting. The
        // text and the caption are kept together as "message|caption", the form the tests compare
        // with.
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

struct FixedClock : station::IComputerClock {
    // The clock stands still half an hour after the end of the fixture's shift. The line "Отчет
    // составлен 16.12.2026 21:30:00" and the file name "2026-12-16-21-30.frp" both come from this
    // moment, and Set is ignored so that nothing can move it.
    rtl::TDateTime Now() override { return rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(21, 30, 0, 0).Value(); }
    void Set(rtl::TDateTime) override {}
};

bool Has(const report::TPreparedReport& r, const std::string& text)
{
    // The text may be part of a longer one: tests look for "Ведомость переливов на" though the
    // station's name follows it on the page. Short figures can therefore match inside other texts,
    // which is why tests of single cells compare the items' texts and positions instead.
    return !r.FindText(text, false).empty();
}

// The shop storage on the station's desktop tables.
class TDeskShop final : public station::IShopStore {
public:
    // Keeps a reference, so the connection must live longer than the storage. In the fixture db_
    // is declared before shop_ and is thus destroyed after it.
    explicit TDeskShop(db::IDeskConnection& db) : db_(db) {}
    bool UsesFB() override { return false; }
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) override
    {
        const db::TDeskRows rows = db_.Query(std::string(sql));
        return std::make_unique<data::TArrayRecordSet>(rows.Columns, rows.Rows);
    }
    void ExecSQL(std::string_view sql) override { db_.Exec(std::string(sql)); }
    // Gives an empty value whatever is asked, as the two name lookups below give an empty name. A
    // test whose path reads its data through these methods needs real queries here first.
    rtl::Variant SelectValue(std::string_view) override { return {}; }
    std::string ConvertBooleanForSQL(bool value) override { return value ? "TRUE" : "FALSE"; }
    std::string GetWareGroupName(std::int32_t) override { return {}; }
    std::string GetWareName(std::int32_t) override { return {}; }
    // The shift's sold wares as the shop storage on these tables gives them.
    void LoadSoldWares(std::vector<data::TSoldGroupRow>& groups, std::vector<data::TSoldWareRow>& wares) override
    {
        // The storage is built anew for each call, over an adapter on the same connection, so it
        // sees the rows a test has just inserted. A failed Init becomes an exception carrying the
        // storage's own error; otherwise the report would merely show no sold wares.
        data::TShopStorage storage([this] { return std::make_unique<data::TDeskShopStorageAdapter>(db_); }, nullptr);
        std::string error;
        if (!storage.Init(true, error))
            throw rtl::Exception(error);
        storage.LoadSoldWares(groups, wares);
    }

private:
    db::IDeskConnection& db_;
};

// Agrees to both questions, so OpenRelay and CloseRelay run through without a user.
struct CloseDialogs : station::IShiftDialogs {
    bool NewShift() override { return true; }
    bool CloseShift() override { return true; }
};

// Collects one string per recorded report. On the path through our own layouts it is an encoded
// page model that DecodePageModel reads; on the client library's path it is the plain contents of
// the library's file, so tests must know which one they asked for.
struct ImageHooks : station::TNoShiftHooks {
    void ShiftReportMade(const std::string& pageModel) override { images.push_back(pageModel); }
    std::vector<std::string> images;
};

// A demo station in a fresh folder, the data module loaded from its database and the report module
// registered as the process-wide shift report maker. Tests change rows, options or pumps and then
// call Make, which goes through the data module as the program does. The database is read when a
// report is made, so updates after SetUp still show in it.
class RudReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Times must not depend on the machine's zone. Changing the variable is not enough by
        // itself: tzset makes the C library take it over.
        setenv("TZ", "UTC0", 1);
        tzset();
        // Options and pump drivers are registered for the whole process, so whatever an earlier
        // test left there is cleared before the station is built.
        core::ResetProgramOptions();
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("rud_reports"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        // Number and order differ on purpose of the checks: headings must say №12, and a report
        // that took RelayNumber would say №3. The shift is closed, with both ends fixed, so the
        // period prints the same in every run.
        db_->Exec("UPDATE Relay SET RelayNumber = 3, RelayOrder = 12, InProgress = 0, "
                  "StartTime = '2026-12-16 09:00:00.000', EndTime = '2026-12-16 21:00:00.000'");
        // A NULL ReportName leads to the standard layout, the starting point of tests that do not
        // choose another.
        db_->Exec("UPDATE afscfg SET Name = 'АЗС №5', OrganizationName = 'ООО Ромашка', ReportName = NULL");
        // The rows above are updated before the data module exists, so everything it loads below
        // already has the fixed shift and names.
        data_ = std::make_unique<station::TData>(*db_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        data_->LoadConfiguration(options);
        // The clock and the data folder are in place before the shift's state is loaded, so no
        // step from here on falls back to the real time.
        data_->ShiftServices().clock = &clock_;
        data_->ShiftServices().dataFolder = station_.StationFolder + "data/";
        data_->LoadRelayState();
        templates_ = station_.StationFolder + "ReportTemplates/";
        fs::create_directories(templates_);
        station::reports::TRudReportsServices services;
        services.stationFolder = [this] { return station_.StationFolder; };
        services.dataFolder = [this] { return station_.StationFolder + "data/"; };
        // The pointer is read when a report asks for it. It is null until a test fills shop_, so a
        // test can add the shop after SetUp, and a test that does not checks the station without
        // one.
        services.shopStorage = [this]() -> station::IShopStore* { return shop_.get(); };
        // Names arrive in two forms: bare, such as "Overflows", or from AddReport.ini, such as
        // "ReportTemplates\Extra". Both end as a file of the templates folder, here "Extra.frf".
        // Returning nothing leaves the report module to its built-in layout, or makes it leave out
        // the added report.
        services.findTemplate = [this](const std::string& name) -> std::optional<std::string> {
            std::string file = name;
            for (char& c : file)
                if (c == '\\')
                    c = '/';
            // The folder is already part of templates_, so its 16 characters, slash included, are
            // cut off. Kept, they would give "ReportTemplates/ReportTemplates/Extra.frf".
            if (file.rfind("ReportTemplates/", 0) == 0)
                file = file.substr(16);
            const std::string path = templates_ + file + ".frf";
            if (fs::exists(path))
                return path;
            return std::nullopt;
        };
        reports_ = std::make_unique<TRudReports>(services);
        station::SetShiftReportMaker(reports_.get());
    }
    void TearDown() override
    {
        // The order matters. The registered maker is a bare pointer, so it is withdrawn before its
        // object is destroyed. The data module goes next, here and not with the members, since
        // clock_ is declared after it and would be destroyed while the module still pointed to it.
        station::SetShiftReportMaker(nullptr);
        reports_.reset();
        data_.reset();
        // The pollers are told to end and waited for before the driver registry is cleared, so no
        // poller still at work finds its driver gone.
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        core::ResetProgramOptions();
    }
    std::unique_ptr<report::TPreparedReport> Make()
    {
        auto r = data_->MakeShiftReport(nullptr);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The null
        // pointer is still handed back, so a test that goes on to use the report does well to
        // assert it first.
        EXPECT_NE(r, nullptr);
        return r;
    }
    // A template of ours under the name, printing one line over a source.
    void WriteTemplate(const std::string& name, const std::string& text, const std::string& source = "")
    {
        // The text goes into an XML attribute unescaped, so it must hold no quotes, ampersands or
        // angle brackets; fields in square brackets are fine. With a source the band is printed
        // for the rows of that data set, without one it stands by itself. The stream closes at the
        // end of the method, so the file is complete when a report looks for it.
        std::ofstream out(templates_ + name + ".frf", std::ios::binary);
        out << "<nr-report version=\"1\" name=\"" << name << "\">\n<page width=\"2100\" height=\"2970\"/>\n"
            << "<data name=\"d\"" << (source.empty() ? "" : " source=\"" + source + "\"") << " height=\"50\">"
            << "<text left=\"0\" top=\"0\" width=\"1800\" height=\"50\" text=\"" << text << "\"/></data>\n"
            << "</nr-report>\n";
    }

    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<station::TData> data_;
    std::unique_ptr<TRudReports> reports_;
    std::string templates_;
    std::unique_ptr<TDeskShop> shop_;
    FixedClock clock_;
    RecordedBoxes boxes_;
};

TEST_F(RudReportsTest, PreparesTheMoneyOfOneAndOfSeveralWorkstations)
{
    station::reports::TShiftReportData prepared;
    // Prepared directly, without a layout, so the checks see the data sets themselves. InputsOf
    // takes from the data module what the tables do not hold.
    prepared.Prepare(*db_, TRudReports::InputsOf(*data_));
    const auto* wsids = prepared.Table("frdsWSIDS");
    ASSERT_NE(wsids, nullptr);
    ASSERT_EQ(wsids->rows.size(), 1u) << "a single workstation has only the total";
    EXPECT_EQ(rtl::VarToInt(wsids->rows[0][0]), station::reports::kTotalWsid);
    // The columns are the workstation, the caption and the figure. The rows captioned "АРМ"
    // separate workstations, so with a single one there must be none.
    for (const auto& r : prepared.Table("frdsFullCashMovement")->rows)
        EXPECT_NE(rtl::VarToStr(r[1]), "АРМ") << "no heading rows";

    // A secondary workstation still on an earlier shift.
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InitialCashRemainder, CashIncoming, FinalCashRemainder) "
              "VALUES (-5, 1, 10, 999, 250)");
    // The same object is prepared a second time and the tables are asked for again, as the earlier
    // pointers belong to the first preparation. The added workstation has another RelayID, so its
    // takings of 999 are not this shift's: it shows 250 accepted, 0 taken and 250 handed over.
    prepared.Prepare(*db_, TRudReports::InputsOf(*data_));
    const auto* full = prepared.Table("frdsFullCashMovement");
    std::vector<std::string> second;
    for (const auto& r : full->rows)
        if (rtl::VarToInt(r[0]) == 1)
            second.push_back(rtl::VarToStr(r[1]) + "=" + rtl::VarToStr(r[2]));
    // Without this check an empty list would be read by front() on the next line.
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "АРМ=РМ №2");
    EXPECT_NE(std::find(second.begin(), second.end(), "Принято по смене, р.=250,00"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "Выручка, р.=0,00"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "Передано по смене, р.=250,00"), second.end());
    // The total and the two workstations. With one workstation the total stood alone, so the count
    // goes from one to three and not to two.
    EXPECT_EQ(prepared.Table("frdsWSIDS")->rows.size(), 3u);
    prepared.Close();
    EXPECT_EQ(prepared.Table("frdsWSIDS"), nullptr) << "closed after the report";
}

TEST_F(RudReportsTest, PreparesSalesTanksAndWorkstationsFromTheTables)
{
    // Sales are grouped by the price paid. The first two share 50 and give 10 + 4 = 14 litres; the
    // third has 10 percent off, so it pays 45 and gets a row of its own (2 x 45 = 90). The fourth
    // is technological output by its payment type 65536 and belongs to frdsTechOut, with 3 litres.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, WSID, "
              "DiscountType, DiscountValue) VALUES "
              "('2026-12-16 10:00:00.000', 1, 1, 92, 10, 50, 500, -1, 0, 0, 0), "
              "('2026-12-16 10:05:00.000', 1, 1, 92, 4, 50, 200, -1, 0, 0, 0), "
              "('2026-12-16 10:10:00.000', 1, 1, 92, 2, 50, 90, -1, 0, 0, 10), "
              "('2026-12-16 10:20:00.000', 1, 1, 92, 3, 50, 150, 65536, 0, 0, 0)");
    // The receipt names neither a product nor a ware. It still counts for its workstation, and its
    // item is shown as "<Несколько товаров>".
    db_->Exec("INSERT INTO RetChecks (ID, WSID, SeqNo, ProductCode, WareCode, Amount, Price, PaidSumm) "
              "VALUES (1, 0, 1, 0, '', 1, 50, 50)");
    station::reports::TShiftReportData prepared;
    prepared.Prepare(*db_, TRudReports::InputsOf(*data_));
    const auto* byPrice = prepared.Table("frdsOutputByPrice");
    ASSERT_EQ(byPrice->rows.size(), 2u) << "two prices, the technological output left out";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(byPrice->At(0, "Amount")), 14);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(byPrice->At(1, "Price")), 45);
    const auto* tech = prepared.Table("frdsTechOut");
    ASSERT_EQ(tech->rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(tech->At(0, "Amount")), 3);
    const auto* ws = prepared.Table("frdsWorkstations");
    ASSERT_EQ(ws->rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(ws->At(0, "DisplayName")), "Главное рабочее место");
    EXPECT_EQ(rtl::VarToInt(ws->At(0, "RetCheckCount")), 1);
    EXPECT_EQ(rtl::VarToStr(prepared.Table("frdsRetChecks")->At(0, "ItemDisplayName")), "<Несколько товаров>");
    const auto* tanks = prepared.Table("frdsTankStatSrtByProduct");
    ASSERT_FALSE(tanks->rows.empty());
    // Neighbours are compared pairwise, with equality allowed since several tanks may hold one
    // product. The order is that of the Russian collation, which differs from the order of the
    // bytes.
    for (std::size_t i = 1; i < tanks->rows.size(); ++i)
        EXPECT_LE(rtl::text::CollateRu(rtl::VarToStr(tanks->At(i - 1, "ProductName")),
                                       rtl::VarToStr(tanks->At(i, "ProductName"))),
                  0);
    const auto* pumps = prepared.Table("frdsPumpStat");
    ASSERT_FALSE(pumps->rows.empty());
    EXPECT_FALSE(pumps->At(0, "SideNumber").IsNull()) << "the pump's figures come from the forecourt";
}

TEST_F(RudReportsTest, TheStandardLayoutThroughTheDataModule)
{
    const auto r = Make();
    ASSERT_TRUE(r);
    EXPECT_TRUE(Has(*r, "ООО Ромашка, АЗС №5"));
    EXPECT_TRUE(Has(*r, "Сменный отчет №12"));
    EXPECT_TRUE(Has(*r, "Начало смены: 16.12.2026 09:00"));
    EXPECT_TRUE(Has(*r, "Счетчики колонок"));
    EXPECT_TRUE(Has(*r, "Остатки в резервуарах"));
    EXPECT_TRUE(Has(*r, "Расшифровка реализации"));
    EXPECT_TRUE(Has(*r, "Движение денег"));
    EXPECT_TRUE(Has(*r, "Передано по смене, р."));
    EXPECT_TRUE(Has(*r, "Отчет составили и смену сдали:"));
    EXPECT_FALSE(Has(*r, "Поступления/возвраты нефтепродуктов")) << "returns are off";
    // The whole list is compared: with the options reset no sub-report may join. After the report
    // both the data module's mark and the report module's must be gone, or the next report would
    // be refused.
    EXPECT_EQ(reports_->LastParts(), std::vector<std::string>{"stdRelayReport"});
    EXPECT_FALSE(data_->ShiftReportRunning());
    EXPECT_FALSE(reports_->Running());
}

TEST_F(RudReportsTest, TheDetailedLayoutListsEachTanksPumps)
{
    db_->Exec("UPDATE afscfg SET ReportName = '<Подробный>'");
    const auto r = Make();
    EXPECT_EQ(reports_->LastParts().front(), "bigRelayReport");
    // Page sizes are in tenths of a millimetre, so an A4 sheet on its long side is 2970 wide.
    EXPECT_EQ(r->pages.front().width, 2970) << "landscape";
    EXPECT_TRUE(Has(*r, "Конечные уровни"));
    EXPECT_TRUE(Has(*r, "Начальный остаток"));
    EXPECT_TRUE(Has(*r, "№ ТРК"));
    EXPECT_TRUE(Has(*r, "Поступления нефтепродуктов"));
    EXPECT_TRUE(Has(*r, "Передано по смене:"));
    EXPECT_TRUE(Has(*r, "Отчет составлен 16.12.2026 21:30:00"));
    // Six pumps under three tanks: each tank's row is followed by its two.
    const std::vector<std::string> texts = r->PageTexts(0);
    // The texts are compared whole, so "12" does not count. Three come from the pumps' side
    // numbers, one under each tank, and the fourth is the number of tank 2.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2"), 3 + 1) << "side 2 under each tank, tank 2";
}

TEST_F(RudReportsTest, TheLayoutWithMassesCarriesTheFirstPumpOnTheTankRow)
{
    db_->Exec("UPDATE afscfg SET ReportName = '<Подробный>'");
    // Figures that can be followed on the page: the start mass is 1000 x 0.75 = 750, the final
    // volume lies 800 - 805 = -5 from the book, and the final mass 800 x 0.75 - 603.75 = -3.75.
    // The book weight of 742,5 is printed as it stands.
    db_->Exec("UPDATE tankstat SET InitialRemainder = 1000, InitialDensity = 0.75, InitialBookRemainder = 990, "
              "InitialBookWeight = 742.5, FinalRemainder = 800, Density = 0.75, FinalBookRemainder = 805, "
              "FinalBookWeight = 603.75 WHERE TankNo = 1");
    // Without a pipeline volume nothing is added to the measured remainders, so the expected
    // figures follow from the row above alone.
    db_->Exec("UPDATE tanks SET PipelineVolume = 0 WHERE TankNo = 1");
    db_->Exec("INSERT INTO realization (ProductCode, PaymentType, Amount, Cost, Mass) VALUES (92, -1, 100, 5000, 74.5)");
    core::SetProgOpt(0x30800000, true);  // density and mass required
    const auto r = Make();
    EXPECT_EQ(reports_->LastParts().front(), "bigRelayReportWithMass");
    EXPECT_EQ(r->pages.front().width, 2970) << "landscape";
    for (const char* text : {"Измерения в резервуаре в конце смены", "21", "1000,00", "742,5", "750", "-5,00",
                             "-3,75", "-15,00", "масса:", "74,5"})
        EXPECT_TRUE(Has(*r, text)) << text;
    // The first pump is on its tank's row: three tank rows, one further
    // pump row under each, so side 1 appears once per tank in the table
    // and no tank row is left without its pump.
    const std::vector<std::string> texts = r->PageTexts(0);
    EXPECT_GE(std::count(texts.begin(), texts.end(), "1"), 3);
    EXPECT_GE(std::count(texts.begin(), texts.end(), "2"), 3);
}

TEST_F(RudReportsTest, AnOpenShiftGetsTheIntermediateHeading)
{
    // The data module has loaded the shift as closed by now. The heading changes nevertheless,
    // which shows that the row is read again for the report.
    db_->Exec("UPDATE Relay SET InProgress = 1");
    const auto r = Make();
    EXPECT_TRUE(Has(*r, "Промежуточный сменный отчет №12"));
}

TEST_F(RudReportsTest, TheMainTemplateByReportName)
{
    // The field in brackets is resolved against the shift's row while the report is built, so the
    // page says "Свой шаблон 12" for RelayOrder 12.
    WriteTemplate("Мой", "Свой шаблон [Data.tblRelay.RelayOrder]");
    struct Case {
        const char* reportName;
        const char* part;
        bool warned;
    };
    // Names in angle brackets choose a built-in layout and do not warn. "<Клиентский>" ends at the
    // standard layout here because the fixture's services have no client library. A plain name is
    // looked for as a file, and a missing file brings the warning.
    const Case cases[] = {
        {"<Стандартный>", "stdRelayReport", false},
        {"<Подробный>", "bigRelayReport", false},
        {"<Клиентский>", "stdRelayReport", false},
        {"Нет такого", "stdRelayReport", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a box belongs to the case that caused it. The unknown name has
        // to stay the last case: the check after the loop reads the box it leaves.
        boxes_.shown.clear();
        db_->Exec("UPDATE afscfg SET ReportName = ?", {Variant(c.reportName)});
        Make();
        EXPECT_EQ(reports_->LastParts().front(), c.part) << c.reportName;
        EXPECT_EQ(!boxes_.shown.empty(), c.warned) << c.reportName;
    }
    EXPECT_EQ(boxes_.shown.front(),
              "Не найден шаблон отчета \"Нет такого\". Будет использован стандартный шаблон.|Предупреждение");
    db_->Exec("UPDATE afscfg SET ReportName = 'Мой'");
    const auto r = Make();
    EXPECT_TRUE(Has(*r, "Свой шаблон 12")) << "the file reads the same data";
    // For a layout from a file the part is recorded by its full path; a built-in one is recorded
    // by its name.
    EXPECT_EQ(reports_->LastParts().front(), templates_ + "Мой.frf");
}

TEST_F(RudReportsTest, SubReportsJoinByOptionAndData)
{
    // Overflows need the option and an overflow; the act an output on the
    // measurer.
    data_->Forecourt().pumps.Items().front()->OverflowAmount = 0.5;
    // The pump has an overflow but the option is still off, so the first report shows that data
    // alone does not bring the statement in. The next one adds the option to the same data.
    auto r = Make();
    EXPECT_FALSE(Has(*r, "Ведомость переливов на")) << "option off";
    core::EnableProgOpt(0x10001000);
    r = Make();
    EXPECT_TRUE(Has(*r, "Ведомость переливов на АЗС №5"));
    // The option stays on while the amount falls to 0.0004 litre, under the 0.001 of a millilitre.
    // It stays there for the rest of the test, which keeps the statement out of the last list of
    // parts.
    data_->Forecourt().pumps.Items().front()->OverflowAmount = 0.0004;
    r = Make();
    EXPECT_FALSE(Has(*r, "Ведомость переливов на")) << "below a millilitre is no overflow";

    // The act needs its option and an output on the measurer. The inserted row is the matching
    // technological output, marked by payment type 65536 like the one among the prepared sales.
    core::EnableProgOpt(0x31000000);
    data_->Forecourt().pumps.Items().front()->MeasurerOutput = 3;
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, WSID) "
              "VALUES ('2026-12-16 10:20:00.000', 1, 1, 92, 3, 50, 150, 65536, 0)");
    r = Make();
    EXPECT_TRUE(Has(*r, "Акт технологического отпуска"));
    EXPECT_TRUE(Has(*r, "К сменному отчету №12 от 16.12.26 АЗС №5"));

    // The option comes first and the receipt after it, so the report is seen to stay out while the
    // table is empty.
    core::EnableProgOpt(0x60000008);
    r = Make();
    EXPECT_FALSE(Has(*r, "Протокол печати чеков возврата на")) << "no return receipts";
    db_->Exec("INSERT INTO RetChecks (ID, WSID, SeqNo, ProductCode, Amount, Price, PaidSumm) "
              "VALUES (1, 0, 1, 92, 2, 50, 100)");
    r = Make();
    EXPECT_TRUE(Has(*r, "Протокол печати чеков возврата на АЗС №5"));
    // The list proves the order as well: the main layout first, then the act, then the return
    // receipts. The overflow statement is missing though its option is on.
    EXPECT_EQ(reports_->LastParts(),
              (std::vector<std::string>{"stdRelayReport", "techOutAct", "retChecksReport"}));
}

TEST_F(RudReportsTest, StatementOutputByClientAndCashDiscounts)
{
    core::EnableProgOpt(0x00000200);  // statement output allowed
    core::EnableProgOpt(0x40800000);  // its summary in the shift report
    core::EnableProgOpt(0x41000000);  // cash sales with a discount
    db_->Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (7, 'ООО Вектор'), (8, 'Без отпуска')");
    // The client's two takings of product 92 add up to 10 + 5 = 15 litres and 500 + 250 = 750. The
    // third row has no product code and counts as goods, which puts 1 and 99 into the shop column.
    // Client 8 has no rows and so no line.
    db_->Exec("INSERT INTO acctrans (TransTime, ClientCode, AccountNumber, ProductCode, Amount, Cost) VALUES "
              "('2026-12-16 10:00:00.000', 7, 1, 92, 10, 500), ('2026-12-16 10:01:00.000', 7, 1, 92, 5, 250), "
              "('2026-12-16 10:02:00.000', 7, 1, 0, 1, 99)");
    // Both payment types, -3 and -2, count as cash here. The first sale is 10 x 50 = 500 less 10
    // percent, which is 450 with a discount of 50; the second pays its full 200. The discount's
    // own line shows 450, the footer 450 + 200 = 650.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, WSID, "
              "DiscountType, DiscountValue) VALUES "
              "('2026-12-16 10:00:00.000', 1, 1, 92, 10, 50, 450, -3, 0, 0, 10), "
              "('2026-12-16 11:00:00.000', 1, 1, 92, 4, 50, 200, -2, 0, 0, 0)");
    const auto r = Make();
    EXPECT_TRUE(Has(*r, "Отчет отпуска по ведомости на АЗС №5"));
    EXPECT_TRUE(Has(*r, "ООО Вектор"));
    EXPECT_FALSE(Has(*r, "Без отпуска")) << "a client without statement output is left out";
    EXPECT_TRUE(Has(*r, "15,00")) << "the client's litres of the product";
    EXPECT_TRUE(Has(*r, "Магазин"));
    // The statement output is a cross table: the client's line holds a cell
    // under each column (the shift's products, then the shop).
    {
        const std::vector<std::size_t> pages = r->FindText("Отчет отпуска по ведомости на АЗС №5", false);
        ASSERT_FALSE(pages.empty());
        const report::TPreparedPage& page = r->pages[pages.front()];
        // Compares the whole text and takes the first item that has it. ADD_FAILURE is used
        // because an ASSERT cannot stand in a lambda that returns a value; the ASSERT_TRUE after
        // the lookups then stops the test before a null pointer is used.
        auto find = [&page](const std::string& text) -> const report::TPageItem* {
            for (const report::TPageItem& item : page.items)
                if (item.text == text)
                    return &item;
            ADD_FAILURE() << "no \"" << text << "\" on the page";
            return nullptr;
        };
        // A cell is found by its place: the left edge of its column's caption and the top of its
        // line, moved down by dy. An empty result means that no text stands there, so a blank cell
        // and an absent one look the same.
        auto under = [&page](const report::TPageItem& column, const report::TPageItem& line, std::int32_t dy) {
            for (const report::TPageItem& item : page.items)
                if (item.x == column.x && item.y == line.y + dy && !item.text.empty())
                    return item.text;
            return std::string();
        };
        const report::TPageItem* client = find("ООО Вектор");
        const report::TPageItem* total = find("ИТОГО");
        const report::TPageItem* p92 = find("АИ-92");
        const report::TPageItem* p95 = find("АИ-95");
        const report::TPageItem* shop = find("Магазин");
        ASSERT_TRUE(client && total && p92 && p95 && shop);
        EXPECT_EQ(p92->y, shop->y) << "the captions on one line";
        EXPECT_LT(p92->x, shop->x) << "the shop after the products";
        EXPECT_TRUE(find("Клиент"));
        struct Cell {
            const char* name;
            const report::TPageItem* column;
            const report::TPageItem* line;
            std::string litres, summ;
        };
        // A line of this table is two texts high: the litres at the height of the caption and the
        // sum 50 units, five millimetres, below. A product the client did not take prints zeros
        // and not blanks.
        const Cell cells[] = {
            {"both of the client's 92 takings", p92, client, "15,00", "750,00"},
            {"a product the client did not take", p95, client, "0,00", "0,00"},
            {"the goods as the statement holds them", shop, client, "1,00", "99,00"},
            {"the 92 total", p92, total, "15,00", "750,00"},
            {"the goods total", shop, total, "1,00", "99,00"},
        };
        for (const Cell& c : cells) {
            EXPECT_EQ(under(*c.column, *c.line, 0), c.litres) << c.name;
            EXPECT_EQ(under(*c.column, *c.line, 50), c.summ) << c.name;
        }
    }
    EXPECT_TRUE(Has(*r, "Расшифровка отпуска за наличные со скидкой на АЗС №5"));
    EXPECT_TRUE(Has(*r, "650,00")) << "the product's footer sums every cash sale, also without a discount";
    // The cash discounts as a cross table: a line per discount under the
    // same columns, its row total under "Всего:", and the sums' line.
    {
        const std::vector<std::size_t> pages = r->FindText("Расшифровка отпуска за наличные со скидкой на АЗС №5", false);
        ASSERT_FALSE(pages.empty());
        const report::TPreparedPage& page = r->pages[pages.front()];
        // Other tables may share the page and have the same product captions. The search is
        // limited to items below this heading, so the column found belongs to this table.
        std::int32_t top = 0;
        for (const report::TPageItem& item : page.items)
            if (item.text == "Расшифровка отпуска за наличные со скидкой на АЗС №5")
                top = item.y;
        auto find = [&page, top](const std::string& text) -> const report::TPageItem* {
            for (const report::TPageItem& item : page.items)
                if (item.text == text && item.y > top)
                    return &item;
            ADD_FAILURE() << "no \"" << text << "\" under the heading";
            return nullptr;
        };
        auto under = [&page](const report::TPageItem& column, std::int32_t y) {
            for (const report::TPageItem& item : page.items)
                if (item.x == column.x && item.y == y && !item.text.empty())
                    return item.text;
            return std::string();
        };
        const report::TPageItem* p92 = find("АИ-92");
        const report::TPageItem* p95 = find("АИ-95");
        const report::TPageItem* all = find("Всего:");
        const report::TPageItem* discountLine = find("СУММА СКИДКИ");
        const report::TPageItem* sums = find("ИТОГО Сумма:");
        ASSERT_TRUE(p92 && p95 && all && discountLine && sums);
        // The expected caption comes from the program's own function, so the test does not fix how
        // a discount of 10 is worded.
        EXPECT_TRUE(find(data::DiscountDisplayString(0, 10)));
        // "СУММА СКИДКИ" captions the third text of a discount's line. Going back 100 units gives
        // the litres, with the sum at +50 and the discount at +100.
        const std::int32_t line = discountLine->y - 100;
        struct Cell {
            const char* name;
            const report::TPageItem* column;
            std::int32_t y;
            std::string text;
        };
        // The discount's line and the sums' line differ by the undiscounted sale: 450,00 against
        // 650,00 under the same column. The discount is 50,00 in both, as that sale adds nothing
        // to it. The row's total has no litres, since litres of different products are not summed.
        const Cell cells[] = {
            {"the discount's litres of 92", p92, line, "10,00"},
            {"its sum", p92, line + 50, "450,00"},
            {"its discount", p92, line + 100, "50,00"},
            {"a product without it", p95, line + 50, "0,00"},
            {"the row's total has no litres", all, line, ""},
            {"the row's total sum", all, line + 50, "450,00"},
            {"the row's total discount", all, line + 100, "50,00"},
            {"every cash sale of 92", p92, sums->y, "650,00"},
            {"every cash sale's discount of 92", p92, sums->y + 50, "50,00"},
            {"every cash sale", all, sums->y, "650,00"},
        };
        for (const Cell& c : cells)
            EXPECT_EQ(under(*c.column, c.y), c.text) << c.name;
    }
    EXPECT_EQ(reports_->LastParts(), (std::vector<std::string>{"stdRelayReport", "frListClientsReport", "frDiscountsReport"}));

    // Every payment type: a value within 0.009 of the discount counts.
    core::EnableProgOpt(0x70008000);
    // The two discounts, 20 and 20.009, fall into one cell: 10 + 1 = 11 litres and 400 + 40 = 440
    // paid. At the full price of 50 they would cost 550, so the discount is 110.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, WSID, "
              "DiscountType, DiscountValue) VALUES "
              "('2026-12-16 12:00:00.000', 1, 1, 92, 10, 50, 400, 5, 0, 0, 20), "
              "('2026-12-16 12:05:00.000', 1, 1, 92, 1, 50, 40, 5, 0, 0, 20.009)");
    const auto all = Make();
    EXPECT_TRUE(Has(*all, "Расшифровка отпуска по всем типам оплаты со скидкой на АЗС №5"));
    EXPECT_TRUE(Has(*all, "11,000")) << "both sales in the cell of the discount 20";
    EXPECT_EQ(reports_->LastParts().back(), "frDiscountsAllTypeReport");
    // Per payment type a cross table: the last type's sums line holds the
    // product's discounted sales under its column and over all under "Всего".
    {
        const std::string heading = "Расшифровка отпуска по всем типам оплаты со скидкой на АЗС №5";
        const std::vector<std::size_t> pages = all->FindText(heading, false);
        ASSERT_FALSE(pages.empty());
        // One table is printed per payment type, so the last page with the heading holds the last
        // type, the one of the sales just added.
        const report::TPreparedPage& page = all->pages[pages.back()];
        std::int32_t top = 0;
        for (const report::TPageItem& item : page.items)
            if (item.text == heading)
                top = item.y;
        const report::TPageItem *p92 = nullptr, *total = nullptr, *sums = nullptr, *litres = nullptr;
        // The column captions are taken at their first appearance below the heading, the sums'
        // line and the litres at their last, since these have no guard against being replaced.
        // That ties the sums to the payment type printed last.
        for (const report::TPageItem& item : page.items) {
            if (item.y <= top)
                continue;
            if (item.text == "АИ-92" && !p92)
                p92 = &item;
            if (item.text == "Всего" && !total)
                total = &item;
            if (item.text == "ИТОГО Сумма:")
                sums = &item;
            if (item.text == "11,000")
                litres = &item;
        }
        ASSERT_TRUE(p92 && total && sums && litres);
        EXPECT_EQ(litres->x, p92->x) << "the discount's litres under the product";
        auto under = [&page](const report::TPageItem& column, std::int32_t y) {
            for (const report::TPageItem& item : page.items)
                if (item.x == column.x && item.y == y && !item.text.empty())
                    return item.text;
            return std::string();
        };
        EXPECT_EQ(under(*p92, litres->y + 50), "440,00");
        EXPECT_EQ(under(*p92, litres->y + 100), "110,00");
        EXPECT_EQ(under(*total, litres->y), "") << "the row's total has no litres";
        EXPECT_EQ(under(*total, litres->y + 50), "440,00");
        EXPECT_EQ(under(*p92, sums->y), "440,00");
        EXPECT_EQ(under(*p92, sums->y + 50), "110,00");
        EXPECT_EQ(under(*total, sums->y), "440,00");
    }
}

TEST_F(RudReportsTest, PaymentSubtypesByProduct)
{
    core::EnableProgOpt(0x70000800);
    // The two card sales share type and PaymentInfo and fall into one cell: 12 litres, 480 + 100 =
    // 580 paid, and 10 x 50 - 480 = 20 of discount. The cash sale carries the same PaymentInfo but
    // has no part in the report; with it the sum would be 830.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, "
              "PaymentInfo, WSID) VALUES "
              "('2026-12-16 10:00:00.000', 1, 1, 92, 10, 50, 480, 1342177285, 16777219, 0), "
              "('2026-12-16 11:00:00.000', 1, 1, 92, 2, 50, 100, 1342177285, 16777219, 0), "
              "('2026-12-16 12:00:00.000', 1, 1, 92, 5, 50, 250, -1, 16777219, 0)");
    const auto r = Make();
    EXPECT_TRUE(Has(*r, "Расшифровка реализации по подтипам оплаты"));
    EXPECT_TRUE(Has(*r, "Бизнес-карта \"Сбербанк\"+\"Спасибо\""));
    EXPECT_TRUE(Has(*r, "580,00")) << "both card sales of the product in one cell";
    EXPECT_TRUE(Has(*r, "20,00")) << "the discount";
    EXPECT_TRUE(Has(*r, "12,00")) << "the litres";
    EXPECT_EQ(reports_->LastParts().back(), "paymentSubtypeReport");
}

// The payment subtype report is a cross table: a line per subtype with a
// cell per product and the goods column, the row's total under "Всего",
// and the total line of the columns' sums.
TEST_F(RudReportsTest, PaymentSubtypesPrintACrossTableWithItsTotals)
{
    core::EnableProgOpt(0x70000800);
    core::EnableProgOpt(0x00000002);  // shop support: the goods column
    // The shop has to be present before the report is made, as the goods column needs both the
    // option and the storage.
    shop_ = std::make_unique<TDeskShop>(*db_);
    // The second code is the smaller one, so its line must come first although its sale is
    // inserted after those of the first.
    const std::int32_t a = 16777219, b = 16777218;
    // For the first subtype product 92 gives 12 litres, 580 and a discount of 20; diesel gives 4
    // litres, 230 and 4 x 60 - 230 = 10. The second subtype has 5 litres of diesel at the full
    // 300. The last row is cash and must not appear.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, "
              "PaymentInfo, WSID) VALUES "
              "('2026-12-16 10:00:00.000', 1, 1, 92, 10, 50, 480, 1342177285, " + std::to_string(a) + ", 0), "
              "('2026-12-16 10:30:00.000', 1, 1, 92, 2, 50, 100, 1342177285, " + std::to_string(a) + ", 0), "
              "('2026-12-16 11:00:00.000', 1, 1, 50, 4, 60, 230, 1342177285, " + std::to_string(a) + ", 0), "
              "('2026-12-16 11:30:00.000', 1, 1, 50, 5, 60, 300, 1342177285, " + std::to_string(b) + ", 0), "
              "('2026-12-16 12:00:00.000', 1, 1, 92, 5, 50, 250, -1, " + std::to_string(a) + ", 0)");
    // The first check brings 150 and a discount of 7.5 into the goods column. The row's total is
    // then 580 + 230 + 150 = 960 with 20 + 10 + 7.5 = 37.5 off, and the whole table comes to 960 +
    // 300 = 1260. The check of 99 is paid in cash and left out.
    db_->Exec("INSERT INTO WareChecks (CheckID, WSID, PaymentID, PaymentSubType, CheckTotal, SumDiscount) VALUES "
              "(1, 0, 1342177285, " + std::to_string(a) + ", 150, 7.5), (2, 0, -1, 0, 99, 0)");
    const auto r = Make();
    ASSERT_EQ(reports_->LastParts().back(), "paymentSubtypeReport");

    // The report's page and its texts by position.
    const std::vector<std::size_t> headingPages = r->FindText("Расшифровка реализации по подтипам оплаты", false);
    ASSERT_FALSE(headingPages.empty());
    const report::TPreparedPage& page = r->pages[headingPages.back()];
    // Takes the first item with this text at minY or lower. The lines are looked for from one unit
    // below the captions, so nothing above the table's body can match. After a failure it returns
    // -1, -1 and lets the test go on to report the other cells too.
    auto at = [&page](const std::string& text, std::int32_t minY = 0) -> std::pair<std::int32_t, std::int32_t> {
        for (const report::TPageItem& item : page.items)
            if (item.text == text && item.y >= minY)
                return {item.x, item.y};
        ADD_FAILURE() << "no \"" << text << "\" on the page";
        return {-1, -1};
    };
    // Limited to text items, so a frame or another kind of item at the same place cannot be taken
    // for the cell. A blank cell gives an empty string, which is what the volume of the goods and
    // total columns must be.
    auto textAt = [&page](std::int32_t x, std::int32_t y) {
        for (const report::TPageItem& item : page.items)
            if (item.x == x && item.y == y && item.kind == report::TItemKind::Text && !item.text.empty())
                return item.text;
        return std::string();
    };
    // The names come from the program's own description of the payment, so the test checks where
    // they stand and not how they are worded.
    const std::string nameA = data::BankCardPaymentDescr(data::kPetrolPlusPayment, static_cast<std::uint32_t>(a));
    const std::string nameB = data::BankCardPaymentDescr(data::kPetrolPlusPayment, static_cast<std::uint32_t>(b));
    const auto col92 = at("АИ-92"), colDt = at("ДТ"), colShop = at("Товары"), colTotal = at("Всего");
    EXPECT_LT(col92.first, colDt.first) << "columns in the products' sort order";
    EXPECT_LT(colDt.first, colShop.first) << "the goods column last";
    EXPECT_LT(colShop.first, colTotal.first) << "the total column after every product";
    EXPECT_EQ(col92.second, colTotal.second) << "the captions stand on one line";
    const auto rowA = at(nameA + ", объем:", col92.second + 1);
    const auto rowB = at(nameB + ", объем:", col92.second + 1);
    const auto totals = at("ИТОГО, объем:", col92.second + 1);
    // The line order follows the subtype's code, 16777218 before 16777219, and not the order of
    // the sales or the names.
    EXPECT_LT(rowB.second, rowA.second) << "subtypes by code";
    EXPECT_LT(rowA.second, totals.second) << "the total line closes the table";
    EXPECT_EQ(textAt(rowA.first, rowA.second + 50), "сумма:");
    EXPECT_EQ(textAt(totals.first, totals.second + 100), "скидка:");

    struct Cell {
        const char* name;
        std::pair<std::int32_t, std::int32_t> column, line;
        std::string volume, amount, discount;
    };
    const Cell cells[] = {
        {"both card sales of 92 in one cell, cash left out", col92, rowA, "12,00", "580,00", "20,00"},
        {"the subtype's diesel", colDt, rowA, "4,00", "230,00", "10,00"},
        {"the goods column has no volume", colShop, rowA, "", "150,00", "7,50"},
        {"the row's total has no volume", colTotal, rowA, "", "960,00", "37,50"},
        {"a product the subtype did not sell", col92, rowB, "0,00", "0,00", "0,00"},
        {"the other subtype's diesel", colDt, rowB, "5,00", "300,00", "0,00"},
        {"its total", colTotal, rowB, "", "300,00", "0,00"},
        {"92 over every subtype", col92, totals, "12,00", "580,00", "20,00"},
        {"diesel over every subtype", colDt, totals, "9,00", "530,00", "10,00"},
        {"goods over every subtype", colShop, totals, "", "150,00", "7,50"},
        {"the overall sums", colTotal, totals, "", "1260,00", "37,50"},
    };
    // Each line of the table is three texts high: the volume at the caption's height, the sum 50
    // units below and the discount 100 below.
    for (const Cell& c : cells) {
        const std::int32_t x = c.column.first, y = c.line.second;
        EXPECT_EQ(textAt(x, y), c.volume) << c.name;
        EXPECT_EQ(textAt(x, y + 50), c.amount) << c.name;
        EXPECT_EQ(textAt(x, y + 100), c.discount) << c.name;
    }
}

// The realization table of the standard layout is a cross table: a column
// per product with the total column "Всего по оплате", a line per payment
// type, and the footer lines per product and over every product.
TEST_F(RudReportsTest, TheRealizationCrossTableWithItsFooterLines)
{
    // The demo station brings rows of its own. Both tables are emptied so that every figure below
    // can be added up from the rows inserted next.
    db_->Exec("DELETE FROM realization");
    db_->Exec("DELETE FROM output");
    db_->Exec("INSERT INTO realization (ProductCode, PaymentType, Amount, Cost, Mass) VALUES "
              "(92, -1, 10, 500, 7.4), (92, 5, 4, 200, 3), (50, -1, 3, 180, 2.5)");
    // The same sales as in the realization table, but with their price, so discounts and fillings
    // can be counted. The cashless one is 4 x 50 = 200 less 190 paid, a discount of 10. The
    // technological output of 2 litres must not count as a filling, so product 92 has two fillings
    // and not three.
    db_->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, WSID) "
              "VALUES ('2026-12-16 10:00:00.000', 1, 1, 92, 10, 50, 500, -1, 0), "
              "('2026-12-16 10:10:00.000', 1, 1, 92, 4, 50, 190, 5, 0), "
              "('2026-12-16 10:20:00.000', 1, 1, 50, 3, 60, 180, -1, 0), "
              "('2026-12-16 10:30:00.000', 1, 1, 92, 2, 50, 0, 65536, 0)");
    const auto r = Make();
    const std::vector<std::size_t> pages = r->FindText("Расшифровка реализации", false);
    ASSERT_FALSE(pages.empty());
    const report::TPreparedPage& page = r->pages[pages.front()];
    auto at = [&page](const std::string& text) -> std::pair<std::int32_t, std::int32_t> {
        for (const report::TPageItem& item : page.items)
            if (item.text == text)
                return {item.x, item.y};
        ADD_FAILURE() << "no \"" << text << "\" on the page";
        return {-1, -1};
    };
    auto textAt = [&page](std::int32_t x, std::int32_t y) {
        for (const report::TPageItem& item : page.items)
            if (item.x == x && item.y == y && !item.text.empty())
                return item.text;
        return std::string();
    };
    const auto col92 = at("АИ-92"), col95 = at("АИ-95"), colDt = at("ДТ"), total = at("Всего по оплате");
    EXPECT_LT(col92.first, col95.first);
    EXPECT_LT(col95.first, colDt.first);
    EXPECT_LT(colDt.first, total.first) << "the total column after the products";
    // The price is the product's own from the station's tables. The inserted sales use 50, so a
    // price taken from them would be noticed.
    EXPECT_EQ(textAt(col92.first, col92.second + 50), "52,40") << "the price under the product's name";
    const std::string cashName = data::PaymentName(-1);

    struct Line {
        const char* name;
        std::string caption;
        std::vector<std::string> p92, p95, dt, all;  // one text per line of the group
    };
    // Some lines can be checked against others. Every payment is cash plus cashless: 500 + 200 =
    // 700 for product 92 and 680 + 200 = 880 over all products. Fillings are 1 in cash out of 2
    // for product 92. Product 95 has no rows but keeps its column, filled with zeros.
    const Line lines[] = {
        {"the cash payment type's row", cashName + ", объем:", {"10,00", "500,00"}, {"0,00", "0,00"},
         {"3,00", "180,00"}, {"13,00", "680,00"}},
        {"cash over every product", "Всего за нал, объем:", {"10,00", "500,00"}, {"0,00", "0,00"}, {"3,00", "180,00"},
         {"13,00", "680,00"}},
        {"cashless sales with a discount", "Всего по б/н со скидкой, объем:", {"4,00", "190,00", "10,00"},
         {"0,00", "0,00", "0,00"}, {"0,00", "0,00", "0,00"}, {"4,00", "190,00", "10,00"}},
        {"cashless", "Всего по б/н, объем:", {"4,00", "200,00"}, {"0,00", "0,00"}, {"0,00", "0,00"},
         {"4,00", "200,00"}},
        {"every payment", "Всего по НП, объем:", {"14,00", "700,00"}, {"0,00", "0,00"}, {"3,00", "180,00"},
         {"17,00", "880,00"}},
        {"cash fillings", "Кол-во заправок нал.:", {"1"}, {"0"}, {"1"}, {"2"}},
        {"fillings without the technological output", "Кол-во заправок всего:", {"2"}, {"0"}, {"1"}, {"3"}},
    };
    for (const Line& l : lines) {
        const auto caption = at(l.caption);
        // The four columns go through the same check, each with its own texts. Text i of a group
        // stands 50 x i units below the caption, so the discount of the third line is looked for
        // at +100.
        for (const auto& [column, texts] : {std::pair{col92, l.p92}, std::pair{col95, l.p95}, std::pair{colDt, l.dt},
                                           std::pair{total, l.all}}) {
            for (std::size_t i = 0; i < texts.size(); ++i)
                EXPECT_EQ(textAt(column.first, caption.second + static_cast<std::int32_t>(50 * i)), texts[i])
                    << l.name << ", line " << i << ", column at " << column.first;
        }
    }

    // The layout with masses: a mass line under each volume line.
    db_->Exec("UPDATE afscfg SET ReportName = '<Подробный>'");
    // The option decides between the two detailed layouts: with density and mass required the same
    // "<Подробный>" leads to the one with masses.
    core::SetProgOpt(0x30800000, true);
    const auto withMass = Make();
    ASSERT_EQ(reports_->LastParts().front(), "bigRelayReportWithMass");
    const std::vector<std::size_t> massPages = withMass->FindText("Всего за нал, объем:", false);
    ASSERT_FALSE(massPages.empty());
    const report::TPreparedPage& massPage = withMass->pages[massPages.front()];
    // Returns null without a failure of its own; the ASSERT_TRUE after the lookups reports a
    // missing text and protects the reads that follow.
    auto find = [&massPage](const std::string& text) -> const report::TPageItem* {
        for (const report::TPageItem& item : massPage.items)
            if (item.text == text)
                return &item;
        return nullptr;
    };
    auto below = [&massPage](const report::TPageItem& column, const report::TPageItem& line, std::int32_t dy) {
        for (const report::TPageItem& item : massPage.items)
            if (item.x == column.x && item.y == line.y + dy && !item.text.empty())
                return item.text;
        return std::string();
    };
    const report::TPageItem* cash = find("Всего за нал, объем:");
    const report::TPageItem* p92 = find("АИ-92");
    const report::TPageItem* all = find("Всего по оплате");
    ASSERT_TRUE(cash && p92 && all);
    // The mass takes the place at +50, where the other layout has the sum, and the sum moves on to
    // +100. The cash mass is 7,4 for product 92 and 7,4 + 2,5 = 9,9 with diesel.
    EXPECT_EQ(below(*cash, *cash, 50), "масса:");
    EXPECT_EQ(below(*p92, *cash, 50), "7,4") << "the product's cash mass";
    EXPECT_EQ(below(*all, *cash, 50), "9,9") << "the cash mass of every product";
    EXPECT_EQ(below(*p92, *cash, 100), "500,00") << "the sum after the mass";
}

TEST_F(RudReportsTest, TemplateFilesReplaceSubReportsAndReuseTheirSlots)
{
    core::EnableProgOpt(0x10001000);  // overflows
    core::EnableProgOpt(0x31000000);  // act of technological output
    data_->Forecourt().pumps.Items().front()->OverflowAmount = 2;
    data_->Forecourt().pumps.Items().front()->MeasurerOutput = 1;
    // A file with a sub-report's name replaces the built-in layout. It is printed over the same
    // data set, so [SideNumber] gives 1 for the first pump. The conditions stay in force, which is
    // why the test sets the option and the amount first.
    WriteTemplate("Overflows", "Переливы из файла [SideNumber]", "frdsPumpStat");
    WriteTemplate("TechOutAct", "Акт из файла");
    auto r = Make();
    EXPECT_TRUE(Has(*r, "Переливы из файла 1")) << "the file reads the built-in layout's data set";
    EXPECT_TRUE(Has(*r, "Акт из файла"));
    EXPECT_FALSE(Has(*r, "Ведомость переливов на"));
    // Two files, two slots. If each report took new ones, the second would leave four.
    EXPECT_EQ(reports_->Slots().SlotCount(), 2);
    r = Make();
    EXPECT_EQ(reports_->Slots().SlotCount(), 2) << "a later report reuses the slots";
}

// A template file prints the incoming's kind and the pump's connection by
// their fields' own texts.
TEST_F(RudReportsTest, TemplatesPrintBooleanFieldsByTheirTexts)
{
    // One incoming and one return, differing in IsInput. The template must print the field's own
    // words, "Прием" and "Возврат", and not 1 and 0.
    db_->Exec("INSERT INTO Input (InputTime, TimeStamp, TankNo, ProductCode, DocNumber, DocInfo, DocAmount, "
              "Amount, IsInput, Ordr) VALUES "
              "('2026-12-16 12:00:00.000', '2026-12-16 12:00:00.000', 1, 92, '1', 'ТТН 1', 500, 490, 1, 1), "
              "('2026-12-16 13:00:00.000', '2026-12-16 13:00:00.000', 1, 92, '2', 'ТТН 2', 50, 50, 0, 2)");
    // Pump 1 is left on line, so the same template has to give both texts of the field.
    db_->Exec("UPDATE pumpstat SET OnLine = 0 WHERE PumpNo = 2");
    WriteTemplate("Kinds", "вид [DocInfo]: [IsInput]", "frdsInputs");
    WriteTemplate("Online", "ТРК [PumpNo] на связи: [OnLine]", "frdsPumpStatSrtByProduct");
    {
        // The block closes the stream, which writes the file out before the report reads it. The
        // lines have the form of the real file: a folder with a backslash, and CR LF at the end.
        std::ofstream ini(station_.StationFolder + "data/AddReport.ini", std::ios::binary);
        ini << "ReportTemplates\\Kinds\r\nReportTemplates\\Online\r\n";
    }
    const auto r = Make();
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"an incoming", "вид ТТН 1: Прием"},
        {"a return", "вид ТТН 2: Возврат"},
        {"a pump on line", "ТРК 1 на связи: Да"},
        {"a pump off line", "ТРК 2 на связи: Нет"},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(Has(*r, row.text)) << row.name;
}

TEST_F(RudReportsTest, AddReportIniAddsItsFoundTemplates)
{
    WriteTemplate("Extra", "Дополнительный отчет");
    {
        std::ofstream ini(station_.StationFolder + "data/AddReport.ini", std::ios::binary);
        // The first name has a file and the second has none. The missing one is passed over, and
        // the report goes on with the main layout and one addition.
        ini << "ReportTemplates\\Extra\r\nReportTemplates\\Missing\r\n";
    }
    const auto r = Make();
    EXPECT_TRUE(Has(*r, "Дополнительный отчет"));
    ASSERT_EQ(reports_->LastParts().size(), 2u) << "the missing line is left out";
    EXPECT_EQ(reports_->LastParts().back(), templates_ + "Extra.frf");
}

TEST_F(RudReportsTest, AFailedReportClearsTheMarksAndTheData)
{
    // Without the table the preparation fails in the middle of a report. The old name is given
    // back before the checks, so the last line can prove that a new report works: a mark left
    // behind would make MakeShiftReport return null.
    db_->Exec("ALTER TABLE pumpstat RENAME TO pumpstat_away");
    EXPECT_ANY_THROW(data_->MakeShiftReport(nullptr));
    db_->Exec("ALTER TABLE pumpstat_away RENAME TO pumpstat");
    EXPECT_FALSE(data_->ShiftReportRunning());
    EXPECT_FALSE(reports_->Running());
    EXPECT_TRUE(Make());
}

// A shift closed on the data module: the composite report saved under the
// shift's start, read back, its image recorded, old files purged by
// ReportKeepingTime; with 0 no file but still the image.
TEST_F(RudReportsTest, AShiftCloseSavesTheReportAndRecordsItsImage)
{
    CloseDialogs dialogs;
    ImageHooks hooks;
    // Both services are bare pointers to locals, while the data module lives on until TearDown.
    // They are therefore taken out again at the end of the test.
    data_->ShiftServices().dialogs = &dialogs;
    data_->ShiftServices().hooks = &hooks;
    const std::string saved = station_.StationFolder + "data/reports/";
    fs::create_directories(saved);
    // Two older files and a limit of two: with the new report there are three, so the one of 1
    // November goes and the one of 2 November stays.
    for (const char* old : {"2026-11-01-08-00.frp", "2026-11-02-08-00.frp"})
        std::ofstream(saved + old) << "old";
    db_->Exec("UPDATE afscfg SET ReportKeepingTime = 2");
    pumps::ResumePumpPollers();
    // The shift opens at the fixed clock's 21:30, and this start names the saved file. The start
    // the fixture wrote, 09:00, belongs to the shift before.
    data_->OpenRelay();
    data_->CloseRelay();
    ASSERT_EQ(hooks.images.size(), 1u);
    EXPECT_TRUE(Has(report::DecodePageModel(hooks.images[0]), "Счетчики колонок")) << "the image is the composite";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(saved))
        files.push_back(e.path().filename().string());
    // A directory is listed in no particular order. The names begin with year, month and day, so
    // sorting them as text also sorts them by date.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << "the oldest purged";
    EXPECT_EQ(files[0], "2026-11-02-08-00.frp");
    EXPECT_EQ(files[1], "2026-12-16-21-30.frp") << "named by the shift's start";
    const report::TPreparedReport reopened = report::LoadPreparedFile(saved + files[1]);
    EXPECT_TRUE(Has(reopened, "Сменный отчет №"));
    // Encoding the file that was read back must give exactly the recorded image, so saving loses
    // nothing the page model holds.
    EXPECT_EQ(report::EncodePageModel(reopened), hooks.images[0]);

    db_->Exec("UPDATE afscfg SET ReportKeepingTime = 0");
    db_->Exec("UPDATE Relay SET StartTime = NULL");
    data_->OpenRelay();
    data_->CloseRelay();
    EXPECT_EQ(hooks.images.size(), 2u) << "the image is still recorded";
    // Still the two files from before: a keeping time of 0 writes no new file and removes none of
    // the old ones either.
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 2) << "no file written";
    data_->ShiftServices().dialogs = nullptr;
    data_->ShiftServices().hooks = nullptr;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PointerText(const void* p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// What reaches the report layer's preview and printer.
struct RecordingOutput : report::IReportOutput {
    std::vector<std::string> asked;
    // Tells the caller that the printing succeeded, so a path that asked for it would go on as
    // usual and show up in the list of requests.
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override
    {
        asked.push_back("print");
        return true;
    }
    void Preview(const report::TPreparedReport& r, const report::TPreviewRequest&) override
    {
        asked.push_back("preview " + r.title);
    }
    void Export(const report::TPreparedReport&, const std::string&) override {}
};

// The station's report through the client library, for either interface:
// made at the close into the shift's saved file (or a temporary one when
// none are kept) and recorded as the image; shown by the close-shift
// window's view over a temporary file that goes afterwards; printed by
// the library's own entry. None of our layouts, previews or printers.
TEST_F(RudReportsTest, TheClientLibraryMakesShowsAndPrintsItsReport)
{
    const char* root = std::getenv("NR_TEST_CUSTREP_DIR");
    // Checked before the environment is changed, so stopping here leaves TMPDIR as it was.
    ASSERT_NE(root, nullptr);
    const std::string tmp = station_.StationFolder + "tmp";
    fs::create_directories(tmp);
    // Copied at once, since setenv may invalidate the pointer getenv returned. An empty string
    // stands for "not set" and decides at the end whether the variable is restored or removed.
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // Temporary files now go into the station's folder, where the test can say by name which file
    // the library was given and whether it is gone afterwards.
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string log = station_.StationFolder + "custrep.log";
    setenv("CUSTREP_LOG", log.c_str(), 1);
    // The address and the level are read from the program's own table, so the expected texts show
    // that the library received this very table and not a copy.
    const NrPluginHost* table = station::GetPluginCallbackTable();
    const std::string host = PointerText(table);
    const std::string level = std::to_string(table->header.level);
    struct TCase {
        const char* folder;
        std::string image;  // what the library left in its file
        std::vector<std::string> calls;
    };
    // The view makes its report in this file. The log must name it, and the file itself must be
    // gone once the view has ended.
    const std::string temporary = tmp + "/tmp.frp";
    const std::vector<TCase> cases = {
        {"v1", "v1 db=/station/db", {"v1 show " + temporary, "v1 print /station/db"}},
        {"v2", "v2 interface=2 host=" + host + " level=" + level,
         {"v2 show " + temporary, "v2 print interface=2 host=" + host}},
    };
    CloseDialogs dialogs;
    data_->ShiftServices().dialogs = &dialogs;
    const std::string saved = station_.StationFolder + "data/reports/";
    // Replaces the preview and printer of the report layer for the whole test. Its list has to
    // stay empty: on this path the client library does the showing and printing itself.
    auto output = std::make_shared<RecordingOutput>();
    report::SetReportOutput(output);
    pumps::ResumePumpPollers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.folder);
        station::reports::TClientReportHost libraryHost;
        libraryHost.programFolder = std::string(root) + "/" + c.folder;
        libraryHost.databaseFolder = [] { return std::string("/station/db"); };
        libraryHost.callbacks = [] { return station::GetPluginCallbackTable(); };
        // A new library object per round, so each interface is bound from its own folder. The
        // report module below keeps a pointer to it and is declared after it, so it is destroyed
        // first.
        station::reports::TClientReportLibrary library(libraryHost);
        station::reports::TRudReportsServices services;
        services.stationFolder = [this] { return station_.StationFolder; };
        services.dataFolder = [this] { return station_.StationFolder + "data/"; };
        services.clientReport = &library;
        station::reports::TRudReports client(services);
        // The module registered here lives for one round. The fixture's own is put back at the end
        // of the loop body, before this one is destroyed.
        station::SetShiftReportMaker(&client);
        ImageHooks hooks;
        data_->ShiftServices().hooks = &hooks;
        // The folder goes with its files. The listing after the close shows that it is made again
        // when a report is to be kept.
        fs::remove_all(saved);
        // Removed per round, so the logged calls below belong to one interface.
        fs::remove(log);
        db_->Exec("UPDATE afscfg SET ReportName = '<Клиентский>', ReportKeepingTime = 2");
        db_->Exec("UPDATE Relay SET StartTime = '2026-12-16 09:00:00.000'");

        data_->OpenRelay();
        // The view, the print and the close run in this order, and the log has to repeat it: a
        // show of the temporary file, a print, and a show of the saved file.
        EXPECT_TRUE(data_->ShowOwnShiftReport());
        EXPECT_FALSE(fs::exists(temporary)) << "the view's file goes after the library showed it";
        EXPECT_TRUE(data_->PrintOwnShiftReport());
        data_->CloseRelay();
        ASSERT_EQ(hooks.images.size(), 1u);
        EXPECT_EQ(hooks.images[0], c.image) << "the library's file is the image";
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(saved))
            files.push_back(e.path().filename().string());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], "2026-12-16-21-30.frp") << "the library writes the shift's saved file";
        EXPECT_EQ(ReadAll(saved + files[0]), c.image);
        std::vector<std::string> calls = c.calls;
        // For the close the library is called through the same entry as for the view. The file
        // name makes the difference: the shift's saved file instead of the temporary one.
        calls.push_back(std::string(c.folder) + " show " + saved + files[0]);
        std::vector<std::string> logged;
        {
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                logged.push_back(line);
        }
        EXPECT_EQ(logged, calls);

        db_->Exec("UPDATE afscfg SET ReportKeepingTime = 0");
        db_->Exec("UPDATE Relay SET StartTime = NULL");
        data_->OpenRelay();
        data_->CloseRelay();
        ASSERT_EQ(hooks.images.size(), 2u) << "the image without a saved file";
        EXPECT_EQ(hooks.images[1], c.image);
        // The count stays at the one file of the first close. The image came from the temporary
        // file, which the next check finds removed.
        EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 1) << "no file kept";
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_TRUE(client.LastParts().empty()) << "no built-in layout is touched";
        EXPECT_FALSE(client.Running());
        EXPECT_FALSE(data_->ShiftReportRunning());
        data_->ShiftServices().hooks = nullptr;
        station::SetShiftReportMaker(reports_.get());
    }
    EXPECT_TRUE(output->asked.empty()) << "no preview or print of ours";
    db_->Exec("UPDATE afscfg SET ReportName = NULL");
    // False tells the caller that no client report was chosen, so it has to make and show pages
    // itself. With the client report chosen, both calls above returned true.
    EXPECT_FALSE(data_->ShowOwnShiftReport()) << "our own report makes pages";
    EXPECT_FALSE(data_->PrintOwnShiftReport());
    report::SetReportOutput(nullptr);
    unsetenv("CUSTREP_LOG");
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
    data_->ShiftServices().dialogs = nullptr;
}

// An interface-1 client library in the test itself, whose show runs a
// callback first, as the library's own window lets other work in while it
// is open; it then leaves its report in the file.
std::function<void()> duringClientShow;
int clientShows = 0;
int clientPrints = 0;

// Plain functions, since the loader hands out their addresses and a lambda with captures has none
// to give. What they need to share with the test is therefore kept in the globals above.
void InlineShow(const char*, const char* fileName)
{
    ++clientShows;
    // Runs before the file is written, so whatever the callback tries happens while the outer
    // report is still unfinished.
    if (duringClientShow)
        duringClientShow();
    std::ofstream(fileName, std::ios::binary) << "inline report";
}

std::int32_t InlinePrint(const char*)
{
    ++clientPrints;
    return 0;
}

void InlineConfigure() {}

class TInlineLibrary final : public station::reports::IClientReportLoader {
public:
    void* Open(const std::string& path) override
    {
        // Accepts the name of interface 1, 13 characters long. "libCustRep2.so" has another ending
        // and is refused, so the library is bound as interface 1 with its simpler entries. The
        // length is compared first, because the subtraction would wrap round on a shorter path.
        // The object's own address serves as a handle that is not null.
        return path.size() >= 13 && path.compare(path.size() - 13, 13, "libCustRep.so") == 0 ? this : nullptr;
    }
    void* Entry(void*, const char* name) override
    {
        const std::string entry = name;
        if (entry == "ShowReport")
            return reinterpret_cast<void*>(&InlineShow);
        if (entry == "PrintReport")
            return reinterpret_cast<void*>(&InlinePrint);
        // Any name besides the two above gets the settings entry, so a lookup cannot fail with
        // this loader. The errors for missing entries are covered by the tests of the library
        // itself.
        return reinterpret_cast<void*>(&InlineConfigure);
    }
    void Close(void*) override {}
};

// A shift close while another report is made (the client library's view
// with its window open, or our overflows report being prepared): the
// close does not start and says why, since it would record no report;
// the library's print and a second view are ignored meanwhile. The marks
// go once the other report is done, and on every path: with a missing
// library the view, the print and the close all end with the library's
// error, the close before anything of the shift changed.
TEST_F(RudReportsTest, ACloseDuringAnotherReportFailsVisiblyOnTheClientPath)
{
    TInlineLibrary loader;
    station::reports::TClientReportHost libraryHost;
    libraryHost.programFolder = station_.StationFolder;
    station::reports::TClientReportLibrary library(libraryHost, loader);
    station::reports::TRudReportsServices services;
    services.stationFolder = [this] { return station_.StationFolder; };
    services.dataFolder = [this] { return station_.StationFolder + "data/"; };
    services.clientReport = &library;
    std::function<void()> duringFind;
    // Looking for a template is a point inside the making of our own report. Hooking it lets the
    // test act while that report is in progress, as duringClientShow does for the library's view.
    services.findTemplate = [&duringFind](const std::string&) -> std::optional<std::string> {
        if (duringFind)
            duringFind();
        return std::nullopt;
    };
    station::reports::TRudReports client(services);
    station::SetShiftReportMaker(&client);
    CloseDialogs dialogs;
    ImageHooks hooks;
    data_->ShiftServices().dialogs = &dialogs;
    data_->ShiftServices().hooks = &hooks;
    db_->Exec("UPDATE afscfg SET ReportName = '<Клиентский>', ReportKeepingTime = 0");
    pumps::ResumePumpPollers();
    data_->OpenRelay();
    const std::string refusal = "Дождитесь окончания формирования сменного отчета.|Закрытие смены";
    // What has to hold while another report is made: the close asks the user to wait and aborts,
    // the shift stays open, and a report wanted as an image throws. Without a stream the same call
    // returns null quietly, since then nobody would record an empty image.
    auto closeIsRefused = [&](const char* while_) {
        boxes_.shown.clear();
        EXPECT_TRUE(data_->AnyShiftReportRunning()) << while_;
        EXPECT_THROW(data_->CloseRelay(), rtl::EAbort) << while_;
        EXPECT_EQ(boxes_.shown, std::vector<std::string>{refusal}) << while_;
        EXPECT_EQ(data_->GetRelayState(), station::kRelayOpen) << while_ << ": the close did not start";
        rtl::TMemoryStream image;
        EXPECT_THROW(data_->MakeShiftReport(&image), rtl::Exception) << while_ << ": no empty image";
        EXPECT_EQ(data_->MakeShiftReport(nullptr), nullptr) << while_;
    };

    clientShows = clientPrints = 0;
    // The second view and the print answer true, meaning that the request was taken, but they do
    // not reach the library. The counters after the outer view prove it: one show and no print.
    duringClientShow = [&] {
        closeIsRefused("the library's view");
        EXPECT_TRUE(data_->ShowOwnShiftReport());
        EXPECT_TRUE(data_->PrintOwnShiftReport());
    };
    EXPECT_TRUE(data_->ShowOwnShiftReport());
    EXPECT_EQ(clientShows, 1) << "the second view was ignored";
    EXPECT_EQ(clientPrints, 0) << "the print was ignored";
    EXPECT_TRUE(hooks.images.empty());
    // The mark goes with the outer view. If it stayed, every later close would be refused.
    EXPECT_FALSE(data_->AnyShiftReportRunning());

    duringClientShow = nullptr;
    duringFind = [&] {
        duringFind = nullptr;
        closeIsRefused("our overflows report");
    };
    EXPECT_NE(client.MakeOverflowReport(*data_, "Переливы"), nullptr);
    EXPECT_FALSE(data_->AnyShiftReportRunning());

    data_->CloseRelay();
    ASSERT_EQ(hooks.images.size(), 1u) << "the close afterwards records the library's report";
    EXPECT_EQ(hooks.images[0], "inline report");
    // One show for the view and one for the close; the refused and ignored calls have added none.
    EXPECT_EQ(clientShows, 2);

    // Without the library.
    station::reports::TClientReportHost missingHost;
    // No such folder exists, and without a loader of the test's own the real one is used, so
    // binding fails as it would at a station without the library.
    missingHost.programFolder = station_.StationFolder + "no_library";
    station::reports::TClientReportLibrary missing(missingHost);
    services.clientReport = &missing;
    station::reports::TRudReports broken(services);
    station::SetShiftReportMaker(&broken);
    // The shift is opened once for the three cases. As each of them must leave it open, the next
    // one starts from the same state.
    data_->OpenRelay();
    struct TCase {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<TCase> cases = {
        {"view", [&] { data_->ShowOwnShiftReport(); }},
        {"print", [&] { data_->PrintOwnShiftReport(); }},
        {"close", [&] { data_->CloseRelay(); }},
    };
    for (const TCase& c : cases) {
        // Cleared per case, so exactly one box must come from each: the error is shown once even
        // where the call passes through several layers.
        boxes_.shown.clear();
        EXPECT_THROW(c.run(), rtl::EAbort) << c.name;
        EXPECT_EQ(boxes_.shown, std::vector<std::string>{"Не удалось загрузить библиотеку клиентского отчета.|Ошибка"})
            << c.name;
        EXPECT_FALSE(broken.Running()) << c.name;
        EXPECT_FALSE(data_->AnyShiftReportRunning()) << c.name;
        EXPECT_EQ(data_->GetRelayState(), station::kRelayOpen) << c.name;
    }
    EXPECT_EQ(hooks.images.size(), 1u);
    // The fixture's module is registered again before the local ones are destroyed at the end of
    // the test.
    station::SetShiftReportMaker(reports_.get());
    data_->ShiftServices().dialogs = nullptr;
    data_->ShiftServices().hooks = nullptr;
}

// A shift on the demo station as forecourt_demo_station makes it: two
// fuellings, a delivery and a measurement, then the close. The composite
// report carries them, is saved under the shift's start, reads back as
// the same pages as its image, is shown once the close is done (unless
// the option says not to), and the oldest saved file goes by
// ReportKeepingTime; a template file from AddReport.ini reads the
// measurement. With 0 kept the next close writes no file but its image.
TEST(RudReportsDemoStation, AShiftWithFuellingsADeliveryAndAMeasurementClosed)
{
    // This test has no fixture, so it sets the process-wide options and drivers itself and clears
    // them again at its end.
    core::ResetProgramOptions();
    pumps::ClearPumpDriverRegistry();
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    data::stationdb::TDemoStationOptions options;
    options.sides = 3;
    options.shiftOpen = true;
    const data::stationdb::TDemoStation station =
        data::stationdb::OpenDemoStation(os::testing::FreshTestFolder("rud_reports_demo") + "/", options);
    db::TSqliteDeskConnection db(station.DbPath);
    const std::string saved = station.StationFolder + "data/reports/";
    fs::create_directories(saved);
    // An old report that survives the first close, where two files are kept, and is purged by the
    // second, where one is.
    std::ofstream(saved + "2026-11-01-08-00.frp") << "old";
    fs::create_directories(station.StationFolder + "ReportTemplates");
    {
        std::ofstream out(station.StationFolder + "ReportTemplates/Measured.frf", std::ios::binary);
        // Printed over the shift's measurements. For the one saved below the line must read "Замер
        // резервуара 1: 1234 мм", which proves that a template of AddReport.ini sees this data
        // set.
        out << "<nr-report version=\"1\" name=\"Measured\">\n<page width=\"2100\" height=\"2970\"/>\n"
            << "<data name=\"d\" source=\"frdsMeasurements\" height=\"50\"><text left=\"0\" top=\"0\" width=\"1800\" "
               "height=\"50\" text=\"Замер резервуара [TankNo]: [FillingLevel] мм\"/></data>\n</nr-report>\n";
        std::ofstream(station.StationFolder + "data/AddReport.ini", std::ios::binary) << "ReportTemplates\\Measured\r\n";
    }
    db.Exec("UPDATE afscfg SET ReportKeepingTime = 2, ReportName = '<Стандартный>'");
    station::TData data(db);
    station::TForecourtLoadOptions load;
    load.today = rtl::EncodeDate(2027, 1, 10);
    data.LoadConfiguration(load);
    // Unlike FixedClock, this one can be moved by the test. The later shifts need another start,
    // since the start names their files.
    struct : station::IComputerClock {
        rtl::TDateTime now = rtl::EncodeDate(2027, 1, 10) + rtl::EncodeTime(21, 30, 0, 0).Value();
        rtl::TDateTime Now() override { return now; }
        void Set(rtl::TDateTime) override {}
    } clock;
    CloseDialogs dialogs;
    ImageHooks hooks;
    RecordedBoxes boxes;
    data.ShiftServices().clock = &clock;
    data.ShiftServices().dataFolder = station.StationFolder + "data/";
    data.ShiftServices().dialogs = &dialogs;
    data.ShiftServices().hooks = &hooks;
    data.LoadRelayState();
    station::reports::TRudReportsServices services;
    services.stationFolder = [&station] { return station.StationFolder; };
    services.dataFolder = [&station] { return station.StationFolder + "data/"; };
    // The program's own search is used here, so the folder and the backslash from AddReport.ini
    // are handled by the code that handles them at a station.
    services.findTemplate = [&station](const std::string& name) {
        return station::reports::FindReportTemplateFile({station.StationFolder}, name);
    };
    TRudReports reports(services);
    station::SetShiftReportMaker(&reports);
    pumps::ResumePumpPollers();
    if (data.GetRelayState() != station::kRelayOpen)
        data.OpenRelay();

    // A fuelling leaves two traces, and both are made: the output row in the database and the sale
    // registered on the pump. The amount follows from millilitres and price: 12340 at 50 is 12.34
    // x 50 = 617. The ASSERT is allowed as the lambda returns nothing, but it ends the lambda and
    // not the test.
    auto sell = [&data](std::int32_t pumpNo, std::int32_t ml, double price) {
        pumps::TPump* pump = data.Forecourt().pumps.Find(pumpNo);
        ASSERT_NE(pump, nullptr);
        pumps::TOutputRow row;
        row.pumpNo = pumpNo;
        row.tankNo = pump->TankNo();
        row.productCode = pump->ProductCode();
        row.ml = ml;
        row.price = rtl::Currency::FromDouble(price);
        row.amount = rtl::Currency::FromDouble(price * ml / 1000.0);
        data.WriteOutputRow(row);
        pumps::TSaleRecord sale;
        sale.volume = ml / 1000.0;
        sale.amount = row.amount.ToDouble();
        sale.fullPrice = price;
        pump->RegisterSale(sale, data.Wsid());
    };
    sell(1, 12340, 50);
    sell(2, 7000, 50);
    pumps::TPump* first = data.Forecourt().pumps.Find(1);
    // The delivery is written straight into its table, for the tank and product of pump 1. Its
    // figures agree with one another: 5000 litres at 0.745 weigh 3725.
    db.Exec("INSERT INTO Input (InputTime, TimeStamp, TankNo, ProductCode, DocNumber, DocInfo, DocAmount, DocDensity, "
            "DocWeight, Amount, IsInput, Ordr) VALUES ('2026-12-16 12:00:00.000', '2026-12-16 12:00:00.000', ?, ?, "
            "'4711', 'ТТН 4711', 5000, 0.745, 3725, 4990, 1, 1)",
            {Variant(first->TankNo()), Variant(first->ProductCode())});
    station::TTankMeasurement m;
    m.tankNo = first->TankNo();
    // A tenth of a day, 2 hours and 24 minutes, before the clock's time.
    m.time = clock.now - 0.1;
    m.level = 1234;
    m.remainder = 10000;
    m.density = 0.745;
    m.temperature = 12;
    data.SaveTankMeasurement(m);

    // The pump counters' output is what each pump's counter ran.
    {
        station::reports::TShiftReportData prepared;
        prepared.Prepare(db, TRudReports::InputsOf(data));
        const auto* counters = prepared.Table("frdsPumpStat");
        ASSERT_NE(counters, nullptr);
        // The columns are found by name, so the check does not depend on their order. Pumps 1 and
        // 2 must have run what was sold, 12.34 and 7 litres, and pump 3 nothing.
        const int no = counters->Field("PumpNo"), ran = counters->Field("OutputByCounter");
        std::map<int, double> byPump;
        for (const auto& r : counters->rows)
            byPump[rtl::VarToInt(r[static_cast<std::size_t>(no)])] = rtl::VarToDouble(r[static_cast<std::size_t>(ran)]);
        EXPECT_DOUBLE_EQ(byPump[1], 12.34);
        EXPECT_DOUBLE_EQ(byPump[2], 7.0);
        EXPECT_DOUBLE_EQ(byPump[3], 0.0);
    }

    auto output = std::make_shared<RecordingOutput>();
    report::SetReportOutput(output);
    data.CloseRelay();
    // One request in the whole close: our report is previewed and nothing is printed unasked.
    EXPECT_EQ(output->asked, std::vector<std::string>{"preview Сменный отчет"}) << "shown once the close is done";
    ASSERT_EQ(hooks.images.size(), 1u);
    const report::TPreparedReport image = report::DecodePageModel(hooks.images[0]);
    for (const char* text : {"Счетчики колонок", "Поступления нефтепродуктов", "ТТН 4711", "5000,00", "12,34",
                             "Замер резервуара 1: 1234 мм"})
        EXPECT_TRUE(Has(image, text)) << text;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(saved))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << "both kept";
    // The shift may have been opened by the demo station and not at the test's clock, so the
    // expected name comes from the start the data module holds.
    const std::string start = rtl::FormatDateTime("yyyy-mm-dd-hh-nn", *data.Shift().startTime);
    EXPECT_EQ(files[1], start + ".frp") << "named by the shift's start";
    EXPECT_EQ(report::EncodePageModel(report::LoadPreparedFile(saved + files[1])), hooks.images[0])
        << "the saved file reopens as the recorded image";

    // The next shift keeps one file: the oldest goes.
    db.Exec("UPDATE afscfg SET ReportKeepingTime = 1");
    core::EnableProgOpt(0x40000200);  // no shift report shown at the close
    // One day later. With the same start the new file would have the name of the first one, and
    // the purge could not be seen.
    clock.now = clock.now + 1.0;
    data.OpenRelay();
    ASSERT_EQ(data.GetRelayState(), station::kRelayOpen);
    // The new shift gets a sale of its own before it is closed: one litre on the pump that had
    // sold nothing.
    sell(3, 1000, 45);
    data.CloseRelay();
    ASSERT_EQ(hooks.images.size(), 2u);
    files.clear();
    for (const auto& e : fs::directory_iterator(saved))
        files.push_back(e.path().filename().string());
    // A limit of one leaves the file just written; the old file and the first shift's both go in
    // the same close.
    ASSERT_EQ(files.size(), 1u) << "purged to ReportKeepingTime";
    EXPECT_EQ(files[0], rtl::FormatDateTime("yyyy-mm-dd-hh-nn", clock.now) + ".frp") << "the newest kept";

    db.Exec("UPDATE afscfg SET ReportKeepingTime = 0");
    clock.now = clock.now + 1.0;
    data.OpenRelay();
    data.CloseRelay();
    ASSERT_EQ(hooks.images.size(), 3u) << "the image is still recorded";
    EXPECT_TRUE(Has(report::DecodePageModel(hooks.images[2]), "Счетчики колонок"));
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 1) << "no file written";
    // Still the single preview of the first close. The option stays on for the third one, so
    // neither later close shows its report.
    EXPECT_EQ(output->asked.size(), 1u) << "not shown with the option on";
    report::SetReportOutput(nullptr);

    station::SetShiftReportMaker(nullptr);
    // The hooks and dialogs are locals declared after the data module and so destroyed before it.
    // It must not be left pointing to them.
    data.ShiftServices().dialogs = nullptr;
    data.ShiftServices().hooks = nullptr;
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    pumps::ClearPumpDriverRegistry();
    core::ResetProgramOptions();
}

TEST_F(RudReportsTest, TheCardTerminalApplicationGetsItsTextReport)
{
    const std::uint8_t mode = station::GetAppMode();
    // The mode belongs to the whole process. It is put back straight after the report and before
    // the first ASSERT, so a failure cannot carry it into other tests.
    station::SetAppMode(station::kAppModeCardTerminal);
    const auto r = Make();
    station::SetAppMode(mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Сменный отчет");
    EXPECT_TRUE(Has(*r, "Начало смены: 16.12.2026 09:00"));
    // No fuelling was made, yet the product is listed with 0 litres.
    EXPECT_TRUE(Has(*r, "АИ-92: 0л"));
    EXPECT_TRUE(Has(*r, "Окончание смены: 16.12.2026 21:00"));
    EXPECT_FALSE(Has(*r, "Счетчики колонок")) << "no layout is run";
}

TEST_F(RudReportsTest, TheOverflowsReportUnderItsTitle)
{
    // Called directly on the report module, this report does not depend on the option that adds
    // overflows to the shift report: the options are as reset by SetUp.
    data_->Forecourt().pumps.Items().front()->OverflowAmount = 1.5;
    const auto r = reports_->MakeOverflowReport(*data_, "АЗС №5 - Отчет по переливам");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "АЗС №5 - Отчет по переливам");
    EXPECT_TRUE(Has(*r, "Общая стоимость перелива:"));
    EXPECT_TRUE(Has(*r, "1,50"));
}

TEST_F(RudReportsTest, ShopReportsNeedTheShopStorage)
{
    // The shop is still missing, so both calls show an error box and return null instead of
    // printing an empty report.
    EXPECT_EQ(reports_->MakeWareMovingReport(*data_), nullptr);
    EXPECT_EQ(reports_->MakeWareInventoryReport(*data_), nullptr);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    // rfind from position 0 tests the beginning of the text, so the message may go on after these
    // words.
    EXPECT_EQ(boxes_.shown[0].rfind("Модуль работы с товарами не проинициализирован", 0), 0u) << boxes_.shown[0];
    EXPECT_NE(boxes_.shown[0].find("|Ошибка"), std::string::npos);

    shop_ = std::make_unique<TDeskShop>(*db_);
    // Only the wares of the test.
    db_->Exec("DELETE FROM Wares");
    db_->Exec("INSERT INTO WareGroups (GroupCode, GroupName) VALUES (901, 'Соки и воды'), (902, 'Табак')");
    // The first group is worth 12 x 40 + 2 x 80 = 640. The ware of the second group has an amount
    // of 0, so the group has nothing to list and is left out of the inventory.
    db_->Exec("INSERT INTO Wares (Code, Name, GroupCode, Price, Amount, InitialRemainder, Income, Discard) VALUES "
              "(910, 'Вода', 901, 40, 12, 10, 5, 0), (911, 'Сок', 901, 80, 2, 3, 0, 1), "
              "(912, 'Спички', 902, 5, 0, 0, 0, 0)");
    const auto inventory = reports_->MakeWareInventoryReport(*data_);
    ASSERT_TRUE(inventory);
    EXPECT_TRUE(Has(*inventory, "Отчет по остаткам товаров на АЗС №5"));
    EXPECT_TRUE(Has(*inventory, "Соки и воды"));
    EXPECT_FALSE(Has(*inventory, "Табак")) << "a group without a remainder is left out";
    EXPECT_TRUE(Has(*inventory, "640,00")) << "the group's value: 12 x 40 + 2 x 80";
    EXPECT_TRUE(Has(*inventory, "Итого по складу:"));

    const auto moving = reports_->MakeWareMovingReport(*data_);
    ASSERT_TRUE(moving);
    EXPECT_EQ(moving->title, "Отчёт по движению товаров");
    EXPECT_TRUE(Has(*moving, "Отчет по товарам и услугам на АЗС №5"));
    EXPECT_TRUE(Has(*moving, "Вода"));
    EXPECT_TRUE(Has(*moving, "Сок"));
}

TEST_F(RudReportsTest, AShopStationPrintsItsWarePages)
{
    core::EnableProgOpt(0x00000002);  // shop support
    shop_ = std::make_unique<TDeskShop>(*db_);
    // The payment makes the difference: check 1 with 0 counts as cash, check 2 as cashless.
    db_->Exec("INSERT INTO WareChecks (CheckID, WSID, PaymentID) VALUES (1, 0, 0), (2, 0, 1342177285)");
    // The cash sale is 2 x 45 = 90 with 2 x (50 - 45) = 10 of discount, the cashless one 45 at the
    // full price. Together they are the expected 135.
    db_->Exec("INSERT INTO WareSell (WSID, CheckID, IsReturn, WareCode, Amount, OrigPrice, Price, Cost, SelfPrice, "
              "ReturnedAmount) VALUES (0, 1, 0, 101, 2, 50, 45, 90, 20, 0), (0, 2, 0, 101, 1, 45, 45, 45, 20, 0)");
    auto r = Make();
    EXPECT_TRUE(Has(*r, "Продажа товаров, нал"));
    EXPECT_TRUE(Has(*r, "Продажа товаров, б/н"));
    EXPECT_TRUE(Has(*r, "Вода питьевая 0,5 л"));
    EXPECT_TRUE(Has(*r, "Продажа товаров, ВСЕГО"));
    EXPECT_TRUE(Has(*r, "135,00")) << "both kinds together";
    EXPECT_TRUE(Has(*r, "Предоставлено скидок на сумму, ВСЕГО")) << "a discount of 10 on the cash sale";
    EXPECT_FALSE(Has(*r, "Продажа товара по типам оплаты")) << "groups are off";
    // The groups replace the list of wares, so the ware list's column "Количество" must disappear
    // while the group's name comes in.
    core::EnableProgOpt(0x10002000);  // ware groups in the report
    r = Make();
    EXPECT_TRUE(Has(*r, "Продажа товара по типам оплаты"));
    EXPECT_TRUE(Has(*r, "Напитки"));
    EXPECT_FALSE(Has(*r, "Количество")) << "groups instead of the ware list";
}

// The detailed layout's ware statistics: every ware on one row with its
// cash, cashless and total sales, by group with the group's sums.
TEST_F(RudReportsTest, TheDetailedLayoutsWareStatisticsByGroup)
{
    core::EnableProgOpt(0x00000002);  // shop support
    shop_ = std::make_unique<TDeskShop>(*db_);
    db_->Exec("UPDATE afscfg SET ReportName = '<Подробный>'");
    db_->Exec("INSERT INTO WareChecks (CheckID, WSID, PaymentID) VALUES (1, 0, 0), (2, 0, 1342177285)");
    // Water sells 2 for cash and 1 by card: 90 + 45 = 135, with 10 of discount on the cash part.
    // Chocolate sells once, by card, for 89. Over both wares this is 90 in cash, 45 + 89 = 134 by
    // card and 224 altogether.
    db_->Exec("INSERT INTO WareSell (WSID, CheckID, IsReturn, WareCode, Amount, OrigPrice, Price, Cost, SelfPrice, "
              "ReturnedAmount) VALUES (0, 1, 0, 101, 2, 50, 45, 90, 20, 0), (0, 2, 0, 101, 1, 45, 45, 45, 20, 0), "
              "(0, 2, 0, 103, 1, 89, 89, 89, 50, 0)");
    const auto r = Make();
    ASSERT_EQ(reports_->LastParts().front(), "bigRelayReport");
    const std::vector<std::size_t> pages = r->FindText("Статистика по продаже товаров", false);
    ASSERT_FALSE(pages.empty());
    const report::TPreparedPage& page = r->pages[pages.front()];
    // The texts of the line that holds the text, left to right.
    auto lineOf = [&page](const std::string& text) {
        // The loop does not stop at the first match, so of several lines with the text the lowest
        // in the page's order of items counts. Without a match the value stays -1, no item is
        // collected and the comparison fails with an empty list.
        std::int32_t y = -1;
        for (const report::TPageItem& item : page.items)
            if (item.text == text)
                y = item.y;
        std::vector<std::pair<std::int32_t, std::string>> cells;
        for (const report::TPageItem& item : page.items)
            if (item.y == y && item.kind == report::TItemKind::Text)
                cells.emplace_back(item.x, item.text);
        // The pairs sort by their left edge first, which gives the texts in reading order whatever
        // order the items were made in.
        std::sort(cells.begin(), cells.end());
        std::vector<std::string> texts;
        for (auto& [x, t] : cells)
            texts.push_back(t);
        return texts;
    };
    for (const char* caption : {"Нал", "Б/нал", "Всего продано", "Сумма скид."})
        EXPECT_TRUE(Has(*r, caption)) << caption;
    using V = std::vector<std::string>;
    struct Line {
        const char* name;
        std::string key;
        V expected;
    };
    // A row reads: code, name, unit, then amount, price and sum for cash and again for card, and
    // last the amount sold, the discount and the sum. Prices are blank in the sum lines and where
    // nothing was sold that way, as chocolate has no cash price.
    const Line lines[] = {
        {"the group opens", "Напитки", V{"Напитки"}},
        {"a ware sold both ways", "Вода питьевая 0,5 л",
         V{"101", "Вода питьевая 0,5 л", "шт", "2", "45,00", "90,00", "1", "45,00", "45,00", "3", "10,00", "135,00"}},
        {"the group's sums, no prices", "Итого (группа Напитки):",
         V{"Итого (группа Напитки):", "2", "", "90,00", "1", "", "45,00", "3", "10,00", "135,00"}},
        {"a ware sold only by card has no cash price", "Шоколад молочный",
         V{"103", "Шоколад молочный", "шт", "0", "", "0,00", "1", "89,00", "89,00", "1", "0,00", "89,00"}},
        {"the sums of every ware", "Всего, сумма:",
         V{"Всего, сумма:", "2", "", "90,00", "2", "", "134,00", "4", "10,00", "224,00"}},
    };
    for (const Line& l : lines)
        EXPECT_EQ(lineOf(l.key), l.expected) << l.name;
}

// The money of two workstations on the report's page: each workstation's
// fuel takings leave out its own shop sales, so the workstations add up to
// the station; and the ware movement names every group.
TEST_F(RudReportsTest, EachWorkstationsFuelTakingsLeaveOutItsShopSales)
{
    core::EnableProgOpt(0x00000002);  // shop support
    shop_ = std::make_unique<TDeskShop>(*db_);
    // The second workstation gets the main one's RelayID, so it counts as being on the same shift
    // and its takings are used.
    const Variant relay = db_->Query("SELECT RelayID FROM Relay WHERE WSID = 0").Rows.at(0).at(0);
    db_->Exec("UPDATE Relay SET InitialCashRemainder = 0, CashIncoming = 1000 WHERE WSID = 0");
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InitialCashRemainder, CashIncoming, FinalCashRemainder) "
              "VALUES (?, 1, 0, 300, 0)",
              {relay});
    // The main workstation: 90 in cash, 45 by card; the second one: 50 in
    // cash and 20 of it returned.
    db_->Exec("INSERT INTO WareChecks (CheckID, WSID, PaymentID) VALUES (1, 0, 0), (2, 0, 1342177285), (3, 1, 0), "
              "(4, 1, 0)");
    // Cash sales of wares are taken off the cash of their own workstation. The main one has 1000 -
    // 90 = 910 left for fuel; its 45 by card are not in that cash. The second has 50 - 20 = 30 of
    // wares and so 300 - 30 = 270 of fuel.
    db_->Exec("INSERT INTO WareSell (WSID, CheckID, IsReturn, WareCode, Amount, OrigPrice, Price, Cost, SelfPrice, "
              "ReturnedAmount) VALUES (0, 1, 0, 101, 2, 50, 45, 90, 20, 0), (0, 2, 0, 101, 1, 45, 45, 45, 20, 0), "
              "(1, 3, 0, 101, 1, 50, 50, 50, 20, 0), (1, 4, 1, 101, 1, 20, 20, 20, 20, 0)");
    auto r = Make();
    const std::vector<std::size_t> pages = r->FindText("Движение денег", false);
    ASSERT_FALSE(pages.empty());
    const std::vector<std::string> texts = r->PageTexts(pages.front());
    // The figure under a row's name in a workstation's part of the table.
    auto figure = [&texts](const std::string& workstation, const std::string& name) {
        // Row names repeat for each workstation, so the search starts at the workstation's heading
        // and takes the first such name after it. The figure is the text that follows. If anything
        // is missing, "(none)" makes the comparison fail instead of reading past the end.
        auto at = std::find(texts.begin(), texts.end(), workstation);
        at = std::find(at, texts.end(), name);
        return at != texts.end() && at + 1 != texts.end() ? *(at + 1) : std::string("(none)");
    };
    struct {
        const char* name;
        const char* workstation;
        const char* row;
        const char* figure;
    } rows[] = {
        {"main workstation's fuel", "РМ №1", "Выручка по НП, р.", "910,00"},
        {"main workstation's wares", "РМ №1", "Выручка по товарам, р.", "90,00"},
        {"main workstation's takings", "РМ №1", "Выручка ИТОГО, р.", "1000,00"},
        {"second workstation's fuel, the return taken off", "РМ №2", "Выручка по НП, р.", "270,00"},
        {"second workstation's wares", "РМ №2", "Выручка по товарам, р.", "30,00"},
        {"second workstation's takings", "РМ №2", "Выручка ИТОГО, р.", "300,00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(figure(row.workstation, row.row), row.figure);
    }
    // Regression: the groups whose wares sold nothing printed no name.
    const std::vector<std::size_t> movement = r->FindText("Отчет по товарам и услугам на ", false);
    ASSERT_FALSE(movement.empty());
    const std::vector<std::string> wares = r->PageTexts(movement.front());
    // None of these groups is sold in full here, and some not at all; each must still print its
    // name.
    for (const char* group : {"Напитки", "Продукты", "Автотовары"})
        EXPECT_NE(std::find(wares.begin(), wares.end(), group), wares.end()) << group;
}

// The ware movement shows the shop's sold wares of the shift: each ware's
// sales of every workstation, a return taken off and cash beside cashless
// summed, under its group with the group's sum; a service has no stock
// figures; a line of a ware that is gone is left out.
TEST_F(RudReportsTest, TheWareMovementShowsTheShiftsSoldWaresByGroup)
{
    core::EnableProgOpt(0x00000002);  // shop support
    shop_ = std::make_unique<TDeskShop>(*db_);
    db_->Exec("INSERT INTO WareChecks (CheckID, WSID, PaymentID) VALUES (1, 0, 0), (2, 0, 1342177285), (3, 1, 0), "
              "(4, 1, 0), (5, 0, 0)");
    // Water sells 2 + 1 + 1 and gets 1 back, which is 3 for 90 + 45 + 50 - 20 = 165. The service
    // adds 500. Ware 999 does not exist, so its 7 must not be in the total of 665.
    db_->Exec("INSERT INTO WareSell (WSID, CheckID, IsReturn, WareCode, Amount, OrigPrice, Price, Cost, SelfPrice, "
              "ReturnedAmount) VALUES (0, 1, 0, 101, 2, 45, 45, 90, 20, 0), (0, 2, 0, 101, 1, 45, 45, 45, 20, 0), "
              "(1, 3, 0, 101, 1, 50, 50, 50, 20, 0), (1, 4, 1, 101, 1, 20, 20, 20, 20, 0), "
              "(0, 5, 0, 105, 1, 500, 500, 500, 0, 0), (0, 5, 0, 999, 1, 7, 7, 7, 0, 0)");
    // The return is marked on the check as well as on its line, so both tables say the same.
    db_->Exec("UPDATE WareChecks SET IsReturn = 1 WHERE CheckID = 4");
    // Gives the water an income and a write-off, so the two columns hold 5 and 1 and cannot be
    // confused with each other or with the 3 sold.
    db_->Exec("UPDATE Wares SET Income = 5, Discard = 1 WHERE Code = 101");
    auto r = Make();
    const std::vector<std::size_t> movement = r->FindText("Отчет по товарам и услугам на ", false);
    ASSERT_FALSE(movement.empty());
    const std::vector<std::string> texts = r->PageTexts(movement.front());
    // The texts of a row from its name on.
    const auto row = [&texts](const std::string& name, std::size_t count) {
        std::vector<std::string> out;
        auto at = std::find(texts.begin(), texts.end(), name);
        for (; at != texts.end() && out.size() < count; ++at) out.push_back(*at);
        return out;
    };
    const struct {
        const char* name;
        std::string first;
        std::vector<std::string> expected;
    } rows[] = {
        {"the water: three sold, 165 taken", "Вода питьевая 0,5 л",
         {"Вода питьевая 0,5 л", "45,00", "48", "5", "1", "3", "165,00", "48"}},
        {"its group's sum", "Напитки", {"Напитки", "165,00"}},
        {"the service: no stock figures", "Мойка кузова", {"Мойка кузова", "500,00", "", "", "", "1", "500,00", ""}},
        {"the services' group", "Услуги", {"Услуги", "500,00"}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row(c.first, c.expected.size()), c.expected);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Итого: 665,00"), texts.end());
}

// A ware name longer than its cell on the ware movement (the report's last
// page) takes the lines it needs: its row grows, every cell of the row with
// it, and the next ware's row starts below. The name had run on into the
// next row, over that ware's code.
TEST_F(RudReportsTest, ALongWareNameGrowsItsRowOnTheWareMovement)
{
    core::EnableProgOpt(0x00000002);  // shop support
    const std::string name = "Масло моторное 5W-40 синтетическое всесезонное, канистра 4 л";
    // The name is passed as a parameter and kept in a variable, as it is compared with the printed
    // one below.
    db_->Exec("UPDATE Wares SET Name = ? WHERE Code = 104", {Variant(name)});
    shop_ = std::make_unique<TDeskShop>(*db_);
    auto r = Make();
    const std::vector<std::size_t> movement = r->FindText("Отчет по товарам и услугам на ", false);
    ASSERT_FALSE(movement.empty());
    const std::vector<report::TPageItem>& items = r->pages[movement.front()].items;
    // A wrapped text holds line breaks where the name has spaces. Turning them back makes the
    // printed name comparable with the original, and a cut or lost word would still be noticed.
    auto oneLine = [](std::string t) {
        std::replace(t.begin(), t.end(), '\n', ' ');
        return t;
    };
    const auto cell = std::find_if(items.begin(), items.end(),
                                   [&](const report::TPageItem& i) { return oneLine(i.text) == name; });
    ASSERT_NE(cell, items.end()) << "the whole name, on its lines";
    // One line more than there are line breaks. The cell's height must then hold that many lines
    // of its font.
    const auto lines = std::count(cell->text.begin(), cell->text.end(), '\n') + 1;
    EXPECT_GT(lines, 1) << "longer than one line of its cell";
    report::TEstimatedMetrics metrics;
    EXPECT_GE(cell->height, lines * metrics.LineHeight(cell->font)) << "every line inside the cell, none cut";
    int rowCells = 0;
    for (const report::TPageItem& i : items) {
        // The cells of ware rows are recognised by what they share with the name's cell: a text
        // with a frame and the same flags. Headings and other items are passed over, so the count
        // of nine below covers the row alone.
        if (i.kind != report::TItemKind::Text || i.frame == report::fsNone || i.flags != cell->flags) continue;
        if (i.y == cell->y) {
            ++rowCells;
            EXPECT_EQ(i.height, cell->height) << "the cell \"" << i.text << "\" keeps the row's height";
        } else if (i.y > cell->y) {
            EXPECT_GE(i.y, cell->y + cell->height) << "\"" << i.text << "\" inside the grown row";
        }
    }
    EXPECT_EQ(rowCells, 9) << "code, name, price, the four quantities, the sum, the remainder";
}

TEST_F(RudReportsTest, TheIngredientsPageFollowsItsOption)
{
    core::EnableProgOpt(0x00000002);  // shop support
    shop_ = std::make_unique<TDeskShop>(*db_);
    // Off first, then on, over the same data, so the option alone can make the difference.
    // SetProgOpt is used since it can also switch an option off.
    for (bool on : {false, true}) {
        core::SetProgOpt(0x50002000, on);  // ingredients in the report
        const auto r = Make();
        EXPECT_EQ(Has(*r, "Расход составляющих комплектов"), on);
        EXPECT_EQ(Has(*r, "Товар/услуга"), on);
    }
}

TEST_F(RudReportsTest, CollectionsOfTheShiftForTemplateFiles)
{
    db_->Exec("DELETE FROM wkst");
    // One workstation has a name in the table. The data set has to fill in the others: "<2>" for a
    // number without a row and "Основное" for 0.
    db_->Exec("INSERT INTO wkst (WSID, ComputerName) VALUES (1, 'KASSA-2')");
    station::reports::TShiftReportInputs in = TRudReports::InputsOf(*data_);
    const rtl::TDateTime day = rtl::EncodeDate(2026, 12, 16);
    // Given out of order on purpose: half a day is 12:00, 0.6 is 14:24 and 0.4 is 9:36, so sorting
    // by moment gives the workstations 1, 2, 0. The flag chooses the column: the one that is true
    // goes to firmSum, the other two to bankSum.
    in.collections = {
        {2, rtl::TDateTime(day.Value() + 0.5), false, rtl::Currency::FromDouble(300)},
        {0, rtl::TDateTime(day.Value() + 0.6), true, rtl::Currency::FromDouble(150.5)},
        {1, rtl::TDateTime(day.Value() + 0.4), false, rtl::Currency::FromDouble(70)},
    };
    station::reports::TShiftReportData prepared;
    prepared.Prepare(*db_, in);
    const auto* t = prepared.Table("frdsCollections");
    ASSERT_NE(t, nullptr);
    struct Row {
        int wsid;
        const char* wsName;
        double bank, firm;
    };
    const Row expected[] = {{1, "KASSA-2", 70, 0}, {2, "<2>", 300, 0}, {0, "Основное", 0, 150.5}};
    ASSERT_EQ(t->rows.size(), std::size(expected)) << "by moment";
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rtl::VarToInt(t->At(i, "wsid")), expected[i].wsid) << i;
        EXPECT_EQ(rtl::VarToStr(t->At(i, "wsName")), expected[i].wsName) << i;
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t->At(i, "bankSum")), expected[i].bank) << i;
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t->At(i, "firmSum")), expected[i].firm) << i;
        // One of the two columns is zero in each row, so the sum repeats the other.
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t->At(i, "sum")), expected[i].bank + expected[i].firm) << i;
    }
}

TEST_F(RudReportsTest, TheBuiltInLayoutsWrittenAsTemplateFiles)
{
    const auto files = reports_->SaveStdReportTemplates();
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& f : files) {
        // The written files must be readable by the same reader that takes users' templates, so a
        // station can start its own layout from them.
        const report::TTemplateReadResult read = report::ReadTemplateFile(f);
        EXPECT_EQ(read.status, report::TTemplateReadStatus::Ok) << f << ": " << read.message;
    }
    EXPECT_TRUE(fs::exists(station_.StationFolder + "std.frf"));
    // Every built-in layout reads.
    for (const std::string& name : station::reports::BuiltinShiftLayouts()) {
        // Going through the list of names covers layouts that are not among the three written
        // files. The ASSERT protects the dereference on the next line.
        const auto xml = report::BuiltinTemplateXml(name);
        ASSERT_TRUE(xml) << name;
        EXPECT_EQ(report::ReadTemplateXml(*xml).status, report::TTemplateReadStatus::Ok) << name;
    }
}

}  // namespace

namespace {

// A loading point's shift: two completed orders (one archived), a rail
// supply and a transfer between owners.
class RudReportsDepotTest : public RudReportsTest {
protected:
    void SetUp() override
    {
        // The base makes the connection and the report module that the rest of this method uses,
        // so it has to run first.
        RudReportsTest::SetUp();
        // This makes the station a loading point. The module loaded its configuration in the
        // base's SetUp, but the inputs of a report still come out with loadingPoint set.
        db_->Exec("UPDATE afscfg SET MainWorkplaceType = 8");
        db_->Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (501, 'Нефтебаза Юг'), (502, 'ООО Вектор'), "
                  "(503, 'ИП Сидоров')");
        // Each order tests one rule. Order 71 is listed; 72 is archived and left out; 73 has a
        // NULL mark, which counts as not archived, and a client that does not exist; 74 has not
        // reached the status of the completed ones.
        db_->Exec("INSERT INTO FuelWholesales (ID, ClientCode, ProviderCode, Status, Archived, CompletedAt, TruckID, "
                  "TrailerID) VALUES (71, 502, 501, 8, 0, '2026-12-16 11:30:00.000', 1, 2), "
                  "(72, 503, 501, 8, 1, '2026-12-16 12:00:00.000', 1, NULL), "
                  "(73, 777, 501, 8, NULL, '2026-12-16 13:15:00.000', 1, NULL), "
                  "(74, 503, 501, 4, NULL, NULL, 1, NULL)");
        // Order 71 loads product 92 in two sections: 3000 + 2000 = 5000 in volume and 2190 + 1460
        // = 3650 in mass. The section of 73 has no figures and must not become zero, and the 500
        // of order 74 must not reach any total.
        db_->Exec("INSERT INTO FuelWholesaleDetails (FuelWholesaleID, SectionID, ProductCode, Volume, Qty, Density) "
                  "VALUES (71, 1, 92, 3000, 2190, 0.73), (71, 2, 92, 2000, 1460, 0.73), (71, 101, 95, 4000, 2960, "
                  "0.74), (73, 1, 95, NULL, NULL, NULL), (74, 1, 92, 500, 365, 0.73)");
        db_->Exec("INSERT INTO FuelSupplies (ID, SupplyType, CargoSenderCode, ClientCode) VALUES (1, 1, 501, 502), "
                  "(2, 2, 501, 502)");
        // The first supply came by rail and has document and measured figures that differ: 43757 -
        // 43872 = -115. The second is of another type and must stay out of the register, so its 73
        // are missing from the sums.
        db_->Exec("INSERT INTO FuelSupplyDetails (SupplyID, SourceInfoCode, ProductCode, TcTypeID, DocFillingLevel, "
                  "DocDensity, DocVolume, DocQty, FillingLevel, Density, Volume, FactQty) VALUES "
                  "(1, 51234567, 92, 66, 2800, 0.7312, 60000, 43872, 2790, 0.7305, 59900, 43757), "
                  "(2, 1, 92, NULL, 0, 0, 100, 73, 0, 0, 100, 73)");
        db_->Exec("INSERT INTO FuelWholesales (ID, ClientCode, ProviderCode, Status, TransferredFromCode, TruckID, "
                  "TrailerID) VALUES (80, 502, 501, 8, 503, 1, 2)");
        // Of the transfer's two sections the one with a mass of 740 enters the supply register;
        // the one without a mass is passed over.
        db_->Exec("INSERT INTO FuelWholesaleDetails (FuelWholesaleID, SectionID, ProductCode, Volume, Qty, Density) "
                  "VALUES (80, 100, 95, 1000, 740, 0.74), (80, 1, 95, 500, NULL, 0.74)");
        // Archived, the transfer is no longer among the orders issued. It must still be found for
        // the supply register.
        db_->Exec("UPDATE FuelWholesales SET Archived = 1 WHERE ID = 80");
        reports_->SetTankCarTypeName([](std::int32_t id) { return id == 66 ? std::string("15-1443") : std::string(); });
    }
};

TEST_F(RudReportsDepotTest, PreparesTheRegistersOfTheLoadingPoint)
{
    station::reports::TShiftReportData prepared;
    station::reports::TShiftReportInputs in = TRudReports::InputsOf(*data_);
    // InputsOf is static and cannot know the function that SetUp gave to the report module, so the
    // test sets it on the inputs itself.
    in.tankCarTypeName = [](std::int32_t id) { return id == 66 ? std::string("15-1443") : std::string(); };
    ASSERT_TRUE(in.loadingPoint);
    prepared.Prepare(*db_, in);

    const auto* orders = prepared.Table("frdsFwsList");
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(orders->rows.size(), 2u) << "completed and not archived, by completion";
    EXPECT_EQ(rtl::VarToInt(orders->At(0, "ID")), 71);
    EXPECT_EQ(rtl::VarToStr(orders->At(0, "ClientName")), "ООО Вектор");
    EXPECT_EQ(rtl::VarToInt(orders->At(1, "ID")), 73) << "a deleted client's order stays";
    EXPECT_TRUE(orders->At(1, "ClientName").IsNull());

    const auto* products = prepared.Table("frdsFwsProducts");
    ASSERT_EQ(products->rows.size(), 2u) << "products loaded at least a litre, once each";
    EXPECT_EQ(rtl::VarToInt(products->At(0, "ProductCode")), 92);
    // The sum of both sections of order 71. Order 74 would have made it 5500.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(products->At(0, "TotalVolume")), 5000);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(products->At(1, "TotalQty")), 2960);

    struct Cell {
        const char* name;
        int order, product;
        Variant expected;
    };
    // The name of a value is accepted in any case. Null, and not zero, is the answer for three
    // situations: the order did not load the product, its volume was not entered, or the order is
    // not in the list, like the archived 72.
    const Cell cells[] = {
        {"CurFwsVolume", 71, 92, Variant(5000.0)}, {"curfwsqty", 71, 92, Variant(3650.0)},
        {"CurFwsVolume", 71, 95, Variant(4000.0)}, {"CurFwsVolume", 73, 95, Variant::Null()},
        {"CurFwsQty", 73, 92, Variant::Null()},    {"CurFwsVolume", 72, 92, Variant::Null()},
    };
    for (const Cell& c : cells) {
        const Variant v = prepared.FwsValue(c.name, c.order, c.product);
        EXPECT_EQ(v.IsNull(), c.expected.IsNull()) << c.name << " " << c.order << "/" << c.product;
        // The numbers are compared when both sides have one. A null on one side alone has already
        // failed in the check above.
        if (!v.IsNull() && !c.expected.IsNull()) {
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(v), rtl::VarToDouble(c.expected)) << c.name << " " << c.order;
        }
    }

    const auto* supply = prepared.Table("frdsPsdSupply");
    ASSERT_EQ(supply->rows.size(), 2u) << "the rail supply and the transferred section with a mass";
    EXPECT_EQ(rtl::VarToStr(supply->At(0, "CargoSenderName")), "Нефтебаза Юг");
    EXPECT_EQ(rtl::VarToStr(supply->At(0, "ClientName")), "ООО Вектор");
    EXPECT_EQ(rtl::VarToInt(supply->At(0, "TcOrTruckNum")), 51234567);
    EXPECT_EQ(rtl::VarToStr(supply->At(0, "TcTypeName")), "15-1443");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(supply->At(0, "Disbalance")), 43757 - 43872);
    // In a transfer the register names the previous owner, from TransferredFromCode 503, and not
    // the client 502 who received the fuel.
    EXPECT_EQ(rtl::VarToStr(supply->At(1, "ClientName")), "ИП Сидоров") << "the owner it came from";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(supply->At(1, "FactQty")), 740);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(supply->At(1, "Disbalance")), 0);

    const auto* summary = prepared.Table("frdsPsdSupplySummary");
    ASSERT_EQ(summary->rows.size(), 2u);
    // One line per product. Product 92 holds the rail supply alone, and product 95 the transferred
    // section.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(summary->At(0, "DocQty")), 43872);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(summary->At(0, "Disbalance")), -115);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(summary->At(1, "Volume")), 1000);

    const auto* tanks = prepared.Table("frdsTankStat");
    ASSERT_FALSE(tanks->rows.empty());
    EXPECT_FALSE(tanks->At(0, "FirstSideNumber").IsNull()) << "a tank's row carries its first pump";
    EXPECT_FALSE(tanks->At(0, "BookIncomingWeight").IsNull()) << "from the tank model";
}

TEST_F(RudReportsDepotTest, TheLoadingPointLayoutPrintsItsFivePages)
{
    const auto r = Make();
    ASSERT_TRUE(r);
    // The standard layout was not replaced by a setting of ReportName, which is still NULL: the
    // workplace type alone leads to this one.
    EXPECT_EQ(reports_->LastParts().front(), "stdPsdRelayReport");
    EXPECT_EQ(r->pages.front().width, 2970) << "landscape";
    // The texts are spread over the registers, from the tank remainders to the line with the date,
    // so a page that failed to print would be missed by at least one of them.
    for (const char* text : {"№ АСН", "Остатки НП", "Реестр прихода", "Реестр расхода",
                             "Итого по видам ГСМ", "ООО Вектор", "№71,", "16.12.26 11:30", "15-1443", "51234567",
                             "0,7312", "-115", "ИТОГО", "5000", "3650", "2960", "Отчет составлен 16.12.2026 21:30:00"})
        EXPECT_TRUE(Has(*r, text)) << text;
    EXPECT_FALSE(Has(*r, "ИП Сидоров, ")) << "no archived order";
}

// A tank whose start density, book figures or final measurement nobody
// entered (a station's first shift, densities not required) leaves those
// cells empty; the loading point's report lost its masses to "не удалось
// привести типы операндов" over the missing start density.
TEST_F(RudReportsTest, EveryMainLayoutPrintsATankWhoseFiguresAreNotKnown)
{
    // The query returns no rows but still names the columns. The update built from them covers the
    // whole table, also columns that this test does not know; the tank's number is spared, as it
    // identifies the row.
    const db::TDeskRows columns = db_->Query("SELECT * FROM tankstat LIMIT 0");
    std::string unknown;
    for (const std::string& c : columns.Columns)
        if (!rtl::text::SameText(c, "TankNo"))
            unknown += (unknown.empty() ? "" : ", ") + c + " = NULL";
    struct Case {
        const char* name;
        const char* reportName;
        int workplaceType;
        bool densityAndMass;
        const char* layout;
    } const cases[] = {
        {"standard", "<Стандартный>", 1, false, "stdRelayReport"},
        {"detailed", "<Подробный>", 1, false, "bigRelayReport"},
        {"detailed with masses", "<Подробный>", 1, true, "bigRelayReportWithMass"},
        {"loading point", "<Стандартный>", 8, false, "stdPsdRelayReport"},
        {"loading point, detailed", "<Подробный>", 8, true, "stdPsdRelayReport"},
    };
    for (const Case& c : cases) {
        for (const bool nothingKnown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nothingKnown ? ", no figure of the tanks known" : ", as made"));
            db_->Exec("UPDATE afscfg SET ReportName = ?, MainWorkplaceType = ?",
                      {Variant(std::string(c.reportName)), Variant(c.workplaceType)});
            // Set in both directions, so the option of one case does not last into the next.
            core::SetProgOpt(0x30800000, c.densityAndMass);
            if (nothingKnown)
                db_->Exec("UPDATE tankstat SET " + unknown);
            else
                db_->Exec("UPDATE tankstat SET InitialDensity = NULL, InitialBookDensity = NULL, "
                          "InitialBookWeight = NULL, FinalBookRemainder = NULL, FinalBookWeight = NULL");
            const auto r = Make();
            ASSERT_TRUE(r);
            ASSERT_FALSE(reports_->LastParts().empty());
            // At a loading point the workplace type decides: both cases end at the same layout,
            // whatever ReportName and the density option say.
            EXPECT_EQ(reports_->LastParts().front(), c.layout);
            EXPECT_TRUE(Has(*r, "АИ-92")) << "the tank table prints";
            // An expression that fails leaves its cell empty and the report still comes out, so it
            // has to be looked for here. The errors are gathered into one text, and a failure
            // names all of them at once.
            std::string failed;
            for (const std::string& e : reports_->LastExpressionErrors())
                failed += "\n  " + e;
            EXPECT_TRUE(failed.empty()) << "expressions that failed:" << failed;
        }
    }
}

TEST_F(RudReportsDepotTest, TheStartMassFollowsTheStartDensityOnceItIsKnown)
{
    // The masses are volume times density: 19000 x 0.75 = 14250 at the end, and 20000 x 0.75 =
    // 15000 at the start once its density is known. Until then the start mass must be blank,
    // without an expression error.
    db_->Exec("UPDATE tankstat SET InitialRemainder = 20000, InitialDensity = NULL, FinalRemainder = 19000, "
              "Density = 0.75 WHERE TankNo = 1");
    auto r = Make();
    ASSERT_TRUE(r);
    EXPECT_FALSE(Has(*r, "15000")) << "no start mass without a start density";
    EXPECT_TRUE(Has(*r, "14250")) << "the final mass has its density";
    EXPECT_TRUE(reports_->LastExpressionErrors().empty());

    // One field changes between the two reports, so the appearance of 15000 can come from nothing
    // else.
    db_->Exec("UPDATE tankstat SET InitialDensity = 0.75 WHERE TankNo = 1");
    r = Make();
    ASSERT_TRUE(r);
    EXPECT_TRUE(Has(*r, "15000"));
    EXPECT_TRUE(Has(*r, "0,7500"));
    EXPECT_TRUE(reports_->LastExpressionErrors().empty());
}

}  // namespace
