/*
 * Checks how a discount changes an amount, how it is matched to a ware through the ware's group
 * and that group's ancestors, and how a set of discounts is loaded, edited and saved. The fixtures
 * build a small catalogue, in desktop tables or in a Firebird database, and put a
 * TShopStorageStore over it. Discount rows go in before the set reads them; loading also fills the
 * maps behind WareGroupCaches(). Those caches are reached without naming a store, so the tests ask
 * them only after loading from their own catalogue. Saving is checked by loading a second set from
 * the same tables.
 */
#include "data/shop/ware_discounts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/db/tests/desk_store_fixture.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/fb_db_adapter.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_store.h"
#include "data/shop/ware_discount_choice.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

// A hundredth is 100 raw units, so Currency holds four decimals: 12345 becomes raw 1234500, which
// is 123.45. Integers keep the expected amounts free of binary rounding.
Currency FromHundredths(std::int64_t hundredths) { return Currency::FromRaw(hundredths * 100); }

TEST(WareDiscountTest, ApplyToAnAmount)
{
    // 123.45 less 10 % is 111.105 and is expected as 111.11, so it is the remaining amount that
    // gets rounded; rounding the discount instead (12.345 to 12.35) would leave 111.10. The stop
    // at 0.00 is for a discount larger than a positive amount. A return of -10.00 less 10 % is
    // -9.00, so simply raising negative results to zero would break returns.
    const struct {
        const char* name;
        bool percent;
        double value;
        Currency amount;
        Currency expected;
    } rows[] = {
        {"10 % of 123.45 rounds half away from zero", true, 10, FromHundredths(12345), FromHundredths(11111)},
        {"fixed 5 off 10.00", false, 5, FromHundredths(1000), FromHundredths(500)},
        {"regression: fixed 5 off 3.00 stops at 0.00, not -2.00", false, 5, FromHundredths(300), FromHundredths(0)},
        {"100 % leaves nothing", true, 100, FromHundredths(999), FromHundredths(0)},
        {"regression: more than 100 % stops at 0.00", true, 150, FromHundredths(1000), FromHundredths(0)},
        {"a returned amount keeps its sign", true, 10, FromHundredths(-1000), FromHundredths(-900)},
    };
    for (const auto& row : rows) {
        // The arguments run id, kind, name, isPercent, value, appliedCode, manual, groupCode.
        // Apply does the arithmetic alone: this is a ware discount with no ware set (-1), yet it
        // still takes effect, because matching belongs to ApplyToWare.
        TWareDiscount d(1, 2, "d", row.percent, row.value, -1, false, -1);
        EXPECT_EQ(d.Apply(row.amount), row.expected) << row.name;
    }
}

// A shop catalogue in the desktop tables:
//   group 1 (root) > 2 > 3, group 4 (root) > 5, groups 7 <-> 8 loop.
//   wares: 100 in 3, 101 in 5, 102 in 1, 103 in 7.
class WareDiscountStoreTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: the tables below are created through Exec, and the
        // storage's adapter is built on the base's connection.
        DeskStoreTest::SetUp();
        Exec("CREATE TABLE wares (code INTEGER, groupCode INTEGER, name CHAR(40))");
        Exec("CREATE TABLE wareGroups (groupCode INTEGER, parentGroupCode INTEGER, GroupName CHAR(40))");
        Exec(
            "CREATE TABLE wareDiscounts (id INTEGER, dscType INTEGER, name CHAR(60), isPercent BOOLEAN, "
            "dscValue FLOAT, appliedCode INTEGER, isManual BOOLEAN, dscGroupCode INTEGER)");
        Exec("CREATE TABLE WareDiscountGroups (code INTEGER, name CHAR(40))");
        // Parent 0 marks a root. Nothing in the tables forbids groups 7 and 8 naming each other as
        // parent, so code that walks up has to end by itself.
        for (const char* g : {"1, 0, 'Напитки'", "2, 1, 'Соки'", "3, 2, 'Яблочные'", "4, 0, 'Масла'",
                              "5, 4, 'Моторные'", "7, 8, 'Петля А'", "8, 7, 'Петля Б'"})
            Exec(std::string("INSERT INTO wareGroups (groupCode, parentGroupCode, GroupName) VALUES (") + g + ")");
        for (const char* w : {"100, 3, 'Сок яблочный'", "101, 5, 'Масло 5W30'", "102, 1, 'Вода'", "103, 7, 'Петля'"})
            Exec(std::string("INSERT INTO wares (code, groupCode, name) VALUES (") + w + ")");
        // The storage takes one adapter factory for desktop tables and one for Firebird.
        // Init(true) picks the first, so the second can be null; the Firebird fixture further down
        // does the reverse with Init(false).
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        ASSERT_TRUE(storage->Init(true, error)) << error;
        store = std::make_unique<TShopStorageStore>(*storage);
    }

    // Splices the text into the statement as it stands, so strings need their own SQL quotes and
    // the order must follow the column list. dscType 0 is a discount on a group, 1 on a ware, 2 on
    // the receipt sum; appliedCode is the group or ware code, and -1 stands for none there and in
    // dscGroupCode. Call it before the set is loaded, or the row is not seen.
    void Discount(const std::string& values)
    {
        Exec(
            "INSERT INTO wareDiscounts (id, dscType, name, isPercent, dscValue, appliedCode, isManual, dscGroupCode) "
            "VALUES (" +
            values + ")");
    }

    // The store is built on a reference to the storage. Members are destroyed in reverse order, so
    // declaring the store second lets it go first.
    std::unique_ptr<data::TShopStorage> storage;
    std::unique_ptr<TShopStorageStore> store;
};

TEST_F(WareDiscountStoreTest, PathsFollowParentsAndEndOnALoop)
{
    TWareDiscounts set(*store);
    set.Load();
    // A path runs from the group itself upwards. Reaching a root adds a closing 0, while a loop
    // stops before a code would repeat: 7 leads to 8, 8 leads back to 7, so the path is {7, 8} and
    // has no 0.
    const struct {
        const char* name;
        std::int32_t group;
        std::vector<std::int32_t> path;
    } rows[] = {
        {"a subgroup up to the root and 0", 3, {3, 2, 1, 0}},
        {"a root ends in 0", 4, {4, 0}},
        {"regression: a looping chain ends", 7, {7, 8}},
    };
    for (const auto& row : rows) {
        // The same path is gathered in two ways: from the map that Load filled, and by
        // GatherGroups asking the store for one parent at a time. Both must agree, as either may
        // answer for a group.
        const TWareGroupPath* cached = WareGroupCaches().CachedPathOf(row.group);
        ASSERT_TRUE(cached) << row.name;
        EXPECT_EQ(cached->Codes(), row.path) << row.name << " (from the parent map)";
        TWareGroupPath direct;
        direct.GatherGroups(row.group, *store);
        EXPECT_EQ(direct.Codes(), row.path) << row.name << " (one select a step)";
    }
    EXPECT_EQ(WareGroupCaches().GroupOfWare(100), 3);
    // -1 means the ware is not in the map at all, which differs from a ware whose group is 0.
    EXPECT_EQ(WareGroupCaches().GroupOfWare(999), -1);
}

// The maps read the catalogue's rows as the set's typed getters did: an
// empty code or group is 0.
TEST_F(WareDiscountStoreTest, EmptyCodesInTheCatalogueReadAsZero)
{
    Exec("INSERT INTO wares (code, groupCode, name) VALUES (104, NULL, 'Без группы')");
    Exec("INSERT INTO wareGroups (groupCode, parentGroupCode, GroupName) VALUES (9, NULL, 'Без родителя')");
    TWareDiscounts set(*store);
    set.Load();
    // Ware 104 is in the catalogue but has an empty group, so it gives 0 and not the -1 of an
    // unknown ware.
    EXPECT_EQ(WareGroupCaches().GroupOfWare(104), 0);
    const TWareGroupPath* nine = WareGroupCaches().CachedPathOf(9);
    ASSERT_TRUE(nine);
    // An empty parent reads as 0 and so makes group 9 a root, with the same closing 0 as any other
    // root.
    EXPECT_EQ(nine->Codes(), (std::vector<std::int32_t>{9, 0}));
}

// A store whose parent look-ups answer from a table, and fail on request.
class TParentsStore final : public IShopStore {
public:
    bool UsesFB() override { return false; }
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view) override { return nullptr; }
    void ExecSQL(std::string_view) override {}
    // Reads the group code after the last '=' of the statement and answers with the code less its
    // last digit: 345 gives 34, 34 gives 3, and 3 gives 0, a root. The statement must therefore
    // end its condition with the plain number, since std::stoi throws when no digits follow.
    rtl::Variant SelectValue(std::string_view sql) override
    {
        // Counted before the failure check, so a look-up that throws is counted too.
        ++selects;
        if (failing) throw rtl::Exception("нет связи с базой");
        const std::int32_t code = std::stoi(std::string(sql.substr(sql.rfind('=') + 1)));
        return rtl::Variant(code >= 10 ? code / 10 : 0);
    }
    std::string ConvertBooleanForSQL(bool value) override { return value ? "1" : "0"; }
    std::string GetWareGroupName(std::int32_t) override { return {}; }
    std::string GetWareName(std::int32_t) override { return {}; }
    bool failing = false;
    int selects = 0;
};

// A group the maps lack gets its path through the store once; a walk the
// store breaks off caches nothing, and the next asking walks again.
TEST(WareGroupCachesTest, AMissingPathIsGatheredOnceAndAFailedOneNotKept)
{
    // A separate, empty object and not the shared WareGroupCaches(), so what other tests loaded
    // cannot answer for the group.
    TWareGroupCaches caches;
    TParentsStore store;
    EXPECT_FALSE(caches.CachedPathOf(345));
    EXPECT_EQ(caches.PathOf(345, store).Codes(), (std::vector<std::int32_t>{345, 34, 3, 0}));
    // The count is remembered and not compared with a fixed number, so the test does not depend on
    // how many selects a walk takes, only on the second call making none.
    const int walked = store.selects;
    EXPECT_EQ(caches.PathOf(345, store).Codes(), (std::vector<std::int32_t>{345, 34, 3, 0}));
    EXPECT_EQ(store.selects, walked) << "the second asking is answered from the cache";
    ASSERT_TRUE(caches.CachedPathOf(345));

    store.failing = true;
    // The failure must reach the caller. Keeping the part gathered so far, {67}, would make later
    // calls miss the ancestor 6 even after the connection is back.
    EXPECT_THROW(caches.PathOf(67, store), rtl::Exception);
    EXPECT_FALSE(caches.CachedPathOf(67)) << "no half-gathered path";
    store.failing = false;
    EXPECT_EQ(caches.PathOf(67, store).Codes(), (std::vector<std::int32_t>{67, 6, 0}));
    EXPECT_TRUE(caches.CachedPathOf(67));
}

TEST_F(WareDiscountStoreTest, OneDiscountOnAWare)
{
    Discount("1, 0, 'На соки', TRUE, 10, 2, FALSE, -1");
    Discount("2, 1, 'На воду', FALSE, 5, 102, FALSE, -1");
    Discount("3, 2, 'На чек', TRUE, 3, -1, FALSE, -1");
    Discount("4, 0, 'На петлю', TRUE, 20, 8, FALSE, -1");
    Discount("5, 0, 'Без группы', TRUE, 20, -1, TRUE, -1");
    TWareDiscounts set(*store);
    set.Load();
    // Ware 100 has the path {3, 2, 1, 0}, so discount 1 on group 2 matches through an ancestor and
    // 100.00 becomes 90.00. Ware 101 has {5, 4, 0} and keeps its price. Ware 999 has group -1,
    // equal to the unset appliedCode of discount 5, so comparing the two codes alone would wrongly
    // match; the last row guards against that.
    const struct {
        const char* name;
        std::int32_t id;
        std::int32_t ware;
        Currency expected;
        bool throughParent;
    } rows[] = {
        {"group discount through an ancestor", 1, 100, FromHundredths(9000), true},
        {"group discount misses another branch", 1, 101, FromHundredths(10000), false},
        {"ware discount on its ware", 2, 102, FromHundredths(9500), false},
        {"ware discount on another ware", 2, 100, FromHundredths(10000), false},
        {"receipt-sum discount on any ware", 3, 101, FromHundredths(9700), false},
        {"group discount through a looping chain", 4, 103, FromHundredths(8000), true},
        {"a ware without a group matches no group discount", 1, 999, FromHundredths(10000), false},
        {"not even one whose group code is unset (-1)", 5, 999, FromHundredths(10000), false},
    };
    for (const auto& row : rows) {
        TWareDiscount* d = set.GetByID(row.id);
        ASSERT_TRUE(d) << row.name;
        EXPECT_EQ(d->ApplyToWare(row.ware, FromHundredths(10000), *store), row.expected) << row.name;
        // ApplyToWare leaves this flag on the discount object, and GetByID hands out the same
        // object each time. Discount 1 sets it in the first row and must clear it in the second,
        // so the flag describes the latest call only.
        EXPECT_EQ(d->appliedThroughParent, row.throughParent) << row.name;
    }
    // The set itself applies only direct matches, and no receipt discount.
    EXPECT_EQ(set.ApplyToWare(100, FromHundredths(10000)), FromHundredths(10000));
    // Ware 102 has its own 5 off, giving 95.00; had the 3 % receipt discount joined in, the result
    // would be lower.
    EXPECT_EQ(set.ApplyToWare(102, FromHundredths(10000)), FromHundredths(9500));
    // HaveForWare looks further than the set's ApplyToWare: it reports ware 100 because of the
    // ancestor group 2, although the price above stayed unchanged. For ware 101 the receipt
    // discount does not count, so the answer is false.
    EXPECT_TRUE(set.HaveForWare(100)) << "through the path";
    EXPECT_FALSE(set.HaveForWare(101));
    EXPECT_TRUE(set.HasManual());
}

TEST_F(WareDiscountStoreTest, GroupsChooseAmongMembers)
{
    // Discount group 10: a cheap receipt-sum member, then one on the ware.
    Discount("1, 2, 'Чек 50', TRUE, 50, -1, FALSE, 10");
    Discount("2, 1, 'Сок 10', TRUE, 10, 100, FALSE, 10");
    // Group 20: the root's member first, then the deeper group's.
    Discount("3, 0, 'Напитки 50', TRUE, 50, 1, FALSE, 20");
    Discount("4, 0, 'Соки 10', TRUE, 10, 2, FALSE, 20");
    // Group 30: the same two the other way round.
    Discount("5, 0, 'Соки 10', TRUE, 10, 2, FALSE, 30");
    Discount("6, 0, 'Напитки 50', TRUE, 50, 1, FALSE, 30");
    // Group 40: a member on the ware's own group wins at once.
    Discount("7, 0, 'Напитки 50', TRUE, 50, 1, FALSE, 40");
    Discount("8, 0, 'Яблочные 5', TRUE, 5, 3, FALSE, 40");
    TWareDiscounts set(*store);
    set.Load();
    // All rows price ware 100, whose path is {3, 2, 1, 0}. In groups 20 and 30 both members match
    // through ancestors, and group 2 stands before group 1 on the path, so 10 % wins over 50 % and
    // gives 90.00 in either order of members. In group 40 the 5 % on group 3, the ware's own,
    // gives 95.00.
    const struct {
        const char* name;
        std::int32_t group;
        Currency expected;
    } rows[] = {
        {"a member on the ware returns at once, cheaper receipt member or not", 10, FromHundredths(9000)},
        {"the deeper ancestor wins whatever its amount", 20, FromHundredths(9000)},
        {"the deeper ancestor wins when it comes first", 30, FromHundredths(9000)},
        {"the ware's own group beats an ancestor", 40, FromHundredths(9500)},
    };
    for (const auto& row : rows) {
        TWareDiscountGroup* group = set.GetGroup(row.group);
        ASSERT_TRUE(group) << row.name;
        EXPECT_EQ(group->ApplyToWare(100, FromHundredths(10000), *store), row.expected) << row.name;
    }
    EXPECT_FALSE(set.GetGroup(99));
}

TEST_F(WareDiscountStoreTest, EditingAndSaving)
{
    Discount("1, 0, 'На соки', TRUE, 10, 2, FALSE, -1");
    Discount("5, 1, 'Ручная', FALSE, 5, 102, TRUE, 3");
    Exec("INSERT INTO WareDiscountGroups (code, name) VALUES (3, 'Праздничные')");
    TWareDiscounts set(*store, adapter.get());
    set.Load();
    EXPECT_TRUE(set.HasManual());
    EXPECT_EQ(set.GetByIName("на СОКИ"), set.GetByID(1)) << "names match without regard to case";
    EXPECT_EQ(set.GetAt(1), set.GetByID(5)) << "index order is id order";

    // Groups hold members by pointer: deleting must not leave one dangling.
    ASSERT_TRUE(set.GetGroup(3));
    EXPECT_EQ(set.GetGroup(3)->GetDesc(*store, adapter.get()), "Праздничные");
    // Discount 5 was the only member of group 3, so the group object has to disappear from the set
    // along with it.
    set.DeleteByID(5);
    EXPECT_FALSE(set.GetGroup(3)) << "regression: the group went with its only member";

    auto added = std::make_unique<TWareDiscount>();
    added->name = "Скидка 'Весна'";
    added->isPercent = true;
    added->value = 7.5;
    // The set takes ownership and assigns the id; d stays usable as a plain pointer into the set.
    // With 5 deleted the largest id is 1, so the new one gets 2.
    TWareDiscount* d = set.Add(std::move(added));
    EXPECT_EQ(d->id, 2) << "one above the largest id";
    // Edits go straight into the object that the set owns, and reach the tables only with Save.
    set.GetByID(1)->value = 12.25;
    set.Save();

    // A second set reads everything back from the tables, so the checks see what Save wrote and
    // not what the first set still holds. The quotes in the name must survive the SQL text on the
    // way.
    TWareDiscounts again(*store);
    again.Load();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_FALSE(again.GetByID(5)) << "the deleted row is gone";
    EXPECT_DOUBLE_EQ(again.GetByID(1)->value, 12.25);
    EXPECT_EQ(again.GetByID(2)->name, "Скидка 'Весна'");
    EXPECT_EQ(again.GetByID(2)->kind, 2) << "a new discount is on the receipt sum";
    EXPECT_EQ(again.GetByID(2)->GetDesc(*store, nullptr), "Скидка 'Весна', 7,5% на сумму чека");
    EXPECT_EQ(again.GetByID(1)->GetShortDesc(*store), "12,25% на группу товаров Соки");
    TWareDiscount money(9, 1, "Вода", false, 5, 102, false, -1);
    EXPECT_EQ(money.GetShortDesc(*store), "5,00 р. на товар Вода");
    // No WareDiscountGroups row has code 77, so the description falls back to a general label with
    // the number.
    TWareDiscountGroup unnamed(77);
    EXPECT_EQ(unnamed.GetDesc(*store, adapter.get()), "Групповая скидка 77");
}

// The same on the Firebird trade database, where disabled wares drop out.
class WareDiscountFirebirdTest : public data::testing::FirebirdTest {
protected:
    // Here flags are smallint 0 or 1 where the desktop tables use BOOLEAN, and wares carry
    // is_disabled. The discount id is a primary key, so saving two rows under one id would fail.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "create table wares (code integer, groupCode integer, is_disabled smallint, name varchar(40))");
        Exec(*db_, "create table wareGroups (groupCode integer, parentGroupCode integer, GroupName varchar(40))");
        Exec(*db_,
             "create table wareDiscounts (id integer not null primary key, dscType integer, name varchar(60), "
             "isPercent smallint, dscValue double precision, appliedCode integer, isManual smallint, "
             "dscGroupCode integer)");
        Exec(*db_, "insert into wareGroups values (1, 0, 'Root')");
        Exec(*db_, "insert into wareGroups values (2, 1, 'Sub')");
        Exec(*db_, "insert into wares values (100, 2, 0, 'On sale')");
        Exec(*db_, "insert into wares values (101, 2, 1, 'Disabled')");
        Exec(*db_, "insert into wareDiscounts values (1, 0, 'Root 10', 1, 10, 1, 0, -1)");
        Exec(*db_, "insert into wareDiscounts values (2, 1, 'Gone', 0, 3, 100, 1, -1)");
        adapter_ = std::make_unique<data::TFBDbAdapter>(*db_);
        storage_ = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::TFbShopStorageAdapter>(*db_); });
        std::string error;
        ASSERT_TRUE(storage_->Init(false, error)) << error;
        store_ = std::make_unique<TShopStorageStore>(*storage_);
    }
    void TearDown() override
    {
        // Released in reverse order of creation, since the storage's adapter and adapter_ refer to
        // *db_. Pending dispatcher work is run while the database object still exists, and the
        // base TearDown comes last.
        store_.reset();
        storage_.reset();
        adapter_.reset();
        dispatcher_.ProcessPending();
        db_.reset();
        FirebirdTest::TearDown();
    }

    std::unique_ptr<data::TibcDatabase> db_;
    std::unique_ptr<data::TFBDbAdapter> adapter_;
    std::unique_ptr<data::TShopStorage> storage_;
    std::unique_ptr<TShopStorageStore> store_;
};

TEST_F(WareDiscountFirebirdTest, LoadAndSaveRoundTrip)
{
    TWareDiscounts set(*store_);
    set.Load();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.GetByID(1)->isPercent);
    EXPECT_TRUE(set.GetByID(2)->manual);
    EXPECT_EQ(WareGroupCaches().GroupOfWare(100), 2);
    EXPECT_EQ(WareGroupCaches().GroupOfWare(101), -1) << "disabled wares are left out on Firebird";
    // Ware 100 is in group 2 and the discount is on its parent 1, so 20.00 less 10 % gives 18.00.
    EXPECT_EQ(set.GetByID(1)->ApplyToWare(100, FromHundredths(2000), *store_), FromHundredths(1800));

    set.GetByID(1)->name = "Скидка 'Весна'";
    set.GetByID(1)->value = 12.5;
    set.DeleteByID(2);
    auto fresh = std::make_unique<TWareDiscount>(0, 1, "Новая \"в кавычках\"", false, 2.75, 100, true, 4);
    set.Add(std::move(fresh));
    set.Save();

    EXPECT_EQ(rtl::VarToStr(Query(*db_, "select name from wareDiscounts where id = 1")), "Скидка 'Весна'");
    // Searched by name because id 2 is in use again: a check by id would find the new discount.
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from wareDiscounts where name = 'Gone'")), 0);
    TWareDiscounts again(*store_);
    again.Load();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.GetByID(1)->name, "Скидка 'Весна'");
    EXPECT_DOUBLE_EQ(again.GetByID(1)->value, 12.5);
    // The deleted id was the largest, so the new discount takes it over.
    const TWareDiscount* added = again.GetByID(2);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "Новая \"в кавычках\"");
    EXPECT_EQ(added->kind, 1);
    EXPECT_DOUBLE_EQ(added->value, 2.75);
    EXPECT_EQ(added->appliedCode, 100);
    EXPECT_TRUE(added->manual);
    EXPECT_FALSE(added->isPercent);
    EXPECT_EQ(added->groupCode, 4);
}

TEST_F(WareDiscountStoreTest, TheWindowListsOnlyManualDiscounts)
{
    Discount("1, 0, 'На соки', TRUE, 10, 2, TRUE, -1");
    Discount("2, 1, 'На воду', FALSE, 5, 102, TRUE, -1");
    Discount("3, 2, 'На чек', TRUE, 3, -1, TRUE, -1");
    Discount("4, 1, 'Авто', TRUE, 7, 100, FALSE, -1");
    TWareDiscounts set(*store);
    // The set is passed without a Load here, and the rows are still expected.
    const std::vector<TWareDiscountChoiceRow> rows = ManualWareDiscountRows(set, StationWareNames());
    ASSERT_EQ(rows.size(), 3u) << "a discount that is not manual is never listed";
    EXPECT_EQ(rows[0].desc, "группа: Соки");
    EXPECT_EQ(rows[0].typeMeaning, "на группу товаров");
    EXPECT_EQ(rows[0].userFriendlyValue, "10%");
    EXPECT_EQ(rows[1].desc, "товар: Вода");
    EXPECT_EQ(rows[1].typeMeaning, "на товар");
    // rfind with position 0 tests for a leading "5". The currency sign is looked up in the format
    // settings, so the check does not depend on the machine's locale.
    EXPECT_EQ(rows[1].userFriendlyValue.rfind("5", 0), 0u);
    EXPECT_NE(rows[1].userFriendlyValue.find(rtl::DefaultFormatSettings().currencyString), std::string::npos);
    EXPECT_EQ(rows[2].desc, "");
    EXPECT_EQ(rows[2].typeMeaning, "на сумму чека");
    // The result is a row index and not an id: discount 3 sits at index 2.
    EXPECT_EQ(PreselectWareDiscount(rows, 3), 2);
    EXPECT_EQ(PreselectWareDiscount(rows, 4), 0) << "an id the window does not list goes to the first row";
    EXPECT_EQ(WareDiscountTypeMeaning(5), "");
}

}  // namespace
}  // namespace station
