// The pick window's rules on a Firebird shop: each kind's condition as text
// and as the wares it lets through, the list search and the catalogue
// search with their options, the analogues and barcodes, the page a pick
// opens on, the workstation's and the configurator's differences, and the
// pacing of the typing timer.
#include "data/shop/fb_ware_picker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

// Gives the codes in ascending order, so tests compare which wares came back and not the row
// order. Duplicates are kept: a ware returned twice would make the vectors differ.
std::vector<std::int32_t> Codes(const std::vector<TWareHit>& hits)
{
    std::vector<std::int32_t> codes;
    for (const TWareHit& h : hits)
        codes.push_back(h.Code);
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Pins the condition of each kind as exact SQL text, so a changed space or bracket fails here even
// when the query would select the same wares. What the conditions do to real rows is checked by
// EachKindLetsItsWaresThrough.
TEST(FbWarePickConditions, EachKindAddsItsCondition)
{
    // A NULL flag counts as active, the same as 0. This part is joined to the filter of every
    // kind, even those whose own condition is empty.
    const std::string active = "((is_disabled IS NULL) OR (is_disabled = 0))";
    // A free-price ware passes with a zero or NULL price; any other ware needs a price that is
    // neither.
    const std::string priced = "(EnableFreePrice = 1 or ((Price is not null) and (Price <> 0)))";
    // Starts with its own " and ", so it is appended straight after a price condition, while
    // notInSet has no joiner and gets one in each case. Services pass without stock because the
    // IsService test comes first.
    const std::string stock = " and ((IsService = 1) or (Amount is not null and Amount > 0))";
    const std::string notInSet = "((Sale_Only_In_Bundling is null) or (Sale_Only_In_Bundling = 0))";
    auto opts = [](int kind, TWarePickHost host = TWarePickHost::Warehouse) {
        TFbWarePickOptions o;
        o.Kind = kind;
        o.Host = host;
        return o;
    };
    // Takes the options by value, changes the copy and returns it, so cases do not influence each
    // other. The setter is a plain function pointer, which means the lambdas passed here must not
    // capture anything.
    auto with = [](TFbWarePickOptions o, void (*set)(TFbWarePickOptions&)) {
        set(o);
        return o;
    };
    // The host matters only for some kinds: 8 and 13 lose their condition at the workstation and
    // 10 loses it in the configurator, while 2 keeps the same text at the workstation as in the
    // warehouse. Kind 8 also spells its price test with an extra space before the brackets, so it
    // cannot reuse the shared priced string.
    const struct {
        const char* name;
        TFbWarePickOptions options;
        std::string condition;
    } cases[] = {
        {"0: цена, остаток, не только в комплекте", opts(0), priced + stock + " and " + notInSet},
        {"0: с нулевыми товарами", with(opts(0), [](auto& o) { o.ShowZeroWares = true; }), notInSet},
        {"0: отрицательные остатки разрешены", with(opts(0), [](auto& o) { o.NegativeRemainders = true; }),
         priced + " and " + notInSet},
        {"1", opts(1), priced},
        {"2", opts(2), "(IsService = 0)"},
        {"3: остаток магазина", opts(3), "(IsService = 0) and ( amount is not null and amount > 0)"},
        {"3: остаток главного склада", with(opts(3), [](auto& o) { o.MainStore = true; }),
         "(IsService = 0) and ( mainQty is not null and mainQty > 0)"},
        {"4", opts(4), ""},
        {"5", opts(5), "(IsService = 0)"},
        {"6", opts(6), ""},
        {"7", opts(7), "(IsService = 0)"},
        {"8", opts(8), "(EnableFreePrice = 1 or ((Price is not null) and (Price <> 0 )))" + stock + " and " + notInSet},
        {"8: безнал по нулевой цене", with(opts(8), [](auto& o) { o.CashlessAtZeroPrice = true; }),
         "(EnableFreePrice = 1)" + stock + " and " + notInSet},
        {"9", opts(9), ""},
        {"10", opts(10), "(WareType = 3)"},
        {"11", opts(11), "(WareType = 4)"},
        {"12", opts(12), "(WareType <> 2)"},
        {"13", opts(13), "(WareType <> 2) and (WareType <> 4)"},
        {"8 на рабочем месте", opts(8, TWarePickHost::Forecourt), ""},
        {"10 в конфигураторе", opts(10, TWarePickHost::Config), ""},
        {"13 на рабочем месте", opts(13, TWarePickHost::Forecourt), ""},
        {"2 на рабочем месте как на складе", opts(2, TWarePickHost::Forecourt), "(IsService = 0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FbWareKindCondition(c.options), c.condition) << c.name;
        // An empty kind condition must not leave a dangling AND. Kind 4 gives just the active
        // test, while kind 10 gives "(WareType = 3) AND ((is_disabled IS NULL) OR (is_disabled =
        // 0))".
        EXPECT_EQ(FbWareListFilter(c.options), c.condition.empty() ? active : c.condition + " AND " + active) << c.name;
    }
    // Only kinds 2 and 3 report that services are not allowed. Kinds 5 and 7 also filter on
    // IsService = 0 in the warehouse, yet the function returns true for them and their caption
    // still mentions services, so neither can be derived from the condition text.
    for (int kind = 0; kind <= 13; ++kind) {
        EXPECT_EQ(FbPickAllowsServices(kind), kind != 2 && kind != 3) << kind;
        EXPECT_EQ(FbWarePickCaption(kind), kind == 2 || kind == 3 ? "Выбор товара" : "Выбор товара или услуги");
    }
}

TEST(FbWarePickConditions, PatternsAndPages)
{
    // The text is trimmed and upper-cased, and each run of spaces or percent signs becomes a
    // single "%". The closing "%" is always added to a non-blank text, while the leading one is
    // dropped when matching from the beginning: "чай зеленый" gives "ЧАЙ%ЗЕЛЕНЫЙ%". Blank text
    // gives an empty pattern rather than a lone "%", which would match every name.
    const struct {
        const char* text;
        bool atBeginning;
        const char* pattern;
    } patterns[] = {
        {"чай зеленый", false, "%ЧАЙ%ЗЕЛЕНЫЙ%"},
        {"  чай   зеленый ", false, "%ЧАЙ%ЗЕЛЕНЫЙ%"},
        {"чай зеленый", true, "ЧАЙ%ЗЕЛЕНЫЙ%"},
        {"12", true, "12%"},
        {"   ", false, ""},
        {"a%%b", false, "%A%B%"},
    };
    for (const auto& p : patterns)
        EXPECT_EQ(MakeSearchTemplate(p.text, p.atBeginning), p.pattern) << p.text;
    // A remembered page wins if it is valid, then a non-zero page from the caller, and only then
    // the text: digits open page 2, anything else page 1. With caller 1, memory 7 and text "123",
    // the 7 is discarded and the caller's 1 beats the 2 that the digits would have chosen.
    const struct {
        const char* name;
        int caller;
        std::optional<int> remembered;
        const char* text;
        int page;
    } pages[] = {
        {"цифры без памяти", 0, std::nullopt, "123", 2},
        {"текст без памяти", 0, std::nullopt, "чай", 1},
        {"пусто", 0, std::nullopt, "", 1},
        {"вызывающий просит каталог", 2, std::nullopt, "чай", 2},
        {"память сильнее вызывающего", 2, 1, "123", 1},
        {"испорченная память не в счёт", 1, 7, "123", 1},
    };
    for (const auto& p : pages)
        EXPECT_EQ(ResolveFbPickPage(p.caller, p.remembered, p.text), p.page) << p.name;
    EXPECT_TRUE(HostKeepsPageMode(TWarePickHost::Warehouse));
    EXPECT_TRUE(HostKeepsPageMode(TWarePickHost::Forecourt));
    EXPECT_FALSE(HostKeepsPageMode(TWarePickHost::Config)) << "the configurator keeps no page mode";
}

TEST(FbWarePickPageMode, KeptByTheWarehouseAndTheWorkstationNotByTheConfigurator)
{
    const std::string dir = os::testing::FreshTestFolder("fb_pick_page_mode");
    // Redirects the registry to a fresh folder before the first read, so the check for "nothing
    // remembered" does not depend on settings left by an earlier run.
    os::SetRegistryFolders(dir + "/user", dir + "/machine");
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Warehouse), std::nullopt) << "nothing remembered yet";
    WritePickPageMode(TWarePickHost::Warehouse, 2);
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Warehouse), 2);
    // The warehouse and the workstation share one stored value: a page written by the first is
    // read back by the second. The configurator gets nothing even while that value exists.
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Forecourt), 2);
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Config), std::nullopt);
    WritePickPageMode(TWarePickHost::Config, 1);
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Warehouse), 2) << "the configurator writes nothing";
    {
        // Goes past the helper functions to the stored value itself, to pin the key and value name
        // and then replace the number with text. The inner scope destroys the key object before
        // the page mode is read again.
        os::TRegistry key;
        ASSERT_TRUE(key.OpenKey("\\Software\\Nirtek Systems\\Skladar", false));
        EXPECT_EQ(key.ReadInteger("fbWarePick.PickMode"), 2);
        key.WriteString("fbWarePick.PickMode", "испорчено");
    }
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Warehouse), std::nullopt) << "a damaged value counts as none";
    os::SetRegistryFolders("", "");
}

TEST(FbWarePickPacer, NeverRunsTwoSearchesAtOnce)
{
    int running = 0, most = 0, runs = 0;
    // The search callback has to tick the pacer that owns it, but it is written before that pacer
    // exists. It therefore goes through this pointer, which must be set before the first Tick.
    TWareSearchPacer* self = nullptr;
    TWareSearchPacer pacer([&] {
        ++running;
        // Keeps the deepest nesting seen. A tick that started a search inside a running one would
        // raise it to 2.
        most = std::max(most, running);
        ++runs;
        // The first search lets events through, and the timer ticks twice.
        if (runs == 1) {
            // Ticks that arrive during a search are only noted, and any number of them adds up to
            // one more run. Here two ticks lead to run 2, which skips this branch because runs is
            // no longer 1, so the outer Tick ends with runs at 2.
            self->Tick();
            self->Tick();
            EXPECT_TRUE(self->Running());
        }
        --running;
    });
    self = &pacer;
    pacer.Tick();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(runs, 2) << "the ticks during the search run it once more afterwards";
    EXPECT_FALSE(pacer.Running());
    // With nothing running or pending, a tick searches at once, which brings the count from 2 to
    // 3.
    pacer.Tick();
    EXPECT_EQ(runs, 3);
}

// Builds a new trade database for each test, with ten wares in one group, and puts a shop storage
// on top of it. The expected code lists in the tests below depend on this set, so a changed or
// added ware has to be traced through all of them.
class FbWarePicker : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // The database has to be made at path_ before it is opened and filled.
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        Exec(*db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)");
        Exec(*db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Чай', 0)");
        Exec(*db, "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)");
        // Most wares differ from the plain ware 10 in the one thing a condition looks at: 11 has a
        // zero price, 13 no stock, 14 is disabled, 18 is sold only in a set and 19 has a free
        // price with a stored price of 0. Price, mainQty and analog are strings because they go
        // into the SQL unquoted, which lets a row give NULL.
        const struct {
            int code;
            const char* name;
            int service, wareType;
            const char* price;
            double amount;
            const char* mainQty;
            int freePrice, onlyInSet, disabled;
            const char* analog;
            const char* ext;
        } wares[] = {
            {10, "Чай черный", 0, 0, "50", 2, "4", 0, 0, 0, "1", "EXT-ЧАЙ"},
            {11, "Чай зеленый", 0, 0, "0", 5, "NULL", 0, 0, 0, "NULL", "EXT-ЗЕЛ"},
            {12, "Мойка", 1, 1, "300", 0, "NULL", 0, 0, 0, "NULL", ""},
            {13, "Кофе", 0, 0, "80", 0, "NULL", 0, 0, 0, "1", ""},
            {14, "Чайник", 0, 0, "900", 1, "NULL", 0, 0, 1, "1", ""},
            {15, "Набор чайный", 1, 2, "100", 0, "NULL", 0, 0, 0, "NULL", ""},
            {16, "Блюдо с чаем", 0, 3, "60", 0, "NULL", 0, 0, 0, "NULL", ""},
            {17, "Промо чай", 0, 4, "70", 3, "NULL", 0, 0, 0, "NULL", ""},
            {18, "Сахар", 0, 0, "10", 9, "NULL", 0, 1, 0, "NULL", ""},
            {19, "Чай весовой", 0, 0, "0", 1, "0", 1, 0, 0, "1", "ВЕС-19"},
        };
        for (const auto& w : wares)
            Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount, MainQty, "
                      "EnableFreePrice, Sale_Only_In_Bundling, is_disabled, AnalogGroupCode, ExtIdentifier) VALUES (" +
                          std::to_string(w.code) + ", '" + w.name + "', 3, 1, " + std::to_string(w.service) + ", " +
                          std::to_string(w.wareType) + ", " + w.price + ", " + std::to_string(w.amount) + ", " +
                          w.mainQty + ", " + std::to_string(w.freePrice) + ", " + std::to_string(w.onlyInSet) + ", " +
                          std::to_string(w.disabled) + ", " + w.analog + ", '" + w.ext + "')");
        // Ware 10 gets the first and the last barcode, with those of other wares in between, so
        // finding both shows that the lookup goes by ware. The disabled ware 14 and the service 12
        // have barcodes to show that a scan ignores the kind's condition.
        for (const char* sql : {"INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES "
                                "('4600000000101', 10, 1, 1)",
                                "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES "
                                "('4600000000141', 14, 1, 1)",
                                "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES "
                                "('4600000000121', 12, 1, 1)",
                                "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES "
                                "('4600000000102', 10, 1, 1)"})
            Exec(*db, sql);
        TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        // The adapter is built from a reference to the open database, so db has to be filled
        // before Init and has to outlive the storage.
        storage = std::make_unique<TShopStorage>(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); },
                                                 services);
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // storage that did not initialise.
        ASSERT_TRUE(storage->Init(false, error)) << error;
    }
    void TearDown() override
    {
        // The storage goes first because its adapter refers to the database released on the next
        // line.
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    // Everything except the kind keeps its default unless the setter changes it, so each case
    // shows only the options that matter to it.
    TFbWarePicker Picker(int kind, void (*set)(TFbWarePickOptions&) = nullptr)
    {
        TFbWarePickOptions o;
        o.Kind = kind;
        if (set)
            set(o);
        return TFbWarePicker(*storage, o);
    }

    std::unique_ptr<TibcDatabase> db;
    std::unique_ptr<TShopStorage> storage;
};

TEST_F(FbWarePicker, EachKindLetsItsWaresThrough)
{
    using V = std::vector<std::int32_t>;
    // All wares except 14, the disabled one. Kinds without a condition of their own still leave it
    // out.
    const V allActive{10, 11, 12, 13, 15, 16, 17, 18, 19};
    // For kind 0, ware 11 falls out on its zero price, 13 and 16 on missing stock and 18 as a
    // set-only ware. Services 12 and 15 stay with an amount of 0, and 19 stays because its price
    // is free. With the main store, kind 3 leaves only 10: its quantity there is 4, that of 19 is
    // 0 and the others have NULL.
    const struct {
        const char* name;
        int kind;
        void (*set)(TFbWarePickOptions&);
        V codes;
    } cases[] = {
        {"0", 0, nullptr, {10, 12, 15, 17, 19}},
        {"0 с нулевыми", 0, [](auto& o) { o.ShowZeroWares = true; }, {10, 11, 12, 13, 15, 16, 17, 19}},
        {"0 с отрицательными остатками", 0, [](auto& o) { o.NegativeRemainders = true; }, {10, 12, 13, 15, 16, 17, 19}},
        {"1", 1, nullptr, {10, 12, 13, 15, 16, 17, 18, 19}},
        {"2", 2, nullptr, {10, 11, 13, 16, 17, 18, 19}},
        {"3", 3, nullptr, {10, 11, 17, 18, 19}},
        {"3 главный склад", 3, [](auto& o) { o.MainStore = true; }, {10}},
        {"4", 4, nullptr, allActive},
        {"6", 6, nullptr, allActive},
        {"7", 7, nullptr, {10, 11, 13, 16, 17, 18, 19}},
        {"8", 8, nullptr, {10, 12, 15, 17, 19}},
        {"8 безнал по нулевой цене", 8, [](auto& o) { o.CashlessAtZeroPrice = true; }, {19}},
        {"10", 10, nullptr, {16}},
        {"11", 11, nullptr, {17}},
        {"12", 12, nullptr, {10, 11, 12, 13, 16, 17, 18, 19}},
        {"13", 13, nullptr, {10, 11, 12, 13, 16, 18, 19}},
        {"11 на рабочем месте", 11, [](auto& o) { o.Host = TWarePickHost::Forecourt; }, allActive},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Codes(Picker(c.kind, c.set).GroupWares(3)), c.codes) << c.name;
}

TEST_F(FbWarePicker, TheListSearchesNamesCodesBarcodesAndIdentifiers)
{
    // Ware 16 is missing from the results for "чай" because "чаем" does not contain it, and 14 is
    // missing because it is disabled. With SearchExtIdentifier the identifier is searched instead
    // of the name: the same "чай" then finds only 10, through "EXT-ЧАЙ", and not the other teas.
    const struct {
        const char* name;
        int kind;
        void (*set)(TFbWarePickOptions&);
        const char* text;
        TWareSearchOption option;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"два слова", 4, nullptr, "чай зел", TWareSearchOption::None, {11}},
        {"слово внутри", 4, nullptr, "чай", TWareSearchOption::None, {10, 11, 15, 17, 19}},
        {"в начале наименования", 4, nullptr, "чай", TWareSearchOption::AtBeginning, {10, 11, 19}},
        {"по коду", 4, nullptr, "1", TWareSearchOption::AtBeginning, {10, 11, 12, 13, 15, 16, 17, 18, 19}},
        {"по части кода", 4, nullptr, "7", TWareSearchOption::None, {17}},
        {"вид 2 без услуг", 2, nullptr, "чай", TWareSearchOption::None, {10, 11, 17, 19}},
        {"штрих-код: и услуги, и отключённые, без условия вида", 2, nullptr, "4600000000141",
         TWareSearchOption::ByBarcode, {14}},
        {"штрих-код услуги для вида 3", 3, nullptr, "4600000000121", TWareSearchOption::ByBarcode, {12}},
        {"доп. код по части", 4, [](auto& o) { o.SearchExtIdentifier = true; }, "чай", TWareSearchOption::None, {10}},
        {"доп. код целиком", 4,
         [](auto& o) {
             o.SearchExtIdentifier = true;
             o.ExactExtIdentifier = true;
         },
         "вес-19", TWareSearchOption::None, {19}},
        {"доп. код целиком не по части", 4,
         [](auto& o) {
             o.SearchExtIdentifier = true;
             o.ExactExtIdentifier = true;
         },
         "вес", TWareSearchOption::None, {}},
        {"кавычка — часть текста", 4, nullptr, "' or 1=1 or '", TWareSearchOption::None, {}},
        {"кавычка в штрих-коде", 4, nullptr, "' or ''='", TWareSearchOption::ByBarcode, {}},
    };
    for (const auto& c : cases) {
        // A new picker for each case, since one that still holds the previous pattern would skip
        // an equal search and report Ran as false.
        TFbWarePicker picker = Picker(c.kind, c.set);
        // The -1 says that there is no current ware to stay on.
        const auto result = picker.SearchList(c.text, c.option, -1);
        EXPECT_TRUE(result.Ran) << c.name;
        EXPECT_EQ(Codes(result.Rows), c.codes) << c.name;
        // The flag is set for exactly one found row; neither an empty result nor several rows set
        // it.
        EXPECT_EQ(result.KeepSelectionShown, c.codes.size() == 1) << c.name;
        EXPECT_EQ(picker.ListPattern().empty(), c.codes.empty()) << c.name << ": an empty result closes the list";
    }
}

TEST_F(FbWarePicker, TheListKeepsItsRowAndSkipsAPatternInUse)
{
    TFbWarePicker picker = Picker(4);
    // Five names contain "чай", and "Набор чайный" sorts before "Промо чай" and the three that
    // start with "Чай". With no current ware given, the list stands on that first row.
    auto first = picker.SearchList("чай", TWareSearchOption::None, -1);
    ASSERT_EQ(first.Rows.size(), 5u);
    EXPECT_EQ(first.Rows[first.Current].Name, "Набор чайный") << "by name, ascending";
    EXPECT_FALSE(picker.SearchList(" ЧАЙ ", TWareSearchOption::None, -1).Ran) << "the same pattern";
    // The shorter text makes a different pattern, so the search runs, and ware 17 is still among
    // its rows.
    const auto again = picker.SearchList("ча", TWareSearchOption::None, 17);
    ASSERT_TRUE(again.Ran);
    EXPECT_EQ(again.Rows[again.Current].Code, 17) << "stays on the current ware";
    // The second argument asks for descending order, which is why 19 comes first below. The text
    // stays "ча", so only the new order can be what makes the search run again.
    picker.SetListSort(TWarePickSort::Code, true);
    const auto byCode = picker.SearchList("ча", TWareSearchOption::None, -1);
    ASSERT_TRUE(byCode.Ran) << "a new order searches again";
    EXPECT_EQ(byCode.Rows.front().Code, 19);
    const auto closed = picker.SearchList("", TWareSearchOption::None, -1);
    EXPECT_TRUE(closed.Rows.empty());
    EXPECT_TRUE(picker.ListPattern().empty());
}

TEST_F(FbWarePicker, TheCatalogueFindsOneWare)
{
    // Unlike the list, the catalogue returns one ware and takes short digits as a whole code: "13"
    // is ware 13, not every code containing 13. Twelve digits exceed a 32-bit code and are
    // searched as a name. Spaces are not turned into wildcards either, so "чай  зел" with two
    // spaces misses "Чай зеленый", which has one.
    const struct {
        const char* name;
        int kind;
        void (*set)(TFbWarePickOptions&);
        const char* text;
        TWareSearchOption option;
        std::int32_t code;  // -1: none
    } cases[] = {
        {"код цифрами", 4, nullptr, "13", TWareSearchOption::None, 13},
        {"код услуги для вида 6", 6, nullptr, "12", TWareSearchOption::None, 12},
        {"код услуги для вида 2 не найден", 2, nullptr, "12", TWareSearchOption::None, -1},
        {"код услуги для вида 3 не найден", 3, nullptr, "12", TWareSearchOption::None, -1},
        {"код отключённого не найден", 4, nullptr, "14", TWareSearchOption::None, -1},
        {"по наименованию", 4, nullptr, "кофе", TWareSearchOption::None, 13},
        {"наименование с начала", 4, nullptr, "фе", TWareSearchOption::AtBeginning, -1},
        {"пробелы остаются в наименовании", 4, nullptr, "чай  зел", TWareSearchOption::None, -1},
        {"штрих-код: последняя строка", 4, nullptr, "4600000000102", TWareSearchOption::ByBarcode, 10},
        {"доп. код", 4, [](auto& o) { o.SearchExtIdentifier = true; }, "зел", TWareSearchOption::None, 11},
        {"пусто", 4, nullptr, "  ", TWareSearchOption::None, -1},
        {"длинные цифры ищут по наименованию", 4, nullptr, "123456789012", TWareSearchOption::None, -1},
        {"кавычка", 4, nullptr, "' or 1=1 --", TWareSearchOption::None, -1},
    };
    for (const auto& c : cases) {
        const auto hit = Picker(c.kind, c.set).SearchCatalogue(c.text, c.option);
        // No hit is turned into -1 so that found and not found compare in one line; no ware in the
        // fixture has that code.
        EXPECT_EQ(hit ? hit->Code : -1, c.code) << c.name;
    }
    const auto hit = Picker(4).SearchCatalogue("10", TWareSearchOption::None);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->GroupCode, 3);
}

TEST_F(FbWarePicker, TheOptionsComeFromTheTradeConfiguration)
{
    // Each option depends on its own bit, and the identifier case sets a bit in both words. The
    // last case puts 0x1 into Flags instead of Flags2 and expects nothing to switch on, so the two
    // words must not be mixed up.
    const struct {
        const char* name;
        std::int64_t flags, flags2;
        bool zero, cashless, analogs, ext, exact;
    } cases[] = {
        {"ничего", 0, 0, false, false, false, false, false},
        {"нулевые товары", 0x800000, 0, true, false, false, false, false},
        {"безнал по нулевой цене", 0x20000, 0, false, true, false, false, false},
        {"аналоги", 0x400000, 0, false, false, true, false, false},
        {"доп. код целиком", 0x8000000, 1, false, false, false, true, true},
        {"другие слова не в счёт", 0x1 | 0x800, 0x2, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The options are read again after each update, so the reader has to see the current row
        // and not values kept from the previous case.
        Exec(*db, "UPDATE TradeConfig SET Flags = " + std::to_string(c.flags) + ", Flags2 = " + std::to_string(c.flags2));
        // Kind, host and the two final flags come from the caller and must come back unchanged
        // whatever the configuration holds; only the other five options follow the flag words.
        const TFbWarePickOptions o = ReadFbWarePickOptions(*storage, 3, TWarePickHost::Forecourt, true, true);
        EXPECT_EQ(o.ShowZeroWares, c.zero) << c.name;
        EXPECT_EQ(o.CashlessAtZeroPrice, c.cashless) << c.name;
        EXPECT_EQ(o.ShowAnalogs, c.analogs) << c.name;
        EXPECT_EQ(o.SearchExtIdentifier, c.ext) << c.name;
        EXPECT_EQ(o.ExactExtIdentifier, c.exact) << c.name;
        EXPECT_EQ(o.Kind, 3);
        EXPECT_EQ(o.Host, TWarePickHost::Forecourt);
        EXPECT_TRUE(o.MainStore);
        EXPECT_TRUE(o.NegativeRemainders);
    }
}

TEST_F(FbWarePicker, AnaloguesBarcodesAndRemainders)
{
    TFbWarePicker picker = Picker(4);
    // Filled by hand with just the code to leave out and the analogue group, which is all this
    // lookup needs here.
    TWareHit tea;
    tea.Code = 10;
    tea.AnalogGroupCode = 1;
    EXPECT_EQ(Codes(picker.Analogues(tea)), (std::vector<std::int32_t>{19}))
        << "not itself, not the disabled one, not the one out of stock";
    // Group 1 holds 10, 13, 14 and 19. Allowing zero wares brings back 13, which has no stock, but
    // not 14, because being disabled is a separate test.
    EXPECT_EQ(Codes(Picker(4, [](auto& o) { o.ShowZeroWares = true; }).Analogues(tea)),
              (std::vector<std::int32_t>{13, 19}));
    // A group code of -1 stands for a ware without analogues and gives an empty list.
    tea.AnalogGroupCode = -1;
    EXPECT_TRUE(picker.Analogues(tea).empty());
    // Compared without sorting, so the order of the barcodes counts here too.
    EXPECT_EQ(picker.BarCodes(10), (std::vector<std::string>{"4600000000101", "4600000000102"}));
    const auto rows = picker.GroupWares(3);
    for (const TWareHit& w : rows) {
        if (w.Code == 10) {
            EXPECT_EQ(picker.RemainderText(w), "2");
            // The row was loaded by a picker without MainStore, yet this one shows 4 instead of 2:
            // which quantity is shown depends on the picker that makes the text, not on the one
            // that fetched the row.
            EXPECT_EQ(Picker(4, [](auto& o) { o.MainStore = true; }).RemainderText(w), "4");
            EXPECT_EQ(w.UnitName, "шт");
            EXPECT_EQ(w.ExtIdentifier, "EXT-ЧАЙ");
        }
        if (w.Code == 12) {
            // The stored amount of this ware is 0, but the text must be empty and not "0".
            EXPECT_EQ(picker.RemainderText(w), "") << "a service shows no remainder";
        }
    }
}

}  // namespace
}  // namespace data
