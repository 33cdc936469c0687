// The journal's period reports over a demo station's own events.rud: the
// station's services run headless, close the shift they start in, then run
// two more shifts with fuellings and a delivery; the index of a copy of the
// journal is built as the viewer builds it, and every report of the
// viewer's menu and of the main menu runs on it to a page model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/events/payment_types.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "data/report/tests/recording_output.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"
#include "station/evview/card_report.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_viewer.h"
#include "station/evview/fuel_sale_report.h"
#include "station/evview/mixed_report.h"
#include "station/evview/record_printer.h"
#include "station/evview/report_functions.h"
#include "station/evview/shift_summary_report.h"

namespace station::ev::demo_reports_test {
namespace {

class DemoJournalReports : public station::testing::ServicesFixture {
protected:
    // The station keeps its own events.rud, as the demo station does.
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE \"afscfg\" SET \"Flags2\" = COALESCE(\"Flags2\", 0) | 256");
    }

    void Fuel(double litres)
    {
        pumps::TForecourt& fc = data->Forecourt();
        pumps::TPump* pump = fc.fuelingPoints.Items().front()->EnabledPumps().front();
        for (int i = 0; i < 50 && pump->GetCtlState() != pumps::psIdle; ++i) Turn();
        ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
        ASSERT_EQ(station::StartCashFuelling(fc, 1, litres, false), "");
        int turns = 0;
        for (; turns < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++turns) {
            Turn();
            if (turns % 20 == 0) SettleRegister();
        }
        ASSERT_LT(turns, 3000) << "the fuelling ran to its end\n" << boxes.Texts();
    }
    void Deliver()
    {
        pumps::TTank* tank = data->Forecourt().tanks.Items(true).front();
        data::TRudEventLog& log = services->EventLog();
        log.LogStartProductInputOrOutput(*tank, 1, true);
        data::TEndProductInputOrOutputRec delivery;
        delivery.ord = 1;
        delivery.isinp = true;
        delivery.prv = 1;
        delivery.dn = "ТТН-1";
        delivery.dqt = 5'000'000;
        delivery.ddn = 0.75;
        delivery.dtm = 10;
        delivery.dwt = 3750;
        delivery.qty = 4'990'000;
        delivery.bv = 4990;
        delivery.bm = 3742.5;
        log.LogEndProductInputOrOutput(*tank, delivery);
    }
    void CloseShift()
    {
        data->CloseRelay();
        SettleRegister();
        ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    }
    void OpenShift()
    {
        data->OpenRelay();
        SettleRegister();
        ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    }
    // The station's first shift (the journal begins inside it), then two
    // whole shifts.
    void RunDays()
    {
        Fuel(2.5);
        CloseShift();
        OpenShift();
        Fuel(4.0);
        Deliver();
        Fuel(3.0);
        CloseShift();
        OpenShift();
        Fuel(1.5);
        CloseShift();
    }
};

TEST_F(DemoJournalReports, EveryReportRunsOnTheStationsJournal)
{
    RunDays();
    if (HasFatalFailure())
        return;
    const std::string copy = os::testing::FreshTestFolder("demo_reports");
    std::filesystem::copy_file(station.StationFolder + "data/events.rud", copy + "/events.rud");

    TDsRecordPrinter printer;
    TEventFilterLogic filter({}, {});
    TEvViewerHost viewerHost;
    viewerHost.journal.db = connection.get();
    viewerHost.journal.journalPath = copy + "/events.rud";
    viewerHost.journal.statePath = copy + "/evstat.dat";
    viewerHost.printer = &printer;
    TEvViewerLogic viewer(viewerHost, filter);
    ASSERT_TRUE(viewer.LoadRelays(rtl::TDateTime(1), rtl::Now() + 1, "период"));
    const TEvReportPeriod period = viewer.ReportPeriod();
    ASSERT_NE(period.stream, nullptr);
    const std::vector<TEvRelayRow> whole = SelectRelays(*connection, period.begin, period.end);
    ASSERT_EQ(whole.size(), 2u) << "the two shifts with their start records";

    std::vector<std::string> messages;
    TEvReportsHost host;
    host.db = connection.get();
    host.runWait = [this](TWaitFormLogic& wait) {
        dispatcher.WaitUntil([&] { return wait.Result() != TWaitResult::None || !wait.Busy(); }, 60000);
        if (wait.Result() == TWaitResult::None)
            wait.CancelClick();
        return wait.Result() == TWaitResult::Ok;
    };
    host.runChooser = [](TRelaysChooserLogic& chooser) {
        chooser.SetStartRow(0);
        chooser.SetEndRow(static_cast<int>(chooser.Relays().size()) - 1);
        return chooser.OkClick();
    };
    host.info = [&](const std::string& text, const std::string& caption) { messages.push_back(caption + ": " + text); };
    host.error = host.info;
    host.tankTableVolume = [](std::int32_t, double level, double& litres) {
        litres = level;
        return true;
    };
    TevReports reports(std::move(host));
    TRudFrFunctionLibrary functions([this] {
        TRudReportServices services;
        services.stationDb = [this] { return connection.get(); };
        return services;
    }());
    functions.Register();
    const auto names = [](std::int32_t pt) { return data::PaymentName(pt); };

    struct TCase {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> texts;  // some of what the report shows
    };
    const std::string text = viewer.PeriodText();
    const std::vector<TCase> cases = {
        {"&Отчет", [&] { MakeShiftSummaryReport(reports, period, text, ProductNameOf); },
         {"Движение нефтепродукта", "Счетчики ТРК", "Движение денег"}},
        {"&Детальный отчёт", [&] { reports.MakeRelaysReport(period, text); }, {"Расшифровка реализации", "ТТН-1"}},
        {"&Смешанный отчёт", [&] { MakeMixedReport(reports, period, text); },
         {"Резервуары:", "Реализации:", "Итого по реализации", "ТТН-1"}},
        {"Отчёт по отпуску за период",
         [&] { MakeFuelSellPeriodReport(reports, period, text, false, -1, names); }, {}},
        {"Накопительная ведомость", [&] { reports.MakeCumulativeList(period); }, {}},
        {"Акт Инвентаризации", [&] { reports.MakeInventoryAct(period); }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        report::testing::TRecordingOutputScope output;
        messages.clear();
        c.run();
        ASSERT_EQ(output.output->shown.size(), 1u) << (messages.empty() ? "" : messages.front());
        std::vector<std::string> all;
        for (const auto& page : output.output->shown[0].pages)
            all.insert(all.end(), page.begin(), page.end());
        EXPECT_FALSE(all.empty());
        for (const std::string& t : c.texts)
            EXPECT_NE(std::find(all.begin(), all.end(), t), all.end()) << t;
    }
    // Cash fuellings only: the card statistics find no card operation.
    {
        report::testing::TRecordingOutputScope output;
        messages.clear();
        MakeCardsReport(reports, period, text, TCardReportNames{});
        EXPECT_EQ(messages, std::vector<std::string>{"Ошибка: Нет данных для построения отчета"});
        EXPECT_TRUE(output.output->shown.empty());
    }
    functions.Unregister();
}

}  // namespace
}  // namespace station::ev::demo_reports_test
