// The group attributes on a current trade database: what one "Установить"
// writes to the wares of a group and of its subgroups, the events that
// follow, the refusals, the use buttons, and a local store's descriptions
// to its main computer.
#include "warehouse/catalog/group_attrs.h"

#include <gtest/gtest.h>

#include "data/tradedocs/import/transfer_import.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The main computer's end: records each description; fails the one whose
// number (from 1) is failAt.
class TRecordingMainComputer final : public data::IWareSyncClient {
public:
    // The description is copied before the answer is decided, so a refused call is recorded too:
    // with failAt = 4 the list ends at four entries, the fourth being the refused one.
    data::TWareOpResult SyncWare(const data::TWareDesc& desc) override
    {
        sent.push_back(desc);
        data::TWareOpResult result;
        result.ok = true;
        // The push above has already happened, so the size is this call's number counted from 1. A
        // failAt of 0 can't match, which makes it the setting for no refusal.
        if (static_cast<int>(sent.size()) == failAt) {
            result.ok = false;
            result.errorText = "нет связи";
        }
        return result;
    }
    std::vector<data::TWareDesc> sent;
    int failAt = 0;
};

// The context in attrs is rebuilt by SetUp and read by Applied, so a test first adjusts attrs and
// then applies. The database, the storage and the log come from the base fixture.
class GroupAttrsTest : public testing::WareCardTest {
public:
    // One test also calls this by hand between its cases, so everything a case may have changed
    // has to be set up here afresh.
    void SetUp() override
    {
        WareCardTest::SetUp();
        // Plain inserts go past the catalogue's own checks, which is how the cycle of groups 21
        // and 22 can be stored at all.
        for (const char* sql : {
                 // 3 Напитки (wares 5, 6, 7) > 4 Соки (ware 40, alcohol) > 8 Нектары (ware 80); 9 is empty > 10 (ware 100).
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (4, 'Соки', 3)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (8, 'Нектары', 4)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (9, 'Пустая', 0)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (10, 'Под пустой', 9)",
                 // 21 and 22 are each other's parents: a stored cycle.
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (21, 'Круг А', 22)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (22, 'Круг Б', 21)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, "
                 "IsAlco, AlcoWareTypeCode, AlcoVolume) VALUES (40, 'Сидр', 4, 1, 0, 0, 1, 0, 1, 261, 0.5)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (80, 'Нектар', 8, 1, 0, 0, 1, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (100, 'Под пустой', 10, 1, 0, 0, 1, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (210, 'В круге', 22, 1, 0, 0, 1, 0)",
             })
            Exec(*db, sql);
        // Start from an empty context, so that a repeated SetUp drops earlier settings. Without a
        // MainComputer the values go straight into this database; the local store tests set one.
        attrs = {};
        // A borrowed pointer: the fixture owns the storage, and the pointer has to be taken again
        // after each base SetUp.
        attrs.Storage = storage.get();
        attrs.EventLog = &log;
        attrs.Rights.set(TGroupAttrs::kCreateRight);
        attrs.AllowAlcoWares = true;
    }
    // Builds a new TGroupAttrs for each call, so the current attrs count. An empty result means
    // success, otherwise it is the text of the refusal.
    std::string Applied(std::int32_t group, const TGroupAttrValues& v)
    {
        TGroupAttrs g(attrs, group);
        const auto stop = g.Apply(v);
        // Taken after a refusal as well, because the tests check which groups were finished before
        // the stop. It must be read here, while g still exists.
        done = g.GroupsDone();
        return stop ? stop->Text : "";
    }
    // The column name is pasted into the SQL, so pass literals only. The result stays a Variant so
    // that a test can tell null from zero.
    Variant Ware(const char* column, int code)
    {
        return Value(std::string("SELECT ") + column + " FROM Wares WHERE Code = " + std::to_string(code));
    }
    TGroupAttrContext attrs;
    std::vector<std::int32_t> done;
};

TEST_F(GroupAttrsTest, AMinimumRemainderAloneKeepsTheAlcoholDataAndWritesNoEvent)
{
    TGroupAttrValues v;
    v.MinRemainder = 2.5;
    ASSERT_EQ(Applied(4, v), "");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Ware("MinRemainder", 40)), 2.5);
    EXPECT_EQ(rtl::VarToInt(Ware("IsAlco", 40)), 1) << "the alcohol box was not touched";
    EXPECT_EQ(rtl::VarToInt(Ware("AlcoWareTypeCode", 40)), 261);
    EXPECT_TRUE(log.Types().empty());
}

// Each case: the values applied to group 3 and what its wares read after.
TEST_F(GroupAttrsTest, WhatEachValueWritesAndWhichEventsFollow)
{
    struct Case {
        const char* name;
        std::function<void(TGroupAttrValues&)> set;
        bool allowAlco;
        const char* check;  // a select over ware 5 that must give 1
        // Event types in log order. Group 3 holds wares 5, 6 and 7, so one event for each ware
        // gives three entries.
        std::vector<int> events;
    };
    // The property case shows the order within a ware: 70, then 69, before the next ware begins.
    // Its value is stored trimmed. With alcohol not allowed the checked box is ignored, yet the
    // minimum remainder given with it is still written.
    const std::vector<Case> cases{
        {"vat", [](TGroupAttrValues& v) { v.VatChecked = true, v.Vat = 18; }, true,
         "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND NDS = 18", {56, 56, 56}},
        {"vat unchecked writes nothing", [](TGroupAttrValues& v) { v.Vat = 18; }, true,
         "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND NDS = 10", {}},
        {"alcohol box set", [](TGroupAttrValues& v) { v.AlcoChecked = v.AlcoChanged = true, v.AlcoWareType = 200; },
         true, "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND IsAlco = 1 AND AlcoWareTypeCode = 200", {56, 56, 56}},
        {"alcohol not allowed", [](TGroupAttrValues& v) { v.AlcoChecked = v.AlcoChanged = true, v.MinRemainder = 1; },
         false, "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND IsAlco = 0 AND MinRemainder = 1", {}},
        {"loss norm", [](TGroupAttrValues& v) { v.WriteOffNorm = 0.25; }, true,
         "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND WriteOffNorm = 0.25", {56, 56, 56}},
        {"volume", [](TGroupAttrValues& v) { v.AlcoVolume = 0.7; }, true,
         "SELECT COUNT(*) FROM Wares WHERE Code = 5 AND AlcoVolume = 0.7", {56, 56, 56}},
        {"optimal quantity", [](TGroupAttrValues& v) { v.OptimalQty = 4; }, true,
         "SELECT COUNT(*) FROM WareAttrs WHERE WareCode = 5 AND OptimalQty = 4", {}},
        {"property", [](TGroupAttrValues& v) { v.Props.push_back({1, "Цвет", "  красный "}); }, true,
         "SELECT COUNT(*) FROM WareProps p JOIN Ware_Prop_Values x ON x.Code = p.Prop_Value_Code WHERE p.WareCode = 5 "
         "AND p.PropCode = 1 AND x.Prop_Value = 'красный'",
         {70, 69, 70, 69, 70, 69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh database and log: the 18 left by the first case would break the
        // second, which expects the stored rate of 10. TearDown comes first because the runner has
        // already called SetUp once, and it will also tear down the last one.
        TearDown();
        SetUp();
        // Has to follow SetUp, which turns the permission back on.
        attrs.AllowAlcoWares = c.allowAlco;
        TGroupAttrValues v;
        c.set(v);
        ASSERT_EQ(Applied(3, v), "");
        EXPECT_EQ(Count(c.check), 1);
        EXPECT_EQ(log.Types(), c.events);
    }
}

// The name and the type code 261 are not among the applied values, so they must come from the
// ware's row, while the rate of 20 shows that the row was read after the update.
TEST_F(GroupAttrsTest, TheChangeEventCarriesTheStoredValuesAfterTheUpdate)
{
    TGroupAttrValues v;
    v.VatChecked = true;
    v.Vat = 20;
    v.AlcoChanged = true;  // unchecked again: no alcohol
    ASSERT_EQ(Applied(4, v), "");
    const auto changes = log.WareChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wc, 40);
    EXPECT_FALSE(changes[0].add);
    EXPECT_EQ(changes[0].wn, "Сидр");
    EXPECT_DOUBLE_EQ(changes[0].nds, 20);
    EXPECT_FALSE(changes[0].ialc);
    // Unchecking the box clears the alcohol flag only; the stored type code stays.
    EXPECT_EQ(changes[0].awtc, 261);
    EXPECT_EQ(changes[0].mc, -1000) << "a null manufacturer reads -1000";
    EXPECT_EQ(changes[0].agc, -1);
    EXPECT_EQ(rtl::VarToInt(Ware("IsAlco", 40)), 0);
}

TEST_F(GroupAttrsTest, AnOptimalQuantityOfZeroClearsStoredValuesAndAddsZeroRows)
{
    TGroupAttrValues v;
    // Zero is a given value here, unlike an unset one, which would leave the quantity alone.
    v.OptimalQty = 0;
    ASSERT_EQ(Applied(3, v), "");
    EXPECT_TRUE(Value("SELECT OptimalQty FROM WareAttrs WHERE WareCode = 5").IsNull()) << "ware 5 had 12";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT OptimalQty FROM WareAttrs WHERE WareCode = 6")), 0);
    // Clearing keeps the row of ware 5 with a null in it, and wares 6 and 7 have rows of their
    // own, so the three wares have three rows.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareAttrs WHERE WareCode IN (5, 6, 7)"), 3);
}

TEST_F(GroupAttrsTest, AnEmptyPropertyValueDeletesThePropertyFromEveryWare)
{
    storage->AddWareProp(5, 2, "1 л");
    storage->AddWareProp(6, 2, "0,5 л");
    TGroupAttrValues v;
    // The blanks trim to an empty value, and that is the request to delete.
    v.Props.push_back({2, "Объём", "   "});
    ASSERT_EQ(Applied(3, v), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE PropCode = 2"), 0);
    // Two properties were added above, yet three events follow: the deletion is logged for each
    // ware of the group. No 69 comes after a 70, since no new value is stored.
    EXPECT_EQ(log.Types(), (std::vector<int>{70, 70, 70}));
}

TEST_F(GroupAttrsTest, RefusedInputWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(TGroupAttrValues&)> set;
        const char* text;
    };
    const std::vector<Case> cases{
        {"minimum", [](TGroupAttrValues& v) { v.MinRemainder = -1; }, "Минимальный остаток должен быть неотрицательным"},
        {"optimal", [](TGroupAttrValues& v) { v.OptimalQty = -0.01; },
         "Оптимальное количество должно быть неотрицательным"},
        {"volume", [](TGroupAttrValues& v) { v.AlcoVolume = -2; },
         "Объем алкогольной продукции должен быть неотрицательным"},
    };
    // A valid VAT rate goes with each bad value, so a check made only after the first write would
    // leave 18 in the table. As nothing is written, the cases can share one database.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGroupAttrValues v;
        v.VatChecked = true;
        v.Vat = 18;
        c.set(v);
        EXPECT_EQ(Applied(3, v), c.text);
        EXPECT_TRUE(done.empty());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE NDS = 18"), 0);
        EXPECT_TRUE(log.Types().empty());
    }
}

TEST_F(GroupAttrsTest, TheWalkGoesLevelByLevelAndEndsOnAStoredCycle)
{
    TGroupAttrValues v;
    v.MinRemainder = 7;
    v.IncludeSubGroups = true;
    ASSERT_EQ(Applied(3, v), "");
    // Group 3 leads to 4 and 4 to 8; the list holds the groups in the order they were finished.
    EXPECT_EQ(done, (std::vector<std::int32_t>{3, 4, 8}));
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Ware("MinRemainder", 80)), 7);

    ASSERT_EQ(Applied(9, v), "");
    EXPECT_EQ(done, (std::vector<std::int32_t>{9, 10})) << "an empty group still leads to its subgroups";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Ware("MinRemainder", 100)), 7);

    ASSERT_EQ(Applied(21, v), "");
    // 21 leads to 22 and 22 back to 21, which has been visited, so the walk ends with each group
    // done once.
    EXPECT_EQ(done, (std::vector<std::int32_t>{21, 22}));
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Ware("MinRemainder", 210)), 7);

    v.IncludeSubGroups = false;
    v.MinRemainder = 9;
    ASSERT_EQ(Applied(3, v), "");
    EXPECT_EQ(done, (std::vector<std::int32_t>{3}));
    // Ware 80 still has the 7 of the first walk, not 9, because group 8 is now out of reach.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Ware("MinRemainder", 80)), 7);
}

TEST_F(GroupAttrsTest, ADatabaseFailureRollsItsGroupBackAndEndsTheWalk)
{
    TGroupAttrValues v;
    v.VatChecked = true;
    v.Vat = 18;
    v.Props.push_back({1, "Цвет", "синий"});
    v.IncludeSubGroups = true;
    // The failure is placed in the property step, so the VAT update of the same group has to be
    // undone with it.
    failOn = "DELETE FROM WareProps";
    const std::string text = Applied(3, v);
    EXPECT_NE(text.find("Не удалось изменить товары группы"), std::string::npos) << text;
    // The failed group is not counted as done, and subgroup 4 is not reached although subgroups
    // were asked for.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE NDS = 18"), 0) << "the update shared the group's transaction";
    EXPECT_TRUE(log.Types().empty());
}

TEST_F(GroupAttrsTest, WithoutTheCreateRightNothingCanBeSet)
{
    attrs.Rights.reset();
    TGroupAttrs g(attrs, 3);
    TGroupAttrValues v;
    // Either of these values would enable the button if the right were there, so the refusals
    // below come from the right alone.
    v.VatChecked = true;
    v.MinRemainder = 1;
    EXPECT_FALSE(g.CanSet());
    EXPECT_FALSE(g.VatBoxEnabled());
    EXPECT_FALSE(g.AlcoBoxEnabled());
    EXPECT_FALSE(g.SetEnabled(v));
    // Apply checks the right itself and does not rely on the button being disabled.
    EXPECT_TRUE(g.Apply(v).has_value());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE MinRemainder = 1"), 0);
}

TEST_F(GroupAttrsTest, SetIsEnabledByTheValuesThatApply)
{
    struct Case {
        const char* name;
        std::function<void(TGroupAttrValues&)> set;
        bool allowAlco;
        bool enabled;
    };
    // What counts is that a value is given, not its size: a minimum of 0, a quantity of 0 and an
    // empty property text each enable the button. An alcohol box checked and unchecked again is a
    // change too, but not where alcohol is not allowed.
    const std::vector<Case> cases{
        {"nothing", [](TGroupAttrValues&) {}, true, false},
        {"vat", [](TGroupAttrValues& v) { v.VatChecked = true; }, true, true},
        {"minimum", [](TGroupAttrValues& v) { v.MinRemainder = 0; }, true, true},
        {"optimal", [](TGroupAttrValues& v) { v.OptimalQty = 0; }, true, true},
        {"property", [](TGroupAttrValues& v) { v.Props.push_back({1, "Цвет", ""}); }, true, true},
        {"alcohol checked", [](TGroupAttrValues& v) { v.AlcoChecked = v.AlcoChanged = true; }, true, true},
        {"alcohol unchecked again", [](TGroupAttrValues& v) { v.AlcoChanged = true; }, true, true},
        {"alcohol not allowed", [](TGroupAttrValues& v) { v.AlcoChecked = v.AlcoChanged = true; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attrs.AllowAlcoWares = c.allowAlco;
        TGroupAttrs g(attrs, 3);
        TGroupAttrValues v;
        c.set(v);
        EXPECT_EQ(g.SetEnabled(v), c.enabled);
    }
}

TEST_F(GroupAttrsTest, APickedPropertyIsListedOnce)
{
    TGroupAttrs g(attrs, 3);
    TGroupAttrValues v;
    // A code of -1 is refused and adds nothing, as the single entry at the end confirms.
    EXPECT_FALSE(g.AddProp(v, -1, ""));
    EXPECT_TRUE(g.AddProp(v, 2, "Объём"));
    EXPECT_FALSE(g.AddProp(v, 2, "Объём"));
    ASSERT_EQ(v.Props.size(), 1u);
    EXPECT_EQ(v.Props[0].Name, "Объём");
}

TEST_F(GroupAttrsTest, TheUseButtonsChangeOnlyTheFocusedGroup)
{
    TGroupAttrs g(attrs, 3);
    g.SetWaresDisabled(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE is_disabled = 1"), 3);
    EXPECT_EQ(rtl::VarToInt(Ware("is_disabled", 40)), 0) << "subgroups stay";
    g.SetWaresDisabled(false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE is_disabled = 1"), 0);
    EXPECT_TRUE(log.Types().empty());
    const std::string question = TGroupAttrs::DisableQuestion();
    // Three line breaks make four lines; the count fixes the layout of the question without fixing
    // its wording.
    EXPECT_EQ(std::count(question.begin(), question.end(), '\n'), 3);
}

TEST_F(GroupAttrsTest, ALocalStoreSendsOneDescriptionPerWareAndWritesPropertiesLocally)
{
    TRecordingMainComputer main;
    // Setting the main computer switches Apply to the local store's way: ware fields are sent out,
    // properties are still written here.
    attrs.MainComputer = &main;
    TGroupAttrValues v;
    v.MinRemainder = 3;
    v.OptimalQty = 6;
    v.AlcoChanged = true;
    v.WriteOffNorm = 0.1;
    v.Props.push_back({1, "Цвет", "белый"});
    ASSERT_EQ(Applied(3, v), "");
    ASSERT_EQ(main.sent.size(), 3u);
    // The descriptions follow the ware codes 5, 6, 7, so index 1 is ware 6.
    const data::TWareDesc& d = main.sent[1];
    EXPECT_EQ(d.code, 6);
    // One bit for each field that was given. The mask tells a real false or zero from a field that
    // was left out: isAlco is false here but its bit is set, while the VAT bit is missing.
    EXPECT_EQ(d.presence, (1u << data::wdMinRemainder) | (1u << data::wdOptimalQty) | (1u << data::wdIsAlco) |
                              (1u << data::wdWriteOffNorm));
    EXPECT_FALSE(d.isAlco);
    EXPECT_DOUBLE_EQ(d.minRemainder, 3);
    EXPECT_DOUBLE_EQ(d.optimalQty, 6);
    EXPECT_TRUE(Ware("MinRemainder", 6).IsNull()) << "the ware fields are the main computer's";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE PropCode = 1"), 3);
    // The loss norm brings a 56 for each ware when written directly, but not here; on this path
    // only the property events appear.
    EXPECT_EQ(log.Types(), (std::vector<int>{70, 69, 70, 69, 70, 69})) << "no change events without the VAT box";
}

TEST_F(GroupAttrsTest, ALocalStoreWritesChangeEventsWhenTheVatBoxIsChecked)
{
    TRecordingMainComputer main;
    attrs.MainComputer = &main;
    TGroupAttrValues v;
    v.VatChecked = true;
    v.Vat = 10;
    ASSERT_EQ(Applied(4, v), "");
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_EQ(main.sent[0].presence, 1u << data::wdVat);
    EXPECT_DOUBLE_EQ(main.sent[0].vatRate, 10);
    // The rate alone is enough for the event of ware 40, even though its fields were sent away and
    // not written here.
    EXPECT_EQ(log.Types(), (std::vector<int>{56}));
}

TEST_F(GroupAttrsTest, TheMainComputersRefusalStopsTheWalkBeforeTheGroupsProperties)
{
    TRecordingMainComputer main;
    main.failAt = 4;  // ware 40, the first of group 4
    attrs.MainComputer = &main;
    TGroupAttrValues v;
    v.MinRemainder = 3;
    v.Props.push_back({1, "Цвет", "белый"});
    v.IncludeSubGroups = true;
    // The text joins a fixed opening with the errorText the main computer returned.
    EXPECT_EQ(Applied(3, v), "Не удалось обновить информацию: нет связи");
    EXPECT_EQ(done, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(main.sent.size(), 4u) << "group 8 is not visited";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 40"), 0);
    // Group 3 was finished, properties included, before group 4 began, and the later refusal does
    // not undo it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 5"), 1);
}

}  // namespace
}  // namespace warehouse
