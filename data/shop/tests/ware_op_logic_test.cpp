// The stock window's rules on the demo station: the quantity checks of each
// mode, a receipt, a moving with its outgoing number and a correction with
// their counters and shop event records, the number given back, and a
// document that fails half-way leaving nothing written.
#include "data/shop/ware_op_logic.h"

#include <gtest/gtest.h>

#include "data/db/station_demo.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

using rtl::Variant;

// A shop log that keeps its records in memory.
class MemoryShopLog : public data::TShopEventLog {
public:
    MemoryShopLog() : data::TShopEventLog(1) {}
    // The length goes in with the pointer, so the string copies exactly n bytes, zeros included,
    // and the record outlives the caller's buffer.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // Decodes the stored bytes into typed records in the order they were stored, which lets the
    // tests address them by index. Bytes that decode to no record are left out, so a wrong count
    // in a test can mean an unreadable record as well as a missing one.
    std::vector<std::unique_ptr<data::TDataRec>> Records() const
    {
        std::vector<std::unique_ptr<data::TDataRec>> out;
        for (const std::string& b : stored)
            if (auto r = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())))
                out.push_back(std::move(r));
        return out;
    }
    std::vector<std::string> stored;
};

TEST(WareOpAmountCheck, EachModeAgainstTheCounters)
{
    // Stock 2, received 5, moved out 1.5. A receipt can be corrected down by at most 2, the stock,
    // although 5 came in. A moving can be corrected down by at most 1.5, the quantity moved out.
    const TWareCounters ware{7, /*amount*/ 2, /*income*/ 5, /*discard*/ 1.5, 0};
    // Stock 0 with 5 received: even a correction by -1 is refused, with the message that the
    // received goods are sold.
    const TWareCounters sold{7, 0, 5, 0, 0};
    // Stock 4 with nothing received, so there is no receipt to correct.
    const TWareCounters none{7, 4, 0, 0, 0};
    struct Row {
        TWareOpMode mode;
        // The text as the operator types it. Comma and point both serve as the decimal sign:
        // "12,5" and "2.5" are each read as numbers. A lone space counts as nothing entered.
        const char* typed;
        // Without counters there is no stock to compare with, so a receipt of -5 passes here,
        // while -3 is refused for a ware with stock 2.
        std::optional<TWareCounters> counters;
        // An empty string means the quantity is accepted.
        const char* error;
    } cases[] = {
        {TWareOpMode::Receipt, "", ware, "Не введено количество"},
        {TWareOpMode::Receipt, "0", ware, "Неправильное количество"},
        {TWareOpMode::Receipt, "abc", ware, "Неправильное количество"},
        {TWareOpMode::Receipt, "12,5", ware, ""},
        {TWareOpMode::Receipt, "-2", ware, ""},
        {TWareOpMode::Receipt, "-3", ware, "Скорректировать прием товара можно не более чем на 2"},
        {TWareOpMode::Receipt, "-1", sold, "Корректировать прием товара нельзя -- весь принятый товар реализован"},
        {TWareOpMode::Receipt, "-1", none, "Скорректировать прием товара нельзя"},
        {TWareOpMode::Receipt, "-5", std::nullopt, ""},
        {TWareOpMode::Moving, "0", ware, "Неправильное количество"},
        {TWareOpMode::Moving, "2", ware, ""},
        {TWareOpMode::Moving, "2.5", ware, "Количество к перемещению превышает количество на складе"},
        {TWareOpMode::Moving, "-1,5", ware, ""},
        {TWareOpMode::Moving, "-2", ware, "Скорректировать перемещение товара можно не более чем на 1,5"},
        {TWareOpMode::Moving, "-1", sold, "Скорректировать перемещение товара нельзя"},
        {TWareOpMode::Correction, "0", ware, ""},
        {TWareOpMode::Correction, "100", std::nullopt, ""},
        {TWareOpMode::Correction, "-0,5", ware, "Неправильное количество"},
        {TWareOpMode::Correction, " ", ware, "Не введено количество"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " mode " + std::to_string(static_cast<int>(c.mode)));
        EXPECT_EQ(CheckWareOpAmount(c.mode, c.typed, c.counters), c.error);
    }
}

class WareOpDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name contains the test's name, so the tests of this fixture do not share a
        // database.
        folder = os::testing::FreshTestFolder(std::string("WareOp_") + info->name());
        station = data::stationdb::BuildDemoStation(folder + "/station");
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // Code 1 is the station itself; 5 and 9 are the possible other sides of a document. The
        // tests rely on this order: index 0 is 5 and index 1 is 9.
        connection->Exec("INSERT INTO TradeObjs (Code, ObjType, Name) VALUES (1, 0, 'Эта АЗС'), (5, 1, 'Склад'), "
                         "(9, 1, 'АЗС-9')");
        services.eventLog = &log;
        // Stands in for the ware picker. It notes the kind and the search text it was asked with
        // and answers with whatever the test has put in pick.
        services.pickWare = [this](std::int32_t kind, const std::string& text) {
            picks.push_back(std::to_string(kind) + ":" + text);
            return pick;
        };
    }
    // Reads the counters from the database on each call, so a test sees what was really written.
    // The ware must exist, since the result is dereferenced at once.
    TWareCounters Counters(std::int32_t code) { return *LoadWareCounters(*connection, code); }
    std::int32_t NextOutDocNo()
    {
        return rtl::VarToInt(connection->Query("SELECT NextOutDocNo FROM afscfg").Rows.at(0).at(0));
    }

    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    MemoryShopLog log;
    TWareOpServices services;
    std::vector<std::string> picks;
    // -1 plays the part of a cancelled pick; a test sets a ware code before adding a row through
    // the picker.
    std::int32_t pick = -1;
};

TEST_F(WareOpDemo, AReceiptCountsInAndRecordsItsLines)
{
    TWareOpLogic op(*connection, TWareOpMode::Receipt, services);
    op.Open();
    EXPECT_EQ(op.Caption(), "Прием товаров");
    EXPECT_FALSE(op.OtherSideShown());
    ASSERT_EQ(op.TradeObjects().size(), 2u) << "this station itself is not offered";
    EXPECT_TRUE(core::IsValidRudGuid(op.StationNumber(), op.DocumentId()));
    EXPECT_EQ(op.CancelQuestion(), "");

    // A refused Ok leaves the document open, so the same object goes on to take lines.
    EXPECT_EQ(op.Ok().error, "Не введено ни одного товара");
    pick = 101;
    EXPECT_EQ(op.AddRow(std::nullopt, "В"), "");
    EXPECT_EQ(picks, std::vector<std::string>{"2:В"});
    // This barcode belongs to ware 103, as the second line record shows further down.
    EXPECT_EQ(op.AddByBarcode("4600000000039"), "");
    EXPECT_EQ(op.AddByBarcode("4600000000039"), "Такой товар уже введен");
    EXPECT_EQ(op.AddByBarcode("0000"), "Товар не найден");
    pick = -1;
    EXPECT_EQ(op.AddRow(std::nullopt), "") << "a cancelled pick adds nothing";
    ASSERT_EQ(op.Lines().size(), 2u);
    EXPECT_EQ(op.Lines()[1].wareName, "Шоколад молочный");
    EXPECT_DOUBLE_EQ(op.Lines()[1].present, 30);
    // Both lines still have no quantity, and Ok checks them before writing anything.
    EXPECT_EQ(op.Ok().error, "Не введено количество");
    EXPECT_EQ(op.SetAmount(0, "10"), "");
    EXPECT_EQ(op.SetAmount(1, "-31"), "Корректировать прием товара нельзя -- весь принятый товар реализован")
        << "the demo stock was never received";
    EXPECT_EQ(op.SetAmount(1, "2,5"), "");
    // The question is empty while the document has no lines and is asked once there is something
    // to lose.
    EXPECT_EQ(op.CancelQuestion(), "Отменить прием товара?");
    EXPECT_TRUE(op.NeedsNumberQuestion());
    // The spaces are typed on purpose: the number reaches the record as "17".
    op.docNo = " 17 ";
    op.note = "от поставщика";
    EXPECT_FALSE(op.NeedsNumberQuestion());

    const auto result = op.Ok();
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(op.Done());
    // 48 in stock plus 10 received gives 58, and the income counter rises by the same 10. Ware 103
    // goes from 30 to 32.5.
    EXPECT_DOUBLE_EQ(Counters(101).amount, 58);
    EXPECT_DOUBLE_EQ(Counters(101).income, 10);
    EXPECT_DOUBLE_EQ(Counters(103).amount, 32.5);

    const auto records = log.Records();
    // A head, two lines and an end.
    ASSERT_EQ(records.size(), 4u);
    auto* begin = dynamic_cast<data::TBeginWareInOutRec*>(records[0].get());
    ASSERT_TRUE(begin);
    EXPECT_TRUE(begin->isinc);
    EXPECT_EQ(begin->doc, "17");
    EXPECT_EQ(begin->note, "от поставщика");
    EXPECT_EQ(begin->osc, 5) << "the first trade object in receipt mode";
    EXPECT_EQ(begin->did, static_cast<std::int64_t>(op.DocumentId()));
    // Index 0 is the head and 1 the line of ware 101, so 2 is the line of ware 103. Its orm is the
    // stock before the receipt, 30, not the 32.5 after it.
    auto* line = dynamic_cast<data::TWareInOutRec*>(records[2].get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->wc, 103);
    EXPECT_DOUBLE_EQ(line->orm, 30);
    EXPECT_DOUBLE_EQ(line->qty, 2.5);
    EXPECT_DOUBLE_EQ(line->sprc, -1);
}

TEST_F(WareOpDemo, AMovingTakesItsNumberAndGivesItBackWhenCancelled)
{
    // Read from the database rather than fixed, so the test holds whatever number the demo station
    // starts with.
    const std::int32_t first = NextOutDocNo();
    {
        TWareOpLogic op(*connection, TWareOpMode::Moving, services);
        op.Open();
        EXPECT_EQ(op.docNo, "Нкл1-" + std::to_string(first));
        // Open takes the number at once, not on Ok, so two windows open together never show the
        // same one.
        EXPECT_EQ(NextOutDocNo(), first + 1);
        op.CloseWithoutOk();
        EXPECT_EQ(NextOutDocNo(), first) << "given back";
    }
    TWareOpLogic a(*connection, TWareOpMode::Moving, services);
    a.Open();
    TWareOpLogic b(*connection, TWareOpMode::Moving, services);
    b.Open();
    EXPECT_EQ(a.docNo, "Нкл1-" + std::to_string(first));
    EXPECT_EQ(b.docNo, "Нкл1-" + std::to_string(first + 1));
    // Here a holds first, b holds first + 1 and the counter stands at first + 2. Lowering the
    // counter for a would hand out b's number a second time, so it stays.
    a.CloseWithoutOk();
    EXPECT_EQ(NextOutDocNo(), first + 2) << "a number taken since keeps the first one taken";

    // An index into the trade objects, not a code: 1 selects the object with code 9, which the
    // head record carries as osc.
    b.otherSide = 1;
    ASSERT_EQ(b.AddRow(104), "");
    // The stock of ware 104 is 12, so 13 is refused; the 4 entered next leaves 8.
    EXPECT_EQ(b.SetAmount(0, "13"), "Количество к перемещению превышает количество на складе");
    EXPECT_EQ(b.SetAmount(0, "4"), "");
    EXPECT_EQ(b.Ok().error, "");
    // Closing after a successful Ok must not give the number back, because the written document
    // now bears it.
    b.CloseWithoutOk();
    EXPECT_EQ(NextOutDocNo(), first + 2) << "a moving done keeps its number";
    EXPECT_DOUBLE_EQ(Counters(104).amount, 8);
    EXPECT_DOUBLE_EQ(Counters(104).discard, 4);
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    auto* begin = dynamic_cast<data::TBeginWareInOutRec*>(records[0].get());
    ASSERT_TRUE(begin);
    EXPECT_FALSE(begin->isinc);
    EXPECT_EQ(begin->osc, 9);
    EXPECT_EQ(begin->doc, b.docNo);
}

TEST_F(WareOpDemo, ACorrectionMovesTheInitialRemainderAndSkipsUnchangedWares)
{
    TWareOpLogic op(*connection, TWareOpMode::Correction, services);
    op.Open();
    EXPECT_FALSE(op.HeaderShown());
    EXPECT_TRUE(op.TradeObjects().empty());
    ASSERT_EQ(op.AddRow(101), "");
    ASSERT_EQ(op.AddRow(102), "");
    // In this mode the typed value is the new remainder, not a difference: 48 becomes 40.
    ASSERT_EQ(op.SetAmount(0, "40"), "");
    ASSERT_EQ(op.SetAmount(1, "8,5"), "") << "the same remainder";
    EXPECT_FALSE(op.NeedsNumberQuestion());
    EXPECT_EQ(op.Ok().error, "");
    EXPECT_DOUBLE_EQ(Counters(101).amount, 40);
    EXPECT_DOUBLE_EQ(Counters(101).initialRemainder, 40);
    EXPECT_DOUBLE_EQ(Counters(102).amount, 8.5);
    EXPECT_DOUBLE_EQ(Counters(102).initialRemainder, 8.5);
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u) << "no record for the unchanged remainder, no document head";
    auto* c = dynamic_cast<data::TWareRemainderCorrectionRec*>(records[0].get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->wc, 101);
    // The record holds both remainders, the old in orm and the new in nrm.
    EXPECT_DOUBLE_EQ(c->orm, 48);
    EXPECT_DOUBLE_EQ(c->nrm, 40);
}

TEST_F(WareOpDemo, AFailureHalfWayLeavesNothingWritten)
{
    TWareOpLogic op(*connection, TWareOpMode::Receipt, services);
    op.Open();
    ASSERT_EQ(op.AddRow(101), "");
    ASSERT_EQ(op.AddRow(103), "");
    ASSERT_EQ(op.SetAmount(0, "5"), "");
    ASSERT_EQ(op.SetAmount(1, "5"), "");
    // The trigger rejects just ware 103, the second line, so the update of ware 101 has already
    // run inside the transaction when the failure comes.
    connection->Exec("CREATE TRIGGER failing BEFORE UPDATE ON Wares WHEN NEW.Code = 103 "
                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // A database failure leaves Ok as an exception; broken entry rules come back as error text
    // instead.
    EXPECT_ANY_THROW(op.Ok());
    EXPECT_FALSE(op.Done());
    EXPECT_DOUBLE_EQ(Counters(101).amount, 48) << "the first line is rolled back with the second";
    // No event may reach the log for a document that was rolled back, or the log would tell of a
    // receipt the stock never saw.
    EXPECT_TRUE(log.stored.empty());
    EXPECT_EQ(op.Lines().size(), 2u);

    connection->Exec("DROP TRIGGER failing");
    // The lines are still there, so the same document can be tried again. 48 + 5 = 53 shows that
    // the first line counted once, not twice.
    EXPECT_EQ(op.Ok().error, "");
    EXPECT_DOUBLE_EQ(Counters(101).amount, 53);
    EXPECT_DOUBLE_EQ(Counters(103).amount, 35);
}

TEST_F(WareOpDemo, StockThatMovedSinceEntryIsCheckedAgainAndGoneWaresAreSkipped)
{
    TWareOpLogic op(*connection, TWareOpMode::Moving, services);
    op.Open();
    ASSERT_EQ(op.AddRow(104), "");
    // 10 fits the stock of 12 at the moment of entry.
    ASSERT_EQ(op.SetAmount(0, "10"), "");
    connection->Exec("UPDATE Wares SET Amount = 3 WHERE Code = 104");  // sold meanwhile
    // Ok checks the quantities against the present stock, not the stock seen at entry. Its message
    // starts with the ware's name, since it has to tell which line is at fault.
    const auto refused = op.Ok();
    EXPECT_EQ(refused.error, "Омыватель стекла 5 л: Количество к перемещению превышает количество на складе");
    EXPECT_DOUBLE_EQ(Counters(104).amount, 3);
    EXPECT_TRUE(log.stored.empty());

    ASSERT_EQ(op.SetAmount(0, "3"), "");
    ASSERT_EQ(op.AddRow(101), "");
    ASSERT_EQ(op.SetAmount(1, "1"), "");
    // Ware 101 vanishes after its line was accepted. Ok skips that line with a notice and still
    // completes the document for ware 104, whose 3 use up the stock exactly.
    connection->Exec("DELETE FROM Wares WHERE Code = 101");
    const auto done = op.Ok();
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(done.notices, std::vector<std::string>{"Товар удален из офиса"});
    EXPECT_DOUBLE_EQ(Counters(104).amount, 0);
    EXPECT_EQ(log.Records().size(), 3u) << "head, the one line written, end";
}

}  // namespace
}  // namespace station
