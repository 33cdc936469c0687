// Joining wares with shared barcodes on a current trade database: the
// check's memo, the join of a duplicate with its lines, barcodes, sales
// and statistics in one transaction, the office's events, the refusal of
// a duplicate that lines the join does not move still name, and the check
// of the whole dictionary.
#include "warehouse/catalog/join_wares.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

using Lines = std::vector<std::string>;

// Lays a duplicate ware over the base wares and builds the joiner on the base storage. The tests
// call JoinWare or JoinAll, where true asks for a check that reports to the memo and false for a
// real join, then read the outcome from the tables, the in-memory log and the counters.
class JoinWaresTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        // The base step has to come first: it creates the database, ware 5 and the storage, which
        // the inserts below and the joiner depend on.
        WareCardTest::SetUp();
        // 5 holds 4600000000053 (fixture); 8 is the same juice entered again
        // with that barcode, a second shared one and one of its own.
        for (const char* sql : {
                 "INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (8, 'Сок яблоч.', 3, 1)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000053', 8, 1, 1)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000060', 5, 1, 1)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000060', 8, 1, 1)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000077', 8, 2, 6)",
                 "INSERT INTO WareComings (Code, DocNo) VALUES (1, 'П-1')",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode) VALUES (1, 1, 8)",
                 "INSERT INTO WareMovings (Code, DocNo) VALUES (1, 'М-1')",
                 "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode) VALUES (1, 1, 8)",
                 "INSERT INTO WareSell (CheckID, WareCode, Amount) VALUES (1, 8, 2)",
                 "INSERT INTO WareStat (WareCode, Amount) VALUES (8, 2)",
             })
            Exec(*db, sql);
        // The joiner takes a raw storage pointer and the base SetUp replaces the storage, so a new
        // joiner must be built whenever SetUp runs again.
        join = std::make_unique<TWareJoin>(TWareJoinContext{storage.get(), &log, [this] { ++resets; }});
    }
    std::unique_ptr<TWareJoin> join;
    // Counts the calls of the callback given to the joiner. SetUp does not zero it, so it would
    // add up over repeated set-ups within one test.
    int resets = 0;
};

// Ware 6 starts without a barcode and ware 5 with two that ware 8 also holds, so the same call
// gives first the single "no barcodes" line and then a heading and a holder line for each shared
// barcode.
TEST_F(JoinWaresTest, TheCheckListsTheHoldersOfEachBarcode)
{
    struct Case {
        const char* name;
        std::int32_t main;
        Lines memo;
    };
    const Case cases[] = {
        {"without barcodes", 6, {"  У товара нет штрихкодов."}},
        {"two shared barcodes",
         5,
         {"Проверка штрихкода - 4600000000053...", "  Найден повторяющий штрихкод у товара Сок яблоч. (8)",
          "Проверка штрихкода - 4600000000060...", "  Найден повторяющий штрихкод у товара Сок яблоч. (8)"}},
    };
    for (const Case& c : cases) {
        Lines memo;
        join->JoinWare(c.main, true, memo);
        EXPECT_EQ(memo, c.memo) << c.name;
    }
    // Ware 6 now shares a barcode with code 999, which has no row in Wares. The memo then holds
    // the heading alone: neither a holder line nor the closing "nothing found" line. Once the 999
    // row is deleted, the closing line appears.
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('2000000000015', 6)");
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('2000000000015', 999)");
    Lines memo;
    join->JoinWare(6, true, memo);
    EXPECT_EQ(memo, (Lines{"Проверка штрихкода - 2000000000015..."}))
        << "a barcode row of a ware that no longer exists is skipped silently";
    Exec(*db, "DELETE FROM Barcodes WHERE WareCode = 999");
    memo.clear();
    join->JoinWare(6, true, memo);
    EXPECT_EQ(memo, (Lines{"Проверка штрихкода - 2000000000015...", "  Повторяющих штрихкодов не найдено."}));
    EXPECT_EQ(join->Caption(5), "Проверка повторяющих штрихкодов для Сок яблочный (5)");
    EXPECT_TRUE(log.stored.empty()) << "a check changes nothing";
}

// Ware 8 is folded into ware 5. The shared barcodes ending in 053 and 060 must not double up,
// while the one ending in 077 belongs to ware 8 alone and has to change its owner.
TEST_F(JoinWaresTest, AJoinMovesEverythingOfTheDuplicateAndTellsTheOffice)
{
    Lines memo;
    join->JoinWare(5, false, memo);
    EXPECT_EQ(memo, (Lines{"Товар удален: Сок яблоч.", "  Повторяющих штрихкодов не найдено."}))
        << "joined at the first barcode; at the second its barcodes have already moved";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 8"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 8"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 5"), 3)
        << "its own two barcodes, each once, and the duplicate's own one";
    // SetUp put one line for ware 8 into each of these tables and none for ware 5, so a count of 1
    // under ware 5 means the line was moved, neither lost nor copied.
    for (const char* sql : {"SELECT COUNT(*) FROM WaresInComings WHERE WareCode = 5",
                            "SELECT COUNT(*) FROM WaresInMovings WHERE WareCode = 5",
                            "SELECT COUNT(*) FROM WareSell WHERE WareCode = 5",
                            "SELECT COUNT(*) FROM WareStat WHERE WareCode = 5"})
        EXPECT_EQ(Count(sql), 1) << sql;
    // The order matters: the deletion is logged before the barcode. There is one barcode event,
    // not three, because ware 5 already held the two shared barcodes.
    EXPECT_EQ(log.Types(), (std::vector<int>{59, 51}));
    // The vector owns the decoded records, so it must be kept in a local while the raw pointers
    // cast from it are in use.
    const auto records = log.Records();
    auto* deleted = dynamic_cast<data::TDeleteItemRec*>(records[0].get());
    EXPECT_EQ(deleted->it, 7);
    EXPECT_EQ(deleted->ic, 8);
    // The expected values come from the row ('4600000000077', 8, 2, 6) inserted in SetUp, with
    // ware 8 replaced by ware 5.
    auto* moved = dynamic_cast<data::TNewBarCodeRec*>(records[1].get());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->wc, 5);
    EXPECT_EQ(moved->bc, "4600000000077");
    EXPECT_EQ(moved->aux, 2);
    EXPECT_FLOAT_EQ(moved->qty, 6);
    EXPECT_EQ(join->Joined(), 1);
    EXPECT_EQ(resets, 1);
}

// Two ways of not joining are covered. A failing statement must come out as an exception, while a
// line the join does not move must come back as a memo line without one. Both have to leave ware 8
// as it was and the log empty.
TEST_F(JoinWaresTest, AJoinEndsWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        const char* failOn;
        const char* extraLine;  // a line the join does not move
    };
    const Case cases[] = {
        {"the sales' move fails", "UPDATE WareSell", ""},
        {"the duplicate's deletion fails", "DELETE FROM Wares", ""},
        {"a stock count line names the duplicate", "",
         "INSERT INTO WaresInOps (Code, WareOpCode, WareCode) VALUES (1, 1, 8)"},
        {"a reservation names the duplicate", "",
         "INSERT INTO ReservingWaresDetails (Code, ReservingWaresCode, WareCode) VALUES (1, 1, 8)"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh database and an empty log, which the base SetUp provides. It
        // also clears failOn, so the fault can be set only after this call.
        SetUp();
        if (*c.extraLine) {
            // The reservation's header goes in first, so that the detail line has the row with
            // code 1 that it refers to.
            if (std::string(c.extraLine).find("Reserving") != std::string::npos)
                Exec(*db, "INSERT INTO ReservingWares (Code, DocNo) VALUES (1, 'Р-1')");
            Exec(*db, c.extraLine);
        }
        failOn = c.failOn;
        Lines memo;
        if (*c.failOn) {
            EXPECT_THROW(join->JoinWare(5, false, memo), db::EDatabaseError) << c.name;
        } else {
            join->JoinWare(5, false, memo);
            ASSERT_FALSE(memo.empty()) << c.name;
            EXPECT_NE(memo.front().find("не объединён"), std::string::npos) << c.name;
        }
        failOn.clear();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 8"), 1) << c.name;
        // Three is the number SetUp gave ware 8: the two shared barcodes and its own. A smaller
        // count would mean that part of the join had been kept.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 8"), 3) << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM WaresInComings WHERE WareCode = 8"), 1) << c.name;
        // An event stored before the failure would tell the office of a join that never took
        // place.
        EXPECT_TRUE(log.stored.empty()) << c.name;
        TearDown();
    }
    // The last pass of the loop has already torn the fixture down, so it is set up once more for
    // the TearDown that gtest runs after the test body.
    SetUp();
}

// Two separate pairs share barcodes here, 5 with 8 and 30 with 31. One JoinAll call must settle
// both: 5 and 30 stay, 8 and 31 go, and Joined() gives 2.
TEST_F(JoinWaresTest, WithoutAMainWareEverySharedBarcodeIsChecked)
{
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (30, 'Вода 0,5', 3)");
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (31, 'Вода пол-литра', 3)");
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('4600000000305', 30)");
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('4600000000305', 31)");
    Lines memo;
    join->JoinAll(false, memo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code IN (8, 31)"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code IN (5, 30)"), 2);
    EXPECT_EQ(join->Joined(), 2);
    EXPECT_NE(std::find(memo.begin(), memo.end(), "Проверка повторяющих штрихкодов для Вода 0,5 (30)"), memo.end());
    // A check after the join finds no shared barcode left, so the memo holds one closing line for
    // the whole dictionary and no caption for any ware.
    memo.clear();
    join->JoinAll(true, memo);
    EXPECT_EQ(memo, (Lines{"  Повторяющих штрихкодов не найдено."}));
}

}  // namespace
}  // namespace warehouse
