/*
 * Decides whether a user may do something with an object, from a tree of objects built in code and
 * from users, groups and rights kept in the shop database. A tree node has a fixed guid, by which
 * LoadAccessData gives it the database id that the rights refer to. The manager owns the tree and
 * the groups; users and lookup maps hold plain pointers into them and must be refreshed when these
 * are replaced. Set the tree first, then run CheckDBStructure, CheckDBData and LoadAccessData in
 * that order; logging in comes last, since users find their groups in the loaded list.
 */
#include "warehouse/exchange/access_rights.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/password_hash.h"

namespace warehouse {

namespace {

const char* const kLogTag = "AccessRights";

// The index of a right is its bit in the masks and its place in this table; SaveRights and
// LoadAccessData depend on the same order. The column for details comes last because
// LoadAccessData leaves it out when the database lacks it.
const char* const kColumns[kAccessRightCount] = {"can_view",   "can_create",  "can_edit",
                                                 "can_delete", "can_execute", "cant_modify_details"};
const char* const kDisplayNames[kAccessRightCount] = {"просмотр", "создание",   "редактирование",
                                                      "удаление", "выполнение", "нельзя модифицировать"};

using rtl::Variant;

std::int32_t IntOf(const Variant& v, std::int32_t def = 0) { return v.IsNull() ? def : rtl::VarToInt(v); }
std::string TextOf(const Variant& v) { return v.IsNull() ? std::string() : rtl::VarToStr(v); }

// The highest value of an integer column, or -1 for an empty table.
std::int32_t MaxOf(data::TShopStorageAdapter& db, const std::string& table, const std::string& column)
{
    const auto rows = db.Query("SELECT MAX(" + column + ") FROM " + table);
    // MAX over an empty table still returns one row holding NULL, which becomes -1, so a caller
    // adding 1 starts numbering at 0.
    return rows.Rows.empty() || rows.Rows[0].empty() ? -1 : IntOf(rows.Rows[0][0], -1);
}

// The class of an exception as the log line names it ("EDatabaseError").
std::string ClassNameOf(const std::exception& e)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, or null on failure, so the text is copied into a
    // string and the buffer released with free. When it fails, the mangled name is used.
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    std::free(demangled);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::vector<std::unique_ptr<TAccessObject>> List(std::vector<std::unique_ptr<TAccessObject>>&& items)
{
    return std::move(items);
}

// unique_ptr cannot be copied out of a braced initializer list, so the children are moved in one
// at a time; the fold over the comma keeps their order.
template <class... T>
std::vector<std::unique_ptr<TAccessObject>> Kids(T&&... items)
{
    std::vector<std::unique_ptr<TAccessObject>> out;
    (out.push_back(std::forward<T>(items)), ...);
    return out;
}

std::unique_ptr<TAccessObject> Leaf(const char* name, const char* guid, std::uint8_t rights)
{
    return AccessObject(name, guid, {}, rights);
}

}  // namespace

const char* AccessRightColumn(int right)
{
    return right >= 0 && right < kAccessRightCount ? kColumns[right] : "";
}

const char* AccessRightDisplayName(int right)
{
    return right >= 0 && right < kAccessRightCount ? kDisplayNames[right] : "";
}

// ---- objects ----

TAccessObject::TAccessObject(std::string name, std::string guid, std::uint8_t supportedRights)
    : name_(std::move(name)), guid_(std::move(guid)), supported_(supportedRights)
{
}

// An empty mask means no restriction, so every right is supported. Otherwise the bit decides: mask
// 10 is binary 1010, so rights 1 and 3 (can_create and can_delete) are supported and right 0 is
// not. The mask has eight bits, hence the limit of 7.
bool TAccessObject::IsRightSupported(int right) const
{
    if (supported_ == 0)
        return true;
    return right >= 0 && right <= 7 && (supported_ >> right & 1) != 0;
}

// The node takes ownership and returns a plain pointer to the child. The manager's lookup maps do
// not see the new node until RemapObjects runs.
TAccessObject* TAccessObject::AddChild(std::unique_ptr<TAccessObject> child)
{
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

// The pointer is moved out before its slot is erased, so the child survives and goes to the caller
// with its subtree; a node that is not a direct child gives null.
std::unique_ptr<TAccessObject> TAccessObject::RemoveChild(TAccessObject* child)
{
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == child) {
            std::unique_ptr<TAccessObject> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    return nullptr;
}

// Ownership goes to the parent and null comes back, or, without a parent, the object itself comes
// back as a root. The object passed in must already be out of its former parent, as RemoveChild
// leaves it.
std::unique_ptr<TAccessObject> TAccessObject::SetParent(std::unique_ptr<TAccessObject> object, TAccessObject* parent)
{
    if (parent) {
        parent->AddChild(std::move(object));
        return nullptr;
    }
    object->parent_ = nullptr;
    return object;
}

std::unique_ptr<TAccessObject> AccessObject(std::string name, std::string guid,
                                            std::vector<std::unique_ptr<TAccessObject>> children,
                                            std::uint8_t supportedRights)
{
    auto node = std::make_unique<TAccessObject>(std::move(name), std::move(guid), supportedRights);
    for (auto& child : children)
        node->AddChild(std::move(child));
    return node;
}

// The guid ties a node to its row in access_objects, and the names form the lookup path. Changing
// a guid makes CheckDBData insert a new object, and rights saved for the old one no longer reach
// this node; changing a name only updates the row, but alters the paths of the node and those
// below it.
std::unique_ptr<TAccessObject> MakeNiRtAccessObjectTree()
{
    // The last number is the mask of supported rights: 2 is can_create, 10 adds can_delete, 16 is
    // can_execute, and 36 is 4 + 32, can_edit with cant_modify_details.
    auto documents = AccessObject(
        "Документы", "{04308821-DCF0-458E-9222-9EF80FD6A318}",
        Kids(Leaf("Резервирование товара", "{1580E2F4-0BF3-4FBB-BDAC-D0DAF27A99D7}", 2),
             Leaf("Переоценка", "{B989DE5D-4B30-4E5A-B3DF-5FA4E1631B73}", 2),
             Leaf("Списание товара", "{57B9B771-39F6-485E-AE24-5DC011B27797}", 2),
             Leaf("Оприходование товара", "{165A62C8-2C6A-48E6-AD7A-3DFF84D5B7F2}", 2),
             Leaf("Инвентаризация", "{AF8FDD49-1470-447A-8CA7-E47185840DB4}", 10),
             Leaf("Безналичный расход", "{D4D6A7D9-C7A5-4D85-9647-DB51E15416A0}", 2),
             Leaf("Перемещение на другой объект", "{FB0C5E85-99B1-4DFE-B9FA-43D6476EFAC7}", 2),
             Leaf("Прием с другого объекта", "{CF5F3CF3-DDD8-455A-BDDB-EE1C1B8D813D}", 2),
             Leaf("Прием от поставщика", "{917D92BE-3600-4F51-AE10-F535CA52DE28}", 2),
             Leaf("Заявки на получение товара", "{1D4A96C9-9E9A-4C17-A52A-195ED4EA8570}", 36),
             Leaf("Возврат поставщику", "{5579DB3C-EBBF-46E7-88A4-2AD34FCE52FE}", 2),
             Leaf("Перепроведение документов", "{481F753C-F9B1-4318-83B8-DB83F9B1FB69}", 16)),
        15);
    auto barcodes = AccessObject(
        "Штрих-коды", "{04A7B1C4-770C-4E5A-9036-B8E98FE0D036}",
        Kids(Leaf("Глобальные штрих-коды", "{524DB3B0-7CD7-4B11-8EF4-167BE6037E40}", 10)), 10);
    auto wares = AccessObject("Товары", "{BF7B79A5-A661-49D5-92A6-DA9A485A29CA}", Kids(std::move(barcodes)), 10);
    auto dictionaries = AccessObject(
        "Справочники", "{CDFDBEE0-DE78-4012-9EC9-F5FD72A3E282}",
        Kids(Leaf("Клиенты", "{9308B846-B11D-4E45-904C-3F7B66BD75EB}", 10),
             Leaf("Альтернативные группы товаров", "{6751CCE5-AD33-4513-B06B-9E43C280DEEB}", 10),
             Leaf("Свойства товаров", "{72F8E2BF-B8E8-49FF-8E89-4651B00C2B78}", 10),
             Leaf("Поставщики", "{75753224-0AD9-4DE4-9199-1CF0A524D534}", 10),
             Leaf("Единицы измерения", "{66EF2791-0CDB-4F26-9859-8A1C399437BF}", 10),
             Leaf("Торговые объекты", "{9F30969F-78AB-49B0-9A82-921CC5C3D8FB}", 10), std::move(wares)));
    auto store = AccessObject("Склад", "{0DA93F78-AAC0-406F-BA31-FB9C3DE5CFAA}",
                              Kids(std::move(documents), std::move(dictionaries)));
    auto settings = AccessObject("Настройки", "{3A486617-4199-4937-B5F8-ED0EB55A828E}",
                                 Kids(Leaf("Скидки", "{76F3DD24-E4EB-47B6-A621-FE9C9A468EBD}", 15)), 1);
    return AccessObject("Нирт", "{8E712DAE-CFB7-46AD-AA8C-77BE483EE90C}",
                        List(Kids(std::move(settings), std::move(store))));
}

// ---- groups ----

void TAccessSubjectGroup::Allow(std::int32_t objectId, int right) { allowed_[objectId] |= 1 << right; }
// Denying does not clear an allow bit, nor the reverse; where both are set, CanAccess and
// SaveRights let the allow win.
void TAccessSubjectGroup::Deny(std::int32_t objectId, int right) { denied_[objectId] |= 1 << right; }

void TAccessSubjectGroup::AllowOrDeny(std::int32_t objectId, int right, bool allow)
{
    if (allow)
        Allow(objectId, right);
    else
        Deny(objectId, right);
}

bool TAccessSubjectGroup::IsAllowed(std::int32_t objectId, int right) const
{
    const auto it = allowed_.find(objectId);
    return it != allowed_.end() && (it->second >> right & 1) != 0;
}

bool TAccessSubjectGroup::IsDenied(std::int32_t objectId, int right) const
{
    const auto it = denied_.find(objectId);
    return it != denied_.end() && (it->second >> right & 1) != 0;
}

// Group 0 is the administrators' group and passes without a look at the rights. For the others the
// nearest object with a bit for the right decides: a deny on "Документы" and an allow on
// "Переоценка" below it let the group create a revaluation, but not a write-off, which has no bit
// of its own. With nothing set up to the root the answer is no.
bool TAccessSubjectGroup::CanAccess(const TAccessObject& object, int right) const
{
    if (id_ == 0)
        return true;
    for (const TAccessObject* o = &object; o; o = o->Parent()) {
        if (IsAllowed(o->Id(), right))
            return true;
        if (IsDenied(o->Id(), right))
            return false;
    }
    return false;
}

std::int32_t TAccessSubjectGroup::AllowedMask(std::int32_t objectId) const
{
    const auto it = allowed_.find(objectId);
    return it == allowed_.end() ? 0 : it->second;
}

std::int32_t TAccessSubjectGroup::DeniedMask(std::int32_t objectId) const
{
    const auto it = denied_.find(objectId);
    return it == denied_.end() ? 0 : it->second;
}

void TAccessSubjectGroup::SetMasks(std::int32_t objectId, std::int32_t allowed, std::int32_t denied)
{
    allowed_[objectId] = allowed;
    denied_[objectId] = denied;
}

void TAccessSubjectGroup::SaveRights(const TAccessObject& object)
{
    data::TShopStorageAdapter& db = manager_.Db();
    // The old row is removed first, so a right that is no longer set leaves nothing behind and the
    // insert does not collide with the primary key of object and group. The object needs its
    // database id by now, which LoadAccessData assigns.
    db.Exec("DELETE FROM access_rights WHERE object_id = ? AND group_id = ?", {Variant(object.Id()), Variant(id_)});
    std::string columns, values;
    for (int r = 0; r < kAccessRightCount; ++r) {
        // An unset right is left out of the insert and stays NULL, which loading skips, so it is
        // still inherited from the parent. Allowing create and denying delete gives the columns
        // "can_create, can_delete" with the values "1, 0".
        const char* value = IsAllowed(object.Id(), r) ? "1" : IsDenied(object.Id(), r) ? "0" : nullptr;
        if (!value)
            continue;
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += kColumns[r];
        values += value;
    }
    if (columns.empty())
        return;
    db.Exec(rtl::Format("INSERT INTO access_rights (object_id, group_id, %s) VALUES (%d, %d, %s)",
                        {columns, object.Id(), id_, values}));
}

std::int32_t TAccessSubjectGroup::GetGroupIdByName(const std::string& name) const
{
    const auto rows = manager_.Db().Query("SELECT id FROM access_subject_groups WHERE name = ?", {Variant(name)});
    return rows.Rows.empty() ? -1 : IntOf(rows.Rows[0][0], -1);
}

// ---- subjects ----

void TAccessSubject::LoadByID(std::int32_t subjectId)
{
    const auto rows = manager_.Db().Query("SELECT name, description, is_active FROM access_subjects WHERE id = ?",
                                          {Variant(subjectId)});
    if (rows.Rows.empty())
        throw EAccessRightsError(rtl::Format("Access subject with id = %d not found", {subjectId}));
    // The id is set first because LoadGroups queries by it. LoadGroups also looks the groups up in
    // the manager's list, so LoadGroupsFromDb must have run before.
    id = subjectId;
    name = TextOf(rows.Rows[0][0]);
    description = TextOf(rows.Rows[0][1]);
    active = IntOf(rows.Rows[0][2]) == 1;
    LoadGroups();
}

void TAccessSubject::LoadByName(const std::string& subjectName)
{
    const std::int32_t found = GetIDByName(subjectName);
    if (found < 0)
        throw EAccessRightsError(rtl::Format("Access subject with name = %s not found", {subjectName}));
    LoadByID(found);
}

std::int32_t TAccessSubject::GetIDByName(const std::string& subjectName) const
{
    const auto rows = manager_.Db().Query("SELECT id FROM access_subjects WHERE name = ?", {Variant(subjectName)});
    return rows.Rows.empty() ? -1 : IntOf(rows.Rows[0][0], -1);
}

void TAccessSubject::Save()
{
    data::TShopStorageAdapter& db = manager_.Db();
    // A negative id marks a subject not stored yet; it gets the highest id plus one, so with ids 0
    // to 4 stored the new one is 5. The update leaves the password hash alone; SavePassword writes
    // it by id, so a new subject must be saved first.
    if (id < 0) {
        id = MaxOf(db, "access_subjects", "id") + 1;
        db.Exec("INSERT INTO access_subjects (id, name, pwd_hash, is_active, description) VALUES (?, ?, '', ?, ?)",
                {Variant(id), Variant(name), Variant(active ? 1 : 0), Variant(description)});
        return;
    }
    db.Exec("UPDATE access_subjects SET name = ?, description = ?, is_active = ? WHERE id = ?",
            {Variant(name), Variant(description), Variant(active ? 1 : 0), Variant(id)});
}

void TAccessSubject::SavePassword(const std::string& password)
{
    manager_.Db().Exec("UPDATE access_subjects SET pwd_hash = ? WHERE id = ?",
                       {Variant(MakePasswordHash(password)), Variant(id)});
}

bool TAccessSubject::LoadPwdHashByName(const std::string& subjectName, std::string& hash) const
{
    const auto rows =
        manager_.Db().Query("SELECT pwd_hash FROM access_subjects WHERE name = ?", {Variant(subjectName)});
    if (rows.Rows.empty())
        return false;
    hash = TextOf(rows.Rows[0][0]);
    return true;
}

std::string TAccessSubject::GetPwdHash() const
{
    std::string hash;
    const auto rows = manager_.Db().Query("SELECT pwd_hash FROM access_subjects WHERE id = ?", {Variant(id)});
    return rows.Rows.empty() ? std::string() : TextOf(rows.Rows[0][0]);
}

void TAccessSubject::LoadGroups()
{
    // groups_ holds plain pointers to groups owned by the manager, so the list must be rebuilt
    // whenever the manager reloads its groups. A membership whose group is gone is logged and
    // passed over, and the other groups still load.
    groups_.clear();
    const auto rows =
        manager_.Db().Query("SELECT group_id FROM access_subjects_in_groups WHERE subject_id = ?", {Variant(id)});
    for (const auto& row : rows.Rows) {
        const std::int32_t groupId = IntOf(row[0], -1);
        TAccessSubjectGroup* group = manager_.Group(groupId);
        if (!group) {
            core::Log(kLogTag, rtl::Format("Пользователь ID:%d входит в несуществующую группу ID:%d", {id, groupId}));
            continue;
        }
        groups_.push_back(group);
    }
}

void TAccessSubject::AttachToGroup(TAccessSubjectGroup& group)
{
    data::TShopStorageAdapter& db = manager_.Db();
    // Deleting first keeps a repeated attach from failing on the primary key, which is this pair
    // of ids; the test below likewise keeps the group only once in the list.
    db.Exec("DELETE FROM access_subjects_in_groups WHERE subject_id = ? AND group_id = ?",
            {Variant(id), Variant(group.Id())});
    db.Exec("INSERT INTO access_subjects_in_groups (subject_id, group_id) VALUES (?, ?)",
            {Variant(id), Variant(group.Id())});
    if (!IsInGroup(group.Id()))
        groups_.push_back(&group);
}

void TAccessSubject::DetachFromGroup(TAccessSubjectGroup& group)
{
    manager_.Db().Exec("DELETE FROM access_subjects_in_groups WHERE subject_id = ? AND group_id = ?",
                       {Variant(id), Variant(group.Id())});
    groups_.erase(std::remove(groups_.begin(), groups_.end(), &group), groups_.end());
}

// One granting group is enough: a deny in one group does not outweigh an allow in another, and a
// subject without groups gets nothing. An unknown object raises from GetAccessObject instead of
// answering no.
bool TAccessSubject::CanAccess(const std::string& object, int right) const
{
    const TAccessObject& o = manager_.GetAccessObject(object);
    for (const TAccessSubjectGroup* g : groups_)
        if (g->CanAccess(o, right))
            return true;
    return false;
}

bool TAccessSubject::IsInGroup(std::int32_t groupId) const
{
    for (const TAccessSubjectGroup* g : groups_)
        if (g->Id() == groupId)
            return true;
    return false;
}

// ---- manager ----

TAccessManager::TAccessManager(data::TShopStorageAdapter& db) : db_(db) {}
TAccessManager::~TAccessManager() = default;

void TAccessManager::SetRootAccessObject(std::unique_ptr<TAccessObject> root)
{
    root_ = std::move(root);
    RemapObjects();
}

// The maps point into the tree and must be rebuilt after a change of its shape, names or ids;
// LoadAccessData does so after assigning the ids.
void TAccessManager::RemapObjects()
{
    byPath_.clear();
    byGuid_.clear();
    byId_.clear();
    if (!root_)
        return;
    struct Walk {
        TAccessManager& m;
        void operator()(TAccessObject& o, const std::string& path)
        {
            // Paths start with the root's name and are joined by slashes, as in
            // "Нирт/Склад/Документы/Переоценка"; siblings therefore need distinct names, or the
            // later one takes the path.
            m.byPath_[path] = &o;
            m.byGuid_[o.Guid()] = &o;
            if (o.Id() >= 0)
                m.byId_[o.Id()] = &o;
            for (auto& child : o.Children())
                (*this)(*child, path + "/" + child->Name());
        }
    };
    Walk{*this}(*root_, root_->Name());
}

std::vector<TAccessObject*> TAccessManager::Objects() const
{
    std::vector<TAccessObject*> out;
    if (!root_)
        return out;
    struct Walk {
        std::vector<TAccessObject*>& out;
        void operator()(TAccessObject& o)
        {
            out.push_back(&o);
            for (auto& child : o.Children())
                (*this)(*child);
        }
    };
    Walk{out}(*root_);
    return out;
}

TAccessObject& TAccessManager::GetAccessObject(const std::string& text) const
{
    const bool byGuid = !text.empty() && text[0] == '{';
    const auto& map = byGuid ? byGuid_ : byPath_;
    const auto it = map.find(text);
    if (it != map.end())
        return *it->second;
    const std::string message =
        rtl::Format(byGuid ? "Объект по guid \"%s\" не найден" : "Объект по пути \"%s\" не найден", {text});
    core::Log(kLogTag, message);
    throw EAccessRightsError("Права доступа: " + message);
}

TAccessObject* TAccessManager::ObjectById(std::int32_t id) const
{
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

TAccessSubjectGroup* TAccessManager::Group(std::int32_t id) const
{
    for (const auto& g : groups_)
        if (g->Id() == id)
            return g.get();
    return nullptr;
}

void TAccessManager::CheckDBStructure()
{
    static const std::pair<const char*, const char*> kTables[] = {
        {"access_objects",
         "CREATE TABLE access_objects (id INTEGER NOT NULL, name VARCHAR(128) NOT NULL,guid VARCHAR(128) NOT NULL, "
         "PRIMARY KEY(ID))"},
        {"access_subjects",
         "CREATE TABLE access_subjects (id INTEGER NOT NULL, name VARCHAR(128) NOT NULL, pwd_hash VARCHAR(128) NOT "
         "NULL, is_active smallint, description VARCHAR(128), PRIMARY KEY(ID))"},
        {"access_subject_groups",
         "CREATE TABLE access_subject_groups (id INTEGER NOT NULL, name VARCHAR(128) NOT NULL, PRIMARY KEY(ID))"},
        {"access_subjects_in_groups",
         "CREATE TABLE access_subjects_in_groups (subject_id INTEGER NOT NULL, group_id INTEGER NOT NULL, PRIMARY KEY "
         "(subject_id, group_id))"},
        {"access_rights",
         "CREATE TABLE access_rights (object_id INTEGER NOT NULL, group_id INTEGER NOT NULL, can_view SMALLINT, "
         "can_create SMALLINT, can_edit SMALLINT, can_delete SMALLINT, can_execute SMALLINT, PRIMARY KEY (object_id, "
         "group_id))"},
    };
    // An existing table or column makes its statement fail; that is the
    // case these steps expect, so their errors are not reported.
    auto quietly = [this](const char* sql) {
        try {
            db_.Exec(sql);
        } catch (const std::exception&) {
        }
    };
    for (const auto& [table, sql] : kTables) {
        bool present = false;
        try {
            present = db_.HasTable(table);
        } catch (const std::exception&) {
        }
        if (!present)
            quietly(sql);
    }
    // For a database whose access_subjects was made without the column: the column is added, then
    // the users already there, whose value is NULL, are made active.
    quietly("ALTER TABLE access_subjects ADD is_active SMALLINT");
    quietly("UPDATE access_subjects SET is_active = 1 WHERE is_active IS NULL");
}

// Restores what the rest relies on: group 0, which CanAccess lets through, user 0, which AutoLogin
// asks for, and the membership between them. Rows are touched only when missing or renamed, so a
// repeated run changes nothing; a renamed user 0 is also made active again.
void TAccessManager::EnsureAdminsInDB()
{
    const auto group = db_.Query("SELECT name FROM access_subject_groups WHERE id = 0");
    if (group.Rows.empty())
        db_.Exec("INSERT INTO access_subject_groups (id, name) VALUES (0, ?)", {Variant("Администраторы")});
    else if (TextOf(group.Rows[0][0]) != "Администраторы")
        db_.Exec("UPDATE access_subject_groups SET name = ? WHERE id = 0", {Variant("Администраторы")});
    const auto user = db_.Query("SELECT name FROM access_subjects WHERE id = 0");
    if (user.Rows.empty())
        db_.Exec("INSERT INTO access_subjects (id, name, pwd_hash, is_active) VALUES (0, ?, '', 1)",
                 {Variant("Администратор")});
    else if (TextOf(user.Rows[0][0]) != "Администратор")
        db_.Exec("UPDATE access_subjects SET name = ?, is_active = 1 WHERE id = 0", {Variant("Администратор")});
    if (db_.Query("SELECT subject_id FROM access_subjects_in_groups WHERE subject_id = 0 AND group_id = 0").Rows.empty())
        db_.Exec("INSERT INTO access_subjects_in_groups (subject_id, group_id) VALUES (0, 0)");
}

void TAccessManager::CheckDBData()
{
    EnsureAdminsInDB();
    // Objects are matched by guid, and the stored id is kept when the name differs, because rows
    // in access_rights refer to it.
    std::map<std::string, std::pair<std::int32_t, std::string>> stored;
    for (const auto& row : db_.Query("SELECT id, name, guid FROM access_objects").Rows)
        stored[TextOf(row[2])] = {IntOf(row[0], -1), TextOf(row[1])};
    // New objects are numbered from the highest id plus one, and from 1 in an empty table, where
    // MaxOf gives -1 and the sum is 0. Their ids reach the tree only when LoadAccessData reads
    // them back.
    std::int32_t next = MaxOf(db_, "access_objects", "id") + 1;
    if (next < 1)
        next = 1;
    for (TAccessObject* o : Objects()) {
        const auto it = stored.find(o->Guid());
        if (it == stored.end()) {
            db_.Exec("INSERT INTO access_objects (id, name, guid) VALUES (?, ?, ?)",
                     {Variant(next), Variant(o->Name()), Variant(o->Guid())});
            ++next;
        } else if (it->second.second != o->Name()) {
            db_.Exec("UPDATE access_objects SET name = ? WHERE id = ?", {Variant(o->Name()), Variant(it->second.first)});
        }
    }
}

void TAccessManager::LoadGroupsFromDb()
{
    // This destroys the old groups, so the pointers held by a loaded subject are invalid until its
    // LoadGroups runs. The rights are filled in afterwards by LoadAccessData.
    groups_.clear();
    for (const auto& row : db_.Query("SELECT id, name FROM access_subject_groups ORDER BY id").Rows)
        groups_.push_back(std::make_unique<TAccessSubjectGroup>(*this, IntOf(row[0], -1), TextOf(row[1])));
}

// False means that an object has no stored id yet or that a query failed; running CheckDBData
// first gives the missing objects their rows. The order matters: ids go into the tree, the maps
// are rebuilt from them, the groups are made, and only then can the rights find both their group
// and their object.
bool TAccessManager::LoadAccessData()
{
    try {
        std::map<std::string, std::int32_t> ids;
        for (const auto& row : db_.Query("SELECT id, guid FROM access_objects").Rows)
            ids[TextOf(row[1])] = IntOf(row[0], -1);
        bool complete = true;
        for (TAccessObject* o : Objects()) {
            const auto it = ids.find(o->Guid());
            o->SetId(it == ids.end() ? -1 : it->second);
            complete = complete && it != ids.end();
        }
        RemapObjects();
        LoadGroupsFromDb();
        // The current user's groups are the manager's: it takes the new ones.
        if (current_)
            current_->LoadGroups();
        // The column the trade database upgrade adds may not be there yet.
        bool details = true;
        db::TDeskRows rights;
        // Without cant_modify_details the first query fails, so the second reads the shorter set
        // of columns and the loop below stops one right earlier.
        try {
            rights = db_.Query("SELECT object_id, group_id, can_view, can_create, can_edit, can_delete, can_execute, "
                               "cant_modify_details FROM access_rights");
        } catch (const std::exception&) {
            details = false;
            rights = db_.Query(
                "SELECT object_id, group_id, can_view, can_create, can_edit, can_delete, can_execute FROM access_rights");
        }
        for (const auto& row : rights.Rows) {
            const std::int32_t objectId = IntOf(row[0], -1), groupId = IntOf(row[1], -1);
            TAccessSubjectGroup* group = Group(groupId);
            TAccessObject* object = ObjectById(objectId);
            if (!group || !object) {
                std::string message = "В БД обнаружена привязка прав к несуществующим записям ";
                if (!group)
                    message += rtl::Format("(группа ID:%d не найдена)", {groupId});
                if (!object)
                    message += rtl::Format("(объект ID:%d не найден)", {objectId});
                core::Log(kLogTag, message);
                continue;
            }
            const int columns = details ? kAccessRightCount : kAccessRightCount - 1;
            for (int r = 0; r < columns; ++r) {
                // The two ids come first, so right 0 is column 2 and right 3 (can_delete) is
                // column 5. NULL sets neither bit, which leaves the decision to the parent object;
                // 1 allows and another value denies.
                const Variant& v = row[static_cast<std::size_t>(2 + r)];
                if (!v.IsNull())
                    group->AllowOrDeny(objectId, r, IntOf(v) == 1);
            }
        }
        return complete;
    } catch (const std::exception& e) {
        core::Log(kLogTag, rtl::Format("Exception during data load: %s = %s", {ClassNameOf(e), std::string(e.what())}));
        return false;
    }
}

std::vector<std::unique_ptr<TAccessSubject>> TAccessManager::LoadSubjects(bool activeOnly)
{
    std::vector<std::unique_ptr<TAccessSubject>> out;
    const auto rows = db_.Query(activeOnly ? "SELECT id FROM access_subjects WHERE is_active = 1 ORDER BY id"
                                           : "SELECT id FROM access_subjects ORDER BY id");
    for (const auto& row : rows.Rows) {
        auto user = std::make_unique<TAccessSubject>(*this);
        user->LoadByID(IntOf(row[0], -1));
        out.push_back(std::move(user));
    }
    return out;
}

// SaveRights deletes and inserts in separate statements, so the rows are saved in one transaction:
// if one fails, the earlier ones return to their stored state and the error goes on to the caller.
// The masks in memory are not rolled back.
void TAccessManager::SaveRightsTogether(
    const std::vector<std::pair<TAccessSubjectGroup*, const TAccessObject*>>& rows)
{
    db_.StartTransaction();
    try {
        for (const auto& [group, object] : rows)
            group->SaveRights(*object);
        db_.CommitTransaction();
    } catch (...) {
        if (db_.InTransaction())
            db_.RollbackTransaction();
        throw;
    }
}

void TAccessManager::AddGroup(std::unique_ptr<TAccessSubjectGroup> group)
{
    group->SetId(MaxOf(db_, "access_subject_groups", "id") + 1);
    db_.Exec("INSERT INTO access_subject_groups (id, name) VALUES (?, ?)", {Variant(group->Id()), Variant(group->Name())});
    groups_.push_back(std::move(group));
}

void TAccessManager::EditGroup(const TAccessSubjectGroup& group)
{
    db_.Exec("UPDATE access_subject_groups SET name = ? WHERE id = ?", {Variant(group.Name()), Variant(group.Id())});
}

void TAccessManager::DeleteGroup(std::int32_t groupId)
{
    db_.Exec("DELETE FROM access_rights WHERE group_id = ?", {Variant(groupId)});
    db_.Exec("DELETE FROM access_subjects_in_groups WHERE group_id = ?", {Variant(groupId)});
    db_.Exec("DELETE FROM access_subject_groups WHERE id = ?", {Variant(groupId)});
    // The current user drops its pointer before the group is destroyed below; otherwise its next
    // CanAccess would read freed memory. Other loaded subjects need LoadGroups after this.
    if (current_) {
        if (TAccessSubjectGroup* g = Group(groupId))
            current_->DetachFromGroup(*g);
    }
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->Id() == groupId; }),
                  groups_.end());
}

// The new subject replaces current_ only once the name, the password and the active flag have
// passed, so a failed login keeps the previous user; the automatic mark is cleared in either case.
// The reason, when asked for, is empty on success.
bool TAccessManager::Login(const std::string& userName, const std::string& password, std::string* reason)
{
    autoLogin_ = false;
    std::string why;
    bool ok = false;
    auto user = std::make_unique<TAccessSubject>(*this);
    std::string stored;
    if (!user->LoadPwdHashByName(userName, stored)) {
        why = "Пользователь не найден. Не удалось загрузить хэш пароля по имени пользователя.";
    } else {
        const TPasswordCheck check = CheckPassword(password, stored);
        if (!check.matches) {
            why = "Указан неверный пароль";
        } else {
            user->LoadByName(userName);
            if (!user->active) {
                why = "Пользователь неактивен";
            } else {
                if (check.outdated) {
                    // The proved password replaces its unsalted digest.
                    try {
                        user->SavePassword(password);
                    } catch (const std::exception& e) {
                        core::Log(kLogTag, std::string("Пароль пользователя не переведен в новую форму: ") + e.what());
                    }
                }
                current_ = std::move(user);
                ok = true;
            }
        }
    }
    if (ok)
        core::Log(kLogTag, rtl::Format("Пользователь \"%s\" успешно залогинился", {userName}));
    else
        core::Log(kLogTag, rtl::Format("Пользователю \"%s\" не удалось залогиниться. %s", {userName, why}));
    if (reason)
        *reason = why;
    return ok;
}

// Unlike Login, this first drops the current user. It goes on only when the single active user has
// id 0 and its stored hash is empty; why stays empty in that case alone and serves as the test for
// success.
bool TAccessManager::AutoLogin(std::string* reason)
{
    current_.reset();
    autoLogin_ = false;
    std::string why;
    auto active = LoadSubjects(true);
    if (active.size() != 1) {
        why = "Более одного активного пользователя";
    } else if (active[0]->id != 0) {
        why = "ID единственного активного пользователя отличается от 0";
    } else {
        std::string stored;
        if (!active[0]->LoadPwdHashByName(active[0]->name, stored))
            why = "Не удалось загрузить хэш пароля по имени пользователя";
        else if (!stored.empty())
            why = "У пользователя не пустой пароль";
    }
    if (why.empty()) {
        auto user = std::make_unique<TAccessSubject>(*this);
        user->LoadByID(0);
        current_ = std::move(user);
        autoLogin_ = true;
        core::Log(kLogTag, "Автологон выполнен");
    } else {
        core::Log(kLogTag, "Автологон не выполнен. " + why);
    }
    if (reason)
        *reason = why;
    return autoLogin_;
}

namespace {
// Not owned: SetAccessManager only keeps the pointer, so it must be set to null or replaced before
// the manager is destroyed. Until it is set, AccessManager returns null.
TAccessManager* g_manager = nullptr;
}

TAccessManager* AccessManager() { return g_manager; }
void SetAccessManager(TAccessManager* manager) { g_manager = manager; }

}  // namespace warehouse
