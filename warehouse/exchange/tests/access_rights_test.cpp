// Users, groups, rights and login on an embedded Firebird trade database
// the test makes empty: the manager builds its five tables and its first
// rows, the decisions of a group follow the tree, and logins go by the
// stored password forms.
#include "warehouse/exchange/access_rights.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/base/runtime/log.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "platform/os/registry.h"
#include "warehouse/exchange/login_logic.h"
#include "warehouse/exchange/password_hash.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The tree as the program's rights editor lists it: path, GUID, supported
// rights, in walk order (which is also the order of the stored ids).
struct TreeRow {
    const char* path;
    const char* guid;
    // A bit mask, where 0 puts no limit on the rights instead of forbidding them all;
    // SupportedRightsMask below checks both forms.
    int rights;
};
// Parents stand before their children, and the position matters: the row at index i is expected to
// have id i + 1. Adding, removing or moving an object therefore shifts the expected ids after it,
// and the count of 27 written out in several tests has to follow.
const TreeRow kTree[] = {
    {"Нирт", "{8E712DAE-CFB7-46AD-AA8C-77BE483EE90C}", 0},
    {"Нирт/Настройки", "{3A486617-4199-4937-B5F8-ED0EB55A828E}", 1},
    {"Нирт/Настройки/Скидки", "{76F3DD24-E4EB-47B6-A621-FE9C9A468EBD}", 15},
    {"Нирт/Склад", "{0DA93F78-AAC0-406F-BA31-FB9C3DE5CFAA}", 0},
    {"Нирт/Склад/Документы", "{04308821-DCF0-458E-9222-9EF80FD6A318}", 15},
    {"Нирт/Склад/Документы/Резервирование товара", "{1580E2F4-0BF3-4FBB-BDAC-D0DAF27A99D7}", 2},
    {"Нирт/Склад/Документы/Переоценка", "{B989DE5D-4B30-4E5A-B3DF-5FA4E1631B73}", 2},
    {"Нирт/Склад/Документы/Списание товара", "{57B9B771-39F6-485E-AE24-5DC011B27797}", 2},
    {"Нирт/Склад/Документы/Оприходование товара", "{165A62C8-2C6A-48E6-AD7A-3DFF84D5B7F2}", 2},
    {"Нирт/Склад/Документы/Инвентаризация", "{AF8FDD49-1470-447A-8CA7-E47185840DB4}", 10},
    {"Нирт/Склад/Документы/Безналичный расход", "{D4D6A7D9-C7A5-4D85-9647-DB51E15416A0}", 2},
    {"Нирт/Склад/Документы/Перемещение на другой объект", "{FB0C5E85-99B1-4DFE-B9FA-43D6476EFAC7}", 2},
    {"Нирт/Склад/Документы/Прием с другого объекта", "{CF5F3CF3-DDD8-455A-BDDB-EE1C1B8D813D}", 2},
    {"Нирт/Склад/Документы/Прием от поставщика", "{917D92BE-3600-4F51-AE10-F535CA52DE28}", 2},
    {"Нирт/Склад/Документы/Заявки на получение товара", "{1D4A96C9-9E9A-4C17-A52A-195ED4EA8570}", 36},
    {"Нирт/Склад/Документы/Возврат поставщику", "{5579DB3C-EBBF-46E7-88A4-2AD34FCE52FE}", 2},
    {"Нирт/Склад/Документы/Перепроведение документов", "{481F753C-F9B1-4318-83B8-DB83F9B1FB69}", 16},
    {"Нирт/Склад/Справочники", "{CDFDBEE0-DE78-4012-9EC9-F5FD72A3E282}", 0},
    {"Нирт/Склад/Справочники/Клиенты", "{9308B846-B11D-4E45-904C-3F7B66BD75EB}", 10},
    {"Нирт/Склад/Справочники/Альтернативные группы товаров", "{6751CCE5-AD33-4513-B06B-9E43C280DEEB}", 10},
    {"Нирт/Склад/Справочники/Свойства товаров", "{72F8E2BF-B8E8-49FF-8E89-4651B00C2B78}", 10},
    {"Нирт/Склад/Справочники/Поставщики", "{75753224-0AD9-4DE4-9199-1CF0A524D534}", 10},
    {"Нирт/Склад/Справочники/Единицы измерения", "{66EF2791-0CDB-4F26-9859-8A1C399437BF}", 10},
    {"Нирт/Склад/Справочники/Торговые объекты", "{9F30969F-78AB-49B0-9A82-921CC5C3D8FB}", 10},
    {"Нирт/Склад/Справочники/Товары", "{BF7B79A5-A661-49D5-92A6-DA9A485A29CA}", 10},
    {"Нирт/Склад/Справочники/Товары/Штрих-коды", "{04A7B1C4-770C-4E5A-9036-B8E98FE0D036}", 10},
    {"Нирт/Склад/Справочники/Товары/Штрих-коды/Глобальные штрих-коды", "{524DB3B0-7CD7-4B11-8EF4-167BE6037E40}", 10},
};

// Log lines of the test, from any thread.
class LogLines {
public:
    // Takes over the process-wide log hook for the lifetime of the object. A test declares it
    // after its preparation when the lines of that preparation should stay out of Text().
    LogLines()
    {
        // Installed in the body, when the mutex and the text already exist, because another thread
        // may log at once. The lambda holds this, so the object must stay where it is while the
        // hook is in place.
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock_);
            lines_ += line + "\n";
        });
    }
    // The old hook is put back before the members are destroyed, so later lines do not go to a
    // dead object. Two objects alive together must end in reverse order of creation.
    ~LogLines() { core::SetOnLogLine(previous_); }
    // Returns a copy made under the lock, so a test can search it while other threads go on
    // logging.
    std::string Text()
    {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }

private:
    core::LogLineHook previous_;
    std::mutex lock_;
    std::string lines_;
};

// Each test gets its own database, taken through the whole start-up by SetUp. Tests therefore
// begin with the administrator, the administrators' group and the object tree in place, and what
// one stores is not seen by another.
class AccessRightsTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // Built from the bottom up: the adapter needs the open database and the manager needs the
        // adapter.
        db = CreateAndOpen();
        adapter = std::make_unique<data::TFbShopStorageAdapter>(*db);
        manager = std::make_unique<TAccessManager>(*adapter);
        Start();
    }
    void TearDown() override
    {
        // Taken down in the opposite order, so neither the manager nor the adapter outlives what
        // it was built on. The base class cleans up last, when the database object is gone.
        manager.reset();
        adapter.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    // The program's start-up order.
    bool Start()
    {
        // The order is needed: the tree says which objects must have rows, the tables must exist
        // before rows go into them, and loading reads those rows. Tests call Start() again to act
        // out a restart of the program on the same database.
        manager->SetRootAccessObject(MakeNiRtAccessObjectTree());
        manager->CheckDBStructure();
        manager->CheckDBData();
        return manager->LoadAccessData();
    }
    // Raises for a path that is not in the tree, so a misspelt path ends the test instead of
    // giving a wrong id.
    std::int32_t IdOf(const std::string& path) { return manager->GetAccessObject(path).Id(); }
    // Asks the database directly, past the manager, so a check sees what was stored and not what
    // the manager holds in memory.
    rtl::Variant Value(const std::string& sql, const std::vector<Variant>& params = {})
    {
        return data::testing::QueryValue(*db, sql, params);
    }
    // The user is added first, because the password is saved for a row that must already exist and
    // the id comes from AddUser. The caller owns the returned object. An empty password is stored
    // as the empty text, which the login and auto-login tests rely on.
    std::unique_ptr<TAccessSubject> NewUser(const std::string& name, const std::string& password, bool active = true)
    {
        auto u = std::make_unique<TAccessSubject>(*manager);
        u->name = name;
        u->active = active;
        manager->AddUser(*u);
        u->SavePassword(password);
        return u;
    }

    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TFbShopStorageAdapter> adapter;
    std::unique_ptr<TAccessManager> manager;
};

// SetUp has already run the start-up on the empty database, so the first part just inspects what
// it left. Id 0 is taken by both the administrator and the administrators' group; later users and
// groups count from 1.
TEST_F(AccessRightsTest, AnEmptyDatabaseGetsItsTablesTheAdministratorsAndEveryObject)
{
    for (const char* table :
         {"access_objects", "access_subjects", "access_subject_groups", "access_subjects_in_groups", "access_rights"})
        EXPECT_TRUE(adapter->HasTable(table)) << table;
    EXPECT_EQ(rtl::VarToStr(Value("SELECT name FROM access_subject_groups WHERE id = 0")), "Администраторы");
    EXPECT_EQ(rtl::VarToStr(Value("SELECT name FROM access_subjects WHERE id = 0")), "Администратор");
    // The first administrator has no password, which is one of the conditions for logging in
    // without a window.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT pwd_hash FROM access_subjects WHERE id = 0")), "");
    EXPECT_EQ(rtl::VarToInt(Value("SELECT is_active FROM access_subjects WHERE id = 0")), 1);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_subjects_in_groups WHERE subject_id = 0 AND group_id = 0")),
              1);
    ASSERT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_objects")), 27);
    // Ids count up from 1 in walk order; every row of the tree is there with
    // its GUID and supported rights.
    const auto objects = manager->Objects();
    // Stops the test on a wrong count, since the loop below indexes objects by the position in
    // kTree.
    ASSERT_EQ(objects.size(), std::size(kTree));
    for (std::size_t i = 0; i < std::size(kTree); ++i) {
        SCOPED_TRACE(kTree[i].path);
        const TAccessObject& o = manager->GetAccessObject(kTree[i].path);
        // Compares addresses, not contents: the walk, the path and the GUID must all lead to the
        // one object the manager holds.
        EXPECT_EQ(&o, objects[i]);
        EXPECT_EQ(o.Guid(), kTree[i].guid);
        EXPECT_EQ(o.SupportedRights(), kTree[i].rights);
        EXPECT_EQ(&manager->GetAccessObject(kTree[i].guid), &o);
        // For example, the row at index 6, "Переоценка", must have id 7.
        EXPECT_EQ(o.Id(), static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(rtl::VarToStr(Value("SELECT guid FROM access_objects WHERE id = ?", {Variant(o.Id())})),
                  kTree[i].guid);
    }
    // A second start adds nothing.
    EXPECT_TRUE(Start());
    // Had the second start failed to recognise its own rows, this count would have grown beyond
    // 27.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_objects")), 27);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_subjects")), 1);
}

TEST_F(AccessRightsTest, SupportedRightsMask)
{
    // 36 is 32 + 4, two bits, matching the two rights expected to be supported below. The mask 0
    // of the other object must accept every right from 0 to 7.
    TAccessObject all("a", "{A}", 0), requests("b", "{B}", 36);
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(all.IsRightSupported(r)) << r;
    EXPECT_FALSE(all.IsRightSupported(8) && requests.IsRightSupported(8));
    EXPECT_TRUE(requests.IsRightSupported(arEdit));
    EXPECT_TRUE(requests.IsRightSupported(arCantModifyDetails));
    EXPECT_FALSE(requests.IsRightSupported(arView));
    // A right beyond the bits of the mask must come back as unsupported, not raise.
    EXPECT_FALSE(requests.IsRightSupported(9));
}

// One lookup function takes both a path and a GUID, and the message says which of the two was not
// found.
TEST_F(AccessRightsTest, UnknownObjectsRaiseAndAreLogged)
{
    LogLines log;
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Нирт/Нет", "Права доступа: Объект по пути \"Нирт/Нет\" не найден"},
        {"{00000000-0000-0000-0000-000000000000}",
         "Права доступа: Объект по guid \"{00000000-0000-0000-0000-000000000000}\" не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Must raise; the failure on the next line is reached just when it returns normally.
            manager->GetAccessObject(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const EAccessRightsError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // The log line is searched without the prefix that the exception text carries. The prefix
        // is cut by its size in bytes, as a Cyrillic letter takes two bytes in UTF-8 and counting
        // letters would cut too early.
        EXPECT_NE(log.Text().find(std::string(c.error).substr(std::string("Права доступа: ").size())),
                  std::string::npos);
    }
}

// Builds one group with allowances and denials at different depths of the tree, stores them,
// restarts and then asks about single rights. The rule under test: the nearest object with a
// decision on that right settles it, going up through the parents, and with no decision up to the
// root the answer is no.
TEST_F(AccessRightsTest, DecisionsOfAGroup)
{
    // Rows stored for group 1, then read back as the program reads them.
    auto group = std::make_unique<TAccessSubjectGroup>(*manager, -1, "Кладовщики");
    // The manager takes ownership, which leaves the local pointer empty; the group is reached
    // through the manager from here on. The id -1 given at construction is replaced by the next
    // free one, 1.
    manager->AddGroup(std::move(group));
    ASSERT_EQ(manager->Groups().back()->Id(), 1);
    TAccessSubjectGroup& g = *manager->Groups().back();
    const std::string store = "Нирт/Склад", docs = "Нирт/Склад/Документы",
                      reval = "Нирт/Склад/Документы/Переоценка", count = "Нирт/Склад/Документы/Инвентаризация",
                      dicts = "Нирт/Склад/Справочники", clients = "Нирт/Склад/Справочники/Клиенты";
    g.Allow(IdOf(store), arView);
    g.Allow(IdOf(store), arCreate);
    g.Deny(IdOf(docs), arCreate);         // a denial below an allowing parent
    g.Allow(IdOf(reval), arCreate);       // and an allowance below that
    g.Allow(IdOf(count), arDelete);       // both on one object: the allowance wins
    g.Deny(IdOf(count), arDelete);
    g.Deny(IdOf(dicts), arEdit);
    // Rights are stored object by object, so each object changed above has to be in this list; one
    // left out would be missing after the restart.
    for (const std::string& path : {store, docs, reval, count, dicts})
        g.SaveRights(manager->GetAccessObject(path));
    // The allowance and the denial of arDelete on this object are stored in one column, and 1
    // shows that the allowance won already when it was written.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT can_delete FROM access_rights WHERE object_id = ? AND group_id = 1",
                                  {Variant(IdOf(count))})),
              1);
    // Only arCreate was decided for this object. The other rights must be stored as NULL and not
    // as a refusal, or viewing could no longer be inherited from the parent.
    EXPECT_TRUE(Value("SELECT can_view FROM access_rights WHERE object_id = ? AND group_id = 1", {Variant(IdOf(docs))})
                    .IsNull());
    // From here on decisions come from the stored rows. The groups are then fetched by id, not
    // through g, which was taken before the reload.
    ASSERT_TRUE(Start());

    auto clerk = NewUser("Кладовщик", "");
    clerk->AttachToGroup(*manager->Group(1));
    auto admin = NewUser("Второй администратор", "");
    admin->AttachToGroup(*manager->Group(0));
    // Fresh subjects loaded by name, so their groups come from the database and not from the
    // objects that were attached above.
    TAccessSubject loaded(*manager), boss(*manager);
    loaded.LoadByName("Кладовщик");
    boss.LoadByName("Второй администратор");
    struct Case {
        const char* name;
        std::string object;
        int right;
        bool clerk;
    };
    // Two cases traced. Viewing "Клиенты": it has no row, "Справочники" decides just arEdit,
    // "Склад" allows viewing, so yes. Creating in "Инвентаризация": its own row decides just
    // arDelete, "Документы" denies creating, so no, although "Склад" further up allows it.
    const Case cases[] = {
        {"allowed on the object", store, arView, true},
        {"inherited from the parent", docs, arView, true},
        {"inherited two levels down", clients, arView, true},
        {"denied on a child stops the parent's allowance", docs, arCreate, false},
        {"allowed below a denial", reval, arCreate, true},
        {"inherits the denial", count, arCreate, false},
        {"allowance wins over a denial on one object", count, arDelete, true},
        {"no row anywhere up the tree", "Нирт/Настройки", arView, false},
        {"denied on the dictionaries", clients, arEdit, false},
        {"by GUID as by path", "{B989DE5D-4B30-4E5A-B3DF-5FA4E1631B73}", arCreate, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded.CanAccess(c.object, c.right), c.clerk);
        // An administrator may do everything, whatever rows exist.
        EXPECT_TRUE(boss.CanAccess(c.object, c.right));
    }
    EXPECT_FALSE(loaded.IsAdmin());
    EXPECT_TRUE(boss.IsAdmin());
    // An object missing from the tree raises here too; it is not answered with a plain refusal,
    // which would hide a misspelt path.
    EXPECT_THROW(loaded.CanAccess("Нирт/Касса", arView), EAccessRightsError);
}

// The stored name is overwritten from the tree, while the id stays, so that rights pointing to
// this id keep their object. Matching rows by name would instead add a 28th row, which the last
// count rules out.
TEST_F(AccessRightsTest, ARenamedObjectKeepsItsIdAndGetsItsNewName)
{
    const std::int32_t id = IdOf("Нирт/Настройки/Скидки");
    // Changed behind the manager's back, to look like a database filled when the object had
    // another name.
    adapter->Exec("UPDATE access_objects SET name = 'Старое имя' WHERE id = ?", {Variant(id)});
    ASSERT_TRUE(Start());
    EXPECT_EQ(rtl::VarToStr(Value("SELECT name FROM access_objects WHERE id = ?", {Variant(id)})), "Скидки");
    EXPECT_EQ(IdOf("Нирт/Настройки/Скидки"), id);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_objects")), 27);
}

TEST_F(AccessRightsTest, UnknownReferencesAreLoggedNotFatal)
{
    LogLines log;
    // These rows go in by plain SQL, which works because the tables accept ids that exist nowhere
    // else. The three rights rows cover a missing object, a missing group and both at once.
    adapter->Exec("INSERT INTO access_rights (object_id, group_id, can_view) VALUES (999, 0, 1)");
    adapter->Exec("INSERT INTO access_rights (object_id, group_id, can_view) VALUES (1, 77, 1)");
    adapter->Exec("INSERT INTO access_rights (object_id, group_id, can_view) VALUES (998, 78, 1)");
    adapter->Exec("INSERT INTO access_subjects_in_groups (subject_id, group_id) VALUES (0, 55)");
    // Bad references are skipped, so loading still succeeds; the last test below shows what does
    // make it fail.
    EXPECT_TRUE(manager->LoadAccessData());
    TAccessSubject admin(*manager);
    // The administrator now belongs to group 0 and to the missing group 55. The unknown one must
    // not cost him the membership that makes him an administrator.
    admin.LoadByID(0);
    EXPECT_TRUE(admin.IsAdmin());
    const std::string text = log.Text();
    const std::string head = "В БД обнаружена привязка прав к несуществующим записям ";
    EXPECT_NE(text.find(head + "(объект ID:999 не найден)"), std::string::npos) << text;
    EXPECT_NE(text.find(head + "(группа ID:77 не найдена)"), std::string::npos) << text;
    // With both missing there is one line with two parts, the group before the object.
    EXPECT_NE(text.find(head + "(группа ID:78 не найдена)(объект ID:998 не найден)"), std::string::npos) << text;
    EXPECT_NE(text.find("Пользователь ID:0 входит в несуществующую группу ID:55"), std::string::npos) << text;
}

// A missing table makes loading return false; the exception is caught inside and goes to the log.
// Just the fixed start of the line is compared, because the rest is the database's own text.
TEST_F(AccessRightsTest, ADatabaseErrorWhileLoadingIsLoggedAndFails)
{
    LogLines log;
    adapter->Exec("DROP TABLE access_rights");
    EXPECT_FALSE(manager->LoadAccessData());
    EXPECT_NE(log.Text().find("Exception during data load: "), std::string::npos) << log.Text();
}

TEST_F(AccessRightsTest, UsersGroupsAndHostileNames)
{
    // A name and a description with quotes and SQL in them are stored as
    // typed, and do nothing else.
    auto user = NewUser("O'Brien'); DELETE FROM access_subjects; --", "секрет");
    // Set after NewUser has added the row, so it takes EditUser to bring it into the database.
    user->description = "описание с 'кавычкой'";
    manager->EditUser(*user);
    EXPECT_EQ(user->id, 1);
    TAccessSubject back(*manager);
    back.LoadByName("O'Brien'); DELETE FROM access_subjects; --");
    EXPECT_EQ(back.description, "описание с 'кавычкой'");
    // The administrator and the new user: the DELETE inside the name was stored as text and not
    // run.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_subjects")), 2);
    EXPECT_THROW(back.LoadByName("никто"), EAccessRightsError);
    try {
        back.LoadByID(42);
    } catch (const EAccessRightsError& e) {
        EXPECT_STREQ(e.what(), "Access subject with id = 42 not found");
    }
    // Groups: added with the next id, renamed, deleted with their rows.
    manager->AddGroup(std::make_unique<TAccessSubjectGroup>(*manager, -1, "Гр'уппа"));
    // A reference to an object the manager owns. It ends with DeleteGroup below and must not be
    // used after that.
    TAccessSubjectGroup& g = *manager->Group(1);
    EXPECT_EQ(g.GetGroupIdByName("Гр'уппа"), 1);
    // Changes the name in memory; EditGroup stores it, after which the lookup by name must find
    // the new one.
    g.SetName("Новая");
    manager->EditGroup(g);
    EXPECT_EQ(g.GetGroupIdByName("Новая"), 1);
    back.AttachToGroup(g);
    back.AttachToGroup(g);  // once only
    EXPECT_EQ(back.Groups().size(), 1u);
    // Gives the group a rights row, so that its deletion has one to remove.
    g.Allow(IdOf("Нирт"), arView);
    g.SaveRights(manager->GetAccessObject("Нирт"));
    back.DetachFromGroup(g);
    EXPECT_TRUE(back.Groups().empty());
    // Attached again after the check of detaching, because DeleteGroup must also find a membership
    // row to remove; otherwise the last count would be 0 without proving anything.
    back.AttachToGroup(g);
    manager->DeleteGroup(1);
    // A deleted group is answered with null, unlike an unknown user, who raises.
    EXPECT_EQ(manager->Group(1), nullptr);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_rights WHERE group_id = 1")), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM access_subjects_in_groups WHERE group_id = 1")), 0);
}

// Runs through the password and account states in one table, checking for each the result, the
// reason, who is logged in afterwards and the log line.
TEST_F(AccessRightsTest, Logins)
{
    auto plain = NewUser("Пустой", "");
    auto keeper = NewUser("Кладовщик", "Сезам-42");
    auto gone = NewUser("Уволенный", "Сезам-42", false);
    // Created after the users, so it collects just what the logins write.
    LogLines log;
    struct Case {
        const char* name;
        std::string user, password;
        bool ok;
        std::string reason;
    };
    // The wrong password differs from the right one in the case of its first letter, so the
    // comparison must be exact. The inactive user types the right password and is still refused,
    // with a reason of its own.
    const Case cases[] = {
        {"empty hash, empty password", "Пустой", "", true, ""},
        {"empty hash, any other password", "Пустой", "x", false, "Указан неверный пароль"},
        {"a password, typed", "Кладовщик", "Сезам-42", true, ""},
        {"a password, empty typed", "Кладовщик", "", false, "Указан неверный пароль"},
        {"a password, wrong", "Кладовщик", "сезам-42", false, "Указан неверный пароль"},
        {"inactive with the right password", "Уволенный", "Сезам-42", false, "Пользователь неактивен"},
        {"no such user", "Никто", "", false,
         "Пользователь не найден. Не удалось загрузить хэш пароля по имени пользователя."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a known user, so that a failed login has somebody to leave in
        // place.
        ASSERT_TRUE(manager->Login("Администратор", ""));
        std::string reason;
        EXPECT_EQ(manager->Login(c.user, c.password, &reason), c.ok);
        EXPECT_EQ(reason, c.reason);
        // A failure keeps the user who was logged in.
        EXPECT_EQ(manager->CurrentUser()->name, c.ok ? c.user : "Администратор");
        // A login with typed data does not count as automatic, even for a user with an empty
        // password.
        EXPECT_FALSE(manager->AutoLoggedIn());
        const std::string line = c.ok ? "Пользователь \"" + c.user + "\" успешно залогинился"
                                      : "Пользователю \"" + c.user + "\" не удалось залогиниться. " + c.reason;
        EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
    }
    // The stored text never reaches the log.
    EXPECT_EQ(log.Text().find(keeper->GetPwdHash()), std::string::npos);
    // The typed password must not appear either, though it was used in both accepted and refused
    // logins above.
    EXPECT_EQ(log.Text().find("Сезам-42"), std::string::npos);
}

// Covers both stored forms of a password: the salted one written now and the older digest, which
// can be replaced just at a successful login, the moment when the plain password is known.
TEST_F(AccessRightsTest, NewPasswordsAreSaltedAndAnOldDigestIsReplacedAtItsLogin)
{
    auto a = NewUser("Первый", "один");
    auto b = NewUser("Второй", "один");
    const std::string stored = a->GetPwdHash();
    // The text carries its method and its iteration count in front, so stored passwords can be
    // told apart by form.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$10000$", 0), 0u) << stored;
    // The prefix checked above takes 20 of the 117 characters, which leaves 97 for the rest. A
    // change in the length of the salt or the derived key shows up here.
    EXPECT_EQ(stored.size(), 117u);
    // The same password, another salt.
    EXPECT_NE(stored, b->GetPwdHash());
    EXPECT_EQ(stored.find(LegacyPasswordHash("один")), std::string::npos);

    // A user of an older program: the MD5 digest in the column.
    adapter->Exec("UPDATE access_subjects SET pwd_hash = ? WHERE id = ?",
                  {Variant(LegacyPasswordHash("старый")), Variant(a->id)});
    // The UPDATE above replaced the password "один" with the digest of "старый", so from here on
    // the old one no longer fits.
    EXPECT_FALSE(manager->Login("Первый", "неверный"));
    EXPECT_EQ(a->GetPwdHash(), LegacyPasswordHash("старый"));  // a failed login changes nothing
    EXPECT_TRUE(manager->Login("Первый", "старый"));
    // The manager did the upgrade, not this object, so GetPwdHash has to give the stored value and
    // not one remembered from SavePassword.
    const std::string upgraded = a->GetPwdHash();
    EXPECT_EQ(upgraded.rfind("pbkdf2-sha256$", 0), 0u) << upgraded;
    // This login is checked against the new form, which shows that the upgrade stored the same
    // password.
    EXPECT_TRUE(manager->Login("Первый", "старый"));
    EXPECT_FALSE(manager->Login("Первый", "один"));
    // An empty password stays the empty text auto-login looks for.
    a->SavePassword("");
    EXPECT_EQ(a->GetPwdHash(), "");
}

// Auto-login needs exactly one active user, with id 0 and an empty password. The first part has
// all three; the cases then break them one after another.
TEST_F(AccessRightsTest, AutoLogin)
{
    std::string reason;
    // Only the administrator, active, without a password: no window.
    EXPECT_TRUE(manager->AutoLogin(&reason)) << reason;
    EXPECT_TRUE(manager->AutoLoggedIn());
    EXPECT_EQ(manager->CurrentUser()->id, 0);
    EXPECT_TRUE(manager->CurrentUser()->IsAdmin());

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    };
    // Lives outside the lambda that fills it, so the object lasts to the end of the test.
    std::unique_ptr<TAccessSubject> second;
    // The cases build on each other and their order matters. In the second the administrator still
    // has the password "x", yet the reason is the number of users, so that is checked before the
    // password. In the third he is made inactive, which leaves "Второй" as the one active user,
    // with an empty password but an id other than 0.
    const Case cases[] = {
        {"the administrator has a password",
         [&] {
             TAccessSubject admin(*manager);
             admin.LoadByID(0);
             admin.SavePassword("x");
         },
         "У пользователя не пустой пароль"},
        {"two active users", [&] { second = NewUser("Второй", ""); }, "Более одного активного пользователя"},
        {"the one active user is not the administrator",
         [&] {
             TAccessSubject admin(*manager);
             admin.LoadByID(0);
             admin.active = false;
             admin.Save();
         },
         "ID единственного активного пользователя отличается от 0"},
    };
    LogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(manager->AutoLogin(&reason));
        EXPECT_EQ(reason, c.reason);
        // The successful auto-login at the top had set a current user. A failed one clears it,
        // whereas a failed Login keeps whoever was there.
        EXPECT_EQ(manager->CurrentUser(), nullptr);
        EXPECT_FALSE(manager->AutoLoggedIn());
        EXPECT_NE(log.Text().find("Автологон не выполнен. " + c.reason), std::string::npos);
    }
}


// Exercises what the login window does without showing it: the list of names, the preselected
// name, the error text and the name remembered in the registry from one window to the next.
TEST_F(AccessRightsTest, TheLoginWindowsLogic)
{
    const std::string key = "Software\\Nirtek Systems\\LoginTest";
    {
        // The registry outlives a test run, so a name remembered by an earlier run has to go
        // before the first window is made. The block ends the registry object before the windows
        // use the key.
        os::TRegistry reg;
        reg.DeleteKey(key);
    }
    auto keeper = NewUser("Кладовщик", "Сезам-42");
    TLoginLogic first(*manager, "Нирт Склад", key, "1.0.0.0");
    EXPECT_EQ(first.Caption(), "Нирт Склад 1.0.0.0");
    EXPECT_EQ(first.RememberedName(), "");
    // Fills the list and picks a name. With nothing remembered, the first name in the list is
    // selected.
    first.Show();
    EXPECT_EQ(first.UserNames(), (std::vector<std::string>{"Администратор", "Кладовщик"}));
    EXPECT_EQ(first.SelectedName(), "Администратор");
    EXPECT_FALSE(first.Enter("Кладовщик", "нет"));
    // The window shows one fixed text here, not the reason that the manager puts in the log.
    EXPECT_EQ(first.ErrorText(), kLoginFailedText);
    // Blanks around the name and the password are dropped.
    EXPECT_TRUE(first.Enter("  Кладовщик ", " Сезам-42  "));
    EXPECT_EQ(manager->CurrentUser()->name, "Кладовщик");
    // The text is judged without its blanks, so a field with nothing but spaces counts as empty.
    EXPECT_TRUE(TLoginLogic::EnterPressesLogin(" x "));
    EXPECT_FALSE(TLoginLogic::EnterPressesLogin("   "));
    // The next window remembers who logged in and selects that name.
    TLoginLogic second(*manager, "Нирт Склад", key, "1.0.0.0");
    // The remembered name is known right after construction, while the selection follows with
    // Show(). It was stored without the blanks typed around it.
    EXPECT_EQ(second.RememberedName(), "Кладовщик");
    second.Show();
    EXPECT_EQ(second.SelectedName(), "Кладовщик");
}

}  // namespace
}  // namespace warehouse
