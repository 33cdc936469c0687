// The journal's period reports over a demo station's own events.rud: the
// station's services run headless, close the shift they start in, then run
// two more shifts with fuellings and a delivery, the second at a new price
// with a sale on a client's account and one for a loyalty card the outdoor
// terminal read; the index of a copy of the journal is built as the viewer
// builds it, and every report of the viewer's menu and of the main menu
// runs on it to a page model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/events/payment_types.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "data/report/tests/recording_output.h"
#include "data/reports/report_functions.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/host_callbacks.h"
#include "station/evview/card_report.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_viewer.h"
#include "station/evview/fuel_sale_report.h"
#include "station/evview/mixed_report.h"
#include "station/evview/record_printer.h"
#include "station/evview/shift_summary_report.h"

namespace station::ev::demo_reports_test {
namespace {

class DemoJournalReports : public station::testing::ServicesFixture {
protected:
    static constexpr std::int32_t kTerm = 1;
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // One outdoor terminal, known to the card host as its driver would
        // make it known.
        terminals::TCardTermDescriptor d;
        d.termID = kTerm;
        d.termName = "Улица";
        d.fuelPaymentID = 5;
        drivers.SetTerminals({d});
        previousDrivers = terminals::CardDriverManager();
        terminals::SetCardDriverManager(&drivers);
    }
    void TearDown() override
    {
        // The services' own manager goes with their cards' stop.
        terminals::SetCardDriverManager(services && services->CardHost() ? previousDrivers : nullptr);
        ServicesFixture::TearDown();
    }
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardReaderDriverManager* previousDrivers = nullptr;

    // The station keeps its own events.rud, as the demo station does, and
    // has a client with a money account to sell on.
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE \"afscfg\" SET \"Flags2\" = COALESCE(\"Flags2\", 0) | 256");
        c.Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (0, 'Без договора', 0, '')");
        c.Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (3, 'ООО Ромашка', 0, "
               "'7701234567')");
        c.Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, Credit, "
               "Debit, IsBlocked) VALUES (7, 3, 0, 0, 'Счет 7', 100000, 0, 0)");
    }

    pumps::TPump* FirstPump() { return data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front(); }
    void WaitIdle()
    {
        pumps::TPump* pump = FirstPump();
        for (int i = 0; i < 50 && pump->GetCtlState() != pumps::psIdle; ++i) Turn();
        ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
    }
    void Fuel(double litres)
    {
        WaitIdle();
        ASSERT_EQ(station::StartCashFuelling(data->Forecourt(), 1, litres, false), "");
        RunToEnd();
    }
    // A fuelling paid from the client's account, ordered as the pump panel
    // orders one: no receipt of the register's, the account debited at the
    // end.
    void FuelOnAccount(double litres)
    {
        WaitIdle();
        pumps::TJobOrder order;
        order.dose = static_cast<std::int32_t>(std::llround(litres * 1000));
        order.paymentKind = kAccount;
        order.prepaid = true;
        order.receiptMode = 0;
        order.receiptModeFixed = 1;
        order.waybillText = "ПЛ-7";
        std::int32_t code = pumps::kStartAccepted;
        ASSERT_TRUE(FirstPump()->StartByTerminal(order, &code)) << code << "\n" << boxes.Texts();
        RunToEnd();
    }
    // A fuelling the outdoor terminal orders for a card it read, through the
    // host table its driver calls.
    void FuelByCard(double litres, std::int32_t paymentFlags)
    {
        WaitIdle();
        const NrHostCallbacks* table = station::GetRudTermInterface()->callbacks;
        pumps::TPump* pump = FirstPump();
        NrOrder order{};
        order.fuelingPointId = pump->FpID();
        order.productCode = pump->ProductCode();
        order.doseMl = static_cast<std::int32_t>(std::llround(litres * 1000));
        NrOrderCard card{};
        card.header.level = 4;
        card.paymentFlags = paymentFlags;
        card.cardNumber = "7788";
        std::int32_t refusal = -1, id = -1;
        ASSERT_EQ(table->OpenOrder(kTerm, &order, &card, &refusal, &id), 0) << refusal << "\n" << boxes.Texts();
        NrCardTranParams params{};
        ASSERT_EQ(table->StartOrder(kTerm, id, &order, &card, &params, &refusal), 0) << refusal << "\n"
                                                                                       << boxes.Texts();
        RunToEnd();
    }
    // The price the next shift sells at, applied as the shift's start
    // applies the prices the office prepared.
    void ChangePrice(double price)
    {
        const std::int32_t product = FirstPump()->ProductCode();
        connection->Exec("UPDATE prodstat SET NewPrice = ? WHERE ProductCode = ?", {price, product});
        ASSERT_TRUE(data->ApplyNewPrices());
        ASSERT_EQ(FirstPump()->GetPrice(), rtl::Currency::FromDouble(price));
    }
    void RunToEnd()
    {
        pumps::TPump* pump = FirstPump();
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
    // whole shifts: the second sells at a new price, on the account and for
    // a loyalty card (flag 2: paid on the terminal, no card debit of the
    // station's own).
    void RunDays()
    {
        Fuel(2.5);
        CloseShift();
        OpenShift();
        Fuel(4.0);
        Deliver();
        Fuel(3.0);
        CloseShift();
        ChangePrice(kNewPrice);
        OpenShift();
        Fuel(1.5);
        FuelOnAccount(2.0);
        FuelByCard(2.5, 2);
        CloseShift();
    }
    static constexpr std::int32_t kAccount = 0x20000000 | 7;
    static constexpr double kNewPrice = 61.7;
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

    // Each report shown, with some of what it shows.
    struct TCase {
        const char* name;
        std::function<void()> run;
        std::vector<std::vector<std::string>> shown;
        std::vector<std::string> messages = {};
        std::vector<std::string> absent = {};  // what the report must not show
    };
    const std::string text = viewer.PeriodText();
    const std::vector<TCase> cases = {
        {"&Отчет", [&] { MakeShiftSummaryReport(reports, period, text, ProductNameOf); },
         {{"Движение нефтепродукта", "Счетчики ТРК", "Движение денег", "1002,50", "1015,50", "13,00"}}},
        // One report a stretch of constant prices: the new price cuts the
        // period at the third shift.
        {"&Детальный отчёт", [&] { reports.MakeRelaysReport(period, text); },
         {{"(смена № 2)", "Расшифровка реализации", "ТТН-1", "52,40", "Наличные", "366,80"},
          {"(смена № 3)", "Расшифровка реализации", "61,70", "По ведомости", "123,40", "92,55", "ЛНР", "154,25"}},
         {"Информация: В течение периода изменялась цена нефтепродукта.\r\n"
          "Будут напечатаны 2 отчёта по каждому подпериоду с неизменной ценой."}},
        {"&Смешанный отчёт", [&] { MakeMixedReport(reports, period, text); },
         {{"Резервуары:", "Реализации:", "Итого по реализации", "ТТН-1", "52,40", "61,70", "По ведомости",
           "Ведомости:", "ООО Ромашка", "123,40", "ЛНР", "154,25", "13,00"}}},
        {"Отчёт по отпуску за период",
         [&] { MakeFuelSellPeriodReport(reports, period, text, false, -1, names); },
         {{"ООО Ромашка, Счет №7", "61,70", "123,40", "52,40", "ЛНР", "154,25", "737,00"}}},
        // The account and the card sale are in the third shift's realisation
        // and revenue.
        {"Накопительная ведомость", [&] { reports.MakeCumulativeList(period); },
         {{"5009,50", "5015,50", "6,00", "61,70", "370,20", "13,00", "737,00"}}},
        {"Акт Инвентаризации", [&] { reports.MakeInventoryAct(period); }, {{"5002,50", "5015,50", "13,00"}}},
        {"Операции с картами", [&] { MakeCardsReport(reports, period, text, TCardReportNames{}); },
         {{"Статистика по операциям с картами", "ЛНР", "7788", "2,50л", "154,25р"}},
         {},
         // The cash and the account sales are no card operations.
         {"Наличные", "По ведомости", "1,50л", "2,00л", "123,40р"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        report::testing::TRecordingOutputScope output;
        messages.clear();
        c.run();
        EXPECT_EQ(messages, c.messages);
        ASSERT_EQ(output.output->shown.size(), c.shown.size()) << (messages.empty() ? "" : messages.front());
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE("report " + std::to_string(i + 1));
            std::vector<std::string> all;
            for (const auto& page : output.output->shown[i].pages)
                all.insert(all.end(), page.begin(), page.end());
            EXPECT_FALSE(all.empty());
            for (const std::string& t : c.shown[i])
                EXPECT_NE(std::find(all.begin(), all.end(), t), all.end()) << t;
            for (const std::string& t : c.absent)
                EXPECT_EQ(std::find(all.begin(), all.end(), t), all.end()) << t;
        }
    }
    functions.Unregister();
}

}  // namespace
}  // namespace station::ev::demo_reports_test
