// The components and analogs pages of the ware card on a trade database:
// the component tree check (a cycle other wares store ends the walk), the
// refusals, the writes and events of "OK" in their order, and the analog
// groups joined, left and numbered.
#include <gtest/gtest.h>

#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ware_sets.h"

namespace warehouse {
namespace {

// Works on sets nested in one another, on top of the wares of the base fixture. Tests that need
// analog groups or properties add them by SQL before they open a card, since the card has to load
// them.
class WareSetsTest : public testing::WareCardTest {
protected:
    void SetUp() override
    {
        // The base setup has to come first: wares 5 and 6 are not inserted here, yet the price
        // update and the bundle rows below refer to them.
        WareCardTest::SetUp();
        for (const char* sql : {
                 // 20 a set of ware 5; 21 a set of ware 6; 23 a set holding 20;
                 // 30 and 31 hold each other (a cycle the card never made).
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, "
                 "AvgSelfPrice) VALUES (20, 'Набор', 3, 1, 1, 2, 1, 0, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, "
                 "AvgSelfPrice) VALUES (21, 'Набор воды', 3, 1, 1, 2, 1, 0, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (23, 'Большой набор', 3, 1, 1, 2, 1, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (30, 'Круг А', 3, 1, 1, 2, 1, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (31, 'Круг Б', 3, 1, 1, 2, 1, 0)",
                 "UPDATE Wares SET AvgSelfPrice = 2.5 WHERE Code = 6",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (20, 5, 2)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (21, 6, 1)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (23, 20, 1)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (30, 31, 1)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (31, 30, 1)",
             })
            Exec(*db, sql);
    }
    // Turns a refusal into its text and an acceptance into an empty string, so comparing with ""
    // means "accepted".
    std::string Stop(const std::optional<TWareCardStop>& stop) { return stop ? stop->Text : ""; }
    // Reads the group stored in the database, not the one in the card. A null gives -1, so a ware
    // without a group looks the same whether null or -1 is stored.
    int Group(int code)
    {
        const rtl::Variant v = Value("SELECT AnalogGroupCode FROM Wares WHERE Code = " + std::to_string(code));
        return v.IsNull() ? -1 : rtl::VarToInt(v);
    }
};

// Adding a component walks down from the candidate and refuses it if the walk meets the set being
// edited. For 23 it goes 23, 20 and stops there; for 21 it finds only 6. For 30 it goes 31 and
// back to 30 without meeting 20, so it must end by itself and accept.
TEST_F(WareSetsTest, TheComponentTreeCheck)
{
    struct Case {
        const char* name;
        std::int32_t candidate;
        std::string stop;
    } cases[] = {
        {"the set itself", 20, "Товар не может входить сам в себя"},
        {"a set that holds this set", 23, "Товар не может входить сам в себя"},
        {"a set that holds other wares only", 21, ""},
        {"a stored component", 5, "В комплекте уже есть товар с таким кодом"},
        {"a ware inside a stored cycle of other sets", 30, ""},
        {"a plain ware", 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own card, because an accepted candidate stays in the list and would
        // change the counts of the next case.
        auto card = Card(20);
        TWareSets sets(*card, *storage);
        EXPECT_EQ(Stop(sets.AddComponent(c.candidate)), c.stop);
        // Set 20 starts with one stored component, ware 5. An accepted candidate makes two, and a
        // refusal must leave the list as it was.
        EXPECT_EQ(card->Components().size(), c.stop.empty() ? 2u : 1u);
        if (c.stop.empty()) {
            EXPECT_EQ(card->Components().back().WareCode, c.candidate);
            EXPECT_EQ(card->Components().back().Quantity, 1.0);
            EXPECT_EQ(card->Components().back().State, TWareComponent::Added);
        }
    }
    auto card = Card(20);
    TWareSets sets(*card, *storage);
    // True means the second ware was not found below the first, so the pair is allowed. 31 lies
    // directly under 30, hence false.
    EXPECT_TRUE(sets.CheckBundling(30, 20));
    EXPECT_FALSE(sets.CheckBundling(30, 31));
    EXPECT_EQ(TWareSets::ComponentPickerKind(wkSet), 12);
    EXPECT_EQ(TWareSets::ComponentPickerKind(wkPromoSet), 13);
    EXPECT_EQ(TWareSets::ComponentPickerKind(wkDish), 6);
}

// What the product selector ticked joins the list as rows without a
// quantity; a ware listed already (a group ticked whole brings its wares
// again) is left out, and a set holding this set is refused by name, so
// the set never holds itself whatever the selector offered.
TEST_F(WareSetsTest, TheProductSelectorsWaresJoinTheListOnce)
{
    auto card = Card(20);
    TWareSets sets(*card, *storage);
    // The list is taken item by item: 6 is added, 5 is stored already, the second 6 repeats the
    // first, 23 is refused because it holds 20, and 21 is still added after that refusal.
    const auto stop = sets.AddSelected({{6, "Вода"}, {5, "Сок"}, {6, "Вода"}, {23, "Большой набор"}, {21, "Набор воды"}});
    EXPECT_EQ(Stop(stop), "Товар не может входить сам в себя:\nБольшой набор");
    std::vector<std::int32_t> codes;
    for (const TWareComponent& c : card->Components())
        codes.push_back(c.WareCode);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{5, 6, 21})) << "the stored 5, then each new ware once";
    // Row 0 is the stored component with its own quantity, so the check starts with the first
    // added row.
    for (std::size_t i = 1; i < card->Components().size(); ++i) {
        EXPECT_EQ(card->Components()[i].State, TWareComponent::Added);
        EXPECT_FALSE(card->Components()[i].Quantity.has_value()) << "the quantity is the user's to type";
    }
    // Saved before a quantity is typed, the card asks for it.
    EXPECT_EQ(SaveText(*card).rfind("Для комплектующего ", 0), 0u) << SaveText(*card);
    ASSERT_EQ(Stop(sets.PostComponent(1, 6, 2.0)), "");
    ASSERT_EQ(Stop(sets.PostComponent(2, 21, 1.0)), "");
    ASSERT_EQ(SaveText(*card), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares_Bundling WHERE Service_Code = 20"), 3);
    // Count returns the single number the query selects, here the amount itself and not a number
    // of rows.
    EXPECT_EQ(Count("SELECT Amount FROM Wares_Bundling WHERE Service_Code = 20 AND Ware_Code = 6"), 2);
}

// The set's cost is the sum of quantity times average cost price over its components, and it must
// follow each edit of the list.
TEST_F(WareSetsTest, TheCostOfASetFollowsItsComponents)
{
    auto card = Card(20);
    TWareSets sets(*card, *storage);
    // Two of ware 5 at 40.
    EXPECT_DOUBLE_EQ(sets.ApplyComponentsCost(), 80);
    ASSERT_EQ(Stop(sets.AddComponent(6)), "");
    // AddComponent recalculates the cost by itself: 80 plus one of ware 6 at 2.5 gives 82.5.
    EXPECT_DOUBLE_EQ(card->Record().AvgSelfPrice, 82.5);
    // Editing a row could bring in the set's own code by another way than adding, so PostComponent
    // refuses it too, with a wording of its own.
    EXPECT_EQ(Stop(sets.PostComponent(1, 20, 1.0)), "Комплект не может входить сам в себя");
    ASSERT_EQ(Stop(sets.PostComponent(1, 6, 4.0)), "");
    // Four of ware 6 now count 10 instead of 2.5, and 80 + 10 = 90.
    EXPECT_DOUBLE_EQ(card->Record().AvgSelfPrice, 90);
}

TEST_F(WareSetsTest, AChangedQuantityIsRemovedThenAdded)
{
    auto card = Card(20);
    TWareSets sets(*card, *storage);
    ASSERT_EQ(Stop(sets.PostComponent(0, 5, 3.0)), "");
    EXPECT_EQ(card->Components()[0].State, TWareComponent::Changed);
    ASSERT_EQ(SaveText(*card), "");
    // A stored component with a new quantity is logged as a removal (100) followed by an addition
    // (99). In the opposite order a reader replaying the events would end up without the
    // component.
    EXPECT_EQ(log.Types(), (std::vector<int>{100, 99}));
    EXPECT_EQ(Count("SELECT Amount FROM Wares_Bundling WHERE Service_Code = 20 AND Ware_Code = 5"), 3);
}

TEST_F(WareSetsTest, ASetMadeAPlainWareLosesItsComponents)
{
    // Inserted before the card is opened, so the card loads two components and the save has two to
    // remove.
    Exec(*db, "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (20, 6, 1)");
    auto card = Card(20);
    card->Record().WareType = wkGoods;
    ASSERT_EQ(SaveText(*card), "");
    // The change of the ware itself comes first, then one removal for each of the two components.
    EXPECT_EQ(log.Types(), (std::vector<int>{56, 100, 100}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares_Bundling WHERE Service_Code = 20"), 0);
}

// Two groups meet here: wares 5 and 41 in group 2, wares 6 and 40 in group 4. Adding 6 to the card
// of 5 must bring 40 along, or 40 would stay behind in group 4 without its analog.
TEST_F(WareSetsTest, AnAnalogWithAGroupBringsTheWholeGroup)
{
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, "
              "AnalogGroupCode, ExtIdentifier) VALUES (40, 'Вода газ.', 3, 1, 0, 0, 1, 0, 4, 'E40')");
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, "
              "AnalogGroupCode) VALUES (41, 'Сок вишнёвый', 3, 1, 0, 0, 1, 0, 2)");
    Exec(*db, "UPDATE Wares SET AnalogGroupCode = 4 WHERE Code = 6");
    Exec(*db, "UPDATE Wares SET AnalogGroupCode = 2 WHERE Code = 5");
    auto card = Card(5);
    TWareSets sets(*card, *storage);
    sets.ReloadAnalogs();
    // The list holds the other members of the card's group, never the card's own ware, so only 41
    // is there.
    ASSERT_EQ(sets.Analogs().size(), 1u);
    EXPECT_EQ(sets.Analogs()[0].WareCode, 41);
    EXPECT_EQ(Stop(sets.AddAnalog(5)), "Товар не может быть аналогом самого себя");
    EXPECT_EQ(Stop(sets.AddAnalog(41)), "Товар с таким кодом уже добавлен в список аналогов");
    ASSERT_EQ(Stop(sets.AddAnalog(6)), "");
    std::vector<std::int32_t> codes;
    for (const TAnalogRow& a : sets.Analogs())
        codes.push_back(a.WareCode);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{41, 6, 40}));
    EXPECT_EQ(sets.Analogs()[2].ExtIdentifier, "E40");
    // The card already has a group and keeps it; the newcomers move from 4 to 2.
    EXPECT_EQ(card->Record().AnalogGroupCode, 2);
    ASSERT_EQ(SaveText(*card), "");
    for (int code : {5, 6, 40, 41})
        EXPECT_EQ(Group(code), 2) << code;
    // One ware change for each analog, none for the card's own ware (its
    // group travels in its description).
    EXPECT_EQ(log.Types(), (std::vector<int>{56, 56, 56}));
    std::vector<std::int32_t> announced;
    for (const auto& w : log.WareChanges()) {
        announced.push_back(w.wc);
        EXPECT_EQ(w.agc, 2);
    }
    // Ware 41 is announced too, although its group was 2 before the save. The events follow the
    // order of the list.
    EXPECT_EQ(announced, (std::vector<std::int32_t>{41, 6, 40}));
}

TEST_F(WareSetsTest, RemovingTheLastAnalogLeavesTheOthersAlone)
{
    Exec(*db, "UPDATE Wares SET AnalogGroupCode = 4 WHERE Code IN (5, 6)");
    auto card = Card(5);
    TWareSets sets(*card, *storage);
    sets.ReloadAnalogs();
    ASSERT_EQ(sets.Analogs().size(), 1u);
    sets.RemoveAnalog(6);
    // Removing the only analog takes the card's ware out of the group instead of changing ware 6.
    // The group is left in the database only on saving, and ware 6 keeps its 4.
    EXPECT_EQ(card->Record().AnalogGroupCode, -1);
    ASSERT_EQ(SaveText(*card), "");
    EXPECT_EQ(Group(6), 4);
    EXPECT_EQ(Group(5), -1);
    EXPECT_TRUE(log.WareChanges().empty());
}

TEST_F(WareSetsTest, TwoWaresWithoutGroupsTakeTheNextGroup)
{
    // A stored group 7 makes the expected number definite: the next one is 7 + 1 = 8. Reusing 7
    // would make ware 21 an analog of both.
    Exec(*db, "UPDATE Wares SET AnalogGroupCode = 7 WHERE Code = 21");
    auto card = Card(5);
    TWareSets sets(*card, *storage);
    ASSERT_EQ(Stop(sets.AddAnalog(6)), "");
    EXPECT_EQ(card->Record().AnalogGroupCode, 8);
    ASSERT_EQ(SaveText(*card), "");
    EXPECT_EQ(Group(5), 8);
    EXPECT_EQ(Group(6), 8);
    EXPECT_EQ(Group(21), 7);
}

// Property 1 has a stored value and property 2 has none, so one save covers both a change and an
// addition.
TEST_F(WareSetsTest, PropertiesChangedAndAddedWriteTheirEventsInOrder)
{
    Exec(*db, "INSERT INTO Ware_Prop_Values (Code, Prop_Value) VALUES (100, 'красный')");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (5, 1, 100)");
    auto card = Card(5);
    // "Объём" sorts before "Цвет".
    card->Properties()[0].second = "1 л";    // added: 69
    card->Properties()[1].second = "синий";  // changed: 70, then 69
    // The values were written straight into the list, so the card has to be told that its
    // properties changed before it is saved.
    card->SetPropsModified();
    ASSERT_EQ(SaveText(*card), "");
    std::vector<std::string> events;
    for (const auto& r : log.Records()) {
        // Picks out the two kinds of property event and passes over other records, so the
        // comparison is about these events and their order.
        if (auto* added = dynamic_cast<data::TNewWarePropRec*>(r.get()))
            events.push_back("69 " + std::to_string(added->pc) + " " + added->value);
        else if (auto* gone = dynamic_cast<data::TWarePropDeletedRec*>(r.get()))
            events.push_back("70 " + std::to_string(gone->pc));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"69 2 1 л", "70 1", "69 1 синий"}));
    // The changed value replaces its row: one row for each property, not three.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 5"), 2);
}

}  // namespace
}  // namespace warehouse
