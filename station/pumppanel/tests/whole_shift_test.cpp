// A whole shift on a station database in a temporary folder, driven through
// the windows' logic: the opening with its crew, counters, cash and an
// inventory; deposits, a safe transfer and the work time; the closing with
// the final tank figures and the register comparison.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <functional>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/prepared_report.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"
#include "station/pumppanel/cash_windows.h"
#include "station/pumppanel/counter_correction.h"
#include "station/pumppanel/shift_closing.h"
#include "station/pumppanel/shift_opening.h"
#include "station/pumppanel/stella_panel.h"
#include "station/pumppanel/tests/scripted_stella_thread.h"
#include "devices/station/prices/price_line_simulator.h"
#include "core/base/money/ucy.h"
#include "core/channels/com_port.h"
#include "platform/os/serial_port.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/tank_inventory.h"
#include "station/pumppanel/relay_info.h"
#include "station/pumppanel/tank_measuring.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "data/report/report_output_service.h"

namespace {

using rtl::Currency;
using rtl::Variant;

// The two results ShowMessage hands back for a question. A test queues them in
// ShiftBoxes::answers, and kYes is also what a question gets when the queue is empty.
constexpr int kYes = 1;
constexpr int kNo = 2;

// Every box is recorded; questions answer from the script (yes when empty).
// onShow runs while a box is up, as a click the operator makes meanwhile.
class ShiftBoxes : public core::IDialogService {
public:
    // Creating the object makes it the dialog service of the whole process, and destroying it puts
    // back the one before. As a member of the fixture it is in place before SetUp runs.
    ShiftBoxes() : previous_(core::SetDialogService(this)) {}
    ~ShiftBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        // The message is recorded before onShow runs, and the answer is taken from the queue after
        // it. A box raised from inside onShow would therefore use up the first answer and call
        // onShow again, so a hook has to limit itself.
        shown.push_back(r.message);
        if (onShow)
            onShow();
        if (answers.empty())
            return kYes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    std::deque<int> answers;
    std::function<void()> onShow;

private:
    core::IDialogService* previous_;
};

// A register that agrees to everything and has only capability 0. A test sets cashSum, in
// hundredths of the currency, to make the register agree with the calculated drawer or differ from
// it.
struct Register : pumps::IFiscalRegister {
    std::int64_t cashSum = -1;
    std::vector<std::string> calls;
    bool Present() override { return true; }
    bool Capability(int bit) override { return bit == 0; }
    bool OpenShift() override { return true; }
    bool PrintZReport() override { return true; }
    bool CashIn(Currency amount, const std::string&) override
    {
        return calls.push_back("CashIn " + std::to_string(amount.Raw())), true;
    }
    bool CashOut(Currency amount, const std::string&) override
    {
        return calls.push_back("CashOut " + std::to_string(amount.Raw())), true;
    }
    bool RequestSums(bool) override { return true; }
    std::int64_t CashSum() override { return cashSum; }
};

struct FixedClock : station::IComputerClock {
    // Nine in the morning, as 9/24 of a day after midnight, on the same date the fixture passes as
    // today when it loads the configuration.
    rtl::TDateTime now = rtl::EncodeDate(2026, 12, 16) + 9.0 / 24;
    rtl::TDateTime Now() override { return now; }
    void Set(rtl::TDateTime local) override { now = local; }
};

// The shift windows as the operator fills them.
struct Windows : station::IShiftDialogs {
    station::TData* data = nullptr;
    // The bodies of the two shift windows. OpenRelay and CloseRelay reach them through NewShift
    // and CloseShift, so a test assigns the one it needs first; calling an empty std::function
    // throws. True means the operator finished the window.
    std::function<bool()> opening, closing;
    bool NewShift() override { return opening(); }
    bool CloseShift() override { return closing(); }
    int EcrClockChoice(const std::string&, bool) override { return 4; }
    // The register's free receipt: what it was opened with, and what it prints.
    std::vector<std::string> freeReceipts;
    bool printFreeReceipt = true;
    bool EcrFreeReceipt(Currency initial, Currency soFar, std::int64_t maxCorrection, std::int64_t maxNegative,
                        Currency& amount, std::int32_t& section) override
    {
        // The four figures are kept as raw numbers with spaces between them, in the order initial,
        // sum so far, greatest correction, greatest negative one. A test compares the whole line.
        freeReceipts.push_back(std::to_string(initial.Raw()) + " " + std::to_string(soFar.Raw()) + " " +
                               std::to_string(maxCorrection) + " " + std::to_string(maxNegative));
        // The amount and section are filled in whether or not the receipt prints; the return value
        // alone tells the caller that it did.
        amount = initial;
        section = 1;
        return printFreeReceipt;
    }
    // The collection window: everything in the drawer goes to the firm.
    bool Collection(Currency, Currency, Currency drawer, int& kind, Currency& amount, std::string& comment) override
    {
        kind = 1;
        // Taking the whole drawer is what lets a test expect a drawer of 0 once the collection is
        // done.
        amount = drawer;
        comment = "в конце смены";
        return true;
    }
};

// The report service of a station with a printer: what it was asked.
struct ReportOutput : report::IReportOutput {
    std::vector<std::string> asked;
    std::string printerRefusal;  // raised by Print as the Qt output's errors are
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override
    {
        // The request is recorded before the refusal is thrown, so asked counts attempts and not
        // finished prints.
        asked.push_back("print");
        if (!printerRefusal.empty())
            throw rtl::Exception(printerRefusal);
        return true;
    }
    void Preview(const report::TPreparedReport&, const report::TPreviewRequest& r) override
    {
        asked.push_back(r.allowSave ? "preview with save" : "preview");
    }
    void Export(const report::TPreparedReport&, const std::string&) override {}
};

// Builds a demo station whose last shift is over and lets a test run the next one. A test sets
// windows_.opening or windows_.closing, calls OpenRelay or CloseRelay, and checks the database
// through Value and Num. The windows' logic runs inside those calls, against the same TData the
// test holds.
class WholeShift : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Local time becomes UTC, so dates and times come out alike on every machine.
        setenv("TZ", "UTC0", 1);
        tzset();
        // The driver registry belongs to the process and not to the fixture, so it is emptied
        // before the drivers are registered, and again in TearDown.
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("whole_shift"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        // The station is adjusted in the database before TData is created, so that
        // LoadConfiguration and LoadRelayState read the changed values and nothing loaded has to
        // be refreshed.
        db_->Exec("UPDATE afscfg SET RelayCount = 3");
        db_->Exec("UPDATE pumps SET DriverParams = 'sdly:100'");
        db_->Exec("UPDATE tankstat SET FinalRemainder = InitialRemainder, FinalLevel = InitialLevel, "
                  "FinalBookRemainder = InitialRemainder");
        // The stored shift ended on the evening before the clock's date, with 300 in cash. The
        // whole-shift test enters 250 instead, so a figure merely carried over would show.
        db_->Exec("UPDATE Relay SET RelayNumber = 3, FinalCashRemainder = 300, "
                  "StartTime = '2026-12-15 09:00:00.000', EndTime = '2026-12-15 21:00:00.000'");
        // Three crews; the second is the one picked.
        db_->Exec("INSERT INTO relcomp (FirstOp, SecondOp, ThirdOp) VALUES (2, 0, 0)");
        // This row becomes rowid 3, which the test of a crew without a first operator rewrites;
        // another insert ahead of it would move that test to a different crew.
        db_->Exec("INSERT INTO relcomp (FirstOp, SecondOp, ThirdOp) VALUES (1, 0, 0)");
        data_ = std::make_unique<station::TData>(*db_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        data_->LoadConfiguration(options);
        // The services are plain pointers to members of the fixture. They are set before
        // LoadRelayState and before any shift call that asks for a window, the clock or the
        // register.
        data_->Forecourt().services.fiscal = &ecr_;
        data_->ShiftServices().dialogs = &windows_;
        data_->ShiftServices().clock = &clock_;
        data_->ShiftServices().dataFolder = station_.StationFolder;
        windows_.data = data_.get();
        pumps::ResumePumpPollers();
        data_->LoadRelayState();
    }
    void TearDown() override
    {
        // TData goes first, while the database and the services it points to are still there. The
        // pollers are then told to stop and waited for, up to 5 seconds, before the driver
        // registry is emptied.
        data_.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        // Options a test switched on are global as well; without the reset they would change the
        // tests that follow.
        core::ResetProgramOptions();
    }
    station::TData& D() { return *data_; }
    // The 1-based position of the crew in the relcomp table's own order.
    int CrewPosition(std::int32_t first, std::int32_t second)
    {
        db::TDataSet& rc = pumppanel::Opened(D().tblRelComp);
        // The position stays 0 when no crew matches, and the last match wins if there are several.
        // The walk leaves the table's cursor at the end, so a caller who needs the crew's row
        // moves there with GoToRow.
        int position = 0;
        for (rc.First(); !rc.Eof(); rc.Next())
            if (rc.FieldByName("FirstOp").AsInteger() == first && rc.FieldByName("SecondOp").AsInteger() == second)
                position = rc.RecNo();
        return position;
    }
    // Takes the first column of the first row. A query that finds no row throws through at() and
    // does not pass as an empty value.
    Variant Value(const std::string& sql) { return db_->Query(sql).Rows.at(0).at(0); }
    double Num(const std::string& sql) { return rtl::VarToDouble(Value(sql)); }
    // Makes one sale the way the station sees it: a row in the output table and a sale registered
    // on the pump. Millilitres become litres for the amount, so 5000 ml at 50 is 5 l for 250.
    void Sell(std::int32_t pumpNo, std::int32_t ml, double price)
    {
        pumps::TPump* pump = D().Forecourt().pumps.Find(pumpNo);
        pumps::TOutputRow row;
        row.pumpNo = pumpNo;
        row.tankNo = pump->TankNo();
        row.productCode = pump->ProductCode();
        row.ml = ml;
        row.price = Currency::FromDouble(price);
        row.amount = Currency::FromDouble(price * ml / 1000.0);
        D().WriteOutputRow(row);
        pumps::TSaleRecord sale;
        sale.volume = ml / 1000.0;
        sale.amount = row.amount.ToDouble();
        sale.fullPrice = price;
        // The output row alone would not tell the pump of the sale. Both steps are made with the
        // same volume and amount, so the stored sales and the pump's own figures agree.
        pump->RegisterSale(sale, D().Wsid());
    }

    // Members are destroyed from the bottom up: TData before the connection it was built on, and
    // both before the clock, windows, register and dialogs the services point to. Keep data_ last
    // when adding a member.
    rtl::testing::ScopedDispatcher dispatcher_;
    ShiftBoxes boxes_;
    Register ecr_;
    Windows windows_;
    FixedClock clock_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<station::TData> data_;
};

TEST_F(WholeShift, OpenWorkAndCloseThroughTheWindows)
{
    std::vector<std::string> openingSteps;
    int crewPosition = 0;
    windows_.opening = [&] {
        pumppanel::TNewRelayLogic opening(D(), {true});
        // The crew editor on the second crew: operator 2 joined by 1.
        const int position = CrewPosition(2, 0);
        // The lambda returns bool, and an ASSERT macro can only leave a function that returns
        // void. The failure is therefore added by hand, and the opening is given up with false.
        if (position <= 0) {
            ADD_FAILURE() << "no crew of operator 2";
            return false;
        }
        pumppanel::GoToRow(D().tblRelComp, position);
        crewPosition = position;
        pumppanel::TCrewEditor crew(D());
        crew.Load();
        EXPECT_EQ(crew.Rows(), (std::vector<std::int32_t>{2}));
        // Adding the operator again is accepted here; the duplicate is found when the crew is
        // confirmed with Ok. Remove(1) then drops the second entry by its index, which makes room
        // for operator 1.
        EXPECT_EQ(crew.Add(2).has_value(), false);
        EXPECT_EQ(crew.Ok()->message, "Повторяющиеся операторы") << "the same operator twice";
        crew.Remove(1);
        EXPECT_FALSE(crew.Add(1));
        EXPECT_FALSE(crew.Ok());
        // The starting cash and a counter corrected by the administrator.
        D().tblRelay.Edit();
        D().tblRelay.FieldByName("InitialCashRemainder").SetAsFloat(250);
        D().tblRelay.Post();
        // An inventory: tank 1's book remainder 10 l below the actual one.
        pumppanel::TTankInventory inventory(D());
        inventory.Load();
        EXPECT_EQ(inventory.Rows().size(), 3u);
        inventory.SetBookFromActual();
        // The inventory first sets every book value to the actual one, then puts tank 1 at 10
        // below. The stored volume is book minus actual, hence -10 for tank 1 and 0 for tank 2
        // further down.
        inventory.Rows()[0].bookRemainder = inventory.Rows()[0].realRemainder - 10;
        EXPECT_TRUE(inventory.Run());
        const auto pages = inventory.MakeReport(clock_.now);
        EXPECT_FALSE(pages->FindText("ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ НЕФТЕПРОДУКТОВ", false).empty());
        EXPECT_FALSE(pages->FindText("ООО Демо", false).empty());
        EXPECT_FALSE(pages->FindText("Итого по НП", false).empty());
        // Cancelling now would ask; the operator keeps the window.
        boxes_.answers = {kNo};
        // MayCancel asks because an inventory was run in this opening. The scripted no keeps the
        // window open; without an inventory it returns true at once, as another test shows.
        EXPECT_FALSE(opening.MayCancel());
        EXPECT_EQ(boxes_.shown.back(), "ВНИМАНИЕ! Инвентаризация будет отменена. Отменить открытие смены?");
        const pumppanel::TEntryCheck ok = opening.Ok(position);
        // The message is streamed only when the expectation fails, so the empty result of a
        // successful Ok is not dereferenced.
        EXPECT_FALSE(ok) << ok->message;
        openingSteps.push_back("ok");
        return !ok;
    };
    // The lambda above runs inside this call. The single entry in openingSteps then shows that it
    // ran through to its end exactly once.
    D().OpenRelay();
    ASSERT_EQ(openingSteps.size(), 1u);
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    // The shift stores the crew's position in relcomp as its number, next to the operators that
    // were copied from the crew.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT RelayNumber FROM Relay WHERE WSID = 0")), crewPosition);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT FirstOpID FROM Relay WHERE WSID = 0")), 2);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT SecondOpID FROM Relay WHERE WSID = 0")), 1);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT ThirdOpID FROM Relay WHERE WSID = 0")), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT SecondOp FROM relcomp WHERE FirstOp = 2")), 1) << "the crew edited";
    EXPECT_EQ(Num("SELECT InitialCashRemainder FROM Relay WHERE WSID = 0"), 250.0);
    EXPECT_EQ(Num("SELECT InventarizedVolume FROM tankstat WHERE TankNo = 1"), -10.0);
    EXPECT_EQ(Num("SELECT InventarizedVolume FROM tankstat WHERE TankNo = 2"), 0.0);

    // Work: sales, a deposit, a transfer to the safe and the work time.
    Sell(1, 5000, 50.0);
    pumppanel::TCashIncome deposit(D());
    deposit.Load();
    ASSERT_EQ(deposit.Kinds().size(), 1u);
    // The amount is typed text with a decimal comma and is stored as 100.5.
    deposit.Kinds()[0].amount = "100,50";
    EXPECT_FALSE(deposit.Apply());
    EXPECT_EQ(Num("SELECT TotalSum FROM cashincom WHERE ID = 1"), 100.5);
    deposit.Kinds()[0].amount = "-200";
    // A negative amount corrects earlier deposits and cannot take back more than was put in: 200
    // is more than the 100.50 deposited so far.
    EXPECT_EQ(deposit.Apply()->message, "Исправить сумму можно не более чем на " +
                                            core::utils::CurrStr(Currency::FromDouble(100.5), true));
    EXPECT_EQ(Num("SELECT TotalSum FROM cashincom WHERE ID = 1"), 100.5) << "nothing written on a refusal";
    // The starting cash of 250, the sale of 5 l at 50 and the deposit of 100.50 make 600.50.
    EXPECT_EQ(D().GetCashInDrawer(), Currency::FromDouble(250 + 250 + 100.5));
    Currency toSafe;
    // The sum in the safe and the drawer are noted before the transfer, because the stored total
    // is later compared with the old one plus 400.
    const pumppanel::TSafeTransfer safe{D().Shift().moneyInSafe, D().GetCashInDrawer()};
    ASSERT_FALSE(pumppanel::CheckSafeTransfer(safe, "400", toSafe));
    D().MoveMoneyToSafe(toSafe);
    EXPECT_EQ(Num("SELECT MoneyInSafe FROM Relay WHERE WSID = 0"), safe.moneyInSafe.ToDouble() + 400);
    pumppanel::TWorkTimeTable workTime(D());
    EXPECT_FALSE(workTime.Add(2, "01:75"));
    // An operator has one record of work time. A second Add is refused, while Change replaces the
    // first: 08:00 is 8 * 60 = 480 minutes, and there is still one record.
    EXPECT_EQ(workTime.Add(2, "02:00")->message, "Запись для данного сотрудника уже введена");
    EXPECT_FALSE(workTime.Change(2, 2, "08:00"));
    ASSERT_EQ(workTime.Records().size(), 1u);
    EXPECT_EQ(workTime.Records()[0].minutes, 480);

    // Closing: the register counts 1 less than the calculation; tank 1 is
    // measured 3 l short.
    ecr_.cashSum = core::utils::CurrToUnits(D().GetCashInDrawer()) - 100;
    std::vector<std::string> closingBoxes;
    windows_.closing = [&] {
        pumppanel::TEndRelayLogic closing(D());
        closing.Show();
        EXPECT_TRUE(closing.ClosingMode());
        EXPECT_EQ(closing.Caption(), "Закрытие смены");
        EXPECT_TRUE(closing.Cash().differenceShown);
        EXPECT_EQ(closing.Cash().differenceCaption, "Недостача");
        EXPECT_EQ(closing.Cash().differenceUnits, 100);
        EXPECT_EQ(closing.Tanks().size(), 3u);
        // The measured remainder is set from the expected one, so the difference is -3 whatever
        // the sales were. The density and temperature entered with it feed the weight and the
        // final temperature checked at the end.
        closing.Tanks()[0].remainder = *closing.Tanks()[0].expected - 3;
        closing.Tanks()[0].density = 0.75;
        closing.Tanks()[0].temperature = 12;
        EXPECT_FALSE(closing.PostTank(0));
        // A second click on save while the first is asking is ignored.
        int nested = 0;
        // The hook runs for each box that Save shows. The counter lets it call Save once only, and
        // that inner call must return false because the outer one is still saving.
        boxes_.onShow = [&] {
            if (closing.Saving() && nested++ == 0) {
                EXPECT_FALSE(closing.Save());
            }
        };
        // Boxes from the opening are already in the list. The size is noted so that only those
        // shown by Save are copied out and compared.
        const std::size_t before = boxes_.shown.size();
        const bool saved = closing.Save();
        // The hook refers to local variables of this lambda, so it is taken off before they go out
        // of scope.
        boxes_.onShow = nullptr;
        closingBoxes.assign(boxes_.shown.begin() + static_cast<std::ptrdiff_t>(before), boxes_.shown.end());
        return saved;
    };
    D().CloseRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    // Exactly two questions, the shortage first and the general one after it. A second save that
    // had not been ignored would have added its own.
    EXPECT_EQ(closingBoxes,
              (std::vector<std::string>{
                  "ВНИМАНИЕ! СУММА В КАССЕ НЕ СОВПАДАЕТ С РАСЧЕТНОЙ СУММОЙ. ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ЗАКРЫТЬ СМЕНУ?",
                  "ВНИМАНИЕ! ВЫ ЗАКРЫВАЕТЕ СМЕНУ!\nВЫ УВЕРЕНЫ?"}));
    const double expected = Num("SELECT ExpectedFinalRemainder FROM tankstat WHERE TankNo = 1");
    // The 20000 the tank started with less the 5 l sold. The inventory's -10 is not part of it,
    // since that changed the book value and not the actual remainder.
    EXPECT_EQ(expected, 20000.0 - 5.0);
    EXPECT_NEAR(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 1"), expected - 3, 1e-9);
    EXPECT_NEAR(Num("SELECT RemainderDiffirence FROM tankstat WHERE TankNo = 1"), -3, 1e-9);
    // The weight follows the measured remainder and not the expected one: (19995 - 3) * 0.75 =
    // 14994.
    EXPECT_NEAR(Num("SELECT FinalRemainderWeight FROM tankstat WHERE TankNo = 1"), (expected - 3) * 0.75, 1e-9);
    EXPECT_EQ(Num("SELECT FinalTemperature FROM tankstat WHERE TankNo = 1"), 12.0);
    EXPECT_EQ(Num("SELECT FinalCounter FROM pumpstat WHERE PumpNo = 1"), 1005.0);
    EXPECT_EQ(Num("SELECT InitialCashRemainder FROM Relay WHERE WSID = 0"), 250.0);
    EXPECT_EQ(Num("SELECT OtherIncoming FROM Relay WHERE WSID = 0"), 100.5);
}

// "№ смены:" is this workstation's own shift number, whichever row of the
// shift table the table's cursor was left on: a station with a secondary
// workstation has that one's row too (as its start appends it, with no
// number yet), and the windows of the shift move over the rows.
TEST_F(WholeShift, TheClosingWindowShowsTheOwnShiftsNumber)
{
    // The shift number goes up by one at each opening, so 41 here makes the new shift 42.
    db_->Exec("UPDATE Relay SET RelayOrder = 41 WHERE WSID = 0");
    // The second workstation's row has no RelayOrder. A window that read the number at the table's
    // cursor would find nothing there in place of 42.
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress, Closing) VALUES (0, 1, 0, 0)");
    db_->Exec("INSERT INTO Wkst (WSID, ComputerName) VALUES (1, 'POS1')");
    // The rows were changed behind the loaded data, so the shift state is read again before the
    // opening.
    D().LoadRelayState();
    // Ok returns an error or nothing, and the window has to return true on success; the negation
    // turns one into the other.
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {true}).Ok(CrewPosition(1, 2)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    ASSERT_EQ(rtl::VarToInt(Value("SELECT RelayOrder FROM Relay WHERE WSID = 0")), 42);
    struct Row {
        const char* name;
        // Each case moves the cursor of the shared table, or closes the table, before a new window
        // is built. The last one shows that the window does not count on finding it open.
        std::function<void()> moveCursor;
    } rows[] = {
        {"the cursor where the shift left it", [] {}},
        {"the cursor on the last row", [&] { pumppanel::Opened(D().tblRelay).Last(); }},
        {"the table closed", [&] { D().tblRelay.Close(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.moveCursor();
        pumppanel::TEndRelayLogic intermediate(D());
        intermediate.Show();
        // Outside CloseRelay the same logic is an intermediate look at the shift and not its
        // closing.
        EXPECT_FALSE(intermediate.ClosingMode());
        EXPECT_EQ(intermediate.RelayOrder(), std::optional<std::int32_t>(42));
    }
    std::optional<std::int32_t> shown;
    windows_.closing = [&] {
        pumppanel::Opened(D().tblRelay).Last();
        pumppanel::TEndRelayLogic closing(D());
        closing.Show();
        // The number is copied out because the window's logic ends with the lambda. Returning
        // false leaves the shift unclosed, which is enough here.
        shown = closing.RelayOrder();
        return false;
    };
    D().CloseRelay();
    EXPECT_EQ(shown, std::optional<std::int32_t>(42)) << "the closing window's number";
}

TEST_F(WholeShift, RefusedSaveKeepsTheShiftClosing)
{
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {false}).Ok(CrewPosition(1, 2)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    // Counts how often the window is opened: a refused save must end CloseRelay and not bring the
    // window up again.
    int shows = 0;
    windows_.closing = [&] {
        pumppanel::TEndRelayLogic closing(D());
        closing.Show();
        ++shows;
        // The wrong value is in the second tank, so the error has to name row 1, counted from 0,
        // and the field it belongs to.
        closing.Tanks()[1].remainder = -1;
        const bool saved = closing.Save();
        EXPECT_EQ(closing.LastError()->message, "Неправильное значение фактического остатка.");
        EXPECT_EQ(closing.LastError()->row, 1);
        EXPECT_EQ(closing.LastError()->field, "FinalRemainder");
        // Save has returned false, and passing that on is what keeps the shift open.
        return saved;
    };
    D().CloseRelay();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen) << "the shift goes on";
}

TEST_F(WholeShift, OpeningRefusesACrewWithoutFirstOperatorAndMissingDensity)
{
    // The third crew loses its first operator but keeps a second, so it can still be found by
    // CrewPosition(0, 5) and is refused for the missing one alone.
    db_->Exec("UPDATE relcomp SET FirstOp = 0, SecondOp = 5 WHERE rowid = 3");
    core::EnableProgOpt(0x30800000);  // density and mass required
    windows_.opening = [&] {
        pumppanel::TNewRelayLogic opening(D(), {false});
        EXPECT_EQ(opening.Ok(CrewPosition(0, 5))->message, "Не выбран состав смены.");
        // With a proper crew the opening gets as far as the tank figures. The temperature is the
        // first one found missing there, in the first tank.
        const pumppanel::TEntryCheck density = opening.Ok(CrewPosition(1, 2));
        EXPECT_EQ(density->message, "Не введена температура");
        EXPECT_EQ(density->field, "InitialTemperature");
        EXPECT_EQ(density->row, 0);
        EXPECT_TRUE(opening.MayCancel()) << "no inventory: closes at once";
        return false;
    };
    D().OpenRelay();
    // A window that returns false leaves the station with no open shift.
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
}

}  // namespace

namespace {

// Answers the questions of a counter correction without an operator. An empty kind stands for
// closing the question, and going over the limit is allowed each time.
struct KindAnswer : pumppanel::ICorrectionQuestions {
    std::optional<pumppanel::TCorrectionKind> kind = pumppanel::TCorrectionKind::Realization;
    std::optional<pumppanel::TCorrectionKind> AskKind(bool) override { return kind; }
    bool AllowOverLimit(double) override { return true; }
};

TEST_F(WholeShift, CounterCorrectionChecksTheCashOfAllPumpsBeforeBooking)
{
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {true}).Ok(CrewPosition(1, 2)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    // 20 l on each of two pumps at a token price: corrections back stay
    // above the shift's starting counters (no wrap) while their cost at the
    // pump price is a large part of the drawer.
    Sell(1, 20000, 1.0);
    Sell(2, 20000, 1.0);
    // The number of output rows and both counters are noted first, since a refusal must leave the
    // database and the loaded pumps alike untouched.
    const std::string outputBefore = rtl::VarToStr(Value("SELECT count(*) FROM output"));
    const double counter1 = D().Forecourt().pumps.Find(1)->GetCounter();
    const double counter2 = D().Forecourt().pumps.Find(2)->GetCounter();

    pumppanel::TCounterCorrection correction(D(), {true, true, false, false});
    correction.Load();
    EXPECT_EQ(correction.Caption(), "Счетчики ТРК");
    ASSERT_GE(correction.Rows().size(), 2u);
    // Rows are found by pump number, so the test does not depend on their order in the grid.
    auto row = [&](std::int32_t pumpNo) -> pumppanel::TCounterRow& {
        for (auto& r : correction.Rows())
            if (r.pumpNo == pumpNo)
                return r;
        throw std::runtime_error("no pump");
    };
    // Each of the two returns alone is covered by the drawer (0.6 of it);
    // both are not.
    const double drawer = D().GetCashInDrawer().ToDouble();
    // Litres worth 0.6 of the drawer at the pump's price, rounded to the millilitre: a drawer of
    // 300 and a price of 50 would give 180 / 50 = 3.6 l. Two such returns cost 1.2 drawers, more
    // than there is.
    const double back1 = std::round(0.6 * drawer / row(1).price.ToDouble() * 1000) / 1000;
    const double back2 = std::round(0.6 * drawer / row(2).price.ToDouble() * 1000) / 1000;
    row(1).counter = counter1 - back1;
    row(2).counter = counter2 - back2;
    KindAnswer answer;
    const pumppanel::TEntryCheck refused = correction.Ok(answer);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "Провести коррекцию счетчика ТРК не удалось ввиду недостатка денег в кассе.");
    // The money is checked for all the pumps together before the first one is booked. A check pump
    // by pump would have let the first return through.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT count(*) FROM output")), outputBefore) << "nothing booked";
    EXPECT_EQ(D().Forecourt().pumps.Find(1)->GetCounter(), counter1);
    EXPECT_EQ(D().Forecourt().pumps.Find(2)->GetCounter(), counter2);

    // One of them alone goes through as a sale correction.
    row(2).counter = counter2;
    // Pump 2 is back at its counter and has nothing to correct, so the one return left is covered
    // by the drawer. Its volume shows up as a negative change for the shift.
    EXPECT_FALSE(correction.Ok(answer));
    EXPECT_NEAR(D().Forecourt().pumps.Find(1)->GetCounter(), counter1 - back1, 1e-9);
    EXPECT_NEAR(Num("SELECT CumulativeCounterChange FROM pumpstat WHERE PumpNo = 1"), -back1, 1e-9);
    EXPECT_EQ(D().Forecourt().pumps.Find(2)->GetCounter(), counter2);

    // Closing the kind question cancels the command.
    pumppanel::TCounterCorrection again(D(), {true, true, false, false});
    again.Load();
    // A changed counter is needed, or there would be nothing to ask the kind of correction for.
    again.Rows()[0].counter += 1;
    answer.kind.reset();
    const pumppanel::TEntryCheck cancelled = again.Ok(answer);
    ASSERT_TRUE(cancelled);
    // Cancelling also returns an error, so the caller knows that nothing was booked, but its text
    // is empty because the operator needs no message.
    EXPECT_EQ(cancelled->message, "");
}

TEST_F(WholeShift, ACounterCorrectionWhoseBookingFailsLeavesEveryPumpAsItWas)
{
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {true}).Ok(CrewPosition(1, 2)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    Sell(1, 20000, 1.0);
    Sell(2, 20000, 1.0);
    pumppanel::TCounterCorrection correction(D(), {true, true, false, false});
    correction.Load();
    ASSERT_GE(correction.Rows().size(), 2u);
    // One litre more on the first two pumps: two sale corrections, the
    // second of which the database refuses inside the booking transaction.
    struct TBefore {
        std::int32_t pumpNo;
        double counter, change;
    };
    std::vector<TBefore> before;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int32_t pumpNo = correction.Rows()[i].pumpNo;
        // The column may still be NULL before the first correction; coalesce makes it 0 so that it
        // can be compared as a number.
        before.push_back({pumpNo, D().Forecourt().pumps.Find(pumpNo)->GetCounter(),
                          Num("SELECT coalesce(CumulativeCounterChange, 0) FROM pumpstat WHERE PumpNo = " +
                              std::to_string(pumpNo))});
        correction.Rows()[i].counter = before.back().counter + 1;
    }
    const std::string outputBefore = rtl::VarToStr(Value("SELECT count(*) FROM output"));
    // The trigger refuses only the second pump's row, so the first insert has already succeeded.
    // ABORT in SQLite undoes the failing statement and not the earlier ones of the transaction, so
    // only a rollback can bring the count back.
    db_->Exec("CREATE TRIGGER refuse_booking BEFORE INSERT ON output WHEN NEW.PumpNo = " +
              std::to_string(before[1].pumpNo) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    KindAnswer answer;
    // Emptied so that the last box found below comes from this correction and not from the
    // opening.
    boxes_.shown.clear();
    const pumppanel::TEntryCheck refused = correction.Ok(answer);
    ASSERT_TRUE(refused) << "a refused booking is not a success";
    EXPECT_EQ(refused->row, 1) << "the row whose pump could not be booked";
    ASSERT_FALSE(boxes_.shown.empty());
    EXPECT_NE(boxes_.shown.back().find("disk full"), std::string::npos) << "the database's error was shown";
    EXPECT_EQ(rtl::VarToStr(Value("SELECT count(*) FROM output")), outputBefore) << "the first booking rolled back";
    for (const TBefore& b : before) {
        SCOPED_TRACE("pump " + std::to_string(b.pumpNo));
        // Rolling back the database is not enough: the counter of the loaded pump is also checked,
        // because the first pump was booked before the failure.
        EXPECT_NEAR(D().Forecourt().pumps.Find(b.pumpNo)->GetCounter(), b.counter, 1e-9);
        EXPECT_NEAR(Num("SELECT coalesce(CumulativeCounterChange, 0) FROM pumpstat WHERE PumpNo = " +
                        std::to_string(b.pumpNo)),
                    b.change, 1e-9);
    }
    // With the database writing again the same correction books both.
    db_->Exec("DROP TRIGGER refuse_booking");
    pumppanel::TCounterCorrection again(D(), {true, true, false, false});
    again.Load();
    // The same target counters as in the refused attempt. They are right only because that attempt
    // moved nothing, and each pump ends one litre above its first counter.
    for (std::size_t i = 0; i < 2; ++i) again.Rows()[i].counter = before[i].counter + 1;
    EXPECT_FALSE(again.Ok(answer));
    for (const TBefore& b : before)
        EXPECT_NEAR(D().Forecourt().pumps.Find(b.pumpNo)->GetCounter(), b.counter + 1, 1e-9) << b.pumpNo;
}

TEST_F(WholeShift, AnInventoryWhoseWriteFailsLeavesEveryTankAsItWas)
{
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {true}).Ok(CrewPosition(1, 2)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    // Gives the inventory's columns as one line of text for each tank, ordered by number, so that
    // snapshots taken at different moments can be compared whole.
    auto figures = [&] {
        std::vector<std::string> out;
        for (const auto& r : db_->Query("SELECT TankNo, InventarizedVolume, InventarizedWeight, InitialBookDensity "
                                        "FROM tankstat ORDER BY TankNo")
                                 .Rows) {
            std::string line;
            for (const auto& v : r) line += rtl::VarToStr(v) + ";";
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> stored = figures();
    pumppanel::TTankInventory inventory(D());
    inventory.Load();
    ASSERT_EQ(inventory.Rows().size(), 3u);
    // Every tank gets a new book value, so the first two have something to lose when the third is
    // refused.
    for (auto& r : inventory.Rows()) r.bookRemainder = r.realRemainder + 5;
    // The last tank's row is refused by the database after the others were written.
    db_->Exec("CREATE TRIGGER refuse_inventory BEFORE UPDATE ON tankstat WHEN NEW.TankNo = " +
              std::to_string(inventory.Rows()[2].tankNo) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // A database error leaves Run as an exception, unlike the counter correction, which shows it
    // in a box and returns an error.
    EXPECT_ANY_THROW(inventory.Run());
    EXPECT_EQ(figures(), stored) << "no tank changed";
    // A second inventory reads the table anew. Its old book values must match those of the first,
    // which shows that the failed run left no changed figures in the loaded table either.
    pumppanel::TTankInventory reread(D());
    reread.Load();
    for (std::size_t i = 0; i < reread.Rows().size(); ++i)
        EXPECT_NEAR(reread.Rows()[i].oldBookRemainder, inventory.Rows()[i].oldBookRemainder, 1e-9)
            << "the table read again holds the old figures, row " << i;
    db_->Exec("DROP TRIGGER refuse_inventory");
    for (auto& r : reread.Rows()) r.bookRemainder = r.realRemainder + 5;
    EXPECT_TRUE(reread.Run()) << "the same inventory goes through once the database writes";
    EXPECT_NE(figures(), stored);
}

TEST_F(WholeShift, InventoryRules)
{
    std::vector<std::string> log;
    // The inventories run inside the opening, one after another, on the same tables. Their
    // combined result is read from the database after OpenRelay.
    windows_.opening = [&] {
        pumppanel::TTankInventory first(D());
        first.Load();
        EXPECT_EQ(first.Rows().size(), 3u);
        first.SetBookFromActual();
        for (const auto& r : first.Rows()) {
            EXPECT_FALSE(r.Diff()) << "book equal to the actual: no difference";
            EXPECT_FALSE(r.WeightDiff());
        }
        // Only the second tank differs now, by 7 above the actual remainder, and that is the
        // volume stored for it.
        first.Rows()[1].bookRemainder = first.Rows()[1].realRemainder + 7;
        EXPECT_TRUE(first.Run());
        // A second inventory starts from the book values the first made.
        pumppanel::TTankInventory second(D());
        second.Load();
        EXPECT_NEAR(second.Rows()[1].oldBookRemainder, first.Rows()[1].realRemainder + 7, 1e-9);
        // Declining the question writes nothing.
        second.Rows()[1].bookRemainder = 1;
        boxes_.answers = {kNo};
        // The answer no makes Run return false. The book value of 1 is dropped and the 7 from the
        // first inventory is still there at the end.
        EXPECT_FALSE(second.Run());
        // A tank that went from tankstat is refused before any row is written.
        pumppanel::TTankInventory third(D());
        third.Load();
        third.Rows()[0].bookRemainder = 5;
        // No tank 99 exists in tankstat. The error comes from the last row, yet the 5 entered in
        // the first must not be written, so all the rows are checked before any write.
        third.Rows()[2].tankNo = 99;
        EXPECT_FALSE(third.Run());
        EXPECT_EQ(third.LastError()->row, 2);
        log.push_back("done");
        return true;
    };
    D().OpenRelay();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Num("SELECT InventarizedVolume FROM tankstat WHERE TankNo = 1"), 0.0) << "third run wrote nothing";
    EXPECT_EQ(Num("SELECT InventarizedVolume FROM tankstat WHERE TankNo = 2"), 7.0);

    // With the book volume from the mass, a density of 0 leaves it empty.
    core::EnableProgOpt(0x40004000);
    pumppanel::TTankInventory byMass(D());
    byMass.Load();
    EXPECT_FALSE(byMass.BookVolumeEditable());
    // The volume is the mass divided by the density, which has no result at 0, so the field is
    // left empty. At 0.8 a mass of 100 gives 100 / 0.8 = 125.
    byMass.Rows()[0].density = 0;
    byMass.SetBookRemainderWeight(0, 100);
    EXPECT_FALSE(byMass.Rows()[0].bookRemainder);
    byMass.Rows()[0].density = 0.8;
    byMass.SetBookRemainderWeight(0, 100);
    EXPECT_NEAR(*byMass.Rows()[0].bookRemainder, 125, 1e-9);
}

}  // namespace

namespace {

// The station's pylon row (workstation 0); the demo station has no device
// table.
// The pylon's strings in the main workstation's devices row.
void AddPylonRow(db::TSqliteDeskConnection& db, const std::string& structure, const std::string& settings)
{
    // The structure and the settings are kept in two columns of the same row. The update changes
    // that row and does not add one, so the workstation must have it already.
    db.Exec("UPDATE Devices SET StellaParams = ?, StellaCtlParams1 = ? WHERE WSID = 0",
            {Variant(structure), Variant(settings)});
}

TEST_F(WholeShift, PylonPanelDrivesTheThread)
{
    // The code of a real product goes into the display's f key, so that the panel can find a price
    // for it.
    const std::int32_t code = D().Forecourt().products.Items().at(0)->GetProductCode();
    AddPylonRow(*db_, "u1:1;a1:1;t1:1;u2:2;a2:2;t2:2;f2:" + std::to_string(code), "ht2:1");
    // A second workstation's row is added because WriteAll has to store the settings on every row;
    // the check below reads this one.
    db_->Exec("INSERT INTO Devices (WSID) VALUES (1)");
    pumppanel::testing::TScriptedStellaThread thread;
    {
        pumppanel::TStellaPanel none(D(), nullptr);
        none.Load();
        EXPECT_FALSE(none.CommandsEnabled()) << "without a pylon thread every command is disabled";
    }
    // Events reach the panel through the pointer it gives the thread with SetPanel. The scripted
    // thread does nothing by itself: the test sends each answer and ends each request with Finish.
    pumppanel::TStellaPanel panel(D(), &thread);
    EXPECT_TRUE(pumppanel::IsStellaControlPanelOpen());
    panel.Load();
    ASSERT_EQ(panel.Units().size(), 2u);
    const std::int64_t price = D().Forecourt().products.Items().at(0)->GetPrice().Raw();
    EXPECT_EQ(panel.Units()[1].fuelPrice, price);

    // Read: every unit queued, the grid locked until the request ends.
    ASSERT_TRUE(panel.Read());
    // The scripted thread stays pending until Finish, and for that time the panel is locked,
    // cannot be closed and takes no second request.
    EXPECT_EQ(panel.StateLabel(), "ИДЕТ ОБМЕН");
    EXPECT_TRUE(panel.GridReadOnly());
    EXPECT_FALSE(panel.CanClose());
    EXPECT_FALSE(panel.Read()) << "one request at a time";
    // The answers come in another order than the units, so they must be matched by address:
    // address 2 is the second row.
    thread.Queried(2, "", 35, 80, 1);
    thread.Queried(1, "нет ответа", 0, 0, 2);
    thread.Queried(99, "", 0, 0, 1);  // unknown address: ignored
    // Abort only asks the thread to stop. The request remains pending until Finish, and that is
    // why a second Abort is refused.
    EXPECT_TRUE(panel.Abort());
    EXPECT_FALSE(panel.Abort()) << "asked once";
    thread.Finish();
    EXPECT_EQ(panel.Units()[1].pdm, 35);
    EXPECT_EQ(panel.Units()[1].brightness, 80);
    EXPECT_EQ(pumppanel::StellaStateName(panel.Units()[1].state), "OK");
    EXPECT_EQ(panel.Units()[0].errorMsg, "нет ответа");
    EXPECT_EQ(panel.StateLabel(), "Свободно");
    EXPECT_TRUE(panel.CanClose());

    // Write all: the settings stored on every row first, then the entries.
    panel.Units()[1].hideType = 2;
    EXPECT_FALSE(panel.WriteAll());
    // The 35 is the mode that the query brought, the 2 was set by hand just above. The clock has
    // neither value and adds no key.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT StellaCtlParams1 FROM Devices WHERE WSID = 1")), "bc2:35;ht2:2");
    ASSERT_EQ(thread.posted.size(), 2u);
    // This refers to an element of the thread's vector, so it is read before the next request is
    // posted; a push_back may move the elements.
    const devices::TStellaRequest& write = thread.posted.back();
    EXPECT_EQ(write.kind, 3);
    ASSERT_EQ(write.entries.size(), 1u) << "the clock has no entry";
    EXPECT_EQ(write.prices, (std::vector<rtl::Currency>{rtl::Currency::FromRaw(price)}));
    thread.Updated(2, "", 0);
    thread.Finish();
    // The unit's last event had status 0 and no result came before the request ended, so the panel
    // turns its state into interrupted.
    EXPECT_EQ(pumppanel::StellaStateName(panel.Units()[1].state), "Прервано") << "started, never done";

    // Prices: the displays with a fuel and a price.
    ASSERT_TRUE(panel.UpdatePrices());
    EXPECT_EQ(thread.posted.back().kind, 4);
    EXPECT_EQ(thread.posted.back().codes, (std::vector<std::int32_t>{code}));
    thread.Finish();
    // SetTime takes a row, and row 1 is the price display. The refusal posts nothing, so the call
    // for the clock in row 0 can follow at once.
    EXPECT_FALSE(panel.SetTime(1)) << "the current row is not a clock";
    EXPECT_TRUE(panel.SetTime(0));
    thread.Finish();

    // A settings string that does not fit the two columns is refused.
    for (int i = 0; i < 60; ++i)
        panel.Units().push_back(panel.Units()[1]);
    // Sixty more displays with a mode and a brightness add parts such as bc10:35;ht10:2; with 15
    // characters each, about 900 in all. The count of requests is noted to show that none goes out
    // once the strings cannot be stored.
    const std::size_t posted = thread.posted.size();
    EXPECT_EQ(panel.WriteAll()->message,
              "ОШИБКА ПРОГРАММЫ: В БД недостаточно место для хранения данных. Обратитесь к разработчикам!");
    EXPECT_EQ(thread.posted.size(), posted);
}

// The panel as the sign thread's panel; the test waits for the end of each
// request (the event, not a time).
class WaitingPylonPanel : public pumppanel::TStellaPanel {
public:
    using TStellaPanel::TStellaPanel;
    void RequestFinished() override
    {
        // The panel handles the end of the request first and the counter goes up after it, so a
        // test that wakes up finds the units already updated. The lock is taken later, so the
        // panel's own work does not run under it.
        TStellaPanel::RequestFinished();
        std::lock_guard<std::mutex> guard(lock_);
        ++finished_;
        done_.notify_all();
    }
    // Bounded only against a hung thread.
    bool WaitFinished(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        // The count is the total since the panel was created, so the test waits for 1, then 2,
        // then 3. As it is a counter, an end that comes before the wait is not missed.
        return done_.wait_for(guard, std::chrono::minutes(2), [&] { return finished_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    int finished_ = 0;
};

TEST_F(WholeShift, PylonPanelOnTheSignsLine)
{
    constexpr int kCom = 45;
    const std::int32_t code = D().Forecourt().products.Items().at(0)->GetProductCode();
    const std::string structure = "u1:1;a1:3;t1:2;f1:" + std::to_string(code) + ";u2:2;a2:4;t2:1";
    AddPylonRow(*db_, structure, "");
    devices::TPriceLineSimulator line;
    line.SetBrightness(1, 0x80);
    // The device path is set for kCom + 1 while the port is opened as kCom: the path table counts
    // from one more than OpenPort does.
    os::SetComPortDevicePath(kCom + 1, line.SlavePath());
    // Takes the mapping away on every way out, including an ASSERT that leaves the test early.
    struct Unmap {
        ~Unmap() { os::SetComPortDevicePath(kCom + 1, ""); }
    } unmap;
    devices::TStellaTiming timing;
    // The simulator answers without a real line, so the pauses between frames and retries are set
    // to 0.
    timing.paceMs = 0;
    timing.gapMs = 0;
    timing.retryPauseMs = 0;
    devices::TStellaThread sign(std::make_unique<core::TComPort>(), structure, "", timing);
    // Each event runs at once on the thread that raises it, and no message loop is needed. That is
    // why WaitingPylonPanel guards its counter with a mutex.
    sign.SetEventRunner([](const std::function<void()>& event) { event(); });
    sign.OpenPort(kCom);
    // Declared after the sign thread, so it is destroyed before the thread it points to.
    WaitingPylonPanel panel(D(), &sign);
    panel.Load();
    ASSERT_EQ(panel.Units().size(), 2u);

    // Read: each unit asked its brightness; the answer (mode 1, 0x80) shown.
    ASSERT_TRUE(panel.Read());
    ASSERT_TRUE(panel.WaitFinished(1));
    EXPECT_TRUE(panel.CommandsEnabled()) << "not pending once the panel hears the end";
    for (const pumppanel::TStellaUnit& u : panel.Units()) {
        EXPECT_EQ(pumppanel::StellaStateName(u.state), "OK") << u.errorMsg;
        EXPECT_EQ(u.pdm, 1);
        // The line reports a brightness of 0x80, which is 128, half of a byte's range, and the
        // panel shows it as 50 percent.
        EXPECT_EQ(u.brightness, 50);
    }
    auto frames = line.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].address, 3);
    EXPECT_EQ(frames[1].address, 4);
    EXPECT_EQ(frames[1].data, (std::vector<std::uint8_t>{devices::kStellaBrightnessQuery}));

    // Prices: the price unit gets the forecourt's price.
    line.Clear();
    ASSERT_TRUE(panel.UpdatePrices());
    ASSERT_TRUE(panel.WaitFinished(2));
    const std::string text = devices::StellaPriceText(D().Forecourt().products.Items().at(0)->GetPrice(),
                                                      core::ucy::CurrencyDecimals());
    std::vector<std::uint8_t> price{0x00};
    price.insert(price.end(), text.begin(), text.end());
    frames = line.Frames();
    // The clock has no fuel and no price, so only the unit at address 3 is sent a frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].address, 3);
    EXPECT_EQ(frames[0].command, devices::kStellaShowPrice);
    // The price travels as the text StellaPriceText makes, with one zero byte in front of it.
    EXPECT_EQ(frames[0].data, price);
    EXPECT_EQ(pumppanel::StellaStateName(panel.Units()[0].state), "OK");

    // Write: the display mode and the brightness go to the unit, in place of
    // its price.
    line.Clear();
    // With display mode 1 the unit shows dashes instead of its price, and the 7 goes out in a
    // brightness frame ahead of the text.
    panel.Units()[0].hideType = 1;
    panel.Units()[0].pdm = 7;
    EXPECT_FALSE(panel.Write(0));
    ASSERT_TRUE(panel.WaitFinished(3));
    frames = line.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, devices::kStellaBrightness);
    EXPECT_EQ(frames[0].data, (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(frames[1].data, (std::vector<std::uint8_t>{0x00, '-', '-', ' ', '-', '-'}));
    EXPECT_EQ(pumppanel::StellaStateName(panel.Units()[0].state), "OK");
    // The 1 for the second unit is the mode its query brought earlier. Writing a single row still
    // stores the settings of all the units.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT StellaCtlParams1 FROM Devices WHERE WSID = 0")), "bc1:7;ht1:1;bc2:1");
}

TEST_F(WholeShift, StartFiguresEnteredInTheOpening)
{
    // The calibration gives 10 volume units per millimetre throughout. Level 1800 makes 18000,
    // water at 100 makes 1000, and the remainder saved below is 17000.
    D().Forecourt().tanks.Find(1)->SetGradTable({{0, 0.0}, {1000, 10000.0}, {3000, 30000.0}});
    const double stored = Num("SELECT InitialRemainder FROM tankstat WHERE TankNo = 1");
    windows_.opening = [&] {
        pumppanel::TTankMeasuring measuring(D());
        measuring.Load();
        EXPECT_EQ(measuring.Rows().size(), 3u);
        pumppanel::TStartTankFigures& first = measuring.Rows()[0];
        EXPECT_TRUE(first.calibrated);
        // A copy, because first refers to the row itself and its level is changed on the next
        // line.
        const std::optional<double> storedLevel = first.level;
        first.level = 1800;
        // Water above the product level, 1900 against 1800, cannot be right. The error names the
        // water field of row 0 and no row is written.
        first.water = 1900;
        measuring.Rows()[1].temperature = 25;
        const pumppanel::TEntryCheck water = measuring.Save();
        EXPECT_TRUE(water && water->field == "InitialWaterLevel" && water->row == 0);
        EXPECT_EQ(pumppanel::FloatField(D().tblTankStat, "InitialLevel"), storedLevel) << "a refusal writes no row";
        first.water = 100;
        // The first row is right now and the second is not. The limit lies between 79.9, which
        // passes, and 80, which does not; a new measurement during the shift already refuses 61.
        measuring.Rows()[1].temperature = 80;
        const pumppanel::TEntryCheck hot = measuring.Save();
        EXPECT_TRUE(hot && hot->message == "Неправильное значение температуры" && hot->row == 1);
        measuring.Rows()[1].temperature = 79.9;
        EXPECT_FALSE(measuring.Save());
        EXPECT_DOUBLE_EQ(*measuring.Rows()[0].remainder, 17000) << "from the levels through the calibration";
        // Save leaves the figures in the loaded table. They reach the database with the opening's
        // Ok, so an opening that is given up changes nothing stored.
        EXPECT_EQ(Num("SELECT InitialRemainder FROM tankstat WHERE TankNo = 1"), stored)
            << "nothing reaches the database before the opening commits";
        return !pumppanel::TNewRelayLogic(D(), {false}).Ok(CrewPosition(1, 0));
    };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    EXPECT_EQ(Num("SELECT InitialRemainder FROM tankstat WHERE TankNo = 1"), 17000.0);
    EXPECT_EQ(Num("SELECT InitialLevel FROM tankstat WHERE TankNo = 1"), 1800.0);
    EXPECT_EQ(Num("SELECT InitialTemperature FROM tankstat WHERE TankNo = 2"), 79.9);
    EXPECT_EQ(Num("SELECT Remainder FROM TankMeasurements WHERE TankNo = 1"), 17000.0)
        << "the opening's measurement rows take the entered figures";
}

TEST_F(WholeShift, InventoryPasswordIsAskedOnlyWhenSetAndNotInAdministratorMode)
{
    EXPECT_FALSE(pumppanel::TNewRelayLogic(D(), {false}).InventoryPasswordHash()) << "nothing stored";
    // The hash is handed out only when the operator has to be asked. NULL and a text of blanks
    // both count as no password, and administrator mode skips the question even when one is
    // stored.
    struct Case {
        const char* name;
        const char* stored;  // nullptr: NULL
        bool admin;
        bool asked;
    } cases[] = {
        {"NoPassword", nullptr, false, false},
        {"BlankPassword", "  ", false, false},
        {"Operator", "$1$0011223344556677$ABC", false, true},
        {"Administrator", "$1$0011223344556677$ABC", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer in the table is written as SQL NULL, which is a different case from the
        // text of two blanks.
        db_->Exec("UPDATE afscfg SET InvPwHash = ?", {c.stored ? Variant(std::string(c.stored)) : Variant::Null()});
        const auto hash = pumppanel::TNewRelayLogic(D(), {c.admin}).InventoryPasswordHash();
        EXPECT_EQ(hash.has_value(), c.asked);
        if (hash) {
            EXPECT_EQ(*hash, c.stored);
        }
    }
}

TEST_F(WholeShift, ClosingWindowCashButtonsAndReport)
{
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {false}).Ok(CrewPosition(1, 0)); };
    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    Sell(1, 2000, 50.0);
    // The limits are 500 up and 300 down, the second stored as a negative number. They reach the
    // receipt as raw amounts without a sign, 5000000 and 3000000, at 10000 to the unit.
    db_->Exec("UPDATE afscfg SET MaxEcrCorrection = 500, MaxNegativeEcrCorrection = -300");
    const std::int64_t drawer = core::utils::CurrToUnits(D().GetCashInDrawer());
    // In hundredths, so 1234 is 12.34, and as a raw amount the difference appears as 123400 in the
    // receipt.
    ecr_.cashSum = drawer - 1234;  // the register holds 12.34 less
    pumppanel::TEndRelayLogic closing(D());
    closing.Show();
    EXPECT_TRUE(closing.Cash().correctionButton);
    EXPECT_TRUE(closing.Correct());
    ASSERT_EQ(windows_.freeReceipts.size(), 1u);
    EXPECT_EQ(windows_.freeReceipts[0], "123400 0 5000000 3000000") << "the difference within the station's limits";
    EXPECT_NEAR(Num("SELECT EcrCorrection FROM Relay WHERE WSID = 0"), 12.34, 1e-9);

    D().Forecourt().site.adminMode = true;
    windows_.printFreeReceipt = true;
    EXPECT_TRUE(closing.Correct());
    // The second receipt starts from the 123400 already corrected. For the administrator both
    // limits are passed as -1, and his correction is not added to the stored sum.
    EXPECT_EQ(windows_.freeReceipts[1], "123400 123400 -1 -1") << "no limits for the administrator";
    EXPECT_NEAR(Num("SELECT EcrCorrection FROM Relay WHERE WSID = 0"), 12.34, 1e-9) << "nor counted";
    D().Forecourt().site.adminMode = false;
    windows_.printFreeReceipt = false;
    EXPECT_FALSE(closing.Correct()) << "the receipt was not printed";

    EXPECT_TRUE(closing.CashIncomeAvailable());
    core::EnableProgOpt(0x00080000);  // cash payments disabled
    EXPECT_FALSE(closing.CashIncomeAvailable());
    // The option is read at each call, so it is switched back before the collection is tried.
    core::DisableProgOpt(0x00080000);

    EXPECT_TRUE(closing.Collect());
    EXPECT_EQ(closing.Cash().drawerUnits, 0) << "the pane refreshed after the collection";

    // The report output is global, so it is set here for the test and taken away again at its end.
    // The test keeps its own pointer to read what was asked.
    auto output = std::make_shared<ReportOutput>();
    report::SetReportOutput(output);
    closing.Tanks()[0].remainder = -5;
    closing.Tanks()[0].level.reset();
    EXPECT_FALSE(closing.ViewReport());
    EXPECT_EQ(closing.LastError()->field, "FinalRemainder");
    EXPECT_TRUE(output->asked.empty()) << "no report over figures the check refused";
    // Showing the window again loads the tanks' figures anew, which drops the -5 and lets the same
    // check pass.
    closing.Show();
    EXPECT_TRUE(closing.ViewReport());
    EXPECT_TRUE(closing.PrintReport());
    EXPECT_EQ(output->asked, (std::vector<std::string>{"preview", "print"}));
    EXPECT_FALSE(closing.LastError());
    // No printer at the station: the operator reads why in the window, the
    // error does not run out of the window as a fault of the program.
    output->printerRefusal = "Принтер по умолчанию не задан";
    // Starts as true so that the false expected below can only come from PrintReport itself.
    bool printed = true;
    EXPECT_NO_THROW(printed = closing.PrintReport());
    EXPECT_FALSE(printed);
    ASSERT_TRUE(closing.LastError());
    EXPECT_EQ(closing.LastError()->message, "Принтер по умолчанию не задан");
    // An empty field means that the error belongs to no cell of the tank grid, unlike the refused
    // remainder above.
    EXPECT_TRUE(closing.LastError()->field.empty());
    output->printerRefusal.clear();
    EXPECT_TRUE(closing.PrintReport());
    EXPECT_FALSE(closing.LastError()) << "the refusal does not outlive the next print";
    report::SetReportOutput(nullptr);
}

TEST_F(WholeShift, InformationPaneRows)
{
    pumps::TPump* pump = D().Forecourt().pumps.Find(1);
    // The new price is stored before the shift starts, because the opening is the moment when it
    // becomes the current one.
    db_->Exec("UPDATE prodstat SET NewPrice = 61.1 WHERE ProductCode = ?", {pump->ProductCode()});
    windows_.opening = [&] { return !pumppanel::TNewRelayLogic(D(), {false}).Ok(CrewPosition(1, 0)); };
    D().OpenRelay();
    EXPECT_EQ(D().Forecourt().products.Find(pump->ProductCode())->GetPrice(), Currency::FromDouble(61.1))
        << "the price prepared for the next shift took effect at its opening";
    Sell(1, 4000, 50.0);
    pumppanel::TRelayInfo pane(D());
    pane.Load();
    ASSERT_EQ(pane.Rows().size(), D().Forecourt().products.Items().size());
    // The row is found by product code, so the order of the pane's rows does not matter.
    const auto row = std::find_if(pane.Rows().begin(), pane.Rows().end(),
                                  [&](const pumppanel::TRelayInfoRow& r) { return r.productCode == pump->ProductCode(); });
    ASSERT_NE(row, pane.Rows().end());
    EXPECT_DOUBLE_EQ(row->realization, 4.0);
    EXPECT_DOUBLE_EQ(row->totalRealization, 4.0);
    // The cost is the sum the sales were made for, 4 l at 50 = 200. The current price of 61.1
    // would have given 244.40.
    EXPECT_EQ(row->realizationCost, Currency::FromDouble(200));
    EXPECT_EQ(row->price, D().Forecourt().products.Find(pump->ProductCode())->GetPrice());
    EXPECT_DOUBLE_EQ(row->remainder, D().Forecourt().products.Find(pump->ProductCode())->ActualRemainder());
    Sell(1, 1000, 50.0);
    // The timer's refresh takes in the sale made after Load: 4 l and 1 l make 5.
    EXPECT_TRUE(pane.TimerRefresh());
    EXPECT_DOUBLE_EQ(pane.Rows()[static_cast<std::size_t>(row - pane.Rows().begin())].realization, 5.0);
    EXPECT_TRUE(pane.CashColumns());
    core::EnableProgOpt(0x00080000);
    EXPECT_FALSE(pane.CashColumns()) << "no prices or cash figures without cash payments";
}

}  // namespace
