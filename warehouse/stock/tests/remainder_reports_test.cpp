// The stock remainder reports over a small catalogue: a group tree with a
// stored loop of parents, wares with and without stock, disabled wares and
// services, alternative groups mapped by group and by ware, minimal
// remainders, deliveries and sales for the illiquid wares; each report is
// checked on its prepared pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "stock_fixture.h"
#include "warehouse/stock/remainder_reports.h"
#include "warehouse/stock/report_module.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Fills a small catalogue through the fixture and runs the stock reports over it at a fixed
// moment, so that results don't depend on the clock. The reading functions are checked by the ware
// codes they return, in order. The reports themselves are checked on their prepared pages, whose
// texts are flattened into one list and searched by position. Dialogs, preview and clock are
// callbacks of the host: a test takes the fixture's host, replaces the callbacks it needs and only
// then builds the reports object.
const TDateTime kNow(46100.5);

// Joins the pages in order, so a position grows across page breaks, and the cell after a found
// text is simply the next index.
std::vector<std::string> AllTexts(const report::TPreparedReport& r)
{
    std::vector<std::string> out;
    for (std::size_t p = 0; p < r.pages.size(); ++p) {
        const std::vector<std::string> page = r.PageTexts(p);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// Compares whole texts, not parts: the group "Все" isn't found merely because "Все\\Чай" is on the
// page.
bool Has(const std::vector<std::string>& texts, const std::string& s)
{
    return std::find(texts.begin(), texts.end(), s) != texts.end();
}

// Gives the first occurrence, or -1 when the text is absent. Callers that go on to index the list
// first assert that the result is not negative, since the cast to an unsigned index would turn -1
// into a huge number.
std::ptrdiff_t Pos(const std::vector<std::string>& texts, const std::string& s)
{
    const auto it = std::find(texts.begin(), texts.end(), s);
    return it == texts.end() ? -1 : it - texts.begin();
}

// The result points into the given report, so it is valid only as long as that report lives; null
// means no text item has exactly this text.
const report::TPageItem* Item(const report::TPreparedReport& r, const std::string& text)
{
    for (const auto& page : r.pages)
        for (const auto& item : page.items)
            if (item.kind == report::TItemKind::Text && item.text == text)
                return &item;
    return nullptr;
}

// Keeps the order of the rows, so one comparison checks both which wares were chosen and how they
// were sorted.
std::vector<std::int32_t> Codes(const std::vector<TRemsRow>& rows)
{
    std::vector<std::int32_t> codes;
    for (const TRemsRow& r : rows)
        codes.push_back(r.Code);
    return codes;
}

// The report module's windows: the wait window runs its job at once.
class TModulePorts final : public IReportModulePorts {
public:
    std::string AskOpenFile(const std::string&, const std::string&) override { return {}; }
    void ShowPrepared(report::TPreparedReport) override {}
    // Errors and plain messages go into one list.
    void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }
    void ShowMessage(const std::string& text) override { errors.push_back(text); }
    int RunWaitWindow(const std::string&, const std::string& info2,
                      std::function<void(const TWaitWindowHandle&)> job) override
    {
        // Recorded before the job starts, so a job that throws still leaves a trace that the
        // window was opened.
        waits.push_back(info2);
        // The job runs inside the call on the same thread, so the report is complete once the wait
        // window returns and a test can look at it at once.
        job(TWaitWindowHandle());
        return kWaitResultOk;
    }
    std::vector<std::string> errors, waits;
};

// Each ware stands for a case the reports treat differently: zero stock, no minimum, disabled, a
// service, a Null flag or a group outside the tree. A change to one amount or minimum moves totals
// and expected codes in several tests.
class RemainderReportsTest : public testing::StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // The by-groups test looks for this organisation name on its pages.
        Exec("UPDATE TradeConfig SET OrgName = 'ООО Склад'");
        // 0 Все ─┬─ 1 Напитки ── 2 Соки
        //        ├─ 3 Чай
        //        └─ 4 Пустая          5 ⇄ 6: a stored loop
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (2, 1, 'Соки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (3, 0, 'Чай')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (4, 0, 'Пустая')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (5, 6, 'Петля')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (6, 5, 'Петля 2')",
                 "INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')",
                 "INSERT INTO UnitDict (Code, Name) VALUES (2, 'кг')",
             })
            Exec(sql);
        //   code name            group amount price avg  min  disabled service
        Ware(1, "Сок яблочный", 2, 3, 10, 6, 5, 0, 0);
        // Quantity 0 with a minimum of 0: the ware is at its minimum but not below it, and it is
        // the sole ware placed directly in Напитки.
        Ware(2, "Вода", 1, 0, 5, 4, 0, 0, 0);
        Ware(3, "Чай чёрный", 3, 2, 100, 50, 2, 0, 0);
        // Both the minimum and the disabled flag are Null. The ware still appears where zero
        // remainders are shown, so a Null flag counts as not disabled.
        Ware(4, "Сок томатный", 2, 0, 8, 5, std::nullopt, std::nullopt, 0);
        // Lies directly in the root group, which has no mapping to an alternative group in any
        // test.
        Ware(5, "Пакет", 0, 4, 1, 1, std::nullopt, 0, 0);
        // Disabled, with 7 in stock and a minimum of 100: a report that forgot the flag would list
        // it both as stock and as below its minimum.
        Ware(6, "Снятый", 3, 7, 9, 9, 100, 1, 0);
        // A service with a quantity and a high minimum, so it would show up in the stock lists if
        // services were not filtered out.
        Ware(7, "Доставка", 3, 1, 50, 0, 100, 0, 1);
        // Its group's parents form a loop that does not reach the root. The by-groups report
        // leaves the ware out, while the reports that do not walk down from the root list it.
        Ware(8, "Цикл", 5, 1, 1000, 900, 2, 0, 0);
        // The service flag is Null here, and the by-groups and minimum reports leave the ware out,
        // unlike ware 4 with its Null disabled flag.
        Ware(9, "Без признака", 3, 1, 10, 10, 100, 0, std::nullopt);
        // Ware() gives unit 1 to everything, so the second unit has to be set afterwards; the
        // inventory list looks for it.
        Exec("UPDATE Wares SET Units = 2 WHERE Code = 3");
    }
    void Exec(const std::string& sql, const std::vector<Variant>& params = {}) { Sql().ExecSQL(sql, params); }
    // Keeps "not set" apart from 0: an empty optional is stored as Null, which the minimum report
    // treats differently from a minimum of 0.
    static Variant Opt(std::optional<double> v) { return v ? Variant(*v) : Variant::Null(); }
    // The main quantity is stored as ten times the amount, so a report that reads the wrong column
    // is noticed: ware 1 has 3 in one and 30 in the other.
    void Ware(std::int32_t code, const char* name, std::int32_t group, double amount, double price, double avg,
              std::optional<double> min, std::optional<double> disabled, std::optional<double> service)
    {
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, Amount, MainQty, Price, AvgSelfPrice, MinRemainder, "
             "is_disabled, IsService) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
             {Variant(code), Variant(name), Variant(group), Variant(amount), Variant(amount * 10), Variant(price),
              Variant(avg), Opt(min), Opt(disabled), Opt(service)});
    }
    // Fills only what the reports share; Preview, AskOptions, SelectPeriod and Module are added by
    // the tests that need them. The lambdas and the database pointer refer to the fixture, so the
    // host must not outlive it.
    TRemainderReportsHost Host()
    {
        TRemainderReportsHost h;
        h.Db = &Sql();
        h.IsMainStore = [this] { return mainStore; };
        h.Now = [] { return kNow; };
        // Makes names that can be foretold: contractor 101 becomes "П101", and a missing
        // contractor an empty text.
        h.ContractorName = [](std::optional<std::int32_t> id) {
            return id ? "П" + std::to_string(*id) : std::string();
        };
        return h;
    }
    bool mainStore = false;
};

// Covers the three sort modes and both zero-remainder settings on one catalogue, since the same
// group may be hidden in one mode and needed in another.
TEST_F(RemainderReportsTest, ByGroupsFlatOrAsATreeOnThePageModel)
{
    struct Row {
        const char* name;
        // 0 sorts wares by code, 1 by name, and 2 prints the groups as a tree with branch totals.
        int sort;
        bool showZero, showGroupQty;
        std::vector<std::string> groupsInOrder;
        std::vector<std::string> absentGroups;
        std::vector<std::string> waresInOrder;
        std::vector<std::string> absentWares;
        bool branchTotals;
    };
    // Напитки directly holds just Вода with 0. With zero remainders hidden the flat report drops
    // the group, but the tree keeps it, because Соки below it holds 3. By name Сок томатный comes
    // before Сок яблочный; by code it is the other way round, 1 before 4.
    const Row rows[] = {
        {"by code, zero remainders hidden: groups holding stock, wares by code", 0, false, false,
         {"Все", "Все\\Напитки\\Соки", "Все\\Чай"}, {"Все\\Напитки", "Все\\Пустая"},
         {"Пакет", "Сок яблочный", "Чай чёрный"},
         {"Вода", "Сок томатный", "Снятый", "Доставка", "Без признака", "Цикл"}, false},
        {"by name with zero remainders: every group, wares by name", 1, true, false,
         {"Все", "Все\\Напитки", "Все\\Напитки\\Соки", "Все\\Чай", "Все\\Пустая"}, {},
         {"Пакет", "Вода", "Сок томатный", "Сок яблочный", "Чай чёрный"}, {"Снятый", "Доставка", "Цикл"}, false},
        {"by code with zero remainders: wares by code", 0, true, false, {}, {},
         {"Сок яблочный", "Сок томатный"}, {}, false},
        {"as a tree, zero hidden: a group whose subgroup holds stock stays", 2, false, true,
         {"Все", "Все\\Напитки", "Все\\Напитки\\Соки", "Все\\Чай"}, {"Все\\Пустая"},
         {"Сок яблочный", "Чай чёрный"}, {"Вода", "Сок томатный"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRemainderReports reports(Host());
        // -1 asks for all groups.
        const auto prepared = reports.PrepareInventoryReport(-1, r.showZero, r.sort, r.showGroupQty);
        const std::vector<std::string> texts = AllTexts(*prepared);
        EXPECT_TRUE(Has(texts, "Отчет по остаткам товаров на складе"));
        EXPECT_TRUE(Has(texts, "ООО Склад"));
        // Starting at -1 makes the strict comparison do two jobs: an absent text, also -1, fails
        // just as a text in the wrong place does.
        std::ptrdiff_t last = -1;
        for (const std::string& g : r.groupsInOrder) {
            SCOPED_TRACE(g);
            const std::ptrdiff_t at = Pos(texts, g);
            EXPECT_GT(at, last);
            last = at;
        }
        for (const std::string& g : r.absentGroups)
            EXPECT_FALSE(Has(texts, g)) << g;
        // Wares are compared among themselves, not with the headings, so the search starts afresh.
        last = -1;
        for (const std::string& w : r.waresInOrder) {
            SCOPED_TRACE(w);
            const std::ptrdiff_t at = Pos(texts, w);
            EXPECT_GT(at, last);
            last = at;
        }
        for (const std::string& w : r.absentWares)
            EXPECT_FALSE(Has(texts, w)) << w;
        EXPECT_EQ(Has(texts, "Итого  (с учетом подгрупп)"), r.branchTotals);
        // Соки holds 3 of ware 1 and 0 of ware 4, which gives the 3 in this text.
        EXPECT_EQ(Has(texts, "Кол-во: 3"), r.showGroupQty) << "the branch quantity of Соки";
        if (r.sort == 2) {
            // The branch totals of Все, read from the branch procedure.
            const rtl::Variant ret = Value("SELECT RetSum FROM Get_Wares_Branch_Rems(0, 0, 1) WHERE GroupCode = 0");
            // Все heads the tree, so the first label found belongs to its totals, and the value is
            // the text right after it.
            const std::ptrdiff_t retLabel = Pos(texts, "Сумма (розн.)");
            ASSERT_GE(retLabel, 0);
            // The expected sum comes from the database procedure and not from a fixed number, so
            // the page is tied to the same source and to two decimals.
            EXPECT_EQ(texts.at(static_cast<std::size_t>(retLabel + 1)), rtl::FormatFloat("0.00", rtl::VarToDouble(ret)));
            EXPECT_TRUE(Has(texts, "Сумма (себест.)"));
            const report::TPageItem* top = Item(*prepared, "Все");
            const report::TPageItem* deep = Item(*prepared, "Все\\Напитки\\Соки");
            ASSERT_TRUE(top && deep);
            // Соки lies two levels below Все, so its heading must be shifted by two steps.
            EXPECT_EQ(deep->x - top->x, 2 * 71) << "20 points a level";
        }
    }
}

TEST_F(RemainderReportsTest, ByGroupsTotalsCountOnlyTheListedWares)
{
    TRemainderReports reports(Host());
    // The prepared report is a temporary that ends with this statement; the list holds copies of
    // its texts and stays usable.
    const std::vector<std::string> texts = AllTexts(*reports.PrepareInventoryReport(-1, false, 0, false));
    // 3 × 10 + 2 × 100 + 4 × 1 at retail, 3 × 6 + 2 × 50 + 4 × 1 at cost; the
    // ware of the looped group lies outside the branch.
    const std::ptrdiff_t ret = Pos(texts, "Всего по розничным ценам:");
    const std::ptrdiff_t self = Pos(texts, "Всего по себестоимости:");
    ASSERT_GE(ret, 0);
    ASSERT_GE(self, 0);
    // If the looped group's ware were counted, 1 × 1000 would be added here and 1 × 900 below,
    // giving 1234,00 and 1022,00.
    EXPECT_EQ(texts.at(static_cast<std::size_t>(ret + 1)), "234,00");
    EXPECT_EQ(texts.at(static_cast<std::size_t>(self + 1)), "122,00");
    // The group of Соки: its wares' own total.
    EXPECT_TRUE(Has(texts, "Итого по товарам в группе (без учета подгрупп):"));
    // Only ware 1 adds to the group: 3 × 10 here and 3 × 6 below, as the other juice has quantity
    // 0.
    EXPECT_TRUE(Has(texts, "30,00"));
    EXPECT_TRUE(Has(texts, "18,00"));
}

// The mapping is worked out from two plain maps, so the odd parent chains are tested without a
// database.
TEST(AltGroupMapping, OwnMappingInheritedMappingAndTheEndsOfTheChain)
{
    // Maps a base group to its alternative group; the other groups have to inherit one or end at
    // 0.
    const std::map<std::int32_t, std::int32_t> direct{{1, 10}, {3, 20}};
    // Maps a group to its parent. Group 9 goes 9 → 2 → 1 and gets 10 from group 1, while 5 and 6
    // name each other, 7 names itself and 8 names the absent 99: all four must end at 0, without
    // an endless walk.
    const std::map<std::int32_t, std::int32_t> parents{{0, 0}, {1, 0},  {2, 1},  {3, 0},  {4, 0},
                                                       {5, 6}, {6, 5},  {7, 7},  {8, 99}, {9, 2}};
    const std::map<std::int32_t, std::int32_t> mapped = MapGroupsToAltGroups(direct, parents);
    const std::pair<std::int32_t, std::int32_t> rows[] = {
        {1, 10}, {2, 10}, {9, 10}, {3, 20}, {0, 0}, {4, 0},
        {5, 0},  // a loop of parents ends at "Все товары"
        {6, 0},  {7, 0},  // its own parent
        {8, 0},           // a parent that is not there
    };
    for (const auto& [group, alt] : rows) {
        SCOPED_TRACE(group);
        // The groups that end at 0 must still have an entry; this check comes first because at()
        // throws on a missing key.
        ASSERT_TRUE(mapped.count(group));
        EXPECT_EQ(mapped.at(group), alt);
    }
}

TEST_F(RemainderReportsTest, AlternativeGroupsByWareAndGroupWithTheOptions)
{
    // Ware 1 lies in Соки, which would inherit 10 from Напитки, but has its own mapping to 30.
    // That makes the two rules compete.
    for (const char* sql : {"INSERT INTO alt_groups (code, name) VALUES (10, 'Альт-Напитки')",
                            "INSERT INTO alt_groups (code, name) VALUES (20, 'Альт-Чай')",
                            "INSERT INTO alt_groups (code, name) VALUES (30, 'Особая')",
                            "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code) VALUES (1, 10)",
                            "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code) VALUES (3, 20)",
                            "INSERT INTO alt_groups_mapping (warecode, alt_group_code) VALUES (1, 30)"})
        Exec(sql);
    struct Row {
        const char* name;
        // The first flag leaves out zero remainders, the second leaves out wares without a
        // mapping.
        TAltGroupsOptions options;
        std::vector<std::int32_t> codes;  // by alternative group name, then ware name
    };
    // By name the alternative groups run Альт-Напитки (2, 4), Альт-Чай (3), Все товары (5, 8),
    // Особая (1), which gives 2, 4, 3, 5, 8, 1. The last row loses ware 4 as well: its group Соки
    // only inherits a mapping, and the flag asks for one of the group itself or of the ware.
    const Row rows[] = {
        {"every ware: its own mapping beats its group's; a loop falls into Все товары", {false, false},
         {2, 4, 3, 5, 8, 1}},
        {"zero remainders left out", {true, false}, {3, 5, 8, 1}},
        {"only wares with a mapping of their own group or of their own", {false, true}, {2, 3, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Codes(ReadAltGroupRems(Sql(), false, r.options)), r.codes);
    }
    const std::vector<TRemsRow> all = ReadAltGroupRems(Sql(), false, {});
    // Dereferences the search result at once, so it may only be asked for codes that are in the
    // full list: 1 to 5 and 8.
    const auto of = [&all](std::int32_t code) {
        return *std::find_if(all.begin(), all.end(), [code](const TRemsRow& w) { return w.Code == code; });
    };
    EXPECT_EQ(of(1).GroupName, "Особая");
    EXPECT_EQ(of(1).GroupCode, 30);
    EXPECT_EQ(of(4).GroupName, "Альт-Напитки") << "inherited from the parent of Соки";
    EXPECT_EQ(of(8).GroupName, "Все товары");
    EXPECT_EQ(of(8).GroupCode, 0);

    TRemainderReports reports(Host());
    const std::vector<std::string> texts = AllTexts(*reports.PrepareInventoryReportInAltGroups({}));
    // The comparisons form a chain of heading, ware, next heading, which shows that each ware is
    // printed under its own group and not merely somewhere on the pages.
    EXPECT_LT(Pos(texts, "Альт-Напитки"), Pos(texts, "Вода"));
    EXPECT_LT(Pos(texts, "Вода"), Pos(texts, "Альт-Чай"));
    EXPECT_LT(Pos(texts, "Все товары"), Pos(texts, "Цикл"));
    EXPECT_LT(Pos(texts, "Цикл"), Pos(texts, "Особая"));
    EXPECT_LT(Pos(texts, "Особая"), Pos(texts, "Сок яблочный"));
}

// Runs the same dialog twice, cancelled and then accepted, to show that the answer decides whether
// anything is built.
TEST_F(RemainderReportsTest, AlternativeGroupsAskTheirOptionsAndStopOnCancel)
{
    Exec("INSERT INTO alt_groups_mapping (base_group_code, alt_group_code) VALUES (3, 20)");
    TRemainderReportsHost host = Host();
    std::vector<std::string> asked;
    int previews = 0;
    std::vector<std::string> shown;
    bool ok = false;
    host.AskOptions = [&](const std::string& caption, const std::vector<std::string>& names,
                          const std::vector<std::string>& values, std::vector<bool>& answer) {
        // Noted before the answer is given, so the cancelled call counts too and two captions are
        // expected at the end.
        asked.push_back(caption);
        EXPECT_EQ(names.size(), 2u);
        EXPECT_EQ(values.at(1), "Reports.InventoryReportInAltGroups.NoWaresWithoutAltGroup");
        // Filled in even when the dialog is cancelled: the report must go by the returned value
        // and not by the presence of answers.
        answer = {false, true};
        // ok is captured by reference, so setting it to true between the two calls turns the next
        // dialog into an accepted one.
        return ok;
    };
    host.Preview = [&](const report::TPreparedReport& r) {
        ++previews;
        shown = AllTexts(r);
    };
    TRemainderReports reports(host);
    reports.ShowInventoryReportInAltGroups();
    EXPECT_EQ(previews, 0) << "cancelled";
    ok = true;
    reports.ShowInventoryReportInAltGroups();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(asked, (std::vector<std::string>(2, "Отчёт по остаткам товаров в альтернативных группах")));
    EXPECT_TRUE(Has(shown, "Чай чёрный"));
    // Пакет lies in the root group, which has no mapping here, and the second option leaves such
    // wares out; Чай чёрный stays through the mapping of group 3.
    EXPECT_FALSE(Has(shown, "Пакет")) << "no alternative group";
}

// Each option set is compared on the codes, and then one set is followed onto the page.
TEST_F(RemainderReportsTest, MinimalRemaindersByTheirFlags)
{
    struct Row {
        const char* name;
        TMinRemaindersOptions options;
        std::vector<std::int32_t> codes;
    };
    // Each of these starts from the defaults and changes just the flags its row is about; plain
    // stays untouched.
    TMinRemaindersOptions plain, orEqual, notSet, notSetPositive, set, group3, group3OrEqual, byCode;
    orEqual.OrEqual = true;
    notSet.MinimumNotSet = true;
    notSetPositive.MinimumNotSet = true;
    notSetPositive.PositiveOnly = true;
    set.MinimumSet = true;
    group3.Group = 3;
    group3OrEqual.Group = 3;
    group3OrEqual.OrEqual = true;
    byCode.OrEqual = true;
    byCode.OrderByCode = true;
    // Below the minimum are ware 1 (3 of 5) and ware 8 (1 of 2); exactly at it are ware 2 (0 of 0)
    // and ware 3 (2 of 2). Ware 2 with its minimum of 0 is in neither the "set" nor the "not set"
    // result: 0 isn't a set minimum, but it isn't Null either.
    const Row rows[] = {
        {"below the minimum, by name", plain, {1, 8}},
        {"or equal takes the wares at their minimum", orEqual, {2, 1, 8, 3}},
        {"minimum not set", notSet, {5, 4}},
        {"minimum not set and quantity above 0", notSetPositive, {5}},
        {"minimum set", set, {1, 8, 3}},
        {"one group: at the minimum is not below it", group3, {}},
        {"one group, or equal", group3OrEqual, {3}},
        {"ordered by code", byCode, {1, 2, 3, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<TRemsRow> got = ReadMinRemainders(Sql(), false, r.options);
        EXPECT_EQ(Codes(got), r.codes);
    }
    TRemainderReports reports(Host());
    // Uses the "or equal" options because the tea has exactly its minimum and would be missing
    // from the plain report.
    const std::vector<std::string> texts = AllTexts(*reports.PrepareMinRemaindersReport(orEqual));
    EXPECT_TRUE(Has(texts, "Минимальные остатки"));
    const std::ptrdiff_t tea = Pos(texts, "Чай чёрный");
    ASSERT_GE(tea, 0);
    EXPECT_EQ(texts.at(static_cast<std::size_t>(tea + 1)), "2") << "quantity";
    EXPECT_EQ(texts.at(static_cast<std::size_t>(tea + 2)), "2") << "its minimum";
    const std::vector<TRemsRow> below = ReadMinRemainders(Sql(), false, plain);
    EXPECT_EQ(below.at(0).GroupName, "Соки");
    // The parent of ware 1's group: Соки is group 2 and lies under group 1.
    EXPECT_EQ(below.at(0).PGCode, std::optional<std::int32_t>(1));
}

// Checks the list filled from the catalogue in both price kinds and then the same list over rows
// put in from outside.
TEST_F(RemainderReportsTest, InventoryListInRetailOrCostPrices)
{
    struct Row {
        const char* name;
        bool byRetail;
        const char* kind;
        const char* juicePrice;
        const char* juiceSum;
    };
    const Row rows[] = {
        {"retail prices", true, "по розничным ценам", "10,00", "30,00"},
        {"cost prices: the average cost in the price column", false, "по себестоимости", "6,00", "18,00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int previews = 0;
        std::vector<std::string> texts;
        TRemainderReportsHost host = Host();
        host.Preview = [&](const report::TPreparedReport& p) {
            ++previews;
            texts = AllTexts(p);
        };
        TRemainderReports reports(host);
        reports.ShowInventoryList(r.byRetail);
        // Stops here if nothing was previewed, since everything below reads the texts that the
        // preview callback stored.
        ASSERT_EQ(previews, 1);
        EXPECT_TRUE(Has(texts, r.kind));
        // The cells of a line follow the name in a fixed order: unit, price, quantity, sum. For
        // retail that is шт, 10,00, 3 and 30,00.
        const std::ptrdiff_t juice = Pos(texts, "Сок яблочный");
        ASSERT_GE(juice, 0);
        EXPECT_EQ(texts.at(static_cast<std::size_t>(juice + 1)), "шт");
        EXPECT_EQ(texts.at(static_cast<std::size_t>(juice + 2)), r.juicePrice);
        EXPECT_EQ(texts.at(static_cast<std::size_t>(juice + 3)), "3");
        EXPECT_EQ(texts.at(static_cast<std::size_t>(juice + 4)), r.juiceSum);
        EXPECT_TRUE(Has(texts, "кг")) << "the unit of Чай чёрный";
        EXPECT_FALSE(Has(texts, "Вода")) << "nothing in stock";
        EXPECT_FALSE(Has(texts, "Доставка")) << "a service";
        const std::vector<TInventoryRow>& data = reports.InventoryData();
        // Wares 5, 1, 3 and 8, in groups 0, 2, 3 and 5. The looped group's ware is included, as
        // this list does not walk the tree.
        ASSERT_EQ(data.size(), 4u);
        EXPECT_EQ(data[0].Code, 5) << "by group code, then name";
        // Straight after loading, the calculated quantity equals the one in stock.
        EXPECT_EQ(data[0].CalcQty, data[0].Qty);
    }
    // The stock count editor's own rows through the same list.
    TRemainderReports reports(Host());
    // InventoryData gives access to the report's own rows, so assigning to it replaces them;
    // PrepareInventoryRep then prints what is there and does not read the catalogue again. The sum
    // is 2.5 × 4 = 10,00, and the 0 between them takes no part in it.
    reports.InventoryData() = {{77, "Посчитанный", "шт", 2.5, 0, 4}};
    reports.SetInventoryByRetailPrice(false);
    const std::vector<std::string> texts = AllTexts(*reports.PrepareInventoryRep());
    EXPECT_TRUE(Has(texts, "Посчитанный"));
    EXPECT_TRUE(Has(texts, "10,00")) << "the counted quantity times the price";
    reports.SetInventoryCount("20.12.2026", true);
    const std::vector<std::string> dated = AllTexts(*reports.PrepareInventoryRep());
    bool shown = false;
    // Searches inside each text, because the date is part of a longer title and a whole-text
    // comparison would miss it.
    for (const std::string& t : dated) shown = shown || t.find("20.12.2026") != std::string::npos;
    EXPECT_TRUE(shown) << "the count's date in the title";
}

// The mode decides which stored quantity is the main one, so the same ware is checked in both
// modes.
TEST_F(RemainderReportsTest, AllStoresByStoreMode)
{
    struct Row {
        const char* name;
        bool mainStore;
        std::int32_t group;
        std::vector<std::int32_t> groups;
        std::size_t wares;
    };
    // Groups 1 and 4 are missing: Вода with 0 is all that group 1 holds, and group 4 is empty.
    // Asking for group 3 narrows the groups but not the wares, which stay at 5; the juice of group
    // 2 is still found among them.
    const Row rows[] = {
        {"the trade hall: wares with a quantity", false, -1, {0, 2, 3, 5}, 5},
        {"one group", false, 3, {3}, 5},
        {"the main store", true, -1, {0, 2, 3, 5}, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TAllStoresRems data = ReadAllStoresRems(Sql(), r.mainStore, r.group);
        std::vector<std::int32_t> groups;
        for (const TShopInvGroup& g : data.Groups)
            groups.push_back(g.GroupCode);
        EXPECT_EQ(groups, r.groups);
        EXPECT_EQ(data.Wares.size(), r.wares);
        const auto juice = std::find_if(data.Wares.begin(), data.Wares.end(),
                                        [](const TShopInvWare& w) { return w.Code == 1; });
        ASSERT_NE(juice, data.Wares.end());
        // The main store reads the tenfold quantity, 30, and gives the hall's 3 separately; in the
        // trade hall the amount itself is 3 and the separate field stays 0.
        EXPECT_EQ(juice->Amount, r.mainStore ? 30 : 3);
        EXPECT_EQ(juice->TradeHallAmount, r.mainStore ? 3 : 0);
    }
    TRemainderReports reports(Host());
    // On the page the wares follow their groups: with group 2 chosen, the tea is not printed
    // although the data would hold it.
    const std::vector<std::string> texts = AllTexts(*reports.PrepareInventoryAllStoresReport(2));
    EXPECT_TRUE(Has(texts, "Соки (код 2)"));
    EXPECT_TRUE(Has(texts, "Сок яблочный"));
    EXPECT_FALSE(Has(texts, "Чай чёрный"));
}

TEST_F(RemainderReportsTest, ATemplateFileOfOursUnderTheReportsNameBeatsTheBuiltInLayout)
{
    // Comes before BuiltinTemplateXml is asked for a layout by name, because its result is
    // dereferenced at once.
    RegisterRemainderReportLayouts();
    struct Row {
        const char* name;
        const char* file;     // under the program folder
        const char* builtin;  // the layout it starts from
        bool script;
    };
    const Row rows[] = {
        {"a list report", "Skladar/Reports/minReport.frf", "minReport", false},
        {"a script report, the folder spelt in lower case", "skladar/reports/RemaindersReport.fr3",
         "frxRemaindersReport", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A program folder of its own for each row, so that a template written for one report
        // can't be picked up by the other.
        const std::string program = folder_ + "/prog_" + (r.script ? "s" : "l");
        const std::string file = program + "/" + r.file;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // A copy of the built-in layout with another title, so the file is a valid template and
        // differs in just the text that is checked.
        std::string xml = *report::BuiltinTemplateXml(r.builtin);
        const std::string title = r.script ? "Отчет по остаткам товаров на складе" : "Минимальные остатки";
        // The pattern starts with text=" which is six characters, hence the replacement at + 6:
        // the attribute's name and quote stay and only the title changes. Each further search
        // starts one character on, so every occurrence is replaced.
        for (std::size_t at = xml.find("text=\"" + title); at != std::string::npos;
             at = xml.find("text=\"" + title, at + 1))
            xml.replace(at + 6, title.size(), "Свой отчёт");
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before the module looks for it.
        std::ofstream(file) << xml;
        TModulePorts ports;
        TReportModule module(program, ports);
        TRemainderReportsHost host = Host();
        host.Module = &module;
        TRemainderReports reports(host);
        const auto prepared = r.script ? reports.PrepareInventoryReport(-1, false, 0, false)
                                       : reports.PrepareMinRemaindersReport({});
        const std::vector<std::string> texts = AllTexts(*prepared);
        EXPECT_TRUE(Has(texts, "Свой отчёт"));
        EXPECT_FALSE(Has(texts, title));
        // The same reports object prepares again after this, so the template must be looked up for
        // each preparation; one remembered from the first would keep the changed title.
        std::filesystem::remove(file);
        EXPECT_TRUE(Has(AllTexts(*(r.script ? reports.PrepareInventoryReport(-1, false, 0, false)
                                            : reports.PrepareMinRemaindersReport({}))),
                        title))
            << "the built-in layout back once the file is gone";
    }
}

// Both bounds are strict and found independently, so a period can lack its first or its last
// shift; then the text is empty.
TEST_F(RemainderReportsTest, ShiftNumbersOfAPeriodAndTheGroupText)
{
    // Four half-day shifts follow each other without a gap, with orders 11 to 14: the second runs
    // from 0.5 to 1, the third from 1 to 1.5.
    const TDateTime d(46000.0);
    for (int k = 1; k <= 4; ++k)
        Exec("INSERT INTO relays (code, relay_order, start_dt, end_dt) VALUES (?, ?, ?, ?)",
             {Variant(k), Variant(10 + k), Variant(d + (k - 1) * 0.5), Variant(d + k * 0.5)});
    struct Row {
        const char* name;
        double from, to;  // days after d
        const char* text;
    };
    // For 0.25 to 1.75 the first start after 0.25 is at 0.5 (12) and the last end before 1.75 at
    // 1.5 (13). For 0 to 2, shift 11 starts exactly at 0 and 14 ends exactly at 2, so both drop
    // out and the text is again 12-13.
    const Row rows[] = {
        {"the first shift starting after the start, the last ending before the end", 0.25, 1.75, "12-13"},
        {"bounds on shifts' edges count the shifts outside", 0, 2, "12-13"},
        {"no shift starts after the start", 1.6, 2.5, ""},
        {"no shift ends before the end", -1, 0.4, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(RelaysInPeriod(Sql(), d + r.from, d + r.to), r.text);
    }
    // For all wares the subgroup flag changes nothing, so the phrase has no ending about
    // subgroups.
    EXPECT_EQ(WaresRemByPeriodGroupStr(-1, "", true), "по всем товарам");
    EXPECT_EQ(WaresRemByPeriodGroupStr(2, "Соки", false), "по группе товаров <Соки>");
    EXPECT_EQ(WaresRemByPeriodGroupStr(2, "Соки", true), "по группе товаров <Соки>, включая подгруппы");
}

// A ware is left out when it was sold in the period, also as a part of a sold set, or delivered
// too recently; the data gives each reason its own ware.
TEST_F(RemainderReportsTest, IlliquidWaresWithTheirProviders)
{
    // The period ends a day before the run, so a sale or delivery can lie after the period and
    // still before now.
    const TDateTime start = kNow - 10.0, end = kNow - 1.0;
    for (const char* sql : {
             "INSERT INTO Providers (ProviderCode, ProviderName, ContractorId) VALUES (1, 'А', 101)",
             "INSERT INTO Providers (ProviderCode, ProviderName, ContractorId) VALUES (2, 'Б', 102)",
             "INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (1, 1, ?, ?)",
             "INSERT INTO relay_sell_details (interval_code, ware_code, amount) VALUES (1, 3, 1)",
             "INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (2, 1, ?, ?)",
             "INSERT INTO relay_sell_details (interval_code, ware_code, amount) VALUES (2, 9, 1)",
             "UPDATE Wares SET sale_only_in_bundling = 1 WHERE Code IN (5, 6)",
             "INSERT INTO wares_bundling (bundling_code, service_code, ware_code, amount) VALUES (1, 7, 5, 1)",
         }) {
        const std::string s = sql;
        // Only the interval rows have placeholders, so they are the ones that need bound times;
        // the rest run as they are.
        if (s.find("relay_sell_intervals") == std::string::npos) {
            Exec(s);
        } else if (s.find("VALUES (1,") != std::string::npos) {
            Exec(s, {Variant(start + 1.0), Variant(start + 2.0)});  // inside the period
        } else {
            // Runs from half a day before the end to half a day after it. Its sale of ware 9 must
            // not count, so 9 stays in the result.
            Exec(s, {Variant(end - 0.5), Variant(end + 0.5)});  // past the period's end
        }
    }
    // Adds the delivery and its single line under the same number, which is enough as each
    // delivery here holds one ware.
    const auto coming = [this](std::int32_t code, std::int32_t provider, TDateTime when, std::int32_t ware) {
        Exec("INSERT INTO WareComings (Code, DateTime, ProviderCode) VALUES (?, ?, ?)",
             {Variant(code), Variant(when), Variant(provider)});
        Exec("INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount) VALUES (?, ?, ?, 1)",
             {Variant(code), Variant(code), Variant(ware)});
    };
    coming(1, 1, kNow, 1);          // at the very moment of the run
    // Ware 8 has this recent delivery and a much older one from the other provider: the recent one
    // decides whether it is listed, and both providers must appear in its line.
    coming(2, 1, kNow - 1.0, 8);    // a day before
    coming(3, 2, kNow - 30.0, 8);
    struct Row {
        const char* name;
        int days;
        std::vector<std::int32_t> codes;
    };
    // Wares 2 and 4 have no stock and are not expected either. The disabled ware 6 and the service
    // 7 are listed, unlike in the remainder reports. Ware 8, delivered one day ago, is in for N =
    // 0 and out for N = 2.
    const Row rows[] = {
        // 3 sold in the period, 5 sold only in a set it is part of, 1
        // delivered now; 9's sale lies past the period's end; 6 sold only in
        // sets but part of none.
        {"N = 0 leaves out only what was delivered at the very moment", 0, {6, 7, 8, 9}},
        {"N = 2 leaves out the delivery of yesterday too", 2, {6, 7, 9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::int32_t> codes;
        const std::vector<TIlliquidRow> got = ReadIlliquidWares(Sql(), start, end, kNow, r.days, Host().ContractorName);
        for (const TIlliquidRow& w : got)
            codes.push_back(w.WareCode);
        EXPECT_EQ(codes, r.codes);
    }
    TRemainderReportsHost host = Host();
    std::vector<std::string> texts;
    // The report takes its period from here; returning true means the dialog was accepted.
    host.SelectPeriod = [&](TDateTime& s, TDateTime& e) {
        s = start;
        e = end;
        return true;
    };
    host.Preview = [&](const report::TPreparedReport& p) { texts = AllTexts(p); };
    TRemainderReports reports(host);
    reports.ShowIlliquidWaresReport();
    EXPECT_TRUE(Has(texts, "Отчет по неликвидным товарам"));
    const std::ptrdiff_t cycle = Pos(texts, "Цикл");
    ASSERT_GE(cycle, 0);
    EXPECT_EQ(texts.at(static_cast<std::size_t>(cycle + 1)), "1");
    EXPECT_EQ(texts.at(static_cast<std::size_t>(cycle + 2)), "шт");
    // The names come from the host's callback for contractors 101 and 102, the ones behind the two
    // providers, and are joined in one cell.
    EXPECT_EQ(texts.at(static_cast<std::size_t>(cycle + 3)), "П101,П102");
}

// Takes the quantities from the slices at the period's two ends and also follows the dialogs
// before the report, any of which may stop it.
TEST_F(RemainderReportsTest, RemaindersOverAPeriodFromTheSlicesAtItsBounds)
{
    // The slices are created at exactly the bounds the period dialog returns below.
    const TDateTime s1(46090.0), s2(46095.0);
    Exec("INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, ?, 'начало', 1)", {Variant(s1)});
    Exec("INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, ?, 'конец', 1)", {Variant(s2)});
    // Ware 1 falls from 7 to 3 between the slices, and both numbers are looked for on the page;
    // ware 3 is in the closing slice alone.
    for (const char* sql : {"INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 1, 7, 6)",
                            "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 1, 3, 6)",
                            "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 3, 2, 50)"})
        Exec(sql);
    // This shift and the next lie wholly inside the period, which gives the heading its 41-42.
    Exec("INSERT INTO relays (code, relay_order, start_dt, end_dt) VALUES (1, 41, ?, ?)",
         {Variant(s1 + 0.25), Variant(s1 + 0.75)});
    Exec("INSERT INTO relays (code, relay_order, start_dt, end_dt) VALUES (2, 42, ?, ?)",
         {Variant(s1 + 1.25), Variant(s1 + 1.75)});
    TModulePorts ports;
    // An empty program folder: this test brings no template file of its own.
    TReportModule module("", ports);
    TRemainderReportsHost host = Host();
    host.Module = &module;
    host.StationName = [] { return std::string("АЗС №7"); };
    bool periodOk = true, optionsOk = true;
    std::vector<bool> options{false};
    host.SelectPeriod = [&](TDateTime& s, TDateTime& e) {
        // The bounds are written even when the row cancels, so the returned value has to be what
        // stops the report.
        s = s1;
        e = s2;
        return periodOk;
    };
    host.AskOptions = [&](const std::string& caption, const std::vector<std::string>&,
                          const std::vector<std::string>& values, std::vector<bool>& answer) {
        EXPECT_EQ(caption, "Отчет по остаткам за перод");
        // One option is offered, so the answer below holds a single flag too.
        EXPECT_EQ(values, std::vector<std::string>{"Reports.WaresRemByPeriod.withSubGroup"});
        answer = options;
        return optionsOk;
    };
    int previews = 0;
    host.Preview = [&previews](const report::TPreparedReport&) { ++previews; };
    // One object serves all rows, so a report kept from an earlier row would be seen by a later
    // one that shows nothing.
    TRemainderReports reports(host);

    struct Row {
        const char* name;
        std::int32_t group;
        bool periodOk, optionsOk, withSubgroups;
        bool shown;
        std::vector<std::string> present, absent;
        std::vector<std::string> boxes;
    };
    // The "all wares" row has optionsOk set to false and is still shown: this proves the question
    // about subgroups isn't asked for -1. Сок томатный is printed although neither slice holds it.
    const Row rows[] = {
        {"one group without its subgroups", 2, true, true, false, true,
         {"Сок яблочный", "Сок томатный", "АЗС №7", "7", "3"}, {"Чай чёрный"}, {}},
        {"all wares: subgroups always, no question", -1, true, false, false, true,
         {"Сок яблочный", "Чай чёрный", "Пакет"}, {}, {}},
        {"a group whose branch holds no wares", 4, true, true, true, false, {}, {},
         {"Невозможно построить отчет: Выбранная группа, включая подгруппы, не содержит товаров"}},
        {"the options cancelled", 2, true, false, false, false, {}, {}, {}},
        {"the period cancelled", 2, false, true, false, false, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // New for each row, so the shown messages start empty and can be compared as a whole.
        testing::TBoxes boxes;
        periodOk = r.periodOk;
        optionsOk = r.optionsOk;
        options = {r.withSubgroups};
        previews = 0;
        reports.ShowWaresRemByPeriod(r.group);
        EXPECT_EQ(previews, r.shown ? 1 : 0);
        EXPECT_EQ(boxes.shown, r.boxes);
        // Must be null after a cancelled or refused run, although earlier rows did show a report:
        // each run has to drop the previous one.
        const report::TPreparedReport* shown = reports.LastWaresRemByPeriod();
        ASSERT_EQ(shown != nullptr, r.shown);
        if (!shown)
            continue;
        const std::vector<std::string> texts = AllTexts(*shown);
        for (const std::string& t : r.present)
            EXPECT_TRUE(Has(texts, t)) << t;
        for (const std::string& t : r.absent)
            EXPECT_FALSE(Has(texts, t)) << t;
        // Built from the same two bounds. The group phrase has no ending about subgroups, because
        // the one group that is shown is run without them.
        const std::string heading = "с " + rtl::FormatDateTime("dd.mm.yy hh:nn:ss", s1) + " по " +
                                    rtl::FormatDateTime("dd.mm.yy hh:nn:ss", s2) + " " +
                                    (r.group == -1 ? "по всем товарам" : "по группе товаров <Соки>") +
                                    " (смены 41-42)";
        EXPECT_TRUE(Has(texts, heading)) << heading;
    }
    // Two of the five rows show a report and open the wait window; the empty group and both
    // cancelled dialogs end before it.
    EXPECT_EQ(ports.waits.size(), 2u);
    EXPECT_EQ(ports.waits.at(0), "Идет построение отчета по остаткам за период...");
}

}  // namespace
}  // namespace warehouse::stock
