// The shift statistics window over a started demo station: what the
// options leave of it, the money of the scope, a wrong incoming deleted
// with its record and its volumes taken back from the tank, the acceptance
// act, the realization and the account output, the shop figures computed
// once a showing; and the window itself offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/db/record_set.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "data/report/tests/recording_output.h"
#include "data/reports/report_manager.h"
#include "data/shop/shop_store.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/admin_mode.h"
#include "station/app/menu_registry.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/ui/station_menus.h"
#include "station/reports/ui/statistics_form.h"
#include "station/reports/ui/statistics_logic.h"

namespace statistics_logic_test {

using rtl::Currency;
using station::ui::TStatisticsFacts;
using station::ui::TStatTab;

// Checks the statistics window at three levels: the view derived from a plain set of facts, the
// logic over a started demo station, and the widgets offscreen. Tests put rows straight into the
// database or change the live pumps, tanks and products, then build a logic from the fixture's
// parts and facts and, where needed, a form over that logic. The facts are read at the moment they
// are requested, so an option or a template that should alter the view must be in place before the
// logic is built. The fixture's confirm answer, counters and counting shop show what the logic did
// on the way.
std::vector<TStatTab> Tabs(const TStatisticsFacts& f) { return station::ui::StatisticsView(f).tabs; }

// Starts from a station with everything on and changes one option in each table case, so a lost
// tab or column can be traced to that option. Combinations follow after the table.
TEST(StatisticsView, TabsPanesAndColumnsByOption)
{
    // gaugedTank, shopMenuHere and thisWorkstation keep their defaults here. The full tab list and
    // the plain caption below depend on those defaults, and the later cases switch them off.
    TStatisticsFacts base;
    base.productReturns = true;
    base.shopSupport = true;
    base.shiftOpen = true;
    base.supplyActExists = true;
    const auto all = station::ui::StatisticsView(base);
    EXPECT_EQ(all.caption, "Статистика");
    EXPECT_EQ(all.tabs, (std::vector<TStatTab>{TStatTab::Cash, TStatTab::Pumps, TStatTab::Products,
                                               TStatTab::Incomings, TStatTab::Realization, TStatTab::Shop}));
    EXPECT_EQ(all.incomingsCaption, "&Приемы/возвраты НП");
    EXPECT_TRUE(all.cashPanelVisible);
    EXPECT_TRUE(all.deleteVisible);
    EXPECT_TRUE(all.actVisible);
    EXPECT_TRUE(all.wareMovingVisible);
    EXPECT_FALSE(all.listOutVisible);
    EXPECT_TRUE(all.hiddenColumns.empty());

    // Each case names the changed option, the tab that must now come first, columns that must be
    // hidden and tabs that must be gone. The hidden list is a selection, so a case may hide
    // further columns without failing. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    const struct {
        const char* name;
        void (*change)(TStatisticsFacts&);
        TStatTab firstTab;
        std::vector<std::pair<std::string, std::string>> hidden;
        std::vector<TStatTab> gone;
    } cases[] = {
        {"cash payments forbidden: the money tab goes, the pumps open",
         [](TStatisticsFacts& f) { f.cashForbidden = true; }, TStatTab::Pumps,
         {{"pumpGrid", "Realization"}, {"prodStatGrid", "realization"}, {"prodStatGrid", "RealizationCost"}},
         {TStatTab::Cash}},
        {"no product returns", [](TStatisticsFacts& f) { f.productReturns = false; }, TStatTab::Cash,
         {{"tankStatGrid", "Outcoming"}, {"prodStatGrid", "Outcoming"}, {"prodInOutGrid", "OperationType"}},
         {}},
        {"no gauged tank", [](TStatisticsFacts& f) { f.gaugedTank = false; }, TStatTab::Cash,
         {{"tankStatGrid", "FreeVolume"}, {"tankStatGrid", "InitialRemainder"}, {"prodStatGrid", "ActualRemainder"}},
         {TStatTab::Incomings}},
        {"a loading point", [](TStatisticsFacts& f) { f.workplaceType = 8; }, TStatTab::Cash,
         {{"prodStatGrid", "Price"}, {"prodStatGrid", "CashlessRealizationCost"}},
         {TStatTab::Realization}},
        {"no shop", [](TStatisticsFacts& f) { f.shopSupport = false; }, TStatTab::Cash, {}, {TStatTab::Shop}},
        {"this workstation without its shop menu", [](TStatisticsFacts& f) { f.shopMenuHere = false; },
         TStatTab::Cash, {}, {TStatTab::Shop}},
    };
    for (const auto& c : cases) {
        // A new copy of the base for each case keeps the changes from adding up.
        TStatisticsFacts f = base;
        c.change(f);
        const auto v = station::ui::StatisticsView(f);
        // front() on an empty vector is undefined, so an empty tab list has to end the test here.
        ASSERT_FALSE(v.tabs.empty()) << c.name;
        EXPECT_EQ(v.tabs.front(), c.firstTab) << c.name;
        for (const auto& [grid, field] : c.hidden)
            EXPECT_TRUE(v.Hidden(grid, field)) << c.name << ": " << grid << "." << field;
        // A counter-check: a Hidden() that answered true to everything would pass the loop above
        // but fail on the pump number.
        EXPECT_FALSE(v.Hidden("pumpGrid", "PumpNo")) << c.name;
        for (TStatTab tab : c.gone)
            EXPECT_FALSE(v.HasTab(tab)) << c.name;
    }

    TStatisticsFacts f = base;
    f.cashForbidden = true;
    EXPECT_FALSE(station::ui::StatisticsView(f).cashPanelVisible);
    f = base;
    f.productReturns = false;
    EXPECT_EQ(station::ui::StatisticsView(f).incomingsCaption, "&Приемы НП");
    f = base;
    // In the table above, shopMenuHere = false alone removes the shop tab. Together with
    // thisWorkstation = false it must not, because the window then covers the whole station.
    f.thisWorkstation = false;
    f.shopMenuHere = false;
    EXPECT_EQ(station::ui::StatisticsView(f).caption, "Статистика по всем рабочим местам");
    EXPECT_TRUE(station::ui::StatisticsView(f).HasTab(TStatTab::Shop)) << "the station's shop, whatever this one has";
    // These flags switch single controls and not tabs, so one set of facts covers them: the list
    // output appears while deletion, the act and the ware movement go.
    f = base;
    f.listPayments = true;
    f.shiftOpen = false;
    f.supplyActExists = false;
    f.hideShopRemainders = true;
    const auto v = station::ui::StatisticsView(f);
    EXPECT_TRUE(v.listOutVisible);
    EXPECT_FALSE(v.deleteVisible) << "deleting needs the shift open";
    EXPECT_FALSE(v.actVisible);
    EXPECT_FALSE(v.wareMovingVisible);
}

// The shop storage over the station's desktop tables, counting its reads.
class TCountingShop final : public station::IShopStore {
public:
    explicit TCountingShop(db::IDeskConnection& db) : db_(db) {}
    bool UsesFB() override { return false; }
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) override
    {
        // Counted before the query runs, so a read that throws is counted as well. Statements sent
        // through ExecSQL are not.
        ++reads;
        const db::TDeskRows rows = db_.Query(std::string(sql));
        return std::make_unique<data::TArrayRecordSet>(rows.Columns, rows.Rows);
    }
    void ExecSQL(std::string_view sql) override { db_.Exec(std::string(sql)); }
    // This and the two name lookups below answer with blanks and do not touch the database, so
    // they never show up in the read count.
    rtl::Variant SelectValue(std::string_view) override { return {}; }
    std::string ConvertBooleanForSQL(bool value) override { return value ? "TRUE" : "FALSE"; }
    std::string GetWareGroupName(std::int32_t) override { return {}; }
    std::string GetWareName(std::int32_t) override { return {}; }
    int reads = 0;

private:
    // A reference without ownership: the connection must outlive the shop.
    db::IDeskConnection& db_;
};

// Common ground for the tests over a live station. The test framework builds a new object for each
// test, so the answers, counters and recorded questions start fresh every time.
class Statistics : public station::testing::ServicesFixture {
protected:
    std::string templates;
    // The folder is handed over as a callback because its path is not known until SetUp, which
    // runs after this member is built. The callback reads the path at each call.
    station::reports::TReportManager manager{[this] { return std::vector<std::string>{templates}; }};
    // Declared after the manager it is built on, so it is constructed later and destroyed earlier.
    station::reports::TExtReports acts{manager};
    std::vector<std::string> asked;
    // What the confirm callback returns. It starts as consent, so a test that needs a refusal must
    // set it to false before the deletion.
    bool answer = true;
    int infoChanges = 0;
    std::unique_ptr<TCountingShop> shop;

    // The base set-up has to run first, since the shop is built on the connection it provides. The
    // template folder starts without an act template, which is why the act button is hidden until
    // a test writes one.
    void SetUp() override
    {
        ServicesFixture::SetUp();
        templates = os::testing::FreshTestFolder("statistics_templates");
        shop = std::make_unique<TCountingShop>(*connection);
    }
    // The parts point into the fixture and the callbacks capture it, so a logic built from them
    // must not outlive the test. Several logics in one test share the same shop, counters and list
    // of questions.
    station::ui::TStatisticsParts Parts()
    {
        station::ui::TStatisticsParts p;
        p.data = data.get();
        p.eventLog = &services->EventLog();
        p.shop = shop.get();
        p.extReports = &acts;
        // The question is stored before the answer is returned, so a refused one is recorded too.
        // Caption and text are joined as "caption: text", the form the deletion test compares.
        p.confirm = [this](const std::string& text, const std::string& caption) {
            asked.push_back(caption + ": " + text);
            return answer;
        };
        p.infoChanged = [this] { ++infoChanges; };
        return p;
    }
    // Takes the facts from the station, then forces the payment list and the shop on, whatever the
    // demo settings are. Whether the act template exists is checked during this call; a file
    // written later is not noticed by facts already taken.
    TStatisticsFacts Facts()
    {
        TStatisticsFacts f = station::ui::StationStatisticsFacts(*data, true, acts.SupplyActTemplateExists());
        f.listPayments = true;
        f.shopSupport = true;
        return f;
    }
    // Inserts one incoming into the table and leaves the live tank alone; a test about tank
    // volumes has to call AddIncoming itself. The tank must exist, because the result of Find is
    // dereferenced for its product code. The book volume is the document volume plus 2, so that
    // the two can be told apart: 1000 gives 1002.
    void Incoming(std::int32_t order, std::int32_t tank, double doc, double actual)
    {
        connection->Exec("INSERT INTO \"Input\" (\"InputTime\", \"TankNo\", \"ProductCode\", \"DocNumber\", "
                         "\"DocAmount\", \"DocWeight\", \"Amount\", \"Ordr\", \"BookWeight\", \"BookVolume\") "
                         "VALUES (?, ?, ?, 'ТТН-7', ?, 750.5, ?, ?, 751, ?)",
                         {station::StampValue(rtl::Now()), rtl::Variant(tank), rtl::Variant(data->Forecourt().tanks.Find(tank)->GetProductCode()),
                          rtl::Variant(doc), rtl::Variant(actual), rtl::Variant(order), rtl::Variant(doc + 2)});
    }
    // Walks the whole event log and hands over the deletion records in log order. Anything logged
    // earlier in the same test is included, so a count of 1 means one deletion since the log
    // began.
    std::vector<std::unique_ptr<data::TDataRec>> Deletions()
    {
        std::vector<std::unique_ptr<data::TDataRec>> found;
        auto records = services->EventLog().Enumeration();
        // A missing enumeration gives a null record at once and the loop does not run. Records of
        // other types fail the cast and are dropped when rec is replaced by the next one.
        while (auto rec = records ? records->Next() : nullptr)
            if (dynamic_cast<data::TDeleteProductInputOrOutputRec*>(rec.get()))
                found.push_back(std::move(rec));
        return found;
    }
};

// A wrong incoming of tank 1 is deleted: asked first, its type 40 record
// written, its row gone, its volumes taken back from the tank and the main
// window told. Refused, nothing changes.
TEST_F(Statistics, DeletingAnIncomingWritesItsRecordAndTakesItsVolumesBack)
{
    pumps::TTank* tank = data->Forecourt().tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    Incoming(7, 1, 1000, 990.25);
    // The helper wrote the table row only, so the tank is given the same volumes here; otherwise
    // the deletion would take back something it never held.
    tank->AddIncoming(1000, 990.25);
    // Read after the incoming was added, so the expected values below are these minus exactly
    // 990.25 and 1000.
    const double incomings = tank->Incomings, docIncomings = tank->DocIncomings;
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    std::vector<station::ui::TIncomingRow> rows = logic.Incomings();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].order, 7);
    EXPECT_TRUE(rows[0].isInput);
    EXPECT_EQ(rows[0].docInfo, "ТТН-7");
    EXPECT_FALSE(rows[0].productName.empty());
    ASSERT_TRUE(rows[0].timeStamp);

    // The refusal goes first because it must leave everything as it was; the same row is then used
    // again for the real deletion.
    answer = false;
    EXPECT_FALSE(logic.DeleteIncoming(rows[0]));
    EXPECT_EQ(asked, std::vector<std::string>{"Подтвердите: Вы действительно желаете удалить выбранный прием НП?"});
    EXPECT_EQ(logic.Incomings().size(), 1u);
    EXPECT_TRUE(Deletions().empty());
    // Compared exactly, since no arithmetic may have touched the value after a refusal.
    EXPECT_EQ(tank->Incomings, incomings);

    answer = true;
    EXPECT_TRUE(logic.DeleteIncoming(rows[0]));
    EXPECT_TRUE(logic.Incomings().empty());
    EXPECT_DOUBLE_EQ(tank->Incomings, incomings - 990.25);
    EXPECT_DOUBLE_EQ(tank->DocIncomings, docIncomings - 1000);
    // One notification over both attempts: the refused one must not have sent any.
    EXPECT_EQ(infoChanges, 1);
    const auto records = Deletions();
    ASSERT_EQ(records.size(), 1u);
    // Deletions() lets through only records that passed a dynamic_cast to this type, so the
    // static_cast holds.
    const auto& rec = static_cast<const data::TDeleteProductInputOrOutputRec&>(*records[0]);
    EXPECT_EQ(rec.tn, 1);
    EXPECT_EQ(rec.ord, 7);
    EXPECT_TRUE(rec.isinp);
    // The record keeps volumes as whole thousandths: 990.25 becomes 990250, the document's 1000
    // becomes 1000000 and the book volume 1002 becomes 1002000. The two weights below stay as they
    // were entered.
    EXPECT_EQ(rec.qty, 990250);
    EXPECT_EQ(rec.docqty, 1000000);
    EXPECT_EQ(rec.bqty, 1002000);
    EXPECT_DOUBLE_EQ(rec.docwgt, 750.5);
    EXPECT_DOUBLE_EQ(rec.bmass, 751);
}

// A database error of the deletion ends it with its message; the tank keeps
// its volumes.
TEST_F(Statistics, AFailedDeletionSaysWhy)
{
    pumps::TTank* tank = data->Forecourt().tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    Incoming(5, 1, 100, 100);
    // RAISE(ABORT) makes SQLite undo the DELETE and report the given text as its error. That keeps
    // the row in the table and gives the message box a text that can be recognised.
    connection->Exec("CREATE TRIGGER keep_input BEFORE DELETE ON \"Input\" BEGIN SELECT RAISE(ABORT, 'занято'); END");
    const double incomings = tank->Incomings;
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    station::ui::TStatisticsForm form(logic);
    form.show();
    // Emptied after the window is shown, so that what is found below comes from the click.
    boxes.Clear();
    // The button works on the selected row, so a selection has to come before the click.
    form.IncomingsGrid()->selectRow(0);
    form.DeleteButton()->click();
    EXPECT_NE(boxes.Texts().find("Ошибка: "), std::string::npos) << boxes.Texts();
    EXPECT_NE(boxes.Texts().find("занято"), std::string::npos) << boxes.Texts();
    EXPECT_EQ(form.IncomingsGrid()->rowCount(), 1);
    // The tank may change only once the database has accepted the deletion; otherwise the tank and
    // the table would disagree after an error like this one.
    EXPECT_EQ(tank->Incomings, incomings);
    EXPECT_EQ(infoChanges, 0);
}

// The acceptance act of a selected incoming prints from its template only.
TEST_F(Statistics, TheSupplyActOfAnIncoming)
{
    Incoming(3, 1, 500, 498);
    Incoming(4, 1, 600, 600);
    report::testing::TRecordingOutputScope output;
    {
        // This logic takes its facts while the folder has no template, so the act is neither
        // offered nor printed and nothing reaches the recorder.
        station::ui::TStatisticsLogic logic(Parts(), Facts());
        EXPECT_FALSE(logic.View().actVisible);
        EXPECT_FALSE(logic.PrintSupplyAct(logic.Incomings().at(0)));
        EXPECT_TRUE(output.output->shown.empty());
    }
    std::filesystem::create_directories(templates + "/ReportTemplates");
    // The stream is a temporary and closes at the end of this statement, so the template is
    // complete on disk before the next Facts() call looks for it. The data band prints one line
    // for each row of mtSupply.
    std::ofstream(templates + "/ReportTemplates/SupplyAct.frf", std::ios::binary)
        << R"(<nr-report version="1" name="act"><band kind="title" height="60">)"
           R"(<text left="0" top="0" width="1900" height="50" text="Акт приемки"/></band>)"
           R"(<data name="Rows" source="mtSupply" height="50">)"
           R"(<text left="0" top="0" width="1900" height="50" text="Заказ [Ordr]: [Amount]"/></data></nr-report>)";
    // A new logic is needed, because the first one got its facts before the template was written.
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    EXPECT_TRUE(logic.View().actVisible);
    const auto rows = logic.Incomings();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(logic.PrintSupplyAct(rows[1]));
    ASSERT_EQ(output.output->shown.size(), 1u);
    // The selected row is order 4 with 600. One data line proves that order 3, with its 498,
    // stayed out of the act although both are in the table.
    EXPECT_EQ(output.output->shown[0].pages.at(0), (std::vector<std::string>{"Акт приемки", "Заказ 4: 600"}));
}

// The realization of the shift by payment type, and the account output of
// this workstation with goods sold on statement.
TEST_F(Statistics, RealizationAndAccountOutputOfTheShift)
{
    auto& products = data->Forecourt().products;
    ASSERT_GE(products.Count(), 2u);
    pumps::TProductState* first = products.Items()[0];
    pumps::TProductState* second = products.Items()[1];
    // The demo products may already carry sales, so they are cleared to make the sums below exact.
    for (pumps::TProductState* p : products.Items())
        p->ClearRealization();
    // Cash is payment type 0: 500 for 10 and 300 for 5. With the statement sale of 100 for 2
    // below, the total row must show 900 and 17.
    first->AddRealization(0, 0, Currency::FromInt(500), 10);
    second->AddRealization(0, 0, Currency::FromInt(300), 5);
    // The low part of the type holds an account, here 5. The realization groups it away, so the
    // row comes back as 0x20000000.
    first->AddRealization(0x20000005, 0, Currency::FromInt(100), 2);
    connection->Exec("INSERT INTO \"clients\" (\"ClientCode\", \"ClientName\") VALUES (4, 'Вектор')");
    const std::int32_t wsid = data->Wsid();
    // Product 0 stands for goods, the second sale is fuel, and the third belongs to another
    // workstation. Its large figures would stand out at once if it slipped into the totals.
    const struct {
        std::int32_t product;
        double amount, cost;
        std::int32_t wsid;
    } sales[] = {{0, 2, 150, wsid}, {first->Code32(), 2, 100, wsid}, {first->Code32(), 9, 900, wsid + 5}};
    rtl::TDateTime at = rtl::Now();
    for (const auto& s : sales) {
        // One second is 1/86400 of a day; the step gives each sale its own transaction time.
        at = rtl::TDateTime(at.Value() + 1.0 / 86400);
        connection->Exec("INSERT INTO \"acctrans\" (\"TransTime\", \"ClientCode\", \"AccountNumber\", "
                         "\"ProductCode\", \"Amount\", \"Cost\", \"WSID\") VALUES (?, 4, 1, ?, ?, ?, ?)",
                         {station::StampValue(at), rtl::Variant(s.product), rtl::Variant(s.amount),
                          rtl::Variant(s.cost), rtl::Variant(s.wsid)});
    }
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    const auto t = logic.Realization();
    ASSERT_EQ(t.rows.size(), 3u) << "ИТОГО, cash, statement; one cash row makes no cash subtotal";
    EXPECT_EQ(t.rows[0].paymentType, station::reports::kRealizationAll);
    EXPECT_EQ(t.rows[0].totalVolume, 17.0);
    EXPECT_EQ(t.rows[0].totalSum, Currency::FromInt(900));
    EXPECT_EQ(t.rows[1].name, data->PaymentName(0));
    // Volumes follow the order of the products, so index 1 is the second product with its 5 sold
    // for cash.
    EXPECT_EQ(t.rows[1].volumes[1], 5.0);
    EXPECT_EQ(t.rows[2].paymentType, 0x20000000) << "every statement account is one kind";

    const auto out = logic.AccountOutput();
    ASSERT_GE(out.columns.size(), 3u);
    EXPECT_EQ(out.columns[0].title, "Товары") << "goods sold on statement come first";
    ASSERT_EQ(out.rows.size(), 2u) << "the other workstation's sale is not this one's";
    EXPECT_EQ(out.rows[0].clientName, "Вектор");
    EXPECT_EQ(out.rows[0].values[0], 150) << "goods in money";
    EXPECT_EQ(out.rows[0].values[1], 2) << "the first product in litres";
    // The last value is the client's total in money: 150 for goods plus 100 for fuel. With the
    // other workstation's 900 it would be 1150.
    EXPECT_EQ(out.rows[0].values.back(), 250);
    EXPECT_EQ(out.rows[1].clientName, "ИТОГО");
}

// The pumps, tanks and products of the demo station after a shift's sales.
TEST_F(Statistics, PumpsTanksAndProducts)
{
    auto& fc = data->Forecourt();
    pumps::TPump* pump = fc.pumps.Items().front();
    // The three outputs differ in size so that a forgotten one shows: 12.5 cash + 3 cashless +
    // 0.004 through the measurer = 15.504.
    pump->Realization = 12.5;
    pump->RealizationCost = Currency::FromInt(625);
    pump->CashlessRealization = 3;
    pump->MeasurerOutput = 0.004;
    const std::int32_t pumpNo = pump->ID();
    station::ui::TStatisticsLogic logic(Parts(), Facts());

    const auto pumpRows = logic.PumpTotals();
    // The expected count comes from the table and not from the live pumps, because the window
    // lists the rows of the table.
    const db::TDeskRows table = connection->Query("SELECT COUNT(*) FROM \"pumps\"");
    ASSERT_EQ(pumpRows.size(), static_cast<std::size_t>(rtl::VarToInt64(table.Rows[0][0]))) << "a row a pumps row";
    // Compares neighbours, so the loop starts at 1. On the same side equal product names are
    // allowed, as two pumps may sell the same product.
    for (std::size_t i = 1; i < pumpRows.size(); ++i) {
        const auto& a = pumpRows[i - 1];
        const auto& b = pumpRows[i];
        EXPECT_TRUE(a.sideNumber < b.sideNumber || (a.sideNumber == b.sideNumber && a.productName <= b.productName))
            << "by side, then product, at " << i;
    }
    // Found by number, since the sorting decides where the pump ends up.
    const auto it = std::find_if(pumpRows.begin(), pumpRows.end(), [&](const auto& r) { return r.pumpNo == pumpNo; });
    ASSERT_NE(it, pumpRows.end());
    EXPECT_TRUE(it->hasPump);
    EXPECT_DOUBLE_EQ(it->fullRealization, pump->GetFullRealization()) << "cash, cashless and the measurer";
    EXPECT_DOUBLE_EQ(it->fullRealization, 15.504);
    EXPECT_DOUBLE_EQ(it->realization, 12.5);
    EXPECT_EQ(it->realizationCost, Currency::FromInt(625));
    EXPECT_DOUBLE_EQ(it->otherRealization, 3);
    EXPECT_DOUBLE_EQ(it->counter, pump->GetCounter());
    EXPECT_EQ(it->productName, pump->GetProductName());

    pumps::TTank* tank = fc.tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    tank->AddIncoming(1000, 995);
    const auto tanks = logic.TankTotals();
    ASSERT_EQ(tanks.size(), fc.tanks.Count());
    EXPECT_EQ(tanks[0].tankNo, 1);
    EXPECT_DOUBLE_EQ(tanks[0].incoming, tank->Incomings);
    EXPECT_DOUBLE_EQ(tanks[0].actualRemainder, tank->ActualRemainder());
    // A negative free volume means there is none to show, so the optional stays empty; zero is
    // still a value.
    EXPECT_EQ(tanks[0].freeVolume.has_value(), tank->FreeVolume() >= 0);

    const auto products = logic.ProductTotals();
    ASSERT_EQ(products.size(), fc.products.Count());
    pumps::TProductState* product = fc.products.Find(products[0].productCode);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(products[0].price, product->GetPrice());
    EXPECT_DOUBLE_EQ(products[0].actualRemainder, product->ActualRemainder());
    EXPECT_DOUBLE_EQ(products[0].pumpOutput, product->PumpOutput());
    // The product's measurer output appears only above 0.009. The 0.004 set on the pump still
    // counts in its full realization, yet by itself it would not fill this field.
    EXPECT_EQ(products[0].measurerOutput.has_value(), product->MeasurerOutput() > 0.009);
}

// The grids of a station that forbids cash hide their cash columns; the
// money tab is gone and the pumps open.
TEST_F(Statistics, TheWindowWithoutCash)
{
    TStatisticsFacts f = Facts();
    // Changed before the logic is built, since the logic is handed the facts in its constructor.
    f.cashForbidden = true;
    station::ui::TStatisticsLogic logic(Parts(), f);
    station::ui::TStatisticsForm form(logic);
    form.show();
    EXPECT_EQ(form.Tabs()->tabText(0).toStdString(), "&ТРК");
    ASSERT_NE(form.PumpGrid(), nullptr);
    EXPECT_GT(form.PumpGrid()->rowCount(), 0) << "the open tab is filled";
    // Columns are addressed by position, with the field named in the message. Inserting a column
    // into either grid shifts these numbers.
    EXPECT_TRUE(form.PumpGrid()->isColumnHidden(6)) << "Realization";
    EXPECT_FALSE(form.PumpGrid()->isColumnHidden(4)) << "FullRealization";
    ASSERT_NE(form.ProductGrid(), nullptr);
    EXPECT_TRUE(form.ProductGrid()->isColumnHidden(6)) << "Realization";
    EXPECT_TRUE(form.ProductGrid()->isColumnHidden(7)) << "RealizationCost";
    EXPECT_FALSE(form.ProductGrid()->isColumnHidden(8)) << "OtherRealization";
    EXPECT_EQ(form.ProductGrid()->rowCount(), 0) << "filled when its tab opens";
    // The tab widget switches to pages, and the grid's parent is its page. Passing the grid itself
    // would select nothing and leave it unfilled.
    form.Tabs()->setCurrentWidget(form.ProductGrid()->parentWidget());
    EXPECT_EQ(form.ProductGrid()->rowCount(), static_cast<int>(data->Forecourt().products.Count()));
}

// The tab's first two grids print as one document under the shift heading
// that names both; a tab with one grid names it alone.
TEST_F(Statistics, PrintingATabsGrids)
{
    report::testing::TRecordingOutputScope output;
    TStatisticsFacts facts = Facts();
    // Without product returns the return column is hidden, which the last check of this test
    // depends on.
    facts.productReturns = false;
    station::ui::TStatisticsLogic logic(Parts(), facts);
    station::ui::TStatisticsForm form(logic);
    form.show();
    // The money tab prints its own report.
    ASSERT_TRUE(form.PrintTab(true));
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& money = output.output->shown[0].pages.at(0);
    EXPECT_NE(std::find(money.begin(), money.end(), "Статистика по деньгам"), money.end()) << "the title";
    const std::string drawer = data::CurrStr(false, data->OwnCash().GetCashInDrawer());
    const auto caption = std::find(money.begin(), money.end(), "Наличных по кассе:");
    ASSERT_NE(caption, money.end());
    // The amount is expected on the line after its caption, so that line has to exist before it is
    // read.
    ASSERT_NE(caption + 1, money.end());
    EXPECT_EQ(*(caption + 1), drawer);
    // The heading is looked for on every line, but both texts must be on the same one; the
    // report's bare title does not satisfy this.
    EXPECT_TRUE(std::any_of(money.begin(), money.end(), [](const std::string& line) {
        return line.find(". Смена №") != std::string::npos && line.find("Статистика по деньгам") != std::string::npos;
    }));
    // Cleared so that the pump tab's document is number 0 and the product tab's is number 1.
    output.output->shown.clear();

    form.Tabs()->setCurrentWidget(form.PumpGrid()->parentWidget());
    ASSERT_TRUE(form.PrintTab(true));
    ASSERT_EQ(output.output->shown.size(), 1u);
    EXPECT_EQ(output.output->shown[0].how, "preview");
    const std::string heading = output.output->shown[0].pages.at(0).at(0);
    EXPECT_NE(heading.find(". Смена №"), std::string::npos) << heading;
    // Only the end of the heading is compared, because the part before it depends on the demo
    // station and its shift.
    EXPECT_EQ(heading.substr(heading.size() - std::string("Статистика по ТРК").size()), "Статистика по ТРК")
        << heading;

    // This page holds the tank grid and the product grid, so its heading names both, while the
    // second grid also prints a title of its own.
    form.Tabs()->setCurrentWidget(form.ProductGrid()->parentWidget());
    form.PreviewButton()->click();
    ASSERT_EQ(output.output->shown.size(), 2u);
    // Long lines wrap on the page: the words joined.
    std::string all;
    for (const auto& page : output.output->shown[1].pages)
        for (const std::string& line : page)
            all += line + " ";
    // Line breaks inside a recorded text also become spaces, so a title wrapped between words is
    // still found.
    std::replace(all.begin(), all.end(), '\n', ' ');
    EXPECT_NE(all.find("Статистика по резервуарам и нефтепродуктам "), std::string::npos) << all;
    EXPECT_NE(all.find("Статистика по нефтепродуктам "), std::string::npos) << "the second grid's own title\n"
                                                                            << all;
    EXPECT_NE(all.find("Приход"), std::string::npos);
    EXPECT_EQ(all.find("Возврат"), std::string::npos) << "a hidden column is not printed\n" << all;
}

// Folds rows of group and payment type into one row for each payment type, adding up the costs and
// blanking the group.
TEST(StatisticsShop, PaymentsWithoutGroups)
{
    using station::reports::TGroupPaymentRow;
    const std::vector<TGroupPaymentRow> rows = {{1, "Соки", 0, "Наличные", Currency::FromInt(100)},
                                                {2, "Чипсы", 0, "Наличные", Currency::FromInt(40)},
                                                {1, "Соки", 0x20000000, "По ведомости", Currency::FromInt(70)},
                                                {2, "Чипсы", 0x50000003, "Карта", Currency::FromInt(5)}};
    const auto out = station::ui::PaymentsWithoutGroups(rows);
    ASSERT_EQ(out.size(), 3u);
    // Cash from both groups adds up to 100 + 40 = 140; the other two types occur once and keep
    // their cost.
    const std::pair<std::int32_t, std::int64_t> wanted[] = {{0, 140}, {0x20000000, 70}, {0x50000003, 5}};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].paymentType, wanted[i].first) << i;
        EXPECT_EQ(out[i].cost, Currency::FromInt(wanted[i].second)) << i;
        EXPECT_EQ(out[i].groupCode, 0) << i;
        EXPECT_TRUE(out[i].groupName.empty()) << i;
    }
    EXPECT_EQ(out[1].paymentName, "По ведомости");
    // No rows give an empty result and not a row of zeros.
    EXPECT_TRUE(station::ui::PaymentsWithoutGroups({}).empty());
}

// The shop tab: computed on its first opening only, the group grid or the
// grid by payment type, without groups on demand.
TEST_F(Statistics, TheShopTab)
{
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    station::ui::TStatisticsForm form(logic);
    form.show();
    ASSERT_NE(form.ShopSum(), nullptr);
    EXPECT_EQ(logic.ShopComputations(), 0) << "not before the tab opens";
    form.Tabs()->setCurrentWidget(form.ShopTab());
    // The rest of the test reads the computed figures, so it stops here if opening the tab did not
    // compute them once.
    ASSERT_EQ(logic.ShopComputations(), 1);
    EXPECT_EQ(form.ShopSum()->text().toStdString(), logic.ShopSum());
    // Another tab has to be opened in between, since choosing the current tab again changes
    // nothing and would test no reopening.
    form.Tabs()->setCurrentIndex(0);
    form.Tabs()->setCurrentWidget(form.ShopTab());
    EXPECT_EQ(logic.ShopComputations(), 1) << "reopening the tab computes nothing";

    EXPECT_FALSE(form.ShopGroupGrid()->isHidden());
    EXPECT_TRUE(form.ShopFirstLevelGrid()->isHidden());
    EXPECT_TRUE(form.ShopGroupPaymentGrid()->isHidden());
    // Leaving out the groups makes sense only for the grid by payment type, so the box stays
    // disabled until that grid is chosen.
    EXPECT_FALSE(form.WithoutGroups()->isEnabled());
    form.ByPaymentType()->setChecked(true);
    EXPECT_TRUE(form.ShopGroupGrid()->isHidden());
    EXPECT_FALSE(form.ShopGroupPaymentGrid()->isHidden());
    EXPECT_TRUE(form.WithoutGroups()->isEnabled());
    EXPECT_FALSE(form.ShopGroupPaymentGrid()->isColumnHidden(0));
    form.WithoutGroups()->setChecked(true);
    EXPECT_TRUE(form.ShopGroupPaymentGrid()->isColumnHidden(0)) << "no group column without groups";
    // Switching back restores the group grid even though the second box was left checked.
    form.ByPaymentType()->setChecked(false);
    EXPECT_FALSE(form.ShopGroupGrid()->isHidden());
    EXPECT_FALSE(form.WithoutGroups()->isEnabled());
    // The moving grid exists only when the view allows it; otherwise its accessor returns null,
    // which callers must expect.
    EXPECT_EQ(form.ShopMovingGrid() != nullptr, logic.View().wareMovingVisible);
}

TEST(StatisticsGridTitles, ByTag)
{
    // A sample of the tags. 0 and 10 lie just outside the titled ones and must give an empty
    // title, not a neighbour's.
    const std::pair<int, const char*> cases[] = {{1, "Статистика по ТРК"},
                                                 {2, "Статистика по резервуарам"},
                                                 {4, "Статистика по приемам/возвратам НП"},
                                                 {6, "Статистика по сводной ведомости"},
                                                 {9, "Статистика по движению товаров"},
                                                 {0, ""},
                                                 {10, ""}};
    for (const auto& [tag, title] : cases)
        EXPECT_EQ(station::ui::StatisticsGridTitle(tag), title) << tag;
}

// The shop figures are computed on the first visit of a showing only.
TEST_F(Statistics, TheShopFiguresOnceAShowing)
{
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    const std::string sum = logic.ShopSum();
    EXPECT_EQ(sum.rfind("нал = ", 0), 0u) << sum;
    EXPECT_NE(sum.find("  безнал = "), std::string::npos);
    EXPECT_NE(sum.find("  всего = "), std::string::npos);
    // The count is taken after the first computation, so any later growth is a second trip to the
    // database.
    const int reads = shop->reads;
    // Without this check, a shop that was never asked would pass the comparison below with 0 equal
    // to 0.
    EXPECT_GT(reads, 0);
    logic.ShopSum();
    EXPECT_EQ(shop->reads, reads) << "reopening the tab computes nothing";
    EXPECT_EQ(logic.ShopComputations(), 1);
    // Closing ends the showing and discards the figures, so the next request has to compute them
    // again. Without this call the window would keep its old sums when reopened.
    logic.Closed();
    logic.ShopSum();
    EXPECT_EQ(logic.ShopComputations(), 2) << "the next showing computes again";
}

// The window offscreen: its tabs by the options, the money, the incomings
// with their buttons, the realization filled when its tab opens.
TEST_F(Statistics, TheWindowShowsTheLogic)
{
    Incoming(9, 1, 300, 299);
    // The sale gives the realization grid something to show, so it must be there before that tab
    // is opened.
    data->Forecourt().products.Items()[0]->AddRealization(0, 0, Currency::FromInt(70), 1.5);
    station::ui::TStatisticsLogic logic(Parts(), Facts());
    station::ui::TStatisticsForm form(logic);
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Статистика");
    ASSERT_GE(form.Tabs()->count(), 3);
    EXPECT_EQ(form.Tabs()->tabText(0).toStdString(), "По &деньгам");
    EXPECT_EQ(form.MoneyLabel(6)->text().toStdString(), data::CurrStr(false, data->OwnCash().GetCashInDrawer()));
    ASSERT_NE(form.IncomingsGrid(), nullptr);
    ASSERT_EQ(form.IncomingsGrid()->rowCount(), 1);
    // Column 7 holds the order number given to the helper. Unlike the realization grid, the
    // incomings are filled before their tab is opened.
    EXPECT_EQ(form.IncomingsGrid()->item(0, 7)->text().toStdString(), "9");
    // Its tab is not shown yet: the buttons' own state.
    EXPECT_FALSE(form.DeleteButton()->isHidden()) << "the shift is open";
    EXPECT_TRUE(form.ActButton()->isHidden()) << "no act template";

    EXPECT_EQ(form.RealizationGrid()->rowCount(), 0) << "filled when its tab opens";
    form.Tabs()->setCurrentWidget(form.RealizationGrid()->parentWidget());
    ASSERT_GE(form.RealizationGrid()->rowCount(), 1);
    EXPECT_EQ(form.RealizationGrid()->horizontalHeaderItem(0)->text().toStdString(), "Тип оплаты");
    EXPECT_TRUE(form.ListOutPane()->isVisibleTo(&form));

    form.IncomingsGrid()->selectRow(0);
    // The fixture's answer is consent by default, so the click goes through and the grid is loaded
    // again from the table, now empty.
    form.DeleteButton()->click();
    EXPECT_EQ(form.IncomingsGrid()->rowCount(), 0) << "deleted and shown again";
}

// "&Статистика" opens this workstation's window; the one of all
// workstations is offered on the main workstation of a station with
// workstation rows only.
TEST_F(Statistics, TheMenuItems)
{
    // The item for all workstations belongs to the main computer, so on any other the second half
    // could not pass.
    ASSERT_TRUE(data->IsMainComputer());
    QWidget parent;
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = &parent;
    parts.admin = &admin;
    std::vector<bool> shown;
    // Notes the argument of each call: true for this workstation's window, false for the one of
    // all workstations.
    parts.showStatistics = [&shown](bool thisWorkstation) { shown.push_back(thisWorkstation); };
    station::TMenuRegistry& menu = station::MenuRegistry();
    {
        // The block ends this set of menus before the next one registers its commands in the same
        // shared registry.
        station::ui::TStationMenus menus(parts);
        ASSERT_TRUE(menu.HasCommand("&Статистика"));
        EXPECT_FALSE(menu.HasCommand("Статистика по всем рабочим местам")) << "no other workstations";
        menu.SetShown("&Статистика", true);
        EXPECT_TRUE(menu.Click("&Статистика"));
    }
    // One workstation row is enough to bring up the second item. The menus are built again
    // afterwards so that they see it.
    connection->Exec("INSERT INTO \"wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)");
    {
        station::ui::TStationMenus menus(parts);
        ASSERT_TRUE(menu.HasCommand("Статистика по всем рабочим местам"));
        menu.SetShown("Статистика по всем рабочим местам", true);
        EXPECT_TRUE(menu.Click("Статистика по всем рабочим местам"));
    }
    // The two clicks in order: the first item asked for this workstation, the second for all.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    // With no handler to open the window, the item is not registered at all.
    parts.showStatistics = nullptr;
    station::ui::TStationMenus none(parts);
    EXPECT_FALSE(menu.HasCommand("&Статистика"));
}

}  // namespace statistics_logic_test
