// The fuel sale journal's logic over the demo station's "output" table:
// payment names, which rows may change their payment, the filter, the
// columns and buttons of the options, and the deletion of an overflow.
#include "station/shop/fuel_sell_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "data/db/station_demo.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/payment_type_change.h"
#include "station/data/tests/account_fixture.h"

namespace station {
namespace {

using rtl::Variant;

// The payment code of a statement account: number 12 gives 0x2000000C. The number must stay below
// 0x10000000, or the sum runs into the codes that start at 0x30000000.
constexpr std::int32_t kAccount(std::int32_t number) { return 0x20000000 + number; }

// Builds a demo station with an open shift and gives the journal services made of lambdas, which
// answer from the fixture's flags and append to its lists. The lambdas hold this, so changing
// shiftOpen, admin, answer or options_ after SetUp changes what they answer from then on.
class FuelJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so tests with different names do not share a
        // database.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // The tests count rows and address them by index, so the table is cleared of whatever the
        // demo station put there and holds just what Output adds.
        connection->Exec("DELETE FROM output");
        services.option = [this](std::uint32_t code) { return options_.count(code) != 0; };
        services.shiftOpen = [this] { return shiftOpen; };
        services.adminMode = [this] { return admin; };
        services.couponPaymentName = [](std::int32_t c) { return "Талон " + std::to_string(c); };
        // Only code 0x50000003 on terminal 2 has a name here. The empty text for other pairs lets
        // the name test reach the journal's own wording, "По карте" for the same code on terminal
        // 3.
        services.cardPaymentName = [](std::int32_t code, std::int32_t term) {
            return code == 0x50000003 && term == 2 ? std::string("Бонусы") : std::string();
        };
        // The side is the pump number plus 10, so that a side number shown in place of a pump
        // number, or the other way round, is noticed: pump 2 has side 12.
        services.pump = [](std::int32_t pump, std::int32_t& side, std::string& product) {
            side = pump + 10;
            product = pump == 1 ? "АИ-92" : "АИ-95";
            return true;
        };
        services.accountClientName = [](std::int32_t id) { return "Клиент " + std::to_string(id & 0x0FFFFFFF); };
        services.accountCarNumber = [](std::int32_t id) { return "А" + std::to_string(id & 0x0FFFFFFF); };
        services.numberedCoupon = [](std::int32_t c) { return c == 7; };
        // Changes PumpStat in the database itself, so a test can compare the counters before and
        // after. The quantity comes in thousandths of a litre, hence the division: 250 takes 0.25
        // off.
        services.bookOverflowBack = [this](const data::TOverflowDeletionRec& o) {
            if (failBooking) throw std::runtime_error("диск полон");
            connection->Exec("UPDATE PumpStat SET FinalCounter = FinalCounter - ?", {Variant(o.qty / 1000.0)});
            booked.push_back(o.qty);
        };
        services.logOverflowDeletion = [this](const data::TOverflowDeletionRec& o) { logged.push_back(o.qty); };
        services.recordDoze = [this](const TFuelJournalRow&, double amount) { dozes.push_back(amount); };
        services.confirm = [this](const std::string& text, const std::string&) {
            questions.push_back(text);
            return answer;
        };
        services.showInfo = [this](const std::string& text, const std::string&) { infos.push_back(text); };
        services.journalChanged = [this] { ++changed; };
        settings.pumpCount = 3;
    }
    // Adds one sale at a price of 50. Cost is amount * 50 whatever discount is passed, so a test
    // that needs a discounted cost must write it itself. The minute goes into the time stamp and
    // sets the rows apart. The two halves of the group id are 7 (low) and 1 (high) in all rows.
    void Output(int minute, int pump, int product, double amount, int payment, int wsid = 1, int discountType = 0,
                double discountValue = 0, int additional = 0)
    {
        connection->Exec(
            "INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, "
            "AdditionalPaymentInfo, DiscountType, DiscountValue, WSID, EvtGrpIdLo, EvtGrpIdHi) VALUES (?, ?, "
            "1, ?, ?, 50, ?, ?, ?, ?, ?, ?, 7, 1)",
            {Variant(rtl::EncodeDateTime(2026, 12, 19, 10, minute, 0, 0)), Variant(pump), Variant(product),
             Variant(amount), Variant(amount * 50), Variant(payment), Variant(additional), Variant(discountType),
             Variant(discountValue), Variant(wsid)});
    }
    // Hands over the settings and services as they are at the call, so a test sets them up first.
    // The journal belongs to workstation 1, which is also the default of Output, so rows added
    // without a wsid are its own.
    TFuelSellJournalLogic Journal() { return TFuelSellJournalLogic(*connection, 1, settings, services); }

    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    TFuelJournalServices services;
    TFuelJournalSettings settings;
    std::set<std::uint32_t> options_;
    bool shiftOpen = true, admin = false, answer = true, failBooking = false;
    // Both hold thousandths of a litre, while dozes below holds litres: an overflow of 0.25
    // appears as 250 here and as -0.25 there.
    std::vector<std::int32_t> booked, logged;
    std::vector<double> dozes;
    std::vector<std::string> questions, infos;
    int changed = 0;
};

TEST_F(FuelJournalTest, PaymentNamesOfTheCodes)
{
    // Several codes share a name: 0 and -3 are cash, -1 and 65537 an overflow. For accounts and
    // cards the number shown is what remains after the range's base is taken off. Code 0x50000003
    // comes twice, because its name also depends on the terminal number in additionalPaymentInfo.
    const struct {
        std::int32_t code;
        int additional;
        const char* name;
    } cases[] = {
        {0, 0, "Нал"},
        {-3, 0, "Нал"},
        {-1, 0, "ПЕРЕЛИВ"},
        {65537, 0, "ПЕРЕЛИВ"},
        {-2, 0, "ЛНР"},
        {5, 0, "Талон 5"},
        {0x20000000 + 12, 0, "Счет №12"},
        {0x30000000 + 12, 0, "ИК №12"},
        {0x40000000 + 77, 0, "СК №77"},
        {0x50000001, 0, "Petrol+"},
        {0x50000003, 2, "Бонусы"},
        {0x50000003, 3, "По карте"},
        {65536, 0, "Мерник"},
    };
    TFuelSellJournalLogic journal = Journal();
    for (const auto& c : cases) {
        TFuelJournalRow row;
        row.paymentType = c.code;
        row.additionalPaymentInfo = c.additional;
        EXPECT_EQ(journal.PaymentName(row), c.name) << c.code;
    }
    // A discount is added to the payment name in brackets. The check stops at the opening bracket
    // and leaves the wording inside it free.
    TFuelJournalRow discounted;
    discounted.discountType = 1;
    discounted.discountValue = 5;
    EXPECT_NE(journal.PaymentName(discounted).find("Нал ("), std::string::npos);
}

TEST_F(FuelJournalTest, RowsOfThisWorkstationWithTheirCalculatedFields)
{
    Output(1, 1, 92, 10, 0);
    Output(2, 2, 95, 5, 0x20000000 + 12);
    Output(3, 1, 92, 7, 0, 2);  // another workstation's
    options_ = {0x52000000};
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    // Three rows were added, but the third carries workstation 2 and must not be shown.
    ASSERT_EQ(journal.Rows().size(), 2u);
    EXPECT_EQ(journal.Current(), 1) << "the last row is current";
    const TFuelJournalRow& account = journal.Rows()[1];
    // This 12 is pump 2 plus 10 from the pump service; it merely happens to equal the account
    // number.
    EXPECT_EQ(account.sideNumber, 12);
    EXPECT_EQ(account.productName, "АИ-95");
    EXPECT_EQ(account.clientName, "Клиент 12");
    // Put together from two columns: the high half 1 shifted by 32 bits, with 7 in the low half,
    // gives 0x100000007.
    EXPECT_EQ(account.eventGroupId, (std::int64_t{1} << 32) | 7);
    // The service would answer with a text for any id, so an empty name shows that the journal did
    // not use it for a cash row.
    EXPECT_TRUE(journal.Rows()[0].clientName.empty());
}

TEST_F(FuelJournalTest, ColumnsAndButtonsByTheOptions)
{
    // The settings are filled by position, so a field inserted into TFuelJournalSettings shifts
    // the values here. The eight flags at the end follow the order of their declaration, from
    // client to cassCopy. Option 0x50000020 brings in the client and car columns. A single payment
    // type hides the payment column and its button unless option 0x00000200 is set as well.
    const struct {
        const char* name;
        TFuelJournalSettings settings;
        std::set<std::uint32_t> options;
        bool client, car, payment, cost, filterPane, navigator, paymentButton, cassCopy;
    } cases[] = {
        {"plain station", {false, 0, 0, false, 3, 0}, {}, false, false, true, true, true, true, true, false},
        {"waybills", {false, 0, 0, false, 3, 0}, {0x50000020}, true, true, true, true, true, true, true, false},
        {"single payment type without statements",
         {true, 0, 0, true, 3, 0x80000},
         {},
         false,
         false,
         false,
         true,
         false,
         false,
         false,
         true},
        {"single payment type with statements",
         {true, 0, 0, false, 1, 0},
         {0x00000200},
         false,
         false,
         true,
         true,
         false,
         true,
         true,
         false},
        {"wholesale loading point",
         {false, 0, 8, false, 3, 0},
         {},
         false,
         false,
         false,
         false,
         true,
         true,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the settings from SetUp as a whole, so each case must state all the values that
        // matter to it.
        settings = c.settings;
        options_ = c.options;
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        EXPECT_EQ(journal.ColumnVisible("ClientName"), c.client);
        EXPECT_EQ(journal.ColumnVisible("CarNumber"), c.car);
        EXPECT_EQ(journal.ColumnVisible("PaymentName"), c.payment);
        EXPECT_EQ(journal.ColumnVisible("Cost"), c.cost);
        EXPECT_EQ(journal.filterPaneVisible, c.filterPane);
        EXPECT_EQ(journal.navigatorVisible, c.navigator);
        EXPECT_EQ(journal.paymentButtonVisible, c.paymentButton);
        EXPECT_EQ(journal.cassCopyButtonVisible, c.cassCopy);
    }
}

TEST_F(FuelJournalTest, WhichRowsMayChangeTheirPayment)
{
    // Most conditions are shown from both sides. Option 0x40010000 opens code 65536 but not 65538,
    // and 0x70004000 opens -2. A -3 sale is closed once additionalPaymentInfo is set. An amount of
    // -0.5 is refused and -1 allowed. Coupon 7 is refused because the fixture's numberedCoupon
    // service says yes to it, while 6 passes.
    const struct {
        const char* name;
        double amount;
        std::int32_t code;
        int additional;
        std::set<std::uint32_t> options;
        bool shift, admin, may;
    } cases[] = {
        {"cash", 10, 0, 0, {}, true, false, true},
        {"no open shift", 10, 0, 0, {}, false, false, false},
        {"administrator only, not in its mode", 10, 0, 0, {0x00000400}, true, false, false},
        {"administrator only, in its mode", 10, 0, 0, {0x00000400}, true, true, true},
        {"minus half a litre", -0.5, 0, 0, {}, true, false, false},
        {"minus one litre", -1, 0, 0, {}, true, false, true},
        {"overflow", 1, -1, 0, {}, true, false, false},
        {"measurer without its option", 1, 65536, 0, {}, true, false, false},
        {"measurer with its option", 1, 65536, 0, {0x40010000}, true, false, true},
        {"other technological code", 1, 65538, 0, {0x40010000}, true, false, false},
        {"smart card", 1, 0x40000005, 0, {}, true, false, false},
        {"card terminal", 1, 0x50000002, 0, {}, true, false, false},
        {"identity card account", 1, 0x30000005, 0, {}, true, false, false},
        {"statement account", 1, 0x20000005, 0, {}, true, false, true},
        {"LNR without its option", 1, -2, 0, {}, true, false, false},
        {"LNR with its option", 1, -2, 0, {0x70004000}, true, false, true},
        {"cash with discount of a card", 1, -3, 4, {}, true, false, false},
        {"cash with discount", 1, -3, 0, {}, true, false, true},
        {"numbered coupons", 1, 7, 0, {}, true, false, false},
        {"coupons", 1, 6, 0, {}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options_ = c.options;
        shiftOpen = c.shift;
        admin = c.admin;
        TFuelSellJournalLogic journal = Journal();
        // The row is made by hand and never stored: the answer rests on its fields, the options
        // and the two flags.
        TFuelJournalRow row;
        row.amount = c.amount;
        row.paymentType = c.code;
        row.additionalPaymentInfo = c.additional;
        EXPECT_EQ(journal.MayChangePayment(row), c.may);
    }
    // With the options empty and the shift open this is the plain cash case from the table, so
    // singlePaymentType is the one thing that can cause the refusal.
    settings.singlePaymentType = true;
    options_.clear();
    shiftOpen = true;
    TFuelJournalRow cash;
    cash.amount = 1;
    EXPECT_FALSE(Journal().MayChangePayment(cash)) << "single payment type without statement payments";
}

TEST_F(FuelJournalTest, FilterByPaymentKeepsEveryStatementAccount)
{
    Output(1, 1, 92, 10, 0);
    Output(2, 2, 95, 5, 0x20000000 + 12);
    Output(3, 1, 92, 7, 0x20000000 + 13);
    Output(4, 2, 92, 3, 0);
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    journal.SetCurrent(1);
    ASSERT_TRUE(journal.SetFilter(TFuelJournalFilter::ByPayment));
    // The current row belongs to account 12, but the filter spans 0x20000000 up to, not including,
    // 0x40000000, written in decimal. Account 13 therefore stays in view too, as would codes from
    // 0x30000000 on.
    EXPECT_EQ(journal.FilterText(), "(WSID=1) AND ((PaymentType >= 536870912 AND PaymentType < 1073741824))");
    ASSERT_EQ(journal.Rows().size(), 2u);
    // The row moves from index 1 to index 0 under the filter. Keeping the index would land on
    // account 13's sale at pump 1, so the pump number tells the two apart.
    EXPECT_EQ(journal.CurrentRow()->pumpNo, 2) << "back on the row of the same time and pump";

    // Pump 1 has rows 0 and 2, one of them in cash, hence 2 and 1 rows. Product 92 is in rows 0, 2
    // and 3, two of them in cash, hence 3 and 2.
    const struct {
        TFuelJournalFilter filter;
        int row;
        const char* text;
        std::size_t rows;
    } cases[] = {
        {TFuelJournalFilter::ByPump, 0, "(WSID=1) AND (PumpNo = 1)", 2},
        {TFuelJournalFilter::ByProduct, 0, "(WSID=1) AND (ProductCode = 92)", 3},
        {TFuelJournalFilter::ByPumpAndPayment, 0, "(WSID=1) AND (PumpNo = 1 AND (PaymentType = 0))", 1},
        {TFuelJournalFilter::ByProductAndPayment, 3, "(WSID=1) AND (ProductCode = 92 AND (PaymentType = 0))", 2},
        {TFuelJournalFilter::All, 0, "WSID=1", 4},
    };
    for (const auto& c : cases) {
        // Back to all four rows first, since c.row is an index into the unfiltered list; under the
        // previous case's filter it could name another row or none.
        journal.SetFilter(TFuelJournalFilter::All);
        journal.SetCurrent(c.row);
        ASSERT_TRUE(journal.SetFilter(c.filter));
        EXPECT_EQ(journal.FilterText(), c.text);
        EXPECT_EQ(journal.Rows().size(), c.rows) << c.text;
    }
    connection->Exec("DELETE FROM output");
    TFuelSellJournalLogic empty = Journal();
    empty.Show();
    EXPECT_FALSE(empty.SetFilter(TFuelJournalFilter::ByPump)) << "no row to filter by";
}

TEST_F(FuelJournalTest, OverflowDeletion)
{
    // A deletion needs an open shift, an overflow code (-1 or 65537), the option or administrator
    // mode, and the operator's yes. Each refused case lacks exactly one of these, so it shows that
    // this one alone is enough to stop the deletion.
    const struct {
        const char* name;
        std::int32_t code;
        bool shift, option, admin, answer;
        bool deleted;
    } cases[] = {
        {"with its option", -1, true, true, false, true, true},
        {"in administrator mode", 65537, true, false, true, true, true},
        {"neither option nor administrator", -1, true, false, false, true, false},
        {"shift closed", -1, false, true, true, true, false},
        {"not an overflow", 0, true, true, true, true, false},
        {"declined", -1, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows and lists start empty so that the sizes below count one case. dozes is not cleared,
        // which is why its last entry is read below and not its first.
        connection->Exec("DELETE FROM output");
        booked.clear();
        logged.clear();
        questions.clear();
        Output(1, 1, 92, 0.25, c.code);
        shiftOpen = c.shift;
        admin = c.admin;
        answer = c.answer;
        options_ = c.option ? std::set<std::uint32_t>{0x10800000} : std::set<std::uint32_t>{};
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        EXPECT_EQ(journal.DeleteOverflow(), c.deleted);
        EXPECT_EQ(journal.Rows().empty(), c.deleted);
        EXPECT_EQ(booked.size(), c.deleted ? 1u : 0u);
        EXPECT_EQ(logged.size(), c.deleted ? 1u : 0u);
        if (c.deleted) {
            // The booking receives 0.25 litres as 250 thousandths, whereas the doze is recorded in
            // litres and with a minus, because the amount is taken out again.
            EXPECT_EQ(booked[0], 250);
            EXPECT_EQ(questions.at(0), "Удалить перелив?");
            EXPECT_DOUBLE_EQ(dozes.back(), -0.25);
        }
    }
}

TEST_F(FuelJournalTest, FailedBookingLeavesTheOverflowAndWritesNoRecord)
{
    Output(1, 1, 92, 0.25, -1);
    // Read before the attempt as the value to compare with, since the counters come from the demo
    // station and are not known here.
    const double salesBefore =
        rtl::VarToDouble(connection->Query("SELECT TOTAL(FinalCounter) FROM PumpStat").Rows.at(0).at(0));
    options_ = {0x10800000};
    failBooking = true;
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    EXPECT_ANY_THROW(journal.DeleteOverflow());
    // The exception reaches the caller, yet the row is still in the table, nothing is logged and
    // no transaction stays open. The event record must therefore come after a successful booking.
    EXPECT_EQ(rtl::VarToInt(connection->Query("SELECT COUNT(*) FROM output").Rows.at(0).at(0)), 1);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(connection->TransactionDepth(), 0);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT TOTAL(FinalCounter) FROM PumpStat").Rows.at(0).at(0)),
                     salesBefore);
}

TEST_F(FuelJournalTest, GoodsReceiptOfTheCurrentRow)
{
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    TFuelCheckData d;
    // An empty journal has no current row: the call returns false and tells the operator, and d is
    // not to be used.
    EXPECT_FALSE(journal.FuelCheckData(d));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Нет данных для печати");
    Output(1, 2, 95, 10, 0);
    // The row was added directly to the table after Show, so the journal has to read the table
    // again to see it.
    journal.Refresh();
    ASSERT_TRUE(journal.FuelCheckData(d));
    EXPECT_EQ(d.productName, "АИ-95");
    EXPECT_EQ(d.sideNumber, 12);
    EXPECT_EQ(d.cost, rtl::Currency::FromInt(500));
    EXPECT_EQ(d.paymentName, "Нал");
}

// The payment change as the operator would answer it.
struct TPaymentChoice {
    std::int32_t paymentType = 0;
    std::string waybillNumber;
};
// Plays the operator's side of the dialogs. With next empty the change is declined; otherwise
// next's code and waybill are written into args, which is how the journal learns the choice. The
// codes the journal passes in are kept for the tests to check.
class TScriptedChanger final : public IPaymentTypeChanger {
public:
    bool ChangePaymentType(TPaymentChangeArgs& args) override
    {
        // Noted before args.code is overwritten with the answer.
        asked.push_back(args.code);
        if (!next) return false;
        args.code = next->paymentType;
        args.waybill = next->waybillNumber;
        return true;
    }
    void ShowPaymentTypeDisplay(std::int32_t code, bool, bool) override { shown.push_back(code); }
    std::int32_t SelectStatementPayment(std::int32_t, std::int32_t current, std::string&) override
    {
        vehicleAskedFor.push_back(current);
        return vehicle;
    }
    void RefreshPaymentTypeChange() override {}
    std::optional<TPaymentChoice> next;
    std::vector<std::int32_t> asked, shown, vehicleAskedFor;
    // -1 plays a cancelled choice of the vehicle account.
    std::int32_t vehicle = -1;
};

// Accounts and statistics whose bookings land in the station database, so a
// rolled-back change takes them back.
class TFuelBook final : public IFuelJournalAccounts {
public:
    explicit TFuelBook(db::IDeskConnection& c) : c_(c)
    {
        // One table serves three kinds of booking, told apart by Kind: 'account' from this class,
        // 'stat' and 'rounding' from the services of FuelPaymentChangeTest.
        c_.Exec("CREATE TABLE IF NOT EXISTS TestBook (Kind TEXT, Code INTEGER, Amount REAL, Cost REAL)");
    }
    TState State(std::int32_t code, std::int32_t) override
    {
        // The mask leaves the account number, so 77 is unknown in whichever range the code lies,
        // and other numbers are in order.
        return (code & 0x0FFFFFFF) == 77 ? TState::Missing : TState::Ok;
    }
    TLimit CheckLimit(std::int32_t, std::int32_t, rtl::Currency, double amount, rtl::TDateTime) override
    {
        // The limit is compared with litres and not with money: a limit of 5 refuses a sale of 10
        // litres.
        return amount > limit ? TLimit::LimitExceeded : TLimit::Ok;
    }
    void Book(std::int32_t code, const TFuelJournalRow&, double amount, rtl::Currency cost, const std::string&) override
    {
        // Throws before writing, so the failing booking leaves nothing of its own; what a rollback
        // has to remove was booked in earlier steps.
        if (failBookOf == code) throw std::runtime_error("диск полон");
        c_.Exec("INSERT INTO TestBook VALUES ('account', ?, ?, ?)",
                {Variant(code), Variant(amount), Variant(cost.ToDouble())});
    }
    // Adds up the bookings of one kind and code, so a sale of 10 and its credit of -10 come to 0.
    // TOTAL gives 0.0 when no row matches, where SUM would give NULL. The column is joined into
    // the text because SQL cannot bind a column name as a parameter.
    double Sum(const char* kind, std::int32_t code, const char* column = "Amount")
    {
        return rtl::VarToDouble(
            c_.Query(std::string("SELECT TOTAL(") + column + ") FROM TestBook WHERE Kind = ? AND Code = ?",
                     {Variant(kind), Variant(code)})
                .Rows.at(0)
                .at(0));
    }
    bool Discount(std::int32_t code, std::int32_t, std::uint8_t& type, double& value) override
    {
        const auto it = discounts.find(code);
        // Without an entry the result is false and type and value are left as the caller set them.
        if (it == discounts.end()) return false;
        type = it->second.first;
        value = it->second.second;
        return true;
    }
    double limit = 1e9;
    std::int32_t failBookOf = 0;
    std::map<std::int32_t, std::pair<std::uint8_t, double>> discounts;

private:
    db::IDeskConnection& c_;
};

// Adds the services that a payment change goes through. Bookings in TestBook disappear with a
// rollback, but inMemory lies outside the database and returns to its old totals only through
// unbookSale. The two together show whether a failed change was undone in both places.
class FuelPaymentChangeTest : public FuelJournalTest {
protected:
    void SetUp() override
    {
        // Must come first: the book is built on the connection opened there.
        FuelJournalTest::SetUp();
        book = std::make_unique<TFuelBook>(*connection);
        services.accounts = book.get();
        services.changer = &changer;
        services.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        // Books into the table and into the memory totals alike. A sale that is taken out comes
        // with a negative amount, such as -10 for a cash sale of 10 litres.
        services.bookSale = [this](const TFuelJournalRow&, std::int32_t code, double amount, rtl::Currency cost) {
            connection->Exec("INSERT INTO TestBook VALUES ('stat', ?, ?, ?)",
                             {Variant(code), Variant(amount), Variant(cost.ToDouble())});
            inMemory[code] += amount;
        };
        // Touches memory alone, as the table's part goes with the rollback. It is to be given the
        // amount that was booked: after a booking of -10, subtracting -10 brings the total back to
        // 0.
        services.unbookSale = [this](const TFuelJournalRow&, std::int32_t code, double amount, rtl::Currency) {
            inMemory[code] -= amount;
        };
        services.ecrSection = [](const TFuelJournalRow&, std::int32_t code) {
            return data::IsListPaymentType(code) ? 2 : 1;
        };
        // Statement accounts form category 1 and are not fiscal; other codes form category 0 and
        // are. A change between cash and an account thus crosses both lines at once, unless a test
        // replaces isFiscal.
        services.paymentCategory = [](std::int32_t code) { return data::IsListPaymentType(code) ? 1 : 0; };
        services.isFiscal = [](std::int32_t code) { return !data::IsListPaymentType(code); };
        // The error text is set on success too, so a test that expects no errors also checks that
        // the journal heeds the result and not the text.
        services.registerFuelReceipt = [this](const TFuelJournalRow& row, bool isReturn, std::string& error) {
            receipts.push_back((isReturn ? "возврат " : "продажа ") + std::to_string(row.paymentType));
            error = "нет бумаги";
            return !registerFails;
        };
        services.logPaymentTypeChange = [this](const TFuelJournalRow& before, const TFuelJournalRow& after) {
            changes.emplace_back(before.paymentType, after.paymentType);
        };
        services.roundingPaymentType = [] { return 65538; };
        // Books the rounding litres into the same table under their own kind, or throws before
        // writing anything when failRounding is set.
        services.recordRoundingOutput = [this](const TFuelJournalRow&, std::int32_t code, double amount) {
            if (failRounding) throw std::runtime_error("отпуск округления не записан");
            connection->Exec("INSERT INTO TestBook VALUES ('rounding', ?, ?, 0)", {Variant(code), Variant(amount)});
        };
    }
    // Reads one column of the first row without a WHERE, so it suits tests that keep a single sale
    // in the table; with no row at all, at throws.
    rtl::Variant Field(const char* field)
    {
        return connection->Query(std::string("SELECT ") + field + " FROM output").Rows.at(0).at(0);
    }

    std::unique_ptr<TFuelBook> book;
    TScriptedChanger changer;
    // An alias for the changer's answer, so that tests can write next = directly. It is declared
    // after changer, the object it refers to.
    std::optional<TPaymentChoice>& next = changer.next;
    std::vector<std::string> errors, receipts;
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    bool registerFails = false, failRounding = false;
    // The running totals that bookSale keeps in memory, by payment.
    std::map<std::int32_t, double> inMemory;
    // Compares with a small tolerance, since fractional litres need not cancel to an exact 0. It
    // is also true for an empty map, so a test must check separately that something had been
    // booked.
    bool NothingInMemory() const
    {
        return std::all_of(inMemory.begin(), inMemory.end(),
                           [](const std::pair<const std::int32_t, double>& t) { return std::abs(t.second) < 1e-9; });
    }
};

TEST_F(FuelPaymentChangeTest, CashToAStatementAccountAndBack)
{
    Output(1, 1, 92, 10, 0);
    // Output leaves the printed flag alone, and a return receipt is due only for a sale whose
    // receipt was printed.
    connection->Exec("UPDATE output SET CheckPrinted = 1");
    // This option makes a payment change issue correction receipts; without it the register is not
    // called.
    options_ = {0x20000002};
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    next = TPaymentChoice{kAccount(12), "ПЛ-7"};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), kAccount(12));
    EXPECT_EQ(rtl::VarToStr(Field("WayBillNumber")), "ПЛ-7");
    EXPECT_EQ(rtl::VarToInt(Field("EcrSection")), 2);
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(12)), 10);
    // The original sale was inserted straight into output and never booked here, so the sum starts
    // at 0 and taking the sale out leaves -10.
    EXPECT_DOUBLE_EQ(book->Sum("stat", 0), -10) << "the cash sale taken out of the statistics";
    EXPECT_DOUBLE_EQ(book->Sum("stat", kAccount(12)), 10);
    EXPECT_EQ(receipts, std::vector<std::string>{"возврат 0"}) << "the cash receipt taken back, no account receipt";
    EXPECT_EQ(changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, kAccount(12)}}));
    // One change gives two entries, the old sale taken out and then the new one put in, in this
    // order.
    EXPECT_EQ(dozes, (std::vector<double>{-10, 10}));
    EXPECT_GE(changed, 1);
    EXPECT_FALSE(journal.busy);

    // The same journal goes on with the changed row, so this change starts from account 12.
    // TestBook is not cleared, and the sums below run over both changes: 10 and -10 for the
    // account, -10 and 10 for cash.
    receipts.clear();
    next = TPaymentChoice{0, ""};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), 0);
    EXPECT_EQ(rtl::VarToStr(Field("WayBillNumber")), "");
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(12)), 0) << "credited back";
    EXPECT_DOUBLE_EQ(book->Sum("stat", 0), 0);
    EXPECT_DOUBLE_EQ(book->Sum("stat", kAccount(12)), 0);
    EXPECT_EQ(receipts, std::vector<std::string>{"продажа 0"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(FuelPaymentChangeTest, RefusalsLeaveTheRowAndTheStatistics)
{
    // Each case has its own reason: 10 litres against a limit of 5, account 77 that the book
    // reports as missing, and a change from -3 to 0 with no options set. One error is expected per
    // case, with exactly this text.
    const struct {
        const char* name;
        std::int32_t from, to;
        double limit;
        std::set<std::uint32_t> options;
        const char* error;
    } cases[] = {
        {"account limit exceeded",
         0,
         kAccount(12),
         5,
         {},
         "Изменять на этот тип оплаты нельзя ввиду превышения лимита счета."},
        {"account missing", 0, kAccount(77), 1e9, {}, "Счет не найден"},
        {"cash with discount to cash without manual discounts", -3, 0, 1e9, {}, "Изменять на этот тип оплаты нельзя"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM output");
        errors.clear();
        Output(1, 1, 92, 10, c.from);
        book->limit = c.limit;
        options_ = c.options;
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        next = TPaymentChoice{c.to, ""};
        EXPECT_FALSE(journal.ChangePayment());
        EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), c.from);
        // 0 is the untouched state here, because the sale itself was never booked in TestBook;
        // taking it out would show as -10.
        EXPECT_DOUBLE_EQ(book->Sum("stat", c.from), 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        // busy has to be released when a change is refused, just as after one that succeeds.
        EXPECT_FALSE(journal.busy);
    }
}

TEST_F(FuelPaymentChangeTest, AFailingStepLeavesNoneOfTheCorrections)
{
    Output(1, 1, 92, 10, kAccount(12));
    // The debit of the new account fails, which comes after the old one was credited and its sale
    // taken out of the statistics. That leaves real work to undo; a failure in the first step
    // would show nothing.
    book->failBookOf = kAccount(13);
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    next = TPaymentChoice{kAccount(13), ""};
    EXPECT_FALSE(journal.ChangePayment());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "диск полон");
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), kAccount(12));
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(12)), 0) << "the credit back is rolled back";
    EXPECT_DOUBLE_EQ(book->Sum("stat", kAccount(12)), 0) << "and so is the statistics' correction";
    EXPECT_TRUE(changes.empty()) << "no record of a change that did not happen";
    EXPECT_EQ(connection->TransactionDepth(), 0);
    // Needed ahead of the next check, which an untouched, empty map would pass as well.
    EXPECT_FALSE(inMemory.empty()) << "the old sale was taken out before the failing step";
    EXPECT_TRUE(NothingInMemory()) << "and put back in memory as in the tables";
}

TEST_F(FuelPaymentChangeTest, ARegisterFailingAfterTheCommitIsReported)
{
    Output(1, 1, 92, 10, 0);
    connection->Exec("UPDATE output SET CheckPrinted = 1");
    options_ = {0x20000002};
    registerFails = true;
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    next = TPaymentChoice{kAccount(12), ""};
    // True despite the register's failure: the receipt follows the commit, so the change stands
    // and the operator is told which receipt did not come out.
    EXPECT_TRUE(journal.ChangePayment());
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), kAccount(12)) << "the correction stays";
    ASSERT_EQ(errors.size(), 1u);
    // The text in brackets is what the register service returned as its error, so the operator
    // sees the cause as well.
    EXPECT_NE(errors[0].find("чек возврата по прежнему типу оплаты (нет бумаги)"), std::string::npos) << errors[0];
}

TEST_F(FuelPaymentChangeTest, WholeLitresAndNumberedCouponsChangeTheAmount)
{
    // Coupon kind 8 is counted in litres, 9 in money with 5 off a litre.
    services.couponKind = [](std::int32_t code, const TFuelJournalRow& row) -> std::optional<TFuelCouponKind> {
        // The fields go by position. The first is true for litres and false for money, the second
        // is set for kinds whose numbers are entered, and the last is the amount off a litre. The
        // third is the quantity to be covered: the row's litres for 8, its cost for 9.
        if (code == 8) return TFuelCouponKind{true, true, row.amount, 1, 0};
        if (code == 9) return TFuelCouponKind{false, true, row.cost.ToDouble(), 1, 5};
        return std::nullopt;
    };
    std::int32_t entered = 0;
    bool cancelled = false;
    std::vector<std::int32_t> registered;
    // Enters one coupon number whatever the case and returns the case's total. The locals are
    // captured by reference, so a case steers the services by assigning them before the change.
    services.enterCouponNumbers = [&](std::int32_t, const TFuelJournalRow&, terminals::TCouponNumbersRecord& numbers,
                                      std::int32_t& total) {
        numbers.Add(1001, 1);
        total = entered;
        return !cancelled;
    };
    services.registerUsedCoupons = [&](std::int32_t code, const terminals::TCouponNumbersRecord& numbers) {
        registered.push_back(code);
        EXPECT_EQ(numbers.Count, 1);
    };
    int litreRounding = 0;
    // 0 rounds half up, so 10.4 litres become 10; 3 rounds up, so they become 11.
    services.litreRoundType = [&] { return litreRounding; };
    services.doseRoundType = [] { return 2; };  // down
    // newAmount and rounding add up to the litres sold: 10 + 0.4, 11 - 0.6, 9 + 1.4. Money coupons
    // for 500 at 50 - 5 = 45 a litre cover 11.111 litres, 1.111 more than the 10 sold, hence
    // -1.111. The figures in the questions agree with 10.4 taken down to 10: 10 - 9 = 1 short, 12
    // - 10 = 2 over.
    const struct {
        const char* name;
        std::int32_t from, to;
        double amount;
        bool wholeLitres;
        int litreRounding;
        std::int32_t entered;
        bool cancelled, answer;
        bool done;
        double newAmount;  // of the row
        double rounding;   // the rounding output, 0 for none
        const char* question;
    } cases[] = {
        {"whole litres half up", 0, kAccount(12), 10.4, true, 0, 0, false, true, true, 10, 0.4, ""},
        {"whole litres up", 0, kAccount(12), 10.4, true, 3, 0, false, true, true, 11, -0.6, ""},
        {"whole litres of a whole amount", 0, kAccount(12), 10, true, 0, 0, false, true, true, 10, 0, ""},
        {"without the option", 0, kAccount(12), 10.4, false, 0, 0, false, true, true, 10.4, 0, ""},
        {"not from cash", kAccount(13), kAccount(12), 10.4, true, 0, 0, false, true, true, 10.4, 0, ""},
        {"litre coupons, fewer, accepted", 0, 8, 10.4, false, 0, 9, false, true, true, 9, 1.4,
         "Введено недостаточное количество талонов. Не хватает 1л\nВы действительно хотите частично оплатить отпуск "
         "топлива талонами?"},
        {"litre coupons, more, refused", 0, 8, 10.4, false, 0, 12, false, false, false, 10.4, 0,
         "Введено лишнее количество талонов. Излишек: 2л\nВы действительно хотите оплатить талонами больше, чем "
         "отпущено?"},
        {"litre coupons as many", 0, 8, 10, false, 0, 10, false, true, true, 10, 0, ""},
        {"money coupons at the discounted price", 0, 9, 10, false, 0, 500, false, true, true, 11.111, -1.111, ""},
        {"coupon entry cancelled", 0, 8, 10, false, 0, 10, true, true, false, 10, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM output");
        // The sums below are meant for one case, so the previous case's bookings must go.
        connection->Exec("DELETE FROM TestBook");
        errors.clear();
        questions.clear();
        registered.clear();
        Output(1, 1, 92, c.amount, c.from);
        // Whole litres need both this option and a sale paid in cash: the sale moved from account
        // 13 keeps its 10.4 litres with the option set.
        options_ = c.wholeLitres ? std::set<std::uint32_t>{0x20001000} : std::set<std::uint32_t>{};
        litreRounding = c.litreRounding;
        entered = c.entered;
        cancelled = c.cancelled;
        answer = c.answer;
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        next = TPaymentChoice{c.to, ""};
        EXPECT_EQ(journal.ChangePayment(), c.done) << (errors.empty() ? "" : errors.back());
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_NEAR(rtl::VarToDouble(Field("Amount")), c.newAmount, 1e-9);
        EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), c.done ? c.to : c.from);
        EXPECT_NEAR(book->Sum("rounding", 65538), c.rounding, 1e-9);
        if (c.done) {
            EXPECT_NEAR(book->Sum("stat", c.to), c.newAmount, 1e-9) << "the new sale booked with the new amount";
            // Coupon 9 pays 45 a litre, the others here 50. The tolerance leaves room for rounding
            // to money: 11.111 * 45 is 499.995.
            EXPECT_NEAR(rtl::VarToDouble(Field("Cost")), c.to == 9 ? c.newAmount * 45 : c.newAmount * 50, 0.006);
        } else {
            // A change given up at the coupons must not have taken the old sale out of the
            // statistics.
            EXPECT_DOUBLE_EQ(book->Sum("stat", c.from), 0);
        }
        // An empty question in the table means that the operator must not be asked anything.
        if (*c.question)
            EXPECT_EQ(questions, std::vector<std::string>{c.question});
        else
            EXPECT_TRUE(questions.empty());
        // Coupons are marked as used only with a completed change; after a refused or cancelled
        // entry they have to remain usable.
        EXPECT_EQ(registered.size(), c.done && (c.to == 8 || c.to == 9) ? 1u : 0u);
        EXPECT_FALSE(journal.busy);
    }
}

TEST_F(FuelPaymentChangeTest, AFailingRoundingOutputLeavesTheRowAsItWas)
{
    Output(1, 1, 92, 10.4, 0);
    // Turns 10.4 litres into 10 and so calls for a rounding output of 0.4. Without the option the
    // failing service would not be reached.
    options_ = {0x20001000};
    failRounding = true;
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    next = TPaymentChoice{kAccount(12), ""};
    EXPECT_FALSE(journal.ChangePayment());
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Field("Amount")), 10.4);
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), 0);
    // A sum of 0 means that the account's debit of 10 litres is gone too, and not only the row's
    // change.
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(12)), 0);
    EXPECT_DOUBLE_EQ(book->Sum("stat", 0), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(NothingInMemory());
}

TEST_F(FuelPaymentChangeTest, TheProductsAndTheCouponKindsDiscounts)
{
    bool allowed = true;
    services.paymentAllowed = [&](std::int32_t) { return allowed; };
    // The quantity arrives in thousandths of a litre: 10 litres are 10000 and reach the threshold
    // of 5000, 4 litres are 4000 and do not. Below it the function reports no discount.
    services.productDiscount = [](const TFuelJournalRow&, std::int32_t, std::int64_t ml, std::uint8_t& type,
                                  double& value) {
        type = 1;  // 2 off a litre from 5 litres on
        value = ml >= 5000 ? 2 : 0;
        return ml >= 5000;
    };
    services.couponKind = [](std::int32_t code, const TFuelJournalRow&) -> std::optional<TFuelCouponKind> {
        // Counted in litres, no numbers to enter, and 3 off a litre.
        if (code == 8) return TFuelCouponKind{true, false, 0, 1, 3};
        return std::nullopt;
    };
    book->discounts[kAccount(14)] = {1, 1.5};
    // The discounts add up per litre before the cost is taken. Product and coupon give 2 + 3 = 5,
    // so 10 litres cost 10 * 45 = 450; account and product give 1.5 + 2 = 3.5, so 10 * 46.5 = 465.
    // At 4 litres the product's part drops out, leaving 4 * 47 = 188 and 4 * 48.5 = 194. Option
    // 0x40100000 takes away the product's discount but leaves the account's.
    const struct {
        const char* name;
        std::int32_t to;
        double amount;
        bool allowed;
        std::set<std::uint32_t> options;
        std::int32_t storedType;
        double discountValue, cost;
    } cases[] = {
        {"the product's discount turns cash into cash with discount", 0, 10, true, {}, -3, 2, 480},
        {"the account gets the product's discount", kAccount(12), 10, true, {}, kAccount(12), 2, 480},
        {"below the product's quantity", kAccount(12), 4, true, {}, kAccount(12), 0, 200},
        {"only with a card", 0, 10, true, {0x40100000}, 0, 0, 500},
        {"a payment not allowed now", 0, 10, false, {}, 0, 0, 500},
        {"the product's and the coupon kind's discounts together", 8, 10, true, {}, 8, 5, 450},
        {"the coupon kind's discount", 8, 4, true, {}, 8, 3, 188},
        {"the account's own discount", kAccount(14), 4, true, {}, kAccount(14), 1.5, 194},
        {"the account's and the product's discounts together", kAccount(14), 10, true, {}, kAccount(14), 3.5, 465},
        {"the account's discount without the product's", kAccount(14), 10, true, {0x40100000}, kAccount(14), 1.5,
         485},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM output");
        errors.clear();
        // The old payment has to differ from the new one, so a change to cash starts from account
        // 13 and the others start from cash.
        Output(1, 1, 92, c.amount, c.to == 0 ? kAccount(13) : 0);
        // With this false, cash cannot turn into cash with discount (-3). The row then stays at 0
        // and loses the discount with it: 500 and not 480.
        allowed = c.allowed;
        options_ = c.options;
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        next = TPaymentChoice{c.to, ""};
        EXPECT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
        EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), c.storedType);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(Field("DiscountValue")), c.discountValue);
        EXPECT_NEAR(rtl::VarToDouble(Field("Cost")), c.cost, 1e-9);
        // The account must be debited the discounted cost, such as 480 and not 500 for account 12,
        // or its balance would drift away from the journal.
        if (data::IsListPaymentType(c.to)) {
            EXPECT_NEAR(book->Sum("account", c.to, "Cost"), c.cost, 1e-9) << "the account pays what the row shows";
        }
        // Accounts 12 and 14 come up in several cases, and their sums would run on from one to the
        // next.
        connection->Exec("DELETE FROM TestBook");
    }
}

TEST_F(FuelPaymentChangeTest, TheOldAccountIsCreditedBackWhatTheRowCost)
{
    // Sold at 48 a litre; the account now gives 1.5 off, which the credit
    // back must not use.
    Output(1, 1, 92, 10, kAccount(14));
    // Output stored 10 * 50 = 500, so the discounted cost of 10 * 48 = 480 is written here. Worked
    // out anew with today's 1.5 off it would be 485, which is how the test tells the two apart.
    connection->Exec("UPDATE output SET Cost = 480, DiscountType = 1, DiscountValue = 2");
    book->discounts[kAccount(14)] = {1, 1.5};
    TFuelSellJournalLogic journal = Journal();
    journal.Show();
    next = TPaymentChoice{0, ""};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(14)), -10);
    EXPECT_DOUBLE_EQ(book->Sum("account", kAccount(14), "Cost"), -480);
    EXPECT_DOUBLE_EQ(book->Sum("stat", kAccount(14), "Cost"), -480);
    EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), 0) << "the account's discount leaves with the account";
    // Back at the full 10 * 50: neither the row's old 2 off nor the account's 1.5 is carried over
    // to cash.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Field("Cost")), 500);
}

TEST_F(FuelPaymentChangeTest, TheVehicleAccountOfATwoAccountStatementSale)
{
    // The vehicle's account is stored in AdditionalPaymentInfo. Cancelling this second choice
    // calls off the whole change, so the payment stays cash as well. In the last case an answer
    // lies ready but must not be asked for, and 0 is stored.
    const struct {
        const char* name;
        bool twoAccounts;
        std::int32_t vehicle;
        bool done;
        std::int32_t stored;
    } cases[] = {
        {"chosen", true, kAccount(40), true, kAccount(40)},
        {"cancelled", true, -1, false, 0},
        {"one account only", false, kAccount(40), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM output");
        changer.vehicleAskedFor.clear();
        Output(1, 1, 92, 10, 0);
        // With this option a change to a statement account asks for a second account, the
        // vehicle's.
        options_ = c.twoAccounts ? std::set<std::uint32_t>{0x30000004} : std::set<std::uint32_t>{};
        changer.vehicle = c.vehicle;
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        next = TPaymentChoice{kAccount(12), ""};
        EXPECT_EQ(journal.ChangePayment(), c.done);
        EXPECT_EQ(rtl::VarToInt(Field("AdditionalPaymentInfo")), c.stored);
        EXPECT_EQ(rtl::VarToInt(Field("PaymentType")), c.done ? kAccount(12) : 0);
        // The question carries the account just chosen, 12, and not the sale's old payment.
        EXPECT_EQ(changer.vehicleAskedFor,
                  c.twoAccounts ? std::vector<std::int32_t>{kAccount(12)} : std::vector<std::int32_t>{});
    }
}

TEST_F(FuelPaymentChangeTest, CorrectionReceiptsByCategoryAndPrintedFlag)
{
    // Coupon 5 is a non-fiscal payment of the cash category.
    services.isFiscal = [](std::int32_t code) { return !data::IsListPaymentType(code) && code != 5; };
    // A receipt needs the option and a change of category. A return is then issued if the old
    // payment is fiscal and its receipt was printed, a sale if the new payment is fiscal. From 0
    // to 5 the category stays the same; from 5 to account 12 it changes, but neither payment is
    // fiscal. A sale receipt also sets the printed flag, as the change from account to cash shows.
    const struct {
        const char* name;
        bool option, printed;
        std::int32_t from, to;
        std::vector<std::string> receipts;
        bool printedAfter;
    } cases[] = {
        {"without the option", false, true, 0, kAccount(12), {}, true},
        {"cash to account, printed", true, true, 0, kAccount(12), {"возврат 0"}, true},
        {"cash to account, not printed", true, false, 0, kAccount(12), {}, false},
        {"account to cash", true, false, kAccount(12), 0, {"продажа 0"}, true},
        {"same category", true, true, 0, 5, {}, true},
        {"non-fiscal to account", true, true, 5, kAccount(12), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM output");
        receipts.clear();
        errors.clear();
        Output(1, 1, 92, 10, c.from);
        // Set explicitly in both directions, because Output does not write this column.
        connection->Exec("UPDATE output SET CheckPrinted = ?", {Variant(c.printed ? 1 : 0)});
        options_ = c.option ? std::set<std::uint32_t>{0x20000002} : std::set<std::uint32_t>{};
        TFuelSellJournalLogic journal = Journal();
        journal.Show();
        next = TPaymentChoice{c.to, ""};
        ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
        EXPECT_EQ(receipts, c.receipts);
        EXPECT_EQ(rtl::VarToInt(Field("CheckPrinted")) != 0, c.printedAfter);
        EXPECT_TRUE(errors.empty());
    }
}

TEST(FuelPaymentChangeRecords, TheEventRecordAndTheReceiptsOfAChange)
{
    TFuelJournalRow before;
    before.rowId = 41;
    before.pumpNo = 2;
    before.tankNo = 3;
    before.productCode = 95;
    before.amount = 10.4;
    before.price = rtl::Currency::FromInt(50);
    before.cost = rtl::Currency::FromInt(520);
    before.paymentType = 0;
    before.ecrSection = 1;
    before.density = 0.75;
    before.fuelClass = 5;
    before.eventGroupId = 0x100000007;
    before.sideNumber = 12;
    before.productName = "АИ-95";
    // Starts as a copy, so the assignments below list all that the change alters; pump, tank,
    // product and price stay the same.
    TFuelJournalRow after = before;
    after.amount = 10;
    after.cost = rtl::Currency::FromInt(480);
    after.paymentType = kAccount(12);
    after.discountType = 1;
    after.discountValue = 2;
    after.additionalPaymentInfo = kAccount(40);
    after.ecrSection = 2;

    data::TPaymentTypeChangeRec rec;
    FillPaymentTypeChangeRecord(before, after, rec);
    EXPECT_EQ(rec.rn, 41);
    EXPECT_EQ(rec.pn, 2);
    EXPECT_EQ(rec.tn, 3);
    EXPECT_EQ(rec.pc, 95);
    // Litres are recorded as whole thousandths: 10.4 becomes 10400 and 10 becomes 10000.
    EXPECT_EQ(rec.oqty, 10400);
    EXPECT_EQ(rec.nqty, 10000);
    EXPECT_EQ(rec.ocst, rtl::Currency::FromInt(520));
    EXPECT_EQ(rec.ncst, rtl::Currency::FromInt(480));
    EXPECT_EQ(rec.opt, 0);
    EXPECT_EQ(rec.npt, kAccount(12));
    EXPECT_EQ(rec.newDiscountType, 1);
    EXPECT_DOUBLE_EQ(rec.newDiscountValue, 2);
    EXPECT_EQ(rec.oapi, 0);
    EXPECT_EQ(rec.napi, kAccount(40));
    // aux1 and aux2 carry the register section before and after the change.
    EXPECT_EQ(rec.aux1, 1);
    EXPECT_EQ(rec.aux2, 2);
    EXPECT_DOUBLE_EQ(rec.odn, 0.75);
    EXPECT_EQ(rec.fc, 5);

    // The same function fills both receipts, with the row as it was and as it became, so the
    // returned amount is the old 520 and the sold one the new 480.
    const struct {
        const TFuelJournalRow* row;
        std::int32_t ml, section, payment;
        double discount, sum;
    } receipts[] = {
        {&before, 10400, 1, 0, 0, 520},
        {&after, 10000, 2, kAccount(12), 2, 480},
    };
    for (const auto& c : receipts) {
        pumps::TFuelReceipt r;
        // A line left over from earlier use; filling the receipt has to remove it, or it would go
        // out with this sale.
        r.extraLines = {"прежняя строка"};
        FillFuelJournalReceipt(*c.row, r);
        EXPECT_EQ(r.ml, c.ml);
        EXPECT_EQ(r.ecrSection, c.section);
        EXPECT_EQ(r.paymentKind, c.payment);
        EXPECT_DOUBLE_EQ(r.discount, c.discount);
        EXPECT_DOUBLE_EQ(r.sum, c.sum);
        EXPECT_DOUBLE_EQ(r.paidSum, c.sum);
        // The receipt keeps the full price in both cases. The 2 off stands apart in discount, and
        // the sum already has it taken off: 10 * 48 = 480.
        EXPECT_DOUBLE_EQ(r.price, 50);
        EXPECT_EQ(r.jobId, 0x100000007);
        EXPECT_EQ(r.fpNo, 12);
        EXPECT_EQ(r.productName, "АИ-95");
        EXPECT_TRUE(r.extraLines.empty());
    }
}

// The station's accounts as the journal books them: a money account with
// its own 2 percent off pays what the row costs, not its discount of today.
class FuelJournalStationAccounts : public accounttest::AccountStore {};

TEST_F(FuelJournalStationAccounts, TheAccountPaysAndGetsBackWhatTheRowCosts)
{
    AddAccount(12, 0, 1000, 0);
    db_->Exec("UPDATE accounts SET Discount = 2 WHERE AccountNumber = 12");
    // The journal's accounts over the station data itself, where the tests above put TFuelBook in
    // their place.
    const std::unique_ptr<IFuelJournalAccounts> accounts = StationFuelJournalAccounts(D());
    pumps::TPump* pump = D().Forecourt().pumps.Find(1);
    ASSERT_NE(pump, nullptr);
    // 9 is not the type expected below, so a call that returned true without writing it would
    // show.
    std::uint8_t type = 9;
    double value = 0;
    ASSERT_TRUE(accounts->Discount(kAccount(12), pump->ProductCode(), type, value));
    // Type 0 with the value 2 is the account's 2 percent.
    EXPECT_EQ(type, 0);
    EXPECT_DOUBLE_EQ(value, 2);
    EXPECT_FALSE(accounts->Discount(kAccount(99), pump->ProductCode(), type, value)) << "no such account";

    TFuelJournalRow row;
    row.pumpNo = 1;
    row.tankNo = pump->TankNo();
    row.productCode = pump->ProductCode();
    row.price = rtl::Currency::FromInt(50);
    // debit is the running balance after each case and not the case's own amount: 480, then 480 +
    // 100 = 580, then 580 - 480 = 100, then 0. The cases therefore depend on their order.
    const struct {
        const char* name;
        double amount, cost, debit;
    } cases[] = {
        {"the sale at the row's cost", 10, 480, 480},
        {"a sale at full price", 2, 100, 580},
        {"credited back what it cost", -10, -480, 100},
        {"the full-price sale back", -2, -100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cost is passed in and must be booked unchanged. With the account's 2 percent taken
        // off, 10 litres at 50 would come to 490 and the full-price sale to 98, and the credits
        // would no longer match.
        accounts->Book(kAccount(12), row, c.amount, rtl::Currency::FromDouble(c.cost), "");
        EXPECT_NEAR(Num("SELECT Debit FROM accounts WHERE AccountNumber = 12"), c.debit, 1e-9);
    }
}

}  // namespace
}  // namespace station
