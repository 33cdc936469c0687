// The fuel sale journal's rows as demo pumps write them: a sale runs on a
// demo station through its pump poller (on the test's thread and clock),
// the data module stores the row, and every column of table "output" is
// read back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "devices/pumps/fuel_reduction.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"

namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;

// The one terminal ReadyTerminal reports as ready; a card order has to name it as its terminalId.
constexpr std::int32_t kSaleTerminal = 3;
constexpr std::int32_t kSaleCardPayment = 0x50000006;

// A card terminal that is ready and has done the debit itself (a terminal
// order): the job asks it nothing more.
struct ReadyTerminal : pumps::ICardTransactions {
    bool TerminalReady(std::int32_t terminal) override { return terminal == kSaleTerminal; }
};

// What a column is expected to hold.
struct Want {
    // Null demands a database null, Number a non-null value within 1e-9, Present anything but
    // null. Text counts null and the empty string as equal. A default Want expects null, which
    // WantNull relies on.
    enum Kind { Null, Number, Text, Present } kind = Null;
    double number = 0;
    std::string text;
};
Want WantNumber(double v) { return {Want::Number, v, {}}; }
Want WantText(const std::string& v) { return {Want::Text, 0, v}; }
Want WantNull() { return {}; }
Want WantSet() { return {Want::Present, 0, {}}; }

// Runs sales without waiting in real time: the test turns the pollers by hand and moves the fake
// clock. The card terminal is a member the data module points to, so TearDown takes the pointer
// out before anything is destroyed.
class SaleRow : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    core::HeadlessDialogService dialogs;
    ReadyTerminal terminal;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> db;
    std::unique_ptr<station::TData> data;

    // Order matters: program options and the dialog service are process-wide and set first, the
    // tank figures are in the table before the data module starts on it, and evts exists before
    // the module. The closing turns let the posted pump activations take effect, so the test finds
    // pump 1 idle.
    void SetUp() override
    {
        core::ResetProgramOptions();
        core::SetDialogService(&dialogs);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto demo = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("sale_row"), options);
        evts = std::make_unique<station::TEvts>();
        db = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        // The tank's figures of the shift opening: density entered at 20
        // degrees C, fuel class 4.
        db->Exec("UPDATE tankstat SET Density = 0.755, FinalTemperature = 20, FuelClass = 4 WHERE TankNo = 1");
        data = std::make_unique<station::TData>(*db);
        station::testing::StartDemoData(*data);
        data->Forecourt().services.cards = &terminal;
        station::testing::PostFirstPumpActivations(data->Forecourt());
        for (int i = 0; i < 5; ++i) Turn();
    }
    // Takes things down against the order of SetUp: pollers are detached while the data module
    // still exists, the module goes before the connection it was built on, and the process-wide
    // settings are restored last.
    void TearDown() override
    {
        data->Forecourt().services.cards = nullptr;
        station::testing::DetachPollers();
        data.reset();
        db.reset();
        evts.reset();
        core::SetDialogService(nullptr);
        core::ResetProgramOptions();
    }
    void Turn()
    {
        // One turn is one round of each poller, 100 ms of fake time, and then the data module's
        // poll, which sees what the pollers have just done.
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        FakeTime::AdvanceMs(100);
        data->PollPumps();
    }
    // Runs the order on the pump to its end; the job's id.
    std::int64_t Sell(pumps::TPump& pump, const pumps::TJobOrder& order,
                      const std::function<void(pumps::TPump&)>& whileRunning)
    {
        // The previous job's id is kept to tell the new job's end from the state before it: the
        // pump is idle in both. A job counts as over once LastJob has changed, no job is left and
        // the pump is idle again. whileRunning is called after the start and before the first
        // turn.
        const std::int64_t before = pump.LastJob.JobId;
        std::int32_t code = -1;
        EXPECT_TRUE(pump.StartByTerminal(order, &code)) << code;
        const std::int64_t id = pump.Job.JobId;
        if (whileRunning) whileRunning(pump);
        // At most 3000 turns, 300 s of fake time; a job that takes longer is reported as a failure
        // and its id is still returned.
        for (int i = 0; i < 3000; ++i) {
            Turn();
            if (pump.LastJob.JobId != before && !pump.HasJob() && pump.GetCtlState() == pumps::psIdle) return id;
        }
        ADD_FAILURE() << "the job did not end, state " << int(pump.GetCtlState());
        return id;
    }
};

TEST_F(SaleRow, EveryColumnOfCashDiscountedCardAndBonusSales)
{
    pumps::TPump& pump = *data->Forecourt().pumps.Find(1);
    ASSERT_EQ(pump.GetCtlState(), pumps::psIdle);
    const double price = pump.GetPrice().ToDouble();
    // Worked out with the pumps' own reduction function, as the normalized volume below is, so the
    // test checks which figures the row is reduced from and not the formula itself.
    const double d15 = pumps::DensityAt15(1, 0.755, 20);

    struct Case {
        const char* name;
        std::function<void(pumps::TJobOrder&)> order;
        // What the card and bonus operations leave in the job meanwhile.
        std::function<void(pumps::TPump&)> whileRunning;
        std::map<std::string, Want> differs;  // from a plain cash sale
    };
    const Case cases[] = {
        {"cash", nullptr, nullptr, {}},
        {"discounted by 10 a litre, with a waybill",
         [](pumps::TJobOrder& o) {
             o.discounts = terminals::NewDiscountList(nullptr);
             // Ten off each of 2 litres: the expected Cost is 2 * (price - 10). DiscountType is
             // not among the differences because the common figures already expect 1 for a plain
             // sale.
             o.discounts->AddNew(1, 5, 10, nullptr);
             o.waybillText = "ПЛ-7";
         },
         nullptr,
         {{"DiscountValue", WantNumber(10)},
          {"Cost", WantNumber(2 * (price - 10))},
          {"WayBillNumber", WantText("ПЛ-7")}}},
        {"card debited on the terminal",
         [](pumps::TJobOrder& o) {
             o.paymentKind = kSaleCardPayment;
             o.terminalId = kSaleTerminal;
             o.terminalOrder = true;
             o.terminalCardNumber = "7000111122223333";
             o.terminalTranId = 321;
         },
         nullptr,
         {{"PaymentType", WantNumber(kSaleCardPayment)},
          {"EcrSection", WantNumber(pump.GetEcrSection(kSaleCardPayment, kSaleTerminal))},
          {"CardNumber", WantText("7000111122223333")},
          {"CardTranID", WantNumber(321)}}},
        {"bonuses added later through a discount card",
         nullptr,
         [](pumps::TPump& p) {
             // Written into the running job after its start, so the row has to take the bonus
             // columns from the job and not from the order it was started with.
             p.Job.SavedOpSet = true;
             p.Job.SavedCardNumber = "9001";
             p.Job.SavedOpData.LnrCardTypeID = 4;
             p.Job.SavedOpData.TranID = 55;
             p.Job.SavedOpData.RefundTranID = 56;
             p.Job.BonusAddAccount = 8;
             p.Job.BonusAddFlag = 1;
             p.Job.BonusAddAmount = 120;
         },
         {{"LnrCardTypeID", WantNumber(4)},
          {"LnrCardNumber", WantText("9001")},
          {"LnrCardDebitTranID", WantNumber(55)},
          {"LnrCardRefundTranID", WantNumber(56)},
          {"AddedBonuses", WantNumber(120)},
          {"DelayedBonusAdd", WantNumber(1)}}},
        {"wholesale loading into a trailer",
         [](pumps::TJobOrder& o) {
             o.wholesaleOrderId = 17;
             o.wholesaleIsTrailer = 1;
             o.wholesaleSection = 2;
         },
         nullptr,
         {{"WholesaleID", WantNumber(17)}, {"IsTrailer", WantNumber(1)}, {"SectionNumber", WantNumber(2)}}},
    };
    const data::stationdb::TSchemaTable* table = data::stationdb::FindSchemaTable("output");
    ASSERT_NE(table, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves each case with exactly one row, which the size check below depends on.
        db->Exec("DELETE FROM output");
        pumps::TJobOrder order;
        // Doses are in millilitres and the Amount column in litres: 2000 gives 2.
        order.dose = 2000;
        order.prepaid = true;
        if (c.order) c.order(order);
        const std::int64_t job = Sell(pump, order, c.whileRunning);

        // The plain cash sale's row; a case lists only what differs from it. The 64-bit job id is
        // expected in two signed 32-bit halves: an id of 4294967301 (2^32 + 5) gives EvtGrpIdLo 5
        // and EvtGrpIdHi 1, and a low half of 0xFFFFFFFF is expected as -1.
        std::map<std::string, Want> want = {
            {"TimeStamp", WantSet()},
            {"PumpNo", WantNumber(1)},
            {"TankNo", WantNumber(1)},
            {"ProductCode", WantNumber(92)},
            {"Amount", WantNumber(2)},
            {"Price", WantNumber(price)},
            {"Cost", WantNumber(2 * price)},
            {"PaymentType", WantNumber(0)},
            {"PaymentInfo", WantNumber(0)},
            {"AdditionalPaymentInfo", WantNumber(0)},
            {"CheckPrinted", WantNumber(0)},
            {"DiscountType", WantNumber(1)},
            {"DiscountValue", WantNumber(0)},
            // The tank's manual density, at the temperature of the output.
            {"Density", WantNumber(0.755)},
            {"WSID", WantNumber(0)},
            {"EcrSection", WantNumber(pump.GetEcrSection(0, -1))},
            {"Temperature", WantNumber(20)},
            {"NormalizedDensity", WantNumber(d15)},
            {"NormalizedVolume", WantNumber(pumps::ReducedVolume(1, d15, 20, 2))},
            {"WayBillNumber", WantText("")},
            {"WholesaleID", WantNull()},
            {"IsTrailer", WantNull()},
            {"SectionNumber", WantNull()},
            {"CardNumber", WantNull()},
            {"CardTranID", WantNull()},
            {"FuelClass", WantNumber(4)},
            {"LnrCardTypeID", WantNull()},
            {"LnrCardNumber", WantText("")},
            {"LnrCardDebitTranID", WantNumber(-1)},
            {"LnrCardRefundTranID", WantNumber(-1)},
            {"AddedBonuses", WantNull()},
            {"RemovedBonuses", WantNull()},
            {"DelayedBonusAdd", WantNull()},
            {"EvtGrpIdLo", WantNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(job)))},
            {"EvtGrpIdHi", WantNumber(static_cast<std::int32_t>(static_cast<std::uint64_t>(job) >> 32))},
        };
        for (const auto& [column, value] : c.differs) want[column] = value;

        const db::TDeskRows rows = db->Query("SELECT * FROM output");
        ASSERT_EQ(rows.Rows.size(), 1u);
        // A column added to the table has to get an expectation too: the count is compared with
        // the schema, and a name without an entry stops the test.
        ASSERT_EQ(rows.Columns.size(), table->Fields.size());
        for (std::size_t i = 0; i < rows.Columns.size(); ++i) {
            const std::string& column = rows.Columns[i];
            SCOPED_TRACE(column);
            // Checked before the lookup, since operator[] would quietly add a default entry that
            // expects null.
            ASSERT_TRUE(want.count(column)) << "every column is checked";
            const Want& w = want[column];
            const rtl::Variant& v = rows.Rows[0][i];
            switch (w.kind) {
                case Want::Null:
                    EXPECT_TRUE(v.IsNull()) << rtl::VarToStr(v);
                    break;
                case Want::Present:
                    EXPECT_FALSE(v.IsNull());
                    break;
                case Want::Text:
                    EXPECT_EQ(v.IsNull() ? std::string() : rtl::VarToStr(v), w.text);
                    break;
                case Want::Number:
                    ASSERT_FALSE(v.IsNull());
                    EXPECT_NEAR(rtl::VarToDouble(v), w.number, 1e-9);
                    break;
            }
        }
    }
}

}  // namespace
