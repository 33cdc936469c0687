/*
 * Keeps the tree of alternative groups in memory and carries out the edits made to it. One list
 * holds both kinds of node: alternative groups under their own code, with 0 as the root, and
 * attached base groups under their negated code. Each edit fills a TAltGroupsOp and hands it to
 * Perform, which applies it, records an event and loads the tree again. Row pointers therefore do
 * not survive an edit.
 */
#include "warehouse/catalog/alt_groups_logic.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/rtl/text.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using catalog_values::Int;
using catalog_values::Text;
using rtl::Variant;

// logPrefix goes to the program log in front of the exception's text; failure is what the caller
// gets to show.
struct TAltOpTexts {
    const char* logPrefix;
    const char* failure;
};

// By operation kind.
const TAltOpTexts kAltOpTexts[] = {
    {"Ошибка при создании альтернативной группы: ", "Не удалось создать альтернативную группу"},
    {"Ошибка при редактировании альтернативной группы: ", "Не удалось отредактировать альтернативную группу"},
    {"Ошибка при удалении альтернативной группы: ", "Не удалось удалить альтернативную группу"},
    {"Ошибка при подключении базовой группы: ", "Не удалось подключить базовую группу"},
    {"Ошибка при отключении базовой группы: ", "Не удалось отключить базовую группу"},
    {"Ошибка при добавлении товара к альтернативной группе: ", "Не удалось добавить товар в альтернативную группу"},
    {"Ошибка при удалении товара из альтернативной группы: ", "Не удалось удалить товар из альтернативной группы"},
};

// Kinds are 0 create, 1 edit, 2 delete, 3 attach a base group, 4 detach it, 5 add a ware, 6 remove
// it, in step with kAltOpTexts. Codes an operation does not use stay -1, since 0 is a real code,
// the root's.
data::TAltGroupsOp AltOp(std::int32_t kind)
{
    data::TAltGroupsOp op;
    op.kind = kind;
    op.groupCode = -1;
    op.wareCode = -1;
    op.parentCode = -1;
    op.baseGroupCode = -1;
    return op;
}

// The number is a column position in the select list counted from 1, and its sign is the
// direction: 2 gives " order by 2 asc", -1 gives " order by 1 desc", 0 leaves the order to the
// database. The leading space separates it from the query it is appended to.
std::string AltOrderSuffix(int order)
{
    if (order == 0)
        return {};
    return " order by " + std::to_string(order < 0 ? -order : order) + (order < 0 ? " desc" : " asc");
}

// Reads by position, so the queries passed in must select the code first and the name second.
std::vector<TAltWareRow> AltWareRows(const db::TDeskRows& rows)
{
    std::vector<TAltWareRow> out;
    for (const auto& r : rows.Rows)
        out.push_back({Int(r[0]), Text(r[1])});
    return out;
}

}  // namespace

// Editing is closed only when both hold: connected to the main computer and a count other than 1.
// So (3, true) gives false, while (1, true) and (3, false) give true.
bool AltGroupsEditable(std::int32_t tradeObjectCount, bool connectedToMainComputer)
{
    return !(tradeObjectCount != 1 && connectedToMainComputer);
}

TAltGroupsLogic::TAltGroupsLogic(TAltGroupsContext context) : context_(std::move(context)) {}

// Builds rows_ and baseMap_ anew, which invalidates every pointer Row has returned.
void TAltGroupsLogic::Load()
{
    data::TWarehouseShopStorage& s = *context_.storage;
    rows_.clear();
    baseMap_.clear();
    bool root = false;
    for (const auto& r : s.OpenRecordSet("SELECT code, name, parent_code FROM alt_groups").Rows) {
        rows_.push_back({Int(r[0]), Text(r[1]), Int(r[2]), false});
        root = root || Int(r[0]) == 0;
    }
    // The table may have no row for the root, so one is supplied. It is its own parent, so a walk
    // up the parents has to stop at 0.
    if (!root)
        rows_.push_back({0, kAltGroupsRootName, 0, false});
    for (const auto& r : s.OpenRecordSet("SELECT t1.base_group_code, t1.alt_group_code, t2.groupName FROM "
                                         "alt_groups_mapping t1 INNER JOIN wareGroups t2 ON t1.base_group_code = "
                                         "t2.groupCode")
                             .Rows) {
        // Negating keeps the two code ranges apart: base group 12 attached to group 5 becomes row
        // -12 with parent 5 and cannot be mistaken for alternative group 12.
        rows_.push_back({-Int(r[0]), Text(r[2]), Int(r[1]), true});
        baseMap_[Int(r[0])] = Int(r[1]);
    }
}

// Gives nullptr for an unknown code. The pointer leads into rows_ and is good until the next Load.
const TAltGroupRow* TAltGroupsLogic::Row(std::int32_t code) const
{
    for (const TAltGroupRow& r : rows_)
        if (r.code == code)
            return &r;
    return nullptr;
}

TAltNodeButtons TAltGroupsLogic::ButtonsFor(std::int32_t nodeCode) const
{
    const TAltGroupRow* row = Row(nodeCode);
    TAltNodeButtons b;
    if (!row || !Editable())
        return b;
    b.detach = row->isBaseGroup;
    // The test for a code above 0 leaves out the root. Removal is offered even there, and
    // DeleteNode answers it with a refusal.
    b.rename = !row->isBaseGroup && row->code > 0;
    b.remove = true;
    return b;
}

std::vector<TAltWareRow> TAltGroupsLogic::WaresOfNode(std::int32_t nodeCode, int order)
{
    const TAltGroupRow* row = Row(nodeCode);
    if (!row)
        return {};
    // Turns the node code back into the base group's own: node -12 asks for the wares of group 12.
    if (row->isBaseGroup)
        return WaresOfBaseGroup(-row->code, order);
    return AltWareRows(context_.storage->OpenRecordSet(
        "SELECT W.code, W.name FROM Alt_Groups_Mapping AGW JOIN Wares W ON AGW.warecode = W.code WHERE "
        "AGW.ALT_GROUP_CODE = ?" +
            AltOrderSuffix(order),
        {Variant(nodeCode)}));
}

// Takes the positive group code, not the negated node code, and reads the wares' own group field,
// not the mapping.
std::vector<TAltWareRow> TAltGroupsLogic::WaresOfBaseGroup(std::int32_t groupCode, int order)
{
    return AltWareRows(context_.storage->OpenRecordSet(
        "SELECT code, name FROM wares WHERE groupCode = ?" + AltOrderSuffix(order), {Variant(groupCode)}));
}

TAltGroupRow TAltGroupsLogic::NewGroupAt(std::int32_t currentNode)
{
    TAltGroupRow row;
    const TAltGroupRow* current = Row(currentNode);
    // A base group cannot be a parent here, so a group created on one becomes its neighbour under
    // the same alternative group.
    row.parentCode = current && current->isBaseGroup ? current->parentCode : currentNode;
    // This code is provisional: nothing is stored yet, and PostGroup checks whether it has been
    // taken since.
    row.code = Int(context_.storage->SelectValue("SELECT MAX(code) FROM alt_groups")) + 1;
    return row;
}

std::pair<std::int32_t, std::string> TAltGroupsLogic::ParentAndName(std::int32_t code)
{
    // Answered without a query because the root may have no row in the table.
    if (code == 0)
        return {0, kAltGroupsRootName};
    data::TWarehouseShopStorage& s = *context_.storage;
    return {Int(s.SelectValue("SELECT AG.parent_code FROM alt_groups AG WHERE AG.code = ?", {Variant(code)})),
            Text(s.SelectValue("SELECT AG.name FROM alt_groups AG WHERE AG.code = ?", {Variant(code)}))};
}

// Applies the operation through mainComputer if that is set, otherwise in the storage. reportCode
// is the group the event describes; parentAndName spares reading its parent and name again, and
// codeAfter, if given, replaces reportCode once the operation has succeeded.
TAltGroupsResult TAltGroupsLogic::Perform(const data::TAltGroupsOp& op, std::int32_t reportCode,
                                          const std::optional<std::pair<std::int32_t, std::string>>& parentAndName,
                                          const std::function<std::int32_t()>& codeAfter)
{
    // The kind is used as an index unchecked, so it must be 0 to 6; a new kind needs its texts
    // added at the same position.
    const TAltOpTexts& texts = kAltOpTexts[op.kind];
    bool done = false;
    try {
        done = context_.mainComputer ? context_.mainComputer(op) : context_.storage->PerformAltGroupsOp(op);
        if (done && codeAfter)
            reportCode = codeAfter();
        if (done && context_.eventLog) {
            if (op.kind == 2) {
                context_.eventLog->LogItemDeleted(kAltGroupDeletedKind, op.groupCode);
            } else {
                // The event carries the group's full contents after the change, so attaching and
                // detaching are reported by the same record as a rename.
                data::TAltWareGroupChangeRec rec;
                rec.gc = reportCode;
                const auto pn = parentAndName ? *parentAndName : ParentAndName(reportCode);
                rec.pgc = pn.first;
                rec.gn = pn.second;
                rec.wm = context_.storage->GetAltGroupsMapping("WareCode", reportCode);
                rec.bgm = context_.storage->GetAltGroupsMapping("base_group_code", reportCode);
                context_.eventLog->LogAltWareGroupChange(rec);
            }
        }
    } catch (const std::exception& e) {
        // An exception from the event part also lands here, but done is already true by then, so
        // the caller is told of success.
        core::Log("APP", texts.logPrefix + std::string(e.what()));
    }
    // Runs after a failure too, so the tree shows what is stored. It is outside the try, so its
    // own exceptions reach the caller.
    Load();
    if (!done)
        return {TAltGroupsResult::Refused, texts.failure};
    return {};
}

TAltGroupsResult TAltGroupsLogic::PostGroup(const TAltGroupRow& row, bool isNew)
{
    if (rtl::text::Trim(row.name).empty())
        return {TAltGroupsResult::Refused, "Укажите название альтернативной группы"};
    data::TAltGroupsOp op = AltOp(isNew ? 0 : 1);
    op.groupCode = row.code;
    op.name = row.name;
    op.parentCode = row.parentCode;
    // A new group whose code another took meanwhile is stored under 1 +
    // the highest code: the event names the code it got.
    std::function<std::int32_t()> codeAfter;
    // Has to be asked before Perform: afterwards the code would be found in any case. If 8 was
    // taken and the group went in as 9, codeAfter reads 9.
    if (isNew && !context_.storage->OpenRecordSet("SELECT code FROM alt_groups WHERE code = ?", {Variant(row.code)})
                       .Rows.empty())
        codeAfter = [this] { return Int(context_.storage->SelectValue("SELECT MAX(code) FROM alt_groups")); };
    return Perform(op, row.code, std::make_pair(row.parentCode, row.name), codeAfter);
}

// An unknown node or a declined question ends silently; a base group is detached without a
// question and stays in the catalogue. For an alternative group the refusals come before the
// question, so the user is not asked about something that cannot be done.
TAltGroupsResult TAltGroupsLogic::DeleteNode(std::int32_t nodeCode)
{
    const TAltGroupRow* row = Row(nodeCode);
    if (!row)
        return {TAltGroupsResult::Silent, {}};
    if (row->isBaseGroup)
        return DetachBaseGroup(-row->code);
    if (nodeCode == 0)
        return {TAltGroupsResult::Refused, "Нельзя удалить корневую альтернативную группу"};
    if (Int(context_.storage->SelectValue(
            "SELECT COUNT(base_group_code) FROM alt_groups_mapping WHERE alt_group_code = ?", {Variant(nodeCode)})) > 0)
        return {TAltGroupsResult::Refused, "Группу нельзя удалить, пока в ней есть базовые группы"};
    if (context_.confirm && !context_.confirm("Удалить альтернативную группу " + row->name + " ?"))
        return {TAltGroupsResult::Silent, {}};
    data::TAltGroupsOp op = AltOp(2);
    op.groupCode = nodeCode;
    op.parentCode = 0;
    return Perform(op, nodeCode, std::nullopt);
}

// Node -12 under group 5 gives 5; an alternative group, or a code not in the tree, comes back
// unchanged.
std::int32_t TAltGroupsLogic::AttachTarget(std::int32_t nodeCode) const
{
    const TAltGroupRow* row = Row(nodeCode);
    return row && row->isBaseGroup ? row->parentCode : nodeCode;
}

TAltGroupsResult TAltGroupsLogic::AttachBaseGroup(std::int32_t baseGroup, std::int32_t target)
{
    if (baseGroup == 0)
        return {TAltGroupsResult::Silent, {}};
    data::TAltGroupsOp op = AltOp(3);
    op.baseGroupCode = baseGroup;
    op.groupCode = target;
    return Perform(op, target, std::nullopt);
}

TAltGroupsResult TAltGroupsLogic::AttachWare(std::int32_t ware, std::int32_t target)
{
    // Unlike a base group, which AttachBaseGroup lets go under the root, a ware needs a real
    // group.
    if (target == 0)
        return {TAltGroupsResult::Refused, "Добавление товара в корень каталога недопускается"};
    data::TAltGroupsOp op = AltOp(5);
    op.wareCode = ware;
    op.groupCode = target;
    return Perform(op, target, std::nullopt);
}

TAltGroupsResult TAltGroupsLogic::DetachBaseGroup(std::int32_t baseGroup)
{
    // The group it leaves, read before it leaves.
    const rtl::Variant alt = context_.storage->SelectValue(
        "SELECT AGW.alt_group_code FROM alt_groups_mapping AGW WHERE AGW.base_group_code = ?", {Variant(baseGroup)});
    const std::int32_t group = Int(alt);
    // Handed to Perform, so the event uses the parent and name read here.
    const auto pn = ParentAndName(group);
    data::TAltGroupsOp op = AltOp(4);
    op.baseGroupCode = baseGroup;
    op.groupCode = group;
    return Perform(op, group, pn);
}

TAltGroupsResult TAltGroupsLogic::DetachWare(std::int32_t ware, std::int32_t altGroup)
{
    data::TAltGroupsOp op = AltOp(6);
    op.wareCode = ware;
    op.groupCode = altGroup;
    return Perform(op, altGroup, std::nullopt);
}

}  // namespace warehouse
