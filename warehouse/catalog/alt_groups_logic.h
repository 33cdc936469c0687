// The alternative ware groups ("Альтернативные группы товаров и услуг")
// without their window: a second, freely built tree of groups to which
// whole base groups or single wares are attached, its loading into one
// tree table, the checks of every change, the change performed (on the
// main computer for a workstation linked to it, else on the local trade
// database) and reported to the office as a shop event.
//
// Before changing this, know:
//  1. An event is written only for an operation that succeeded: the
//     original wrote one whatever the result, so the office learnt of
//     changes the database never took.
//  2. A base group attached to an alternative group is a child row of the
//     tree table under minus its code; single wares never appear in the
//     tree.
//  3. Deleting a group moves its child groups to the top level: the
//     operation carries parent 0, which the performer gives them.
//  4. Every value reaches SQL bound.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/shop/ware_messages.h"

namespace data {
class TShopEventLog;
class TWarehouseShopStorage;
}  // namespace data

namespace warehouse {

inline constexpr const char* kAltGroupsCaption = "Альтернативные группы товаров и услуг";
inline constexpr const char* kAltGroupsRootName = "Все товары";
inline constexpr std::int32_t kAltGroupDeletedKind = 22;

struct TAltGroupRow {
    std::int32_t code = 0;  // minus the base group's code for an attached base group
    std::string name;
    std::int32_t parentCode = 0;
    bool isBaseGroup = false;
    bool operator==(const TAltGroupRow&) const = default;
};

struct TAltWareRow {
    std::int32_t code = 0;
    std::string name;
    bool operator==(const TAltWareRow&) const = default;
};

// The buttons the current node of the alternative tree allows.
struct TAltNodeButtons {
    bool detach = false;
    bool rename = false;
    bool remove = false;
    bool operator==(const TAltNodeButtons&) const = default;
};

// What a change came to: done, refused with a message (caption "Ошибка"),
// or stopped silently (a question answered "Нет").
struct TAltGroupsResult {
    enum TKind { Done, Refused, Silent } kind = Done;
    std::string text;
    bool ok() const { return kind == Done; }
};

struct TAltGroupsContext {
    data::TWarehouseShopStorage* storage = nullptr;  // required: the tables read and, locally, written
    data::TShopEventLog* eventLog = nullptr;         // none: no events
    // The main computer's performer while this workstation is linked to it
    // (TSkladarNetworkClient::PerformAltGroupsOp); absent: the local storage.
    std::function<bool(const data::TAltGroupsOp&)> mainComputer;
    // "SELECT COUNT(code) FROM Tradeobjs" is not 1 and the link is up.
    bool readOnly = false;
    // The yes/no question (caption "Подтвердите").
    std::function<bool(const std::string&)> confirm;
};

// The editable switch of the window.
bool AltGroupsEditable(std::int32_t tradeObjectCount, bool connectedToMainComputer);

class TAltGroupsLogic {
public:
    explicit TAltGroupsLogic(TAltGroupsContext context);

    // LoadAltGroups: the tree table and the map of base groups.
    void Load();
    const std::vector<TAltGroupRow>& Rows() const { return rows_; }
    const TAltGroupRow* Row(std::int32_t code) const;
    // Base group code -> its alternative group.
    const std::map<std::int32_t, std::int32_t>& BaseGroupMap() const { return baseMap_; }
    bool Editable() const { return !context_.readOnly; }
    const TAltGroupsContext& Context() const { return context_; }

    TAltNodeButtons ButtonsFor(std::int32_t nodeCode) const;
    // Editing a name in the tree: only above 0 and only when editable.
    bool CanEditName(std::int32_t nodeCode) const { return Editable() && nodeCode > 0; }

    // The attached-ware grid of a node; the ware grid of a base group.
    // order: 0 none, else the column (1 code, 2 name), negative descending.
    std::vector<TAltWareRow> WaresOfNode(std::int32_t nodeCode, int order = 0);
    std::vector<TAltWareRow> WaresOfBaseGroup(std::int32_t groupCode, int order = 0);

    // A new group's place: parent = the node's parent for a base-group
    // node, else the node; code = 1 + the highest stored code.
    TAltGroupRow NewGroupAt(std::int32_t currentNode);
    // Posting a name: a new group is an add, an existing one an edit.
    TAltGroupsResult PostGroup(const TAltGroupRow& row, bool isNew);
    // "Удалить" on a node: a base-group node is detached.
    TAltGroupsResult DeleteNode(std::int32_t nodeCode);
    // The target of attaching: the node, or its parent for a base group.
    std::int32_t AttachTarget(std::int32_t nodeCode) const;
    TAltGroupsResult AttachBaseGroup(std::int32_t baseGroup, std::int32_t target);
    TAltGroupsResult AttachWare(std::int32_t ware, std::int32_t target);
    TAltGroupsResult DetachBaseGroup(std::int32_t baseGroup);
    TAltGroupsResult DetachWare(std::int32_t ware, std::int32_t altGroup);

private:
    // reportCode names the group the event tells of; codeAfter, when set,
    // finds it once the operation succeeded (an add whose code was taken).
    TAltGroupsResult Perform(const data::TAltGroupsOp& op, std::int32_t reportCode,
                             const std::optional<std::pair<std::int32_t, std::string>>& parentAndName,
                             const std::function<std::int32_t()>& codeAfter = {});
    std::pair<std::int32_t, std::string> ParentAndName(std::int32_t code);

    TAltGroupsContext context_;
    std::vector<TAltGroupRow> rows_;
    std::map<std::int32_t, std::int32_t> baseMap_;
};

}  // namespace warehouse
