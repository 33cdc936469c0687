// The users, groups and rights windows' logic over the rights tables of an
// embedded Firebird trade database the test makes empty: the dialogs' checks and what they store, the
// administrators' refusals, the three-state cycle of a right, and the
// rights tree's edits kept until one transaction stores them all.
#include "warehouse/exchange/rights_forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/password_hash.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The trade database with a seam: an armed statement text makes the next
// statement holding it fail, as a lost connection would.
class FailingAdapter final : public data::TShopStorageAdapter {
public:
    // Keeps a reference, so the inner adapter has to outlive this one; the fixture's TearDown
    // destroys this one first.
    explicit FailingAdapter(data::TShopStorageAdapter& inner) : inner_(inner) {}
    std::string failOn;  // "" never

    std::string BackEndName() const override { return inner_.BackEndName(); }
    bool IsFirebird() const override { return false; }
    // Reads are never made to fail: failOn is looked at in Exec only, so arming it with the text
    // of a SELECT does nothing.
    db::TDeskRows Query(const std::string& sql, const std::vector<Variant>& params = {}) override
    {
        return inner_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<Variant>& params = {}) override
    {
        // A case-sensitive search for a part of the statement. The throw comes before the inner
        // call, so the database does not see the failed statement. The text stays armed and fails
        // each matching statement until the test clears it.
        if (!failOn.empty() && sql.find(failOn) != std::string::npos)
            throw std::runtime_error("связь с базой данных потеряна");
        return inner_.Exec(sql, params);
    }
    std::string ConvertBooleanForSQL(bool value) const override { return inner_.ConvertBooleanForSQL(value); }
    std::string DateTimeToSQL(rtl::TDateTime value) const override { return inner_.DateTimeToSQL(value); }
    Variant BoolValue(bool value) const override { return inner_.BoolValue(value); }
    Variant DateTimeValue(rtl::TDateTime value) const override { return inner_.DateTimeValue(value); }
    // Transactions go straight to the real adapter, so a rollback after a forced failure is the
    // database's own, and the tests can check what it left behind.
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    bool HasTable(const std::string& name) override { return inner_.HasTable(name); }

private:
    data::TShopStorageAdapter& inner_;
};

// Each test gets its own chain: database, Firebird adapter, failing adapter, manager, each built
// over the one before. Tests act through the manager or a window's logic, then look at the stored
// rows through Count, Hash or Reread, so that a change made only in memory does not pass for a
// saved one.
class RightsFormsTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db = CreateAndOpen();
        fb = std::make_unique<data::TFbShopStorageAdapter>(*db);
        adapter = std::make_unique<FailingAdapter>(*fb);
        manager = std::make_unique<TAccessManager>(*adapter);
        // The structure and the first data are made before the load, because the database starts
        // without the rights tables. Afterwards the tests count on user 0, an active administrator
        // without a password, and on group 0, the administrators, with that user in it.
        manager->SetRootAccessObject(MakeNiRtAccessObjectTree());
        manager->CheckDBStructure();
        manager->CheckDBData();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // manager that did not load.
        ASSERT_TRUE(manager->LoadAccessData());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building, as each object uses the one after it in
        // this list. It has to be done by hand: the members' own destructors would run only after
        // FirebirdTest::TearDown.
        manager.reset();
        adapter.reset();
        fb.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    // Goes straight to the manager, past the editor's checks, so it can set up states the editor
    // refuses, such as a second active user while the administrator has no password. The user is
    // added before the password is saved. The caller owns the returned object.
    std::unique_ptr<TAccessSubject> NewUser(const std::string& name, const std::string& password, bool active = true)
    {
        auto u = std::make_unique<TAccessSubject>(*manager);
        u->name = name;
        u->active = active;
        manager->AddUser(*u);
        u->SavePassword(password);
        return u;
    }
    TAccessSubjectGroup& NewGroup(const std::string& name)
    {
        // The id -1 marks a group not stored yet; the first one added to a new database gets id 1.
        auto g = std::make_unique<TAccessSubjectGroup>(*manager, -1, name);
        // The reference is taken before the move, since g is empty afterwards. The manager owns
        // the group from then on, so the returned reference must not be used once the group is
        // deleted.
        TAccessSubjectGroup& ref = *g;
        manager->AddGroup(std::move(g));
        return ref;
    }
    std::int64_t Count(const std::string& sql, const std::vector<Variant>& params = {})
    {
        const auto rows = adapter->Query(sql, params);
        // Reads the first column of the first row. With no row, at() throws and the test fails,
        // where plain indexing would read out of bounds.
        return rtl::VarToInt64(rows.Rows.at(0).at(0));
    }
    std::string Hash(std::int32_t id)
    {
        // A subject loaded anew, so the answer does not depend on what the test's own user object
        // still holds.
        TAccessSubject u(*manager);
        u.LoadByID(id);
        return u.GetPwdHash();
    }
    // A fresh manager over the same store: what the database holds.
    std::unique_ptr<TAccessManager> Reread()
    {
        auto m = std::make_unique<TAccessManager>(*adapter);
        m->SetRootAccessObject(MakeNiRtAccessObjectTree());
        // The structure and data checks are left out here, so the second manager adds nothing to
        // the store it reads. EXPECT is used because ASSERT returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(m->LoadAccessData());
        return m;
    }

    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TFbShopStorageAdapter> fb;
    std::unique_ptr<FailingAdapter> adapter;
    std::unique_ptr<TAccessManager> manager;
};

TEST_F(RightsFormsTest, PasswordDialog)
{
    auto keeper = NewUser("Кладовщик", "старый");
    TPasswordDialogLogic dialog(*manager, *keeper);
    EXPECT_EQ(dialog.UserName(), "Кладовщик");
    // The two entries are compared before anything is stored, so the old password still matches
    // after the refusal.
    const TDialogOutcome differ = dialog.Save("новый", "новый2");
    EXPECT_FALSE(differ.ok);
    EXPECT_EQ(differ.message, kPasswordsDifferText);
    EXPECT_EQ(differ.focus, TRightsFocus::Password);
    EXPECT_TRUE(CheckPassword("старый", Hash(keeper->id)).matches);
    EXPECT_TRUE(dialog.Save("новый", "новый").ok);
    EXPECT_TRUE(CheckPassword("новый", Hash(keeper->id)).matches);
    // No rule on content: an empty password removes it for a user outside
    // the administrators.
    EXPECT_TRUE(dialog.Save("", "").ok);
    EXPECT_EQ(Hash(keeper->id), "");
}

TEST_F(RightsFormsTest, AnAdministratorsEmptyPasswordOnlyWhileNoOtherUserIsActive)
{
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    TPasswordDialogLogic dialog(*manager, admin);
    // Alone, the administrator keeps the empty password (the automatic login).
    ASSERT_TRUE(dialog.Save("секрет", "секрет").ok);
    EXPECT_TRUE(dialog.Save("", "").ok);
    EXPECT_EQ(Hash(0), "");
    // The password is set again before each new attempt. Without it the stored hash would be empty
    // already, and the next empty Save would not show a password being removed.
    ASSERT_TRUE(dialog.Save("секрет", "секрет").ok);
    // An inactive user does not count.
    auto sleeper = NewUser("Уволенный", "x", false);
    EXPECT_TRUE(dialog.Save("", "").ok);
    ASSERT_TRUE(dialog.Save("секрет", "секрет").ok);
    auto keeper = NewUser("Кладовщик", "к");
    // The only difference from the accepted attempt above is that the new user is active. The
    // refusal leaves the old password in force.
    const TDialogOutcome refused = dialog.Save("", "");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, kAdminEmptyPasswordText);
    EXPECT_TRUE(CheckPassword("секрет", Hash(0)).matches);
    // Every member of group 0 is an administrator, not only user 0.
    keeper->AttachToGroup(*manager->Group(0));
    TPasswordDialogLogic second(*manager, *keeper);
    EXPECT_EQ(second.Save("", "").message, kAdminEmptyPasswordText);
    // Nor can a user without a password join the administrators, in
    // either window.
    auto blank = NewUser("Пустой", "");
    TUsersAndGroupsLogic users(*manager);
    users.SelectUser(blank->id);
    // Attaching answers with the text of the refusal, or an empty text when it is done.
    EXPECT_EQ(users.AttachSelectedUser(0), kAdminWithoutPasswordText);
    TAccessTreeLogic tree(*manager);
    tree.SelectGroup(0);
    EXPECT_EQ(tree.AddToGroup(blank->id), kAdminWithoutPasswordText);
    // Checked in the table itself, for both windows at once: a refusal that still stored the
    // membership would show up here.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects_in_groups WHERE group_id = 0 AND subject_id = ?",
                    {Variant(blank->id)}),
              0);
}

TEST_F(RightsFormsTest, NoSecondActiveUserWhileAnAdministratorHasNoPassword)
{
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    ASSERT_TRUE(admin.GetPwdHash().empty()) << "a new database's administrator logs in by itself";
    // A new active user: refused, nothing stored; an inactive one is taken.
    {
        TAccessSubject fresh(*manager);
        TUserEditorLogic add(*manager, fresh);
        // The passwords agree and the name is free, so the active flag is what gets this refused;
        // the same entry with the flag off is accepted below.
        const TDialogOutcome refused = add.Save("Кладовщик", "к", "к", "", true);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, kActivateWhileAdminWithoutPasswordText);
        // Only the administrator's row: the refusal comes before the insert. The same editor then
        // saves successfully, so a refused Save leaves the new subject usable.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects"), 1);
        ASSERT_TRUE(add.Save("Кладовщик", "к", "к", "", false).ok);
    }
    TAccessSubject keeper(*manager);
    // The first user added after administrator 0 has id 1.
    keeper.LoadByID(1);
    // Activating the stored inactive user: refused too; other edits pass.
    {
        TUserEditorLogic edit(*manager, keeper);
        // Switching the flag on is what is refused. The same description with the flag off goes
        // through in the next step.
        EXPECT_EQ(edit.Save("Кладовщик", "", "", "склад", true).message, kActivateWhileAdminWithoutPasswordText);
        ASSERT_TRUE(edit.Save("Кладовщик", "", "", "склад", false).ok);
    }
    // Another administrator without a password counts as well.
    TPasswordDialogLogic(*manager, admin).Save("секрет", "секрет");
    // Administrator 0 has a password by now, so this second administrator, active and without one,
    // is the only ground left for the refusal below.
    auto second = NewUser("Заместитель", "");
    second->AttachToGroup(*manager->Group(0));
    {
        TUserEditorLogic edit(*manager, keeper);
        EXPECT_EQ(edit.Save("Кладовщик", "", "", "склад", true).message, kActivateWhileAdminWithoutPasswordText);
    }
    // With this the last administrator without a password is gone, and the very edit refused above
    // passes.
    second->SavePassword("з");
    {
        TUserEditorLogic edit(*manager, keeper);
        EXPECT_TRUE(edit.Save("Кладовщик", "", "", "склад", true).ok);
    }
    // Loaded again, so the flag checked is the stored one.
    keeper.LoadByID(1);
    EXPECT_TRUE(keeper.active);
}

TEST_F(RightsFormsTest, UserEditorChecksInOrder)
{
    auto keeper = NewUser("Кладовщик", "к");
    struct Case {
        const char* name;
        std::string userName, password, confirmation;
        const char* message;
        TRightsFocus focus;
    };
    // The first row breaks two rules, an empty name and passwords that differ, and the name's
    // message wins, so the name is checked first. All rows ask for an active user while the
    // administrator has no password, which would be refused as well, so these three checks also
    // come before that one. A duplicate name moves the focus nowhere.
    const Case cases[] = {
        {"an empty name", "", "a", "b", kNoLoginText, TRightsFocus::Name},
        {"a name of blanks", "   ", "a", "a", kNoLoginText, TRightsFocus::Name},
        {"passwords differ", "Новый", "a", "b", kUserPasswordsDifferText, TRightsFocus::Password},
        {"another user's name, trimmed", " Кладовщик  ", "a", "a", kUserExistsText, TRightsFocus::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAccessSubject fresh(*manager);
        TUserEditorLogic editor(*manager, fresh);
        const TDialogOutcome out = editor.Save(c.userName, c.password, c.confirmation, "", true);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.focus, c.focus);
        // The administrator and the storekeeper: no refused entry has added a row.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects"), 2);
    }
}

TEST_F(RightsFormsTest, UserEditorStoresNewAndExistingUsers)
{
    // A second active user needs the administrator's password.
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    admin.SavePassword("секрет");
    TAccessSubject fresh(*manager);
    TUserEditorLogic add(*manager, fresh);
    EXPECT_EQ(add.Caption(), "Добавление пользователя");
    EXPECT_TRUE(add.ShowsPasswordPanel());
    // The name is stored as typed; the password after the user's row.
    // (The database compares names without trailing blanks.)
    ASSERT_TRUE(add.Save("Кассир ", "пароль", "пароль", "смена 1", true).ok);
    // The editor fills in the subject it was given, so the caller reads the new id from its own
    // object.
    EXPECT_EQ(fresh.id, 1);
    TAccessSubject stored(*manager);
    stored.LoadByID(1);
    EXPECT_EQ(stored.name, "Кассир ");
    EXPECT_EQ(stored.description, "смена 1");
    EXPECT_TRUE(CheckPassword("пароль", stored.GetPwdHash()).matches);

    // The subject now has a stored id, and this turns the same editor from adding to editing:
    // another caption and no password panel. Empty password arguments then mean no change, not
    // removal.
    TUserEditorLogic edit(*manager, stored);
    EXPECT_EQ(edit.Caption(), "Редактирование данных пользователя");
    EXPECT_FALSE(edit.ShowsPasswordPanel());
    EXPECT_FALSE(edit.NameReadOnly());
    // Its own name, trimmed: only description and the active flag change;
    // the password is never touched.
    ASSERT_TRUE(edit.Save("Кассир", "", "", "смена 2", false).ok);
    TAccessSubject again(*manager);
    again.LoadByID(1);
    EXPECT_EQ(again.name, "Кассир ");
    EXPECT_EQ(again.description, "смена 2");
    EXPECT_FALSE(again.active);
    EXPECT_TRUE(CheckPassword("пароль", again.GetPwdHash()).matches);
    // A free name is stored as typed.
    ASSERT_TRUE(edit.Save("Старший кассир", "", "", "смена 2", true).ok);
    again.LoadByID(1);
    EXPECT_EQ(again.name, "Старший кассир");
}

TEST_F(RightsFormsTest, TheAdministratorKeepsItsNameAndStaysActive)
{
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    TUserEditorLogic edit(*manager, admin);
    EXPECT_TRUE(edit.NameReadOnly());
    EXPECT_FALSE(edit.ActiveEnabled());
    // Save reports success although it drops the new name and the cleared flag: of the three
    // changes only the description is stored. A caller gets no message about the other two.
    ASSERT_TRUE(edit.Save("Хакер", "", "", "главный", false).ok);
    TAccessSubject stored(*manager);
    stored.LoadByID(0);
    EXPECT_EQ(stored.name, "Администратор");
    EXPECT_TRUE(stored.active);
    EXPECT_EQ(stored.description, "главный");
}

TEST_F(RightsFormsTest, GroupEditor)
{
    NewGroup("Кладовщики");
    // This group is never handed to the manager. The editor only changes the name inside the group
    // object; adding it to the store is a separate step.
    TAccessSubjectGroup fresh(*manager, -1, "");
    TGroupEditorLogic add(fresh);
    EXPECT_EQ(add.Caption(), "Добавление группы");
    EXPECT_EQ(add.Save(" ").message, kNoGroupNameText);
    // Trailing blanks do not make a name different: this one equals "Кладовщики" once trimmed.
    EXPECT_EQ(add.Save("Кладовщики  ").message, kGroupExistsText);
    ASSERT_TRUE(add.Save("  Кассиры ").ok);
    EXPECT_EQ(fresh.Name(), "Кассиры");  // trimmed into the group
    // Group 1 is the one added at the start of the test. Its own name is not counted as a
    // duplicate, or an unchanged group could not be saved.
    TGroupEditorLogic edit(*manager->Group(1));
    EXPECT_EQ(edit.Caption(), "Редактирование группы");
    EXPECT_TRUE(edit.Save("Кладовщики").ok);  // its own name
}

TEST_F(RightsFormsTest, UsersAndGroupsWindow)
{
    auto keeper = NewUser("Кладовщик", "к");
    TUsersAndGroupsLogic logic(*manager);
    ASSERT_EQ(logic.Users().size(), 2u);
    EXPECT_EQ(logic.Users()[1].name, "Кладовщик");
    // The window opens with user 0 selected, so the user's groups listed next are the
    // administrator's.
    EXPECT_EQ(logic.SelectedUser(), 0);
    ASSERT_EQ(logic.UserGroups().size(), 1u);
    EXPECT_EQ(logic.UserGroups()[0].name, "Администраторы");

    // A new group gets the next id and joins the lists.
    auto group = logic.NewGroup();
    // The order for a new group: the window makes it, the editor checks and sets the name, and
    // AddGroup takes it over. After the move the test's pointer is empty, so the result is read
    // from the window's list.
    TGroupEditorLogic editor(*group);
    ASSERT_TRUE(editor.Save(" Кладовщики ").ok);
    logic.AddGroup(std::move(group));
    ASSERT_EQ(logic.Groups().size(), 2u);
    EXPECT_EQ(logic.Groups()[1].id, 1);
    EXPECT_EQ(logic.Groups()[1].name, "Кладовщики");

    logic.SelectUser(keeper->id);
    // The new user is in no group yet, so both groups are offered.
    ASSERT_EQ(logic.OtherGroups().size(), 2u);
    EXPECT_EQ(logic.AttachSelectedUser(1), "");
    ASSERT_EQ(logic.UserGroups().size(), 1u);
    EXPECT_EQ(logic.UserGroups()[0].id, 1);
    // Reloads keep the selected user.
    logic.Reload();
    EXPECT_EQ(logic.SelectedUser(), keeper->id);
    EXPECT_EQ(logic.MemberCount(1), 1);

    // Edited: the name as typed.
    logic.SaveEditedGroup(*manager->Group(1), "Склад ");
    // Read by a second manager, so the blank at the end is shown to be in the database and not
    // just in the group in memory. The group editor trims names; this call does not.
    EXPECT_EQ(Reread()->Group(1)->Name(), "Склад ");

    EXPECT_EQ(logic.DetachSelectedUser(1), "");
    EXPECT_TRUE(logic.UserGroups().empty());
    EXPECT_EQ(logic.MemberCount(1), 0);
    // A group's rights and memberships go with it.
    manager->Group(1)->Allow(manager->Root()->Id(), arView);
    // A right and a membership are stored first, so that the zero counts after the deletion show
    // rows being removed and not rows that never existed.
    manager->Group(1)->SaveRights(*manager->Root());
    keeper->AttachToGroup(*manager->Group(1));
    logic.DeleteGroup(1);
    EXPECT_EQ(logic.Groups().size(), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_rights WHERE group_id = 1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects_in_groups WHERE group_id = 1"), 0);
}

TEST_F(RightsFormsTest, TheAdministratorsAreRefusedInBothWindows)
{
    TUsersAndGroupsLogic users(*manager);
    // These two only answer with a text, empty when the action is allowed, so a window can ask
    // before it opens anything. The acting methods below throw for group 0 on their own, so a
    // caller that skips the question is still stopped.
    EXPECT_EQ(TUsersAndGroupsLogic::EditGroupRefusal(0), kEditAdminsRefusedText);
    EXPECT_EQ(TUsersAndGroupsLogic::DeleteGroupRefusal(0), kDeleteAdminsRefusedText);
    EXPECT_EQ(TUsersAndGroupsLogic::EditGroupRefusal(1), "");
    EXPECT_EQ(TUsersAndGroupsLogic::DeleteGroupRefusal(1), "");
    EXPECT_THROW(users.DeleteGroup(0), EAccessRightsError);
    EXPECT_THROW(users.SaveEditedGroup(*manager->Group(0), "Все"), EAccessRightsError);
    users.SelectUser(0);
    // Both windows refuse to take user 0 out of group 0, each with its own text.
    EXPECT_EQ(users.DetachSelectedUser(0), kDetachAdminRefusedText);
    TAccessTreeLogic tree(*manager);
    tree.SelectGroup(0);
    EXPECT_FALSE(tree.RightsShown());
    EXPECT_EQ(tree.RemoveFromGroup(0), kTreeDetachAdminRefusedText);
    // The refused calls above must have left the membership, the group's row and its name as they
    // were.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects_in_groups WHERE group_id = 0 AND subject_id = 0"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subject_groups WHERE id = 0"), 1);
    EXPECT_EQ(Reread()->Group(0)->Name(), "Администраторы");
}

TEST_F(RightsFormsTest, TheTreeWalksDepthFirstAndSortsTheGroups)
{
    // Added out of alphabetical order, so ids and list places differ: Кассиры gets id 1 and
    // Бухгалтеры id 2, but Бухгалтеры is listed first.
    NewGroup("Кассиры");
    NewGroup("Бухгалтеры");
    TAccessTreeLogic tree(*manager);
    const auto& objects = tree.Objects();
    ASSERT_EQ(objects.size(), 27u);
    EXPECT_EQ(objects[0].code, 0);
    // The root names itself as its parent, so a climb by parentCode has to stop at code 0.
    EXPECT_EQ(objects[0].parentCode, 0);
    EXPECT_EQ(objects[0].name, "Нирт");
    EXPECT_EQ(objects[1].name, "Настройки");
    EXPECT_EQ(objects[1].parentCode, 0);
    // Скидки, a child of Настройки, comes before Склад, the next child of the root. A walk level
    // by level would put them the other way round.
    EXPECT_EQ(objects[2].name, "Скидки");
    EXPECT_EQ(objects[2].parentCode, 1);
    EXPECT_EQ(objects[3].name, "Склад");
    EXPECT_EQ(objects[3].parentCode, 0);
    // The code is the object's place in this walk, while the id belongs to the access object and
    // is what the groups' rights are kept under. The two must not be mixed.
    EXPECT_EQ(objects[2].id, manager->GetAccessObject("Нирт/Настройки/Скидки").Id());
    ASSERT_EQ(tree.Groups().size(), 3u);
    EXPECT_EQ(tree.Groups()[0].name, "Администраторы");
    EXPECT_EQ(tree.Groups()[1].name, "Бухгалтеры");
    EXPECT_EQ(tree.Groups()[2].name, "Кассиры");
    EXPECT_EQ(tree.SelectedGroup(), 0);
    EXPECT_EQ(tree.TreeCaption(), "Объекты доступа для группы Администраторы");
    // SelectGroup takes an id, not a place in the list: 2 selects Бухгалтеры, although place 2
    // holds Кассиры.
    tree.SelectGroup(2);
    EXPECT_EQ(tree.TreeCaption(), "Объекты доступа для группы Бухгалтеры");
    EXPECT_TRUE(tree.RightsShown());
}

TEST_F(RightsFormsTest, ShownRightsFollowTheNearestBitUpward)
{
    TAccessSubjectGroup& g = NewGroup("Кладовщики");
    const TAccessObject& store = manager->GetAccessObject("Нирт/Склад");
    const TAccessObject& docs = manager->GetAccessObject("Нирт/Склад/Документы");
    // Three bits in all: viewing allowed on the store, creating denied and editing allowed on its
    // documents. The other rights have no bit at either level.
    g.Allow(store.Id(), arView);
    g.Deny(docs.Id(), arCreate);
    g.Allow(docs.Id(), arEdit);
    TAccessTreeLogic tree(*manager);
    tree.SelectGroup(g.Id());
    // SelectObject wants the code, so it is looked up by the object's id. If the loop found
    // nothing, -1 would be passed on.
    int docsCode = -1;
    for (const auto& o : tree.Objects())
        if (o.id == docs.Id())
            docsCode = o.code;
    tree.SelectObject(docsCode);
    const auto& rows = tree.Rights();
    ASSERT_EQ(rows.size(), 6u);
    struct Expect {
        int right;
        const char* name;
        // allowed is the answer in force, fromParent says the object has no bit of its own, and
        // atParent is the answer one level up. Viewing has no bit on the documents but is allowed
        // on the store, so all three are true. Creating is denied on the documents themselves, so
        // fromParent is false. Deleting has no bit anywhere, which counts as not allowed, and
        // still shows as coming from the parent.
        bool allowed, fromParent, atParent, supported;
    };
    // Documents support view, create, edit, delete (15).
    const Expect expected[] = {
        {arView, "просмотр", true, true, true, true},        {arCreate, "создание", false, false, false, true},
        {arEdit, "редактирование", true, false, false, true}, {arDelete, "удаление", false, true, false, true},
        {arExecute, "выполнение", false, true, false, false}, {arCantModifyDetails, "нельзя модифицировать", false, true, false, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        // The rows stand in the order of the rights' values, so a right serves as the index of its
        // row.
        const TRightRow& row = rows[static_cast<std::size_t>(e.right)];
        EXPECT_EQ(row.name, e.name);
        EXPECT_EQ(row.allowed, e.allowed);
        EXPECT_EQ(row.isFromParent, e.fromParent);
        EXPECT_EQ(row.allowedAtParent, e.atParent);
        EXPECT_EQ(row.isSupported, e.supported);
    }
    // The root has no parent.
    tree.SelectObject(0);
    EXPECT_FALSE(tree.Rights()[arView].allowedAtParent);
}

TEST_F(RightsFormsTest, AClickCyclesThroughThreeStatesAndAnUnsupportedRightStays)
{
    TAccessSubjectGroup& g = NewGroup("Кладовщики");
    const TAccessObject& store = manager->GetAccessObject("Нирт/Склад");
    const TAccessObject& docs = manager->GetAccessObject("Нирт/Склад/Документы");
    // Set on the parent only, so the documents begin with an inherited yes, and a click back to
    // inherited can be told from a denial.
    g.Allow(store.Id(), arView);
    TAccessTreeLogic tree(*manager);
    tree.SelectGroup(g.Id());
    for (const auto& o : tree.Objects())
        if (o.id == docs.Id())
            tree.SelectObject(o.code);
    struct Step {
        bool allowed, fromParent;
    };
    // Inherited (the parent allows), denied, allowed, inherited again.
    const Step cycle[] = {{false, false}, {true, false}, {true, true}, {false, false}};
    EXPECT_TRUE(tree.Rights()[arView].allowed);
    EXPECT_TRUE(tree.Rights()[arView].isFromParent);
    for (const Step& s : cycle) {
        tree.ClickAllowed(arView);
        EXPECT_EQ(tree.Rights()[arView].allowed, s.allowed);
        EXPECT_EQ(tree.Rights()[arView].isFromParent, s.fromParent);
    }
    // Four clicks make one full round of three and one step more, so the cycle ends on denied. The
    // bit is in the group object at once, with no Save.
    EXPECT_TRUE(g.IsDenied(docs.Id(), arView));
    EXPECT_FALSE(g.IsAllowed(docs.Id(), arView));
    // Executing is not a right of the documents: the click changes nothing.
    tree.ClickAllowed(arExecute);
    EXPECT_FALSE(tree.Rights()[arExecute].allowed);
    EXPECT_TRUE(tree.Rights()[arExecute].isFromParent);
    // The shown row alone would not tell a missing bit from a denied one, so the group is asked as
    // well.
    EXPECT_FALSE(g.IsDenied(docs.Id(), arExecute));
    // Nor do clicks for the administrators, whose rights are not shown.
    tree.SelectGroup(0);
    tree.ClickAllowed(arView);
    EXPECT_FALSE(manager->Group(0)->IsDenied(docs.Id(), arView));
}

TEST_F(RightsFormsTest, TheTreeKeepsEveryEditUntilSaveStoresThemInOneTransaction)
{
    TAccessSubjectGroup& g = NewGroup("Кладовщики");
    TAccessSubjectGroup& h = NewGroup("Кассиры");
    const TAccessObject& settings = manager->GetAccessObject("Нирт/Настройки");
    const TAccessObject& discounts = manager->GetAccessObject("Нирт/Настройки/Скидки");
    const auto codeOf = [&](const TAccessTreeLogic& tree, const TAccessObject& o) {
        for (const auto& row : tree.Objects())
            if (row.id == o.Id())
                return row.code;
        // No object has this code; it stands for an id that is not in the tree.
        return -1;
    };
    // Leaves three edits pending, spread over two objects and two groups: g may view the settings,
    // g may not delete discounts, h may not create them. The same edits are then cancelled,
    // abandoned, failed and saved in turn.
    const auto edit = [&](TAccessTreeLogic& tree) {
        tree.SelectGroup(g.Id());
        tree.SelectObject(codeOf(tree, settings));
        tree.ClickAllowed(arView);  // denied
        tree.ClickAllowed(arView);  // allowed
        // Moving to another object and another group stores nothing yet.
        tree.SelectObject(codeOf(tree, discounts));
        tree.ClickAllowed(arDelete);  // denied
        // The selected object stays the same when the group changes, so the next click falls on
        // the discounts for the other group.
        tree.SelectGroup(h.Id());
        tree.ClickAllowed(arCreate);  // denied
        EXPECT_TRUE(tree.HasPendingEdits());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM access_rights"), 0);
    };
    {
        // "Отмена" drops them all, the first object's too.
        TAccessTreeLogic tree(*manager);
        edit(tree);
        tree.Cancel();
        // The clicks had changed the group objects already, so cancelling has to take the bits
        // back out of them, not just forget a list of edits.
        EXPECT_FALSE(g.IsAllowed(settings.Id(), arView));
        EXPECT_FALSE(g.IsDenied(discounts.Id(), arDelete));
        EXPECT_FALSE(h.IsDenied(discounts.Id(), arCreate));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM access_rights"), 0);
    }
    {
        // A window closed without saving drops them as well.
        TAccessTreeLogic tree(*manager);
        // The window goes out of scope with its edits pending, and the groups, which live on in
        // the manager, must be back as they were.
        edit(tree);
    }
    EXPECT_FALSE(g.IsAllowed(settings.Id(), arView));
    {
        // A failing statement stores none of them, and they stay pending.
        TAccessTreeLogic tree(*manager);
        edit(tree);
        // The first insert of a right throws inside Save, before it reaches the database.
        adapter->failOn = "INSERT INTO access_rights";
        EXPECT_THROW(tree.Save(), std::runtime_error);
        // Cleared before the second attempt, which would otherwise fail in the same way.
        adapter->failOn.clear();
        // Save has to close its transaction before the exception leaves it; one left open would
        // take in whatever is run next.
        EXPECT_FALSE(adapter->InTransaction());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM access_rights"), 0);
        // The edits survive the failure in the window and in the groups, so the user can save
        // again without repeating the clicks.
        EXPECT_TRUE(tree.HasPendingEdits());
        EXPECT_TRUE(g.IsAllowed(settings.Id(), arView));
        // "Сохранить" then stores all three.
        tree.Save();
        EXPECT_FALSE(tree.HasPendingEdits());
    }
    // Four clicks but three rows: the two on the settings changed one right, and only its last
    // state, allowed, is stored.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_rights"), 3);
    const auto stored = Reread();
    EXPECT_TRUE(stored->Group(g.Id())->IsAllowed(settings.Id(), arView));
    EXPECT_TRUE(stored->Group(g.Id())->IsDenied(discounts.Id(), arDelete));
    EXPECT_TRUE(stored->Group(h.Id())->IsDenied(discounts.Id(), arCreate));
}

TEST_F(RightsFormsTest, TheTreeMovesUsersInAndOutOfTheGroup)
{
    auto keeper = NewUser("Кладовщик", "к");
    auto sleeper = NewUser("Уволенный", "у", false);
    TAccessSubjectGroup& g = NewGroup("Кладовщики");
    TAccessTreeLogic tree(*manager);
    tree.SelectGroup(g.Id());
    EXPECT_TRUE(tree.GroupUsers().empty());
    // The administrator, the storekeeper and the inactive user.
    ASSERT_EQ(tree.OutsideUsers().size(), 3u);  // inactive users too
    // Moving a user is stored at once, unlike a click on a right: the count at the end finds the
    // membership although Save is never called.
    EXPECT_EQ(tree.AddToGroup(sleeper->id), "");
    EXPECT_EQ(tree.AddToGroup(keeper->id), "");
    ASSERT_EQ(tree.GroupUsers().size(), 2u);
    // Only the administrator is left outside.
    EXPECT_EQ(tree.OutsideUsers().size(), 1u);
    EXPECT_EQ(tree.RemoveFromGroup(sleeper->id), "");
    ASSERT_EQ(tree.GroupUsers().size(), 1u);
    EXPECT_EQ(tree.GroupUsers()[0].name, "Кладовщик");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM access_subjects_in_groups WHERE group_id = ?", {Variant(g.Id())}), 1);
}

}  // namespace
}  // namespace warehouse
