// The alternative ware groups on a current trade database: the tree with
// its root and attached base groups, the buttons, the refusals, every
// operation performed and reported only when it succeeded, and the
// operations of a workstation linked to the main computer.
#include "warehouse/catalog/alt_groups_logic.h"

#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

// Every test has base group 4 with ware 9 on top of what WareCardTest provides, a storage over the
// same database, and a record of the questions asked.
class AltGroupsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        ws = std::make_unique<data::TWarehouseShopStorage>(*db);
        Exec(*db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (4, 'Снеки', 0)");
        Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (9, 'Чипсы', 4)");
        asked.clear();
        confirmAnswer = true;
    }
    void TearDown() override
    {
        // The storage was built on *db, so it goes before the base fixture takes its own things
        // down.
        ws.reset();
        WareCardTest::TearDown();
    }
    // Builds the logic already loaded, so rows a test inserts with SQL must be there before this
    // call. An empty main leaves the operations to the local storage.
    TAltGroupsLogic Logic(bool readOnly = false, std::function<bool(const data::TAltGroupsOp&)> main = {})
    {
        TAltGroupsContext c;
        c.storage = ws.get();
        c.eventLog = &log;
        c.readOnly = readOnly;
        c.mainComputer = std::move(main);
        // Reads confirmAnswer at each question, so a test can change the answer after the logic
        // was made.
        c.confirm = [this](const std::string& q) {
            asked.push_back(q);
            return confirmAnswer;
        };
        TAltGroupsLogic logic(c);
        logic.Load();
        return logic;
    }
    std::vector<data::TAltWareGroupChangeRec> Changes() const
    {
        std::vector<data::TAltWareGroupChangeRec> out;
        // Other kinds of record, such as the TDeleteItemRec of a deleted group, are skipped, so a
        // count of changes says nothing about deletions.
        for (const auto& r : log.Records())
            if (auto* c = dynamic_cast<data::TAltWareGroupChangeRec*>(r.get()))
                out.push_back(*c);
        return out;
    }
    std::unique_ptr<data::TWarehouseShopStorage> ws;
    std::vector<std::string> asked;
    bool confirmAnswer = true;
};

TEST(AltGroupsEditable, TwoTradeObjectsOnALinkedWorkstationLockTheWindow)
{
    struct Case {
        std::int32_t objects;
        bool linked;
        bool editable;
    };
    // On a linked workstation exactly one trade object keeps the window editable: 0 locks it just
    // as 2 does. Without the link, 2 objects do not matter.
    for (const Case& c : std::vector<Case>{{1, true, true}, {2, true, false}, {0, true, false}, {2, false, true},
                                           {1, false, true}})
        EXPECT_EQ(AltGroupsEditable(c.objects, c.linked), c.editable) << c.objects << " " << c.linked;
}

TEST_F(AltGroupsTest, AnEmptyTableStillShowsTheRootWhichCannotBeRenamedOrDeleted)
{
    TAltGroupsLogic logic = Logic();
    // alt_groups has no rows here, so the root comes from the logic itself and not from the table.
    EXPECT_EQ(logic.Rows(), (std::vector<TAltGroupRow>{{0, "Все товары", 0, false}}));
    EXPECT_FALSE(logic.ButtonsFor(0).rename);
    EXPECT_FALSE(logic.CanEditName(0));
    const TAltGroupsResult r = logic.DeleteNode(0);
    EXPECT_EQ(r.text, "Нельзя удалить корневую альтернативную группу");
    EXPECT_TRUE(log.stored.empty());
}

TEST_F(AltGroupsTest, AddingAndRenamingAGroup)
{
    TAltGroupsLogic logic = Logic();
    // Only proposes a row, with the first free code and the given parent; the table is not written
    // until PostGroup.
    TAltGroupRow row = logic.NewGroupAt(0);
    EXPECT_EQ(row.code, 1);
    EXPECT_EQ(row.parentCode, 0);
    // A name of spaces alone counts as no name.
    row.name = "  ";
    EXPECT_EQ(logic.PostGroup(row, true).text, "Укажите название альтернативной группы");
    row.name = "Закуски";
    ASSERT_TRUE(logic.PostGroup(row, true).ok());
    ASSERT_NE(logic.Row(1), nullptr);
    EXPECT_EQ(logic.Row(1)->name, "Закуски");
    EXPECT_EQ(logic.ButtonsFor(1), (TAltNodeButtons{false, true, true}));
    row.name = "Закуски к пиву";
    // The second argument tells an edit (false) from a new group (true); the code stays 1.
    ASSERT_TRUE(logic.PostGroup(row, false).ok());
    EXPECT_EQ(logic.Row(1)->name, "Закуски к пиву");
    const auto changes = Changes();
    // Three posts but two records: the refused blank name left none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].gc, 1);
    EXPECT_EQ(changes[1].gn, "Закуски к пиву");
    EXPECT_EQ(changes[1].pgc, 0);
}

TEST_F(AltGroupsTest, ANewGroupWhoseCodeWasTakenIsReportedUnderTheCodeItGot)
{
    TAltGroupsLogic logic = Logic();
    TAltGroupRow row = logic.NewGroupAt(0);
    // Another workstation takes the code between the add and the post.
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'Чужая', 0)");
    // The logic loaded before the foreign row appeared and still holds code 1 for its own group.
    // Posting has to find that 1 is taken and store the group under 2.
    row.name = "Своя";
    ASSERT_TRUE(logic.PostGroup(row, true).ok());
    ASSERT_NE(logic.Row(2), nullptr);
    EXPECT_EQ(logic.Row(2)->name, "Своя");
    ASSERT_EQ(Changes().size(), 1u);
    // The record must carry the code that was stored: sent with 1, it would put this group's name
    // on the other workstation's group.
    EXPECT_EQ(Changes()[0].gc, 2);
    EXPECT_EQ(Changes()[0].gn, "Своя");
}

TEST_F(AltGroupsTest, AttachingMovesABaseGroupAndTheRootTakesGroupsButNotWares)
{
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'Первая', 0)");
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (2, 'Вторая', 0)");
    TAltGroupsLogic logic = Logic();
    ASSERT_TRUE(logic.AttachBaseGroup(3, 1).ok());
    // An alternative group is its own target, so this is group 2. The second attach moves base
    // group 3 from 1 to 2, since the map holds one parent for each base group.
    ASSERT_TRUE(logic.AttachBaseGroup(3, logic.AttachTarget(2)).ok());
    EXPECT_EQ(logic.BaseGroupMap(), (std::map<std::int32_t, std::int32_t>{{3, 2}}));
    // A base group appears in the tree under its negated code, so base group 3 becomes -3 and
    // cannot be confused with an alternative group 3.
    ASSERT_NE(logic.Row(-3), nullptr);
    EXPECT_EQ(*logic.Row(-3), (TAltGroupRow{-3, "Напитки", 2, true}));
    EXPECT_EQ(logic.ButtonsFor(-3), (TAltNodeButtons{true, false, true}));
    // A base-group node cannot hold others, so the target is the alternative group it sits in.
    EXPECT_EQ(logic.AttachTarget(-3), 2);
    EXPECT_EQ(logic.WaresOfNode(-3, 2).front().name, "Вода");  // by name ascending

    EXPECT_EQ(logic.AttachWare(9, 0).text, "Добавление товара в корень каталога недопускается");
    ASSERT_TRUE(logic.AttachBaseGroup(4, 0).ok());
    EXPECT_EQ(logic.BaseGroupMap().at(4), 0);
    const auto changes = Changes();
    // Two attaches of group 3 and one of group 4; the ware refused at the root is not among them.
    ASSERT_EQ(changes.size(), 3u);
    // A record describes the group that received the base group: bgm lists the base groups now in
    // it, here just 3.
    EXPECT_EQ(changes[1].gc, 2);
    EXPECT_EQ(changes[1].bgm, "3");
    EXPECT_EQ(changes[1].gn, "Вторая");
    // The root has no row of its own but is still reported, under code 0 and its caption.
    EXPECT_EQ(changes[2].gc, 0);
    EXPECT_EQ(changes[2].gn, "Все товары");
}

TEST_F(AltGroupsTest, DeletingAGroup)
{
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'С группой', 0)");
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (2, 'С товаром', 0)");
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (3, 'Дочерняя', 2)");
    TAltGroupsLogic logic = Logic();
    ASSERT_TRUE(logic.AttachBaseGroup(4, 1).ok());
    ASSERT_TRUE(logic.AttachWare(9, 2).ok());
    EXPECT_EQ(logic.WaresOfNode(2), (std::vector<TAltWareRow>{{9, "Чипсы"}}));
    // Drops the records of the two attaches, so that the checks below see only what deleting
    // reports.
    log.stored.clear();

    // Refused before any question: the list of questions below holds only the one about group 2.
    EXPECT_EQ(logic.DeleteNode(1).text, "Группу нельзя удалить, пока в ней есть базовые группы");
    confirmAnswer = false;
    // A declined question is neither success nor error: there is no text to show and nothing is
    // logged.
    EXPECT_EQ(logic.DeleteNode(2).kind, TAltGroupsResult::Silent);
    EXPECT_EQ(asked, (std::vector<std::string>{"Удалить альтернативную группу С товаром ?"}));
    EXPECT_TRUE(log.stored.empty());
    confirmAnswer = true;
    ASSERT_TRUE(logic.DeleteNode(2).ok());
    EXPECT_EQ(logic.Row(2), nullptr);
    ASSERT_NE(logic.Row(3), nullptr);
    // The child group is not deleted with its parent but moves up to the parent's own parent, here
    // the root.
    EXPECT_EQ(logic.Row(3)->parentCode, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alt_groups_mapping WHERE warecode = 9"), 0);
    const auto records = log.Records();
    // One record for the whole deletion: neither the moved child group nor the detached ware adds
    // another.
    ASSERT_EQ(records.size(), 1u);
    auto* deleted = dynamic_cast<data::TDeleteItemRec*>(records[0].get());
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->it, kAltGroupDeletedKind);
    EXPECT_EQ(deleted->ic, 2);

    // A base-group node's "Удалить" detaches it from the group it is in.
    ASSERT_TRUE(logic.DeleteNode(-4).ok());
    EXPECT_TRUE(logic.BaseGroupMap().empty());
    // The log was not cleared after the deletion above, but its record is of another type and is
    // not counted here.
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].gc, 1);
    EXPECT_EQ(Changes()[0].gn, "С группой");
    // The record names the group that was left, and its list of base groups is now empty.
    EXPECT_EQ(Changes()[0].bgm, "");
}

TEST_F(AltGroupsTest, OnlyASucceededOperationIsReported)
{
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'Первая', 0)");
    using TMain = std::function<bool(const data::TAltGroupsOp&)>;
    struct Case {
        const char* name;
        TMain main;
        std::function<TAltGroupsResult(TAltGroupsLogic&)> change;
        bool reported;
        std::string text;
    };
    const auto attach = [](TAltGroupsLogic& l) { return l.AttachBaseGroup(3, 1); };
    // An exception from the main computer counts as a refusal, with the same text. The third case
    // has no main computer and goes to the local storage, where no group 77 exists to edit. Only
    // the last case may leave a record.
    const std::vector<Case> cases{
        {"main computer refuses", [](const data::TAltGroupsOp&) { return false; }, attach, false,
         "Не удалось подключить базовую группу"},
        {"main computer lost", [](const data::TAltGroupsOp&) -> bool { throw std::runtime_error("нет связи"); },
         attach, false, "Не удалось подключить базовую группу"},
        {"local storage refuses an edit of no group", {},
         [](TAltGroupsLogic& l) { return l.PostGroup({77, "Нет такой", 0, false}, false); }, false,
         "Не удалось отредактировать альтернативную группу"},
        {"main computer takes it", [](const data::TAltGroupsOp&) { return true; }, attach, true, ""},
    };
    for (const Case& c : cases) {
        log.stored.clear();
        // A new logic for each case, so that nothing one case kept in memory reaches the next; the
        // database is shared, but no case here writes an attachment to it.
        TAltGroupsLogic logic = Logic(false, c.main);
        const TAltGroupsResult r = c.change(logic);
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(Changes().size(), c.reported ? 1u : 0u) << c.name;
    }
}

TEST_F(AltGroupsTest, AReadOnlyWindowOffersNoChange)
{
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'Первая', 0)");
    TAltGroupsLogic logic = Logic(true);
    // Group 1 is an ordinary group that has buttons in an editable window, so the empty set comes
    // from readOnly alone.
    EXPECT_EQ(logic.ButtonsFor(1), TAltNodeButtons{});
    EXPECT_FALSE(logic.CanEditName(1));
}

}  // namespace
}  // namespace warehouse
