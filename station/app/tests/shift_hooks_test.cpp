// What the workstation's services do for the shift operations of its data
// module: the database backup of a closed station shift, the ware prices
// prepared for the next shift, and the event log's records of a shift's
// start, all through the services the program starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/shift_records.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/os/folders.h"
#include "platform/os/tests/build_paths.h"
#include "station/cards/card_reader_manager.h"
#include "data/events/catalogue_records.h"
#include "data/events/rud_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "devices/pumps/forecourt.h"
#include "devices/terminals/shared/card_transaction.h"
#include "station/data/shift_types.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/station_data.h"

namespace {

// The price and remainder tests turn this option on before they open a shift, because the opening
// is where it shows; the price row without it finds its prepared price untouched.
constexpr std::uint32_t kOptShopSupport = 0x00000002;

// The station's own folder holds its archives (the installation folder of
// the services).
class ShiftHooks : public station::testing::ServicesFixture {
protected:
    void Options(station::TStationServicesOptions& o) override { o.installFolder = station.StationFolder; }
    void TearDown() override
    {
        core::SetProgOpt(kOptShopSupport, shopSupport_);
        ServicesFixture::TearDown();
    }
    void WithShopSupport()
    {
        shopSupport_ = core::IsOpt(kOptShopSupport);
        core::EnableProgOpt(kOptShopSupport);
    }
    // The information records of the event log that begin with the text.
    std::vector<std::string> InfoRecords(const std::string& prefix)
    {
        // A log that gives no enumeration ends in an empty list, just like a log without a match,
        // so a test that needs a record must check the size before it reads one.
        std::vector<std::string> found;
        auto records = services->EventLog().Enumeration();
        while (records) {
            auto rec = records->Next();
            if (!rec)
                break;
            if (const auto* info = dynamic_cast<const data::TApplicationInfoRec*>(rec.get()))
                if (info->msg.rfind(prefix, 0) == 0)
                    found.push_back(info->msg);
        }
        return found;
    }
    // Collects the records of one type in the order of the log. Each is copied out because the
    // enumeration's record is destroyed at the end of the round.
    template <class T>
    std::vector<T> Records()
    {
        std::vector<T> found;
        auto records = services->EventLog().Enumeration();
        while (records) {
            auto rec = records->Next();
            if (!rec)
                break;
            if (const auto* r = dynamic_cast<const T*>(rec.get()))
                found.push_back(*r);
        }
        return found;
    }
    bool shopSupport_ = false;
};

TEST_F(ShiftHooks, AStationShiftCloseArchivesTheDatabaseUnderItsShiftNumber)
{
    // Read before the close, since the closed shift's number names both the folder and the file:
    // shift 5 would go to backup/__RUD__DB__BACKUP__/5/rud_db_5.packed.
    const std::int32_t order = data->Shift().relayOrder;
    ASSERT_GT(order, 0);
    const std::filesystem::path archive = std::filesystem::path(station.StationFolder) / "backup" /
                                          "__RUD__DB__BACKUP__" / std::to_string(order) /
                                          ("rud_db_" + std::to_string(order) + ".packed");
    ASSERT_FALSE(std::filesystem::exists(archive));
    // The shorter prefix, without the line break, rules out every earlier record that begins so;
    // the summary found below is therefore the work of this close.
    ASSERT_TRUE(InfoRecords("Архивирование БД").empty());
    data->CloseRelay();
    // The register's queue and the posted calls are served to their end before the shift's state
    // is judged; the tests here do so after each close and opening.
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    EXPECT_TRUE(std::filesystem::exists(archive)) << "the closed shift's archive";
    EXPECT_GT(std::filesystem::file_size(archive), 0u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(station.StationFolder) / "backup/cur/lastbkp.packed"))
        << "the last archive kept beside the station";
    const std::vector<std::string> summary = InfoRecords("Архивирование БД\r\n");
    ASSERT_EQ(summary.size(), 1u) << "the backup's summary in the event log";
    EXPECT_NE(summary[0].find("Архивирование успешно завершено."), std::string::npos) << summary[0];
    EXPECT_EQ(boxes.Texts().find("Архивирование базы данных не выполнено"), std::string::npos) << boxes.Texts();
    // The working folder went with the backup.
    for (const auto& e : std::filesystem::directory_iterator(station.StationFolder + "data"))
        EXPECT_NE(e.path().filename().string().rfind("bcktmp.", 0), 0u) << e.path();

    // The next close makes the next shift's archive; the last one moves
    // aside.
    data->OpenRelay();
    SettleRegister();
    const std::int32_t next = data->Shift().relayOrder;
    ASSERT_EQ(next, order + 1);
    data->CloseRelay();
    SettleRegister();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(station.StationFolder) / "backup" /
                                        "__RUD__DB__BACKUP__" / std::to_string(next) /
                                        ("rud_db_" + std::to_string(next) + ".packed")));
    // Only the last summary is looked at, because the first close has left its own in the same
    // log.
    const std::vector<std::string> again = InfoRecords("Архивирование БД\r\n");
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again.back().find("Архивирование успешно завершено."), std::string::npos) << again.back();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(station.StationFolder) / "backup/prev/lastbkp.packed"));
}

TEST_F(ShiftHooks, TheProgramsWindowTakesTheBackupWhileTheModeIsAttended)
{
    std::vector<std::int32_t> shown;
    int waited = 0;
    // With this hook set the services hand the shift's number to the window and make no summary of
    // their own. Both hooks refer to locals of the test while the services live on until TearDown,
    // so no shift may be closed after the test's body ends.
    services->shiftBackupWindow = [&shown](std::int32_t order) { shown.push_back(order); };
    services->waitBackgroundBackup = [&waited] { ++waited; };
    const std::int32_t order = data->Shift().relayOrder;
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    // Comparing the whole list proves two things: the window was called once, and with the number
    // of the shift being closed rather than the next one.
    EXPECT_EQ(shown, std::vector<std::int32_t>{order});
    EXPECT_EQ(waited, 1) << "a background backup is waited for first";
    EXPECT_TRUE(InfoRecords("Архивирование БД\r\n").empty()) << "the window records its own summary";
}

// The readers' side of the card transactions: one left open (waiting in
// state 2) and one another job still works on; each operation queued is
// answered through the workstation's calls, as a terminal's result is.
struct TOpenReaderTransactions final : pumps::ICardTransactions {
    explicit TOpenReaderTransactions(station::TData& data) : data(data) {}
    station::TData& data;
    // Both transactions lie with the one reader and differ in their state below: 11 is in state 2
    // and must be run, 12 is in state 1 and must be left alone.
    std::map<std::int32_t, pumps::TCashCardTranRecord> records{{11, {11, "1111", 0, 1234500, 2000, 50}},
                                                                {12, {12, "1212", 0, 0, 0, 0}}};
    std::map<std::int32_t, std::int32_t> states{{11, 2}, {12, 1}};
    std::vector<std::int32_t> queued;
    std::vector<std::uint8_t> stateAtResult;
    std::vector<std::int32_t> Readers() override { return {7}; }
    std::vector<pumps::TCashCardTranRecord> CashCardRecords(std::int32_t) override
    {
        std::vector<pumps::TCashCardTranRecord> out;
        for (const auto& [n, r] : records) out.push_back(r);
        return out;
    }
    // A number that is not in the map is added with state 0 by this lookup; the close asks only
    // about the two listed.
    std::int32_t TransactionState(std::int32_t, std::int32_t n) override { return states[n]; }
    // Replaces the flags instead of adding to them, so the record shows exactly what the caller
    // last wrote.
    void MarkCashCardRecord(std::int32_t, std::int32_t n, std::uint32_t flags) override { records[n].flags = flags; }
    std::int32_t QueueCardOperation(std::int32_t, std::int32_t, terminals::TOpData& op) override
    {
        queued.push_back(op.OrigTranID);
        // The first operation gets 901, the next 902; the numbers stay clear of the transactions'
        // own 11 and 12.
        const std::int32_t id = 900 + static_cast<std::int32_t>(queued.size());
        // The result is posted, not given at once: the caller first gets the id from the return
        // below and can wait for it. Notified from here directly, the result would come for an id
        // that nobody knows yet.
        rtl::CurrentUiDispatcher().Post([this, id] {
            // Noted before the notification, because the result may let the close go on and change
            // the state.
            stateAtResult.push_back(data.GetRelayState());
            data.Forecourt().NotifyCardTransaction(id, true);
        });
        return id;
    }
};

TEST_F(ShiftHooks, TheCloseRunsTheCardTransactionsLeftOpenAndWaitsForTheirResults)
{
    pumps::TForecourt& fc = data->Forecourt();
    TOpenReaderTransactions readers(*data);
    // The services' own manager is kept aside, as the forecourt holds a bare pointer.
    pumps::ICardTransactions* manager = fc.services.cards;
    fc.services.cards = &readers;
    data->CloseRelay();
    // Put back at once: the forecourt outlives the local readers, and the teardown must not meet a
    // pointer to them.
    fc.services.cards = manager;
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    EXPECT_EQ(readers.queued, std::vector<std::int32_t>{11}) << "only the transaction left waiting";
    EXPECT_EQ(readers.stateAtResult, std::vector<std::uint8_t>{station::kRelayClosing})
        << "its result came while the close waited for it";
    // No transaction is left registered, so nothing still waits for a result after the close.
    EXPECT_EQ(fc.RegisteredCardTransactionCount(), 0u);
    // Only this bit is tested; whatever other flags the close writes are left open.
    EXPECT_EQ(readers.records[11].flags & 0x4, 0x4u) << "taken: not run again at the next close";
}

struct TWarePriceCase {
    const char* name;
    bool shopSupport;
    std::int32_t code;
    double price;
    // Null means that no price was prepared for the ware.
    rtl::Variant newPrice;
    double amount;
    double priceAfter;
    // Tells whether NewPrice still holds a value after the opening: an applied price is cleared
    // from it, one that was not applied stays.
    bool newPriceLeft;
    int records;
};

TEST_F(ShiftHooks, AShiftOpenedAppliesTheWarePricesPreparedForItAndRecordsEachChange)
{
    ASSERT_TRUE(services->Shop() && services->Shop()->IsInitialized());
    const TWarePriceCase cases[] = {
        {"a prepared price", true, 901, 50, rtl::Variant(55.5), 4, 55.5, false, 1},
        {"no price prepared", true, 902, 30, rtl::Variant::Null(), 2, 30, false, 0},
        {"a price prepared lower", true, 903, 80, rtl::Variant(72), 0, 72, false, 1},
        {"without shop support nothing is applied", false, 904, 40, rtl::Variant(44), 1, 40, true, 0},
    };
    for (const TWarePriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the ware of the row before; codes from 900 up belong to this test, and the demo
        // station's lower codes are kept.
        connection->Exec("DELETE FROM \"Wares\" WHERE \"Code\" >= 900");
        connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", "
                         "\"NewPrice\", \"Amount\") VALUES (?, 'Товар', 0, 0, ?, ?, ?)",
                         {rtl::Variant(c.code), rtl::Variant(c.price), c.newPrice, rtl::Variant(c.amount)});
        if (c.shopSupport)
            WithShopSupport();
        else
            core::SetProgOpt(kOptShopSupport, false);
        // The demo station begins with an open shift and every row leaves one open, so it is
        // closed first. The ware is already in the table by now, and the opening below finds its
        // prepared price.
        if (data->IsRelayInProgress()) {
            data->CloseRelay();
            SettleRegister();
        }
        data->OpenRelay();
        SettleRegister();
        ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
        const db::TDeskRows row = connection->Query(
            "SELECT \"Price\", \"NewPrice\" FROM \"Wares\" WHERE \"Code\" = ?", {rtl::Variant(c.code)});
        ASSERT_EQ(row.Rows.size(), 1u);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(row.Rows[0][0]), c.priceAfter);
        EXPECT_EQ(!row.Rows[0][1].IsNull(), c.newPriceLeft);
        std::vector<data::TWarePriceChangeRec> changes;
        // The log keeps the changes of the earlier rows, so they are told apart by the ware's
        // code: the third row still meets the record of ware 901 and must not count it.
        for (const data::TWarePriceChangeRec& r : Records<data::TWarePriceChangeRec>())
            if (r.wc == c.code)
                changes.push_back(r);
        ASSERT_EQ(changes.size(), static_cast<std::size_t>(c.records));
        if (c.records == 1) {
            const data::TWarePriceChangeRec& change = changes.back();
            // For ware 901 the record holds the old price 50, the new price 55.5 and the amount 4.
            // Prices are compared as Currency, so no rounding of doubles comes in.
            EXPECT_EQ(change.oprc, rtl::Currency::FromDouble(c.price));
            EXPECT_EQ(change.nprc, rtl::Currency::FromDouble(rtl::VarToDouble(c.newPrice)));
            EXPECT_DOUBLE_EQ(change.qty, c.amount);
        }
    }
}

TEST_F(ShiftHooks, AShiftStartLogsTheShopsRemaindersBesideTheDataModulesRecords)
{
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (911, 'Вода', 0, 0, 45, 12)");
    WithShopSupport();
    data->CloseRelay();
    SettleRegister();
    // Earlier shift starts may have left such records, so the opening is measured by the one
    // record it adds.
    const std::size_t before = Records<data::TWareRemaindersRec>().size();
    data->OpenRelay();
    SettleRegister();
    ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    const std::vector<data::TWareRemaindersRec> remainders = Records<data::TWareRemaindersRec>();
    ASSERT_EQ(remainders.size(), before + 1);
    const data::TWareRemaindersRec& r = remainders.back();
    // Needed because a loop that never meets the ware checks nothing and would pass.
    bool water = false;
    // The codes and the remainders are two lists in step: the same index belongs to the same ware.
    for (std::size_t i = 0; i < r.wc.size(); ++i)
        if (r.wc[i] == 911) {
            water = true;
            // Remainders are recorded in thousandths: the stock of 12 is written as 12000.
            EXPECT_EQ(r.wr[i], 12000);
        }
    EXPECT_TRUE(water) << "the stocked ware in the shift's first remainders";
}

// A terminal of the scripted driver behind a CardTerms row.
class ShiftHooksWithTerminal : public ShiftHooks {
protected:
    static constexpr std::int32_t kTerm = 6;
    // Opens the same library file that Options() links into the station's drivers folder. The
    // loader takes one file under two names for one library, so what the test scripts here is what
    // the station's terminal does; a copy would have its own state.
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};

    // SetUp calls this before it builds the services, so the library and the terminal's row are
    // both in place when they start. A failed assertion leaves only this method, and SetUp goes on
    // after it.
    void Options(station::TStationServicesOptions& o) override
    {
        ShiftHooks::Options(o);
        const std::string drivers = o.installFolder + "drivers";
        ASSERT_TRUE(os::ForceFolders(drivers));
        // A hard link: the station loads the very library the test scripts.
        ASSERT_EQ(link(NR_TEST_CARD_DRIVER, (drivers + "/libtestcard.so").c_str()), 0)
            << "the drivers folder must be on the build folder's file system: " << strerror(errno);
        connection->Exec("INSERT INTO \"CardTerms\" (\"TermID\", \"TermName\", \"UserTermName\", \"CashCardSupport\", "
                         "\"CashCardPaymentID\", \"TurnedOn\") VALUES (?, 'TestCardDriver', 'Банк', 1, 3, 1)",
                         {rtl::Variant(kTerm)});
    }
    void TearDown() override
    {
        driver.Release();
        ShiftHooks::TearDown();
    }
};

// A payment-card operation of the shift whose refund failed still owes the
// card: the shift's close leaves its record (operation 7) in the event log
// before the shift's end, so it is the closed shift's; a finished one
// leaves none.
TEST_F(ShiftHooksWithTerminal, TheCloseRecordsWhatThePaymentCardOperationsStillOwe)
{
    station::TCardReaderManager& cards = services->Cards();
    // The wait goes on serving the dispatcher, so calls posted meanwhile are still run; after
    // 20000 ms without a ready terminal the test gives up.
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return cards.IsTermReady(kTerm); }, 20000)) << boxes.Texts();
    struct {
        std::int32_t id, failedOp;
    } chains[] = {{901, 4}, {902, 4}};
    // Both operations go through the same steps and differ only in their number, so the removal
    // below is the one reason for a different outcome.
    for (const auto& c : chains) {
        station::TCashCardTranData d;
        d.TermID = kTerm;
        d.TranID = c.id;
        d.Quantity = 2000;
        d.Sum = rtl::Currency::FromDouble(100);
        d.CardNumber = "4000" + std::to_string(c.id);
        cards.RegisterCashCardTran(d);
        cards.UpdateCashCardTran(c.id, c.failedOp, 0, 100, 2000, 50);
    }
    cards.RemoveCashCardTran(902);  // its refund was made after all
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();

    // Both kinds of record go into one list in the order of the log, so the comparison checks
    // their places as well as their presence: a debt written after the shift's end would fail.
    std::vector<std::string> order;
    auto records = services->EventLog().Enumeration();
    while (records) {
        auto rec = records->Next();
        if (!rec)
            break;
        if (const auto* op = dynamic_cast<const data::TCardOperationRec*>(rec.get()); op && op->op == 7)
            order.push_back("owed " + op->cno);
        else if (dynamic_cast<const data::TRelayEndRec*>(rec.get()))
            order.push_back("shift end");
    }
    // Operation 901 has the card number 4000901; 902 was removed before the close and is missing.
    // The list also allows a single shift end in the whole log.
    EXPECT_EQ(order, (std::vector<std::string>{"owed 4000901", "shift end"}));
}

// A loading point's shift steps run on the station database through the
// global adapter the services set: the close refuses while a loading is
// under way, the opening clears the finished orders. Without that adapter
// both ended in "Адаптер базы данных не задан", so a loading point could
// neither close nor open a shift.
class LoadingPointShift : public ShiftHooks {
protected:
    // Set before the data module exists, because it reads the workplace type at its start; a
    // change made in the test's body would come too late.
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 8");
    }
    // The sent mark goes in as SQL text rather than as a bound value, so a caller can give NULL as
    // well as 1. Each order gets one section, which lets the test see whether the sections go with
    // their order.
    void Order(int id, int status, const char* sent)
    {
        connection->Exec("INSERT INTO \"FuelWholesales\" (\"ID\", \"Status\", \"Sent\") VALUES (?, ?, " +
                             std::string(sent) + ")",
                         {rtl::Variant(id), rtl::Variant(status)});
        connection->Exec("INSERT INTO \"FuelWholesaleDetails\" (\"FuelWholesaleID\", \"SectionID\") VALUES (?, 1)",
                         {rtl::Variant(id)});
    }
    // "gone", "archived" or "kept".
    std::string OrderState(int id)
    {
        const auto rows = connection->Query("SELECT \"Archived\" FROM \"FuelWholesales\" WHERE \"ID\" = ?",
                                            {rtl::Variant(id)});
        if (rows.Rows.empty())
            return "gone";
        const rtl::Variant archived = rows.Rows[0][0];
        // An order whose mark was never set has Null here and counts as kept; the conversion is
        // reached only with a value.
        return !archived.IsNull() && rtl::VarToBool(archived) ? "archived" : "kept";
    }
};

TEST_F(LoadingPointShift, TheCloseWaitsForStartedLoadingsAndTheOpeningClearsTheFinishedOrders)
{
    // Checked first, since at an ordinary workplace the steps for loadings would not be put to the
    // test.
    ASSERT_EQ(data->Forecourt().site.workplaceType, 8) << "the data module's start read the loading point";
    constexpr int kFilling = 11, kComplete = 8, kSentToDepot = 4;
    Order(1, kFilling, "NULL");
    // The refusal comes as an abort exception, so the close does not return normally and the shift
    // must be found still open.
    EXPECT_THROW(data->CloseRelay(), rtl::EAbort) << "refused after its box";
    SettleRegister();
    EXPECT_TRUE(data->IsRelayInProgress()) << "a loading under way keeps the shift open";
    EXPECT_NE(boxes.Texts().find("Сначала закройте наряды, по которым начат налив"), std::string::npos)
        << boxes.Texts();
    // Shows that the refusal came from the started loading, not from a database step that could
    // not run.
    EXPECT_EQ(boxes.Texts().find("Адаптер базы данных не задан"), std::string::npos) << boxes.Texts();

    // Order 1 is the one that held the close back; completed, it no longer does. Order 3, in
    // status 4, is still unfinished but not started, and must not hold the close.
    connection->Exec("UPDATE \"FuelWholesales\" SET \"Status\" = ? WHERE \"ID\" = 1", {rtl::Variant(kComplete)});
    Order(2, kComplete, "1");
    Order(3, kSentToDepot, "NULL");
    // Drops the boxes of the refused close, so a failure below prints only those of this attempt.
    boxes.Clear();
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    data->OpenRelay();
    SettleRegister();
    ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    // Orders 1 and 2 are both in status 8 and differ only in the sent mark: NULL leaves the order
    // archived, 1 lets it be deleted. Order 3 is neither, as it is not complete.
    const struct {
        const char* name;
        int id;
        const char* state;
    } orders[] = {
        {"completed, not yet sent to the office", 1, "archived"},
        {"completed and sent", 2, "gone"},
        {"still waiting for its loading", 3, "kept"},
    };
    for (const auto& o : orders)
        EXPECT_EQ(OrderState(o.id), o.state) << o.name;
    EXPECT_TRUE(connection->Query("SELECT 1 FROM \"FuelWholesaleDetails\" WHERE \"FuelWholesaleID\" = 2").Rows.empty())
        << "the sent order's sections went with it";
}

}  // namespace
