// The decisions of the users, groups and rights windows without the
// windows: the password dialog, the user and group editors, the users and
// groups window and the rights tree, over the one TAccessManager. The Qt
// windows in warehouse/exchange/ui show these and pass the clicks in.
//
// What a reader must know before changing this:
//  1. Every call but the rights tree's changes the database at once.
//  2. The rights tree keeps the edits of every object and group it was
//     shown until Save writes them all in one transaction; Cancel (and the
//     window's end without Save) drops them all and restores the masks.
//  3. The administrators group 0 can be neither edited nor deleted, and the
//     administrator user 0 can get neither another name nor the inactive
//     state nor leave group 0: the windows refuse, and so does this logic.
//  4. An administrator's empty password lets anyone in as administrator; it
//     is kept only while no other user is active (the single-user station
//     logs its administrator in automatically).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "warehouse/exchange/access_rights.h"

namespace warehouse {

inline constexpr char kPasswordsDifferText[] = "Введенный пароль и подтверждение пароля не совпадают!";
inline constexpr char kAdminEmptyPasswordText[] =
    "Пароль администратора не может быть пустым, пока есть другие активные пользователи.";
inline constexpr char kNoLoginText[] = "Ошибка. Не введен логин.";
inline constexpr char kUserPasswordsDifferText[] = "Ошибка. Несовпадают пароль и подтверждение пароля.";
inline constexpr char kUserExistsText[] = "Ошибка. Пользователь с таким именем уже существует.";
inline constexpr char kNoGroupNameText[] = "Ошибка. Введите имя группы.";
inline constexpr char kGroupExistsText[] = "Ошибка. Группа с таким именем уже существует.";
inline constexpr char kEditAdminsRefusedText[] = "Редактировать данные группы Администраторы запрещено.";
inline constexpr char kDeleteAdminsRefusedText[] = "Группу Администраторы удалить нельзя.";
inline constexpr char kDeleteGroupWithMembersQuestion[] = "За данной группой закреплены сотрудники. Удалить группу?";
inline constexpr char kDetachAdminRefusedText[] = "Пользователя Администратор нельзя удалить из группы Администраторы.";
inline constexpr char kTreeDetachAdminRefusedText[] = "Администратора нельзя удалить из группы администраторов";
inline constexpr char kAdminWithoutPasswordText[] =
    "Пользователя без пароля нельзя включить в группу Администраторы, пока есть другие активные пользователи. "
    "Сначала задайте ему пароль.";
inline constexpr char kActivateWhileAdminWithoutPasswordText[] =
    "Пароль администратора не может быть пустым, пока есть другие активные пользователи. "
    "Сначала задайте пароль администратора.";
inline constexpr char kAdminsFullAccessText[] = "Администраторы имеют полный доступ";

// Where a refused dialog puts the focus.
enum class TRightsFocus { None, Name, Password, Description };

// What "Сохранить" of a dialog gave: ok closes it; otherwise message goes
// to the message line and the focus to focus.
struct TDialogOutcome {
    bool ok = false;
    std::string message;
    TRightsFocus focus = TRightsFocus::None;
};

// The refusal of an empty password for user (kAdminEmptyPasswordText), or
// "" when it may be saved: a member of group 0 keeps an empty password
// only while no other user is active.
std::string EmptyPasswordRefusal(TAccessManager& manager, const TAccessSubject& user, const std::string& password);

// "Изменить пароль" for one user (the caller keeps it).
class TPasswordDialogLogic {
public:
    TPasswordDialogLogic(TAccessManager& manager, TAccessSubject& user) : manager_(manager), user_(user) {}
    const std::string& UserName() const { return user_.name; }
    TDialogOutcome Save(const std::string& password, const std::string& confirmation);

private:
    TAccessManager& manager_;
    TAccessSubject& user_;
};

// The user editor: a new user (id below 0) or an existing one.
class TUserEditorLogic {
public:
    TUserEditorLogic(TAccessManager& manager, TAccessSubject& user) : manager_(manager), user_(user) {}
    bool IsNew() const { return user_.id < 0; }
    std::string Caption() const;
    // Passwords of existing users change only through the password dialog.
    bool ShowsPasswordPanel() const { return IsNew(); }
    bool NameReadOnly() const { return user_.id == 0; }
    bool ActiveEnabled() const { return user_.id != 0; }
    TDialogOutcome Save(const std::string& name, const std::string& password, const std::string& confirmation,
                        const std::string& description, bool active);

private:
    TAccessManager& manager_;
    TAccessSubject& user_;
};

// The group editor: on OK the trimmed name is in the group; the caller
// stores it.
class TGroupEditorLogic {
public:
    explicit TGroupEditorLogic(TAccessSubjectGroup& group) : group_(group) {}
    std::string Caption() const;
    TDialogOutcome Save(const std::string& name);

private:
    TAccessSubjectGroup& group_;
};

struct TUserRow {
    std::int32_t id = -1;
    std::string name;
    bool active = true;
};
struct TGroupRow {
    std::int32_t id = -1;
    std::string name;
};

// "Пользователи и группы".
class TUsersAndGroupsLogic {
public:
    explicit TUsersAndGroupsLogic(TAccessManager& manager);

    // The users from the database and the groups from the manager; the
    // selected user stays when it is still there (else the first).
    void Reload();
    const std::vector<TUserRow>& Users() const { return users_; }
    const std::vector<TGroupRow>& Groups() const { return groups_; }

    // The user of the membership box and its two group lists.
    void SelectUser(std::int32_t id);
    std::int32_t SelectedUser() const { return selected_; }
    const std::vector<TGroupRow>& UserGroups() const { return inGroups_; }
    const std::vector<TGroupRow>& OtherGroups() const { return outGroups_; }

    std::unique_ptr<TAccessSubject> LoadUser(std::int32_t id) const;
    std::unique_ptr<TAccessSubject> NewUser() const;

    std::unique_ptr<TAccessSubjectGroup> NewGroup() const;
    // The new group joins the manager with the next id.
    void AddGroup(std::unique_ptr<TAccessSubjectGroup> group);
    // "" or the refusal (group 0).
    static std::string EditGroupRefusal(std::int32_t groupId);
    static std::string DeleteGroupRefusal(std::int32_t groupId);
    // The editor's name (as typed) stored for the group.
    void SaveEditedGroup(TAccessSubjectGroup& group, const std::string& typedName);
    std::int64_t MemberCount(std::int32_t groupId) const;
    // Deletes a group other than 0 with its rights and memberships.
    void DeleteGroup(std::int32_t groupId);

    // "<<" and ">>" for the selected user: "" or the refusal for the error
    // box.
    std::string AttachSelectedUser(std::int32_t groupId);
    std::string DetachSelectedUser(std::int32_t groupId);

private:
    void FillMembership();

    TAccessManager& manager_;
    std::vector<TUserRow> users_;
    std::vector<TGroupRow> groups_;
    std::int32_t selected_ = -1;
    std::vector<TGroupRow> inGroups_;
    std::vector<TGroupRow> outGroups_;
};

// A row of the access-object tree: code is the running number in walk
// order (root 0), parentCode the parent's (0 for the root).
struct TAccessObjectRow {
    int code = 0;
    int parentCode = 0;
    std::string name;
    std::int32_t id = -1;
};

// One of the six rights of the selected group on the selected object.
struct TRightRow {
    int right = 0;
    std::string name;
    bool allowed = false;
    bool isFromParent = true;  // inherited: no bit of its own on the object
    bool allowedAtParent = false;
    bool isSupported = true;
};

// "Права и объекты доступа".
class TAccessTreeLogic {
public:
    explicit TAccessTreeLogic(TAccessManager& manager);
    // Edits not saved are dropped.
    ~TAccessTreeLogic();
    TAccessTreeLogic(const TAccessTreeLogic&) = delete;
    TAccessTreeLogic& operator=(const TAccessTreeLogic&) = delete;

    const std::vector<TAccessObjectRow>& Objects() const { return objects_; }
    // By name.
    const std::vector<TGroupRow>& Groups() const { return groups_; }

    // The edits of the group and object left stay pending.
    void SelectGroup(std::int32_t groupId);
    void SelectObject(int code);
    std::int32_t SelectedGroup() const { return group_ ? group_->Id() : -1; }
    int SelectedObject() const { return code_; }

    // "Объекты доступа для группы " and the group's name.
    std::string TreeCaption() const;
    // False for the administrators (kAdminsFullAccessText says why).
    bool RightsShown() const { return group_ != nullptr && group_->Id() != 0; }
    const std::vector<TRightRow>& Rights() const { return rights_; }

    // A click on a right's check box: inherited -> denied -> allowed ->
    // inherited; a right the object does not support stays as it is.
    void ClickAllowed(int right);

    bool HasPendingEdits() const { return !originals_.empty(); }
    // "Сохранить": every pending edit in one transaction (on an error they
    // stay pending and the error is raised on).
    void Save();
    // "Отмена": every pending edit dropped.
    void Cancel();

    const std::vector<TUserRow>& GroupUsers() const { return members_; }
    const std::vector<TUserRow>& OutsideUsers() const { return outsiders_; }
    // "" or the refusal for the error box ("Ошибка").
    std::string AddToGroup(std::int32_t userId);
    std::string RemoveFromGroup(std::int32_t userId);

private:
    void ShowRights();
    void ShowUsers();
    const TAccessObject* SelectedAccessObject() const;

    TAccessManager& manager_;
    std::vector<TAccessObjectRow> objects_;
    std::vector<const TAccessObject*> byCode_;
    std::vector<TGroupRow> groups_;
    TAccessSubjectGroup* group_ = nullptr;
    int code_ = 0;
    std::vector<TRightRow> rights_;
    std::vector<TUserRow> members_;
    std::vector<TUserRow> outsiders_;
    // The masks (allowed, denied) each edited (group, object) had before
    // its first edit.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> originals_;
};

}  // namespace warehouse
