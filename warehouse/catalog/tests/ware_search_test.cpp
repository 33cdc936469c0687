// The catalogue's search on a current trade database through a window
// stand-in that knows which groups exist and which wares its filters show:
// code, name with find-next in the list's order, barcode and external
// identifier searches with their messages, the incremental search, the
// cross-group list's query and the barcode location's steps.
#include "warehouse/catalog/ware_search.h"

#include <gtest/gtest.h>

#include <set>

#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

// The port's lambdas stand for the window: they answer from the two sets below and note what was
// located, while the search itself reads the real tables.
class WareSearchTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // Each ware serves a special case: 12 has an external identifier, 14 is disabled, 15
        // points to group 77, which the window does not know, and 123 has its own code as its
        // name.
        for (const char* sql : {
                 "INSERT INTO Wares (Code, Name, GroupCode, ExtIdentifier) VALUES (12, 'Сок томатный', 3, 'ab-12')",
                 "INSERT INTO Wares (Code, Name, GroupCode) VALUES (9, 'Сок вишнёвый', 3)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Is_Disabled) VALUES (14, 'Старый сок', 3, 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode) VALUES (15, 'Потерянный', 77)",
                 "INSERT INTO Wares (Code, Name, GroupCode) VALUES (123, '123', 3)",
             })
            Exec(*db, sql);
        // Must agree with the rows above: 77 is left out for the sake of ware 15, and 15 itself is
        // missing from the visible wares too.
        groups = {0, 3};
        visible = {5, 6, 7, 9, 12, 123};  // 14 is hidden by "только активные"
        located.clear();
        bells = 0;
        port.locateGroup = [this](std::int32_t g) { return groups.count(g) > 0; };
        // Notes a ware only when it can be shown, so a hidden one leaves no trace in the list of
        // located wares.
        port.locateWare = [this](std::int32_t w) {
            if (!visible.count(w))
                return false;
            located.push_back(w);
            return true;
        };
        // Looks in the Barcodes table and not in the visible set; a barcode is located without
        // regard to the filters here.
        port.locateBarcode = [this](const std::string& b) {
            const auto rows = storage->OpenRecordSet("SELECT WareCode FROM Barcodes WHERE BarCode = ?", {rtl::Variant(b)});
            if (rows.Rows.empty())
                return false;
            located.push_back(rtl::VarToInt(rows.Rows[0][0]));
            return true;
        };
        port.bell = [this] { ++bells; };
    }
    std::set<std::int32_t> groups, visible;
    std::vector<std::int32_t> located;
    int bells = 0;
    TCatalogSearchPort port;
};

// The order of attempts shows in the messages. Ware 15 is neither in a known group nor visible,
// and the error names the group, so the group is tried first. Ware 14 has a known group and fails
// only at the ware itself.
TEST_F(WareSearchTest, EnterFindsByCodeBarcodeOrSaysWhyNot)
{
    struct Case {
        const char* text;
        const char* error;  // "" found
        std::int32_t ware;  // located, 0 none
        bool focus;
    };
    // Blanks around a number are dropped, so " 6 " finds ware 6. A text of 13 digits is found as a
    // barcode, and if no ware has it the message is the same as for an unknown code. Blanks alone
    // are neither a search nor an error.
    const Case cases[] = {
        {"12", "", 12, true},
        {" 6 ", "", 6, true},
        {"4600000000053", "", 5, true},
        {"4600000000091", TCatalogSearch::kNoSuchWare, 0, false},
        {"999", TCatalogSearch::kNoSuchWare, 0, false},
        {"14", TCatalogSearch::kHiddenWare, 0, false},
        {"15", "Данный товар привязан к отсутствующей группе товаров c кодом: 77", 0, false},
        {"   ", "", 0, false},
    };
    for (const Case& c : cases) {
        located.clear();
        // A new object for each case, because a search remembers its last text and would treat a
        // repetition as find-next.
        TCatalogSearch search(*storage);
        const auto error = search.Enter(c.text, {}, port);
        EXPECT_EQ(error.value_or(""), c.error) << c.text;
        EXPECT_EQ(located.empty() ? 0 : located.back(), c.ware) << c.text;
        EXPECT_EQ(search.FocusGrid(), c.focus) << c.text;
    }
    // The four are the unknown barcode, 999, 14 and 15. The blank text has no error and does not
    // ring.
    EXPECT_EQ(bells, 4) << "every failure rings";
}

// The text matches inside a name and without regard to case, so "СОК" meets 5, 9, 12 and also the
// hidden 14, "Старый сок". Repeating the same text goes on from the last match in the order of the
// list.
TEST_F(WareSearchTest, FindNextFollowsTheListsOrder)
{
    struct Case {
        const char* name;
        TCatalogSearchOptions options;
        std::vector<std::int32_t> order;  // the wares found by successive Enters
        const char* first;                // the first match, the hidden one included
    };
    // Sorted by name the matches run 9, 12, 5, 14; by descending code 14, 12, 9, 5. In the second
    // case the very first Enter thus meets the hidden ware, and nothing is located.
    const Case cases[] = {
        {"by code", {false, "CODE", true}, {5, 9, 12}, "Сок яблочный"},
        {"by code descending", {false, "CODE", false}, {12, 9, 5}, "Старый сок"},
        {"by name", {false, "NAME", true}, {9, 12, 5}, "Сок вишнёвый"},
    };
    for (const Case& c : cases) {
        TCatalogSearch search(*storage);
        located.clear();
        // The hidden 14 is found silently where the order reaches it; the
        // Enter after the last match fails.
        std::optional<std::string> end;
        // Four matches and one failing Enter make five calls. The limit of 8 ends the loop should
        // the search start over without reporting the end.
        for (int i = 0; i < 8 && !(end = search.Enter("СОК", c.options, port)); ++i) {
        }
        EXPECT_EQ(located, c.order) << c.name << ": each matching ware once, in the list's order";
        EXPECT_EQ(end.value_or(""), TCatalogSearch::kNoSuchWare) << c.name;
        located.clear();
        // The failed Enter has reset the search, so it begins at the top again, and the lower case
        // text counts as the same search.
        EXPECT_EQ(search.Enter("сок", c.options, port).value_or(""), "") << c.name;
        // For descending codes this is the hidden 14: the last found name is kept even when the
        // window could not show the ware.
        EXPECT_EQ(search.LastFoundName(), c.first) << c.name << ": from the first one again";
    }
}

// The first flag of the options turns the identifier search on. Without it the text is taken for a
// name and fails, although ware 12 has the identifier.
TEST_F(WareSearchTest, TheExternalIdentifierWhenBothOptionsAreOn)
{
    TCatalogSearch search(*storage);
    EXPECT_EQ(search.Enter("AB-12", {}, port).value_or(""), TCatalogSearch::kNoSuchWare);
    located.clear();
    EXPECT_EQ(search.Enter("ab-12", {true, "CODE", true}, port).value_or(""), "");
    EXPECT_EQ(located, (std::vector<std::int32_t>{12}));
    EXPECT_EQ(search.LastFoundName(), "Сок томатный");
    // Unlike a hit by code or barcode, this one leaves the focus where it is.
    EXPECT_FALSE(search.FocusGrid());
}

// Runs the built queries instead of comparing their text, so the placeholders, the parameters and
// the column names are tried on the real tables.
TEST_F(WareSearchTest, TheCrossGroupListOnTheDatabase)
{
    struct Case {
        const char* text;
        TWareActivity activity;
        const char* order;
        std::vector<std::int32_t> codes;
    };
    // Digits: the ware of that code and the wares whose whole name is the digits.
    const Case cases[] = {
        {"123", TWareActivity::ShowAll, "CODE", {123}},
        {"12", TWareActivity::ShowAll, "CODE", {12, 124}},
        {"сок", TWareActivity::OnlyActive, "CODE desc", {12, 9, 5}},
        {"сок", TWareActivity::ShowAll, "CODE", {5, 9, 12, 14}},
        {"сок", TWareActivity::OnlyInactive, "", {14}},
    };
    // Gives the digits 12 two matches: ware 12 by its code and ware 124 by its name. Ware 123 fits
    // in both ways at once and is still listed once. Names that merely contain the digits do not
    // count.
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (124, '12', 3)");
    for (const Case& c : cases) {
        const TWareListQuery q = CrossGroupListQuery(c.text, c.activity, false, c.order);
        std::vector<std::int32_t> codes;
        // The query selects NAME, CODE, GROUPCODE and the disabled flag, so index 1 is the code. A
        // change in the column order would break this line.
        for (const auto& r : storage->OpenRecordSet(q.sql, q.params).Rows)
            codes.push_back(rtl::VarToInt(r[1]));
        EXPECT_EQ(codes, c.codes) << c.text << " " << c.order;
    }
}

TEST(CatalogSearchLogic, TheIncrementalSearchAndTheCrossGroupList)
{
    // The order matters: "МАС" fits the beginning of both "Масло" and "маска", and the earlier
    // row, 3, is returned.
    const std::vector<TSearchListRow> rows{{3, "Масло"}, {12, "Вода"}, {40, "12 вольт лампа"}, {7, "маска"}};
    EXPECT_EQ(IncrementalMatch("МАС", rows), 3);
    // All names are tried before any code, so the lamp, 40, wins over ware 12 although 12 stands
    // earlier in the list.
    EXPECT_EQ(IncrementalMatch("12", rows), 40) << "a name that begins with the digits comes first";
    EXPECT_EQ(IncrementalMatch("7", rows), 7) << "else the code";
    EXPECT_EQ(IncrementalMatch("Щ", rows), std::nullopt);
    EXPECT_EQ(IncrementalMatch("", rows), std::nullopt);

    const TWareListQuery digits = CrossGroupListQuery(" 123 ", TWareActivity::OnlyActive, false, "");
    // Two placeholders need two parameters, the number first and the text second. A missing
    // disabled flag counts as active, hence the IS NULL part.
    EXPECT_EQ(digits.sql, "SELECT NAME, CODE, GROUPCODE, Is_Disabled FROM wares WHERE (Code = ? OR UPPER(Name) = ?) AND "
                          "(Is_Disabled = 0 OR Is_Disabled IS NULL)");
    EXPECT_EQ(rtl::VarToInt(digits.params.at(0)), 123);
    // The third argument limits the list to wares that occur in Wares_Bundling. The search text is
    // put in upper case and between percent signs as a parameter, and the order is written anew,
    // "desc" becoming "DESC".
    const TWareListQuery name = CrossGroupListQuery("сок'; drop", TWareActivity::ShowAll, true, "NAME desc");
    EXPECT_EQ(name.sql, "SELECT NAME, CODE, GROUPCODE, Is_Disabled FROM wares WHERE UPPER(Name) LIKE ? AND Code IN "
                        "(SELECT Ware_Code FROM Wares_Bundling) ORDER BY NAME DESC");
    EXPECT_EQ(rtl::VarToStr(name.params.at(0)), "%СОК'; DROP%") << "the text is a bound value";
    // Digits too large for a 32-bit code give an error in place of a query, so a caller has to
    // look at the error before running the text.
    EXPECT_TRUE(CrossGroupListQuery("99999999999", TWareActivity::ShowAll, false, "").error.has_value());
    // A blank text gives an empty statement, which means that there is nothing to list.
    EXPECT_TRUE(CrossGroupListQuery(" ", TWareActivity::ShowAll, false, "").sql.empty());
    EXPECT_EQ(CrossGroupListQuery("a", TWareActivity::ShowAll, false, "x; drop table").sql.find("drop"),
              std::string::npos)
        << "only a sortable column reaches the order";

    // Passed by reference and turned over by a click on a sortable column: true becomes false and
    // gives "NAME desc", the next click leads back to "NAME". Going from NAME to CODE also turns
    // it, so the new column starts descending.
    bool asc = true;
    EXPECT_EQ(CrossGroupTitleClick("NAME", "", asc), "NAME desc");
    EXPECT_FALSE(asc);
    EXPECT_EQ(CrossGroupTitleClick("NAME", "NAME desc", asc), "NAME");
    EXPECT_TRUE(asc);
    EXPECT_EQ(CrossGroupTitleClick("CODE", "NAME", asc), "CODE desc");
    // GROUPCODE cannot be sorted by, so the click leaves the order as it was.
    EXPECT_EQ(CrossGroupTitleClick("GROUPCODE", "CODE desc", asc), "CODE desc");
}

// Pins down which condition wins when several hold at once.
TEST(CatalogSearchLogic, TheStepsOfABarcodeLocation)
{
    using S = TBarcodeLocateStep;
    struct Case {
        TBarcodeLocateInput in;
        S step;
    };
    // The inputs are filled by position, the second being the ware code or -1 for none. Several
    // candidates lead to Choose even though a code is present. A found ware stays Found with the
    // fourth and fifth flags set, while without a ware either of these alone makes the step
    // Silent, the fourth even against the sixth, which would otherwise offer a new ware.
    const Case cases[] = {
        {{false, -1, false, false, false, false}, S::Unknown}, {{true, 5, true, false, false, false}, S::Choose},
        {{true, 5, false, true, true, false}, S::Found},        {{true, -1, false, false, false, false}, S::NotFound},
        {{true, -1, false, false, false, true}, S::NewWare},    {{true, -1, false, true, false, true}, S::Silent},
        {{true, -1, false, false, true, false}, S::Silent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarcodeLocateStep(c.in), c.step);
}

}  // namespace
}  // namespace warehouse
