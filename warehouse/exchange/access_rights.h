// Users, groups and access rights of the warehouse program: the fixed tree
// of protected objects built into the program, the groups with their
// allowed and denied rights per object, the users (access subjects) with
// their groups, and the one manager that keeps them and knows the current
// user. They live in five tables of the trade database, which the manager
// makes when they are missing.
//
// What a reader must know before changing this:
//  1. A group's decision on an object, in this order: the administrators
//     (group 0) may do everything; an allowed bit on the object wins; a
//     denied bit on it refuses; otherwise the parent decides; the root's
//     parent refuses.
//  2. Objects are stored by GUID; their ids are given once, counting up in
//     the tree's walk order (an object before its children), and a renamed
//     object keeps its id and gets the new name at the next start.
//  3. Names and descriptions typed by users reach SQL as bound values,
//     never spliced into the statement.
//  4. Passwords: see password_hash.h. The stored text of a user is never
//     logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace data {
class TShopStorageAdapter;
}

namespace warehouse {

NR_DECLARE_EXCEPTION(EAccessRightsError, rtl::Exception);

// Right numbers: bit n of a rights mask.
enum TAccessRight : int {
    arView = 0,
    arCreate = 1,
    arEdit = 2,
    arDelete = 3,
    arExecute = 4,
    arCantModifyDetails = 5,
};
inline constexpr int kAccessRightCount = 6;
// The access_rights column of a right.
const char* AccessRightColumn(int right);
// The rights editor's name of a right ("просмотр" ...).
const char* AccessRightDisplayName(int right);

class TAccessObject {
public:
    TAccessObject(std::string name, std::string guid, std::uint8_t supportedRights = 0);

    const std::string& Name() const { return name_; }
    const std::string& Guid() const { return guid_; }
    std::int32_t Id() const { return id_; }
    void SetId(std::int32_t id) { id_ = id; }
    TAccessObject* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TAccessObject>>& Children() const { return children_; }
    // Moves an owned object under a new parent (nullptr: out of every list,
    // the caller owning it again).
    static std::unique_ptr<TAccessObject> SetParent(std::unique_ptr<TAccessObject> object, TAccessObject* parent);
    TAccessObject* AddChild(std::unique_ptr<TAccessObject> child);
    std::unique_ptr<TAccessObject> RemoveChild(TAccessObject* child);

    std::uint8_t SupportedRights() const { return supported_; }
    void SetSupportedRights(std::uint8_t mask) { supported_ = mask; }
    // True for a mask of 0, or a right of at most 7 whose bit is set.
    bool IsRightSupported(int right) const;

private:
    std::string name_;
    std::string guid_;
    std::int32_t id_ = -1;
    TAccessObject* parent_ = nullptr;
    std::vector<std::unique_ptr<TAccessObject>> children_;
    std::uint8_t supported_ = 0;
};

// A node adopting a list of siblings as its children.
std::unique_ptr<TAccessObject> AccessObject(std::string name, std::string guid,
                                            std::vector<std::unique_ptr<TAccessObject>> children = {},
                                            std::uint8_t supportedRights = 0);
// The warehouse program's tree (27 objects under "Нирт").
std::unique_ptr<TAccessObject> MakeNiRtAccessObjectTree();

class TAccessManager;

class TAccessSubjectGroup {
public:
    TAccessSubjectGroup(TAccessManager& manager, std::int32_t id, std::string name)
        : manager_(manager), id_(id), name_(std::move(name))
    {
    }
    std::int32_t Id() const { return id_; }
    void SetId(std::int32_t id) { id_ = id; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Set the right's bit of the object's allowed or denied mask; neither
    // clears the other mask.
    void Allow(std::int32_t objectId, int right);
    void Deny(std::int32_t objectId, int right);
    void AllowOrDeny(std::int32_t objectId, int right, bool allow);
    bool IsAllowed(std::int32_t objectId, int right) const;
    bool IsDenied(std::int32_t objectId, int right) const;
    bool CanAccess(const TAccessObject& object, int right) const;
    // The object's masks as they are in memory, and both replaced at once
    // (the rights editor's pending edits and their undoing).
    std::int32_t AllowedMask(std::int32_t objectId) const;
    std::int32_t DeniedMask(std::int32_t objectId) const;
    void SetMasks(std::int32_t objectId, std::int32_t allowed, std::int32_t denied);
    // Rewrites the group's access_rights row of the object.
    void SaveRights(const TAccessObject& object);
    // The id of the stored group with this name, -1 when none.
    std::int32_t GetGroupIdByName(const std::string& name) const;

private:
    TAccessManager& manager_;
    std::int32_t id_;
    std::string name_;
    std::map<std::int32_t, std::int32_t> allowed_;
    std::map<std::int32_t, std::int32_t> denied_;
};

class TAccessSubject {
public:
    explicit TAccessSubject(TAccessManager& manager) : manager_(manager) {}

    std::int32_t id = -1;
    std::string name;
    std::string description;
    bool active = true;

    // Raise "Access subject with id = %d not found" / "... name = %s ...".
    void LoadByID(std::int32_t subjectId);
    void LoadByName(const std::string& subjectName);
    // A new user (id < 0) gets the highest id + 1 and an empty password.
    void Save();
    // Stores the password in the salted form; an empty password as "".
    void SavePassword(const std::string& password);
    // The stored password text of a user; false when there is no such user.
    bool LoadPwdHashByName(const std::string& subjectName, std::string& hash) const;
    std::string GetPwdHash() const;
    std::int32_t GetIDByName(const std::string& subjectName) const;
    void AttachToGroup(TAccessSubjectGroup& group);
    void DetachFromGroup(TAccessSubjectGroup& group);
    void LoadGroups();
    const std::vector<TAccessSubjectGroup*>& Groups() const { return groups_; }
    // A path or a GUID; an unknown object raises as GetAccessObject.
    bool CanAccess(const std::string& object, int right) const;
    bool IsInGroup(std::int32_t groupId) const;
    bool IsAdmin() const { return IsInGroup(0); }

private:
    TAccessManager& manager_;
    std::vector<TAccessSubjectGroup*> groups_;
};

class TAccessManager {
public:
    // The trade database's statements go through the adapter (not owned).
    explicit TAccessManager(data::TShopStorageAdapter& db);
    ~TAccessManager();

    data::TShopStorageAdapter& Db() const { return db_; }

    void SetRootAccessObject(std::unique_ptr<TAccessObject> root);
    TAccessObject* Root() const { return root_.get(); }
    // "{...}" by GUID, anything else by path; raises "Права доступа: ...".
    TAccessObject& GetAccessObject(const std::string& text) const;
    TAccessObject* ObjectById(std::int32_t id) const;
    // Every tree object in walk order.
    std::vector<TAccessObject*> Objects() const;

    void CheckDBStructure();
    void CheckDBData();
    void EnsureAdminsInDB();
    bool LoadAccessData();
    std::vector<std::unique_ptr<TAccessSubject>> LoadSubjects(bool activeOnly);

    // Rewrites the rights rows of every (group, object) pair in one
    // transaction: all of them are stored or, on an error (raised on), none.
    void SaveRightsTogether(const std::vector<std::pair<TAccessSubjectGroup*, const TAccessObject*>>& rows);

    void AddGroup(std::unique_ptr<TAccessSubjectGroup> group);
    void EditGroup(const TAccessSubjectGroup& group);
    void DeleteGroup(std::int32_t groupId);
    void AddUser(TAccessSubject& user) { user.Save(); }
    void EditUser(TAccessSubject& user) { user.Save(); }
    TAccessSubjectGroup* Group(std::int32_t id) const;
    const std::vector<std::unique_ptr<TAccessSubjectGroup>>& Groups() const { return groups_; }

    // Login: the reason of a failure in reason (logged either way).
    bool Login(const std::string& userName, const std::string& password, std::string* reason = nullptr);
    bool AutoLogin(std::string* reason = nullptr);
    TAccessSubject* CurrentUser() const { return current_.get(); }
    bool AutoLoggedIn() const { return autoLogin_; }

private:
    void RemapObjects();
    void LoadGroupsFromDb();

    data::TShopStorageAdapter& db_;
    std::unique_ptr<TAccessObject> root_;
    std::map<std::string, TAccessObject*> byPath_;
    std::map<std::string, TAccessObject*> byGuid_;
    std::map<std::int32_t, TAccessObject*> byId_;
    std::vector<std::unique_ptr<TAccessSubjectGroup>> groups_;
    std::unique_ptr<TAccessSubject> current_;
    bool autoLogin_ = false;
};

// The process-wide manager (made at program start); nullptr before.
TAccessManager* AccessManager();
void SetAccessManager(TAccessManager* manager);

}  // namespace warehouse
