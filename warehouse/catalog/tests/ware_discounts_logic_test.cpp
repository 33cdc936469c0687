// The ware discounts window on a current trade database: the discount
// groups with their codes, renumbering and deletion in one transaction,
// the dialog's checks in their order and the rule of discount groups.
#include "warehouse/catalog/ware_discounts_logic.h"

#include <gtest/gtest.h>

#include "data/shop/shop_store.h"
#include "data/shop/ware_discounts.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

// Fixture with a loaded discount model over the test database. The logic object under test is made
// by Logic, and what it asks or tells the user ends up in questions and infos.
class WareDiscountsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // Group 8 lies under group 3 and holds ware 11. This nesting lets a discount on group 3
        // collide with one on ware 11 further down.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (8, 'Соки', 3)",
                 "INSERT INTO Wares (Code, Name, GroupCode) VALUES (11, 'Сок вишнёвый', 8)",
                 "INSERT INTO WareDiscountGroups (Code, Name) VALUES (1, 'Праздничные')",
                 "INSERT INTO WareDiscountGroups (Code, Name) VALUES (2, 'Постоянные')",
             })
            Exec(*db, sql);
        store = std::make_unique<station::TShopStorageStore>(*storage);
        model = std::make_unique<station::TWareDiscounts>(*store);
        model->Load();
        infos.clear();
    }
    // Reverse order of creation: the model is built on the store and the store on the storage, so
    // both must go before the base class tears its part down.
    void TearDown() override
    {
        model.reset();
        store.reset();
        WareCardTest::TearDown();
    }
    // Each call gives a new logic object over the same model and store, with all three rights set.
    // The confirm callback records the question and returns answer, so a test steers the user's
    // reply through that field.
    TWareDiscountsLogic Logic(bool readOnly = false)
    {
        TWareDiscountsContext c;
        c.storage = storage.get();
        c.model = model.get();
        c.store = store.get();
        c.readOnly = readOnly;
        c.rights.set(1).set(2).set(3);
        c.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        c.info = [this](const std::string& t) { infos.push_back(t); };
        return TWareDiscountsLogic(c);
    }
    // The type decides where the target goes: 1 puts it into ware, 0 into group, and 2, a discount
    // on the receipt sum, uses neither.
    static TDiscountDraft Draft(const char* name, int type, std::optional<std::int32_t> target, std::int32_t group,
                                const char* value = "10")
    {
        TDiscountDraft d;
        d.name = name;
        d.type = type;
        if (type == 1)
            d.ware = target;
        if (type == 0)
            d.group = target;
        d.discountGroup = group;
        d.valueText = value;
        return d;
    }
    // Declared before the model, so that it is also destroyed after it.
    std::unique_ptr<station::TShopStorageStore> store;
    std::unique_ptr<station::TWareDiscounts> model;
    std::vector<std::string> infos;
};

// An exponent is refused, so "1e1" does not pass for 10. An empty optional stands for any text
// that is no plain decimal number.
TEST(DiscountValue, CommaAndPointReadAlike)
{
    EXPECT_EQ(ParseDiscountValue("12,5"), 12.5);
    EXPECT_EQ(ParseDiscountValue(" 12.5 "), 12.5);
    EXPECT_EQ(ParseDiscountValue("1e1"), std::nullopt);
    EXPECT_EQ(ParseDiscountValue("десять"), std::nullopt);
    EXPECT_EQ(ParseDiscountValue(""), std::nullopt);
}

TEST_F(WareDiscountsTest, TheDialogsChecksInTheirOrder)
{
    TWareDiscountsLogic logic = Logic();
    // Stored so that the name is taken for the duplicate check, which ignores case: "пятница"
    // collides with it.
    ASSERT_TRUE(logic.Add(Draft("Пятница", 1, 5, 1)).ok);
    struct Case {
        const char* name;
        TDiscountDraft draft;
        std::string refusal;
        bool asked;
    };
    const std::string range = "Укажите корректный размер скидки (положительное число не больше 100)";
    // Each refused draft breaks one check alone, so the text identifies that check. The bounds are
    // 0, which is excluded, and 100; a text that is no number gets the shorter message without the
    // range. A discount group of -1 means none chosen. The question starts above 20: exactly 20
    // passes silently and 25 asks.
    const std::vector<Case> cases{
        {"no name", Draft("  ", 1, 6, 1), "Укажите название скидки", false},
        {"taken name any case", Draft("пятница", 1, 6, 2), "Скидка с таким названием уже существует", false},
        {"no number", Draft("А", 1, 6, 1, "пять"), "Укажите корректный размер скидки", false},
        {"zero", Draft("А", 1, 6, 1, "0"), range, false},
        {"above 100", Draft("А", 1, 6, 1, "100,5"), range, false},
        {"no ware", Draft("А", 1, std::nullopt, 1), "Выберите товар", false},
        {"no group", Draft("А", 0, std::nullopt, 1), "Выберите группу товаров", false},
        {"no discount group", Draft("А", 1, 6, -1), "Укажите группу скидок", false},
        {"20 needs no question", Draft("А", 1, 6, 1, "20"), "", false},
        {"25 asks", Draft("А", 1, 6, 1, "25,0"), "", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a question from an earlier draft cannot count for this
        // one.
        questions.clear();
        // CheckDraft judges without storing, which is why the name "А" can pass twice in the
        // table.
        const TDiscountResult r = logic.CheckDraft(c.draft);
        EXPECT_EQ(r.text, c.refusal) << c.name;
        EXPECT_EQ(r.ok, c.refusal.empty()) << c.name;
        EXPECT_EQ(!questions.empty(), c.asked) << c.name;
    }
    // So far the reply was yes and 25 was accepted; with a no the same draft is refused.
    answer = false;
    const TDiscountResult declined = logic.CheckDraft(Draft("А", 1, 6, 1, "25"));
    EXPECT_FALSE(declined.ok);
    EXPECT_EQ(questions.back(), "Внимание! Указана скидка больше 20%. Разрешить скидку?");
}

TEST_F(WareDiscountsTest, TheRuleOfDiscountGroups)
{
    TWareDiscountsLogic logic = Logic();
    // Starting position: group 1 holds a discount on ware 11, group 2 one on the receipt sum.
    ASSERT_TRUE(logic.Add(Draft("Сок", 1, 11, 1)).ok);
    ASSERT_TRUE(logic.Add(Draft("Чек", 2, std::nullopt, 2)).ok);
    const std::string g1 = "Невозможно включить данную скидку в группу Праздничные";
    const std::string g2 = "Невозможно включить данную скидку в группу Постоянные";
    struct Case {
        const char* name;
        TDiscountDraft draft;
        std::string refusal;
    };
    // A ware may be covered once within a discount group, also indirectly: ware 11 is in group 8
    // and that is under 3, so a discount on group 3 clashes with the one on ware 11. A receipt-sum
    // discount has to be alone, so it can neither join group 1 nor share group 2, not even with
    // another of its kind.
    const std::vector<Case> cases{
        {"same ware twice in a group", Draft("Сок 2", 1, 11, 1), g1},
        {"group over a subgroup's ware", Draft("Напитки", 0, 3, 1), g1},
        {"another ware in the group", Draft("Вода", 1, 6, 1), ""},
        {"receipt sum into a group that holds one", Draft("Чек 2", 2, std::nullopt, 1), g1},
        {"anything into a receipt-sum group", Draft("Вода", 1, 6, 2), g2},
        {"receipt sum into the receipt-sum group", Draft("Чек 3", 2, std::nullopt, 2), g2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.CheckDraft(c.draft).text, c.refusal) << c.name;
    // In a third group the same ware is fine.
    Exec(*db, "INSERT INTO WareDiscountGroups (Code, Name) VALUES (3, 'Третья')");
    TWareDiscountsLogic again = Logic();
    EXPECT_TRUE(again.CheckDraft(Draft("Сок 3", 1, 11, 3)).ok);
    // Editing a discount judges it as it will be, not against itself.
    TDiscountDraft edited = Draft("Сок", 1, 11, 1, "15");
    // The id tells the check which stored discount is being replaced. Without it the draft would
    // clash with its own row on ware 11, like the first case of the table.
    edited.id = model->GetByIName("Сок")->id;
    EXPECT_TRUE(again.Edit(edited).ok);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT dscValue FROM wareDiscounts WHERE name = 'Сок'")), 15);
}

TEST_F(WareDiscountsTest, GroupCodesRenumberingAndDeletion)
{
    TWareDiscountsLogic logic = Logic();
    ASSERT_TRUE(logic.Add(Draft("Вода", 1, 6, 1)).ok);
    const std::string range = "Код группы скидок должен быть числом из диапазона от 1 до 99";
    // The first argument is the present code of the group, or -1 for a new one; the draft carries
    // the wanted code and name. 0 and 100 lie just outside the range on either side.
    EXPECT_EQ(logic.PostGroup(-1, {0, "Ноль"}).text, range);
    EXPECT_EQ(logic.PostGroup(-1, {100, "Сто"}).text, range);
    EXPECT_EQ(logic.PostGroup(-1, {2, "Вторая"}).text, "Группа скидок с кодом 2 уже существует");
    // Keeping its own code is no duplicate, so this is a plain rename.
    EXPECT_TRUE(logic.PostGroup(2, {2, "Постоянные клиенты"}).ok);
    EXPECT_EQ(logic.GroupName(2), "Постоянные клиенты");
    // A code without a group still gets a readable name made from the number.
    EXPECT_EQ(logic.GroupName(42), "Группа скидок 42");

    // Changing code 1 to 7 has to carry the discounts along in the table and in the loaded model,
    // or they would point to a group that no longer exists.
    ASSERT_TRUE(logic.PostGroup(1, {7, "Праздничные"}).ok);
    EXPECT_EQ(Count("SELECT dscGroupCode FROM wareDiscounts WHERE name = 'Вода'"), 7);
    EXPECT_EQ(model->GetByIName("Вода")->groupCode, 7);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareDiscountGroups WHERE code = 1"), 0);

    // The failure hits the step that moves the discounts to the new code. It leaves PostGroup as
    // an exception, not as a result with a text, and the transaction must restore group 7 and
    // leave no group 9.
    failOn = "UPDATE wareDiscounts";
    EXPECT_THROW(logic.PostGroup(7, {9, "Сорвётся"}), std::exception);
    failOn.clear();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareDiscountGroups WHERE code = 7"), 1) << "rolled back with its discounts";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareDiscountGroups WHERE code = 9"), 0);

    answer = false;
    EXPECT_FALSE(logic.DeleteGroup({7, "Праздничные"}).ok);
    EXPECT_EQ(questions.back(), "Удалить группу скидок \"Праздничные\"?");
    answer = true;
    ASSERT_TRUE(logic.DeleteGroup({7, "Праздничные"}).ok);
    // Deleting a group keeps its discounts and sets their group to -1; the user is told so once.
    EXPECT_EQ(Count("SELECT dscGroupCode FROM wareDiscounts WHERE name = 'Вода'"), -1);
    EXPECT_EQ(infos, (std::vector<std::string>{"Скидки, которые были в удалённой группе, остались без группы"}));
}

TEST_F(WareDiscountsTest, RightsAndTheReadOnlyPanel)
{
    // All three rights are set here, so the refusal comes from the read-only flag alone.
    TWareDiscountsLogic readOnly = Logic(true);
    EXPECT_EQ(readOnly.PostGroup(-1, {5, "Пятая"}).text, kNoDiscountRight);
    TWareDiscountsContext c;
    c.storage = storage.get();
    c.model = model.get();
    c.store = store.get();
    // Right 2 by itself allows neither adding nor deleting. No discount with id 1 exists at this
    // point, so the refusal also shows that the right is checked before the discount is looked up.
    c.rights.set(2);
    TWareDiscountsLogic editOnly(c);
    EXPECT_EQ(editOnly.Add(Draft("Вода", 1, 6, 1)).text, kNoDiscountRight);
    EXPECT_EQ(editOnly.Delete(1).text, kNoDiscountRight);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareDiscounts"), 0);

    TWareDiscountsLogic full = Logic();
    ASSERT_TRUE(full.Add(Draft("Вода", 1, 6, 1)).ok);
    const std::int32_t id = model->GetByIName("Вода")->id;
    ASSERT_TRUE(full.Delete(id).ok);
    // The question describes the discount, starting with its name; it is recorded before the row
    // is gone.
    EXPECT_EQ(questions.back().rfind("Скидка: Вода, ", 0), 0u) << questions.back();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareDiscounts"), 0);
}

}  // namespace
}  // namespace warehouse
