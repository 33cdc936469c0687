// Catalogue lookups, properties, reservations and locks, sale rows and
// the storage's life (Init, literals, caches) on the desktop tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "core/base/runtime/log.h"
#include "data/events/catalogue_records.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using testing::ShopStorageTest;
using rtl::Currency;

// Tests that add rows with SQL through Exec, call the fixture's storage, and check what it returns
// or read the tables back through Value. Googletest builds a new fixture object for each TEST_F;
// wares 10 to 13 and groups 0 and 2 are used without being inserted here, as the fixture supplies
// them. Many tests loop over a table of cases, and in Reservations and OperationLocks those cases
// share state, so their order matters. The last test does without the fixture and drives Init
// through success and failure with two adapter factories of its own.
TEST_F(ShopStorageTest, EcrSectionsAndGroupTree)
{
    // Group 4 hangs under 3, and 3 under 2. In a section column a NULL passes the search on to the
    // parent, while the 0 in group 4 ends it. In TaxSystem a 0 is passed over as well, so wares of
    // group 4 get the 2 set on group 2 below.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, EcrSection, CashlessEcrSection, TaxSystem) "
         "VALUES (3, 'Кофе', 2, NULL, 7, 0), (4, 'Эспрессо', 3, 0, NULL, 0)");
    Exec("UPDATE WareGroups SET TaxSystem = 2 WHERE GroupCode = 2");
    Exec("INSERT INTO Wares (Code, Name, GroupCode, EcrSection, CashlessEcrSection) VALUES "
         "(20, 'a', 4, NULL, 3), (21, 'b', 4, 5, NULL), (22, 'c', 0, NULL, NULL)");
    // Payment 0 reads the cash section and 0x50000002 the cashless one; the ware's own value goes
    // first, then its group and the parents. Ware 21 with cash stops at its own 5. Cashless, both
    // the ware and group 4 hold NULL, so the answer is 7 from group 3.
    struct Case {
        const char* name;
        std::int32_t ware, paymentType, section;
    } cases[] = {
        {"no section anywhere and group 0's NULL gives 1", 22, 0, 1},
        {"cash: own cashless 3 ignored, tree NULL, default", 20, 0, 1},
        {"cashless: own section", 20, 0x50000002, 3},
        {"cash: own section", 21, 0, 5},
        {"cashless: from the group tree", 21, 0x50000002, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage->WareEcrSection(c.ware, c.paymentType), c.section);
    }
    // Giving the root a section separates two outcomes that both read 1 before: ware 22 now
    // follows the root to 4, while ware 20 stays at 1 because its search does not get as far as
    // the root.
    Exec("UPDATE WareGroups SET EcrSection = 4 WHERE GroupCode = 0");
    EXPECT_EQ(storage->GetDefaultWareSection(), 4);
    EXPECT_EQ(storage->WareEcrSection(20, 0), 1) << "a 0 up the tree ends the walk and counts as 1";
    EXPECT_EQ(storage->WareEcrSection(22, 0), 4) << "the default section";
    EXPECT_EQ(storage->GetTaxSystem(20), 2) << "zeros are skipped up the tree";
    EXPECT_EQ(storage->GetTaxSystem(22), 0);

    // The groups were changed by plain SQL, so the caches are dropped before the group map is
    // read; a map loaded earlier could still hold the old sections.
    storage->FlushCaches();
    const TWareGroups& groups = storage->WareGroups();
    ASSERT_EQ(groups.count(4), 1u);
    // The map resolves inheritance differently from WareEcrSection: group 4's stored 0 counts as
    // unset here and takes the root's 4, where the single lookup for ware 20 gives 1. The two are
    // not interchangeable for a group that stores 0.
    EXPECT_EQ(groups.at(4).ecrSection, 4);
    EXPECT_EQ(groups.at(4).cashlessEcrSection, 7);
    EXPECT_EQ(groups.at(4).taxSystem, 2);
    // The root has no parent and is marked with -1, since 0 is its own code. Children holds direct
    // descendants, so group 2 lists 3 but not its grandchild 4.
    EXPECT_EQ(groups.at(0).parentCode, -1);
    EXPECT_EQ(groups.at(2).children, (std::vector<std::int32_t>{3}));
}

TEST_F(ShopStorageTest, GroupTreeWithACycleEnds)
{
    // Groups 5 and 6 are each other's parent and neither has a section, so a walk that stops just
    // at a value or at the root would go round forever. It has to notice the loop and answer NULL.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (5, 'x', 6), (6, 'y', 5)");
    EXPECT_TRUE(storage->GetWareGroupTreeValue("EcrSection", 5).IsNull());
}

TEST_F(ShopStorageTest, LoadWare)
{
    TWareRecord r;
    r.Quantity = 2.5;
    ASSERT_TRUE(storage->LoadWare(10, r, 0, true));
    EXPECT_EQ(r.Name, "Чай");
    EXPECT_EQ(r.GroupCode, 2);
    EXPECT_EQ(r.UnitsName, "шт");
    EXPECT_TRUE(r.UnitIsPiece);
    EXPECT_TRUE(r.HasVat);
    EXPECT_DOUBLE_EQ(r.VatRate, 20);
    EXPECT_EQ(r.Price, Currency::FromInt(50));
    EXPECT_EQ(r.OrigPrice, r.Price);
    EXPECT_DOUBLE_EQ(r.SelfPrice, 30);
    EXPECT_EQ(r.EcrSection, 1);
    EXPECT_DOUBLE_EQ(r.Quantity, 2.5) << "the entry quantity stays";

    // The same record is loaded again on purpose of the check: the unit name, piece flag and VAT
    // flag left by ware 10 must be overwritten, not kept, when ware 12 has no unit and no VAT.
    ASSERT_TRUE(storage->LoadWare(12, r, 0, true));
    EXPECT_TRUE(r.IsService);
    EXPECT_TRUE(r.UnitsName.empty());
    EXPECT_FALSE(r.UnitIsPiece);
    EXPECT_FALSE(r.HasVat);

    // The last argument chooses how a missing ware is reported: false makes LoadWare return false,
    // true makes it throw.
    EXPECT_FALSE(storage->LoadWare(99, r, 0, false));
    // If nothing is thrown, the text stays empty and the comparison after the catch fails, so no
    // separate check for the exception is needed.
    std::string error;
    try {
        storage->LoadWare(99, r, 0, true);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Товар с кодом 99 не найден");
}

// A load reads the ware, its unit and its own group in one select and walks
// up the tree only for what that group leaves unset: every attribute must
// come out as the lookups of one attribute each give it.
TEST_F(ShopStorageTest, LoadWareAgreesWithTheSingleLookups)
{
    // Groups 5 and 6 form a loop, and group 4 leaves its mark type NULL so that it has to come
    // from group 3. This makes the one-select load fall back to the tree walk in several different
    // ways.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, EcrSection, CashlessEcrSection, TaxSystem, "
         "MarkTypeCode) VALUES (3, 'Кофе', 2, NULL, 7, 0, 4), (4, 'Эспрессо', 3, 0, NULL, 0, NULL), "
         "(5, 'x', 6, NULL, NULL, NULL, NULL), (6, 'y', 5, NULL, NULL, 0, NULL)");
    // The 9 sits above group 3's cashless 7. A walk that went one level too far would return 9
    // instead of 7 and be caught.
    Exec("UPDATE WareGroups SET TaxSystem = 2, CashlessEcrSection = 9 WHERE GroupCode = 2");
    // Each ware stands for one path: 20 and 21 have one own section each, 22 lies in the root, 23
    // names a group and a unit that do not exist, 24 sits in the loop, and 25 stores zeros as its
    // own sections.
    Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, EcrSection, CashlessEcrSection) VALUES "
         "(20, 'в группе 4', 4, 1, NULL, 3), (21, 'своя секция', 4, 2, 5, NULL), (22, 'в корне', 0, NULL, NULL, NULL), "
         "(23, 'группы нет', 77, 9, NULL, NULL), (24, 'дерево с петлёй', 5, 1, NULL, NULL), "
         "(25, 'в группе 3', 3, 1, 0, 0)");
    for (const std::int32_t ware : {20, 21, 22, 23, 24, 25, 10, 12})
        for (const std::int32_t paymentType : {0, 0x50000002}) {
            SCOPED_TRACE("ware " + std::to_string(ware) + ", payment " + std::to_string(paymentType));
            TWareRecord r;
            ASSERT_TRUE(storage->LoadWare(ware, r, paymentType, true));
            const std::int32_t group = storage->GetWareGroupCode(ware);
            EXPECT_EQ(r.GroupCode, group);
            EXPECT_EQ(r.EcrSection, storage->WareEcrSection(ware, paymentType));
            EXPECT_EQ(r.TaxSystem, storage->GetTaxSystem(ware));
            // MarkTypeCode has no lookup of its own by ware, so the general tree walk is asked
            // from the ware's group. A NULL result corresponds to 0 in the record.
            const rtl::Variant mark = storage->GetWareGroupTreeValue("MarkTypeCode", group);
            EXPECT_EQ(r.MarkTypeCode, mark.IsNull() ? 0 : rtl::VarToInt(mark));
            EXPECT_EQ(r.GroupName, storage->GetWareGroupName(group));
            // Unit code 0 in the record means that the ware has no unit, and its name must then be
            // empty without asking the dictionary.
            const std::int32_t unit = r.UnitsCode;
            EXPECT_EQ(r.UnitsName, unit == 0 ? "" : storage->GetUnitName(unit));
        }
    // The figures themselves, so the two paths cannot agree on a wrong one.
    TWareRecord r;
    ASSERT_TRUE(storage->LoadWare(20, r, 0x50000002, true));
    EXPECT_EQ(r.EcrSection, 3);
    // A 0 stored on the ware itself counts as unset, unlike a 0 stored on a group. Ware 25
    // therefore goes on to its group and gets 7, not 0 and not the default 1.
    ASSERT_TRUE(storage->LoadWare(25, r, 0x50000002, true));
    EXPECT_EQ(r.EcrSection, 7) << "group 3's own cashless section";
    EXPECT_EQ(r.TaxSystem, 2) << "a zero tax system is skipped up to group 2";
    EXPECT_EQ(r.MarkTypeCode, 4);
    EXPECT_EQ(r.GroupName, "Кофе");
    ASSERT_TRUE(storage->LoadWare(20, r, 0, true));
    EXPECT_EQ(r.MarkTypeCode, 4) << "inherited from group 3";
    // The record still holds group and unit names from ware 20. Ware 23 finds neither row, so the
    // load must clear both texts, yet it still succeeds: a broken reference does not hide the
    // ware.
    ASSERT_TRUE(storage->LoadWare(23, r, 0, true));
    EXPECT_EQ(r.GroupName, "");
    EXPECT_EQ(r.UnitsName, "") << "a unit gone from the dictionary";
    EXPECT_FALSE(r.UnitIsPiece);
    EXPECT_EQ(r.EcrSection, 1);
}

// The scanner's look-up: the barcode and its ware in one select.
TEST_F(ShopStorageTest, LoadWareByBarCode)
{
    // The doubled quote is SQL escaping, so the stored barcode is 1'2. Barcode 555 points at ware
    // 99, which has no row.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('460', 10, 1, 1, 0), ('777', 11, 2, 0.5, 0), ('555', 99, 1, 2, 0), ('1''2', 13, NULL, NULL, 0)");
    struct Case {
        const char* name;
        std::string barcode;
        bool found;
        std::int32_t ware;
        double multiplier;
    } cases[] = {
        {"one row", "460", true, 10, 1},
        {"a multiplier", "777", true, 11, 0.5},
        {"no multiplier", "1'2", true, 13, -1},
        {"the ware is gone", "555", false, -1, 0},
        {"SQL in the barcode", "' OR '1'='1", false, -1, 0},
        {"unknown", "000", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWareRecord r;
        double multiplier = 0;
        EXPECT_EQ(storage->LoadWareByBarCode(c.barcode, r, 0, multiplier), c.found);
        // When nothing is found the record's code must read -1, also for 555, where the barcode
        // row exists but its ware does not. The multiplier is compared just for found rows, where
        // a stored NULL comes out as -1.
        EXPECT_EQ(r.Code, c.ware);
        if (c.found) {
            EXPECT_DOUBLE_EQ(multiplier, c.multiplier);
            // The joined select must fill the record as LoadWare does for the same code, so a
            // column added to one of them has to reach the other too.
            TWareRecord byCode;
            ASSERT_TRUE(storage->LoadWare(c.ware, byCode, 0, true));
            EXPECT_EQ(r.Name, byCode.Name);
            EXPECT_EQ(r.Price, byCode.Price);
            EXPECT_EQ(r.UnitsName, byCode.UnitsName);
        }
    }
    // FindCurrentQuantity tells a missing ware from an empty stock by returning no value, whereas
    // GetCurrentQuantity answers 0 for ware 99. The -1 fallback makes a missing result fail the
    // comparison with 10.
    EXPECT_DOUBLE_EQ(storage->FindCurrentQuantity(11).value_or(-1), 10);
    EXPECT_FALSE(storage->FindCurrentQuantity(99).has_value());
}

TEST_F(ShopStorageTest, SimpleLookups)
{
    // Both outputs start with the opposite of what ware 11 should give, so the test fails if
    // GetWareVAT leaves either of them untouched.
    bool hasVat = true;
    double rate = 1;
    storage->GetWareVAT(11, hasVat, rate);
    EXPECT_FALSE(hasVat);
    EXPECT_EQ(rate, 0);
    storage->GetWareVAT(10, hasVat, rate);
    EXPECT_TRUE(hasVat);
    EXPECT_EQ(rate, 20);
    EXPECT_TRUE(storage->HasWare(10));
    EXPECT_FALSE(storage->HasWare(99));
    EXPECT_TRUE(storage->IsWareAService(12));
    EXPECT_TRUE(storage->IsService(12));
    // For a code without a ware these lookups answer with a neutral value instead of throwing:
    // false here, 0 for the quantity and an empty name further down.
    EXPECT_FALSE(storage->IsService(99));
    EXPECT_EQ(storage->GetWareCount(), 4);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(11), 10);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(99), 0);
    EXPECT_EQ(storage->GetWarePrice(11), Currency::FromInt(80));
    EXPECT_EQ(storage->GetWareName(11), "Кофе");
    EXPECT_EQ(storage->GetWareName(99), "");
    EXPECT_EQ(storage->GetWareGroupCode(11), 2);
    EXPECT_EQ(storage->GetWareGroupName(2), "Напитки");
    EXPECT_EQ(storage->GetWareGroupName(9), "");
    EXPECT_EQ(storage->GetUnitName(2), "кг");
    EXPECT_EQ(storage->FindWareByExtIdentifier("x"), -1) << "desktop tables have no identifiers";
}

// Barcodes come from a scanner or the operator: they reach SQL as bound
// values, so quotes and SQL text are just characters.
TEST_F(ShopStorageTest, FindWareByBarCode)
{
    // Barcode 777 is stored for wares 11 and 13. The call still succeeds with the first row's
    // ware, unit and multiplier and raises the ambiguous flag, leaving the choice to the caller.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('460', 10, 1, 1, 0), ('777', 11, 2, 0.5, 0), ('777', 13, 1, 1, 0), ('1''2', 13, NULL, NULL, 0)");
    struct Case {
        const char* name;
        std::string barcode;
        bool found;
        std::int32_t ware, unit;
        double multiplier;
        bool ambiguous;
    } cases[] = {
        {"one row", "460", true, 10, 1, 1, false},
        {"stored twice", "777", true, 11, 2, 0.5, true},
        {"a quote in the barcode", "1'2", true, 13, -1, -1, false},
        {"SQL in the barcode", "' OR '1'='1", false, -1, -1, -1, false},
        {"unknown", "000", false, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values differ from what a failed search must write, -1 three times and
        // false. Since 1'2 is found and still gives -1 for unit and multiplier, a caller has to go
        // by the return value, not by -1 in those two.
        std::int32_t ware = 0, unit = 0;
        double multiplier = 0;
        bool ambiguous = true;
        EXPECT_EQ(storage->FindWareByBarCode(c.barcode, ware, unit, multiplier, ambiguous), c.found);
        EXPECT_EQ(ware, c.ware);
        EXPECT_EQ(unit, c.unit);
        EXPECT_DOUBLE_EQ(multiplier, c.multiplier);
        EXPECT_EQ(ambiguous, c.ambiguous);
    }
}

TEST_F(ShopStorageTest, PropertiesAndSmartCardPayment)
{
    Exec("INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет'), (2, 'Оплата С/К')");
    // InternPropValue returns the code of a text in the value table and adds the text when it is
    // new. The row count of 1 after two calls shows that the second call added nothing.
    const std::int32_t red = storage->InternPropValue("красный");
    EXPECT_EQ(red, 1);
    EXPECT_EQ(storage->InternPropValue("красный"), red) << "an existing value is reused";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WARE_PROP_VALUES")), 1);
    storage->AddWareProp(10, 1, "красный");
    EXPECT_EQ(storage->GetPropValue(10, 1), "красный");
    storage->UpdatePropValue(10, 1, "синий'");
    EXPECT_EQ(storage->GetPropValue(10, 1), "синий'");
    EXPECT_EQ(storage->GetPropValue(11, 1), "");
    // The name is stored as 'Оплата С/К' and found in lower case. SQLite's built-in NOCASE folds
    // ASCII letters alone, so a Cyrillic name needs other case folding for this to hold.
    EXPECT_EQ(storage->GetPropCodeByName("оплата с/к"), 2);
    EXPECT_EQ(storage->GetPropCodeByName("нет такого"), -1);

    // The group gives the default and the ware's property can turn it round with one exact word:
    // НЕТ where the group allows, ДА where it forbids. Other words change nothing, so "ага" under
    // a forbidding group still gives false. NULL on the group counts as allowing.
    struct Case {
        const char* name;
        const char* groupAllows;  // SQL value
        const char* value;        // nullptr: no property row
        bool allowed;
    } cases[] = {
        {"group NULL allows", "NULL", nullptr, true},
        {"group allows, ware says НЕТ", "1", "НЕТ", false},
        {"group allows, other word", "1", "может быть", true},
        {"group forbids, ware says ДА", "0", "ДА", true},
        {"group forbids, other word", "0", "ага", false},
        {"group forbids, no value", "0", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(std::string("UPDATE WareGroups SET AllowSmartCardPayment = ") + c.groupAllows + " WHERE GroupCode = 2");
        // Property 2 is the smart card one inserted above. Its row is removed first, so that a
        // case with no value does not see the word left by the case before it.
        Exec("DELETE FROM WareProps WHERE WareCode = 11 AND PropCode = 2");
        if (c.value)
            storage->AddWareProp(11, 2, c.value);
        EXPECT_EQ(storage->AllowSmartCardPayment(11), c.allowed);
    }
}

TEST_F(ShopStorageTest, Reservations)
{
    // Reservations are kept per workstation and ware. The one-argument query sums them, 1 from
    // workstation 0 and 2.5 from workstation 3, and workstation 0 is a valid holder.
    storage->ReserveQuantity(0, 10, 1);
    storage->ReserveQuantity(3, 10, 2.5);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(10), 3.5);
    // The cases run on one balance: asking for 3 of 2.5 is refused and changes nothing, releasing
    // 0.5 leaves 2, and releasing 1.9998 leaves 0.0002, which is under the tolerance and is
    // dropped to exactly 0. The next release then finds nothing.
    struct Case {
        const char* name;
        std::uint8_t ws;
        double release;
        bool ok;
        double left;
    } cases[] = {
        {"more than held", 3, 3, false, 2.5},
        {"part", 3, 0.5, true, 2},
        {"the rest within 0.0005", 3, 1.9998, true, 0},
        {"nothing held", 3, 1, false, 0},
        {"workstation without a map", 7, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage->ReleaseQuantity(c.ws, 10, c.release), c.ok);
        EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(c.ws, 10), c.left);
    }
}

TEST_F(ShopStorageTest, OperationLocks)
{
    std::string holder;
    EXPECT_TRUE(storage->LockWareOperations(2, 1, holder, "Ревизия на АРМ 2"));
    // Workstation 2 already holds family 1. A refusal depends on the family and not on who asks,
    // so locks are not re-entrant. The third case adds a lock of family 2 for workstation 3, which
    // the later steps rely on.
    struct Case {
        const char* name;
        std::int32_t ws;
        std::int8_t family;
        bool granted;
        std::string holder;
    } cases[] = {
        {"same family refused with the holder's text", 3, 1, false, "Ревизия на АРМ 2"},
        {"the holder asking again is refused too", 2, 1, false, "Ревизия на АРМ 2"},
        {"another family", 3, 2, true, ""},
        {"family 0 is refused while any lock exists", 4, 0, false, "Ревизия на АРМ 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover text shows that the holder is written on both outcomes: the blocking lock's
        // text on refusal, an empty string on success.
        holder = "old";
        EXPECT_EQ(storage->LockWareOperations(c.ws, c.family, holder, "x"), c.granted);
        EXPECT_EQ(holder, c.holder);
    }
    EXPECT_FALSE(storage->UnlockWareOperations(5));
    // Sell locks are separate from operation locks: workstation 3 gets one although workstation 2
    // still holds an operation lock.
    EXPECT_TRUE(storage->LockWareSells(3, 1, holder, "продажа"));
    EXPECT_FALSE(storage->LockWareSells(4, 1, holder, "y"));
    EXPECT_EQ(holder, "продажа");
    storage->ReserveQuantity(3, 11, 1);
    // One call drops both kinds of lock held by workstation 3, as the two grants to workstation 4
    // below prove. Quantities reserved by the workstation must outlive it.
    storage->ReleaseWorkstationLocks(3);
    EXPECT_TRUE(storage->LockWareSells(4, 1, holder, "y"));
    EXPECT_TRUE(storage->LockWareOperations(4, 2, holder, "z")) << "workstation 3's lock of family 2 is gone";
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(3, 11), 1) << "reservations stay";
    EXPECT_TRUE(storage->UnlockWareSells(4));
    // The first unlock removed the lock, so a second one has nothing to release and reports false.
    EXPECT_FALSE(storage->UnlockWareSells(4));
}

// Builds a check of 100 for workstation 1. The card and bonus terminal fields are filled whatever
// the payment is, so the storage must decide from the payment, the return flag and a non-zero
// bonus transaction which of them to write.
TCheckRecord Check(std::int32_t payment, bool isReturn, std::int32_t bonusTrans)
{
    TCheckRecord c;
    c.wsid = 1;
    c.isReturn = isReturn;
    c.checkTime = rtl::TDateTime(46000.5);
    c.checkTotal = Currency::FromDouble(100);
    c.paidSum = Currency::FromDouble(100);
    c.paymentId = payment;
    c.cardTermId = 4;
    c.cardTransId = 55;
    c.bonusTermId = 6;
    c.bonusCardTransId = bonusTrans;
    return c;
}

TEST_F(ShopStorageTest, CardPaymentRows)
{
    // Smart card payment writes the first pair of columns, for returns as well. The bonus pair
    // needs a bonus transaction and a sale, so a return drops it. When neither pair applies, as in
    // a cash return, no row is written at all.
    struct Case {
        const char* name;
        TCheckRecord check;
        std::string row;  // CheckID excluded; empty: no row
    } cases[] = {
        {"cash without bonus card", Check(0, false, 0), ""},
        {"cash with a bonus card", Check(0, false, 17), "null|null|6|17"},
        {"cash return with a bonus card", Check(0, true, 17), ""},
        {"smart card with a bonus card", Check(0x50000002, false, 17), "4|55|6|17"},
        {"smart card return", Check(0x50000002, true, 17), "4|55|null|null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = storage->RecordCheck(c.check);
        EXPECT_GT(id, 0);
        // NULL columns become the word 'null', which keeps a row with empty columns apart from a
        // missing row, whose result reads as an empty string.
        EXPECT_EQ(rtl::VarToStr(Value("SELECT COALESCE(TermID, 'null') || '|' || COALESCE(TransID, 'null') || '|' || "
                                      "COALESCE(BonusTransTermID, 'null') || '|' || COALESCE(BonusCardTransID, "
                                      "'null') FROM CardPayedWareChecks WHERE CheckID = " +
                                      std::to_string(id))),
                  c.row);
    }
}

TEST_F(ShopStorageTest, CheckAndLinesRoundTrip)
{
    TCheckRecord c = Check(0, false, 0);
    c.waybillNumber = "В'1";
    const std::int32_t id = storage->RecordCheck(c);
    EXPECT_TRUE(Value("SELECT LnrCardTermID FROM WareChecks WHERE CheckID = " + std::to_string(id)).IsNull())
        << "no loyalty card: the columns stay empty";
    c.lnrCardTermId = 9;
    c.lnrCardTransId = 81;
    // The same record is stored a second time, now with loyalty card numbers, and becomes a
    // separate check. It later carries the line of workstation 2.
    const std::int32_t loyal = storage->RecordCheck(c);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT LnrCardDebitTranID FROM WareChecks WHERE CheckID = " +
                                  std::to_string(loyal))),
              81);
    EXPECT_FALSE(storage->HasWareSell());
    // Ware 11 is sold on two lines with different marks, so that a return can be aimed at one of
    // them.
    for (const auto& [ware, amount, mark] : std::vector<std::tuple<int, double, std::string>>{
             {10, 3, ""}, {11, 2, "M1"}, {11, 1, "M2"}}) {
        TSellRecord s;
        s.wsid = 1;
        s.checkId = id;
        s.timeStamp = c.checkTime;
        s.wareCode = ware;
        s.amount = amount;
        s.origPrice = Currency::FromDouble(12.34);
        s.price = 11;
        s.ecrSection = ware == 10 ? 2 : 3;
        s.mark = mark;
        storage->RecordSell(s);
    }
    EXPECT_TRUE(storage->HasWareSell());
    // Returns are matched by check, ware and mark. Ware 10 has 3 sold and 5 returned, which is
    // held at 0 instead of -2; ware 11 has 2 + 1 sold and 1 returned on the M2 line, which leaves
    // 2.
    storage->RecordReturnedAmount(id, 10, 5, "");
    storage->RecordReturnedAmount(id, 11, 1, "M2");
    const auto check = storage->LoadWareCheck(id);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->checkId, id);
    EXPECT_EQ(check->waybillNumber, "В'1");
    EXPECT_EQ(check->checkTotal, Currency::FromInt(100));
    // The time passes through the database and is compared within 1e-6 of a day, about 0.09
    // seconds.
    EXPECT_NEAR(check->checkTime.Value(), 46000.5, 1e-6);
    ASSERT_EQ(check->positions.size(), 3u);
    EXPECT_EQ(check->positions[0].priceBeforeDiscount, Currency::FromDouble(12.34));
    EXPECT_TRUE(check->HasReturnedPositions());
    EXPECT_DOUBLE_EQ(storage->GetSoldWareQuantity(10, false), 0) << "returned 5 of 3 counts 0";
    EXPECT_DOUBLE_EQ(storage->GetSoldWareQuantity(11, false), 2) << "only the marked line took the return";
    EXPECT_EQ(storage->GetSoldEcrSections(), (std::vector<std::int32_t>{2, 3}));
    TSellRecord other;
    other.wsid = 2;
    other.checkId = loyal;
    other.wareCode = 10;
    other.amount = 1;
    storage->RecordSell(other);
    // The queries run while this array is built, before the loop. The second argument of
    // OpenWorkstationSales is an exclusive lower bound on the check: 0 gives all three lines of
    // workstation 1, while its own check id gives none of them.
    struct SalesCase {
        const char* name;
        db::TDeskRows rows;
        std::size_t count;
    } sales[] = {
        {"own lines", storage->OpenOwnWareSales(1), 3},
        {"other workstations' lines", storage->OpenOtherWareSales(1), 1},
        {"the workstation's lines, every check", storage->OpenWorkstationSales(1, 0), 3},
        {"after its check, none", storage->OpenWorkstationSales(1, id), 0},
        {"workstation 2 after the first check", storage->OpenWorkstationSales(2, id), 1},
    };
    for (const SalesCase& c : sales) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows.Rows.size(), c.count);
    }
    EXPECT_EQ(storage->OpenOwnWareSales(1).Columns.size(), 5u);
    EXPECT_TRUE(storage->SelectBundlingItem(12).empty()) << "the desktop tables keep no bundles";
    EXPECT_FALSE(storage->LoadWareCheck(999).has_value());

    // Changing a stored check goes through a copy of the loaded one. An emptied waybill number
    // must be written as NULL, not as an empty string.
    TWareCheck changed = *check;
    changed.paymentId = 7;
    changed.waybillNumber.clear();
    storage->UpdateWareCheckPayment(changed);
    EXPECT_TRUE(Value("SELECT WaybillNumber FROM WareChecks WHERE CheckID = " + std::to_string(id)).IsNull());

    // Non-zero movements are set first, otherwise the zeros after ClearSales would prove nothing.
    // It deletes sell lines and checks together and resets Income and Discard, with ware 11 left
    // at an initial remainder of 10.
    Exec("UPDATE Wares SET Income = 3, Discard = 1");
    storage->ClearSales();
    EXPECT_FALSE(storage->HasWareSell());
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks")), 0);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT InitialRemainder || '|' || Income || '|' || Discard FROM Wares "
                                  "WHERE Code = 11")),
              "10.0|0.0|0.0");
}

TEST_F(ShopStorageTest, LiteralsAndCaches)
{
    EXPECT_EQ(storage->ConvertBooleanForSQL(true), "TRUE");
    EXPECT_EQ(storage->ConvertBooleanForSQL(false), "FALSE");
    // A zero date means no date. 0.00001 of a day is 0.864 seconds and is treated the same way.
    // Day 2 gives 1 January 1900 because TDateTime counts from 30 December 1899.
    EXPECT_EQ(storage->DateTimeToSQL(rtl::TDateTime(0)), "NULL");
    EXPECT_EQ(storage->DateTimeToSQL(rtl::TDateTime(0.00001)), "NULL");
    EXPECT_EQ(storage->DateTimeToSQL(rtl::TDateTime(2)), "'1900-01-01 00:00:00.000'");
    EXPECT_TRUE(storage->UsesBDE());
    EXPECT_FALSE(storage->UsesFB());
    EXPECT_FALSE(storage->InTransaction());

    // Rates of 18 become 20, while wares with no rate keep NULL and do not gain VAT.
    Exec("UPDATE Wares SET NDS = 18 WHERE Code IN (10, 11)");
    storage->UpdateVatRate();
    EXPECT_EQ(rtl::VarToStr(Value("SELECT group_concat(COALESCE(NDS, 'null'), ',') FROM Wares")),
              "20.0,20.0,null,null");

    // A frame of record version 73: time, type, version, length, data, WSID.
    auto record = [](int type, std::int32_t itemType) {
        std::string r(8, '\0');
        const double time = 46000.5;
        std::memcpy(r.data(), &time, 8);
        r.push_back(static_cast<char>(type));
        r.push_back(73);
        r.push_back(9);
        // Integers are written low byte first, so item type 12 becomes the bytes 12, 0, 0, 0.
        for (std::int32_t v : {itemType, 1})
            for (int i = 0; i < 4; ++i)
                r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        r.push_back(1);
        return r;
    };
    // For a deletion record the item type inside the data decides: 12 drops the caches and 8 does
    // not. The five-byte record ends before offset 8, so it has to be ignored without reading its
    // type.
    struct Case {
        const char* name;
        std::string record;
        bool flushes;
    } cases[] = {
        {"ware change", record(56, 0), true},
        {"ware group change", record(58, 0), true},
        {"deleted item of type 12", record(59, 12), true},
        {"deleted item of type 8", record(59, 8), false},
        {"other record", record(57, 0), false},
        {"too short to have a type", std::string(5, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on from case to case, so the difference is compared and not the total.
        const std::int32_t before = storage->FlushCount();
        storage->HandleDataRec(c.record.data(), c.record.size());
        EXPECT_EQ(storage->FlushCount() - before, c.flushes ? 1 : 0);
    }
}

TEST(ShopStorageInit, BackEndsAndMessages)
{
    std::vector<std::string> lines;
    // The log hook is global and this lambda refers to the local vector. The previous hook is kept
    // so that it can be put back at the end.
    auto previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    const std::string folder = os::testing::FreshTestFolder("shop_storage_init");
    // Declared before the storage and so destroyed after it, because the desk factory refers to
    // this connection.
    db::TSqliteDeskConnection connection(folder + "/station.db3");
    // Init picks the factory by its first argument: true takes the desktop one, false the second,
    // which throws here in place of a server that cannot be reached.
    TShopStorage storage([&] { return std::make_unique<TDeskShopStorageAdapter>(connection); },
                         [] () -> std::unique_ptr<TShopStorageAdapter> {
                             throw EShopStorageError("сервер недоступен");
                         });
    std::string error = "old";
    EXPECT_TRUE(storage.Init(true, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(storage.IsInitialized());
    auto logged = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("Модуль работы с магазином проинициализирован для работы с БД Paradox"));
    // Old lines are dropped so that the log checks below can match just what the failed Init
    // writes.
    lines.clear();
    // Init turns the factory's exception into a false result and a message of two lines, a fixed
    // heading and the exception's own text. The adapter from the earlier success is gone too, so a
    // failed switch does not fall back to the desktop tables.
    EXPECT_FALSE(storage.Init(false, error));
    EXPECT_EQ(error, "Не удалось проинициализировать модуль работы с магазином\r\nсервер недоступен");
    EXPECT_FALSE(storage.IsInitialized());
    EXPECT_FALSE(storage.UsesFB());
    EXPECT_THROW(storage.GetWareCount(), EInvalidStorageState) << "no adapter is left";
    EXPECT_TRUE(logged("Исключительная ситуация при инициализации модуля работы с магазином"));
    EXPECT_TRUE(logged("Модуль работы с магазином не проинициализирован"));
    // Without this the global hook would go on writing to a vector that no longer exists once the
    // test returns.
    core::SetOnLogLine(previous);
}

}  // namespace
}  // namespace data
