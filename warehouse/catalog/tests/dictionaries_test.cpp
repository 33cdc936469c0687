// The four flat dictionaries on a current trade database: the rights and
// the navigator, the unit checks and deletion, the property name rules and
// pick mode, the origins list saved as a whole, and the alcohol types.
#include "warehouse/catalog/dictionaries.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

using rtl::Variant;
using catalog_values::Text;

// Runs posts, deletions and saves of the dictionaries against the fixture's database, then
// compares the result text, the stored rows and the logged event types. SetUp fills one context
// that the unit, property and origin dictionaries are built from; its Confirm callback records the
// question and returns the answer the test has set. A refusal can therefore be told from a
// declined question: the first leaves the question list empty. Many tables run their cases in
// order on one database, so a case may rely on what an earlier one stored.
class DictionariesTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        // The base goes first because the context below keeps a raw pointer taken from storage at
        // this moment.
        WareCardTest::SetUp();
        dict = {};
        dict.Storage = storage.get();
        dict.EventLog = &log;
        // Both rights are on by default, so a test of refused work has to clear them itself.
        dict.Rights.set(kDictCreateRight).set(kDictDeleteRight);
        // The callback reads the answer when it is called, so a test can change it after the
        // dictionary has been built.
        dict.Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
    }
    TDictContext dict;
};

// Folds a result into one string so that a case table can hold it: two fixed words for Done and
// Silent, and the message itself for other kinds.
std::string Outcome(const TDictResult& r)
{
    switch (r.Kind) {
    case TDictResult::Done:
        return "done";
    case TDictResult::Silent:
        return "silent";
    default:
        return r.Text;
    }
}

TEST(DictionaryRights, TheNavigatorAndTheGridFollowTheRights)
{
    using B = TNavButton;
    // These buttons are expected with no rights at all, Post and Cancel included; rights only add
    // to them.
    const TNavButtons always{B::First, B::Prior, B::Next, B::Last, B::Post, B::Cancel, B::Refresh};
    struct Case {
        const char* name;
        std::vector<int> rights;
        TNavButtons extra;
        bool readOnly;
    };
    // Rights are given as bit numbers, so the table pins their positions. Read-only follows bit 1
    // alone: with only bit 3 the Delete button appears, yet the grid stays read-only.
    const std::vector<Case> cases{
        {"none", {}, {}, true},
        {"view only", {0}, {}, true},
        {"create", {1}, {B::Insert, B::Edit}, false},
        {"delete", {3}, {B::Delete}, true},
        {"create and delete", {1, 3}, {B::Insert, B::Edit, B::Delete}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDictRights rights;
        for (int r : c.rights)
            rights.set(r);
        TNavButtons expected = always;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(DictionaryNavigator(rights), expected);
        EXPECT_EQ(DictionaryReadOnly(rights), c.readOnly);
    }
}

TEST_F(DictionariesTest, UnitPostsCheckTheFieldsAndLogBeforeWriting)
{
    // Starts the generator at 10, above the low unit codes such as 1 and 2 that the tests use
    // directly.
    Exec(*db, "SET GENERATOR GEN_UNITDICT_ID TO 10");
    TUnitsDict units(dict);
    const auto code = units.NewCode();
    // Must stop the test on an empty code, since the table below dereferences it.
    ASSERT_TRUE(code.has_value());
    EXPECT_GT(*code, 0);
    struct Case {
        const char* name;
        TUnitRow row;
        bool isNew;
        std::string outcome;
        std::vector<int> events;
    };
    // The last case has an empty description, which would be refused for a new row, yet it ends
    // silently: a row equal to its stored copy is not held to the field rules. Only the third case
    // writes, and the checks after the loop need its row.
    const std::vector<Case> cases{
        {"no name", {*code, "", "литр", false}, true, "Укажите Наименование", {}},
        {"no description", {*code, "л", "", false}, true, "Укажите Описание", {}},
        {"new", {*code, "л", "литр", false}, true, "done", {57}},
        {"unchanged", {1, "шт", "", true}, false, "silent", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.stored.clear();
        std::optional<TUnitRow> stored;
        // The stored copy is the posted row itself, which is what makes the case count as
        // unchanged.
        if (!c.isNew)
            stored = c.row;
        EXPECT_EQ(Outcome(units.Post(c.row, stored)), c.outcome);
        EXPECT_EQ(log.Types(), c.events);
    }
    EXPECT_EQ(Text(Value("SELECT Description FROM UnitDict WHERE Code = " + std::to_string(*code))), "литр");
    auto records = log.Records();
    log.stored.clear();
    const TUnitRow before{*code, "л", "литр", false};
    TUnitRow after = before;
    // One differing flag is enough for a write. The record then has add false and flag 1, which
    // sets an edit apart from a new unit.
    after.IsPiece = true;
    EXPECT_EQ(Outcome(units.Post(after, before)), "done");
    records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    // The cast gives null for any other record type, so the assertion after it also checks which
    // type was logged.
    const auto* rec = dynamic_cast<data::TWareUnitChangeRec*>(records[0].get());
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->add);
    EXPECT_EQ(rec->uc, *code);
    EXPECT_EQ(rec->flag, 1);
}

TEST_F(DictionariesTest, WithoutRightsUnitsAndPropertiesStopSilently)
{
    // Cleared before the dictionaries are built, so the result does not depend on whether they
    // copy the context or refer to it.
    dict.Rights.reset();
    TUnitsDict units(dict);
    TPropsDict props(dict);
    EXPECT_FALSE(units.NewCode().has_value());
    EXPECT_FALSE(props.NewCode().has_value());
    EXPECT_EQ(Outcome(units.Post({9, "м", "метр", false}, std::nullopt)), "silent");
    EXPECT_EQ(Outcome(units.Delete(2)), "silent");
    EXPECT_EQ(Outcome(props.Post({9, "Вкус"}, std::nullopt)), "silent");
    EXPECT_EQ(Outcome(props.Delete(1)), "silent");
    // One row for the two codes: unit 2 was kept and unit 9 was not added.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UnitDict WHERE Code IN (2, 9)"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PropsForWares"), 2);
    EXPECT_TRUE(log.Types().empty());
    // No question was asked, so the missing right stops a deletion before the confirmation.
    EXPECT_TRUE(questions.empty());
}

TEST_F(DictionariesTest, DeletingAUnitAsksByItsBarcodesAndFallsBackToUnitZero)
{
    // Unit 2 gets two references, a barcode and ware 7, while the new unit 3 has no barcode and so
    // brings up the plain question.
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES ('2000000000022', 6, 2, "
              "1, 0)");
    Exec(*db, "UPDATE Wares SET Units = 2 WHERE Code = 7");
    Exec(*db, "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (3, 'уп', 1)");
    TUnitsDict units(dict);
    struct Case {
        const char* name;
        std::int32_t code;
        bool answer;
        std::string outcome;
        std::string question;
    };
    // The declined case must precede the accepted one, as both delete unit 2. Unit 0 is refused
    // with no question even though the answer would be yes.
    const std::vector<Case> cases{
        {"unit 0", 0, true, "Нельзя удалить единицу с кодом 0", ""},
        {"declined", 2, false, "silent",
         "Единица измерения используется в таблице штрих-кодов товаров. Действительно удалить единицу?"},
        {"used by barcodes", 2, true, "done",
         "Единица измерения используется в таблице штрих-кодов товаров. Действительно удалить единицу?"},
        {"plain", 3, true, "done", "Удалить единицу измерения?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        answer = c.answer;
        EXPECT_EQ(Outcome(units.Delete(c.code)), c.outcome);
        // back() on an empty vector is undefined, so a missing question is compared as an empty
        // string.
        EXPECT_EQ(questions.empty() ? "" : questions.back(), c.question);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UnitDict WHERE Code IN (2, 3)"), 0);
    // The 0 expected here and for the ware is a unit code, not a number of rows: both references
    // moved from unit 2 to unit 0.
    EXPECT_EQ(Count("SELECT UnitCode FROM Barcodes WHERE BarCode = '2000000000022'"), 0);
    EXPECT_EQ(Count("SELECT Units FROM Wares WHERE Code = 7"), 0);
    // One event for each of the two completed deletions; the refused and the declined one add
    // none.
    EXPECT_EQ(log.Types(), (std::vector<int>{59, 59}));
}

TEST_F(DictionariesTest, PropertyNamesAreUniqueAndCodesTaken)
{
    TPropsDict props(dict);
    struct Case {
        const char* name;
        TPropRow row;
        std::optional<TPropRow> stored;
        std::string outcome;
    };
    // The order matters. "Объём" is taken only until the fifth case renames property 2, so the
    // case of a new property with that name has to come earlier. Posting a property's own name is
    // silent and not a duplicate, because the row did not change.
    const std::vector<Case> cases{
        {"another's name", {2, "Цвет"}, TPropRow{2, "Объём"}, "Свойство с именем \"Цвет\" уже есть"},
        {"new with a taken name", {5, "Объём"}, std::nullopt, "Свойство с именем \"Объём\" уже есть"},
        {"new with a taken code", {1, "Вкус"}, std::nullopt, "Свойство с кодом 1 уже есть"},
        {"own name unchanged", {2, "Объём"}, TPropRow{2, "Объём"}, "silent"},
        {"renamed", {2, "Объем, л"}, TPropRow{2, "Объём"}, "done"},
        {"name with a quote", {6, "Д'Артаньян"}, std::nullopt, "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome(props.Post(c.row, c.stored)), c.outcome);
    }
    EXPECT_EQ(Text(Value("SELECT Name FROM PropsForWares WHERE Code = 2")), "Объем, л");
    // The apostrophe would end an SQL string literal if the name were pasted into the statement as
    // it is; here it must come back intact.
    EXPECT_EQ(Text(Value("SELECT Name FROM PropsForWares WHERE Code = 6")), "Д'Артаньян");
    // The rename and the new property log the same type; the four other cases log nothing.
    EXPECT_EQ(log.Types(), (std::vector<int>{68, 68}));
    EXPECT_EQ(Outcome(props.Delete(6)), "done");
    EXPECT_EQ(log.Types(), (std::vector<int>{68, 68, 59}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PropsForWares WHERE Code = 6"), 0);
}

// The chosen code stays -1 until a Pick is accepted in pick mode, which lets a caller tell a
// closed window from a choice.
TEST_F(DictionariesTest, PickModeReturnsTheRowOrMinusOne)
{
    TPropsDict props(dict);
    EXPECT_FALSE(props.Pick({2, "Объём"})) << "outside pick mode a double click does nothing";
    EXPECT_EQ(props.ChosenCode(), -1);
    props.SetPickMode(true);
    EXPECT_EQ(props.ChosenCode(), -1) << "closed with Esc";
    EXPECT_TRUE(props.Pick({2, "Объём"}));
    EXPECT_EQ(props.ChosenCode(), 2);
    EXPECT_EQ(props.ChosenName(), "Объём");
}

// Replaces the origins with two known rows. Row 0 gets a text other than the reserved one, so a
// save shows itself by changing it, and the gap between 0 and 3 shows how a new Id is picked.
class OriginsTest : public DictionariesTest {
public:
    void SetUp() override
    {
        DictionariesTest::SetUp();
        Exec(*db, "DELETE FROM WareOrigins");
        Exec(*db, "INSERT INTO WareOrigins (Id, Name, FullName) VALUES (0, 'Что-то', 'Другое')");
        Exec(*db, "INSERT INTO WareOrigins (Id, Name, FullName) VALUES (3, 'РФ', 'Россия')");
    }
};

TEST_F(OriginsTest, ClosingWithoutChangesAsksNothingAndWritesNothing)
{
    TOriginsDict origins(dict);
    origins.Load();
    ASSERT_EQ(origins.Rows().size(), 2u);
    // An empty result means no failure, not that something was saved.
    EXPECT_EQ(origins.Close(), std::nullopt);
    EXPECT_TRUE(questions.empty());
    // A save would have put the reserved name in row 0, so the old text proves that none ran.
    EXPECT_EQ(Text(Value("SELECT Name FROM WareOrigins WHERE Id = 0")), "Что-то");
    EXPECT_TRUE(log.Types().empty());
}

TEST_F(OriginsTest, SavingRewritesTheListWithRowZeroReserved)
{
    TOriginsDict origins(dict);
    origins.Load();
    TOriginRow& added = origins.Append();
    // The highest Id, 3, plus one; the free 1 and 2 are not filled.
    EXPECT_EQ(added.Id, 4);
    // The first argument is a position in the list, not an Id: position 2 is the row just added
    // with Id 4.
    origins.Edit(2, "КЗ", "Казахстан");
    // The list accepts the edit of row 0, but the save writes the reserved texts over it.
    origins.Edit(0, "Изм", "Изменено");
    EXPECT_TRUE(origins.Changed());
    EXPECT_EQ(origins.Close(), std::nullopt);
    EXPECT_EQ(questions, (std::vector<std::string>{"Сохранить изменения?"}));
    EXPECT_EQ(Text(Value("SELECT Name FROM WareOrigins WHERE Id = 0")), "Нет");
    EXPECT_EQ(Text(Value("SELECT FullName FROM WareOrigins WHERE Id = 0")), "Не установлено");
    EXPECT_EQ(Text(Value("SELECT FullName FROM WareOrigins WHERE Id = 4")), "Казахстан");
    // Three events for a list of three rows, although the one with Id 3 was not edited.
    EXPECT_EQ(log.Types(), (std::vector<int>{113, 113, 113}));
}

TEST_F(OriginsTest, ADeclinedSaveWritesNothing)
{
    TOriginsDict origins(dict);
    origins.Load();
    // Position 1 is the row with Id 3; it leaves only the list in memory, so the table still
    // counts two rows.
    origins.Remove(1);
    answer = false;
    EXPECT_EQ(origins.Close(), std::nullopt);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareOrigins"), 2);
}

TEST_F(OriginsTest, AFailedSaveIsReportedAndLeavesTheStoredListWhole)
{
    TOriginsDict origins(dict);
    origins.Load();
    origins.Append().Name = "БР";
    // Makes the save fail at an insert. Both stored rows must survive, so nothing the save did
    // before that point may remain.
    failOn = "INSERT INTO WareOrigins (Id, Name";
    const auto failure = origins.Close();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("Не удалось сохранить справочник стран происхождения"), std::string::npos) << *failure;
    EXPECT_TRUE(origins.Changed()) << "the window keeps the user's list";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareOrigins"), 2);
    EXPECT_EQ(Text(Value("SELECT Name FROM WareOrigins WHERE Id = 3")), "РФ");
    EXPECT_TRUE(log.Types().empty());
    failOn.clear();
    // The same object saves again without reloading: Ids 0, 3 and the added 4 make three rows.
    EXPECT_EQ(origins.Close(), std::nullopt);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareOrigins"), 3);
}

TEST_F(DictionariesTest, AlcoholTypesTakeATypedCodeAndLogNothing)
{
    Exec(*db, "DELETE FROM AlcoWareType");
    // Built from the storage alone, without the context's rights, confirmation or event log.
    TAlcoTypesDict types(*storage);
    EXPECT_EQ(Outcome(types.Post({std::nullopt, "Пиво"}, std::nullopt)), "Укажите Код АП");
    EXPECT_EQ(Outcome(types.Post({500, "Пиво"}, std::nullopt)), "done");
    // The second argument is the code the row had before the edit, so this turns 500 into 501 in
    // place. The single row left at the end confirms that no 500 remained.
    EXPECT_EQ(Outcome(types.Post({501, "Пиво светлое"}, 500)), "done");
    EXPECT_EQ(Outcome(types.Post({501, "Пиво светлое нефильтрованное"}, 501)), "done") << "its own code";
    EXPECT_EQ(Outcome(types.Post({600, "Вино"}, std::nullopt)), "done");
    // A code another type holds: a new row or a changed code.
    EXPECT_EQ(Outcome(types.Post({501, "Сидр"}, std::nullopt)), "Тип АП с кодом 501 уже есть");
    // Here the stored type 600 tries to move to the occupied 501, and it must keep its own code.
    EXPECT_EQ(Outcome(types.Post({501, "Вино"}, 600)), "Тип АП с кодом 501 уже есть");
    types.Delete(600);
    const auto rows = types.Load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Code, 501);
    EXPECT_EQ(rows[0].Name, "Пиво светлое нефильтрованное");
    types.Delete(501);
    EXPECT_TRUE(types.Load().empty());
    EXPECT_TRUE(log.Types().empty());
}

}  // namespace
}  // namespace warehouse
