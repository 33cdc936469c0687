// The shop's windows on the demo station, offscreen: the sale window pays a
// statement sale from the account of its payment (and a cash sale after it
// from none); each sale journal reloads on the hub's events it follows
// (the fuel journal on RelayStateChanged and FuelSellJournalChanged, the
// ware journal on WareTableChanged, and its names on ConfigInstalled).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableWidget>
#include <QTest>

#include "data/db/station_demo.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/ps_db_grid.h"
#include "platform/ui/qt_dispatcher.h"
#include "station/data/cash_state.h"
#include "station/data/evts.h"
#include "station/shop/ui/check_sel_form.h"
#include "station/shop/ui/sell_journal_forms.h"
#include "station/shop/shop_statement_account.h"
#include "station/shop/ui/ware_discounts_form.h"
#include "station/shop/ui/ware_sell_form.h"

namespace shop_demo_windows_test {

using rtl::Currency;
using rtl::Variant;

// An account that books what the sale's statement step debits.
class TBookedAccount final : public station::IShopAccount {
public:
    // A sum equal to the balance still passes; one above it is refused. With the starting 1000,
    // the test's sale of 80 passes.
    bool CanDebitWares(const std::vector<data::TWareRecord>&, Currency sum) override { return sum <= balance; }
    // Lowers the balance by the sum and appends one entry to each of the three vectors, so the
    // same index in all of them describes the same debit. The limit is not looked at here; that is
    // CanDebitWares's part.
    void DebitWares(const std::vector<data::TWareRecord>& lines, const std::string& waybill, Currency sum) override
    {
        balance -= sum;
        debited.push_back(sum);
        waybills.push_back(waybill);
        lineCounts.push_back(lines.size());
    }
    Currency AvailableSum() override { return balance; }
    // Large enough for the one statement sale the test makes: 1000 - 80 leaves 920.
    Currency balance = Currency::FromInt(1000);
    std::vector<Currency> debited;
    std::vector<std::string> waybills;
    std::vector<std::size_t> lineCounts;
};

// Adds nothing to its base, which supplies the storage, the folder and the Value() query the test
// uses.
class ShopSaleWindowAccount : public data::testing::ShopStorageTest {};

// Runs two sales through one window, the statement sale first. The order matters: whatever the
// first sale left behind in the window, such as its account, would show up as a second debit or a
// second question in the cash sale.
TEST_F(ShopSaleWindowAccount, AStatementSaleIsDebitedAndACashSaleAfterItIsNot)
{
    // One value followed through the whole sale: given to SetStatementAccount, expected in the
    // account question, and expected again as the stored check's PaymentID.
    constexpr std::int32_t kAccount = 0x20000000 + 12;
    // The cash state, the account and the asked list are declared before the form, so they are
    // destroyed after it; the form's parts hold pointers and references to them.
    station::TCashState cash;
    TBookedAccount account;
    std::vector<std::int32_t> asked;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    // Records the payment it is asked about, so the test can tell how often and for what an
    // account was requested, then hands over a new account object.
    parts.chooseStatementAccount = [&](std::int32_t payment) {
        asked.push_back(payment);
        station::TStatementAccountChoice choice;
        // The window owns what it is given; the test keeps the books.
        struct TView final : station::IShopAccount {
            explicit TView(TBookedAccount& a) : a_(a) {}
            bool CanDebitWares(const std::vector<data::TWareRecord>& l, Currency s) override
            {
                return a_.CanDebitWares(l, s);
            }
            void DebitWares(const std::vector<data::TWareRecord>& l, const std::string& w, Currency s) override
            {
                a_.DebitWares(l, w, s);
            }
            Currency AvailableSum() override { return a_.AvailableSum(); }
            // A reference and not a copy, so debits made through the window's object land in the
            // test's own account and can be read after the sale.
            TBookedAccount& a_;
        };
        choice.account = std::make_unique<TView>(account);
        return choice;
    };
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    // Messages are collected instead of shown, and questions are answered yes, so no box can stop
    // the offscreen run.
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    // Makes one whole sale; a payment of 0 means cash. The ASSERT macros return from this lambda
    // alone, so after a failure in the first sale the test still goes on to its own checks.
    const auto sell = [&](std::int32_t payment, const std::string& waybill) {
        form.ShowWareSellOrRet(false);
        form.SearchField()->setFocus();
        form.SearchField()->setText(QString::fromUtf8("коф"));
        QTest::keyClick(form.SearchField(), Qt::Key_Return);
        // Exactly one row shows both that the search text found a single ware and that the second
        // sale does not start with the first one's line.
        ASSERT_EQ(form.Grid()->rowCount(), 1);
        if (payment != 0) {
            ASSERT_TRUE(form.SetStatementAccount(payment, waybill));
        } else {
            // Cash is set directly on the finisher, past SetStatementAccount, so the account
            // callback has no reason to run.
            form.Finisher().paymentType = 0;
        }
        // The parts name no register, and the result is checked straight after the click without
        // waiting: the sale has to be complete when click() returns.
        form.AcceptButton()->click();
        EXPECT_FALSE(form.isVisible()) << (errors.empty() ? "" : errors.back());
    };

    sell(kAccount, "ПЛ-15");
    // A single entry of 80 proves one debit for the whole sale; a debit repeated or split by step
    // would give a longer vector.
    EXPECT_EQ(account.debited, std::vector<Currency>{Currency::FromInt(80)});
    EXPECT_EQ(account.waybills, std::vector<std::string>{"ПЛ-15"});
    EXPECT_EQ(account.lineCounts, std::vector<std::size_t>{1});
    EXPECT_EQ(cash.shopCashSales, Currency()) << "no cash for a statement sale";
    // The query has no WHERE, so it has to run while the first sale's check is the only one to
    // read, before the cash sale adds its own.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT PaymentID FROM WareChecks")), kAccount);

    sell(0, "");
    EXPECT_EQ(account.debited.size(), 1u) << "the cash sale debits no account";
    // The statement sale left this sum at zero, so 80 is the cash sale alone.
    EXPECT_EQ(cash.shopCashSales, Currency::FromInt(80));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{kAccount})) << "a cash sale asks for no account";
    // The streamed part is evaluated only when the check fails, that is when errors has an entry,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The station's demo register, its events reaching the windows through the
// Qt event loop; stopped and its drivers let go on every path out of a test.
struct TDemoRegister {
    // Installs the dispatcher in the initialiser list, before the register exists, so that events
    // from its start already have a way to the windows.
    TDemoRegister(db::TSqliteDeskConnection* connection, const std::string& folder)
        : previous(rtl::SetUiDispatcher(&dispatcher))
    {
        // Emptied before registering, so drivers left by an earlier test are not registered a
        // second time.
        devices::FreeEcrDriverRegistry();
        devices::RegisterEcrDrivers();
        devices::TEcrServices services;
        services.events = &events;
        services.database = connection;
        services.dataDir = folder;
        ecr = std::make_unique<devices::TEcr>(services);
        ecr->Start(1, devices::kDemoEcrKind, "", 0, 0);
    }
    // The order is needed: the thread is told to stop and waited for before the register is
    // deleted, the drivers are freed once no register uses them, and the former dispatcher returns
    // before the member dispatcher is destroyed.
    ~TDemoRegister()
    {
        ecr->Stop();
        ecr->WaitForThread(10000);
        ecr.reset();
        devices::FreeEcrDriverRegistry();
        rtl::SetUiDispatcher(previous);
    }
    // Joins the tape's entries, oldest text first as the tests read it, with a line feed after
    // each. A driver of another type gives an empty string. An entry may itself hold several
    // lines.
    std::string Tape() const
    {
        std::string text;
        if (auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver()))
            for (const std::string& line : demo->Tape()->RingEntries()) text += line + "\n";
        return text;
    }

    // Has to stay above previous: members are initialised in declaration order, and the
    // initialiser of previous passes this object's address to SetUiDispatcher.
    ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous;
    // Declared before ecr, which is given its address, so it outlives the register.
    devices::TEcrEvents events;
    std::unique_ptr<devices::TEcr> ecr;
};

// Builds a new demo station for each test, with an open shift and no fuel sales, and offers
// helpers that write one fuel row or one ware sale straight to the database, without going through
// a window.
class ShopDemoWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An event hub that already exists is used as it is; own stays null then, and the fixture
        // destroys only a hub it made itself.
        if (!station::Evts()) own = std::make_unique<station::TEvts>();
        // The folder takes the running test's name, so tests of this fixture do not share a
        // database or pending files.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // Removes the demo station's own fuel sales, so the fuel journal starts at 0 rows and its
        // later counts come from Output() alone.
        connection->Exec("DELETE FROM output");
        // The factory captures this and its adapters refer to *connection. The connection is
        // therefore declared above the storage and destroyed after it.
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        // A fatal failure in SetUp keeps the test body from running on a storage that was not
        // initialised.
        ASSERT_TRUE(storage->Init(true, error)) << error;
    }
    // Adds one fuel sale at 10:minute. Different minutes give the rows distinct, rising times,
    // which the check for the newest row relies on. The cost agrees with the rest: 10 * 50 = 500.
    void Output(int minute)
    {
        connection->Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, "
                         "PaymentType, WSID) VALUES (?, 1, 1, 92, 10, 50, 500, 0, 1)",
                         {Variant(rtl::EncodeDateTime(2026, 12, 19, 10, minute, 0, 0))});
    }
    // Stores one bottle sold at 11:minute. The check is recorded first because the sold line needs
    // the id RecordCheck returns; the total of 45 matches the single line of 1 at 45.
    void Sale(int minute)
    {
        data::TCheckRecord check;
        check.wsid = 1;
        check.checkTime = rtl::EncodeDateTime(2026, 12, 19, 11, minute, 0, 0);
        check.checkTotal = Currency::FromInt(45);
        const std::int32_t id = storage->RecordCheck(check);
        data::TSellRecord sell;
        sell.wsid = 1;
        sell.checkId = id;
        sell.timeStamp = check.checkTime;
        sell.wareCode = 101;
        sell.amount = 1;
        sell.price = 45;
        sell.cost = 45;
        storage->RecordSell(sell);
    }
    // Closes the shell window around a form, if its parent is one. The posted deferred deletions
    // are then carried out at once, since the test does not return to an event loop that would do
    // it, and the forms must be gone before the fixture's database.
    static void Close(QWidget* form)
    {
        if (auto* shell = qobject_cast<::ui::TShellWindow*>(form->parentWidget())) shell->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<station::TEvts> own;
    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<data::TShopStorage> storage;
};

// Writes a fuel row and a ware sale in each round but signals one event, so a journal that reloads
// on an event it does not follow is caught by its row count, just like one that misses its own.
TEST_F(ShopDemoWindows, EachJournalReloadsOnTheEventsItFollows)
{
    station::TEvts& evts = *station::Evts();
    station::ui::TFuelSellJournalParts fuelParts;
    fuelParts.makeLogic = [this] {
        station::TFuelJournalServices s;
        s.option = [](std::uint32_t) { return false; };
        s.shiftOpen = [] { return true; };
        station::TFuelJournalSettings settings;
        settings.pumpCount = 3;
        return std::make_unique<station::TFuelSellJournalLogic>(*connection, 1, settings, s);
    };
    station::ui::TWareSellJournalParts wareParts;
    wareParts.makeLogic = [this] {
        station::TWareJournalServices s;
        s.option = [](std::uint32_t) { return false; };
        s.paymentDisplayName = [](std::int32_t) { return std::string("Наличные"); };
        return std::make_unique<station::TWareSellJournalLogic>(*storage, *connection, 1, s);
    };
    station::ui::TFuelSellJournalForm* fuel = station::ui::ShowFuelSellJournal(fuelParts, nullptr);
    station::ui::TPersistentWareSellJournalForm* ware = station::ui::ShowWareSellJournal(wareParts, nullptr);
    ASSERT_TRUE(fuel && ware);
    // Both must start empty, as the table below gives absolute row counts and not differences.
    ASSERT_EQ(fuel->Grid()->rowCount(), 0);
    ASSERT_EQ(ware->Grid()->rowCount(), 0);

    // The counts build up over the rounds. After round 2 two ware sales are stored but unseen, so
    // the ware journal jumps from 0 to 3 in round 3, while the fuel journal stays at 2 although a
    // third fuel row exists.
    const struct {
        const char* name;
        core::TModel& event;
        int fuelRows, wareRows;  // after a new row of each and the event
    } cases[] = {
        {"RelayStateChanged: the fuel journal", evts.RelayStateChanged, 1, 0},
        {"FuelSellJournalChanged: the fuel journal", evts.FuelSellJournalChanged, 2, 0},
        {"WareTableChanged: the ware journal", evts.WareTableChanged, 2, 3},
    };
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output(++minute);
        Sale(minute);
        // The counts are read right after this with no event loop between, so the reload has to
        // happen inside Signal.
        c.event.Signal(nullptr);
        EXPECT_EQ(fuel->Grid()->rowCount(), c.fuelRows);
        EXPECT_EQ(ware->Grid()->rowCount(), c.wareRows);
    }
    // Rows count from 0, so 1 is the second of the two loaded rows, the sale of 10:02. The one of
    // 10:03 is not loaded yet.
    EXPECT_EQ(fuel->Grid()->currentRow(), 1) << "the newest row after a journal change";

    // A column under its group shows the group above it, not the bar.
    EXPECT_EQ(ware->Grid()->horizontalHeaderItem(3)->text(), QStringLiteral("Товар/услуга\nКод"));
    EXPECT_EQ(ware->Grid()->horizontalHeaderItem(4)->text(), QStringLiteral("Товар/услуга\nНаименование"));

    // A configuration installed: the ware names are read again.
    ASSERT_EQ(ware->Grid()->item(0, 4)->text(), QStringLiteral("Вода питьевая 0,5 л"));
    // The name is changed behind the storage's back, by SQL on the connection, so the storage's
    // caches have to be flushed before the signal or the old name could be read again.
    connection->Exec("UPDATE Wares SET Name = 'Вода минеральная' WHERE Code = 101");
    storage->FlushCaches();
    evts.ConfigInstalled.Signal(nullptr);
    EXPECT_EQ(ware->Grid()->item(0, 4)->text(), QStringLiteral("Вода минеральная"));
    EXPECT_EQ(ware->Grid()->rowCount(), 3) << "the rows stay";
    Close(fuel);
    Close(ware);
}

// Three bottles of water sold for cash in the sale window on the demo
// station's register, then one returned against that receipt, chosen in
// "Выбор чека продажи": both receipts on the register's tape, the return
// stored against the sale and the bottle back in stock.
TEST_F(ShopDemoWindows, ACashSaleIsReturnedInPartOnTheDemoRegister)
{
    // Declared outside the block that holds the form, so the form is gone before the register is
    // stopped and deleted.
    TDemoRegister reg(connection.get(), folder);
    auto& ecr = reg.ecr;
    ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();
    const auto tape = [&] { return reg.Tape(); };
    const auto stock = [&] {
        return rtl::VarToDouble(connection->Query("SELECT Amount FROM Wares WHERE Code = 101").Rows.at(0).at(0));
    };
    // Later checks compare with this value, so the test does not depend on how much water the demo
    // station starts with.
    const double before = stock();
    {
        station::TCashState cash;
        station::ui::TWareSellFormParts parts;
        parts.storage = storage.get();
        parts.ecr = ecr.get();
        parts.cash = &cash;
        parts.wsid = 0;
        parts.pendingFolder = folder + "/pending";
        station::ui::TWareSellOrRetForm form(parts);
        std::vector<std::string> errors;
        form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
        form.confirm = [](const std::string&, const std::string&) { return true; };
        // With a register the sale goes on after the click. The loop waits up to 400 * 50 ms = 20
        // s and ends early once the form is idle; qWait runs the event loop, without which the
        // register's events would not reach the form.
        const auto finish = [&] {
            form.AcceptButton()->click();
            for (int i = 0; i < 400 && form.IsBusy(); ++i) QTest::qWait(50);
            EXPECT_FALSE(form.IsBusy()) << (errors.empty() ? "" : errors.back());
        };
        // Starts a sale or a return and brings in the water. The quantity is typed in only when it
        // differs from 1, the amount the line has already.
        const auto enter = [&](bool isReturn, int quantity) {
            form.ShowWareSellOrRet(isReturn);
            form.SearchField()->setFocus();
            form.SearchField()->setText(QString::fromUtf8("вода"));
            QTest::keyClick(form.SearchField(), Qt::Key_Return);
            ASSERT_EQ(form.Grid()->rowCount(), 1);
            form.Grid()->setFocus();
            if (quantity != 1) {
                // The window is made active, and this is waited for, before the quantity is taken,
                // because activation arrives through the event loop and not at once.
                form.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
                EXPECT_TRUE(form.TakeQuantity(quantity));
            }
        };
        enter(false, 3);
        finish();
        // Read before the return is made, since the return stores a check of its own and would
        // then be the highest id.
        const std::int32_t sale =
            rtl::VarToInt(connection->Query("SELECT MAX(CheckID) FROM WareChecks").Rows.at(0).at(0));
        EXPECT_DOUBLE_EQ(stock(), before - 3);
        EXPECT_NE(tape().find("КАССОВЫЙ ЧЕК/ПРИХОД"), std::string::npos) << tape();

        enter(true, 1);
        bool offered = false;
        // Queued before finish(), because the receipt chooser opens during it and holds the test
        // there. The timer fires in the event loop that runs meanwhile, looks the chooser up among
        // the top-level windows and accepts it.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* sel = qobject_cast<station::ui::TCheckSelForm*>(w); sel && sel->isVisible()) {
                    // Noted before the click, while the chooser is still open. It stays false if
                    // no chooser was visible when the timer fired.
                    offered = sel->GridChecks()->rowCount() == 1 && sel->OkButton()->isEnabled();
                    QTest::mouseClick(sel->OkButton(), Qt::LeftButton);
                }
        });
        finish();
        EXPECT_TRUE(offered) << "the sale's receipt was offered";
        EXPECT_TRUE(errors.empty()) << errors.front();
        const std::string printed = tape();
        const std::size_t returned = printed.find("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА");
        ASSERT_NE(returned, std::string::npos) << printed;
        // The search starts at the return's heading, so text from the sale's receipt earlier on
        // the tape cannot satisfy it.
        EXPECT_NE(printed.find("1,000 X 45.00", returned), std::string::npos) << printed;
        EXPECT_EQ(rtl::VarToInt(connection->Query("SELECT COUNT(*) FROM WareChecks WHERE IsReturn = 1").Rows.at(0).at(0)),
                  1);
        // Looked up by the original sale's id: its line of 3 now records 1 as returned.
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection
                                              ->Query("SELECT ReturnedAmount FROM WareSell WHERE CheckID = ?",
                                                      {Variant(sale)})
                                              .Rows.at(0)
                                              .at(0)),
                         1);
        // 3 sold and 1 returned leave the stock 2 below the start.
        EXPECT_DOUBLE_EQ(stock(), before - 2) << "the bottle is back in stock";
        // 3 * 45 = 135 taken in, less 45 paid back, gives 90.
        EXPECT_EQ(cash.shopCashSales, Currency::FromInt(90));
    }
}

// The station's advertising text, as it stands at each sale's start, goes
// on the receipt trimmed, a line per line of it; a blank one prints
// nothing, and a text changed since the last sale is the one printed.
TEST_F(ShopDemoWindows, TheStationsAdvertisingTextIsPrintedOnEachReceipt)
{
    TDemoRegister reg(connection.get(), folder);
    ASSERT_TRUE(reg.ecr->IsPresent()) << reg.ecr->LastError();
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.ecr = reg.ecr.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    std::string advertising;
    // Captures the string by reference, so the form reads whatever the loop last assigned and not
    // the text from when it was built.
    parts.advertisingText = [&advertising] { return advertising; };
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    // From the second case on, notPrinted names text from the case before, which catches a form
    // that keeps an old text. The blank case expects nothing printed and the two lines before it
    // gone.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> printed;
        std::vector<std::string> notPrinted;
    } cases[] = {
        {"one line", "Спасибо за покупку!", {"Спасибо за покупку!"}, {}},
        {"blanks around, two lines", "  Приходите ещё\r\nКофе со скидкой  \r\n",
         {"Приходите ещё", "Кофе со скидкой"}, {"Спасибо за покупку!"}},
        {"bare line feeds", "Первая\nВторая", {"Первая", "Вторая"}, {"Приходите ещё"}},
        {"blank", "  \r\n ", {}, {"Первая", "Вторая"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before ShowWareSellOrRet, since the text is taken when the sale starts.
        advertising = c.text;
        // The tape keeps the earlier receipts, so its length now marks where this sale's receipt
        // will begin.
        const std::size_t before = reg.Tape().size();
        form.ShowWareSellOrRet(false);
        form.SearchField()->setFocus();
        form.SearchField()->setText(QString::fromUtf8("вода"));
        QTest::keyClick(form.SearchField(), Qt::Key_Return);
        ASSERT_EQ(form.Grid()->rowCount(), 1);
        form.AcceptButton()->click();
        for (int i = 0; i < 400 && form.IsBusy(); ++i) QTest::qWait(50);
        ASSERT_FALSE(form.IsBusy()) << (errors.empty() ? "" : errors.back());
        const std::string tape = reg.Tape();
        ASSERT_GT(tape.size(), before);
        // A tape entry of several lines keeps its CR LF.
        std::string receipt = tape.substr(before);
        std::erase(receipt, '\r');
        ASSERT_NE(receipt.find("КАССОВЫЙ ЧЕК/ПРИХОД"), std::string::npos) << receipt;
        // The line feed directly after the text proves the trailing blanks were trimmed: "Кофе со
        // скидкой  " would not match.
        for (const std::string& line : c.printed)
            EXPECT_NE(receipt.find(line + "\n"), std::string::npos) << line << "\n" << receipt;
        for (const std::string& line : c.notPrinted)
            EXPECT_EQ(receipt.find(line), std::string::npos) << line << "\n" << receipt;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// On the demo station's register: a bottle of water and a chocolate bar,
// then Ctrl+S and the water's manual discount chosen in "Скидки для
// товаров": the water's line is repriced, the sale becomes cash with
// discount, and the receipt (its total the sale's, the discount shown) and
// the stored sale carry the discounted price.
// The next sale starts without the discount.
TEST_F(ShopDemoWindows, ADiscountChosenWithCtrlSRepricesTheLinesOnTheDemoRegister)
{
    // One manual discount of 10 percent for ware 101 and one that is not manual, so the chooser
    // has something to leave out.
    connection->Exec("INSERT INTO wareDiscounts (id, dscType, name, isPercent, dscValue, appliedCode, isManual, "
                     "dscGroupCode) VALUES (1, 1, 'Вода -10%', 1, 10, 101, 1, 5), "
                     "(2, 2, 'На чек', 1, 3, -1, 0, 6)");
    TDemoRegister reg(connection.get(), folder);
    auto& ecr = reg.ecr;
    ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();
    {
        station::TCashState cash;
        station::ui::TWareSellFormParts parts;
        parts.storage = storage.get();
        parts.ecr = ecr.get();
        parts.cash = &cash;
        parts.pendingFolder = folder + "/pending";
        parts.shopDiscounts = true;
        station::ui::TWareSellOrRetForm form(parts);
        std::vector<std::string> errors;
        form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
        form.confirm = [](const std::string&, const std::string&) { return true; };
        form.ShowWareSellOrRet(false);
        // Both searches go into the same sale; the water comes first and so becomes row 0, the
        // chocolate row 1.
        for (const char* name : {"вода", "шокол"}) {
            form.SearchField()->setFocus();
            form.SearchField()->setText(QString::fromUtf8(name));
            QTest::keyClick(form.SearchField(), Qt::Key_Return);
        }
        ASSERT_EQ(form.Grid()->rowCount(), 2);
        form.Grid()->setFocus();

        // Stays -1 if the chooser never appears, which tells that apart from a chooser with an
        // empty list.
        int listed = -1;
        // Queued before Ctrl+S, because the key press does not return until the chooser it opens
        // is closed. The timer selects the first row and presses OK from inside that wait.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<station::ui::TWareDiscountsForm*>(w); d && d->isVisible()) {
                    listed = d->Grid()->rowCount();
                    d->Grid()->setCurrentCell(0, 0);
                    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
                }
        });
        QTest::keyClick(form.Grid(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(listed, 1) << "only the manual discount is offered";
        ASSERT_NE(form.ChosenDiscount(), nullptr);
        EXPECT_EQ(form.Finisher().paymentType, -3);
        // 45 less 10 percent is 40.50. The chocolate keeps its 89.00, so the total is 129.50
        // instead of 134.00.
        EXPECT_EQ(form.Grid()->item(0, 3)->text().toStdString(), "40.50");
        EXPECT_EQ(form.Grid()->item(1, 3)->text().toStdString(), "89.00");
        EXPECT_EQ(form.TotalLabel()->text().toStdString(), " = 129.50");
        EXPECT_TRUE(form.DiscountLabel()->isVisibleTo(&form));
        EXPECT_NE(form.DiscountLabel()->text().toStdString().find("Вода -10%"), std::string::npos);

        form.AcceptButton()->click();
        for (int i = 0; i < 400 && form.IsBusy(); ++i) QTest::qWait(50);
        EXPECT_FALSE(form.IsBusy()) << (errors.empty() ? "" : errors.back());
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(errors.empty()) << errors.front();
        const std::string tape = reg.Tape();
        EXPECT_NE(tape.find("Общая скидка =4.50"), std::string::npos) << "the register is told the discount\n" << tape;
        const std::size_t total = tape.find("ИТОГО (");
        ASSERT_NE(total, std::string::npos) << tape;
        // Cuts out the total's own line, so that 129.50 printed elsewhere on the receipt does not
        // count.
        const std::string totalLine = tape.substr(total, tape.find('\n', total) - total);
        EXPECT_NE(totalLine.find("=129.50"), std::string::npos) << "the receipt's total is the sale's\n" << tape;
        // The undiscounted total, 45 + 89, must not appear anywhere on the tape.
        EXPECT_EQ(tape.find("=134.00"), std::string::npos) << tape;
        const auto sold = connection->Query("SELECT Price, OrigPrice FROM WareSell WHERE WareCode = 101").Rows;
        ASSERT_EQ(sold.size(), 1u);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(sold[0][0]), 40.5);
        EXPECT_EQ(rtl::VarToInt(connection->Query("SELECT PaymentID FROM WareChecks").Rows.at(0).at(0)), -3);
        EXPECT_EQ(cash.shopCashSales, Currency::FromDouble(129.5));

        // A new sale in the same window has to clear the discount, the payment type and the label
        // that the last one set.
        form.ShowWareSellOrRet(false);
        EXPECT_EQ(form.ChosenDiscount(), nullptr) << "the next sale starts without it";
        EXPECT_EQ(form.Finisher().paymentType, 0);
        EXPECT_FALSE(form.DiscountLabel()->isVisibleTo(&form));
        form.hide();
    }
}

}  // namespace shop_demo_windows_test
