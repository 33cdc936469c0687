// The catalogue's group changes on a current trade database: the checks of
// a post with their texts, the office's group events, the entries of the
// hot key, the tax system, the sections and the extra charge, deletion in
// one transaction, moves that may not put a group under itself, the
// subgroup walk, the inherited marking type, the expiry-date control and
// the reports of the group menu.
#include "warehouse/catalog/group_ops.h"

#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {
namespace {

// Holds the group operations under test and counts the calls of their reset callback. Tests that
// loop over cases call SetUp again to get a new tree.
class GroupOpsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // 0 root; 3 "Напитки" (fixture) with 10 "Соки" under it and 11
        // "Нектары" under 10; 4 "Бытовое".
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, HotKeyOnSale) VALUES (4, 'Бытовое', 0, 'Б')",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, MarkTypeCode) VALUES (10, 'Соки', 3, 7)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (11, 'Нектары', 10)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (20, 'Нектар', 11, 1)",
             })
            Exec(*db, sql);
        // Rebuilt with each SetUp because it keeps a pointer to the storage just made. The
        // callback captures the fixture and only counts.
        ops = std::make_unique<TWareGroupOps>(TWareGroupOpsContext{storage.get(), &log, [this] { ++resets; }});
    }
    // Reads the row anew on each call. value() throws if the group is not there, which fails the
    // test.
    TWareGroupRecord Group(std::int32_t code) { return ops->Read(code).value(); }
    std::int32_t ParentOf(std::int32_t code)
    {
        // Count serves here to read a single integer: the parent's code, not a number of rows.
        return Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = " + std::to_string(code));
    }
    // Picks the group changes out of the log in their order and skips records of other types. They
    // are copied, so the result does not depend on the log's own objects.
    std::vector<data::TWareGroupChangeRec> GroupEvents()
    {
        std::vector<data::TWareGroupChangeRec> out;
        for (const auto& r : log.Records())
            if (auto* g = dynamic_cast<data::TWareGroupChangeRec*>(r.get()))
                out.push_back(*g);
        return out;
    }

    std::unique_ptr<TWareGroupOps> ops;
    // Not cleared by SetUp, so it adds up over repeated calls within one test.
    int resets = 0;
};

TEST_F(GroupOpsTest, APostIsCheckedInOrder)
{
    struct Case {
        const char* name;
        std::function<void(TWareGroupRecord&)> change;
        bool inserting;
        // The group whose stored row is loaded before the change. Its code goes into the captured
        // state, which is how a post can tell that the root was given code 9.
        std::int32_t startedOn;
        const char* refusal;  // "" stored
    };
    // When two fields are wrong the earlier check gives the text: the empty name wins over the
    // section of -1. Group 4 posts with its own key "Б" and is accepted, while the same key on
    // group 3 is refused with the name of its holder.
    const Case cases[] = {
        {"a negative code", [](TWareGroupRecord& g) { g.code = -2; }, true, 3, "Неправильный код группы"},
        {"the root recoded", [](TWareGroupRecord& g) { g.code = 9; }, false, 0, "Код этой группы менять нельзя"},
        {"a blank name", [](TWareGroupRecord& g) { g.name = "   "; }, false, 3, "Не введено наименование группы"},
        {"a negative cash section", [](TWareGroupRecord& g) { g.ecrSection = -1; }, false, 3,
         "Неправильный номер секии ККМ"},
        {"a negative cashless section", [](TWareGroupRecord& g) { g.cashlessEcrSection = -1; }, false, 3,
         "Неверный номер секции ККМ по безналу"},
        {"the hot key of another group", [](TWareGroupRecord& g) { g.hotKey = "Б"; }, false, 3,
         "Эта клавиша уже установлена для группы \"Бытовое\""},
        {"the name checked before the sections", [](TWareGroupRecord& g) { g.name = ""; g.ecrSection = -1; },
         false, 3, "Не введено наименование группы"},
        {"a group keeps its own hot key", [](TWareGroupRecord& g) { g.name = "Быт"; }, false, 4, ""},
        {"a blank hot key is stored as null", [](TWareGroupRecord& g) { g.hotKey = " "; }, false, 3, ""},
        {"the root renamed", [](TWareGroupRecord& g) { g.name = "Все товары"; }, false, 0, ""},
    };
    for (const Case& c : cases) {
        // Some cases are stored and change the tree, so each one starts from a new database.
        SetUp();
        TWareGroupRecord g = Group(c.startedOn);
        // Must be captured before the change is made, or the post would have nothing to compare
        // the new values with.
        const TGroupEditState before = CaptureGroupEdit(g);
        c.change(g);
        const auto stop = ops->Post(g, c.inserting, before);
        EXPECT_EQ(stop.value_or(""), c.refusal) << c.name;
        // Tests the first character: an empty refusal means that the post was stored and may have
        // logged an event.
        if (*c.refusal) {
            EXPECT_TRUE(log.stored.empty()) << c.name << ": a refused post tells the office nothing";
        }
        TearDown();
    }
    // The loop ends with a TearDown, and the runner will call one more; this gives it a fixture to
    // take down.
    SetUp();
}

TEST_F(GroupOpsTest, TheOfficeHearsOfNamesParentsAndTaxesNotOfHotKeys)
{
    TWareGroupRecord g = Group(3);
    // Posting an unchanged record succeeds, but it is not reported to the office.
    ASSERT_FALSE(ops->Post(g, false, CaptureGroupEdit(g)).has_value());
    EXPECT_FALSE(ops->LastPostLogged()) << "nothing changed";

    g.hotKey = "Н";
    g.ecrSection = 2;
    g.localExtra = 5;
    // g has been edited already, so the earlier state is read from the stored row.
    ASSERT_FALSE(ops->Post(g, false, CaptureGroupEdit(Group(3))).has_value());
    EXPECT_FALSE(ops->LastPostLogged()) << "the hot key, a section and the extra charge write no event";
    EXPECT_EQ(Value("SELECT HotKeyOnSale FROM WareGroups WHERE GroupCode = 3"), rtl::Variant("Н"));

    // Taken after the second post, so the comparison below covers only the name, payment, tax and
    // marking changes.
    const TGroupEditState before = CaptureGroupEdit(Group(3));
    g = Group(3);
    g.name = "Напитки и воды";
    g.allowSmartCardPayment = 1;
    g.taxSystem = 2;
    g.isMarkable = 0;
    g.markTypeCode = 9;
    ASSERT_FALSE(ops->Post(g, false, before).has_value());
    TWareGroupRecord added;
    // The largest code in the tree is 11, so the new group gets 12.
    added.code = ops->NextGroupCode();
    added.name = "Новая";
    added.parentCode = 3;
    // A new group has no earlier state, so an empty one is passed.
    ASSERT_FALSE(ops->Post(added, true, {}).has_value());

    const auto events = GroupEvents();
    // Four posts but two events: the first two posts changed nothing that the office is told
    // about.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].add);
    EXPECT_EQ(events[0].gc, 3);
    EXPECT_EQ(events[0].pgc, 0);
    EXPECT_EQ(events[0].gn, "Напитки и воды");
    // The flags travel in three states: null is 0, false is 1 and true is 2. Here a payment flag
    // of 1 gives 2, further down a marking flag of 0 gives 1, and the unset payment flag of the
    // new group gives 0.
    EXPECT_EQ(events[0].ascp, 2) << "smart card allowed: true";
    EXPECT_EQ(events[0].reserved1, 2) << "the tax system";
    EXPECT_EQ(events[0].reservedByte, 1) << "marking flag 0: false";
    EXPECT_EQ(events[0].reserved2, 9) << "the marking type";
    EXPECT_TRUE(events[1].add);
    EXPECT_EQ(events[1].gc, 12) << "the largest code plus 1";
    EXPECT_EQ(events[1].pgc, 3);
    EXPECT_EQ(events[1].ascp, 0) << "a null flag";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE GroupCode = 12 AND ParentGroupCode = 3"), 1);
}

// The additional register and the pricing ban are stored with the group
// and, alone, tell the office nothing; a group made anew starts with
// neither. The agent attributes are read, never written back.
TEST_F(GroupOpsTest, TheRegisterAndPricingFlagsAreStoredWithoutAnEvent)
{
    // Set by SQL because a post does not write this column.
    Exec(*db, "UPDATE WareGroups SET AgentAttribute = 5 WHERE GroupCode = 3");
    TWareGroupRecord g = Group(3);
    EXPECT_EQ(g.anotherEcr, 0);
    EXPECT_EQ(g.agentAttribute, 5);
    g.anotherEcr = 1;
    g.notAutoChangePrice = 1;
    // Changed on purpose: the column must still read 5 after the post, not 0.
    g.agentAttribute = 0;
    ASSERT_FALSE(ops->Post(g, false, CaptureGroupEdit(Group(3))).has_value());
    EXPECT_FALSE(ops->LastPostLogged());
    EXPECT_EQ(Count("SELECT AnotherEcr FROM WareGroups WHERE GroupCode = 3"), 1);
    EXPECT_EQ(Count("SELECT NotAutoChangePrice FROM WareGroups WHERE GroupCode = 3"), 1);
    EXPECT_EQ(Count("SELECT AgentAttribute FROM WareGroups WHERE GroupCode = 3"), 5) << "not the catalogue's to write";
    TWareGroupRecord added;
    added.code = ops->NextGroupCode();
    added.name = "Новая";
    ASSERT_FALSE(ops->Post(added, true, {}).has_value());
    const TWareGroupRecord stored = Group(added.code);
    // A register flag that was not given reads as 0, while the pricing flag and the agent
    // attributes read as unset.
    EXPECT_EQ(stored.anotherEcr, 0);
    EXPECT_FALSE(stored.notAutoChangePrice.has_value());
    EXPECT_FALSE(stored.agentAttribute.has_value());
}

// For a marking type, valid with no value means that the field was left blank; invalid with no
// value means that the text was refused. Callers have to look at valid first.
TEST(GroupEntries, AgentAttributesAndMarkingTypes)
{
    EXPECT_EQ(AgentAttributeNames(std::nullopt), "не указано");
    EXPECT_EQ(AgentAttributeNames(0), "Нет");
    // 5 is 4 + 1, two bits set, hence two names. Each name is followed by its own separator, so
    // the text ends with one.
    EXPECT_EQ(AgentAttributeNames(5), "Банковский платежный агент; Платежный агент; ");
    struct Case {
        const char* text;
        bool valid;
        std::optional<std::int32_t> value;
    } cases[] = {{"", true, std::nullopt}, {"  ", true, std::nullopt}, {"12", true, 12}, {" 3 ", true, 3},
                 {"-1", false, std::nullopt}, {"1.5", false, std::nullopt}, {"код", false, std::nullopt}};
    for (const Case& c : cases) {
        const TMarkTypeEntry e = ParseMarkTypeCode(c.text);
        EXPECT_EQ(e.valid, c.valid) << "'" << c.text << "'";
        EXPECT_EQ(e.value, c.value) << "'" << c.text << "'";
    }
}

TEST(GroupEntries, HotKeysAreTheCyrillicLetterOfTheKey)
{
    // A Latin letter or sign gives the Cyrillic letter on the same key of the Russian layout, in
    // upper case. Only the first character counts, so "qw" gives the letter of q, and a digit
    // gives an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"q", "Й"}, {"Q", "Й"}, {"f", "А"}, {"й", "Й"}, {"А", "А"}, {";", "Ж"}, {"", ""}, {"1", ""}, {"qw", "Й"},
    };
    for (const auto& [typed, key] : cases)
        EXPECT_EQ(HotKeyFromText(typed), key) << typed;
}

TEST(GroupEntries, TaxSystemsByNameOrIndex)
{
    struct Case {
        const char* text;
        bool valid;
        std::optional<std::int32_t> value;
    };
    // Text is trimmed and compared without regard to case. A name must be complete: "УСН" is
    // refused because it is only the beginning of two names. Blank text gives no value, but the
    // default's own caption gives 0.
    const Case cases[] = {
        {"", true, std::nullopt}, {"  ", true, std::nullopt}, {"3", true, 3},      {"усн доход", true, 2},
        {" ПСН ", true, 6},       {"<по умолчанию>", true, 0}, {"-1", false, {}}, {"УСН", false, {}},
    };
    for (const Case& c : cases) {
        const TTaxSystemEntry e = ParseTaxSystem(c.text);
        EXPECT_EQ(e.valid, c.valid) << c.text;
        // For a refused text the value is left open, so it is compared only when the entry is
        // valid.
        if (c.valid) {
            EXPECT_EQ(e.value, c.value) << c.text;
        }
    }
    // Zero and null show the same empty text, so the two can't be told apart from what is
    // displayed.
    EXPECT_EQ(TaxSystemText(0), "");
    EXPECT_EQ(TaxSystemText(std::nullopt), "");
    EXPECT_EQ(TaxSystemText(5), "ЕСН");
    // The names are listed in the order of their numbers, starting at 1: "УСН Доход" is second and
    // "ПСН" sixth, which agrees with the parsed values above.
    EXPECT_EQ(TaxSystemErrorText(),
              "Неправильное наименование системы налогообложения\nВведите пустую строку для использования системы "
              "по умолчанию или одну из следующий СНО:\n  ОСН\n  УСН Доход\n  УСН Доход-Расход\n  ЕНВД\n  ЕСН\n  ПСН");
}

TEST(GroupEntries, SectionsAndTheExtraCharge)
{
    struct SectionCase {
        const char* answer;
        std::optional<std::int32_t> current;
        bool changed;
        const char* error;
        std::optional<std::int32_t> value;
    };
    // An answer equal to the current section is no change, and value stays empty even though the
    // section is 3. Blank text clears the section. A refused answer also comes back as changed, so
    // error has to be checked before value is stored.
    const SectionCase sections[] = {
        {" 3 ", 3, false, "", std::nullopt},  {"4", 3, true, "", 4},
        {"", 3, true, "", std::nullopt},      {"0", std::nullopt, true, "Неправильный номер секции", std::nullopt},
        {"x", 1, true, "Неправильный номер секции", std::nullopt},
    };
    for (const SectionCase& c : sections) {
        const TSectionEntry e = ParseSectionAnswer(c.answer, c.current);
        EXPECT_EQ(e.changed, c.changed) << c.answer;
        EXPECT_EQ(e.error.value_or(""), c.error) << c.answer;
        EXPECT_EQ(e.value, c.value) << c.answer;
    }
    EXPECT_EQ(LocalExtraOffer(std::nullopt), "");
    // An amount too small to show in two decimals is offered as no extra charge.
    EXPECT_EQ(LocalExtraOffer(0.000001), "");
    // The offered text has a leading space, a decimal comma and two decimals.
    EXPECT_EQ(LocalExtraOffer(5.5), " 5,50");
    struct ExtraCase {
        const char* answer;
        std::optional<double> current;
        bool changed;
        const char* error;
        std::optional<double> value;
    };
    // The comparison is by number, not by text: "5,50" against 5.5 is no change. Both the comma
    // and the point are read as the decimal sign. A blank answer clears the charge, and a negative
    // one is refused.
    const ExtraCase extras[] = {
        {"5,50", 5.5, false, "", std::nullopt}, {"7.25", 5.5, true, "", 7.25}, {"7,25", std::nullopt, true, "", 7.25},
        {"", 5.5, true, "", std::nullopt},      {"-1", 0.0, true, "Указано недопустимое значение", std::nullopt},
        {"abc", 0.0, true, "Указано недопустимое значение", std::nullopt},
    };
    for (const ExtraCase& c : extras) {
        const TExtraEntry e = ParseLocalExtraAnswer(c.answer, c.current);
        EXPECT_EQ(e.changed, c.changed) << c.answer;
        EXPECT_EQ(e.error.value_or(""), c.error) << c.answer;
        EXPECT_EQ(e.value, c.value) << c.answer;
    }
}

TEST_F(GroupOpsTest, DeletingMovesWaresAndSubgroupsToTheRootInOneTransaction)
{
    // The root is refused with a text; a database failure, as below, comes out as an exception.
    EXPECT_EQ(ops->Delete(0).value_or(""), "Корневую группу удалить нельзя");

    // The failure hits the deletion of the group's row, so a move of the subgroup made before it
    // would show if it were not rolled back.
    failOn = "DELETE FROM WareGroups";
    EXPECT_THROW(ops->Delete(10), db::EDatabaseError);
    EXPECT_EQ(ParentOf(11), 10) << "the subgroup's move is undone with the failed deletion";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE GroupCode = 10"), 1);
    EXPECT_TRUE(log.stored.empty()) << "nothing happened, the office hears nothing";
    EXPECT_EQ(resets, 0);

    failOn.clear();
    ASSERT_FALSE(ops->Delete(3).has_value());
    // Only the direct subgroup changes its parent; group 11 stays under 10 and keeps its ware 20.
    EXPECT_EQ(ParentOf(10), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE GroupCode = 0 AND Code IN (5, 6, 7)"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 20 AND GroupCode = 11"), 1) << "deeper wares stay";
    // One event for the deleted group; the moved wares and the moved subgroup bring none.
    EXPECT_EQ(log.Types(), (std::vector<int>{59}));
    // Kept in a local so that the record behind rec lives until the checks are done.
    const auto records = log.Records();
    auto* rec = dynamic_cast<data::TDeleteItemRec*>(records.front().get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->it, 6);
    EXPECT_EQ(rec->ic, 3);
    EXPECT_EQ(resets, 1);
}

TEST_F(GroupOpsTest, AGroupIsNeverMovedUnderItself)
{
    struct Case {
        std::int32_t group, parent;
        const char* refusal;
        std::int32_t parentAfter;
    };
    // Group 11 lies under 3 by way of 10, so looking at the new parent's own parent is not enough;
    // the check has to climb the whole way up. The refused rows expect parent 0, the one that
    // group 3 had before.
    const Case cases[] = {
        {3, 3, TWareGroupOps::kMoveUnderItself, 0},
        {3, 10, TWareGroupOps::kMoveUnderItself, 0},
        {3, 11, TWareGroupOps::kMoveUnderItself, 0},
        {11, 4, "", 4},
        {10, 3, "", 3},  // the parent it has: nothing to do
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(ops->Move(c.group, c.parent).value_or(""), c.refusal) << c.group << " under " << c.parent;
        EXPECT_EQ(ParentOf(c.group), c.parentAfter) << c.group << " under " << c.parent;
        // An event is expected only for a real move. A parentAfter of 3 marks the row where
        // nothing changes, so an added case that really moves a group to 3 would need another
        // condition.
        EXPECT_EQ(GroupEvents().size(), *c.refusal || c.parentAfter == 3 ? 0u : 1u) << c.group;
        TearDown();
    }
    SetUp();
    EXPECT_EQ(GroupMovedText("Нектары", "Бытовое/"), "Группа \"Нектары\" перемещена в \"Бытовое/\"");
}

TEST_F(GroupOpsTest, SubgroupWalksReachEveryDepthAndEnd)
{
    Exec(*db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (12, 'Морсы', 3)");
    // Both children of 3 come first, then the child of 10. Going down each branch first would give
    // 10, 11, 12.
    EXPECT_EQ(ops->SubgroupCodes(3), (std::vector<std::int32_t>{10, 12, 11}));
    EXPECT_EQ(ops->SubgroupCodes(11), (std::vector<std::int32_t>{}));
    const std::vector<std::int32_t> all = ops->SubgroupCodes(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0) << "the root is its own parent, not its own subgroup";
    // The five are 3, 4, 10, 11 and 12.
    EXPECT_EQ(all.size(), 5u);

    // A loop stored before moves were checked: 10 -> 11 -> 10.
    Exec(*db, "UPDATE WareGroups SET ParentGroupCode = 11 WHERE GroupCode = 10");
    // The loop leads back to 10, but the group the walk started from is not listed as its own
    // subgroup.
    EXPECT_EQ(ops->SubgroupCodes(10), (std::vector<std::int32_t>{11}));
    EXPECT_EQ(ops->OwnOrInheritedMarkTypeCode(11, 10), 7);
    // Climbing from 11 goes to 10 and back to 11 without meeting group 4 or the root, so the walk
    // has to stop at a code it has already seen. The move is then allowed.
    EXPECT_EQ(ops->Move(4, 11).value_or(""), "") << "a walk up through the loop ends as well";
}

// The second argument is the group's parent, where the search goes on if the group has no type of
// its own.
TEST_F(GroupOpsTest, TheMarkingTypeIsInherited)
{
    EXPECT_EQ(ops->OwnOrInheritedMarkTypeCode(10, 3), 7) << "its own";
    EXPECT_EQ(ops->OwnOrInheritedMarkTypeCode(11, 10), 7) << "the parent's";
    Exec(*db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (13, 'Глубже', 11)");
    // Neither 13 nor 11 has a type, so the 7 comes from group 10, two levels up.
    EXPECT_EQ(ops->OwnOrInheritedMarkTypeCode(13, 11), 7) << "up the tree";
    EXPECT_EQ(ops->OwnOrInheritedMarkTypeCode(4, 0), 0) << "none";
}

TEST_F(GroupOpsTest, ExpiryControlFollowsTheBranch)
{
    // Declared before the operations because they hold a pointer to it. The reset callback is left
    // empty, so the calls below have to work without one.
    data::TWarehouseShopStorage warehouse(*db);
    TWareGroupOps direct(TWareGroupOpsContext{&warehouse, &log, {}});
    direct.ChangeExpiryDateControl(3, true);
    // The two counts together prove the exact branch: three groups are switched on in the table,
    // and the same three are 3, 10 and 11.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE ExpiryDateControl = 1"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE GroupCode IN (3, 10, 11) AND ExpiryDateControl = 1"), 3);
    direct.ChangeExpiryDateControl(10, false);
    // Switching off 10 takes 11 with it and leaves only group 3, the parent above, switched on.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE ExpiryDateControl = 1"), 1);
    // The flag chooses the section: true writes the cashless one, false the cash one, as the
    // values read back show. An empty value clears the section.
    direct.SetSection(4, true, 5);
    direct.SetSection(4, false, std::nullopt);
    direct.SetLocalExtra(4, 2.5);
    const TWareGroupRecord g = direct.Read(4).value();
    EXPECT_EQ(g.cashlessEcrSection, 5);
    EXPECT_EQ(g.ecrSection, std::nullopt);
    EXPECT_EQ(g.localExtra, 2.5);
    EXPECT_TRUE(log.stored.empty()) << "sections and extra charges are not the office's";
}

TEST(GroupReports, EachItemStartsItsReportForTheGroup)
{
    // Records each call as a line of text, with the group followed by the flags as digits, so one
    // string comparison checks the method and its arguments.
    struct TFake : IStockWindows {
        std::vector<std::string> calls;
        void Add(std::string s) { calls.push_back(std::move(s)); }
        void ShowInventoryReport(std::int32_t g, bool zero, int sort, bool totals) override
        {
            Add("inventory " + std::to_string(g) + " " + std::to_string(zero) + std::to_string(sort) +
                std::to_string(totals));
        }
        void ShowMinRemaindersReport(std::int32_t g, bool a, bool b, bool c, bool d, bool e) override
        {
            // The five flags are added up, so the expected 0 means that each of them is false.
            Add("min " + std::to_string(g) + " " + std::to_string(a + b + c + d + e));
        }
        void ShowBalanceSheet(std::int32_t g, bool retail, bool qty) override
        {
            Add("balance " + std::to_string(g) + " " + std::to_string(retail) + std::to_string(qty));
        }
        void ShowWareSales(std::int32_t g, bool one) override { Add("sales " + std::to_string(g) + " " + std::to_string(one)); }
        void ShowWaresRemByPeriod(std::int32_t g) override { Add("period " + std::to_string(g)); }
        void ShowPriceListReport(std::int32_t g) override { Add("price " + std::to_string(g)); }
        void ShowWareScalesPosReport(std::int32_t g) override { Add("scales " + std::to_string(g)); }
    };
    struct Case {
        TGroupReport report;
        bool byName;
        const char* call;
    };
    // For the remainders, byName changes the sort digit alone: "000" becomes "010". The four
    // balance reports share one window and differ in the retail and quantity flags: 11, 01, 10 and
    // 00.
    const Case cases[] = {
        {TGroupReport::Remainders, false, "inventory 8 000"},  {TGroupReport::Remainders, true, "inventory 8 010"},
        {TGroupReport::ScalesPositions, false, "scales 8"},   {TGroupReport::PriceList, false, "price 8"},
        {TGroupReport::MinRemainders, false, "min 8 0"},      {TGroupReport::BalanceSimple, false, "balance 8 11"},
        {TGroupReport::BalanceQuantities, false, "balance 8 01"}, {TGroupReport::BalanceRetail, false, "balance 8 10"},
        {TGroupReport::BalanceSelfCost, false, "balance 8 00"},   {TGroupReport::WareSales, false, "sales 8 0"},
        {TGroupReport::RemaindersByPeriod, false, "period 8"},
    };
    for (const Case& c : cases) {
        TFake fake;
        StartGroupReport(fake, c.report, 8, c.byName);
        // The whole list is compared, so a second call or a call of another report would fail the
        // case.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{c.call})) << GroupReportCaption(c.report);
    }
    // The interface can be created as it is, because its methods have bodies of their own; the
    // call must simply return.
    IStockWindows absent;
    StartGroupReport(absent, TGroupReport::WareSales, 8, false);  // the absent room shows nothing and stays quiet
}

}  // namespace
}  // namespace warehouse
