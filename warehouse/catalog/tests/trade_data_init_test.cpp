// The trade data initialisation on a current trade database: the
// questions, the wiped tables, the counters, both documents read back, and
// a failure that leaves everything as it was.
#include "warehouse/catalog/trade_data_init.h"

#include <gtest/gtest.h>

#include "data/tradedocs/storage/para_docs.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

// A fixed clock lets the documents' times be compared exactly. The value counts days, so the
// fraction .5 is noon.
const rtl::TDateTime kStart(46000.5);

// Runs the initialisation against wares that differ in stock, price and income, with the dialogs
// replaced by callbacks that return prepared answers and collect the messages.
class TradeDataInitTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // The documents module works with settings held outside the fixture, so it is reset first
        // and then given this test's storage and trade object.
        data::ResetParaDocs();
        data::SetShopStorage(storage.get());
        data::SetTradeObjectID(1);
        // The three wares cover the choices made later. Ware 5 has stock and a price, ware 6 a
        // price but no stock, and ware 7 negative stock, no price and an income to be cleared.
        Exec(*db, "UPDATE Wares SET AvgSelfPrice = 40, Amount = 3, Price = 90 WHERE Code = 5");
        Exec(*db, "UPDATE Wares SET AvgSelfPrice = 10, Amount = 0, Price = 25 WHERE Code = 6");
        Exec(*db, "UPDATE Wares SET AvgSelfPrice = 0, Amount = -2, Price = 0, Income = 4 WHERE Code = 7");
        Exec(*db, "INSERT INTO WareComings (Code, DocNo, DateTime) VALUES (1, 'П-1', '2025-01-01 10:00:00')");
        Exec(*db, "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount) VALUES (1, 1, 5, 3)");
        // Values other than zero and NULL are put in so that the reset shows, and so that the
        // rollback test can tell an untouched 9 from a cleared counter.
        Exec(*db, "UPDATE TradeConfig SET LastComingCode = 9, Close_Period_Slice_Code = 4");
        errors.clear();
        infos.clear();
        context = {};
        context.storage = storage.get();
        context.now = [] { return kStart; };
        // The callbacks read confirmAnswer and typed when they are called, so a test can change
        // the answers without building the context again.
        context.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return confirmAnswer;
        };
        context.input = [this](const std::string&, const std::string&, const std::string&) { return typed; };
        context.error = [this](const std::string& t) { errors.push_back(t); };
        context.info = [this](const std::string& t) { infos.push_back(t); };
    }
    void TearDown() override
    {
        // The reset runs before the base TearDown, which destroys the storage handed over in
        // SetUp.
        data::ResetParaDocs();
        WareCardTest::TearDown();
    }
    double Num(const std::string& sql) { return rtl::VarToDouble(Value(sql)); }

    // Hides the base fixture's member of the same name, which is the ware card's context. The base
    // SetUp goes on filling its own.
    TTradeDataInitContext context;
    bool confirmAnswer = true;
    // An empty optional stands for a cancelled input box. The preset is the exact word that lets
    // the run go ahead.
    std::optional<std::string> typed = std::string("ДА");
    std::vector<std::string> errors, infos;
};

// Needs no database, as it compares the text alone. Keeping prices leaves out ",price=0"; keeping
// quantities copies the given amount expression into initialremainder, and dropping them zeroes
// amount and mainqty as well.
TEST(TradeDataInitSql, TheCountersStatement)
{
    struct Case {
        bool prices, quantities;
        const char* tail;
    };
    const std::vector<Case> cases{
        {true, true, " ,initialremainder=amount"},
        {false, true, ",price=0 ,initialremainder=amount"},
        {true, false, " ,initialremainder=0, amount=0, mainqty=0"},
        {false, false, ",price=0 ,initialremainder=0, amount=0, mainqty=0"},
    };
    const std::string head =
        "update wares set income=0, discard=0, InternalIncome = 0, internalOutcome = 0, posting = 0, newprice=null";
    for (const Case& c : cases)
        EXPECT_EQ(WareCountersResetSql(c.prices, c.quantities, "amount"), head + c.tail) << c.tail;
    // Pins the length of the list of tables, so a table added or dropped there has to be matched
    // here.
    EXPECT_EQ(TradeInitTables().size(), 17u);
}

// Saying no or cancelling ends as Declined without a message, whereas a wrong word ends as Refused
// with one error. The comparison is case-sensitive. The cases can share one database because none
// of them gets as far as wiping it.
TEST_F(TradeDataInitTest, TheQuestionsComeFirst)
{
    struct Case {
        const char* name;
        bool confirm;
        std::optional<std::string> typed;
        TTradeDataInitResult expected;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"Нет", false, std::string("ДА"), TTradeDataInitResult::Declined, {}},
        {"input cancelled", true, std::nullopt, TTradeDataInitResult::Declined, {}},
        {"lower case", true, std::string("да"), TTradeDataInitResult::Refused, {kTradeInitNotDone}},
        {"the preset", true, std::string("НЕТ"), TTradeDataInitResult::Refused, {kTradeInitNotDone}},
    };
    for (const Case& c : cases) {
        errors.clear();
        confirmAnswer = c.confirm;
        typed = c.typed;
        EXPECT_EQ(RunTradeDataInit(context, {true, true}), c.expected) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM WareComings"), 1) << c.name;
    }
}

// The wiped stock and prices return through two documents: a stock count that restores quantities
// and a revaluation that restores prices.
TEST_F(TradeDataInitTest, KeepingBothMakesTheCountAndTheRevaluation)
{
    ASSERT_EQ(RunTradeDataInit(context, {true, true}), TTradeDataInitResult::Done) << ::testing::PrintToString(errors);
    EXPECT_EQ(infos, (std::vector<std::string>{kTradeInitDone}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareComings"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WaresInComings"), 0);
    EXPECT_EQ(Count("SELECT LastComingCode FROM TradeConfig"), 0);
    EXPECT_TRUE(Value("SELECT Close_Period_Slice_Code FROM TradeConfig").IsNull());

    const db::TDeskRows docs = storage->OpenRecordSet("SELECT code, docNo, opType, datetime FROM wareOps ORDER BY datetime");
    ASSERT_EQ(docs.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToStr(docs.Rows[0][1]), kTradeInitCountName);
    EXPECT_EQ(rtl::VarToStr(docs.Rows[1][1]), kTradeInitRevaluationName);
    // Dates come back as days, so the difference is multiplied by 86400 to get seconds. The count
    // carries the start moment and the revaluation follows 2 seconds later, which also fixes the
    // order of the rows read above.
    const double gap = rtl::VarToDouble(docs.Rows[1][3]) - rtl::VarToDouble(docs.Rows[0][3]);
    EXPECT_NEAR(gap * 86400, 2, 0.01);
    EXPECT_NEAR(rtl::VarToDouble(docs.Rows[0][3]), kStart.Value(), 1e-6);

    const std::string count = rtl::VarToStr(docs.Rows[0][0]);
    const db::TDeskRows countLines = storage->OpenRecordSet(
        "SELECT wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, newPrice FROM waresInOps WHERE wareOpCode = " +
        count);
    ASSERT_EQ(countLines.Rows.size(), 1u);  // wares 6 and 7 hold nothing
    // The values follow the SELECT: ware 5 goes from amount 0 to 3 with cost 40, and from price 0
    // to 40. The count thus uses the average cost as its price, and the selling price 90 comes
    // with the revaluation.
    const std::vector<double> expected{5, 0, 3, 40, 0, 40};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(countLines.Rows[0][i]), expected[i]) << i;

    const std::string reval = rtl::VarToStr(docs.Rows[1][0]);
    const db::TDeskRows revalLines = storage->OpenRecordSet(
        "SELECT wareCode, oldAmount, oldPrice, newPrice FROM waresInOps WHERE wareOpCode = " + reval +
        " ORDER BY wareCode");
    // Wares 5 and 6 have a price and get a line even though 6 has no stock; ware 7 with price 0
    // gets none.
    ASSERT_EQ(revalLines.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToInt(revalLines.Rows[1][0]), 6);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(revalLines.Rows[0][3]), 90);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(revalLines.Rows[1][3]), 25);

    // Posted: the count gives ware 5 its quantity back.
    EXPECT_DOUBLE_EQ(Num("SELECT Amount FROM Wares WHERE Code = 5"), 3);
    EXPECT_DOUBLE_EQ(Num("SELECT Price FROM Wares WHERE Code = 6"), 25);
    EXPECT_DOUBLE_EQ(Num("SELECT Income FROM Wares WHERE Code = 7"), 0);
}

// With neither prices nor quantities kept there is nothing to restore, so the wipe must stand
// without a document.
TEST_F(TradeDataInitTest, KeepingNothingZeroesEverythingAndMakesNoDocument)
{
    ASSERT_EQ(RunTradeDataInit(context, {false, false}), TTradeDataInitResult::Done);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Amount <> 0 OR MainQty <> 0 OR Price <> 0"), 0);
}

// No ware has stock, so no count is made and the revaluation takes the start moment itself, not
// the one 2 seconds later.
TEST_F(TradeDataInitTest, WithNothingInStockTheRevaluationTakesTheStartMoment)
{
    Exec(*db, "UPDATE Wares SET Amount = 0");
    ASSERT_EQ(RunTradeDataInit(context, {true, true}), TTradeDataInitResult::Done);
    const db::TDeskRows docs = storage->OpenRecordSet("SELECT docNo, datetime FROM wareOps");
    ASSERT_EQ(docs.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(docs.Rows[0][0]), kTradeInitRevaluationName);
    EXPECT_NEAR(rtl::VarToDouble(docs.Rows[0][1]), kStart.Value(), 1e-6);
}

// The faults strike at different statements: writing a document line, wiping a table and resetting
// the configuration. The match is case-sensitive, so the strings must be spelled as in the
// statements; a fault that matched nothing would let the run end as Done and fail the test.
TEST_F(TradeDataInitTest, AFailureAnywhereRollsEverythingBack)
{
    for (const char* fault : {"insert into waresInOps", "delete from wslices", "update TradeConfig"}) {
        errors.clear();
        infos.clear();
        failOn = fault;
        EXPECT_EQ(RunTradeDataInit(context, {true, true}), TTradeDataInitResult::Failed) << fault;
        failOn.clear();
        ASSERT_EQ(errors.size(), 1u) << fault;
        // rfind with position 0 tests for a prefix, so the cause may follow the fixed text.
        EXPECT_EQ(errors[0].rfind(kTradeInitNotDone, 0), 0u) << fault;
        EXPECT_TRUE(infos.empty()) << fault;
        // The expected values are those from SetUp: one coming, amount 3 and last code 9. Since
        // each failed run restores them, the next fault can use the same database.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM WareComings"), 1) << fault;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps"), 0) << fault;
        EXPECT_DOUBLE_EQ(Num("SELECT Amount FROM Wares WHERE Code = 5"), 3) << fault;
        EXPECT_EQ(Count("SELECT LastComingCode FROM TradeConfig"), 9) << fault;
    }
}

}  // namespace
}  // namespace warehouse
