/*
 * Takes a demo station in a fresh SQLite file through its shifts: opening, selling, closing,
 * reporting, exporting and logging. The fixture ShiftWork builds the station and connects the data
 * module to a scripted register, dialogs, clock and hooks, then loads the shift's state. Tests act
 * on the module and compare three things: the tables, the live model and what the doubles
 * recorded. The pump pollers run beside the test's thread, so the demo jobs wait in real time
 * while the shift's clock moves only when told to. Rules that need no station are tested without
 * the fixture.
 */
#include "station/data/shift_types.h"

#include <gtest/gtest.h>

#include "data/events/application_records.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/streams/zip.h"
#include "core/xml/xml_document.h"
#include "data/db/station_demo.h"
#include "data/events/event_record.h"
#include "data/events/pump_records.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/station/tanks/level_meter.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/data/tests/coupon_tables.h"
#include "platform/rtl/variant_convert.h"
#include "devices/pumps/fuel_reduction.h"
#include "station/data/register_alignment.h"
#include "station/data/station_log_view.h"
#include "station/data/shift_report_maker.h"
#include "station/data/station_data.h"

namespace {

using rtl::Currency;
using rtl::Variant;

// Every box is recorded; questions answer from the script (yes when empty).
class ShiftDialogBoxes : public core::IDialogService {
public:
    // Puts itself in place of the current dialog service for its own lifetime and the destructor
    // puts the earlier one back, so nested objects have to be destroyed in reverse order of
    // creation.
    ShiftDialogBoxes() : previous_(core::SetDialogService(this)) {}
    ~ShiftDialogBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        // Text and caption are kept in one string with a bar between them. That lets a test look
        // for the caption alone, as "|Предупреждение", or for the end of a message together with
        // its caption.
        shown.push_back(r.message + "|" + r.caption);
        if (answers.empty())
            return 1;
        // Scripted answers are used up in order, one per box, whether or not the box asks
        // anything. 1 is the yes the tests rely on and 2 the no. Once the script has run out each
        // box is answered 1.
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    // Searches the boxes since the last clearing of shown. A test that must not find an older box
    // empties the list first.
    bool Saw(const std::string& part) const
    {
        for (const std::string& s : shown)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> shown;
    std::deque<int> answers;

private:
    core::IDialogService* previous_;
};

// A register that records the shift operations it is asked for.
struct RecordingRegister : pumps::IFiscalRegister {
    bool present = true;
    bool clockKnown = true;
    rtl::TDateTime clock;
    std::int64_t cashSum = -1;
    std::int64_t zSum = -1;
    std::vector<std::string> calls;
    bool Present() override { return present; }
    // Only bits 0 and 3 are offered. Code under test that asks for another capability gets a no
    // and has to take its path without it.
    bool Capability(int bit) override { return bit == 0 || bit == 3; }
    bool ReadClock(rtl::TDateTime& at) override
    {
        at = clock;
        return clockKnown;
    }
    bool SetClock(rtl::TDateTime) override { return calls.push_back("SetClock"), true; }
    bool OpenShift() override { return calls.push_back("OpenShift"), true; }
    bool PrintZReport() override { return calls.push_back("PrintZReport"), true; }
    bool CashIn(Currency amount, const std::string&) override
    {
        // The amount is written as a plain number without trailing zeros, so 50.00 roubles is
        // recorded as "CashIn 50".
        return calls.push_back("CashIn " + rtl::VarToStr(Variant(amount.ToDouble()))), true;
    }
    bool CashOut(Currency amount, const std::string&) override
    {
        return calls.push_back("CashOut " + rtl::VarToStr(Variant(amount.ToDouble()))), true;
    }
    bool RequestSums(bool) override { return true; }
    std::int64_t CashSum() override { return cashSum; }
    std::int64_t ZReportSum() override { return zSum; }
    bool PrintNonFiscalDoc(const std::string& title, std::int32_t, const std::vector<std::string>&) override
    {
        return calls.push_back("Doc " + title), true;
    }
};

// Each window is answered from a field set beforehand. data must point to the module before the
// closing window can appear, because CloseShift reads the shift's state through it; the fixture
// sets it.
struct ScriptedDialogs : station::IShiftDialogs {
    bool confirmNew = true, confirmClose = true;
    std::optional<double> collect;  // the amount typed into the collection window
    // Without an amount the window counts as cancelled and the output arguments stay untouched.
    // With one it returns kind 1 and a fixed comment.
    bool Collection(Currency, Currency, Currency, int& kind, Currency& amount, std::string& comment) override
    {
        if (!collect)
            return false;
        kind = 1;
        amount = Currency::FromDouble(*collect);
        comment = "мешок 1";
        return true;
    }
    // The choices used here: 2 sets the computer's clock from the register, 3 has the register's
    // clock written, 4 changes neither. 4 is the default, so a test that does not care about
    // clocks is left alone.
    int clockChoice = 4;
    int clockQuestions = 0;
    // The shift's state at each showing of the closing window. The same window serves the report
    // of a running shift, so the state tells the two apart: kRelayClosing in a close, kRelayOpen
    // in a report.
    std::vector<std::uint8_t> stateAtClose;
    station::TData* data = nullptr;
    bool NewShift() override { return confirmNew; }
    bool CloseShift() override
    {
        stateAtClose.push_back(data->GetRelayState());
        return confirmClose;
    }
    int EcrClockChoice(const std::string&, bool) override { return ++clockQuestions, clockChoice; }
    // The wait messages the shift's long steps ran under, with the state
    // while they ran.
    std::vector<std::string> waited;
    // What the main thread serves inside the waits (a stop signal).
    std::function<void()> servedInWait;
    void WithWaitMessage(const std::string& text, const std::function<void()>& step) override
    {
        // The text is recorded before the step, so a step that throws still leaves its message.
        // servedInWait runs after the step, inside the same wait: whatever it changes is first
        // seen by the code that follows the wait.
        waited.push_back(text);
        step();
        if (servedInWait)
            servedInWait();
    }
};

struct FixedClock : station::IComputerClock {
    // 09:00 on 16 December 2026. A date is a number of days, so tests add 0.5 for twelve hours and
    // 1.0 for a day. Nothing moves it by itself: a shift opened and closed without a step starts
    // and ends at the same moment.
    rtl::TDateTime now = rtl::EncodeDate(2026, 12, 16) + 9.0 / 24;
    rtl::TDateTime Now() override { return now; }
    void Set(rtl::TDateTime local) override { now = local; }
};

// Records what the shift tells the rest of the program and fails on request. Hooks that are not
// overridden keep the empty behaviour of the base.
struct CountingHooks : station::TNoShiftHooks {
    std::vector<std::string> alarms;
    std::vector<std::string> reports;
    int stateChanges = 0;
    int depotOpenings = 0;
    bool depotFails = false;
    void DepotShiftOpening() override
    {
        // Counted before the possible throw, so a failed opening is in the count as well.
        ++depotOpenings;
        if (depotFails) throw rtl::Exception("очистка не удалась");
    }
    bool loadingStarted = false;
    void DepotShiftClosing() override
    {
        if (loadingStarted) throw rtl::Exception("Сначала закройте наряды, по которым начат налив");
    }
    void ShiftReportMade(const std::string& pageModel) override { reports.push_back(pageModel); }
    void AuditAlarm(const std::string& text) override { alarms.push_back(text); }
    void RelayStateChanged() override { ++stateChanges; }
    // The shift's start as the shop heard of the close, with the reports
    // made by then.
    std::vector<std::pair<double, std::size_t>> shopClosed;
    std::string shopFails;  // the shop's error, none when empty
    void ShopShiftClosed(rtl::TDateTime shiftStart) override
    {
        // Recorded before the possible throw: shopClosed shows that the shop was told even when
        // its step then fails. The second figure is the number of reports made by then, which
        // proves the order of report and shop.
        shopClosed.push_back({shiftStart.Value(), reports.size()});
        if (!shopFails.empty()) throw rtl::Exception(shopFails);
    }
    std::vector<station::TShiftNotice> notices;
    void PluginNotice(station::TShiftNotice notice) override { notices.push_back(notice); }
    // The shop's unfinished trade step of the last close, asked before an
    // opening; its error, none when empty.
    int shopOpenings = 0;
    std::string shopOpeningFails;
    void ShopShiftOpening() override
    {
        ++shopOpenings;
        if (!shopOpeningFails.empty()) throw rtl::Exception(shopOpeningFails);
    }
};

// A shift report module whose report fails as the trade database's did.
struct FailingReportMaker : station::IShiftReportMaker {
    // Throws instead of returning a report, with a text that the test expects to find again in the
    // box and in the log.
    std::unique_ptr<report::TPreparedReport> MakeShiftReport(station::TData&) override
    {
        throw rtl::Exception("conversion error from string \"0\".");
    }
};

// A closed shift number 3 on a station with three shifts a day, ready to be opened. The data
// module holds pointers to the register, dialogs, clock and hooks of this object, so they are
// declared before it and outlive it; a test that puts a local object in their place has to take it
// out before the object ends.
class ShiftWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the time zone so that the expected times do not depend on the machine; tzset makes
        // the changed variable take effect.
        setenv("TZ", "UTC0", 1);
        tzset();
        // The driver registry is process-wide. It is emptied first so that drivers left by another
        // test are not registered twice.
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("shift_work"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        db_->Exec("UPDATE afscfg SET RelayCount = 3");
        // Demo pumps that start at once.
        db_->Exec("UPDATE pumps SET DriverParams = 'sdly:100'");
        // The previous shift closed with its final tank figures.
        db_->Exec("UPDATE tankstat SET FinalRemainder = InitialRemainder, FinalLevel = InitialLevel");
        // Makes the shift to be opened predictable: 300 in the drawer is carried over, the 500 in
        // the safe is more than that and has to be cut, and number 3 of 3 has to wrap to 1.
        db_->Exec("UPDATE Relay SET RelayNumber = 3, MoneyInSafe = 500, FinalCashRemainder = 300, "
                  "StartTime = '2026-12-15 09:00:00.000', EndTime = '2026-12-15 21:00:00.000'");
        data_ = std::make_unique<station::TData>(*db_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        // Comes after the UPDATE statements above, because the configuration is read from the
        // tables here. A later change of a setting needs its own reading call, as with
        // ReadSettings or LoadCouponKinds.
        data_->LoadConfiguration(options);
        data_->Forecourt().services.fiscal = &ecr_;
        data_->ShiftServices().dialogs = &dialogs_;
        data_->ShiftServices().clock = &clock_;
        data_->ShiftServices().hooks = &hooks_;
        data_->ShiftServices().dataFolder = station_.StationFolder;
        dialogs_.data = data_.get();
        // The register starts with the computer's time, so openings ask nothing about the clock
        // unless a test sets them apart.
        ecr_.clock = clock_.now;
        pumps::ResumePumpPollers();
        // Comes last: it replays the stored sales and can raise the warning box and the audit
        // alarm, which have to reach the doubles installed above.
        data_->LoadRelayState();
    }
    void TearDown() override
    {
        // The module is destroyed first, then the pollers are told to end and waited for, and only
        // then are the drivers removed. The connection is a member declared before the module and
        // goes after it.
        data_.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        core::ResetProgramOptions();
    }
    station::TData& D() { return *data_; }
    // The first cell of the first row; a query without rows throws out_of_range and ends the test
    // rather than giving a made-up value.
    Variant Value(const std::string& sql) { return db_->Query(sql).Rows.at(0).at(0); }
    // A null is reported as a failure with the query's text and returned as -1, so it cannot pass
    // for a zero. Use IsNull where a null is expected.
    double Num(const std::string& sql)
    {
        const Variant v = Value(sql);
        if (v.IsNull()) {
            ADD_FAILURE() << "null: " << sql;
            return -1;
        }
        return rtl::VarToDouble(v);
    }
    bool IsNull(const std::string& sql) { return Value(sql).IsNull(); }
    // The shift tables as text, to compare before and after.
    std::string Snapshot()
    {
        // Each row becomes one line, headed by its table and ordered by its first three columns,
        // so two snapshots are equal when the six tables hold the same rows. Nulls are spelled out
        // and so differ from empty strings.
        std::string out;
        for (const char* t : {"Relay", "pumpstat", "tankstat", "output", "prodstat", "TankMeasurements"}) {
            const db::TDeskRows rows = db_->Query(std::string("SELECT * FROM ") + t + " ORDER BY 1, 2, 3");
            for (const auto& row : rows.Rows) {
                out += t;
                for (const Variant& v : row)
                    out += "|" + (v.IsNull() ? std::string("null") : rtl::VarToStr(v));
                out += "\n";
            }
        }
        return out;
    }
    // A cash sale on a pump as the job writes it: the row, then the totals.
    void Sell(std::int32_t pumpNo, std::int32_t ml, double price, bool outsideShift = false)
    {
        // Volumes go in as millilitres: 5000 at 50.0 gives 5 litres and an amount of 250. The row
        // reaches only the journal and the sale record the running totals, so both are needed for
        // a sale that the tables and the model agree on. The tank and product come from the pump,
        // which must exist.
        pumps::TPump* pump = D().Forecourt().pumps.Find(pumpNo);
        pumps::TOutputRow row;
        row.pumpNo = pumpNo;
        row.tankNo = pump->TankNo();
        row.productCode = pump->ProductCode();
        row.ml = ml;
        row.price = Currency::FromDouble(price);
        row.amount = Currency::FromDouble(price * ml / 1000.0);
        row.outsideShift = outsideShift;
        D().WriteOutputRow(row);
        pumps::TSaleRecord sale;
        sale.volume = ml / 1000.0;
        sale.amount = row.amount.ToDouble();
        sale.fullPrice = price;
        pump->RegisterSale(sale, D().Wsid());
    }

    // Members are built from the top down and destroyed from the bottom up. The dispatcher and the
    // dialog boxes come first, so they are in place before the station is built and stay until the
    // module is gone.
    rtl::testing::ScopedDispatcher dispatcher_;
    ShiftDialogBoxes boxes_;
    RecordingRegister ecr_;
    ScriptedDialogs dialogs_;
    FixedClock clock_;
    CountingHooks hooks_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<station::TData> data_;
};

// The main path twice over. The first shift's closing figures are checked in the tables, the
// model, the hooks and the report, and the second opening shows which of them become starting
// figures and which are cleared.
TEST_F(ShiftWork, OpenSellCloseAndOpenAgainRollsTheFiguresForward)
{
    ASSERT_EQ(D().GetRelayState(), station::kRelayClosed);
    D().OpenRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT RelayID FROM Relay WHERE WSID = 0")), 2);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT RelayNumber FROM Relay WHERE WSID = 0")), 1) << "shift 3 of 3 is followed by 1";
    EXPECT_EQ(Num("SELECT InitialCashRemainder FROM Relay WHERE WSID = 0"), 300.0);
    EXPECT_EQ(Num("SELECT MoneyInSafe FROM Relay WHERE WSID = 0"), 300.0) << "no more in the safe than in the drawer";
    EXPECT_EQ(D().OwnCash().startRemainder, Currency::FromDouble(300));
    EXPECT_TRUE(D().Forecourt().site.shiftOpen);
    EXPECT_EQ(ecr_.calls, (std::vector<std::string>{"OpenShift"}));

    Sell(1, 5000, 50.0);
    Sell(2, 2000, 60.0);
    // 5 l at 50 and 2 l at 60 make 250 + 120 = 370; with the 300 carried over the drawer holds
    // 670.
    EXPECT_EQ(D().OwnCash().income, Currency::FromDouble(370));
    EXPECT_EQ(D().GetCashInDrawer(), Currency::FromDouble(670));

    D().CloseRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    // The closing window opens when the state has already changed to closing, before the shift is
    // marked closed.
    EXPECT_EQ(dialogs_.stateAtClose, (std::vector<std::uint8_t>{station::kRelayClosing}));
    EXPECT_TRUE(IsNull("SELECT ZReportSum FROM Relay WHERE WSID = 0")) << "register without a Z report sum";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT InProgress FROM Relay WHERE WSID = 0")), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT Closing FROM Relay WHERE WSID = 0")), 0);
    EXPECT_EQ(Num("SELECT CashIncoming FROM Relay WHERE WSID = 0"), 370.0);
    // The counter began at 1000 and 5 litres were sold. The tank loses the same 5 litres, from
    // 20000 to 19995, and as nothing else was measured the expected remainder is equal to the
    // final one and the difference stays null.
    EXPECT_EQ(Num("SELECT FinalCounter FROM pumpstat WHERE PumpNo = 1"), 1005.0);
    EXPECT_EQ(Num("SELECT Realization FROM tankstat WHERE TankNo = 1"), 5.0);
    EXPECT_EQ(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 1"), 19995.0);
    EXPECT_EQ(Num("SELECT ExpectedFinalRemainder FROM tankstat WHERE TankNo = 1"), 19995.0);
    EXPECT_TRUE(IsNull("SELECT RemainderDiffirence FROM tankstat WHERE TankNo = 1"));
    EXPECT_NEAR(Num("SELECT FinalRemainderWeight FROM tankstat WHERE TankNo = 1"), 19995.0 * 0.755, 1e-6);
    EXPECT_EQ(Num("SELECT RealizationAmount FROM prodstat WHERE ProductCode = (SELECT ProductCode FROM tanks WHERE TankNo = 2)"), 2.0);
    // Two products sold, both for cash: one row for each product and payment type.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM realization")), 2);
    EXPECT_NE(std::find(ecr_.calls.begin(), ecr_.calls.end(), "PrintZReport"), ecr_.calls.end());

    // The shop hears of the close once, after the report, with the start
    // of the shift that closed.
    EXPECT_EQ(hooks_.shopClosed, (std::vector<std::pair<double, std::size_t>>{{clock_.now.Value(), 1}}));
    // The closed shift's report: the page model through the report layer.
    ASSERT_EQ(hooks_.reports.size(), 1u);
    const report::TPreparedReport pages = report::DecodePageModel(hooks_.reports[0]);
    ASSERT_FALSE(pages.pages.empty());
    std::string text;
    for (const std::string& t : pages.PageTexts(0))
        text += t + "\n";
    // The heading gives the number within the day's cycle and then, in brackets, the RelayID:
    // shift 1 with id 2.
    EXPECT_NE(text.find("Сменный отчет № 1 (2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Иванов И.П."), std::string::npos);
    EXPECT_NE(text.find("19995"), std::string::npos) << "tank 1's final remainder";
    EXPECT_NE(text.find("1005"), std::string::npos) << "pump 1's final counter";
    EXPECT_NE(text.find("Итого: 370"), std::string::npos) << "the sales of the shift";
    EXPECT_FALSE(pages.FindText("Наличных в кассе: 670", false).empty()) << text;

    clock_.now = clock_.now + 1.0;
    // Less in the safe than the 670 in the drawer this time, so the figure is carried over
    // unchanged. The first opening showed the other case, 500 cut down to 300.
    db_->Exec("UPDATE Relay SET MoneyInSafe = 100");
    D().OpenRelay();
    EXPECT_EQ(rtl::VarToInt(Value("SELECT RelayID FROM Relay WHERE WSID = 0")), 3);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT RelayNumber FROM Relay WHERE WSID = 0")), 2);
    EXPECT_EQ(Num("SELECT InitialCashRemainder FROM Relay WHERE WSID = 0"), 670.0);
    EXPECT_EQ(Num("SELECT MoneyInSafe FROM Relay WHERE WSID = 0"), 100.0);
    // Final figures turn into initial ones and the final columns are emptied, so that a null there
    // means the shift has not been closed yet.
    EXPECT_EQ(Num("SELECT InitialCounter FROM pumpstat WHERE PumpNo = 1"), 1005.0);
    EXPECT_TRUE(IsNull("SELECT FinalCounter FROM pumpstat WHERE PumpNo = 1"));
    EXPECT_EQ(Num("SELECT InitialRemainder FROM tankstat WHERE TankNo = 1"), 19995.0);
    EXPECT_TRUE(IsNull("SELECT FinalRemainder FROM tankstat WHERE TankNo = 1"));
    // The sales of the closed shift are deleted by the opening, and each of the three tanks gets
    // one measurement row with its old remainder.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM output")), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM TankMeasurements")), 3);
    EXPECT_EQ(Num("SELECT OldRemainder FROM TankMeasurements WHERE TankNo = 1"), 19995.0);
    // The model has to follow the tables: realization starts from zero and the tank keeps the
    // closing remainder.
    EXPECT_EQ(D().Forecourt().pumps.Find(1)->Realization, 0.0);
    EXPECT_EQ(D().Forecourt().tanks.Find(1)->Remainder, 19995.0);
    EXPECT_EQ(D().Shift().faultyRows, 0);
}

// The long steps of an intermediate report and of a close run under their
// wait messages, shown by the workstation's windows.
TEST_F(ShiftWork, TheReportAndTheCloseRefreshUnderTheirWaitMessages)
{
    D().OpenRelay();
    Sell(1, 5000, 50.0);
    D().ShowRelayReport();
    EXPECT_EQ(dialogs_.waited, (std::vector<std::string>{"Обновление статистических таблиц"}));
    EXPECT_EQ(dialogs_.stateAtClose, (std::vector<std::uint8_t>{station::kRelayOpen})) << "the report's window";
    D().CloseRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    // The list grows over both calls. The close adds only its own message and does not show the
    // statistics message a second time.
    EXPECT_EQ(dialogs_.waited,
              (std::vector<std::string>{"Обновление статистических таблиц", "Подготовка к закрытию смены"}));
}

TEST_F(ShiftWork, CancellingTheNewShiftLeavesEveryTableAsItWas)
{
    // The opening can be given up in two places: in the new-shift window, and at the question
    // after it, answered 2 for no. The second case goes further, so it also shows that what was
    // prepared by then is taken back.
    struct Case {
        const char* name;
        bool confirmNew;
        std::deque<int> boxAnswers;
    } cases[] = {
        {"new-shift window cancelled", false, {}},
        {"final question answered no", true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Snapshot();
        dialogs_.confirmNew = c.confirmNew;
        boxes_.answers = c.boxAnswers;
        D().OpenRelay();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
        // The opening must not leave the table in cached mode, where later edits would wait
        // unwritten; the pump's starting counter in the model has to be the old one too.
        EXPECT_FALSE(D().tblRelay.CachedUpdates());
        EXPECT_EQ(D().Forecourt().pumps.Find(1)->InitialCounter, 1000.0);
    }
}

// The shop's sales of the closed shift are emptied by the opening: while the
// last close's trade step cannot be finished the opening stops first.
TEST_F(ShiftWork, AnOpeningWaitsForTheLastClosesTradeStep)
{
    const std::string before = Snapshot();
    hooks_.shopOpeningFails = "нет соединения с торговой базой";
    // The shop is asked before anything is changed, which is why the snapshot, the state, the
    // count of state changes and the plug-ins' notices all have to be as before.
    EXPECT_ANY_THROW(D().OpenRelay());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    EXPECT_EQ(hooks_.stateChanges, 0) << "nothing began";
    EXPECT_TRUE(hooks_.notices.empty()) << "the plug-ins heard of no opening";
    hooks_.shopOpeningFails.clear();
    D().OpenRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    // Once for the refused opening and once for the one that went through.
    EXPECT_EQ(hooks_.shopOpenings, 2);
}

TEST_F(ShiftWork, AnErrorInTheCommitmentLeavesNoHalfShift)
{
    // The transfer log lies in the station's folder and is no part of the transaction, so it must
    // survive a failed opening.
    std::ofstream(station_.StationFolder + "ltrans.csv") << "1;2\n";
    // With the table renamed the opening fails on its way. The snapshot is taken after this,
    // though cashincom is not one of the tables in it, so the comparison covers the opening alone.
    db_->Exec("ALTER TABLE cashincom RENAME TO cashincom_away");
    const std::string before = Snapshot();
    EXPECT_ANY_THROW(D().OpenRelay());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    EXPECT_TRUE(std::filesystem::exists(station_.StationFolder + "ltrans.csv")) << "deleted only after the commit";

    db_->Exec("ALTER TABLE cashincom_away RENAME TO cashincom");
    D().OpenRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    EXPECT_FALSE(std::filesystem::exists(station_.StationFolder + "ltrans.csv"));
}

TEST_F(ShiftWork, OpeningTellsTheTradeDatabaseTheNewShiftOnlyOnceCommitted)
{
    std::vector<std::string> statements;
    // Statements meant for the trade database are caught here instead of being sent, so the test
    // can see whether and when one is issued.
    D().shopTrade.onFirebird = true;
    D().shopTrade.exec = [&](const std::string& sql) { statements.push_back(sql); };
    // A failed commitment tells nobody.
    db_->Exec("ALTER TABLE cashincom RENAME TO cashincom_away");
    EXPECT_ANY_THROW(D().OpenRelay());
    EXPECT_TRUE(statements.empty());
    db_->Exec("ALTER TABLE cashincom_away RENAME TO cashincom");

    D().OpenRelay();
    ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
    const std::string id = rtl::VarToStr(Value("SELECT RelayID FROM Relay WHERE WSID = 0"));
    // Exactly one statement, carrying the id of the shift that was just committed. The failed
    // attempt before it left none.
    EXPECT_EQ(statements, std::vector<std::string>{"UPDATE tradeConfig SET RELAY_ID = " + id});

    // A failing trade database does not stop the shift.
    D().CloseRelay();
    statements.clear();
    D().shopTrade.exec = [&](const std::string& sql) {
        // Recorded before the throw, so the count of 1 below shows that the statement was tried
        // and its failure did not stop the opening.
        statements.push_back(sql);
        throw rtl::Exception("нет соединения");
    };
    D().OpenRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    EXPECT_EQ(statements.size(), 1u);
}

// The closing record's money takes each figure of the cash state under its
// own name, as the record printer and the reports read it.
TEST_F(ShiftWork, TheClosingMoneyTakesEachFigureUnderItsName)
{
    // The amounts are all different, so a figure put under another's name would show. Card credits
    // count as takings too: 2000 + 30 = 2030. The final cash is 100 + 2030 + 4 - 500 - 60 = 1574.
    D().OpenRelay();
    // The station's total is used where there is one, the workstation's own cash otherwise, so
    // that the figures are put where FillRelayCashInfo reads them.
    station::TCashState& cash = D().StationCash() ? *D().StationCash() : D().OwnCash();
    cash.Clear();
    cash.startRemainder = Currency::FromDouble(100);
    cash.AddIncome(Currency::FromDouble(2000));
    cash.AddCardCredit(Currency::FromDouble(30));
    cash.AddOtherIncome(Currency::FromDouble(4));
    cash.AddToBank(Currency::FromDouble(500));
    cash.AddInternalCollection(Currency::FromDouble(60));
    const data::TShiftMoney m = D().FillRelayCashInfo().money;
    EXPECT_EQ(m.startRemainder, Currency::FromDouble(100));
    EXPECT_EQ(m.cardCredit, Currency::FromDouble(30));
    EXPECT_EQ(m.takings, Currency::FromDouble(2030)) << "the takings hold the card credits";
    EXPECT_EQ(m.deposits, Currency::FromDouble(4));
    EXPECT_EQ(m.toBank, Currency::FromDouble(500));
    EXPECT_EQ(m.internalCollection, Currency::FromDouble(60));
    EXPECT_EQ(m.finalCash, Currency::FromDouble(100 + 2030 + 4 - 500 - 60));
}

// While a shift report is being made another request is ignored, a close
// does not start (it would record no report), and the mark goes on every
// path, a failed report's too.
TEST_F(ShiftWork, ACloseNeverRecordsAnEmptyReportWhileAnotherRuns)
{
    D().OpenRelay();
    {
        // Holds the mark of a running report for as long as the object lives. Inside this block
        // the three requests meet a report that is already being made.
        const station::TData::TShiftReportRun running(D());
        // Without an image the request is simply dropped. With one the caller means to store the
        // result, so it gets an exception and an untouched stream and not an empty report.
        EXPECT_EQ(D().MakeShiftReport(nullptr), nullptr);
        rtl::TMemoryStream image;
        EXPECT_THROW(D().MakeShiftReport(&image), rtl::Exception);
        EXPECT_EQ(image.Size(), 0);
        // The refusal comes before the closing begins: the shift is still open afterwards and can
        // be closed later.
        EXPECT_THROW(D().CloseRelay(), rtl::EAbort);
        EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    }
    EXPECT_FALSE(D().ShiftReportRunning());
    // Without pumpstat the report itself fails. The mark has to be gone afterwards, or each later
    // report and close would be refused.
    db_->Exec("ALTER TABLE pumpstat RENAME TO pumpstat_away");
    EXPECT_ANY_THROW(D().MakeShiftReport(nullptr));
    db_->Exec("ALTER TABLE pumpstat_away RENAME TO pumpstat");
    EXPECT_FALSE(D().ShiftReportRunning()) << "cleared after a failed report";
    hooks_.reports.clear();
    D().CloseRelay();
    EXPECT_NE(D().GetRelayState(), station::kRelayOpen);
    ASSERT_EQ(hooks_.reports.size(), 1u);
    EXPECT_FALSE(hooks_.reports[0].empty());
}

// Once the shift is closed each later step runs whatever failed before it:
// a report or shop step that fails is logged and listed in one box after
// the close, and the shop and the plug-ins still hear of the close.
TEST_F(ShiftWork, AFailingStepOfTheCloseLeavesTheOthersDoneAndIsTold)
{
    // Each case opens and closes a shift of its own on the same station. listed holds the lines
    // expected in the box, the report's first, since that step comes before the shop's.
    struct Case {
        const char* name;
        bool reportFails;
        const char* shopFails;
        std::vector<std::string> listed;
    } cases[] = {
        {"the report", true, "", {"Сменный отчет не сформирован: conversion error from string \"0\"."}},
        {"the shop", false, "Статистика продаж товаров за смену не добавлена: нет связи",
         {"Магазин не получил закрытие смены: Статистика продаж товаров за смену не добавлена: нет связи"}},
        {"both", true, "нет связи",
         {"Сменный отчет не сформирован: conversion error from string \"0\".",
          "Магазин не получил закрытие смены: нет связи"}},
    };
    FailingReportMaker failing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D().OpenRelay();
        ASSERT_EQ(D().GetRelayState(), station::kRelayOpen);
        // The report maker is process-wide, and a null pointer brings the usual one back. It is
        // reset right after the close so that later tests do not get the failing one.
        station::SetShiftReportMaker(c.reportFails ? &failing : nullptr);
        hooks_.shopFails = c.shopFails;
        hooks_.shopClosed.clear();
        hooks_.notices.clear();
        boxes_.shown.clear();
        std::vector<std::string> logged;
        // The callback keeps a reference to a vector of this pass of the loop, so it is taken out
        // before the vector ends.
        core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
        EXPECT_NO_THROW(D().CloseRelay());
        core::SetOnLogLine(nullptr);
        station::SetShiftReportMaker(nullptr);
        hooks_.shopFails.clear();
        EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
        const db::TDeskRows relay = db_->Query("SELECT InProgress, Closing FROM Relay WHERE WSID = 0");
        EXPECT_EQ(rtl::VarToInt(relay.Rows.at(0).at(0)), 0);
        EXPECT_EQ(rtl::VarToInt(relay.Rows.at(0).at(1)), 0);
        // One call even when the report failed or the shop's own step throws; the hook records the
        // call before it throws.
        EXPECT_EQ(hooks_.shopClosed.size(), 1u) << "the shop hears of the close after a failed report";
        EXPECT_NE(std::find(hooks_.notices.begin(), hooks_.notices.end(), station::TShiftNotice::RelayClosed),
                  hooks_.notices.end());
        std::string box = "Смена закрыта, но не все шаги закрытия выполнены:";
        for (const std::string& line : c.listed)
            box += "\n" + line;
        // One box for all failures. The check for the beginning of the text leaves room for more
        // lines after the listed ones.
        ASSERT_EQ(boxes_.shown.size(), 1u) << ::testing::PrintToString(boxes_.shown);
        EXPECT_EQ(boxes_.shown[0].rfind(box, 0), 0u) << boxes_.shown[0];
        // The caption with its bar takes 13 bytes in UTF-8: one for the bar and two for each of
        // the six Cyrillic letters.
        EXPECT_EQ(boxes_.shown[0].substr(boxes_.shown[0].size() - 13), "|Ошибка") << "caption";
        for (const std::string& line : c.listed) {
            bool found = false;
            // Each failure is looked for in the log under its own prefix, since the box is seen
            // only once by whoever closed the shift.
            for (const std::string& l : logged)
                found = found || l.find("Закрытие смены: " + line) != std::string::npos;
            EXPECT_TRUE(found) << line << " is logged\n" << ::testing::PrintToString(logged);
        }
    }
}

// A loading point cleans up its finished orders as a shift opens; a
// failing clean-up fails the opening.
TEST_F(ShiftWork, ALoadingPointCleansUpAsItOpensAShift)
{
    D().OpenRelay();
    D().CloseRelay();
    EXPECT_EQ(hooks_.depotOpenings, 0) << "not a loading point";
    // Workplace type 8 is what makes this a loading point. The shift before it was opened and
    // closed with the ordinary type, and the hook was not called.
    D().Forecourt().site.workplaceType = 8;
    hooks_.depotFails = true;
    EXPECT_ANY_THROW(D().OpenRelay());
    EXPECT_NE(D().GetRelayState(), station::kRelayOpen);
    hooks_.depotFails = false;
    D().OpenRelay();
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    // The failed opening and the repeated one: the clean-up is asked again at each attempt.
    EXPECT_EQ(hooks_.depotOpenings, 2);
    // An order whose loading started keeps the shift open.
    hooks_.loadingStarted = true;
    // The hook refuses while loading has started, and the refusal must leave the shift open and
    // not halfway to closed. Once the orders are finished the same close succeeds.
    EXPECT_ANY_THROW(D().CloseRelay());
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    hooks_.loadingStarted = false;
    D().CloseRelay();
    EXPECT_NE(D().GetRelayState(), station::kRelayOpen);
}

TEST_F(ShiftWork, FuelSoldWhileNoShiftWasOpenBelongsToTheNextShiftOnce)
{
    D().OpenRelay();
    Sell(1, 3000, 50.0);
    D().CloseRelay();
    clock_.now = clock_.now + 0.5;
    // The row is marked as sold outside a shift. It is written after the close that ended the
    // first shift and before the opening that empties the journal, and that opening has to keep it
    // while deleting the 3 litres sold earlier.
    Sell(1, 4000, 50.0, true);  // after the closing, before the next opening
    clock_.now = clock_.now + 0.5;
    D().OpenRelay();
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM output")), 1);
    EXPECT_EQ(Num("SELECT Amount FROM output"), 4.0);
    EXPECT_EQ(D().Shift().faultyRows, 0);
    pumps::TPump* pump = D().Forecourt().pumps.Find(1);
    // The sale was already added to the pump's totals when it was made and is replayed by the
    // opening. Added twice it would be 8; the opening therefore has to start the totals from zero.
    EXPECT_EQ(pump->Realization, 4.0) << "counted once by the replay";
    // 1000 + 3 litres of the first shift is where the new one starts, and the 4 litres sold in
    // between belong on top: 1003 + 4 = 1007.
    EXPECT_EQ(pump->InitialCounter, 1003.0);
    EXPECT_EQ(pump->GetCounter(), 1007.0);
    // Loading the state is what a restart does. It replays the journal again, so it too has to
    // begin from cleared totals.
    D().LoadRelayState();
    EXPECT_EQ(pump->Realization, 4.0) << "and once again after a restart";
}

TEST_F(ShiftWork, ReplayKeepsSalesUpTo70MinutesBeforeTheStart)
{
    // The shift started at 09:00, so the limit of 70 minutes lies at 07:50. The row at 07:55
    // counts and the one at 07:49 is faulty. A row with an unknown pump is faulty whatever its
    // time.
    struct Case {
        const char* name;
        const char* stamp;
        std::int32_t pumpNo;
        bool counted;
    } cases[] = {
        {"65 minutes before the start", "2026-12-15 07:55:00.000", 1, true},
        {"71 minutes before the start", "2026-12-15 07:49:00.000", 1, false},
        {"after the start", "2026-12-15 10:00:00.000", 1, true},
        {"unknown pump", "2026-12-15 10:00:00.000", 99, false},
    };
    int faulty = 0;
    double counted = 0;
    for (const Case& c : cases) {
        // Rows go in directly, past the module, and are judged only when the state is loaded. Each
        // is 1 litre, so the pump's realization is equal to the number of rows counted: 2.
        db_->Exec("INSERT INTO output (WSID, TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType) "
                  "SELECT 0, ?, ?, 1, ProductCode, 1, 50, 50, 0 FROM tanks WHERE TankNo = 1",
                  {Variant(c.stamp), Variant(c.pumpNo)});
        faulty += c.counted ? 0 : 1;
        counted += c.counted ? 1 : 0;
    }
    boxes_.shown.clear();
    D().LoadRelayState();
    EXPECT_EQ(D().Shift().faultyRows, faulty);
    EXPECT_EQ(D().Forecourt().pumps.Find(1)->Realization, counted);
    // The shift is closed, so the text says that the rows will go at the next opening. For an open
    // shift it asks for a prompt close, as the last check shows.
    EXPECT_TRUE(boxes_.Saw(station::FaultyRowsWarning(2, false))) << "closed shift: deleted at the next opening";
    EXPECT_TRUE(boxes_.Saw("(2 шт.)! НЕКОРРЕКТНЫЕ ЗАПИСИ БУДУТ УДАЛЕНЫ ПРИ ОТКРЫТИИ СМЕНЫ"));
    EXPECT_TRUE(boxes_.Saw("|Предупреждение"));
    // However many rows are faulty, there is one alarm, with their number in it.
    ASSERT_EQ(hooks_.alarms.size(), 1u);
    EXPECT_EQ(hooks_.alarms[0], "В БД обнаружены некорректные записи. Количество некорректных записей: 2");
    EXPECT_EQ(station::FaultyRowsWarning(1, true),
              "ВНИМАНИЕ! ОБНАРУЖЕНЫ НЕКОРРЕКТНЫЕ ЗАПИСИ В БАЗЕ ДАННЫХ (1 шт.)! СРОЧНО ПРОИЗВЕДИТЕ ЗАКРЫТИЕ СМЕНЫ "
              "ДЛЯ УДАЛЕНИЯ НЕКОРРЕКТНЫХ ДАННЫХ");
}

TEST_F(ShiftWork, SaleRowsKeepOnlyTheValuesTheyHave)
{
    station::TFuelSaleValues s;
    s.productCode = 92;
    s.dose = 10;
    s.price = Currency::FromDouble(50);
    s.amount = Currency::FromDouble(500);
    // Each of these values is expected as a null in the row: a density under 0.0001, a temperature
    // not given, a zero reduced volume and a card transaction of -1. Stored as they are, they
    // would look like measured figures.
    s.density = 0.00005;
    s.volume15 = 0;
    s.cardTranId = -1;
    // The high half 7 and the low half 5 go into separate columns.
    s.eventGroupId = (std::int64_t(7) << 32) | 5;
    // The result is the row's rowid, which is how the test finds the very row it wrote.
    const std::int64_t id = D().RecordFuelSale(1, 1, s);
    const std::string where = " FROM output WHERE rowid = " + std::to_string(id);
    EXPECT_TRUE(IsNull("SELECT Density" + where)) << "a density below 0.0001";
    EXPECT_TRUE(IsNull("SELECT Temperature" + where));
    EXPECT_TRUE(IsNull("SELECT NormalizedVolume" + where));
    EXPECT_TRUE(IsNull("SELECT CardTranID" + where));
    EXPECT_EQ(rtl::VarToInt(Value("SELECT EvtGrpIdLo" + where)), 5);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT EvtGrpIdHi" + where)), 7);
    s.density = 0.75;
    s.temperature = 12.5;
    // Zero is a real transaction number here; only -1 stands for none.
    s.cardTranId = 0;
    const std::int64_t second = D().RecordFuelSale(1, 1, s);
    const std::string where2 = " FROM output WHERE rowid = " + std::to_string(second);
    EXPECT_EQ(Num("SELECT Density" + where2), 0.75);
    EXPECT_EQ(Num("SELECT Temperature" + where2), 12.5);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT CardTranID" + where2)), 0);
}

TEST_F(ShiftWork, RealizationMassByPaymentGroup)
{
    D().OpenRelay();
    // A density set by hand makes the masses easy to follow: 10 litres weigh 7.5.
    D().Forecourt().tanks.Find(1)->WeightedAverageDensity = 0.75;
    const std::int32_t code = D().Forecourt().tanks.Find(1)->GetProductCode();
    // Cash, the measurer and two accounts. The accounts differ only in their low part and are
    // summed under 0x20000000, which is 536870912: 20 litres, 15.0 of mass.
    for (std::int32_t type : {0, 0x10000, 0x20000001, 0x20000002}) {
        station::TFuelSaleValues s;
        s.productCode = code;
        s.paymentType = type;
        s.dose = 10;
        D().RecordFuelSale(1, 1, s);
        // The row alone does not move the running totals. The same sale is applied to the models
        // by hand so that StoreProductTotals has both to work from.
        D().ApplyOutputToModels({0, 1, 0, 0, 0, 0, 0, type, Currency(), Currency(), 10, code, 1});
    }
    D().StoreProductTotals();
    const std::string base = "SELECT Mass FROM realization WHERE ProductCode = " + std::to_string(code);
    EXPECT_DOUBLE_EQ(Num(base + " AND PaymentType = 0"), 7.5);
    EXPECT_DOUBLE_EQ(Num(base + " AND PaymentType = 536870912"), 15.0) << "two accounts in one row";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM realization WHERE PaymentType = 65536")), 0)
        << "measurer output has no realization row";
}

// A booking whose transaction rolled back is taken back from the pump's, the
// tank's and the product's running totals, to the last bit.
TEST_F(ShiftWork, ASaleTakenBackFromTheModelsLeavesTheirTotalsAsTheyWere)
{
    D().OpenRelay();
    pumps::TPump* pump = D().Forecourt().pumps.Find(1);
    pumps::TTank* tank = D().Forecourt().tanks.Find(pump->TankNo());
    pumps::TProductState* product = D().Forecourt().products.Find(pump->ProductCode());
    // The totals are written to a stream and compared as bytes, so that even a difference in the
    // last bit of a floating-point figure is found.
    const auto totals = [&] {
        rtl::TMemoryStream out;
        pump->SaveRealization(out);
        tank->SaveRealization(out);
        product->SaveRealization(out);
        out.WriteI64(pump->TotalMl);
        for (double v : {pump->Shift.cashVolume, pump->Shift.specialCashVolume, pump->Shift.measurerVolume})
            out.WriteDouble(v);
        return out.TakeData();
    };
    // The totals must not start from zero. Adding 10.4 to a sum and subtracting it again can leave
    // a rounding remainder, and this sale gives the sums something to lose.
    Sell(1, 5000, 50);
    const std::string before = totals();
    for (std::int32_t type : {0, -3, 0x20000001, 65536, -1}) {
        SCOPED_TRACE(type);
        // Both signs, because a correction can take fuel off the totals as well as add it.
        for (double volume : {10.4, -10.4}) {
            station::TStoredSale sale{D().Wsid(), 1,        10,   0.74,         15, 0.75, 0, type,
                                      Currency::FromDouble(volume * 48), Currency::FromInt(50), volume,
                                      pump->ProductCode(), pump->TankNo()};
            D().ApplyOutputToModels(sale);
            // Shows that the sale changed something; otherwise taking it back would prove nothing.
            EXPECT_NE(totals(), before);
            D().UnapplyOutputFromModels(sale);
            EXPECT_EQ(totals(), before);
        }
    }
}

TEST_F(ShiftWork, DataLockCountsAndRefusesAnUnbalancedRelease)
{
    // The lock is counted: two requests need two releases, and the pumps stay captured until the
    // second. The release after that finds the count at zero and raises an error instead of going
    // negative.
    EXPECT_TRUE(D().LockData("Сменный отчет"));
    EXPECT_TRUE(D().LockData("Сменный отчет"));
    D().UnlockData();
    EXPECT_EQ(D().Shift().dataLock, 1);
    for (pumps::TPump* p : D().Forecourt().pumps.Items())
        EXPECT_TRUE(p->IsCapturedByMe()) << p->ID();
    D().UnlockData();
    for (pumps::TPump* p : D().Forecourt().pumps.Items())
        EXPECT_FALSE(p->IsCapturedByMe()) << p->ID();
    try {
        D().UnlockData();
        FAIL() << "a release without a lock must raise";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: DATA NOT LOCKED");
    }
}

TEST_F(ShiftWork, AuxiliaryWorkstationCannotOpenWhileTheStationShiftIsClosed)
{
    // Gives workstation 1 a closed shift row of its own, so that the refusal comes from the
    // station's closed shift and not from an absent row.
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress, Closing, FinalCashRemainder) VALUES (1, 1, 0, 0, 0)");
    D().Forecourt().site.mainComputer = false;
    D().Forecourt().site.wsid = 1;
    const std::string before = Snapshot();
    EXPECT_THROW(D().OpenRelay(), rtl::EAbort);
    EXPECT_TRUE(boxes_.Saw("Смена была закрыта на главном компьютере"));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(D().GetRelayState(), station::kRelayClosed);
    // The data lock belongs to the main computer. An auxiliary workstation is refused with its own
    // message, whatever the state of the shift.
    EXPECT_THROW(D().LockData("Сменный отчет"), rtl::EAbort);
    EXPECT_TRUE(boxes_.Saw("Эта операция не поддерживается на дополнительном рабочем месте"));
}

TEST_F(ShiftWork, RegisterClockCheck)
{
    // The limit is 60 seconds: 59 pass without a question and 60 ask. Whether the register will be
    // written then depends on the choice, 3 for yes and 4 for no.
    struct Case {
        const char* name;
        double secondsApart;
        bool zeroDate;
        bool noConfirm;
        int choice;
        bool writeClock;
        int questions;
    } cases[] = {
        {"59 seconds asks nothing", 59, false, false, 3, false, 0},
        {"60 seconds asks", 60, false, false, 3, true, 1},
        {"60 seconds, not written", 60, false, false, 4, false, 1},
        {"zero register date is set without a question", 0, true, false, 4, true, 0},
        {"five minutes without confirmation", 300, false, true, 4, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SetProgOpt(0x60000004, c.noConfirm);
        dialogs_.clockChoice = c.choice;
        dialogs_.clockQuestions = 0;
        // 0.4 is a time on day zero, so the register has no date at all. In the other cases it is
        // behind the computer by the given seconds, as a fraction of a day.
        ecr_.clock = c.zeroDate ? rtl::TDateTime(0.4) : clock_.now - c.secondsApart / 86400.0;
        D().CheckEcrClock();
        EXPECT_EQ(D().Shift().writeEcrClock, c.writeClock);
        EXPECT_EQ(dialogs_.clockQuestions, c.questions);
    }
    // With the confirmation switched off the user is told in a box and the clock window is not
    // opened.
    EXPECT_TRUE(boxes_.Saw("В ККМ установлено неправильное время. Время ККМ будет установлено по компьютеру"));
}

TEST(ShiftRules, RegisterCashAndCounterAlignment)
{
    struct CashCase {
        const char* name;
        double start;
        std::int64_t ecrUnits;
        std::optional<double> move;
    } cash[] = {
        {"cash in 50.00", 1500, 145000, 50.0},
        {"cash out 100.00", 1500, 160000, -100.0},
        {"register sum unknown", 1500, -1, std::nullopt},
        {"equal in kopecks", 1500.004, 150000, std::nullopt},
        {"negative start remainder", -1, 0, std::nullopt},
    };
    for (const CashCase& c : cash) {
        SCOPED_TRACE(c.name);
        // The register's sum is in kopecks. 1500.00 against 145000 means 50.00 too little in the
        // register, so cash in; against 160000 it is 100.00 too much, so cash out, a negative
        // move. 1500.004 is the same number of kopecks as 150000 and needs no move. An unknown
        // register sum and a negative starting remainder give none either.
        const auto move = station::EcrCashDifference(Currency::FromDouble(c.start), c.ecrUnits);
        ASSERT_EQ(move.has_value(), c.move.has_value());
        if (move) {
            EXPECT_EQ(*move, Currency::FromDouble(*c.move));
        }
    }
    // In millilitres, as are all the counters below. A totaliser starts again from zero when it
    // gets here.
    const std::int64_t modulus = 1000000000;  // six digits: 1,000,000 litres
    struct CounterCase {
        const char* name;
        std::int64_t initial, totaliser, computer;
        std::optional<std::int64_t> booked;
    } counters[] = {
        {"wrapped counter books 15 l", 999000000, 5000, 999990000, 15000},
        {"600,000 l is left alone", 0, 600000000, 0, std::nullopt},
        {"exactly half is left alone", 0, 500000000, 0, std::nullopt},
        {"short by 2 l", 1000000, 1008000, 1010000, -2000},
        {"in line", 1000000, 1010000, 1010000, 0},
    };
    for (const CounterCase& c : counters) {
        SCOPED_TRACE(c.name);
        // A wrapped totaliser is followed across zero: from 999990000 to the end is 10000, and
        // 5000 more make 15000. A totaliser behind the computer gives a negative figure. From half
        // the range on the direction is no longer certain and nothing is booked, which is not the
        // same as 0 for counters in line.
        EXPECT_EQ(station::CounterCorrectionMl(c.initial, c.totaliser, c.computer, modulus), c.booked);
    }
}

TEST_F(ShiftWork, OpeningBringsTheRegisterDrawerInLine)
{
    // Set directly, with no shift opened, so that AlignEcrCash is tried alone against a drawer of
    // 300.
    D().OwnCash().startRemainder = Currency::FromDouble(300);
    struct Case {
        const char* name;
        std::int64_t ecrCash;
        std::vector<std::string> calls;
    } cases[] = {
        {"register holds less", 25000, {"OpenShift", "CashIn 50"}},
        {"register holds more", 40000, {"OpenShift", "CashOut 100"}},
        {"register does not know", -1, {"OpenShift"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ecr_.cashSum = c.ecrCash;
        ecr_.calls.clear();
        // The register's own shift is opened first and then the difference is paid in or out. A
        // register that does not know its sum, -1, gets its shift opened and no cash move.
        D().AlignEcrCash();
        EXPECT_EQ(ecr_.calls, c.calls);
    }
}

TEST(ShiftRules, CashState)
{
    station::TCashState station;
    // The workstation's cash passes each change on to the station's.
    station::TCashState own(&station);
    own.Assign(Currency::FromDouble(1000), Currency(), Currency(), Currency(), Currency());
    // The steps build on each other: each starts from the drawer the one before left. Sales, card
    // credits and shop sales change the income; deposits, collections and money to the bank change
    // only the drawer.
    struct Step {
        const char* name;
        void (station::TCashState::*add)(Currency);
        double amount;
        double drawer;
        double income;
    } steps[] = {
        {"cash sale", &station::TCashState::AddIncome, 200, 1200, 200},
        {"card credit counts once", &station::TCashState::AddCardCredit, 100, 1300, 300},
        {"shop return lowers the shop sales", &station::TCashState::AddShopCashSale, -100, 1200, 200},
        {"deposit", &station::TCashState::AddOtherIncome, 50, 1250, 200},
        {"collection", &station::TCashState::AddInternalCollection, 250, 1000, 200},
        {"to the bank", &station::TCashState::AddToBank, 1000, 0, 200},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        (own.*s.add)(Currency::FromDouble(s.amount));
        EXPECT_EQ(own.GetCashInDrawer(), Currency::FromDouble(s.drawer));
        EXPECT_EQ(own.income, Currency::FromDouble(s.income));
        // The two differ in their starting remainder, so the movement since the start is compared
        // and not the drawer itself.
        EXPECT_EQ(station.GetCashInDrawer() - station.startRemainder, own.GetCashInDrawer() - own.startRemainder)
            << "the station sees every change";
    }
    EXPECT_EQ(own.shopCashSales, Currency::FromDouble(-100));
    EXPECT_EQ(own.cardCredit, Currency::FromDouble(100));
}

TEST_F(ShiftWork, CashOperations)
{
    D().OpenRelay();
    // A drawer with a fraction of a kopeck: 300 + 12.3456.
    D().OwnCash().AddIncome(Currency::FromRaw(123456));
    // The steps run in order on one drawer. The deposit makes it 352.3456, and the collection
    // typed as 352.35 is a little more than that. It is taken as a full collection and leaves
    // exactly zero. The correction of -50 is refused because only 40 were deposited.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::optional<std::string> refused;
    } cases[] = {
        {"zero deposit", [&] { D().RegisterCashIncome(Currency()); }, "Неправильная сумма для внесения"},
        {"deposit", [&] { D().RegisterCashIncome(Currency::FromDouble(40)); }, std::nullopt},
        {"correction above the deposits", [&] { D().RegisterCashIncome(Currency::FromDouble(-50)); },
         "Скорректировать внесение денег можно не более чем на "},
        {"full collection typed in kopecks",
         [&] { D().RegisterCashOperation(1, "", Currency::FromDouble(352.35)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            // A refusal is an EAbort after a box with the reason; the drawer stays as it was, as
            // the sum left for the collection shows.
            EXPECT_THROW(c.run(), rtl::EAbort);
            EXPECT_TRUE(boxes_.Saw(*c.refused));
        } else {
            c.run();
        }
    }
    EXPECT_EQ(D().OwnCash().GetCashInDrawer(), Currency()) << "exactly nothing left";
    EXPECT_EQ(D().Shift().moneyInSafe, Currency()) << "never below zero";
    EXPECT_EQ(Num("SELECT OtherIncoming FROM Relay WHERE WSID = 0"), 40.0);
    EXPECT_EQ(Num("SELECT FinalCashRemainder FROM Relay WHERE WSID = 0"), 0.0);
    EXPECT_NE(std::find(ecr_.calls.begin(), ecr_.calls.end(), "CashIn 40"), ecr_.calls.end());
    db_->Exec("UPDATE Relay SET ZReportSum = NULL");
    // -1 says that no sum is known. It has to differ from 0, which a register could have reported.
    EXPECT_EQ(D().FillRelayCashInfo().zrs, Currency::FromDouble(-1)) << "no workstation row has a Z sum";
}

}  // namespace

namespace {

// Answers for one terminal payment id and one account only. Other ids are unclaimed, which is how
// the table below gets its refused id. The count of 2 is given for flag 16 alone, so a question
// with another flag would show as 0.
struct TerminalClaims : station::IPaymentTypeSources {
    std::int32_t terminalType = 0x50000001;
    std::int32_t creditAccount = 0x20000007;
    bool IsTermPaymentType(std::int32_t, std::int32_t id) override { return id == terminalType; }
    bool AccountUsesCreditReceipts(std::int32_t id) override { return id == creditAccount; }
    int CountCardPaymentsAll(std::int32_t flag) override { return flag == 16 ? 2 : 0; }
};

TEST_F(ShiftWork, PaymentTypeRules)
{
    stationtest::CreateCouponTables(*db_);
    db_->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals) VALUES "
              "(1, 'Талон 10 л', 0, 0, 0, 0, '10'), (2, 'Карта', 1, 0, 0, 1, ''), "
              "(3, 'Кредит', 0, 0, 0, 1, '20'), (4, 'Без чека', 0, 1, 1, 0, '5')");
    // The kinds are kept in memory, so they are loaded after the rows are in the table.
    D().LoadCouponKinds();
    TerminalClaims sources;
    D().paymentSources = &sources;
    // Categories as the table shows them: 1 for cash and discount cards, 0 for the measurer, 2 for
    // coupons and accounts, 4 for cards and 5 for kinds with credit receipts. A coupon that is a
    // card stays 4 even when it also uses credit receipts. An unknown id still gets category 2 but
    // is not allowed.
    struct Case {
        const char* name;
        std::int32_t id;
        int category;
        bool fiscalWith10, fiscalWithout10, zeroPrice, withCard, proportional, allowed;
    } cases[] = {
        {"cash", 0, 1, true, true, false, false, true, true},
        {"discount card", -2, 1, true, true, false, false, true, true},
        {"overflow as cash", -1, 1, false, false, false, false, false, false},
        {"measurer", 0x10000, 0, false, false, true, false, false, false},
        {"paper coupon", 1, 2, false, false, false, false, false, true},
        {"coupon card with credit receipts is a card", 2, 4, true, false, false, true, true, true},
        {"coupon with credit receipts", 3, 5, false, false, false, false, false, true},
        {"coupon without receipts", 4, 2, false, false, false, false, false, true},
        {"unknown coupon kind", 77, 2, false, false, false, false, false, false},
        {"account with credit receipts", 0x20000007, 5, false, false, false, false, false, true},
        {"other account", 0x20000008, 2, false, false, false, false, false, true},
        {"terminal payment", 0x50000001, 4, true, false, false, true, true, true},
        {"unclaimed id", 0x50000002, 2, false, false, false, false, false, false},
    };
    const station::TPaymentRules& rules = D().PaymentRules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.GetPaymentCategory(c.id, -1), c.category);
        EXPECT_EQ(rules.IsFiscalPaymentType(c.id, -1, true), c.fiscalWith10);
        // Ids that count as cash are expected to be fiscal here whatever the column says; the
        // column decides for the others.
        EXPECT_EQ(rules.IsFiscalPaymentType(c.id, -1, false), c.fiscalWithout10 || station::IsCashPaymentType(c.id));
        EXPECT_EQ(rules.IsNonFiscalPaymentType(c.id, -1), c.zeroPrice);
        EXPECT_EQ(rules.IsCardPaymentWithCard(c.id, -1), c.withCard);
        EXPECT_EQ(rules.IsProportionalDiscountAllowed(c.id, -1), c.proportional);
        EXPECT_EQ(rules.IsPaymentTypeAllowed(c.id, -1), c.allowed);
    }
    // Options: cashless receipts, zero-price receipts, cash-only discounts.
    core::EnableProgOpt(0x10000001);
    EXPECT_TRUE(rules.IsFiscalPaymentType(1, -1, true));
    // The option lets a coupon have a fiscal receipt, yet the last argument, the register's
    // capability, still has to be true.
    EXPECT_FALSE(rules.IsFiscalPaymentType(1, -1, false)) << "no register capability, no fiscal receipt";
    EXPECT_FALSE(rules.IsFiscalPaymentType(4, -1, true)) << "a kind that prints no receipts";
    core::EnableProgOpt(0x18000000);
    EXPECT_TRUE(rules.IsNonFiscalPaymentType(3, -1));
    EXPECT_FALSE(rules.IsNonFiscalPaymentType(2, -1));
    core::EnableProgOpt(0x70000008);
    EXPECT_FALSE(rules.IsProportionalDiscountAllowed(-2, -1));
    EXPECT_TRUE(rules.IsProportionalDiscountAllowed(-3, -1));
    // 0xFFFF has a fixed name, a known kind takes the one from the table and an unknown one is
    // named by its number.
    EXPECT_EQ(rules.GetCouponPaymentName(0xFFFF), "Опт");
    EXPECT_EQ(rules.GetCouponPaymentName(3), "Кредит");
    EXPECT_EQ(rules.GetCouponPaymentName(77), "Талон 77");
    EXPECT_EQ(rules.CountCardPaymentTypes(), 2) << "coupon output off: only the terminals' kinds";
    core::EnableProgOpt(0x00000080);
    // Adds the coupon kinds that are cards: of the four only kind 2 is one, so 2 + 1 = 3.
    EXPECT_EQ(rules.CountCardPaymentTypes(), 3);
    // The sources object is local to the test and the module outlives it.
    D().paymentSources = nullptr;
}

}  // namespace

namespace {

TEST(ShiftRules, StatisticsChecks)
{
    struct DensityCase {
        const char* name;
        double typed, stored;
    } densities[] = {{"kg/m3 becomes g/cm3", 750, 0.75}, {"100 stays", 100, 100}, {"g/cm3 stays", 0.755, 0.755}};
    for (const DensityCase& c : densities) {
        SCOPED_TRACE(c.name);
        // A density above 100 is taken as kg/m3 and divided by 1000; 100 itself is left as typed.
        EXPECT_DOUBLE_EQ(station::StoredDensity(c.typed), c.stored);
    }
    // There is no fixture here, so the test brings the dispatcher and the recording dialog service
    // itself.
    rtl::testing::ScopedDispatcher dispatcher;
    ShiftDialogBoxes boxes;
    struct CounterCase {
        const char* name;
        // Typed in litres and checked in millilitres against a range of 100000000. 123.4567 l is
        // 123456.7 ml and becomes 123457. The range itself is refused because the counter would
        // already have wrapped to zero; 99999.999 l, one millilitre less, is accepted.
        std::optional<double> litres;
        std::int64_t ml;
        const char* refusal;
    } counters[] = {
        {"rounded to whole ml", 123.4567, 123457, nullptr},
        {"missing", std::nullopt, 0, "Не введено значение начального счетчика"},
        {"equal to the range", 100000.0, 0, "Введено неправильное значение начального счетчика"},
        {"negative", -0.002, 0, "Введено неправильное значение начального счетчика"},
        {"just below the range", 99999.999, 99999999, nullptr},
    };
    for (const CounterCase& c : counters) {
        SCOPED_TRACE(c.name);
        if (c.refusal) {
            EXPECT_THROW(station::CheckedInitialCounter(c.litres, 100000000), rtl::EAbort);
            EXPECT_TRUE(boxes.Saw(c.refusal));
        } else {
            EXPECT_EQ(station::CheckedInitialCounter(c.litres, 100000000), c.ml);
        }
    }
    // Differences under half a litre are not shown: 0.4 gives nothing, while exactly 0.5 below
    // gives -0.5.
    EXPECT_EQ(station::RemainderDifference(1000.4, 1000), std::nullopt) << "0.4 l shows as empty";
    EXPECT_DOUBLE_EQ(*station::RemainderDifference(999.5, 1000), -0.5);
    // Water cannot stand higher than the liquid it is under, so such a reading counts as none, as
    // does an absent one.
    EXPECT_EQ(station::WaterUnderLevel(50.0, 40), 0.0) << "water above the level counts as 0";
    EXPECT_EQ(station::WaterUnderLevel(std::nullopt, 40), 0.0);
    EXPECT_EQ(station::WaterUnderLevel(30.0, 40), 30.0);

    // What each row has decides what can be worked out. Consumption needs at least one of its two
    // parts, 5 or 5 + 2 = 7. The book difference is 100 - 98 = 2 and needs the second figure too.
    // Reduction needs density, temperature and a reducible product type: type 7 gives none though
    // both figures are there.
    struct FigureCase {
        const char* name;
        station::TTankRowInput row;
        std::optional<double> consumption, bookDiff;
        bool reduced;
    } figures[] = {
        {"no realization nor outcoming", {std::nullopt, std::nullopt, 100.0, 98.0, 0.75, 20.0, 1}, std::nullopt, 2.0,
         true},
        {"realization alone", {5.0, std::nullopt, 100.0, std::nullopt, 0.75, std::nullopt, 1}, 5.0, std::nullopt,
         false},
        {"both, diesel", {5.0, 2.0, 100.0, 101.0, 0.84, 10.0, 2}, 7.0, -1.0, true},
        {"a type without reduction", {5.0, 2.0, 100.0, 101.0, 0.5, 10.0, 7}, 7.0, -1.0, false},
    };
    for (const FigureCase& c : figures) {
        SCOPED_TRACE(c.name);
        const station::TTankRowFigures f = station::TankRowFigures(c.row);
        EXPECT_EQ(f.realizationAndOutcoming, c.consumption);
        EXPECT_EQ(f.finalBookRemDiff, c.bookDiff);
        EXPECT_EQ(f.normalizedFinalDensity.has_value(), c.reduced);
        if (c.reduced) {
            EXPECT_NEAR(*f.normalizedFinalDensity, pumps::DensityAt15(c.row.productType, *c.row.density,
                                                                        *c.row.finalTemperature), 1e-12);
            EXPECT_GT(*f.normalizedFinalRemainder, 0.0);
        }
    }
}

TEST_F(ShiftWork, MeasurementsListAndFinalFigures)
{
    // Takes tank 2 out of the list below and leaves its weight unknown, while tanks 1 and 3 keep
    // their density.
    db_->Exec("UPDATE tankstat SET Density = NULL WHERE TankNo = 2");
    db_->Exec("UPDATE tankstat SET FinalTemperature = 15, FinalWaterLevel = 20 WHERE TankNo = 1");
    const std::vector<station::TMeasurementRow> rows = D().LoadMeasurements();
    std::vector<std::int32_t> tanks;
    for (const auto& r : rows)
        tanks.push_back(r.tankNo);
    std::sort(tanks.begin(), tanks.end());
    EXPECT_EQ(tanks, (std::vector<std::int32_t>{1, 3})) << "a tank row without density is left out";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tankNo);
        // No shift is open, so the rows carry the end of the last one and not the present time.
        EXPECT_EQ(r.time, D().Shift().endTime.value_or(rtl::TDateTime())) << "closed shift: its end time";
        EXPECT_FALSE(r.productName.empty());
    }
    // The final figures of a closing: the tank's remainder, no difference
    // below half a litre.
    D().CalcTankStatFinals();
    EXPECT_EQ(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 3"), 20000.0);
    EXPECT_TRUE(IsNull("SELECT RemainderDiffirence FROM tankstat WHERE TankNo = 3"));
    EXPECT_TRUE(IsNull("SELECT FinalRemainderWeight FROM tankstat WHERE TankNo = 2")) << "no density, no weight";
}

// A shift with a delivery into tank 1 and a measurement of it: the close
// books the delivery in the book remainder and works the mass balance out
// of the shift's measurements and deliveries (tank 1 has no calibration
// table, so every water volume is 0).
TEST_F(ShiftWork, TheCloseBooksTheDeliveryAndWeighsTheShiftsMeasurements)
{
    D().OpenRelay();
    pumps::TTank* tank = D().Forecourt().tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    // Only the tank's own error is to count in the allowed imbalance; the pumps' errors are set to
    // zero just below.
    tank->RelativeMeasurementError = 0.5;
    for (pumps::TPump* pump : D().Forecourt().pumps.Items())
        pump->RelativeError = 0;
    // Read before anything moves, because the closing figures are checked as changes from these.
    const double initialBook = tank->InitialBookRemainder;
    const double initialWeight = Num("SELECT InitialBookWeight FROM tankstat WHERE TankNo = 1");
    // The opening's own measurement row, with known figures.
    db_->Exec("UPDATE TankMeasurements SET Remainder = 20000, Density = 0.760, Temperature = 12, WaterLevel = 0, "
              "WaterVolume = 0 WHERE TankNo = 1");
    // 1000 l delivered by the book (740 kg), 3 kg of allowed imbalance.
    db_->Exec("INSERT INTO Input (TankNo, ProductCode, IsInput, Amount, DocAmount, BookVolume, BookWeight, "
              "AllowedMassDebalance) VALUES (1, (SELECT ProductCode FROM tanks WHERE TankNo = 1), 1, 1000, 1000, "
              "1000, 740, 3)");
    // The row above is only in the table. This tells the tank's model of the same 1000 litres, so
    // that the book remainder and the table agree.
    D().TankInOut(1, true, 1000, 1000);
    // A measurement an hour in: 19000 l at 0.750.
    db_->Exec("INSERT INTO TankMeasurements (MsrID, MsrRecID, TankNo, MsrTime, IsForced, FillingLevel, Remainder, "
              "Density, Temperature, WaterLevel, WaterVolume) VALUES (2, 10, 1, '2026-12-16 10:00:00.000', 0, "
              "1400, 19000, 0.750, 10, 0, 0)");
    Sell(1, 5000, 50.0);
    // The tank row's own density is not a measurement of it here.
    db_->Exec("UPDATE tankstat SET Density = NULL WHERE TankNo = 1");
    // Two hours in, so the measurement at 10:00 lies inside the shift.
    clock_.now = clock_.now + 2.0 / 24;

    D().CalcTankStatFinals();

    // The 1000 litres delivered and the 5 sold move the book remainder; the measured 19000 does
    // not.
    EXPECT_DOUBLE_EQ(Num("SELECT FinalBookRemainder FROM tankstat WHERE TankNo = 1"), initialBook + 1000 - 5)
        << "regression: the delivery was missing from the book remainder";
    EXPECT_DOUBLE_EQ(tank->BookRemainder(), initialBook + 1000 - 5);
    // Mass balance: (20000 × 0.760 + 19000 × 0.750) / 39000.
    EXPECT_NEAR(tank->WeightedAverageDensity, 29450.0 / 39000.0, 1e-12);
    EXPECT_NEAR(tank->AverageMeasuredDensity, 0.755, 1e-12);
    EXPECT_DOUBLE_EQ(tank->AverageMeasuredTemperature, 11.0);
    ASSERT_NE(tank->ProductState(), nullptr);
    EXPECT_NEAR(tank->ProductState()->WeightedAverageDensity, 29450.0 / 39000.0, 1e-12) << "the tank's product";
    // √((19000 × 0.750 × 0.5 %)² + 3²) × 1.1 = √5085.5625 × 1.1 = 78.44.
    EXPECT_EQ(tank->AllowedMassDebalance, 78.0);
    // The book weight: 740 kg in, 5 l out at the weighted density.
    EXPECT_NEAR(Num("SELECT FinalBookWeight FROM tankstat WHERE TankNo = 1"),
                initialWeight + 740 - 5 * 29450.0 / 39000.0, 1e-9);
}

// The main computer's realization by payment type is the station's: a sale
// of POS1 (its row and its record received over the link) is in it as it is
// in the product's totals, so the shift report agrees with itself.
TEST_F(ShiftWork, TheRealizationTableHoldsEveryWorkstationsSales)
{
    D().OpenRelay();
    pumps::TPump* pump = D().Forecourt().pumps.Find(1);
    Sell(1, 4560, 50.0);
    // A sale of another workstation arrives in two parts: the row goes to the journal under its
    // own wsid, and the record goes to the running totals through ApplyRemoteEvent.
    pumps::TOutputRow row;
    row.wsid = 2;
    row.pumpNo = 1;
    row.tankNo = pump->TankNo();
    row.productCode = pump->ProductCode();
    row.ml = 13120;
    row.price = Currency::FromDouble(50.0);
    row.amount = Currency::FromDouble(656.0);
    D().WriteOutputRow(row);
    data::TOutputRec rec;
    rec.pumpNo = 1;
    rec.tankNo = static_cast<std::uint8_t>(pump->TankNo());
    rec.productCode = static_cast<std::uint8_t>(pump->ProductCode());
    rec.quantity = 13120;
    rec.price = Currency::FromDouble(50.0);
    rec.cost = Currency::FromDouble(656.0);
    rec.paymentType = 0;
    D().ApplyRemoteEvent(2, rec);

    D().StoreProductTotals();
    const std::string product = std::to_string(pump->ProductCode());
    // 4.56 litres of the main computer and 13.12 of the other one make 17.68 in both tables. The
    // costs are 4.56 × 50 = 228 and 656.
    EXPECT_NEAR(Num("SELECT RealizationAmount FROM prodstat WHERE ProductCode = " + product), 17.68, 1e-9);
    EXPECT_NEAR(Num("SELECT sum(Amount) FROM realization WHERE ProductCode = " + product), 17.68, 1e-9)
        << "regression: only the main's own 4.56 l were in the table";
    EXPECT_NEAR(Num("SELECT sum(Cost) FROM realization WHERE ProductCode = " + product), 228.0 + 656.0, 1e-9);
}

// The close takes a level gauge's reading for the tank's final figures; on
// a station without gauges a tank that takes no manual input has none.
TEST_F(ShiftWork, TheCloseTakesTheGaugesReading)
{
    D().OpenRelay();
    // The tank keeps its channel to the end: the gauge outlives the module.
    static pumps::testing::FakeGauge gauge;
    gauge.tankNo = 1;
    gauge.level = 1432;
    gauge.volume = 19876;
    gauge.water = 12;
    gauge.density = 0.741;
    gauge.temperature = 8;
    D().Forecourt().services.gauges = &gauge;
    D().Forecourt().tanks.Find(1)->AttachGauge();
    // The two tanks without a gauge are now different: tank 2 takes no manual input and tank 3
    // does. That matters only at a station with no gauges at all, as the second run shows.
    D().Forecourt().tanks.Find(2)->DisableManualInput = true;
    D().CalcTankStatFinals();
    EXPECT_EQ(Num("SELECT FinalLevel FROM tankstat WHERE TankNo = 1"), 1432.0);
    EXPECT_EQ(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 1"), 19876.0) << "the gauge's own volume";
    EXPECT_EQ(Num("SELECT FinalWaterLevel FROM tankstat WHERE TankNo = 1"), 12.0);
    EXPECT_EQ(Num("SELECT Density FROM tankstat WHERE TankNo = 1"), 0.741);
    EXPECT_EQ(Num("SELECT FinalTemperature FROM tankstat WHERE TankNo = 1"), 8.0);
    // The gauge on tank 1 must not affect tank 2: it has no reading, but its figures are neither
    // lost nor zeroed.
    EXPECT_FALSE(IsNull("SELECT FinalRemainder FROM tankstat WHERE TankNo = 2")) << "a tank without a gauge keeps its own";
    EXPECT_NE(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 2"), 0.0) << "gauges at the station: not zeroed";

    // Without gauges at the station.
    D().Forecourt().services.gauges = nullptr;
    // With no gauges and no manual input there is nowhere a figure for tank 2 could come from, so
    // all five are written as zeros. Tank 3, where figures may be typed in, keeps its own.
    D().CalcTankStatFinals();
    for (const char* field : {"FinalLevel", "FinalRemainder", "FinalWaterLevel", "Density", "FinalTemperature"})
        EXPECT_EQ(Num(std::string("SELECT ") + field + " FROM tankstat WHERE TankNo = 2"), 0.0) << field;
    EXPECT_NE(Num("SELECT FinalRemainder FROM tankstat WHERE TankNo = 3"), 0.0) << "manual input allowed";
}

// What the forecourt asks the data module about a job's coupons, client,
// rounding and blocked sides, answered from the station's tables.
TEST_F(ShiftWork, TheForecourtsQuestionsAreTheStationsAnswers)
{
    stationtest::CreateCouponTables(*db_);
    db_->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, InLiters, "
              "EcrSection, AdvText) VALUES (1, 'Талон', 0, 0, 0, 0, '10;20', 1, 3, 'Текст талона')");
    db_->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, InLiters, "
              "InputByMask, InputMask) VALUES (2, 'Серийный', 0, 0, 0, 0, '', 0, 1, '$$####')");
    db_->Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (2, 4, 0, 'аб', 10)");
    db_->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals) VALUES "
              "(3, 'Карта', 1, 0, 0, 0, '')");
    db_->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (8, 'ИП Сидоров', 0, '500100732259')");
    db_->Exec("UPDATE afscfg SET RoundingPaymentType = 2");
    // Rounding and coupon kinds are held in memory and read again after the tables have been
    // changed.
    D().ReadSettings();
    D().LoadCouponKinds();
    // Asked through the interface the pumps use, so the test covers what the forecourt really
    // gets.
    pumps::IForecourtData& fd = D();

    const pumps::TCouponKindRules* paper = fd.FindCouponKind(1);
    ASSERT_NE(paper, nullptr);
    EXPECT_TRUE(paper->hasNominalRules);
    // The list "10;20" is split into its numbers. An empty list, as kind 2 has, means that there
    // are no rules for nominals.
    EXPECT_EQ(paper->nominals, (std::vector<std::int32_t>{10, 20}));
    EXPECT_TRUE(paper->inLitres);
    EXPECT_EQ(paper->ecrSection, 3);
    EXPECT_FALSE(paper->numbered);
    EXPECT_EQ(D().Forecourt().pumps.Find(1)->GetEcrSection(1, -1), 3) << "the pump's section of the kind";
    const pumps::TCouponKindRules* masked = fd.FindCouponKind(2);
    ASSERT_NE(masked, nullptr);
    EXPECT_TRUE(masked->numbered);
    EXPECT_FALSE(masked->hasNominalRules);
    EXPECT_EQ(fd.FindCouponKind(99), nullptr);
    EXPECT_EQ(fd.CouponReceiptText(1), "Текст талона");
    EXPECT_EQ(fd.CouponReceiptText(2), "");
    // The series is stored in small letters and shown in capitals; an unknown series gives an
    // empty name.
    EXPECT_EQ(fd.CouponNominalName(2, 4), "АБ");
    EXPECT_EQ(fd.CouponNominalName(2, 5), "") << "an unknown series";
    EXPECT_EQ(fd.CountCardPaymentTypes(), 0) << "coupon output off";
    core::EnableProgOpt(0x00000080);
    EXPECT_EQ(fd.CountCardPaymentTypes(), 1) << "the coupon card";

    const std::optional<pumps::TBuyer> client = fd.Client(8);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->name, "ИП Сидоров");
    EXPECT_EQ(client->taxNumber, "500100732259");
    // Code 0 means that no client was given, and 42 is not in the table; neither is an error.
    EXPECT_FALSE(fd.Client(0));
    EXPECT_FALSE(fd.Client(42));
    EXPECT_EQ(fd.RoundingPaymentType(), 2);

    // A given-up receipt's side stays blocked for the shift, also after a
    // restart of the program, and the next shift starts with none.
    D().OpenRelay();
    // Blocked out of order and one of them twice; the stored list is sorted and names each side
    // once.
    fd.BlockSide(2);
    fd.BlockSide(1);
    fd.BlockSide(2);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT BlockedSides FROM Relay WHERE WSID = 0")), "1,2");
    // Reads the sides back from the Relay row, which is how they survive a restart.
    D().LoadRelayState();
    EXPECT_TRUE(D().IsSideBlocked(1));
    EXPECT_TRUE(D().IsSideBlocked(2));
    EXPECT_FALSE(D().IsSideBlocked(3));
    D().CloseRelay();
    clock_.now = clock_.now + 1.0;
    D().OpenRelay();
    EXPECT_FALSE(D().IsSideBlocked(1));
    EXPECT_EQ(rtl::VarToStr(Value("SELECT BlockedSides FROM Relay WHERE WSID = 0")), "");
}

// Without a calibration table no level follows from the remainder: the
// close keeps the level the shift's measurement stored instead of
// clearing it, so the closing window shows what was measured.
TEST_F(ShiftWork, TheCloseKeepsTheMeasuredLevelOfATankWithoutCalibration)
{
    D().OpenRelay();
    // A precondition: with a calibration table the level would be worked out from the remainder
    // and this test would prove nothing.
    ASSERT_FALSE(D().Forecourt().tanks.Find(1)->HasGradTable());
    db_->Exec("UPDATE tankstat SET FinalLevel = 1432, FinalRemainder = 19800, FinalWaterLevel = 12 WHERE TankNo = 1");
    D().CalcTankStatFinals();
    EXPECT_EQ(Num("SELECT FinalLevel FROM tankstat WHERE TankNo = 1"), 1432.0);
    EXPECT_EQ(Num("SELECT FinalWaterLevel FROM tankstat WHERE TankNo = 1"), 12.0);
    // The fixture left FinalLevel of this tank filled for the earlier shift and the opening
    // cleared it, so a value here could only have been made up by the close.
    EXPECT_TRUE(IsNull("SELECT FinalLevel FROM tankstat WHERE TankNo = 2")) << "nothing measured, nothing made up";
}

}  // namespace

namespace {

TEST_F(ShiftWork, RegisterTextReport)
{
    D().OpenRelay();
    EXPECT_TRUE(D().BuildShiftTextReport("XReport").empty()) << "no options, no plug-ins: nothing";
    // The calls of the opening are dropped so that the count covers the X report alone.
    ecr_.calls.clear();
    D().PrintXReport();
    EXPECT_EQ(std::count(ecr_.calls.begin(), ecr_.calls.end(), "Doc Сменный отчет"), 0) << "an empty report is dropped";

    core::EnableProgOpt(0x20000001);  // sales detail
    Sell(1, 10000, 52.40);             // tank 1: АИ-92
    // A shop figure of a single kopeck is not printed, 0.02 is. The cases add to this amount and
    // do not replace it: 0.01, then 0.02, and still 0.02 in the last one.
    D().OwnCash().AddShopCashSale(Currency::FromDouble(0.01));
    struct Case {
        const char* name;
        bool cashDisabled;
        double shopExtra;
        std::vector<std::string> lines;
    } cases[] = {
        {"cash allowed, shop 0.01 not shown",
         false,
         0,
         {"= Отчет по реализации =", "ДТ нал: 0,00 б/н: 0,00 всг: 0,00 мер: 0,00",
          "АИ-92 нал: 10,00 б/н: 0,00 всг: 10,00 мер: 0,00", "АИ-95 нал: 0,00 б/н: 0,00 всг: 0,00 мер: 0,00",
          "======================="}},
        {"shop 0.02 shown",
         false,
         0.01,
         {"= Отчет по реализации =", "ДТ нал: 0,00 б/н: 0,00 всг: 0,00 мер: 0,00",
          "АИ-92 нал: 10,00 б/н: 0,00 всг: 10,00 мер: 0,00", "АИ-95 нал: 0,00 б/н: 0,00 всг: 0,00 мер: 0,00",
          "магазин: 0,02", "======================="}},
        {"cash disabled: cashless and measurer only",
         true,
         0,
         {"= Отчет по реализации =", "ДТ б/н: 0,00 мер: 0,00", "АИ-92 б/н: 0,00 мер: 0,00",
          "АИ-95 б/н: 0,00 мер: 0,00", "магазин: 0,02", "======================="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set from each case, so the option is switched off again where the case says so. With
        // cash disabled the cash and total columns go, and the shop's line stays.
        core::SetProgOpt(0x00080000, c.cashDisabled);
        D().OwnCash().AddShopCashSale(Currency::FromDouble(c.shopExtra));
        const std::vector<std::string> lines = D().BuildShiftTextReport("ZReport");
        EXPECT_EQ(lines, c.lines);
    }
    core::SetProgOpt(0x00080000, false);
    // Only one section at a time: with the sales detail still on, the lines checked below would
    // not begin with the counters.
    core::DisableProgOpt(0x20000001);
    core::EnableProgOpt(0x20000004);  // pump counters
    const std::vector<std::string> counters = D().BuildShiftTextReport("ZReport");
    ASSERT_EQ(counters.size(), 8u);
    EXPECT_EQ(counters[0], "= Счетчики  ТРК =");
    // Sorted by fuelling point and then by product, not by pump number. Pump 1 shows the 10 litres
    // sold: 1000 + 10.
    EXPECT_EQ(counters[1], "1 ДТ: 3000,00") << "fuelling point 1, product 50 first";
    EXPECT_EQ(counters[2], "1 АИ-92: 1010,00");
    EXPECT_EQ(counters[3], "1 АИ-95: 2000,00");
    EXPECT_EQ(counters[4], "2 ДТ: 6000,00");
    ecr_.calls.clear();
    D().PrintZReport();
    // The text report is printed before the Z report.
    EXPECT_EQ(ecr_.calls, (std::vector<std::string>{"Doc Сменный отчет", "PrintZReport"}));
}

TEST_F(ShiftWork, TransferLogArchiveAndOperatorNames)
{
    clock_.now = rtl::EncodeDate(2026, 12, 16) + (9 * 60 + 5) / 1440.0;
    D().OpenRelay();
    std::ofstream(station_.StationFolder + "ltrans.csv") << "1;2\n";
    D().ArchiveTransferLog();
    EXPECT_FALSE(std::filesystem::exists(station_.StationFolder + "ltrans.csv"));
    // The archive is named after the present day and minute, 09:05 on 16.12.26, and the log itself
    // is gone, having been moved.
    EXPECT_TRUE(std::filesystem::exists(station_.StationFolder + "ltrans/16.12.26.09.05.csv"));
    db_->Exec("UPDATE Relay SET SecondOpID = 2");
    D().LoadRelayState();
    EXPECT_EQ(D().GetRelayOperatorNames(), "Иванов И.П., Петрова М.С.");
}

}  // namespace

namespace {

TEST_F(ShiftWork, ShiftReportCommand)
{
    // A closed shift: its report, under the data lock released after, the
    // tanks weighed over its measurements first (tank 1's row: 0.755).
    pumps::TTank* tank = D().Forecourt().tanks.Find(1);
    // Zeroed so that the 0.755 found afterwards can only come from the weighing done for the
    // report.
    tank->WeightedAverageDensity = 0;
    const auto closed = D().ShowRelayReport();
    ASSERT_TRUE(closed);
    EXPECT_NEAR(tank->WeightedAverageDensity, 0.755, 1e-12);
    // The shift the fixture closed: number 3 with id 1.
    EXPECT_FALSE(closed->FindText("Сменный отчет № 3 (1)", false).empty());
    EXPECT_EQ(D().Shift().dataLock, 0);
    // The running shift: statistics brought up to date, the window shows it.
    D().OpenRelay();
    Sell(1, 2000, 50.0);
    dialogs_.stateAtClose.clear();
    // For a running shift nothing is returned; the report is shown in the closing window, which
    // sees the shift still open.
    EXPECT_EQ(D().ShowRelayReport(), nullptr);
    EXPECT_EQ(dialogs_.stateAtClose, (std::vector<std::uint8_t>{station::kRelayOpen}));
    EXPECT_EQ(Num("SELECT Realization FROM tankstat WHERE TankNo = 1"), 2.0);
    // The report writes an end time although the shift goes on; the state, not this column, tells
    // whether it is closed.
    EXPECT_FALSE(IsNull("SELECT EndTime FROM Relay WHERE WSID = 0"));
    EXPECT_EQ(D().Shift().dataLock, 0);
    db_->Exec("UPDATE Relay SET StartTime = NULL");
    // A shift that never started has nothing to report, and the command says so before it stops.
    EXPECT_THROW(D().ShowRelayReport(), rtl::EAbort);
    EXPECT_TRUE(boxes_.Saw("Нет данных по сменам."));
}

// The program's ordered stop (a stop signal) served inside the report's
// waits: the report gives up before its window, which would keep the
// stopped program from ending, and changes nothing; the locks go.
TEST_F(ShiftWork, AStopServedInsideTheShiftReportsWaitsEndsTheReport)
{
    struct TStopFlag : devices::IApplicationShutdown {
        bool on = false;
        bool ShuttingDown() const override { return on; }
    } stop;
    // Process-wide and pointing to a local object, so it is taken out before the checks that
    // follow the report.
    devices::SetApplicationShutdown(&stop);
    D().OpenRelay();
    Sell(1, 2000, 50.0);
    const Variant endBefore = Value("SELECT EndTime FROM Relay WHERE WSID = 0");
    dialogs_.stateAtClose.clear();
    // The stop's own end of the pump pollers is the pump model's to give up
    // on (its counter wait); the fixture's pollers go on for the report after.
    dialogs_.servedInWait = [&stop] { stop.on = true; };
    EXPECT_THROW(D().ShowRelayReport(), rtl::EAbort);
    dialogs_.servedInWait = nullptr;
    devices::SetApplicationShutdown(nullptr);
    EXPECT_TRUE(dialogs_.stateAtClose.empty()) << "no report window after the stop";
    EXPECT_EQ(rtl::VarToStr(Value("SELECT EndTime FROM Relay WHERE WSID = 0")), rtl::VarToStr(endBefore));
    // Both the data lock and the mark of a running operation have to be released on this path too,
    // or the next report would be refused.
    EXPECT_EQ(D().Shift().dataLock, 0);
    EXPECT_FALSE(D().Shift().operation);
    // Without a stop the same report opens its window.
    EXPECT_EQ(D().ShowRelayReport(), nullptr);
    EXPECT_EQ(dialogs_.stateAtClose, (std::vector<std::uint8_t>{station::kRelayOpen}));
}

}  // namespace

namespace {

// Runs a prepaid cash job of ml on the demo pump through its poller.
void RunDemoJob(station::TData& data, pumps::TPump* pump, std::int32_t ml)
{
    if (pump->GetCtlState() == pumps::psInactive) {
        // The start of work leaves the pumps inactive; the pump is switched on.
        pump->Controller()->PostActivate(pump->GetPrice());
        // Up to 500 waits of 10 ms, about 5 seconds. The poller works on its own thread, and
        // PollPumps takes over its results on this one, so both the polling and the sleeping are
        // needed.
        for (int i = 0; i < 500 && pump->GetCtlState() != pumps::psIdle; ++i) {
            data.PollPumps();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
    // The pump is idle before and after the job, so the end is recognised by a changed LastJob
    // together with no job and an idle pump.
    const std::int64_t lastJob = pump->LastJob.JobId;
    pumps::TJobOrder order;
    order.dose = ml;
    order.prepaid = true;
    std::int32_t code = -1;
    ASSERT_TRUE(pump->StartByTerminal(order, &code)) << code;
    bool done = false;
    // About 30 seconds at most. A failed ASSERT here ends only this function; the calling test
    // goes on with its next line.
    for (int i = 0; i < 3000 && !done; ++i) {
        data.PollPumps();
        done = pump->LastJob.JobId != lastJob && !pump->HasJob() && pump->GetCtlState() == pumps::psIdle;
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done) << "state " << int(pump->GetCtlState());
}

TEST_F(ShiftWork, DemoPumpJobsBetweenAndOutsideShifts)
{
    // A job on a real poller, 1 litre each time, on a pump whose counter starts at 4000. The
    // figures checked are those the demo dispenser itself has counted.
    pumps::TPump* pump = D().Forecourt().pumps.Find(4);
    D().OpenRelay();
    RunDemoJob(D(), pump, 1000);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM output WHERE PumpNo = 4")), 1) << "the job's row";
    D().CloseRelay();
    EXPECT_EQ(Num("SELECT FinalCounter FROM pumpstat WHERE PumpNo = 4"), 4001.0);
    EXPECT_EQ(Num("SELECT Realization FROM tankstat WHERE TankNo = 1"), 1.0);

    // A job while no shift is open, then a shift whose counters follow the
    // dispensers at both ends.
    clock_.now = clock_.now + 0.5;
    // Sold while the shift is closed: the dispenser's counter goes to 4002 and the row waits in
    // the journal for the next shift.
    RunDemoJob(D(), pump, 1000);
    core::EnableProgOpt(0x21000000);
    core::EnableProgOpt(0x00020000);
    clock_.now = clock_.now + 0.5;
    D().OpenRelay();
    // The dispenser shows 4002 at the opening, but one litre of that belongs to the new shift.
    // Taking 4002 as the start would count the litre nowhere.
    EXPECT_EQ(Num("SELECT InitialCounter FROM pumpstat WHERE PumpNo = 4"), 4001.0)
        << "the totaliser less the sale kept for this shift";
    EXPECT_EQ(pump->GetFullRealization(), 1.0);
    EXPECT_EQ(pump->GetCounter(), 4002.0);
    D().CloseRelay();
    // The only row is the sale itself. The counters agree at the close, so no row had to be added
    // to make up a difference.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT count(*) FROM output WHERE PumpNo = 4")), 1) << "no counter correction row";
    EXPECT_EQ(Num("SELECT FinalCounter FROM pumpstat WHERE PumpNo = 4"), 4002.0);
}

}  // namespace

namespace {

// The records the log hands to its link (a workstation log without files).
struct RecordTypes : data::IStationLinkClient {
    std::vector<int> types;
    std::vector<std::string> infos;  // the information records' texts
    void RecordEvent(const void* r, std::size_t n) override
    {
        // The bytes are turned back into a record; what cannot be read as one gives null and is
        // passed over.
        if (auto rec = data::TDataRec::EmitCompleteRecordFromMem(r, static_cast<std::int64_t>(n))) {
            types.push_back(static_cast<int>(rec->RecType()));
            // The cast picks out information records by their class, as only these carry a text to
            // keep.
            if (const auto* info = dynamic_cast<const data::TApplicationInfoRec*>(rec.get()))
                infos.push_back(info->msg);
        }
    }
    int Infos(const std::string& text) const { return static_cast<int>(std::count(infos.begin(), infos.end(), text)); }
    int Count(data::RecordType t) const { return static_cast<int>(std::count(types.begin(), types.end(), int(t))); }
};

// What the local store reads of the station's shift when it hears of the
// shift's start and end: the main workstation's row as it stands then.
struct ShiftSeenAtRecords : data::IStationLinkClient {
    explicit ShiftSeenAtRecords(db::IDeskConnection& db) : db(db) {}
    void RecordEvent(const void* r, std::size_t n) override
    {
        auto rec = data::TDataRec::EmitCompleteRecordFromMem(r, static_cast<std::int64_t>(n));
        if (!rec) return;
        const int type = static_cast<int>(rec->RecType());
        if (type != int(data::RecordType::RelayStart) && type != int(data::RecordType::RelayEnd)) return;
        // Read at the very moment the record is handed over, through the connection the shift
        // writes on. A record sent before the row was updated would find the old flags here.
        const db::TDeskRows rows = db.Query("SELECT \"InProgress\", \"Closing\" FROM \"Relay\" WHERE \"WSID\" = 0");
        ASSERT_EQ(rows.Rows.size(), 1u);
        // The local store's rule: in progress, or still closing.
        seenOpen.emplace_back(type, rtl::VarToInt(rows.Rows[0][0]) != 0 || rtl::VarToInt(rows.Rows[0][1]) != 0);
    }
    db::IDeskConnection& db;
    std::vector<std::pair<int, bool>> seenOpen;
};

TEST_F(ShiftWork, TheLocalStoreHearingOfTheShiftsEndReadsItClosed)
{
    ShiftSeenAtRecords link(*db_);
    data::TRudEventLogSettings settings;
    settings.wsid = 1;
    settings.isMainComputer = false;
    settings.dataDir = settings.dbDir = station_.StationFolder;
    data::TEventLogServices services;
    services.linkClient = &link;
    services.forecourt = &D().Forecourt();
    station::TStationLogView view(D());
    services.stationData = &view;
    data::TRudEventLog log(settings, services);
    // The log is local to the test and is taken out again before the checks, since the module
    // outlives it.
    D().Forecourt().services.eventLog = &log;
    D().OpenRelay();
    D().CloseRelay();
    D().Forecourt().services.eventLog = nullptr;
    // The start record finds the shift open and the end record finds it closed, one of each and in
    // this order.
    const std::vector<std::pair<int, bool>> expected{{int(data::RecordType::RelayStart), true},
                                                     {int(data::RecordType::RelayEnd), false}};
    EXPECT_EQ(link.seenOpen, expected);
}

// "Установить по ККМ": the computer clock takes the register's time, and
// the change is logged with its reason and both times.
TEST_F(ShiftWork, TheComputerClockSetFromTheRegisterIsLogged)
{
    struct TimeChanges : data::IStationLinkClient {
        std::vector<data::TTimeChangeRec> changes;
        void RecordEvent(const void* r, std::size_t n) override
        {
            auto rec = data::TDataRec::EmitCompleteRecordFromMem(r, static_cast<std::int64_t>(n));
            if (const auto* change = dynamic_cast<const data::TTimeChangeRec*>(rec.get())) changes.push_back(*change);
        }
    } link;
    data::TRudEventLogSettings settings;
    settings.wsid = 1;
    settings.isMainComputer = false;
    settings.dataDir = settings.dbDir = station_.StationFolder;
    data::TEventLogServices services;
    services.linkClient = &link;
    services.forecourt = &D().Forecourt();
    station::TStationLogView view(D());
    services.stationData = &view;
    data::TRudEventLog log(settings, services);
    D().Forecourt().services.eventLog = &log;
    const rtl::TDateTime before = clock_.now;
    // Five minutes behind, over the limit of 60 seconds, so the question is asked and gets the
    // answer 2.
    ecr_.clock = clock_.now - 300 / 86400.0;
    dialogs_.clockChoice = 2;
    D().CheckEcrClock();
    D().Forecourt().services.eventLog = nullptr;
    EXPECT_FALSE(D().Shift().writeEcrClock);
    // The computer's clock has changed here, so nothing is left to be written into the register.
    EXPECT_EQ(clock_.now, ecr_.clock) << "the computer keeps the register's time";
    ASSERT_EQ(link.changes.size(), 1u);
    EXPECT_EQ(link.changes[0].reason, "установлено по ККМ");
    // The times are compared to a millionth of a day, less than a tenth of a second, which allows
    // for their form in the record.
    EXPECT_NEAR(link.changes[0].ot.Value(), before.Value(), 1e-6);
    EXPECT_NEAR(link.changes[0].nt.Value(), ecr_.clock.Value(), 1e-6);
}

TEST_F(ShiftWork, ShiftRecordsInTheEventLog)
{
    RecordTypes link;
    data::TRudEventLogSettings settings;
    settings.wsid = 1;
    settings.isMainComputer = false;
    settings.dataDir = settings.dbDir = station_.StationFolder;
    data::TEventLogServices services;
    services.linkClient = &link;
    services.forecourt = &D().Forecourt();
    // The log asks the station through this view. It has to live as long as the log, so it is
    // declared before it.
    station::TStationLogView view(D());
    services.stationData = &view;
    data::TRudEventLog log(settings, services);
    D().Forecourt().services.eventLog = &log;
    D().OpenRelay();
    EXPECT_EQ(link.Count(data::RecordType::RelayStart), 1);
    EXPECT_EQ(link.Count(data::RecordType::AuxRelayStart), 1);
    EXPECT_EQ(link.Count(data::RecordType::TankMeasuringEntry), 3) << "one per tank of the opening";
    D().RegisterCashIncome(Currency::FromDouble(100));
    D().RegisterCashOperation(0, "мешок 7", Currency::FromDouble(40));
    EXPECT_EQ(link.Count(data::RecordType::Payment), 1);
    EXPECT_EQ(link.Count(data::RecordType::Collection), 1);
    const std::size_t before = link.types.size();
    // Moving money to the safe is recorded as information and is no cash operation: the drawer is
    // still 300 + 100 - 40 = 360.
    D().MoveMoneyToSafe(Currency::FromDouble(30));
    EXPECT_EQ(link.types.size(), before + 1) << "the safe's information record";
    EXPECT_EQ(D().GetCashInDrawer(), Currency::FromDouble(360)) << "the safe leaves the drawer figures alone";
    D().CloseRelay();
    EXPECT_EQ(link.Count(data::RecordType::AuxRelayEnd), 1);
    EXPECT_EQ(link.Count(data::RecordType::WorkTable), 1);
    EXPECT_EQ(link.Count(data::RecordType::RelayEnd), 1);
    db_->Exec("INSERT INTO output (WSID, TimeStamp, PumpNo, TankNo, ProductCode, Amount) "
              "VALUES (0, '2026-12-16 10:00:00.000', 99, 1, 92, 1)");
    // The row put in above names pump 99, which does not exist. Loading the state finds it and the
    // alarm goes to the log.
    D().LoadRelayState();
    EXPECT_EQ(link.Count(data::RecordType::AuditLogMessage), 1) << "the faulty row's audit alarm";
    // What the log reads of the station.
    EXPECT_TRUE(view.Query("select * from WorkTime").empty()) << "a table the station does not have";
    // A table that is absent is answered with no rows, while an unknown field in an existing table
    // is an error and is passed on.
    EXPECT_ANY_THROW(view.Query("select NoSuchField from Relay"));
    EXPECT_EQ(view.RelayRow().AsInt("RelayID"), 2);
    EXPECT_EQ(rtl::VarToDateTime(view.RelayRow().Field("StartTime")), clock_.now);
    EXPECT_EQ(view.TankStatRow(1).AsFloat("TankNo"), 1.0);
    EXPECT_EQ(link.Infos("Автоматическое открытие смены"), 0) << "an operator opened it";
    // An opening in automatic mode says so.
    ASSERT_EQ(D().GetRelayState(), station::kRelayClosed);
    // Process-wide, so it is switched off as soon as the opening is done. The same opening by hand
    // left no such record.
    station::SetAutomaticMode(true);
    D().OpenRelay();
    station::SetAutomaticMode(false);
    EXPECT_EQ(D().GetRelayState(), station::kRelayOpen);
    EXPECT_EQ(link.Infos("Автоматическое открытие смены"), 1);
    D().Forecourt().services.eventLog = nullptr;
}

}  // namespace

namespace {

TEST_F(ShiftWork, CollectionWindowAndTheRegistersCash)
{
    D().OpenRelay();
    // 300 were carried over, so the drawer holds 500 before the first case.
    D().OwnCash().AddIncome(Currency::FromDouble(200));  // 500.00 in the drawer
    // The drawer goes on from case to case: 500, 500, 400, 300. 5000 kopecks are 50 roubles in the
    // register, less than the 100 to be collected, and that is when the question comes. It is not
    // asked when the register's sum is unknown.
    struct Case {
        const char* name;
        std::optional<double> typed;
        std::int64_t ecrUnits;
        std::deque<int> answers;
        bool done;
        double drawer;
    } cases[] = {
        {"window cancelled", std::nullopt, -1, {}, false, 500},
        {"register holds less, not confirmed", 100, 5000, {2}, false, 500},
        {"register holds less, confirmed", 100, 5000, {1}, true, 400},
        {"register unknown: no question", 100, -1, {}, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.collect = c.typed;
        ecr_.cashSum = c.ecrUnits;
        boxes_.answers = c.answers;
        boxes_.shown.clear();
        EXPECT_EQ(D().MakeCollection(), c.done);
        EXPECT_EQ(D().OwnCash().GetCashInDrawer(), Currency::FromDouble(c.drawer));
        // Only the cases with a scripted answer expect the question.
        EXPECT_EQ(boxes_.Saw("меньше суммы к инкассации"), !c.answers.empty());
    }
}

}  // namespace

namespace {

// The reports folder of the station: the names in it, in name order.
std::vector<std::string> ReportFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // With an error code a folder that is not there gives an empty list and no exception.
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(folder + "reports", ignored))
        names.push_back(e.path().filename().string());
    // The order in which a folder is read is not defined. Names begin with the year, month and
    // day, so sorting them also puts them in order of time.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ShiftWork, ClosedShiftReportIsKeptAndTheOldestPurged)
{
    const std::string reports = station_.StationFolder + "reports/";
    struct Case {
        const char* name;
        int keep;
        std::vector<std::string> after;
    } cases[] = {
        {"nothing kept", 0, {"2026-12-01-09-00.frp", "2026-12-02-09-00.frp", "2026-12-03-09-00.frp"}},
        {"the newest two kept", 2, {"2026-12-03-09-00.frp", "2026-12-17-09-05.frp"}},
        {"more room than files", 9,
         {"2026-12-01-09-00.frp", "2026-12-02-09-00.frp", "2026-12-03-09-00.frp", "2026-12-18-09-05.frp"}},
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(reports);
        std::filesystem::create_directories(reports);
        for (const char* old : {"2026-12-01-09-00.frp", "2026-12-02-09-00.frp", "2026-12-03-09-00.frp"})
            std::ofstream(reports + old) << "old";
        db_->Exec("UPDATE afscfg SET ReportKeepingTime = ?", {Variant(c.keep)});
        // One day later for each case, at 09:05. The close comes half a day later, so the expected
        // names show that a file is called after its shift's start.
        clock_.now = rtl::EncodeDate(2026, 12, 16) + day++ + (9 * 60 + 5) / 1440.0;
        D().OpenRelay();
        Sell(1, 2000, 50.0);
        clock_.now = clock_.now + 0.5;
        D().CloseRelay();
        EXPECT_EQ(ReportFiles(station_.StationFolder), c.after);
        if (c.keep > 0) {
            // The file is the closed shift's report as the preview loads it.
            const report::TPreparedReport kept = report::LoadPreparedFile(reports + c.after.back());
            EXPECT_FALSE(kept.FindText("Итого: 100", false).empty());
        }
    }
}

TEST_F(ShiftWork, ShiftExportFileOnlyWithTheLiteOption)
{
    // The fixture's closed shift has id 1, so the one opened here is 2 and the next one 3.
    const std::string zip = station_.StationFolder + "outbox/RelayData2.zip";
    D().OpenRelay();
    Sell(1, 2000, 50.0);
    D().CloseRelay();
    // The option is off in the first shift and the close leaves no archive; the second shift runs
    // with it on.
    EXPECT_FALSE(std::filesystem::exists(zip)) << "an office link sends the event packages instead";

    core::EnableProgOpt(0x50008000);  // ExportRelayDataLite
    D().OpenRelay();
    Sell(2, 1000, 60.0);
    D().CloseRelay();
    ASSERT_TRUE(std::filesystem::exists(station_.StationFolder + "outbox/RelayData3.zip"));
    std::ifstream in(station_.StationFolder + "outbox/RelayData3.zip", std::ios::binary);
    rtl::TMemoryStream file(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    file.Seek(0, rtl::SeekOrigin::Begin);
    core::TZip archive;
    archive.OpenOn(file);
    ASSERT_EQ(archive.Count(), 1);
    EXPECT_EQ(archive.Entry(0).name, "RelayData3.xml");
    rtl::TMemoryStream content;
    archive.Extract(0, content);
    core::TXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromString(content.Data()));
    EXPECT_EQ(doc.GetRoot()->GetAttributeByName("RelayID")->GetValue(), "3");
    EXPECT_EQ(doc.GetNodeValueByPathDef("RelayData/Relay/rec/RelayID", "?"), "3");
    // Pump 2 sold only in this shift and pump 1 only in the one before, so the number tells whose
    // sales were exported.
    EXPECT_EQ(doc.GetNodeValueByPathDef("RelayData/Output/rec/PumpNo", "?"), "2") << "the closed shift's sale";
    ASSERT_NE(doc.GetRoot()->GetChildByName("Input"), nullptr) << "a journal the station lacks is an empty section";
}

TEST_F(ShiftWork, TaxRateChangesOnceAtTheFirstOpening)
{
    // The demo station's products carry no rate (every other test opens
    // without one); this station has it.
    db_->Exec("UPDATE products SET VAT = 18 WHERE ProductCode = 92");
    // The table has the new rate already but the model was loaded before that, so the product is
    // found and set to 18 as well.
    pumps::TProductState* p92 = nullptr;
    for (pumps::TProductState* p : D().Forecourt().products.Items())
        if (p->Code32() == 92)
            p92 = p;
    ASSERT_NE(p92, nullptr);
    p92->VAT = 18.0;
    struct Hooks : CountingHooks {
        int shop = 0;
        void ShopVatRate18To20() override { ++shop; }
    } hooks;
    // The local hooks count the shop's part. They are replaced by the fixture's at the end, as the
    // module outlives them.
    D().ShiftServices().hooks = &hooks;
    D().OpenRelay();
    // The change is made in the table, in the model and in the shop, and the user is told in a
    // box.
    EXPECT_EQ(Num("SELECT VAT FROM products WHERE ProductCode = 92"), 20.0);
    EXPECT_EQ(p92->VAT, 20.0);
    EXPECT_EQ(hooks.shop, 1);
    EXPECT_TRUE(boxes_.Saw("Произведена автоматическая замена значения НДС с 18% на 20%.|Информация"));
    D().CloseRelay();

    // The flag keeps a rate typed in again later.
    db_->Exec("UPDATE products SET VAT = 18 WHERE ProductCode = 92");
    boxes_.shown.clear();
    // The rate is 18 again in the table, as if typed in. The second opening leaves it, does not
    // ask the shop and shows no box, because the change has been marked as done.
    D().OpenRelay();
    EXPECT_EQ(Num("SELECT VAT FROM products WHERE ProductCode = 92"), 18.0);
    EXPECT_EQ(hooks.shop, 1);
    EXPECT_FALSE(boxes_.Saw("НДС"));
    D().ShiftServices().hooks = &hooks_;
}

// The main computer's answer as the link client would give it.
struct AskedLink : station::IStationLinkNotices {
    // The main computer's answer is set by the test and the number of questions counted, so that
    // an answer kept from before can be told from a new one.
    bool answer = false;
    int asked = 0;
    bool OutputBlockedOnMain() override { return ++asked, answer; }
};

TEST_F(ShiftWork, FuelOutputBlock)
{
    // The main computer: any lock reason, nobody asked.
    AskedLink link;
    D().Notices().link = &link;
    // The lock reason is process-wide; it is set back to none at the end for the tests that
    // follow.
    station::SetDispenseLock(station::kDispenseLockMeasurement);
    EXPECT_TRUE(D().IsFuelOutputBlocked(false));
    station::SetDispenseLock(station::kDispenseLockNone);
    EXPECT_FALSE(D().IsFuelOutputBlocked(true));
    EXPECT_EQ(link.asked, 0);

    // An auxiliary workstation asks the main computer, at most every
    // 500 ms unless forced; a power lock of its own answers at once.
    D().Forecourt().site.mainComputer = false;
    link.answer = true;
    EXPECT_TRUE(D().IsFuelOutputBlocked(false));
    link.answer = false;
    // The answer has meanwhile changed to no, but the question is not repeated so soon, and the
    // earlier yes still holds.
    EXPECT_TRUE(D().IsFuelOutputBlocked(false)) << "the answer of a moment ago";
    EXPECT_EQ(link.asked, 1);
    // Forced, so the main computer is asked at once and the new answer counts.
    EXPECT_FALSE(D().IsFuelOutputBlocked(true));
    EXPECT_EQ(link.asked, 2);
    station::SetDispenseLock(station::kDispenseLockPower);
    EXPECT_TRUE(D().IsFuelOutputBlocked(true));
    // The workstation's own power lock decides without a question, even a forced one.
    EXPECT_EQ(link.asked, 2);
    station::SetDispenseLock(station::kDispenseLockNone);
    station::SetDispenseLock(station::kDispenseLockMeasurement);
    // A measurement lock on this workstation blocks nothing by itself: the main computer is asked
    // for the third time, and its no is the answer.
    EXPECT_FALSE(D().IsFuelOutputBlocked(true)) << "other local reasons are the main computer's to judge";
    EXPECT_EQ(link.asked, 3);
    station::SetDispenseLock(station::kDispenseLockNone);
    // The link is local to the test, and the module must not keep a pointer to it.
    D().Notices().link = nullptr;
}

}  // namespace
