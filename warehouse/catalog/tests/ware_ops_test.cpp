// The catalogue's ware changes on a current trade database: the documents
// and sales that keep a ware from deletion, checked in a fixed order, the
// deletion of a ware with its barcodes and its DeletedWares row in one
// transaction, and the move of wares to another group with one event each.
#include "warehouse/catalog/ware_ops.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

// Runs TWareOps against the real tables while the question, the setting for deleted codes and the
// version reset are replaced by lambdas. They read the fixture's members at the time of the call,
// so a test may change keeps or confirm after SetUp.
class WareOpsTest : public testing::WareCardTest {
public:
    // Some tests call SetUp again for each case, so the flags and the list of questions are put
    // back here and do not rely on their initial values.
    void SetUp() override
    {
        WareCardTest::SetUp();
        keeps = true;
        asked.clear();
        confirm = true;
        TWareOpsContext c;
        c.Storage = storage.get();
        c.EventLog = &log;
        c.ResetWaresVer = [this] { ++resets; };
        c.KeepsDeletedCodes = [this] { return keeps; };
        c.Confirm = [this](const std::string& q) {
            asked.push_back(q);
            return confirm;
        };
        // The operations object is rebuilt each time because its context holds the raw pointer of
        // the storage that the base SetUp has just provided.
        ops = std::make_unique<TWareOps>(c);
    }
    // Like the three helpers after it, writes a document header and one line that names the ware.
    // The number and time in the header are what the refusal quotes, so the texts expected in the
    // test depend on them.
    void Supply(std::int32_t ware)
    {
        Exec(*db, "INSERT INTO WareComings (Code, DocNo, DateTime) VALUES (1, 'П-17', '2026-12-01 10:30:00')");
        Exec(*db, "INSERT INTO WaresInComings (Code, WareComingCode, WareCode) VALUES (1, 1, " + std::to_string(ware) + ")");
    }
    void Transfer(std::int32_t ware)
    {
        Exec(*db, "INSERT INTO WareMovings (Code, DocNo, DateTime) VALUES (2, 'М-3', '2026-12-02 11:00:00')");
        Exec(*db, "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode) VALUES (2, 2, " + std::to_string(ware) + ")");
    }
    void Operation(std::int32_t ware)
    {
        Exec(*db, "INSERT INTO WareOps (Code, DocNo, DateTime) VALUES (3, 'И-9', '2026-12-03 12:00:00')");
        Exec(*db, "INSERT INTO WaresInOps (Code, WareOpCode, WareCode) VALUES (3, 3, " + std::to_string(ware) + ")");
    }
    void Cashless(std::int32_t ware)
    {
        Exec(*db, "INSERT INTO WareCashlessExpenditure (Code, DocNo, DateTime, SupplierCode) VALUES (4, 'Б-1', "
                  "'2026-12-04 13:00:00', 1)");
        Exec(*db, "INSERT INTO WareCashlessExpenditureDetails (Code, WareCashlessExpenditureCode, WareCode) VALUES "
                  "(4, 4, " + std::to_string(ware) + ")");
    }
    // A sale has no document number: it hangs on a shift interval, which hangs on a shift. Its
    // refusal is therefore a constant text.
    void Sold(std::int32_t ware)
    {
        Exec(*db, "INSERT INTO Relays (Code) VALUES (1)");
        Exec(*db, "INSERT INTO Relay_Sell_Intervals (Code, Relay_Code) VALUES (1, 1)");
        Exec(*db, "INSERT INTO Relay_Sell_Details (Interval_Code, Ware_Code, Amount) VALUES (1, " +
                      std::to_string(ware) + ", 1)");
    }

    std::unique_ptr<TWareOps> ops;
    bool keeps = true;
    bool confirm = true;
    std::vector<std::string> asked;
    // Goes on counting over repeated SetUp calls, since SetUp does not clear it.
    int resets = 0;
};

// Each case but the last uses two neighbouring kinds, and the earlier one must win. Taken together
// the pairs settle the whole order: supply, transfer, operation, cashless expenditure, sale.
TEST_F(WareOpsTest, DeletionIsRefusedByTheFirstKeepingKindInOrder)
{
    struct Case {
        const char* name;
        // Pointers to the helpers above. The kind expected to win is inserted last, so the result
        // cannot come from the order of insertion.
        std::vector<void (WareOpsTest::*)(std::int32_t)> uses;
        // Only the beginning of the message; the document's time comes after it.
        std::string refusal;
    };
    const Case cases[] = {
        {"supply and transfer", {&WareOpsTest::Transfer, &WareOpsTest::Supply},
         "Нельзя удалить товар, так как есть прием товара №П-17 от "},
        {"transfer and operation", {&WareOpsTest::Operation, &WareOpsTest::Transfer},
         "Нельзя удалить товар, так как есть перемещение товара №М-3 от "},
        {"operation and cashless", {&WareOpsTest::Cashless, &WareOpsTest::Operation},
         "Нельзя удалить товар, так как есть документ №И-9 от "},
        {"cashless and a sale", {&WareOpsTest::Sold, &WareOpsTest::Cashless},
         "Нельзя удалить товар, так как есть безналичный расход №Б-1 от "},
        {"a sale", {&WareOpsTest::Sold}, TWareOps::kSoldRefusal},
    };
    for (const Case& c : cases) {
        // Gives each case an empty set of documents. The test framework has already called SetUp
        // once and will call TearDown once more at the end, which is why the loop pairs its own
        // calls and a last SetUp follows it.
        SetUp();
        for (auto use : c.uses)
            (this->*use)(5);
        // Delete returns the refusal, or nothing when the ware is gone. The marker turns a
        // deletion into a readable mismatch.
        const std::string refusal = ops->Delete(5, "Сок яблочный", false).value_or("<удалён>");
        EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << c.name;
        // Looks for the year alone, so the test does not depend on how date and time are
        // formatted.
        if (c.refusal != TWareOps::kSoldRefusal) {
            EXPECT_NE(refusal.find("2026"), std::string::npos) << c.name << ": the document's time follows: " << refusal;
        }
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 5"), 1) << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 5"), 1) << c.name;
        EXPECT_TRUE(asked.empty()) << c.name << ": a refusal comes before the question";
        EXPECT_TRUE(log.stored.empty()) << c.name;
        TearDown();
    }
    SetUp();
}

TEST_F(WareOpsTest, AnUnusedWareGoesWithItsBarcodesAndIsReported)
{
    // False as the last argument means that the ware card is not showing, so the operator is
    // asked.
    EXPECT_EQ(ops->Delete(5, "Сок яблочный", false).value_or("<удалён>"), "<удалён>");
    EXPECT_EQ(asked, (std::vector<std::string>{"Удалить товар?"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 5"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 5"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DeletedWares WHERE Code = 5"), 1);
    ASSERT_EQ(log.Types(), (std::vector<int>{59}));
    // Kept in a variable because the raw pointer taken from it on the next line is valid only as
    // long as the records live.
    const auto records = log.Records();
    auto* rec = dynamic_cast<data::TDeleteItemRec*>(records.front().get());
    EXPECT_EQ(rec->it, 7);
    EXPECT_EQ(rec->ic, 5);
    EXPECT_EQ(resets, 1);

    // A code deleted once before and given to a new ware is listed once.
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (5, 'Сок новый', 3)");
    // The code already has its DeletedWares row from the first deletion. The second one must
    // succeed and leave that single row, neither adding another nor failing on it.
    EXPECT_FALSE(ops->Delete(5, "Сок новый", true).has_value());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DeletedWares WHERE Code = 5"), 1);
    EXPECT_EQ(asked.size(), 1u) << "with the card showing nothing is asked";
}

// In every outcome the ware and its barcodes share one fate, and the event is stored only if the
// deletion was completed. The two failing statements show that work done earlier in the
// transaction is taken back.
TEST_F(WareOpsTest, DeletionEndsWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        bool keeps;
        bool confirm;
        const char* failOn;
        bool deleted;
        int deletedRows;
    };
    // An empty failOn means that no statement fails. In the first case the ware is deleted, yet
    // DeletedWares stays empty, because the setting says that deleted codes are not kept.
    const Case cases[] = {
        {"one of several trade objects keeps no codes", false, true, "", true, 0},
        {"the operator says no", true, false, "", false, 0},
        {"the DeletedWares insert fails", true, true, "INSERT INTO DeletedWares", false, 0},
        {"the barcodes' deletion fails", true, true, "DELETE FROM BarCodes", false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Has to come after SetUp, which puts both flags back to true.
        keeps = c.keeps;
        confirm = c.confirm;
        failOn = c.failOn;
        if (*c.failOn) {
            // A database failure leaves Delete as an exception, unlike a refusal or the operator's
            // no, which are returned.
            EXPECT_THROW(ops->Delete(5, "Сок яблочный", false), db::EDatabaseError) << c.name;
        } else {
            const auto result = ops->Delete(5, "Сок яблочный", false);
            EXPECT_EQ(!result.has_value(), c.deleted) << c.name;
        }
        // Cleared before the counts, so that the statements below run undisturbed.
        failOn.clear();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 5"), c.deleted ? 0 : 1) << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 5"), c.deleted ? 0 : 1) << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM DeletedWares"), c.deletedRows) << c.name;
        EXPECT_EQ(log.stored.size(), c.deleted ? 1u : 0u) << c.name;
        TearDown();
    }
    SetUp();
}

// One call moves one ware and stores one event. The event carries the whole ware, not just the new
// group, which the fields of ware 5 show at the end.
TEST_F(WareOpsTest, EachMovedWareGivesOneEventWithTheNewGroup)
{
    for (std::int32_t ware : {5, 6, 7})
        EXPECT_TRUE(ops->PutWareInNewGroup(ware, 0));
    // An unknown code gives false and no exception. It also leaves no event, as the count of 3
    // below confirms.
    EXPECT_FALSE(ops->PutWareInNewGroup(999, 0)) << "no such ware";
    const auto events = log.WareChanges();
    ASSERT_EQ(events.size(), 3u);
    const std::int32_t codes[] = {5, 6, 7};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].wc, codes[i]);
        EXPECT_EQ(events[i].gc, 0);
        EXPECT_FALSE(events[i].add);
    }
    EXPECT_EQ(events[0].wn, "Сок яблочный");
    EXPECT_EQ(events[0].ei, "EXT-5");
    EXPECT_DOUBLE_EQ(events[0].nds, 10);
    EXPECT_EQ(events[0].mc, 7);
    EXPECT_TRUE(events[2].srv);
    // Exactly the three moved wares are in group 0, so the update touched no others.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE GroupCode = 0"), 3);
}

}  // namespace
}  // namespace warehouse
