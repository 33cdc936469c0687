// The event filter dialog's logic, its stored form and expression, and the
// view password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/checksums/md5.h"
#include "data/events/record_types.h"
#include "platform/os/tests/test_folder.h"
#include "station/evview/event_filter.h"

namespace station::ev {
namespace {

// Runs the event filter through its three forms (the stored text, the dialog's controls and the
// query condition), then tests the file that holds the view password. Most tests walk a table of
// cases, each with its own filter or bed, so no case inherits state from the one before. In the
// dialog tests a plain string stands in for the settings: Ok writes it and Show reads it back. In
// the password tests the file is the shared state, and it has to be in place before Check is
// called.
TEST(EventFilterText, EveryObjectEntryAndTypeChoice)
{
    struct Case {
        std::set<int> types;
        int entry;
        std::set<std::int32_t> numbers;
        const char* expected;
    };
    // Entry n from 1 to 4 covers the 65536 object values starting at (n - 1) * 65536, and a number
    // is added to that base: entry 3 with 92 gives 131072 + 92 = 131164. Entries 5 to 8 are the
    // single value (n - 1) * 65536. One number is written with "=", several with "in" in ascending
    // order, while types use "in" even for one. Brackets and AND appear only when both parts are
    // present.
    const Case cases[] = {
        {{}, 0, {}, ""},
        {{}, 1, {}, "ObjType >= 0 and ObjType <= 65535"},
        {{}, 2, {}, "ObjType >= 65536 and ObjType <= 131071"},
        {{}, 3, {}, "ObjType >= 131072 and ObjType <= 196607"},
        {{}, 4, {}, "ObjType >= 196608 and ObjType <= 262143"},
        {{}, 5, {}, "ObjType = 262144"},
        {{}, 6, {}, "ObjType = 327680"},
        {{}, 7, {}, "ObjType = 393216"},
        {{}, 8, {}, "ObjType = 458752"},
        {{}, 1, {3}, "ObjType = 3"},
        {{}, 2, {2}, "ObjType = 65538"},
        {{}, 3, {95, 92}, "ObjType in (131164, 131167)"},
        {{}, 4, {7, 1, 4}, "ObjType in (196609, 196612, 196615)"},
        // Entries above 4 take no numbers.
        {{}, 5, {3}, "ObjType = 262144"},
        {{1}, 0, {}, "RecType in (1)"},
        {{18, 1, 17}, 0, {}, "RecType in (1, 17, 18)"},
        {{1, 8}, 1, {2}, "(RecType in (1, 8)) AND (ObjType = 2)"},
        {{43}, 6, {}, "(RecType in (43)) AND (ObjType = 327680)"},
    };
    for (const Case& c : cases) {
        TStoredEventFilter f;
        f.types = c.types;
        f.entry = c.entry;
        f.numbers = c.numbers;
        EXPECT_EQ(EventFilterText(f), c.expected) << FormatEventFilter(f);
    }
}

TEST(EventFilterStored, RoundTripAndMalformedText)
{
    struct Case {
        const char* text;
        std::set<int> types;
        int entry;
        std::set<std::int32_t> numbers;
        const char* written;  // the text the filter stores back
    };
    // The text is types;entry;numbers. Values are judged one by one, so a bad one drops out and
    // its neighbours stay: "-1,70000,4" keeps 4. Types outside 1 to 121 and an entry above 8 are
    // dropped the same way, and lists are written back sorted.
    const Case cases[] = {
        {"", {}, 0, {}, ";0;"},
        {";0;", {}, 0, {}, ";0;"},
        {"1,17,8;2;3,1", {1, 8, 17}, 2, {1, 3}, "1,8,17;2;1,3"},
        {";4;12", {}, 4, {12}, ";4;12"},
        {"5;7;", {5}, 7, {}, "5;7;"},
        // Numbers are kept only for entries 1 to 4.
        {";6;1,2", {}, 6, {}, ";6;"},
        // Parts that do not read are left empty.
        {"x,1;y;z", {1}, 0, {}, "1;0;"},
        {"0,122,-3,500;9;", {}, 0, {}, ";0;"},
        {";1;-1,70000,4", {}, 1, {4}, ";1;4"},
        {"1;3", {1}, 3, {}, "1;3;"},
        {";;;;", {}, 0, {}, ";0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TStoredEventFilter f = ParseEventFilter(c.text);
        EXPECT_EQ(f.types, c.types);
        EXPECT_EQ(f.entry, c.entry);
        EXPECT_EQ(f.numbers, c.numbers);
        EXPECT_EQ(FormatEventFilter(f), c.written);
        // Filters are compared here, not texts, because writing normalises: "" comes back as
        // ";0;". What must hold is that the normalised text reads as the same filter.
        EXPECT_EQ(ParseEventFilter(FormatEventFilter(f)), f);
    }
}

// The dialog over a settings value held in a string.
struct TFilterBed {
    // Both callbacks capture this, so a copied bed would still read and write the string of the
    // bed it was copied from.
    TFilterBed() : logic([this] { return stored; }, [this](const std::string& s) { stored = s; }) {}
    // Rows are sorted by text, so a row's position says nothing about its record type and has to
    // be looked up by tag. A missing tag is recorded as a failure, but the test goes on with row
    // 0, the "<Все>" row.
    std::size_t IndexOf(int tag) const
    {
        for (std::size_t i = 0; i < logic.Items().size(); ++i)
            if (logic.Items()[i].tag == tag)
                return i;
        ADD_FAILURE() << "no item " << tag;
        return 0;
    }
    std::set<int> Ticked() const
    {
        std::set<int> t;
        for (const auto& i : logic.Items())
            if (i.checked)
                t.insert(i.tag);
        return t;
    }
    // Declared before logic so that it is constructed first and destroyed last; the callbacks
    // given to logic refer to it.
    std::string stored;
    TEventFilterLogic logic;
};

TEST(EventFilterDialog, CreatedWithEveryTypeSortedByText)
{
    TFilterBed bed;
    const auto& items = bed.logic.Items();
    // 121 record types plus the "<Все>" row. The check is fatal because the rows are indexed right
    // after it.
    ASSERT_EQ(items.size(), 122u);
    EXPECT_EQ(items[0].text, kAllItem);
    EXPECT_EQ(items[0].tag, kAllItemTag);
    // Starts at 2 because row 0 is "<Все>", which stays on top whatever its text; the first pair
    // compared is rows 1 and 2.
    for (std::size_t i = 2; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].text, items[i].text) << i;
    std::set<int> tags;
    for (std::size_t i = 1; i < items.size(); ++i) {
        tags.insert(items[i].tag);
        EXPECT_EQ(items[i].text, data::RecTypeDescr(items[i].tag));
    }
    // 121 different tags with 1 the smallest and 121 the largest leave no gap, so each type has
    // exactly one row.
    EXPECT_EQ(tags.size(), 121u);
    EXPECT_EQ(*tags.begin(), 1);
    EXPECT_EQ(*tags.rbegin(), 121);
    EXPECT_EQ(bed.Ticked(), (std::set<int>{kAllItemTag}));
    EXPECT_TRUE(bed.logic.AllTypes());
    EXPECT_EQ(bed.logic.Entry(), 0);
    EXPECT_EQ(bed.logic.FilterText(), "");
}

TEST(EventFilterDialog, Ticking)
{
    TFilterBed bed;
    // One type ticked: "<Все>" goes.
    bed.logic.SetChecked(bed.IndexOf(17), true);
    EXPECT_EQ(bed.Ticked(), (std::set<int>{17}));
    EXPECT_FALSE(bed.logic.AllTypes());
    bed.logic.SetChecked(bed.IndexOf(1), true);
    EXPECT_EQ(bed.Ticked(), (std::set<int>{1, 17}));
    EXPECT_EQ(bed.logic.FilterText(), "RecType in (1, 17)");
    // "<Все>" ticked again resets the list.
    bed.logic.SetChecked(0, true);
    EXPECT_EQ(bed.Ticked(), (std::set<int>{kAllItemTag}));
    EXPECT_TRUE(bed.logic.AllTypes());
    // The last type unticked: back to "<Все>".
    bed.logic.SetChecked(bed.IndexOf(5), true);
    bed.logic.SetChecked(bed.IndexOf(5), false);
    EXPECT_EQ(bed.Ticked(), (std::set<int>{kAllItemTag}));
    // Every type ticked collapses to "<Все>".
    for (int t = 1; t <= 121; ++t)
        bed.logic.SetChecked(bed.IndexOf(t), true);
    // The first tick clears "<Все>", the next ones add up, and the last completes the set, which
    // is then shown as "<Все>" alone with no condition.
    EXPECT_EQ(bed.Ticked(), (std::set<int>{kAllItemTag}));
    EXPECT_TRUE(bed.logic.AllTypes());
    EXPECT_EQ(bed.logic.FilterText(), "");
}

TEST(EventFilterDialog, SetFilterPutsTheQuickChoiceIntoTheControls)
{
    struct Case {
        int recType;
        std::int64_t object;
        int entry;
        const char* numbers;
        const char* text;
    };
    // The object's high word plus one is the entry and its low word the number: 0x10002 gives
    // entry 2 and number 2. A low word of 0xFFFF means no number, so the whole range is taken. -1
    // leaves that part unrestricted, and 0x90001, whose high word would lead past entry 8, ends as
    // entry 0 with an empty memo.
    const Case cases[] = {
        {-1, -1, 0, "", ""},
        {1, -1, 0, "", "RecType in (1)"},
        {-1, 3, 1, "3\n", "ObjType = 3"},
        {-1, 0x10002, 2, "2\n", "ObjType = 65538"},
        {-1, 0x1FFFF, 2, "", "ObjType >= 65536 and ObjType <= 131071"},
        {-1, 0x40000 | 0xFFFF, 5, "", "ObjType = 262144"},
        // The number goes into the (hidden) memo; entries above 4 ignore it.
        {-1, 0x40000, 5, "0\n", "ObjType = 262144"},
        // An account event chosen for entry 1 selects "Счет".
        {-1, 0x70005, 8, "5\n", "ObjType = 458752"},
        {8, 0x20000 + 92, 3, "92\n", "(RecType in (8)) AND (ObjType = 131164)"},
        {-1, 0x90001, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recType << " " << c.object);
        TFilterBed bed;
        // Starts from another type and entry, so anything SetFilter failed to replace would show
        // up in the results.
        bed.logic.SetChecked(bed.IndexOf(44), true);
        bed.logic.SelectEntry(6);
        bed.logic.SetFilter(c.recType, c.object);
        EXPECT_EQ(bed.logic.Entry(), c.entry);
        EXPECT_EQ(bed.logic.NumbersText(), c.numbers);
        EXPECT_EQ(bed.logic.FilterText(), c.text);
        EXPECT_EQ(bed.Ticked(), (std::set<int>{c.recType == -1 ? kAllItemTag : c.recType}));
        EXPECT_EQ(bed.stored, "") << "SetFilter stores nothing";
    }
}

TEST(EventFilterDialog, OkStoresAndShowReadsBack)
{
    TFilterBed bed;
    bed.logic.SetChecked(bed.IndexOf(43), true);
    bed.logic.SetChecked(bed.IndexOf(1), true);
    bed.logic.SelectEntry(1);
    // Blank lines, spaces around a number and a carriage return are all accepted, and the order
    // typed is lost: 4 then 2 is stored as "2,4".
    bed.logic.SetNumbersText(" 4 \n\n2\r\n");
    std::string error;
    ASSERT_TRUE(bed.logic.Ok(error));
    EXPECT_EQ(bed.stored, "1,43;1;2,4");

    // The second bed gets nothing but the stored string, so whatever its controls show has come
    // through Show.
    TFilterBed other;
    other.stored = bed.stored;
    other.logic.Show();
    EXPECT_EQ(other.Ticked(), (std::set<int>{1, 43}));
    EXPECT_FALSE(other.logic.AllTypes());
    EXPECT_EQ(other.logic.Entry(), 1);
    EXPECT_TRUE(other.logic.NumbersVisible());
    EXPECT_EQ(other.logic.NumbersText(), "2\n4\n");
    EXPECT_EQ(other.logic.FilterText(), "(RecType in (1, 43)) AND (ObjType in (2, 4))");

    // Numbers are not stored for an entry that takes none.
    other.logic.SelectEntry(7);
    EXPECT_FALSE(other.logic.NumbersVisible());
    // The memo still held 2 and 4 when entry 7 was selected; the stored text ends after "7;" all
    // the same.
    ASSERT_TRUE(other.logic.Ok(error));
    EXPECT_EQ(other.stored, "1,43;7;");
}

TEST(EventFilterDialog, BadNumberLinesKeepTheDialogOpen)
{
    // 65536 is one more than fits in the low word of an object value, and 99999999999 does not fit
    // in 32 bits either.
    const char* bad[] = {"x", "-1", "1.5", "3 4", "65536", "99999999999", "0x10"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        TFilterBed bed;
        bed.stored = "untouched";
        bed.logic.SelectEntry(2);
        // A good line comes first, so the message has to name the line that failed and not simply
        // the memo's first.
        bed.logic.SetNumbersText(std::string("1\n") + line + "\n");
        std::string error;
        EXPECT_FALSE(bed.logic.Ok(error));
        EXPECT_EQ(error, std::string(line) + kBadObjectNumber);
        EXPECT_EQ(bed.stored, "untouched");
    }
}

// ---- the view password ----

struct TPasswordBed {
    TPasswordBed(const std::string& name)
        : folder(os::testing::FreshTestFolder("viewpwd_" + name)), path(folder + "/" + kViewPasswordFile)
    {
    }
    // Binary mode keeps the line ends exactly as the case spells them. The temporary stream closes
    // at the end of the statement, so the text is in the file before Check reads it.
    void WriteFile(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    // The order matters: path is built from folder in the initialiser list, and members are
    // initialised in the order they are declared.
    std::string folder, path;
};

TEST(ViewPassword, Check)
{
    const std::string salted = TViewPassword::LineFor("0123456789ABCDEF", "секрет");
    struct Case {
        const char* name;
        bool file;
        std::string content;
        std::string typed;
        bool passes;
    };
    // The default counts only while there is no file; even an empty file replaces it. Only the
    // first line is read, with blanks around it dropped. With a colon, a non-empty hex salt must
    // precede it: the empty-salt line carries the right plain digest of the typed password and is
    // still refused.
    const Case cases[] = {
        {"default without the file", false, "", "12345", true},
        {"wrong default", false, "", "1234", false},
        {"empty file lets nobody in", true, "", "", false},
        {"empty file, default typed", true, "", "12345", false},
        {"salted", true, salted + "\r\n", "секрет", true},
        {"salted, wrong", true, salted + "\r\n", "секреТ", false},
        {"salted, default typed", true, salted, "12345", false},
        {"older unsalted digest", true, core::MD5HEX(std::string_view("abc")) + "\r\nrest", "abc", true},
        {"older digest in lower case", true, "900150983cd24fb0d6963f7d28e17f72", "abc", true},
        {"older digest, wrong", true, core::MD5HEX(std::string_view("abc")), "abd", false},
        {"salt of non-hex", true, "zz:" + core::MD5HEX(std::string_view("zzabc")), "abc", false},
        {"garbage", true, "not a digest", "not a digest", false},
        {"an empty salt", true, ":" + core::MD5HEX(std::string_view("abc")), "abc", false},
        {"a digest cut short", true, salted.substr(0, salted.size() - 1), "секрет", false},
        {"a second colon", true, "01:" + salted, "секрет", false},
        {"blanks around the line", true, "  " + salted + " \t\r\n", "секрет", true},
        {"the password on the second line", true, "\r\n" + salted, "секрет", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers to an element of cases, so the pointer difference is the case's index and gives
        // each case a folder of its own.
        TPasswordBed bed(std::to_string(&c - cases));
        if (c.file)
            bed.WriteFile(c.content);
        EXPECT_EQ(TViewPassword(bed.path, "12345").Check(c.typed), c.passes);
    }
}

TEST(ViewPassword, ChangeStoresASaltedDigestAndEmptyResets)
{
    TPasswordBed bed("change");
    TViewPassword pwd(bed.path, "54321");
    EXPECT_EQ(pwd.Change("новый"), kPasswordSaved);
    std::string line;
    std::getline(std::ifstream(bed.path), line);
    EXPECT_EQ(line.find("новый"), std::string::npos);
    // getline removes only the line feed, so the carriage return is counted: 16 + 1 + 32 + 1 = 50.
    EXPECT_EQ(line.size(), 16u + 1 + 32 + 1) << line;  // salt:digest CR
    EXPECT_TRUE(pwd.Check("новый"));
    EXPECT_FALSE(pwd.Check("54321"));

    // Two stores of one password differ by their salt.
    EXPECT_EQ(pwd.Change("новый", [] { return std::string("00000000000000AA"); }), kPasswordSaved);
    std::string second;
    std::getline(std::ifstream(bed.path), second);
    EXPECT_NE(second, line);
    EXPECT_TRUE(pwd.Check("новый"));

    // An empty password removes the file instead of storing a digest of nothing, which brings back
    // the default given to the constructor.
    EXPECT_EQ(pwd.Change(""), kPasswordReset);
    EXPECT_FALSE(std::filesystem::exists(bed.path));
    EXPECT_TRUE(pwd.Check("54321"));
    EXPECT_FALSE(pwd.Check("новый"));
}

}  // namespace
}  // namespace station::ev
