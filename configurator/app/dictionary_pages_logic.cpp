/*
 * Applies the rules and edits for coupons, clients, accounts, wares, ware groups and the vehicle
 * reader's settings, working on tables obtained from the data module and on SQL sent through the
 * database adapter. Table edits depend on the current row, so functions that move through a table
 * either restore its position or locate the row they need afterwards. Moving a ware ends by
 * locating it again in its new group, and moving a group first tests the proposed parent against a
 * map of the whole tree. The vehicle reader's texts are written by SQL to the Devices row with
 * wsid 0, bypassing the open table.
 */
#include "configurator/app/dictionary_pages_logic.h"

#include <cmath>
#include <set>

#include "configurator/app/config_dm.h"
#include "configurator/app/rule_handlers.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "devices/station/vehicles/vid_setup_registry.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;
using rules::BoolOf;
using rules::FloatOf;
using rules::IntOf;

// Looks for one card coupon that has a mask, liters or nominals, then makes it the current row so
// that the message concerns the coupon on screen. An ID of 0 means that the query found nothing.
void CheckCardCoupons(TDM& dm)
{
    const std::int32_t id = dbx::SelectInt("select ID from Coupons where (IsCard = true) and ((InputByMask = true) or "
                                           "(InLiters = true) or (Nominals is not null))",
                                           0);
    if (id == 0)
        return;
    TConfigTable* coupons = dm.Table("tblCoupons");
    if (!coupons || !coupons->Locate("ID", rtl::Variant(id), {}))
        return;
    if (BoolOf(coupons->FieldByName("InputByMask")))
        core::ErrAbort("Талон для платежной карты не может быть номерным", "Ошибка");
    if (BoolOf(coupons->FieldByName("InLiters")))
        core::ErrAbort("Талон для платежной карты не может быть литровым", "Ошибка");
    const db::TField& nominals = coupons->FieldByName("Nominals");
    if ((nominals.IsNull() ? std::string() : nominals.AsString()) != "1")
        core::ErrAbort("Талон для платежной карты не поддерживает номиналы", "Ошибка");
}

// Continues from the record number of the previous hit: with lastFound_ at 3, records 1 to 3 are
// skipped and 4 is the first one compared. An empty text matches the first record after that.
bool TClientSearch::FindNext(db::TDataSet& clients, const std::string& text)
{
    const std::string wanted = rtl::text::Upper(text);
    clients.DisableControls();
    int found = -1;
    try {
        for (clients.First(); !clients.Eof(); clients.Next()) {
            const int recNo = clients.RecNo();
            if (recNo <= lastFound_)
                continue;
            const std::string name = rtl::text::Upper(clients.FieldByName("ClientName").AsString());
            const std::string code = clients.FieldByName("ClientCode").AsString();
            if (name.find(wanted) != std::string::npos || code.find(wanted) != std::string::npos) {
                found = recNo;
                break;
            }
        }
        // The scan has run to the end, so the cursor goes back to the previous hit.
        if (found < 0 && lastFound_ > 0)
            clients.SetRecNo(lastFound_);
    } catch (...) {
        // Controls must be enabled on this path too, or the table would stay disconnected from its
        // display after an error.
        clients.EnableControls();
        throw;
    }
    clients.EnableControls();
    // A failed search stores -1 here, so the next call starts again from the first record.
    lastFound_ = found;
    if (found < 0)
        core::ShowInfo("Клиент не найден", "Информация");
    return found >= 0;
}

bool AccountRestChangeAllowed()
{
    return dbx::SelectInt("select AccountsVer from Versions", 0) == 0;
}

// The balance itself is not written; the difference is added to Credit. With a balance of 100, an
// entered 150 and a credit of 500, Credit becomes 550. The row is left in edit mode, so posting it
// is up to the caller. An empty table or account number 0 returns false before anything is asked.
bool ChangeAccountRest(TDM& dm)
{
    TConfigTable* accounts = dm.Table("tblAccounts");
    if (!accounts || accounts->IsEmpty() || IntOf(accounts->FieldByName("AccountNumber")) == 0)
        return false;
    const double rest = FloatOf(accounts->FieldByName("Rest"));
    const double wanted = core::InputFlt("Введите остаток счета", "Изменение остатка счета", rest);
    if (wanted < 0)
        core::ErrAbort("Неправильный остаток счета", "Ошибка");
    if (!rules::Editing(*accounts))
        accounts->Edit();
    accounts->FieldByName("Credit").SetAsFloat(FloatOf(accounts->FieldByName("Credit")) + (wanted - rest));
    core::Log("APP", "Изменен остаток счета №" + accounts->FieldByName("AccountNumber").AsString() + " c " +
                         rtl::FormatFloat("0.##", rest) + " на " + rtl::FormatFloat("0.##", wanted));
    return true;
}

// HotKey stays editable even when the wares themselves are locked.
bool WareColumnEditable(const std::string& column, bool waresEditable)
{
    return waresEditable || rtl::text::SameText(column, "HotKey");
}

bool WareGroupColumnEditable(const std::string& column, bool waresEditable)
{
    return waresEditable || rtl::text::SameText(column, "EcrSection") ||
           rtl::text::SameText(column, "CashLessEcrSection");
}

std::vector<std::int32_t> VidQsClients(const std::string& text)
{
    std::vector<std::int32_t> codes;
    // An empty text means no clients; it must not reach the number conversion as an item.
    if (text.empty())
        return codes;
    for (const std::string& item : rtl::text::Split(text, ','))
        codes.push_back(rtl::StrToInt(item));
    return codes;
}

std::string VidQsClientsText(const std::vector<std::int32_t>& codes)
{
    std::string text;
    for (std::int32_t c : codes)
        text += (text.empty() ? "" : ",") + std::to_string(c);
    return text;
}

void StoreVidQsClients(const std::string& text)
{
    // A size of zero or less is taken as no known limit, and the length check is skipped.
    const std::int32_t size = data::GlobalDbAdapter()->GetFieldSize("Devices", "VidQsParams");
    if (size > 0 && static_cast<std::int32_t>(text.size()) > size)
        throw rtl::Exception("Недостаточно места в БД для хранения списка клиентов");
    dbx::ExecSQL("update Devices set VidQsParams = " + data::SqlStringLiteral(text, false) + " where wsid = 0");
}

bool LocatePickedWare(TDM& dm, std::int32_t group, std::int32_t code)
{
    TConfigTable* groups = dm.Table("tblWareGroups");
    TConfigTable* wares = dm.Table("tblWares");
    if (!groups || !wares)
        return false;
    // Pending edits are posted before either table's cursor moves.
    for (TConfigTable* t : {wares, groups})
        if (rules::Editing(*t))
            t->Post();
    // The group is located first, and the ware is looked up only if that group exists.
    return groups->Locate("GroupCode", rtl::Variant(group), {}) && wares->Locate("Code", rtl::Variant(code), {});
}

void MoveWareToGroup(TDM& dm, std::int32_t group)
{
    TConfigTable* wares = dm.Table("tblWares");
    if (!wares || wares->IsEmpty() || group < 0)
        return;
    // The code is read before the change, because it is what finds the ware again after the post.
    const std::int32_t code = IntOf(wares->FieldByName("Code"));
    if (IntOf(wares->FieldByName("GroupCode")) == group)
        return;
    if (!rules::Editing(*wares))
        wares->Edit();
    wares->FieldByName("GroupCode").SetAsInteger(group);
    wares->Post();
    LocatePickedWare(dm, group, code);
}

// Climbs from the new parent towards the root and refuses if it meets the group being moved, since
// that would close a loop. With group 2 under 1 and 1 under 0, moving 1 under 2 visits 2, then 1,
// and is refused.
std::optional<std::string> WareGroupParentRefusal(const std::map<std::int32_t, std::int32_t>& parents,
                                                  std::int32_t code, std::int32_t newParent)
{
    // Group 0 is its own parent and the root: putting it there is no move.
    if (code == 0 && newParent == 0)
        return std::nullopt;
    std::set<std::int32_t> seen;
    // Remembering visited groups ends the climb even if the stored parents already form a loop.
    for (std::int32_t at = newParent; seen.insert(at).second;) {
        if (at == code)
            return std::string(kWareGroupMoveUnderItself);
        const auto it = parents.find(at);
        // An unknown group or one that is its own parent ends the chain.
        if (it == parents.end() || it->second == at)
            break;
        at = it->second;
    }
    return std::nullopt;
}

bool MoveWareGroupUnder(TDM& dm, std::int32_t code, std::int32_t target)
{
    TConfigTable* groups = dm.Table("tblWareGroups");
    if (!groups || dm.ViewOnly() || !dm.Marks().WaresEditable() || code == target)
        return false;
    // Posted first so that the parent map below includes the pending edit.
    if (rules::Editing(*groups))
        groups->Post();
    std::map<std::int32_t, std::int32_t> parents;
    {
        const db::TBookmark mark = groups->GetBookmark();
        groups->DisableControls();
        for (groups->First(); !groups->Eof(); groups->Next())
            parents[IntOf(groups->FieldByName("GroupCode"))] = IntOf(groups->FieldByName("ParentGroupCode"));
        if (groups->BookmarkValid(mark))
            groups->GotoBookmark(mark);
        groups->EnableControls();
    }
    const auto own = parents.find(code);
    // Both groups must exist, and a group already under the target needs no question.
    if (own == parents.end() || !parents.count(target) || own->second == target)
        return false;
    if (const auto refusal = WareGroupParentRefusal(parents, code, target)) {
        core::ShowError(*refusal, "Ошибка");
        return false;
    }
    if (!core::Confirm(kWareGroupMoveQuestion, "Подтвердите"))
        return false;
    // The row is located by code again, as the walk and the dialogs do not guarantee that it is
    // current.
    if (!groups->Locate("GroupCode", rtl::Variant(code), {}))
        return false;
    groups->Edit();
    groups->FieldByName("ParentGroupCode").SetAsInteger(target);
    groups->Post();
    return true;
}

bool RunVidDriverSetup(TDM& dm)
{
    TConfigTable* devices = dm.Table("tblMainDevices");
    if (!devices || devices->IsEmpty())
        return false;
    devices::TVidSetupProc setup;
    const std::int32_t type = IntOf(devices->FieldByName("VidDrvType"));
    // The range is checked before the cast to one byte, which would otherwise turn 256 into 0.
    if (type < 0 || type > 255 || !devices::FindSetupProc(static_cast<std::uint8_t>(type), setup))
        return false;
    devices::TVidProductList products;
    if (TConfigTable* p = dm.Table("tblProducts"); p && p->Active()) {
        const db::TBookmark mark = p->GetBookmark();
        for (p->First(); !p->Eof(); p->Next())
            products.Add(IntOf(p->FieldByName("ProductCode")), p->FieldByName("ProductName").AsString());
        if (p->BookmarkValid(mark))
            p->GotoBookmark(mark);
    }
    auto text = [&](const char* f) {
        const db::TField& field = devices->FieldByName(f);
        return field.IsNull() ? std::string() : field.AsString();
    };
    // The setup procedure receives both stored texts and may change them in place; they are
    // written back only if it returns true.
    std::string params = text("VidDrvParams"), paramsEx = text("VidDrvParamsEx");
    if (!setup(products, 0, params, paramsEx))
        return false;
    dbx::ExecSQL("Update Devices SET VidDrvParams = " + data::SqlStringLiteral(params, false) +
                 ", VidDrvParamsEx = " + data::SqlStringLiteral(paramsEx, false) + " WHERE wsid = 0");
    // The update went past the open table, so it is reread to show the new texts.
    devices->Refresh();
    return true;
}

}  // namespace configurator
