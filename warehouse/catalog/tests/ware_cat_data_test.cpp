// The catalogue's reading on a current trade database and the demo
// station: the list query with its filters and order, the calculated
// fields, the reserved quantity, the group paths.
#include "warehouse/catalog/ware_cat_data.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Every test starts from one small catalogue, and the tests compare exact code lists, so a ware
// added here to group 1 or 2 changes the expected lists below. Group 3 stays empty on purpose: one
// case needs an empty group, and two tests put their own wares there.
class WareCatDataTest : public testing::CatalogTest {
protected:
    // The base SetUp comes first because the rows below are added on top of what it prepares. The
    // wares differ in just the properties that the filters and calculated fields look at.
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The arguments are code, parent code and name. Group 0 is its own parent, so code that
        // climbs from a group to the root has to stop at code 0 or it would never end.
        Group(0, 0, "Все товары");
        Group(1, 0, "Авто");
        Group(2, 1, "Масла");
        Group(3, 0, "Пустая");
        Unit(1, "шт");
        Unit(2, "л");
        Manufacturer(501, "Завод Масел");
        // Amount and mainQty differ (4 and 40) so that the store mode test can tell which of the
        // two was read.
        Ware({.code = 10, .name = "Масло М10", .group = 2, .units = 2, .wareType = 0, .price = 120.5, .amount = 4,
              .mainQty = 40, .manufacturer = Variant(501)});
        Ware({.code = 11, .name = "Антифриз", .group = 2, .units = 1, .price = 300, .amount = 1, .mainQty = 2,
              .manufacturer = Variant(999)});
        Ware({.code = 12, .name = "Замена масла", .group = 2, .units = 7, .isService = true, .wareType = 1});
        // 128 + 2 is 130: with the top bit cleared it leaves 2, the type of a set.
        Ware({.code = 13, .name = "Набор", .group = 2, .units = 1, .isService = true, .wareType = 128 + 2});
        Ware({.code = 14, .name = "Старое масло", .group = 2, .units = 2, .disabled = true});
        // This ware sits in group 1, the parent of group 2. A list that wrongly took in subgroups
        // would show wares 10 to 13 beside it.
        Ware({.code = 15, .name = "Щётка", .group = 1, .units = 1});
        Barcode("4600000000010", 10);
        Barcode("4600000000027", 11);
        Barcode("4600000000034", 11);
        // Ware 13 is the set and ware 10 its component, so the components filter has to return 10
        // and not 13.
        Bundle(13, 10);
    }

    // Runs the real query text from WareListSQL through a new TWareCatData on each call, so one
    // test can read the same data in both store modes.
    std::vector<TWareCatRow> List(const TWareListFilter& f, std::int32_t group, const std::string& order = "code",
                                  bool mainStore = false, bool barcodes = true)
    {
        TWareCatData data(*dbm_, mainStore);
        return data.Wares(WareListSQL(f, group, order), barcodes);
    }
    // Keeps the order of the rows, so comparing the result checks the sorting as well as which
    // wares were found.
    static std::vector<std::int32_t> Codes(const std::vector<TWareCatRow>& rows)
    {
        std::vector<std::int32_t> codes;
        for (const TWareCatRow& r : rows)
            codes.push_back(r.code);
        return codes;
    }
};

TEST_F(WareCatDataTest, TheListFollowsFiltersAndOrder)
{
    using A = TWareActivity;
    struct Case {
        const char* name;
        TWareListFilter filter;
        std::int32_t group;
        const char* order;
        std::vector<std::int32_t> codes;
    };
    // The filter values are wares, services, activity and components only. Ware 14 is disabled and
    // no service, so it appears under "all" but not under "services only, all". By name the order
    // is Антифриз, Замена масла, Масло М10, Набор, that is 11, 12, 10, 13.
    const Case cases[] = {
        {"start: active wares and services by code", {}, 2, "code", {10, 11, 12, 13}},
        {"all", {true, true, A::ShowAll, false}, 2, "code", {10, 11, 12, 13, 14}},
        {"inactive only", {true, true, A::OnlyInactive, false}, 2, "code", {14}},
        {"wares only", {true, false, A::OnlyActive, false}, 2, "code", {10, 11}},
        {"services only, all", {false, true, A::ShowAll, false}, 2, "code", {12, 13}},
        {"bundle components", {true, true, A::OnlyActive, true}, 2, "code", {10}},
        {"code descending", {}, 2, "CODE desc", {13, 12, 11, 10}},
        {"by name", {}, 2, "NAME", {11, 12, 10, 13}},
        {"another group", {}, 1, "code", {15}},
        {"an empty group gives an empty list", {}, 3, "code", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(List(c.filter, c.group, c.order)), c.codes) << c.name;
}

TEST_F(WareCatDataTest, AWareWithANullDisabledFlagIsActive)
{
    // Regression: such a ware was in neither the active nor the inactive list.
    Sql("INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (16, 'Без флага', 3, 1)");
    using A = TWareActivity;
    struct Case {
        const char* name;
        A activity;
        std::vector<std::int32_t> codes;
    };
    const Case cases[] = {{"active", A::OnlyActive, {16}}, {"inactive", A::OnlyInactive, {}}, {"all", A::ShowAll, {16}}};
    for (const Case& c : cases) {
        TWareListFilter f;
        f.activity = c.activity;
        // Group 3 held nothing before the insert above, so ware 16 alone decides each result.
        const std::vector<TWareCatRow> rows = List(f, 3);
        EXPECT_EQ(Codes(rows), c.codes) << c.name;
        // The null flag also has to read as false in the row itself. In the inactive case the list
        // is empty and this loop does nothing.
        for (const TWareCatRow& r : rows)
            EXPECT_FALSE(r.isDisabled) << c.name;
    }
}

TEST_F(WareCatDataTest, CalculatedFields)
{
    TWareListFilter all;
    // ShowAll brings in the disabled ware 14, which makes five rows instead of the four of the
    // default filter.
    all.activity = TWareActivity::ShowAll;
    const std::vector<TWareCatRow> rows = List(all, 2);
    // This has to stop the test on a mismatch, because the loop below uses the row index in an
    // array of five entries.
    ASSERT_EQ(rows.size(), 5u);
    struct Expect {
        std::int32_t code;
        const char* units;
        int bcType;
        const char* barcode;
        const char* type;
        const char* manufacturer;
    };
    const Expect expected[] = {
        {10, "л", 1, "4600000000010", "товар", "Завод Масел"},
        {11, "шт", 2, "4600000000027", "товар", ""},  // manufacturer 999 names no contractor
        {12, "", 0, "", "услуга", ""},               // unit 7 is not in the dictionary
        {13, "шт", 0, "", "комплект", ""},           // the top bit of WareType is cleared
        {14, "л", 0, "", "товар", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Expect& e = expected[i];
        // Stops at the first row out of place, since every later comparison would set one ware
        // against another's values.
        ASSERT_EQ(rows[i].code, e.code);
        EXPECT_EQ(rows[i].unitsName, e.units) << e.code;
        EXPECT_EQ(rows[i].bcType, e.bcType) << e.code;
        EXPECT_EQ(rows[i].barcode, e.barcode) << e.code;
        EXPECT_EQ(rows[i].isServiceName, e.type) << e.code;
        EXPECT_EQ(rows[i].manufacturerName, e.manufacturer) << e.code;
    }
    EXPECT_TRUE(rows[4].isDisabled);
    EXPECT_TRUE(rows[2].isService);
    EXPECT_DOUBLE_EQ(rows[0].price, 120.5);

    // The barcode box unchecked: no barcode read, image 0.
    const std::vector<TWareCatRow> hidden = List(all, 2, "code", false, false);
    // Row 1 is ware 11, which has two barcodes and gives 2 when they are shown, so a 0 here comes
    // from the switch and not from missing data.
    EXPECT_EQ(hidden[1].bcType, 0);
    EXPECT_EQ(hidden[1].barcode, "");
}

// A long list reads its barcodes in one pass and each unit once: every
// row as the row's own reading (Calculate) gives it, the first barcode of a
// ware with several among them, barcodes stored out of the wares' order and
// a unit missing from the dictionary included.
TEST_F(WareCatDataTest, ALongListReadsAsRowByRow)
{
    for (std::int32_t code = 100; code < 260; ++code) {
        // The unit runs through 1, 2 and 3, and 3 is not in the dictionary: ware 101 gets 101 % 3
        // + 1 = 3. Every fourth ware has a manufacturer, the others a null.
        Ware({.code = code, .name = "Товар " + std::to_string(code), .group = 3, .units = code % 3 + 1,
              .manufacturer = code % 4 == 0 ? Variant(501) : Variant::Null()});
        // Stored in the opposite order of the codes for every fifth ware.
        if (code % 5 == 0) {
            // Ware 100 gets 491000 first and 481000 second, so picking the smallest barcode
            // instead of the first stored would show up.
            Barcode("49" + std::to_string(code) + "0", code);
            Barcode("48" + std::to_string(code) + "0", code);
        } else if (code % 2 == 0) {
            // The other even wares get one barcode and the remaining odd ones none, so the list
            // mixes all three barcode images.
            Barcode("47" + std::to_string(code) + "0", code);
        }
    }
    Barcode("46999", 10);  // a ware outside the list
    TWareListFilter all;
    all.activity = TWareActivity::ShowAll;
    for (const bool barcodes : {true, false}) {
        SCOPED_TRACE(barcodes ? "barcodes shown" : "barcodes hidden");
        const std::vector<TWareCatRow> rows = List(all, 3, "code", false, barcodes);
        ASSERT_EQ(rows.size(), 160u);
        TWareCatData data(*dbm_, false);
        for (const TWareCatRow& listed : rows) {
            // The copy keeps the stored fields but loses the calculated ones. The -1 is no valid
            // barcode image, so a field that Calculate failed to fill cannot match by chance.
            TWareCatRow own = listed;
            own.unitsName.clear();
            own.barcode.clear();
            own.bcType = -1;
            own.manufacturerName.clear();
            data.Calculate(own, barcodes);
            EXPECT_EQ(listed.unitsName, own.unitsName) << listed.code;
            EXPECT_EQ(listed.bcType, own.bcType) << listed.code;
            EXPECT_EQ(listed.barcode, own.barcode) << listed.code;
            EXPECT_EQ(listed.manufacturerName, own.manufacturerName) << listed.code;
        }
        if (barcodes) {
            EXPECT_EQ(rows[0].bcType, 2);  // ware 100: two barcodes
            EXPECT_EQ(rows[0].barcode, "491000") << "the first stored, not the smallest";
            // Row 1 is ware 101, odd and no multiple of five, so it has no barcode and must not
            // pick up a neighbour's.
            EXPECT_EQ(rows[1].bcType, 0);
            EXPECT_EQ(rows[2].barcode, "471020");
            EXPECT_EQ(rows[0].manufacturerName, "Завод Масел");
        }
    }
}

TEST_F(WareCatDataTest, QuantityFollowsTheStoreMode)
{
    struct Case {
        const char* name;
        bool mainStore;
        double qty;
        const char* words;
    };
    const Case cases[] = {{"main store: mainQty", true, 40, ", На складе: "}, {"local store: amount", false, 4, ", В зале: "}};
    for (const Case& c : cases) {
        // Row 0 is ware 10 in code order, the one whose two quantities differ.
        const std::vector<TWareCatRow> rows = List({}, 2, "code", c.mainStore);
        ASSERT_FALSE(rows.empty());
        EXPECT_DOUBLE_EQ(rows[0].qty, c.qty) << c.name;
        // Reserving is off and the ware is no service, so the quantity is the last part of the
        // line and its label depends on the store mode alone.
        TWareDescription d{rows[0].name, rows[0].price, rows[0].isService, c.mainStore, rows[0].qty, false, {}};
        EXPECT_NE(WareDescriptionMarkup(d).find(c.words), std::string::npos) << c.name;
    }
}

TEST_F(WareCatDataTest, ReservedQuantity)
{
    TWareCatData data(*dbm_, false);
    // With no reservation the result is empty rather than zero. The same object is asked again
    // after the inserts, so an answer remembered from this call would fail the test.
    EXPECT_FALSE(data.ReservedQuantity(10));
    Reserve(1, 1, 10, 1.5);
    Reserve(1, 2, 10, 2);
    Reserve(1, 3, 11, 7);
    ASSERT_TRUE(data.ReservedQuantity(10));
    // The two reservations of ware 10 add up, 1.5 + 2 = 3.5, and the 7 of ware 11 stays out of the
    // sum.
    EXPECT_DOUBLE_EQ(*data.ReservedQuantity(10), 3.5);
    EXPECT_DOUBLE_EQ(*data.ReservedQuantity(11), 7);
}

TEST_F(WareCatDataTest, GroupsAndPaths)
{
    TWareCatData data(*dbm_, false);
    const std::vector<TWareGroupRow> groups = data.Groups();
    std::vector<std::string> names;
    for (const TWareGroupRow& g : groups)
        names.push_back(g.name);
    // The groups come sorted by name: the root, code 0, stands second, after Авто.
    EXPECT_EQ(names, (std::vector<std::string>{"Авто", "Все товары", "Масла", "Пустая"}));

    struct Case {
        TWareGroupRow group;
        const char* path;
    };
    // The path is built by climbing the parents: group 2 leads to 1, and 1 to 0, which gives three
    // names. The root gives its own name once although it is its own parent.
    const Case cases[] = {
        {{0, "Все товары", 0}, "Все товары"},
        {{1, "Авто", 0}, "Все товары\\Авто"},
        {{2, "Масла", 1}, "Все товары\\Авто\\Масла"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data.GroupPath(c.group), c.path) << c.group.name;
}

TEST_F(WareCatDataTest, ManufacturerNames)
{
    TWareCatData data(*dbm_, false);
    EXPECT_EQ(data.ManufacturerName(Variant(501)), "Завод Масел");
    // A code without a contractor and a null both give an empty text, not an error.
    EXPECT_EQ(data.ManufacturerName(Variant(999)), "");
    EXPECT_EQ(data.ManufacturerName(Variant::Null()), "");
}

}  // namespace
}  // namespace warehouse
