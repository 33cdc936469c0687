// The rights windows' decisions over the access manager.
#include "warehouse/exchange/rights_forms.h"

#include <algorithm>

#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;
using rtl::text::Trim;

// A new user has an id below 0 and equals no stored one, so for it every active user counts as
// another.
bool OtherActiveUserExists(TAccessManager& manager, std::int32_t userId)
{
    for (const auto& u : manager.LoadSubjects(true))
        if (u->id != userId)
            return true;
    return false;
}

// An active member of group 0 other than the user keeps an empty password.
bool OtherAdminWithoutPassword(TAccessManager& manager, std::int32_t userId)
{
    for (const auto& u : manager.LoadSubjects(true))
        if (u->id != userId && u->IsInGroup(0) && u->GetPwdHash().empty())
            return true;
    return false;
}

// The rows copy what the lists show, so the loaded subjects need not be kept alive for them.
std::vector<TUserRow> UserRows(const std::vector<std::unique_ptr<TAccessSubject>>& users)
{
    std::vector<TUserRow> rows;
    for (const auto& u : users)
        rows.push_back({u->id, u->name, u->active});
    return rows;
}

}  // namespace

std::string EmptyPasswordRefusal(TAccessManager& manager, const TAccessSubject& user, const std::string& password)
{
    // Mended: the empty password was accepted for anyone, so a second
    // active user left an administrator anyone could log in as. The
    // single-user station keeps it: its administrator logs in by itself.
    if (!password.empty() || !user.IsInGroup(0))
        return {};
    return OtherActiveUserExists(manager, user.id) ? kAdminEmptyPasswordText : std::string();
}

// ---- the password dialog ----

TDialogOutcome TPasswordDialogLogic::Save(const std::string& password, const std::string& confirmation)
{
    // Both refusals come before SavePassword, so a refused dialog leaves the stored password as it
    // was.
    if (password != confirmation)
        return {false, kPasswordsDifferText, TRightsFocus::Password};
    std::string refusal = EmptyPasswordRefusal(manager_, user_, password);
    if (!refusal.empty())
        return {false, std::move(refusal), TRightsFocus::Password};
    user_.SavePassword(password);
    return {true, {}, TRightsFocus::None};
}

// ---- the user editor ----

std::string TUserEditorLogic::Caption() const
{
    return IsNew() ? "Добавление пользователя" : "Редактирование данных пользователя";
}

// All checks run before the user object is touched, so after a refusal the caller still holds the
// old values. For an existing user the password is only compared with its confirmation and not
// saved.
TDialogOutcome TUserEditorLogic::Save(const std::string& typedName, const std::string& password,
                                      const std::string& confirmation, const std::string& description, bool active)
{
    // The administrator keeps its name and stays active whatever the
    // window sent.
    const std::string name = user_.id == 0 ? user_.name : typedName;
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return {false, kNoLoginText, TRightsFocus::Name};
    if (password != confirmation)
        return {false, kUserPasswordsDifferText, TRightsFocus::Password};
    const std::int32_t owner = user_.GetIDByName(trimmed);
    // A result below 0 means the name is free, and the user's own id means it has not been given
    // to anyone else. With user 5 being edited, owner 5 passes and owner 3 is refused.
    if (owner >= 0 && owner != user_.id)
        return {false, kUserExistsText, TRightsFocus::None};
    // Mended: a second active user beside an administrator without a
    // password let anyone log in as that administrator; the password
    // dialog refuses the empty password in that state, and so does this.
    const bool activating = active && user_.id != 0 && (IsNew() || !user_.active);
    // Only a step from inactive to active, or a new active user, is tested; editing the
    // description of a user who is already active is not held up by this rule.
    if (activating && OtherAdminWithoutPassword(manager_, user_.id))
        return {false, kActivateWhileAdminWithoutPasswordText, TRightsFocus::None};
    if (IsNew()) {
        user_.name = name;
        user_.description = description;
        user_.active = active;
        manager_.AddUser(user_);
        // The password needs the user's row.
        user_.SavePassword(password);
        return {true, {}, TRightsFocus::None};
    }
    // When the name already leads to this user, the stored spelling stays; only a free name
    // replaces it.
    if (owner < 0)
        user_.name = name;
    user_.description = description;
    user_.active = user_.id == 0 ? true : active;
    manager_.EditUser(user_);
    return {true, {}, TRightsFocus::None};
}

// ---- the group editor ----

std::string TGroupEditorLogic::Caption() const
{
    return group_.Id() < 0 ? "Добавление группы" : "Редактирование группы";
}

// Changes only the group object. A new group has id -1, so any existing owner of the name refuses
// it, while group 3 saved under its own name finds owner 3 and passes.
TDialogOutcome TGroupEditorLogic::Save(const std::string& name)
{
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return {false, kNoGroupNameText, TRightsFocus::Name};
    const std::int32_t owner = group_.GetGroupIdByName(trimmed);
    if (owner >= 0 && owner != group_.Id())
        return {false, kGroupExistsText, TRightsFocus::Name};
    group_.SetName(trimmed);
    return {true, {}, TRightsFocus::None};
}

// ---- users and groups ----

TUsersAndGroupsLogic::TUsersAndGroupsLogic(TAccessManager& manager) : manager_(manager) { Reload(); }

// Must follow every change to users or groups made through this class, as both lists are copies.
void TUsersAndGroupsLogic::Reload()
{
    users_ = UserRows(manager_.LoadSubjects(false));
    groups_.clear();
    for (const auto& g : manager_.Groups())
        groups_.push_back({g->Id(), g->Name()});
    // Tested against the list just read, since the selected user may have gone since the last
    // load.
    const bool stays =
        std::any_of(users_.begin(), users_.end(), [this](const TUserRow& u) { return u.id == selected_; });
    // Selecting runs even when the user stays the same, because the group lists must be built
    // again from the new groups. With no users the selection becomes -1 and both lists end up
    // empty.
    SelectUser(stays ? selected_ : users_.empty() ? -1 : users_.front().id);
}

void TUsersAndGroupsLogic::SelectUser(std::int32_t id)
{
    selected_ = id;
    FillMembership();
}

// Splits the manager's groups into those the selected user is in and the rest, so each group
// stands in exactly one list. The user is loaded anew instead of being kept, so an attach or
// detach made through another subject object is picked up.
void TUsersAndGroupsLogic::FillMembership()
{
    inGroups_.clear();
    outGroups_.clear();
    if (selected_ < 0)
        return;
    const auto user = LoadUser(selected_);
    for (const auto& g : manager_.Groups())
        (user->IsInGroup(g->Id()) ? inGroups_ : outGroups_).push_back({g->Id(), g->Name()});
}

std::unique_ptr<TAccessSubject> TUsersAndGroupsLogic::LoadUser(std::int32_t id) const
{
    auto user = std::make_unique<TAccessSubject>(manager_);
    user->LoadByID(id);
    return user;
}

std::unique_ptr<TAccessSubject> TUsersAndGroupsLogic::NewUser() const
{
    return std::make_unique<TAccessSubject>(manager_);
}

std::unique_ptr<TAccessSubjectGroup> TUsersAndGroupsLogic::NewGroup() const
{
    // The id -1 marks a group not yet stored; the editor takes its caption from it.
    return std::make_unique<TAccessSubjectGroup>(manager_, -1, std::string());
}

// Ownership passes to the manager, so the caller's pointer is empty afterwards and the group is
// reached through the manager.
void TUsersAndGroupsLogic::AddGroup(std::unique_ptr<TAccessSubjectGroup> group)
{
    manager_.AddGroup(std::move(group));
    Reload();
}

std::string TUsersAndGroupsLogic::EditGroupRefusal(std::int32_t groupId)
{
    return groupId == 0 ? kEditAdminsRefusedText : std::string();
}

std::string TUsersAndGroupsLogic::DeleteGroupRefusal(std::int32_t groupId)
{
    return groupId == 0 ? kDeleteAdminsRefusedText : std::string();
}

void TUsersAndGroupsLogic::SaveEditedGroup(TAccessSubjectGroup& group, const std::string& typedName)
{
    // Thrown before SetName, so a caller that skipped EditGroupRefusal cannot leave group 0
    // renamed in memory.
    if (group.Id() == 0)
        throw EAccessRightsError(kEditAdminsRefusedText);
    group.SetName(typedName);
    manager_.EditGroup(group);
    Reload();
}

// Counts the membership rows in the database, inactive users included, since the query does not
// look at the state of the user.
std::int64_t TUsersAndGroupsLogic::MemberCount(std::int32_t groupId) const
{
    const auto rows = manager_.Db().Query("SELECT COUNT(subject_id) FROM access_subjects_in_groups WHERE group_id = ?",
                                          {Variant(groupId)});
    return rows.Rows.empty() || rows.Rows[0].empty() || rows.Rows[0][0].IsNull() ? 0
                                                                                 : rtl::VarToInt64(rows.Rows[0][0]);
}

void TUsersAndGroupsLogic::DeleteGroup(std::int32_t groupId)
{
    // Repeats the rule of DeleteGroupRefusal for callers that did not ask first; here it raises
    // instead of returning text.
    if (groupId == 0)
        throw EAccessRightsError(kDeleteAdminsRefusedText);
    manager_.DeleteGroup(groupId);
    Reload();
}

// The empty text means there is nothing to report: the user was attached, or no user was selected
// or the group does not exist. The lists are refilled only after a real change.
std::string TUsersAndGroupsLogic::AttachSelectedUser(std::int32_t groupId)
{
    TAccessSubjectGroup* group = manager_.Group(groupId);
    if (selected_ < 0 || group == nullptr)
        return {};
    const auto user = LoadUser(selected_);
    // The same rule as the password dialog's: no administrator without a
    // password while others may log in.
    if (groupId == 0 && !user->IsInGroup(0) && user->GetPwdHash().empty() && OtherActiveUserExists(manager_, user->id))
        return kAdminWithoutPasswordText;
    user->AttachToGroup(*group);
    FillMembership();
    return {};
}

std::string TUsersAndGroupsLogic::DetachSelectedUser(std::int32_t groupId)
{
    TAccessSubjectGroup* group = manager_.Group(groupId);
    if (selected_ < 0 || group == nullptr)
        return {};
    // Only the pair of user 0 and group 0 is held together; other users may leave group 0, and
    // user 0 may leave other groups.
    if (selected_ == 0 && groupId == 0)
        return kDetachAdminRefusedText;
    LoadUser(selected_)->DetachFromGroup(*group);
    FillMembership();
    return {};
}

// ---- the rights tree ----

TAccessTreeLogic::TAccessTreeLogic(TAccessManager& manager) : manager_(manager)
{
    // Depth first from the root; a node's code is its place in the walk.
    struct Walk {
        TAccessTreeLogic& self;
        void operator()(const TAccessObject& o, int parentCode)
        {
            // Taken before the row is added, so the code is also the index in objects_ and
            // byCode_. A root with children A and B, where A has a child C, gives root 0, A 1, C 2
            // and B 3. Both vectors must grow together, or SelectedAccessObject would return the
            // wrong node.
            const int code = static_cast<int>(self.objects_.size());
            self.objects_.push_back({code, parentCode, o.Name(), o.Id()});
            // Plain pointers into the manager's tree: the tree must stay in place for as long as
            // this object is used.
            self.byCode_.push_back(&o);
            for (const auto& child : o.Children())
                (*this)(*child, code);
        }
    };
    if (manager_.Root() != nullptr)
        Walk{*this}(*manager_.Root(), 0);
    for (const auto& g : manager_.Groups())
        groups_.push_back({g->Id(), g->Name()});
    // Groups with equal names keep the order the manager gave them. The comparison goes by bytes,
    // not by the rules of a language.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const TGroupRow& a, const TGroupRow& b) { return a.name < b.name; });
    // Also fills the rights for the root, as the object code starts at 0. Without groups nothing
    // is selected and the lists stay empty.
    if (!groups_.empty())
        SelectGroup(groups_.front().id);
}

// Restoring the masks goes through the manager, so the manager must outlive this object.
TAccessTreeLogic::~TAccessTreeLogic() { Cancel(); }

const TAccessObject* TAccessTreeLogic::SelectedAccessObject() const
{
    // A code outside the tree gives null, which the callers take as no object selected.
    return code_ >= 0 && code_ < static_cast<int>(byCode_.size()) ? byCode_[static_cast<std::size_t>(code_)] : nullptr;
}

// Rights and user lists both depend on the group, so both are rebuilt. The saved originals are not
// touched, which is what keeps edits of the previous group pending.
void TAccessTreeLogic::SelectGroup(std::int32_t groupId)
{
    group_ = manager_.Group(groupId);
    ShowRights();
    ShowUsers();
}

// The user lists depend on the group alone and need no refresh here.
void TAccessTreeLogic::SelectObject(int code)
{
    code_ = code;
    ShowRights();
}

std::string TAccessTreeLogic::TreeCaption() const
{
    return "Объекты доступа для группы " + (group_ ? group_->Name() : std::string());
}

// Rebuilds the rows from the masks in memory, so edits not yet saved show at once, including those
// inherited from an edited parent.
void TAccessTreeLogic::ShowRights()
{
    rights_.clear();
    const TAccessObject* object = SelectedAccessObject();
    if (group_ == nullptr || object == nullptr)
        return;
    for (int r = 0; r < kAccessRightCount; ++r) {
        TRightRow row;
        row.right = r;
        row.name = AccessRightDisplayName(r);
        row.isSupported = object->IsRightSupported(r);
        // The first node upward with a bit of its own decides; allowed wins
        // on one node; none up to the root counts as denied and inherited.
        row.allowed = false;
        row.isFromParent = true;
        for (const TAccessObject* o = object; o != nullptr; o = o->Parent()) {
            // If the root allows a right and the object has no bit for it, the walk stops at the
            // root and the row is allowed and inherited. A denied bit on the object itself stops
            // the walk there: denied and not inherited.
            if (group_->IsAllowed(o->Id(), r) || group_->IsDenied(o->Id(), r)) {
                row.allowed = group_->IsAllowed(o->Id(), r);
                row.isFromParent = o != object;
                break;
            }
        }
        // The root has no parent to ask, so this stays false for it.
        row.allowedAtParent = object->Parent() != nullptr && group_->CanAccess(*object->Parent(), r);
        rights_.push_back(row);
    }
}

// Each click moves one right a single step and leaves the other bits of both masks alone. Group 0
// is turned away by RightsShown, so its masks are never edited here.
void TAccessTreeLogic::ClickAllowed(int right)
{
    const TAccessObject* object = SelectedAccessObject();
    if (!RightsShown() || object == nullptr || right < 0 || right >= kAccessRightCount ||
        !object->IsRightSupported(right))
        return;
    const std::int32_t id = object->Id();
    const auto key = std::make_pair(group_->Id(), id);
    std::int32_t allowed = group_->AllowedMask(id), denied = group_->DeniedMask(id);
    // emplace leaves an existing entry alone, so later clicks on the same group and object keep
    // the masks from before the first one. Assigning here would make Cancel restore a half-edited
    // state. The entry stays even when three clicks lead back to the starting masks.
    originals_.emplace(key, std::make_pair(allowed, denied));
    const std::int32_t bit = 1 << right;
    // Right 2 has bit 4. Starting with neither mask set, clicks give denied 4, then allowed 4,
    // then neither again.
    if (allowed & bit) {  // allowed -> inherited
        allowed &= ~bit;
        // Both bits can be set on one node, where allowed wins; clearing only the allowed one
        // would turn the right to denied instead of inherited.
        denied &= ~bit;
    } else if (denied & bit) {  // denied -> allowed
        denied &= ~bit;
        allowed |= bit;
    } else {  // inherited -> denied
        denied |= bit;
    }
    group_->SetMasks(id, allowed, denied);
    ShowRights();
}

// The originals serve only as the list of what was edited; the values to write are the present
// masks of the groups. Pairs whose group or object the manager no longer finds are passed over.
void TAccessTreeLogic::Save()
{
    std::vector<std::pair<TAccessSubjectGroup*, const TAccessObject*>> rows;
    for (const auto& [key, masks] : originals_) {
        TAccessSubjectGroup* group = manager_.Group(key.first);
        const TAccessObject* object = manager_.ObjectById(key.second);
        if (group != nullptr && object != nullptr)
            rows.emplace_back(group, object);
    }
    manager_.SaveRightsTogether(rows);
    // Reached only when the write did not throw, so after a failure Cancel still has the masks to
    // go back to.
    originals_.clear();
}

// Puts the remembered masks back into the groups and then shows the rights again. With nothing
// pending it changes no mask, so it may be called after Save.
void TAccessTreeLogic::Cancel()
{
    for (const auto& [key, masks] : originals_)
        if (TAccessSubjectGroup* group = manager_.Group(key.first))
            group->SetMasks(key.second, masks.first, masks.second);
    originals_.clear();
    ShowRights();
}

void TAccessTreeLogic::ShowUsers()
{
    members_.clear();
    outsiders_.clear();
    if (group_ == nullptr)
        return;
    // Inactive users are loaded as well, so each user appears in exactly one of the two lists.
    for (const auto& u : manager_.LoadSubjects(false))
        (u->IsInGroup(group_->Id()) ? members_ : outsiders_).push_back({u->id, u->name, u->active});
}

// Membership is not among the pending edits: neither Save nor Cancel touches it. The refusal
// follows the rule of AttachSelectedUser, and a user already in group 0 is not refused.
std::string TAccessTreeLogic::AddToGroup(std::int32_t userId)
{
    if (group_ == nullptr)
        return {};
    TAccessSubject user(manager_);
    user.LoadByID(userId);
    if (group_->Id() == 0 && !user.IsInGroup(0) && user.GetPwdHash().empty() && OtherActiveUserExists(manager_, userId))
        return kAdminWithoutPasswordText;
    user.AttachToGroup(*group_);
    ShowUsers();
    return {};
}

std::string TAccessTreeLogic::RemoveFromGroup(std::int32_t userId)
{
    if (group_ == nullptr)
        return {};
    // The same pair that DetachSelectedUser protects, checked before the user is loaded, with this
    // window's own text.
    if (userId == 0 && group_->Id() == 0)
        return kTreeDetachAdminRefusedText;
    TAccessSubject user(manager_);
    user.LoadByID(userId);
    user.DetachFromGroup(*group_);
    ShowUsers();
    return {};
}

}  // namespace warehouse
