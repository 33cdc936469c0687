// The schema engine on a station database: which schema a sale gets (time
// limits, card ranges, wares, the order of the candidates), the formulas by
// purse, the bonus payment, the per-ware requests, the pending points and
// the text form of the ware groups.
#include "station/cards/bonus_schemas.h"

#include <gtest/gtest.h>

#include "core/office/topup_codes.h"
#include "data/db/tests/desk_store_fixture.h"
#include "data/shop/shop_store.h"
#include "devices/terminals/maker/nr_term_host_port.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_requests.h"
#include "station/cards/host_callbacks.h"
#include "station/cards/tests/schema_tables.h"
#include "station/shop/shop_ports.h"

namespace station {
namespace {

// 2026-12-14 is a Monday.
rtl::TDateTime At(int day, int hour, int minute = 0)
{
    return rtl::EncodeDateTime(2026, 12, static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour),
                               static_cast<std::uint16_t>(minute), 0, 0);
}

// Answers the bonus payment questions without a user: Confirm returns yes, EnterValue returns
// entry, and both record the text they were asked. A test can thus check the wording and also that
// no question was put.
class TAnswers final : public IBonusPaymentDialogs {
public:
    bool Confirm(const std::string& text) override
    {
        asked.push_back(text);
        return yes;
    }
    double EnterValue(const std::string& text) override
    {
        asked.push_back(text);
        return entry;
    }
    bool yes = true;
    double entry = 0;
    // Grows over the whole test, so tests clear it before they count questions.
    std::vector<std::string> asked;
};

// Builds the tables, the shop ports and the request context in that order. FindBonus drives the
// schema choice alone, while tests that need formulas and answers go through requests, which works
// on the same tables.
class SchemaTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        // Each entry of SchemaTables is the table name with its column list, ready to follow
        // CREATE TABLE.
        for (const char* t : SchemaTables())
            Exec(std::string("CREATE TABLE ") + t);
        // Groups: 1 > 2 > 3; 7 and 8 are each other's parent.
        for (const char* g : {"1, 0", "2, 1", "3, 2", "7, 8", "8, 7"})
            Exec(std::string("INSERT INTO WareGroups (GroupCode, ParentGroupCode) VALUES (") + g + ")");
        // Ware 101 lies in group 3 and so also inside 2 and 1; 102 lies in 2 and 1; 103 belongs to
        // the looping pair 7 and 8.
        for (const char* w : {"101, 3", "102, 2", "103, 7"})
            Exec(std::string("INSERT INTO Wares (Code, GroupCode) VALUES (") + w + ")");
        // The factory makes a new adapter on each call, but all of them work on the fixture's one
        // connection.
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        ASSERT_TRUE(storage->Init(true, error)) << error;
        shop = std::make_unique<TShopPorts>(*storage, 0);
        // The binding and the context below take plain pointers to objects the fixture owns, so
        // these must stay alive until TearDown has unbound them.
        TCardHostBinding b;
        b.dispatcher = &dispatcher;
        b.stationDb = adapter.get();
        BindCardHost(b);
        auto& c = requests.Context();
        c.db = adapter.get();
        c.shop = shop.get();
        c.dialogs = &answers;
    }
    void TearDown() override
    {
        // Unbinding comes first, while the dispatcher and the adapter it was given still exist.
        // The shop ports go next, before the base takes down the database.
        UnbindCardHost();
        shop.reset();
        DeskStoreTest::TearDown();
    }

    // A bonus schema valid without date limits for every sale.
    void Bonus(int id, const std::string& formula, const std::string& begin = "1899-12-30 00:00:00.000")
    {
        // 1899-12-30 is day zero of TDateTime and means "no limit" in either date column. Passing
        // a later begin makes a schema that starts on that day.
        Exec("INSERT INTO BonusAddSchema (SchemaId, DateBegin, DateEnd, SaleType, DefaultFormula) VALUES (" +
             std::to_string(id) + ", '" + begin + "', '1899-12-30 00:00:00.000', 2, '" + formula + "')");
    }
    // A discount needs two rows: the schema itself and a table row that holds the formula for one
    // purse. TableId -1 ties the row to no threshold table, and bonus marks the schema as one for
    // paying with bonuses.
    void Discount(int id, bool dynamic, int type, const std::string& formula, int purse = 255, bool bonus = false)
    {
        Exec("INSERT INTO CalcDiscountSchema (SchemaId, DateBegin, DateEnd, SaleType, IsBonusDiscount, "
             "DynamicDiscountCalc, DiscountType) VALUES (" +
             std::to_string(id) + ", '1899-12-30 00:00:00.000', '1899-12-30 00:00:00.000', 2, " + (bonus ? "1" : "0") + ", " +
             (dynamic ? "1" : "0") + ", " + std::to_string(type) + ")");
        Exec("INSERT INTO CalcDiscountTable (SchemaId, PurseCode, formula, Border, TableId) VALUES (" +
             std::to_string(id) + ", " + std::to_string(purse) + ", '" + formula + "', 0, -1)");
    }

    // Returns the error code if FindSchema set one and the schema id otherwise, so one comparison
    // covers a found schema, -1 for none, and kMixedBonusSchemas.
    std::int32_t FindBonus(std::int32_t card, rtl::TDateTime moment, bool perWare = false,
                           std::vector<std::int32_t> wares = {})
    {
        TSchemaAnalyser a;
        TBonusSchemaDBInformation source(*adapter, shop.get());
        a.SetParams(card, 1, moment, perWare, 5, 10, 50, 500, {}, false);
        for (auto w : wares) a.AddWare(w);
        // The two column names are the sort keys of the candidates: begin date first, then id.
        // They decide between schemas that are otherwise equal.
        a.SetQuery(BonusCandidateQuery(false, true, 0), "DateBegin", "SchemaId");
        std::int32_t code = 0;
        std::int32_t id = -1;
        InWorker([&] { id = a.FindSchema(source, code); });
        return code ? code : id;
    }

    std::unique_ptr<data::TShopStorage> storage;
    std::unique_ptr<TShopPorts> shop;
    TAnswers answers;
    TCardRequests requests;
};

TEST_F(SchemaTest, CandidatesWithoutAnApplicableRowGiveNone)
{
    EXPECT_EQ(FindBonus(7, At(14, 12)), -1) << "no candidates";
    Bonus(4, "1", "2026-12-20 00:00:00.000");
    EXPECT_EQ(FindBonus(7, At(14, 12)), -1) << "not begun yet";
    // Schema 4 is still in the table but starts on the 20th, so on the 14th only 5 is left.
    Bonus(5, "1", "2026-12-01 00:00:00.000");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 5) << "one applicable row whatever its dates";
}

TEST_F(SchemaTest, TheChoiceDoesNotDependOnTheDatabasesOrder)
{
    // Inserted in falling order: the later schema by id wins all the same.
    Bonus(9, "1");
    // All three have the same begin date, which leaves the id to decide.
    Bonus(3, "1");
    Bonus(6, "1");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 9);
    // A schema whose card range holds the card is never replaced by one whose range does not.
    Exec("INSERT INTO BonusSchemCardRange VALUES (3, 1, 10)");
    // Card 7 is within 1 to 10, so 3 and 6 both accept it and the higher id wins between them.
    // Schema 9 accepts only 100 to 200.
    Exec("INSERT INTO BonusSchemCardRange VALUES (6, 1, 10)");
    Exec("INSERT INTO BonusSchemCardRange VALUES (9, 100, 200)");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 6) << "9 leaves out card 7";
    // Without range rows schema 9 is open to every card. It has the highest id, yet a schema that
    // names the card's range keeps its place.
    Exec("DELETE FROM BonusSchemCardRange WHERE SchemaId = 9");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 6) << "9 without ranges does not push out a ranged choice";
    // Card -1 stands for a sale without a card, so the choice falls back to the highest id.
    EXPECT_EQ(FindBonus(-1, At(14, 12)), 9) << "no card: ranges are not asked";
}

TEST_F(SchemaTest, TimeLimits)
{
    // The cases show two limit types: 0 is a weekday with a time window, 1 a single date. Equal
    // start and end times cover the whole day, while a window whose end lies before its start
    // matches at no hour, which is why 22:00-06:00 is tried both at 23:00 and at 03:00.
    const struct {
        const char* name;
        const char* limit;  // LimitType, WkDay, LimitDate, TimeBeg, TimeEnd
        rtl::TDateTime moment;
        bool applies;
    } rows[] = {
        {"WkDay 0 is Monday", "0, 0, NULL, '00:00:00.000', '00:00:00.000'", At(14, 12), true},
        {"and not Tuesday", "0, 0, NULL, '00:00:00.000', '00:00:00.000'", At(15, 12), false},
        {"Sunday is 6", "0, 6, NULL, '00:00:00.000', '00:00:00.000'", At(20, 12), true},
        {"08:00-08:00 is the whole day", "0, 0, NULL, '08:00:00.000', '08:00:00.000'", At(14, 23, 30), true},
        {"inside a window", "0, 0, NULL, '08:00:00.000', '20:00:00.000'", At(14, 19, 59), true},
        {"outside it", "0, 0, NULL, '08:00:00.000', '20:00:00.000'", At(14, 20, 1), false},
        {"22:00-06:00 never matches, late", "0, 0, NULL, '22:00:00.000', '06:00:00.000'", At(14, 23), false},
        {"22:00-06:00 never matches, early", "0, 0, NULL, '22:00:00.000', '06:00:00.000'", At(14, 3), false},
        {"one date, by whole days", "1, 0, '2026-12-15', '00:00:00.000', '00:00:00.000'", At(15, 18), true},
        {"another date", "1, 0, '2026-12-15', '00:00:00.000', '00:00:00.000'", At(16, 1), false},
        {"other limit types never match", "2, 0, NULL, '00:00:00.000', '00:00:00.000'", At(14, 12), false},
    };
    // Schema 1 and its limit are written anew for each row. A limit left over from an earlier row
    // could let the sale through and hide a wrong answer.
    for (const auto& row : rows) {
        Exec("DELETE FROM BonusAddSchema");
        Exec("DELETE FROM TimeLimitForBonus");
        Bonus(1, "1");
        Exec(std::string("INSERT INTO TimeLimitForBonus VALUES (1, ") + row.limit + ")");
        EXPECT_EQ(FindBonus(7, row.moment), row.applies ? 1 : -1) << row.name;
    }
}

TEST_F(SchemaTest, ATimeLimitOutranksAnUnlimitedSchemaAndWaresOutrankAllWares)
{
    Bonus(8, "1");
    Bonus(2, "1");
    // The limit covers the day of the sale, so both schemas apply. Their begin dates are equal,
    // and the higher id decides.
    Exec("INSERT INTO TimeLimitForBonus VALUES (2, 1, 0, '2026-12-14', '00:00:00.000', '00:00:00.000')");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 8) << "the later row wins on equal footing";
    // Both schemas are inserted again with different begins, 1 December for 8 and 10 December for
    // 2. The limit row of schema 2 stays in its table and still applies to it.
    Exec("DELETE FROM BonusAddSchema WHERE SchemaId = 8");
    Bonus(8, "1", "2026-12-01 00:00:00.000");
    Exec("DELETE FROM BonusAddSchema WHERE SchemaId = 2");
    Exec("INSERT INTO BonusAddSchema (SchemaId, DateBegin, DateEnd, SaleType, DefaultFormula) VALUES (2, "
         "'2026-12-10 00:00:00.000', '1899-12-30 00:00:00.000', 2, '1')");
    EXPECT_EQ(FindBonus(7, At(14, 12)), 2) << "a later begin with a date limit is not pushed out";
}

TEST_F(SchemaTest, WaresAndGroupsOfPerWareRequests)
{
    // Schema 1 gets no ware rows and so covers every ware; it is what remains when schema 2 does
    // not match.
    Bonus(1, "1");
    Bonus(2, "1");
    Exec("INSERT INTO BonusShemaWares VALUES (2, 101, 0)");  // ware 101 itself
    Exec("INSERT INTO BonusShemaWares VALUES (2, 1, 2)");    // group 1 and its subgroups
    // Both schemas cover ware 101, and the one that lists it is chosen.
    EXPECT_EQ(FindBonus(7, At(14, 12), true, {101}), 2);
    EXPECT_EQ(FindBonus(7, At(14, 12), true, {102}), 2) << "102 lies in 2 inside 1";
    EXPECT_EQ(FindBonus(7, At(14, 12), true, {103}), 1)
        << "103's groups loop: not inside 1; schema 1 covers all wares";
    // Ware 101 leads to schema 2 and 103 to schema 1. There is no single schema for the sale, so
    // the code is returned in place of an id.
    EXPECT_EQ(FindBonus(7, At(14, 12), true, {101, 103}), kMixedBonusSchemas) << "different schemas";
    EXPECT_EQ(FindBonus(7, At(14, 12), true, {}), -1) << "no wares";
}

TEST_F(SchemaTest, ALoopingGroupChainEnds)
{
    // The chain climbs from 3 to 2 to 1, while 7 and 8 point at each other. Looking for 1 from
    // group 7 goes 7, 8, 7 and has to stop there with false instead of running on.
    const struct {
        const char* name;
        std::int32_t group, ancestor;
        bool inside;
    } rows[] = {
        {"0 holds every group", 3, 0, true},
        {"a group holds itself", 3, 3, true},
        {"grandparent", 3, 1, true},
        {"not the other way", 1, 3, false},
        {"a loop ends", 7, 1, false},
        {"a loop still finds its members", 7, 8, true},
    };
    for (const auto& row : rows)
        InWorker([&] { EXPECT_EQ(IsGroupInside(*shop, row.group, row.ancestor), row.inside) << row.name; });
}

TEST_F(SchemaTest, TheMomentIsBoundNotWrittenIntoTheQuery)
{
    TSchemaAnalyser a;
    // Only the text is examined here; this query is not run. The third argument shows up as the
    // card category, and the moment appears as the :dt parameter.
    a.SetQuery(BonusCandidateQuery(true, false, 3), "DateBegin", "SchemaId");
    EXPECT_NE(a.QueryText().find(":dt"), std::string::npos);
    EXPECT_NE(a.QueryText().find("(CardCategory = 3)"), std::string::npos);
    EXPECT_NE(a.QueryText().find("SaleType in (0, 2)"), std::string::npos);
    Exec("INSERT INTO BonusAddSchema (SchemaId, DateBegin, DateEnd, SaleType, DefaultFormula) VALUES (4, "
         "'2026-12-01 00:00:00.000', '2026-12-14 10:00:00.000', 2, '1')");
    // The schema ends at 10:00, and the sales one minute before and after it get different
    // answers. So the bound moment keeps its time of day and is not cut to the date.
    EXPECT_EQ(FindBonus(7, At(14, 9, 59)), 4);
    EXPECT_EQ(FindBonus(7, At(14, 10, 1)), -1) << "ended";
}

TEST_F(SchemaTest, FormulasByPurse)
{
    // The default formula is empty, so the points can come only from the purse rows below.
    Bonus(1, "");
    Exec("INSERT INTO PurseBonusAddFormula VALUES (1, 255, 'QTY * 2')");
    Exec("INSERT INTO PurseBonusAddFormula VALUES (1, 3, 'QTY * 3')");
    // The quantity is 10, so QTY * 2 gives 20 and QTY * 3 gives 30. Purse 0 falls back on the row
    // for 255, but purse 4 does not: it gets 0 points and code -1.
    const struct {
        const char* name;
        std::int32_t purse;
        std::int32_t points;
    } rows[] = {{"purse 0 takes the formula of 255", 0, 20}, {"its own purse", 3, 30}, {"another purse: none", 4, 0}};
    for (const auto& row : rows) {
        std::int32_t schema = -1, points = -1, code = 0;
        InWorker([&] {
            code = requests.Bonuses().Calculate(false, nullptr, nullptr, {}, false, 50, 500, 10, row.purse, 5, 0, 7,
                                                schema, points);
        });
        EXPECT_EQ(points, row.points) << row.name;
        EXPECT_EQ(code, row.points ? 0 : -1) << row.name;
    }
    // A discount table with rows only for purse 0 serves the ware purse.
    Discount(5, true, 0, "DISCOUNT_VALUE := 3; 0", 0);
    // The request is per ware with warePurse set, and its one ware costs 10 * 50 = 500. Kind 0 is
    // a percentage and kind 4 an amount of money: the ware keeps its 3 percent, while the request
    // as a whole receives 15.
    TDiscountRequest r;
    r.cardNumber = 7;
    r.perWare = true;
    r.warePurse = true;
    r.sum = 500;
    std::vector<TRequestWare> wares = {{101, 10, 50}};
    std::int32_t code = -1;
    InWorker([&] { code = requests.CalcCardDiscount(false, 5, &wares, r); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r.schemaId, 5);
    EXPECT_EQ(wares[0].discountKind, 0);
    EXPECT_DOUBLE_EQ(wares[0].discountValue, 3);
    EXPECT_EQ(r.discountKind, 4);
    EXPECT_DOUBLE_EQ(r.discountValue, 15);
}

TEST_F(SchemaTest, AFormulaThatFailsNamesItself)
{
    Bonus(1, "1 +");
    std::int32_t schema = -1, points = 0;
    EXPECT_THROW(
        InWorker([&] {
            // The message is checked inside the call and the exception thrown on, so that
            // EXPECT_THROW can still check its type.
            try {
                requests.Bonuses().Calculate(false, nullptr, nullptr, {}, false, 50, 500, 10, 1, 5, 0, 7, schema,
                                             points);
            } catch (const rtl::Exception& e) {
                // rfind with position 0 tests the beginning of the text. What follows the colon
                // comes from the evaluator and is left open.
                EXPECT_EQ(std::string(e.what()).rfind("Ошибка при выполнении выражения 1 +: ", 0), 0u) << e.what();
                throw;
            }
        }),
        rtl::Exception);
}

TEST_F(SchemaTest, StaticDiscountsReadTheirThresholds)
{
    // DynamicDiscountCalc 0 makes the schema static: its formula yields no discount but the number
    // that is looked up among the thresholds, here the quantity.
    Exec("INSERT INTO CalcDiscountSchema (SchemaId, DateBegin, DateEnd, SaleType, IsBonusDiscount, "
         "DynamicDiscountCalc, DiscountType) VALUES (6, '1899-12-30 00:00:00.000', '1899-12-30 00:00:00.000', 2, 0, 0, 0)");
    Exec("INSERT INTO CalcDiscountTable (SchemaId, PurseCode, formula, Border, TableId, DefaultDiscountValue) "
         "VALUES (6, 1, 'QTY', 0, 11, 1)");
    // Each row holds the table, the border and the discount. The highest border not above the
    // quantity counts, so 20 already gets 2.5 and 49 still does. With a border at 0,
    // DefaultDiscountValue 1 does not come into play for these quantities.
    for (const char* b : {"11, 0, 1.5", "11, 20, 2.5", "11, 50, 4"})
        Exec(std::string("INSERT INTO BorderValueForDiscount VALUES (") + b + ")");
    const struct {
        double quantity;
        double discount;
    } rows[] = {{5, 1.5}, {20, 2.5}, {49, 2.5}, {60, 4}};
    for (const auto& row : rows) {
        TDiscountRequest r;
        r.purseCode = 1;
        r.quantity = row.quantity;
        r.price = 50;
        r.sum = row.quantity * 50;
        InWorker([&] { requests.CalcCardDiscount(false, 5, nullptr, r); });
        EXPECT_DOUBLE_EQ(r.discountValue, row.discount) << row.quantity;
        // The request also reports which threshold table was used.
        EXPECT_EQ(r.thresholdTableId, 11);
    }
}

TEST_F(SchemaTest, PerWareDiscountBecomesOneDiscountOnTheSum)
{
    Discount(5, true, 0, "DISCOUNT_TYPE := 0; DISCOUNT_VALUE := 10; 0");
    TDiscountRequest r;
    r.perWare = true;
    r.warePurse = true;
    r.sum = 200;
    // Each ware costs 100 and gets 10 percent off, so the two discounts of 10 add up to one of 20
    // on the whole sum.
    std::vector<TRequestWare> wares = {{101, 2, 50}, {102, 1, 100}};
    std::int32_t code = -1;
    InWorker([&] { code = requests.CalcCardDiscount(false, 5, &wares, r); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r.discountKind, 4);
    EXPECT_DOUBLE_EQ(r.discountValue, 20);
    EXPECT_EQ(wares[1].discountKind, 0);
    EXPECT_DOUBLE_EQ(wares[1].discountValue, 10);
    // Two wares under different schemas: -41.
    Discount(6, true, 0, "DISCOUNT_VALUE := 5; 0");
    // Schema 6 now claims ware 102, while 101 stays with schema 5, which lists no wares.
    Exec("INSERT INTO DiscountSchemaWares VALUES (6, 102, 0)");
    TDiscountRequest mixed;
    mixed.perWare = true;
    mixed.warePurse = true;
    mixed.sum = 200;
    InWorker([&] { code = requests.CalcCardDiscount(false, 5, &wares, mixed); });
    EXPECT_EQ(code, kMixedDiscountSchemas);
}

TEST_F(SchemaTest, BonusPointsOfWaresUnderDifferentSchemas)
{
    Bonus(1, "1");
    Bonus(2, "1");
    // The purse is NULL in these rows, and the call below finds them when it asks for purse 255.
    Exec("INSERT INTO PurseBonusAddFormula VALUES (1, NULL, 'COST')");
    Exec("INSERT INTO PurseBonusAddFormula VALUES (2, NULL, 'COST * 2')");
    Exec("INSERT INTO BonusShemaWares VALUES (1, 101, 0)");
    Exec("INSERT INTO BonusShemaWares VALUES (2, 102, 0)");
    const std::vector<TRequestWare> wares = {{101, 2, 50}, {102, 1, 100}};
    std::string text;
    std::int32_t schema = -1, points = 0, code = 0;
    // Ware 101 costs 2 * 50 = 100 and earns 100 points by COST. Ware 102 also costs 100 but earns
    // 200 by COST * 2.
    InWorker([&] {
        code = requests.Bonuses().Calculate(false, &wares, &text, {}, true, 1, 200, 200, 255, 5, 0, 7, schema, points);
    });
    EXPECT_EQ(code, kMixedBonusSchemas);
    // The schema is -2 because no single one fits, yet the points of both groups are still added
    // up. The text keeps the split: schema, points, sum in hundredths, then the wares, so 100.00
    // is written as 10000.
    EXPECT_EQ(schema, -2);
    EXPECT_EQ(points, 100 + 200);
    EXPECT_EQ(text, "1,100,10000:101;2,200,10000:102");
}

TEST_F(SchemaTest, PendingPointsAreStoredAsDelayedOrSettled)
{
    TBonusesIntf& b = requests.Bonuses();
    // The arguments include sale 9, account 5 and 15 points; false makes it a subtraction.
    b.Add(9, 5, false, 1, 15);
    EXPECT_TRUE(b.Entries()[0].settled) << "a subtraction counts as settled";
    InWorker([&] { b.StoreDelayed(9); });
    // Storing the entry as delayed also removes it from the list in memory.
    EXPECT_EQ(b.IndexOf(9), -1);
    const auto rows = connection->Query("SELECT RecID, GlobalID, AccountNumber, AddData FROM DelayedBonusAdds").Rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(rows[0][0]), 1);
    EXPECT_EQ(rtl::VarToInt(rows[0][1]), -1);
    EXPECT_EQ(rtl::VarToInt(rows[0][2]), 5);
    // The direction is kept in the sign of the stored value, so 15 points taken away come back as
    // -15.
    EXPECT_EQ(core::DecodeDelayedBonusAdd(rtl::VarToStr(rows[0][3])), -15);

    // The entry starts with 7 points, but Settle works them out again by schema 3, whose formula
    // gives 0.
    Bonus(3, "0");
    b.Add(10, 5, true, 3, 7);
    std::int32_t code = -1;
    InWorker([&] { code = b.Settle(10, 50, 100, 2000, 2000, 95); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(b.IndexOf(10), -1) << "settled to 0 points, the entry is gone";
}

// The requests read the time from their context's clock, so that what a
// sale gets depends on the moment given, not on when the test runs.
// Regression: they read the wall clock, and a schema limited to 06:00-23:00
// gave nothing to a run at night.
TEST_F(SchemaTest, RequestsCheckTimeLimitsAgainstTheirClock)
{
    // The limits below are given for all seven weekdays, so only the time of day separates the
    // cases. Character 12 of the table name is the B of Bonus or the D of Discount and picks
    // schema 1 or 2 to match.
    Bonus(1, "COST / 10");
    Discount(2, true, 0, "DISCOUNT_VALUE := 5; 0");
    for (const char* limits : {"TimeLimitForBonus", "TimeLimitForDiscount"})
        for (int day = 0; day < 7; ++day)
            Exec(std::string("INSERT INTO ") + limits + " VALUES (" + (limits[12] == 'B' ? "1" : "2") + ", 0, " +
                 std::to_string(day) + ", NULL, '06:00:00.000', '23:00:00.000')");
    const struct {
        const char* name;
        rtl::TDateTime moment;
        bool applies;
    } rows[] = {
        {"noon", At(14, 12), true},
        {"just after opening", At(16, 6, 1), true},
        {"late evening", At(14, 23, 30), false},
        {"night", At(15, 3), false},
    };
    const std::vector<TRequestWare> wares = {{101, 2, 50}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The clock refers to the current row, so it is set again on each pass and replaced after
        // the loop, before anything else reads the time.
        requests.Context().now = [&] { return row.moment; };
        std::int32_t schema = -1, points = 0, bonusCode = 0, discountCode = 0;
        TDiscountRequest d;
        d.sum = 100;
        d.quantity = 2;
        d.price = 50;
        d.cardNumber = 7;
        d.purseCode = 255;
        InWorker([&] {
            bonusCode = requests.Bonuses().Calculate(false, &wares, nullptr, {}, true, 1, 100, 100, 255, 5, 0, 7,
                                                     schema, points);
            discountCode = requests.CalcCardDiscount(false, 5, nullptr, d);
        });
        // Outside the window the two calls report differently: the bonus calculation returns -1,
        // while the discount call still returns 0 and shows the missing schema only by schemaId
        // -1. Inside it, COST / 10 turns 100 into 10 points.
        EXPECT_EQ(bonusCode, row.applies ? 0 : -1);
        EXPECT_EQ(schema, row.applies ? 1 : -1);
        EXPECT_EQ(points, row.applies ? 10 : 0);
        EXPECT_EQ(discountCode, 0);
        EXPECT_EQ(d.schemaId, row.applies ? 2 : -1);
        EXPECT_DOUBLE_EQ(d.discountValue, row.applies ? 5 : 0);
    }
    // A delayed addition carries the clock's time.
    requests.Context().now = [] { return At(14, 23, 30); };
    // A subtraction can be stored straight away, as it needs no settling.
    requests.Bonuses().Add(9, 5, false, 1, 15);
    InWorker([&] { requests.Bonuses().StoreDelayed(9); });
    const auto stored = connection->Query("SELECT AddTime FROM DelayedBonusAdds").Rows;
    ASSERT_EQ(stored.size(), 1u);
    // Sixteen characters reach up to the minutes, which leaves the format of the seconds open.
    EXPECT_EQ(rtl::VarToStr(stored[0][0]).substr(0, 16), "2026-12-14 23:30");
}

// Runs a bonus payment as an ordinary discount request against a single schema. Pay returns the
// filled request and leaves the result code in a member, so a test can look at both.
class BonusPaymentTest : public SchemaTest {
protected:
    // A bonus-payment schema whose formula sets what the row gives.
    TDiscountRequest Pay(const std::string& formula, std::int32_t balance, double sum, TBonusPaymentSettings s = {})
    {
        // Pay may be called several times in a test and always uses schema id 7, so the rows of
        // the previous call have to go.
        Exec("DELETE FROM CalcDiscountSchema");
        Exec("DELETE FROM CalcDiscountTable");
        Discount(7, false, 1, formula, 1, true);
        requests.Context().settings = s;
        TDiscountRequest r;
        r.purseCode = 1;
        r.price = 50;
        // A sum of 0 also gives quantity 0, which asks how much the balance could pay without
        // making an offer.
        r.quantity = sum / 50;
        r.sum = sum;
        r.statistics.totalBonuses = balance;
        r.bonusPaymentSchemasAllowed = true;
        InWorker([&] { code = requests.CalcCardDiscount(false, 5, nullptr, r); });
        return r;
    }
    std::int32_t code = 0;
};

TEST_F(BonusPaymentTest, TheOfferFollowsBalanceCoefficientAndLimits)
{
    // With no amount the answer is what the bonuses can pay.
    TDiscountRequest r = Pay("BONUS_COEF := 2; 1", 100, 0);
    EXPECT_EQ(r.discountKind, 4);
    EXPECT_DOUBLE_EQ(r.discountValue, 50) << "balance 100 at 2 a unit pays 50.00";

    answers.asked.clear();
    // The balance would pay 100 / 2 = 50, but the customer must pay at least 10 of the 40, so 30
    // is offered. At 2 bonuses a unit that debits 60.
    r = Pay("BONUS_COEF := 2; MIN_PAYMENT := 10; 1", 100, 40);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0], "Оплатить сумму 30,00 бонусами?") << "40 less the 10 the customer pays";
    EXPECT_EQ(code, 2);
    EXPECT_EQ(r.discountKind, 4);
    EXPECT_DOUBLE_EQ(r.discountValue, 30);
    EXPECT_EQ(r.bonusesToDebit, 60);

    // Refusing is not an error: the code returns to 0 and nothing is to be debited.
    answers.yes = false;
    r = Pay("BONUS_COEF := 2; 1", 100, 40);
    EXPECT_EQ(r.bonusesToDebit, 0) << "declined";
    EXPECT_EQ(code, 0);
    answers.yes = true;

    // Whole-only: a balance worth less than the sum makes no offer.
    answers.asked.clear();
    // With partial payment off, 60 bonuses are worth 30, less than the sum of 40, and no question
    // is asked. 100 bonuses are worth 50, so the full 40 is offered and 80 are debited.
    TBonusPaymentSettings whole;
    whole.disallowPartialBonusSale = true;
    r = Pay("BONUS_COEF := 2; 1", 60, 40, whole);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(r.bonusesToDebit, 0);
    r = Pay("BONUS_COEF := 2; 1", 100, 40, whole);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(r.bonusesToDebit, 80);

    // A cap by percent of the sum.
    answers.asked.clear();
    // The balance alone would cover all 40; the cap of 25 percent brings the offer down to 10.
    r = Pay("BONUS_COEF := 1; MAX_BONUS_PAYMENT_PCT := 25; 1", 100, 40);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0], "Оплатить сумму 10,00 бонусами?");
}

TEST_F(SchemaTest, TheMakerTerminalsPortAsksTheSchemas)
{
    // The ports are reached through global functions, not through the fixture, so the test clears
    // them at its end to keep later tests from finding them.
    InstallCardRequestPorts();
    terminals::INrTermHostPort* port = terminals::NrTermHostPort();
    ASSERT_NE(port, nullptr);
    terminals::TCardTranParamsRequest q;
    q.CardId = 7;
    q.ProductCode = 95;
    q.Price = 50;
    q.Amount = 500;
    q.Quantity = 10;
    q.TotalBonuses = 100;
    terminals::TCardTranParamsAnswer a;
    std::int32_t answer = 0;
    InWorker([&] { answer = port->MakeCardTranParams(q, a); });
    EXPECT_EQ(answer, terminals::kTranParamsNothing) << "no schema";

    // The purse column holds the product code 95, because the port looks up the formula by the
    // product of the request.
    Discount(5, true, 0, "DISCOUNT_VALUE := 3; 0", 95);
    InWorker([&] { answer = port->MakeCardTranParams(q, a); });
    EXPECT_EQ(answer, terminals::kTranParamsDiscount);
    EXPECT_EQ(a.DiscountType, 0);
    EXPECT_DOUBLE_EQ(a.DiscountValue, 3);
    EXPECT_EQ(a.DiscountSchemaId, 5);

    // What the bonuses can pay: a loyalty question without an amount.
    Exec("DELETE FROM CalcDiscountSchema");
    Exec("DELETE FROM CalcDiscountTable");
    // Purse 95 again, now in a bonus payment schema. The 100 bonuses of the request at 2 a unit
    // can pay 50, returned as an amount of type 4.
    Discount(7, false, 1, "BONUS_COEF := 2; 1", 95, true);
    q.SaleKind = terminals::TCardSaleKind::Loyalty;
    q.Amount = 0;
    q.Quantity = 0;
    InWorker([&] { answer = port->MakeCardTranParams(q, a); });
    EXPECT_EQ(answer, terminals::kTranParamsBonusPayment);
    EXPECT_EQ(a.DiscountType, 4);
    EXPECT_DOUBLE_EQ(a.DiscountValue, 50);
    terminals::SetNrTermHostPort(nullptr);
    SetCardBonusSettlement(nullptr);
}

// The pump's question before a fuel sale is paid: the discount schemas
// always, the bonus schemas only with the station's fuel bonus option.
TEST_F(SchemaTest, ThePumpsPreCheckAsksTheSchemasInCheckMode)
{
    InstallCardRequestPorts();
    bool bonusOption = false;
    // The callback reads the local variable by reference, so the loop can switch the option
    // without setting the callback again. It must be removed before the test returns and the
    // variable is gone.
    CardRequests().Context().fuelBonusOption = [&] { return bonusOption; };
    ICardBonusSettlement::TSaleCheck sale;
    sale.paymentKind = -2;
    sale.productCode = 95;
    sale.amount = 500;
    sale.price = 50;
    sale.litres = 10;
    // The return value is true when at least one of the two answers is, which the loop below
    // checks against the row.
    auto ask = [&](bool& discount, bool& bonus) {
        discount = bonus = true;  // the answer must overwrite both
        return CardBonusSettlement().PreCheckSale(sale, discount, bonus);
    };
    bool discount = true, bonus = true;
    EXPECT_FALSE(ask(discount, bonus)) << "no schema";
    EXPECT_FALSE(discount);
    EXPECT_FALSE(bonus);

    // The discount has a table row for product 95 only, while the bonus schema applies to any
    // product. This is why product 92 can get a bonus but no discount.
    Discount(5, true, 0, "DISCOUNT_VALUE := 3; 0", 95);
    Bonus(3, "1");
    const struct {
        const char* name;
        std::int32_t product;
        bool option;
        bool discount, bonus;
    } rows[] = {
        {"the product's discount schema; bonuses off", 95, false, true, false},
        {"both with the option", 95, true, true, true},
        {"another product: the bonus schema alone", 92, true, false, true},
        {"another product without the option: nothing", 92, false, false, false},
    };
    for (const auto& row : rows) {
        sale.productCode = row.product;
        bonusOption = row.option;
        EXPECT_EQ(ask(discount, bonus), row.discount || row.bonus) << row.name;
        EXPECT_EQ(discount, row.discount) << row.name;
        EXPECT_EQ(bonus, row.bonus) << row.name;
    }

    // A schema table the engine cannot read answers "neither", never raises.
    Exec("DROP TABLE CalcDiscountTable");
    // The option is on and bonus schema 3 still exists, so a bonus alone would be possible. The
    // failed discount lookup nevertheless makes both answers false.
    sale.productCode = 95;
    bonusOption = true;
    EXPECT_FALSE(ask(discount, bonus));
    EXPECT_FALSE(discount);
    EXPECT_FALSE(bonus);

    // The request object behind CardRequests is not owned by this test, so its callback is reset
    // along with the ports.
    CardRequests().Context().fuelBonusOption = nullptr;
    terminals::SetNrTermHostPort(nullptr);
    SetCardBonusSettlement(nullptr);
}

TEST(WareGroupsText, RoundTripAndMalformedInput)
{
    TWaresGroupedBySchemaIDGroups groups;
    // A group is written as schema, points and sum in hundredths, then a colon and its wares;
    // semicolons separate groups. So 12345 is read as 123.45, and saving must give back exactly
    // the same text.
    groups.LoadFromText("12,5,12345:101,102;13,0,500:7");
    ASSERT_EQ(groups.Count(), 2u);
    EXPECT_EQ(groups.GetGroup(0).schemaId, 12);
    EXPECT_EQ(groups.GetGroup(0).bonuses, 5);
    EXPECT_DOUBLE_EQ(groups.GetGroup(0).sum, 123.45);
    EXPECT_EQ(groups.GetGroup(0).wares, (std::vector<std::int32_t>{101, 102}));
    EXPECT_DOUBLE_EQ(groups.GetGroup(1).sum, 5.00);
    EXPECT_EQ(groups.GetGroup(1).wares, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(groups.SaveToText(), "12,5,12345:101,102;13,0,500:7");

    // Reading stops at the first thing it cannot use and keeps the groups begun so far. A group
    // counts once its id is read: "12" gives one, and so does a sum that overflows, but an id that
    // overflows or is followed by a colon gives none. The last row uses the largest signed 64-bit
    // number.
    const struct {
        const char* name;
        const char* text;
        std::size_t groups;
    } rows[] = {
        {"empty", "", 0},
        {"blank", "  ", 0},
        {"cut after the id: the group is there", "12", 1},
        {"cut inside the sum", "12,5,123", 1},
        {"a second group cut short", "12,5,100:1;13,", 2},
        {"signs are lost", "-12,5,100:1", 1},
        {"a number beyond 32 bits stops", "99999999999,5,100:1", 0},
        {"a sum beyond 64 bits stops", "1,5,99999999999999999999999:1", 1},
        {"colon out of place", "1:2", 0},
        {"the writer's largest sum reads", "1,2,9223372036854775807:3", 1},
    };
    for (const auto& row : rows) {
        TWaresGroupedBySchemaIDGroups g;
        g.LoadFromText(row.text);
        EXPECT_EQ(g.Count(), row.groups) << row.name;
    }
}

}  // namespace
}  // namespace station
