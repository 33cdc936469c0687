/*
 * Puts one set of typed values onto the wares of a group and, if asked, of the groups below it.
 * Apply checks the input and the right, then walks the groups breadth first and hands each one to
 * UpdateGroup. That method either changes the trade database directly or sends descriptions to the
 * main computer first; both ways end in WriteWares, which replaces the property values. Shop
 * events are gathered as closures during the writes and run against the log only once the group's
 * transaction has committed. The first exception stops the walk and comes back from Apply as a
 * message.
 */
#include "warehouse/catalog/group_attrs.h"

#include <deque>

#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_messages.h"
#include "data/tradedocs/import/transfer_import.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;
using TEvents = std::vector<std::function<void(data::TShopEventLog&)>>;

// WareChange reads these 22 columns by position, from r[0] for Code to r[21] for EcrItemType. A
// column added, dropped or moved here needs the same change there.
const char* const kGroupWares =
    "SELECT Code, Name, GroupCode, Units, IsService, NDS, NP, SALE_ONLY_IN_BUNDLING, IS_DISABLED, enableFreePrice, "
    "analogGroupCode, ManufacturerCode, IsAlco, AlcoWareTypeCode, AlcoVolume, AlcoImporterCode, ExtIdentifier, "
    "OriginId, WareType, WriteOffNorm, ForbidIncome, EcrItemType FROM Wares WHERE GroupCode = ? ORDER BY Code";

std::int32_t GroupIntOr(const Variant& v, std::int32_t nullAs) { return Absent(v) ? nullAs : rtl::VarToInt(v); }

// The change event of a ware as stored after the update.
data::TWareChangeRec WareChange(const std::vector<Variant>& r)
{
    data::TWareChangeRec rec;
    rec.add = false;
    rec.wc = rtl::VarToInt(r[0]);
    rec.wn = Text(r[1]);
    rec.gc = Int(r[2]);
    rec.uc = Int(r[3]);
    rec.srv = Flag(r[4]);
    rec.nds = Number(r[5]);
    rec.np = Number(r[6]);
    rec.soib = Flag(r[7]);
    rec.reservedFlag = Flag(r[8]);
    rec.efp = Flag(r[9]);
    rec.agc = GroupIntOr(r[10], -1);
    rec.mc = GroupIntOr(r[11], -1000);
    rec.ialc = Flag(r[12]);
    rec.awtc = Int(r[13]);
    rec.av = Number(r[14]);
    rec.ai = GroupIntOr(r[15], -1);
    rec.ei = Text(r[16]);
    rec.oi = Int(r[17]);
    rec.isd = Int(r[18]);
    rec.won = Number(r[19]);
    rec.fi = Flag(r[20]);
    rec.eit = Int(r[21]);
    return rec;
}

}  // namespace

// storage_ is bound through context_, so context_ has to stay declared before it in the class:
// members are initialized in declaration order. The pointer is dereferenced at once and must not
// be null.
TGroupAttrs::TGroupAttrs(TGroupAttrContext context, std::int32_t groupCode)
    : context_(context), storage_(*context_.Storage), groupCode_(groupCode)
{
}

bool TGroupAttrs::CanSet() const { return context_.Rights.test(kCreateRight); }
bool TGroupAttrs::VatBoxEnabled() const { return CanSet(); }
bool TGroupAttrs::AlcoBoxEnabled() const { return CanSet() && context_.AllowAlcoWares; }

bool TGroupAttrs::SetEnabled(const TGroupAttrValues& v) const
{
    if (!CanSet())
        return false;
    // A zero typed into a quantity editor still counts as a value, because the optionals are
    // tested for presence and not for their number.
    return (VatBoxEnabled() && v.VatChecked) || v.MinRemainder || v.OptimalQty || !v.Props.empty() ||
           (AlcoBoxEnabled() && (v.AlcoChecked || v.AlcoChanged));
}

bool TGroupAttrs::AddProp(TGroupAttrValues& v, std::int32_t code, const std::string& name) const
{
    if (code == -1)
        return false;
    for (const auto& p : v.Props)
        if (p.Code == code)
            return false;
    // The new row starts with an empty value. Applied like that, it removes the property from the
    // wares, since WriteWares deletes first and adds only non-empty text.
    v.Props.push_back({code, name, {}});
    return true;
}

// The first failing check decides the message. Empty editors are skipped and zero passes, so a
// minimum remainder of 0 can be applied while -1 is refused.
std::optional<TGroupAttrStop> TGroupAttrs::CheckInput(const TGroupAttrValues& v)
{
    if (v.MinRemainder && *v.MinRemainder < 0)
        return TGroupAttrStop{"Минимальный остаток должен быть неотрицательным"};
    if (v.OptimalQty && *v.OptimalQty < 0)
        return TGroupAttrStop{"Оптимальное количество должно быть неотрицательным"};
    if (v.AlcoVolume && *v.AlcoVolume < 0)
        return TGroupAttrStop{"Объем алкогольной продукции должен быть неотрицательным"};
    return std::nullopt;
}

bool TGroupAttrs::WritesEvents(const TGroupAttrValues& v) const
{
    // With a main computer only a VAT change produces ware change events here. Property events do
    // not depend on this answer; WriteWares queues them in either case.
    if (context_.MainComputer)
        return VatBoxEnabled() && v.VatChecked;
    // Any written part but the minimum remainder changes what the office knows.
    return (VatBoxEnabled() && v.VatChecked) || AlcoWritten(v) ||
           (AlcoBoxEnabled() && (v.AlcoWareType || v.AlcoVolume)) || v.WriteOffNorm.has_value();
}

std::vector<std::int32_t> TGroupAttrs::SubGroups(std::int32_t groupCode)
{
    // The second condition keeps out a group stored as its own parent, as the root group 0 is;
    // without it such a group would be listed as its own child.
    const db::TDeskRows rows = storage_.OpenRecordSet(
        "SELECT GroupCode FROM WareGroups WHERE ParentGroupCode = ? AND GroupCode <> ? ORDER BY GroupCode",
        {Variant(groupCode), Variant(groupCode)});
    std::vector<std::int32_t> codes;
    for (const auto& r : rows.Rows)
        codes.push_back(rtl::VarToInt(r[0]));
    return codes;
}

std::optional<TGroupAttrStop> TGroupAttrs::Apply(const TGroupAttrValues& v)
{
    // Cleared before the checks, so after a refused Apply GroupsDone is empty and does not show
    // the previous run.
    done_.clear();
    if (auto stop = CheckInput(v))
        return stop;
    // A missing right gives a stop with an empty text: the caller sees that nothing was applied
    // but gets no message to show.
    if (!CanSet())
        return TGroupAttrStop{};
    try {
        std::set<std::int32_t> passed{groupCode_};
        UpdateGroup(groupCode_, v);
        if (v.IncludeSubGroups) {
            // Level by level; a group met again (a stored cycle) is skipped.
            std::deque<std::int32_t> next;
            for (std::int32_t child : SubGroups(groupCode_))
                if (passed.insert(child).second)
                    next.push_back(child);
            // Each pass takes the whole waiting level and collects the next one. If 5 holds 7 and
            // 8, and 7 holds 9, the groups are written in the order 5, 7, 8, 9.
            while (!next.empty()) {
                std::deque<std::int32_t> level;
                level.swap(next);
                for (std::int32_t group : level) {
                    for (std::int32_t child : SubGroups(group))
                        if (passed.insert(child).second)
                            next.push_back(child);
                    UpdateGroup(group, v);
                }
            }
        }
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (context_.MainComputer)
            return TGroupAttrStop{"Не удалось обновить информацию: " + text};
        return TGroupAttrStop{"Не удалось изменить товары группы: " + text};
    }
    return std::nullopt;
}

void TGroupAttrs::UpdateGroup(std::int32_t group, const TGroupAttrValues& v)
{
    TEvents events;
    if (context_.MainComputer) {
        // These calls go out before the local transaction opens, so a refusal by the main computer
        // leaves nothing to roll back here. The transaction below covers only the local property
        // writes.
        UpdateGroupOnMainComputer(group, v);
        storage_.StartTransaction();
        try {
            WriteWares(group, v, WritesEvents(v), events);
            storage_.CommitTransaction();
        } catch (...) {
            storage_.RollbackTransaction();
            throw;
        }
    } else {
        storage_.StartTransaction();
        try {
            UpdateGroupDirect(group, v, events);
            storage_.CommitTransaction();
        } catch (...) {
            storage_.RollbackTransaction();
            throw;
        }
    }
    // Recorded after the commit and before the events, so a group whose event writing throws still
    // counts as done: its wares are already changed.
    done_.push_back(group);
    if (context_.EventLog)
        for (const auto& write : events)
            write(*context_.EventLog);
}

void TGroupAttrs::UpdateGroupDirect(std::int32_t group, const TGroupAttrValues& v, TEvents& events)
{
    std::vector<std::string> parts;
    std::vector<Variant> values;
    // Adds the column and its value together, which keeps the placeholders and the bound values in
    // step. VAT 20 with minimum remainder 5 gives "SET NDS = ?, MinRemainder = ?" and the values
    // 20, 5, then the group code for the WHERE clause.
    auto part = [&](const char* column, Variant value) {
        parts.push_back(std::string(column) + " = ?");
        values.push_back(std::move(value));
    };
    if (VatBoxEnabled() && v.VatChecked)
        part("NDS", Variant(v.Vat));
    if (v.MinRemainder)
        part("MinRemainder", Variant(*v.MinRemainder));
    if (AlcoWritten(v))
        part("IsAlco", Variant(v.AlcoChecked ? 1 : 0));
    if (AlcoBoxEnabled() && v.AlcoWareType)
        part("AlcoWareTypeCode", Variant(*v.AlcoWareType));
    if (AlcoBoxEnabled() && v.AlcoVolume)
        part("AlcoVolume", Variant(*v.AlcoVolume));
    if (v.WriteOffNorm)
        part("WriteOffNorm", Variant(*v.WriteOffNorm));
    // When only properties or the optimal quantity are set there is no column to write, and an
    // UPDATE with an empty SET list would be a syntax error.
    if (!parts.empty()) {
        std::string sql = "UPDATE Wares SET ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            sql += (i ? ", " : "") + parts[i];
        sql += " WHERE GroupCode = ?";
        values.push_back(Variant(group));
        storage_.ExecSQL(sql, values);
    }
    if (v.OptimalQty)
        UpdateOptimalQty(group, *v.OptimalQty);
    // Must follow the UPDATE: the change events are built from the rows as read back, inside the
    // same transaction, and so carry the new values. A minimum remainder alone writes the column
    // but sends no change event.
    WriteWares(group, v, !parts.empty() && WritesEvents(v), events);
}

void TGroupAttrs::UpdateOptimalQty(std::int32_t group, double value)
{
    const db::TDeskRows codes =
        storage_.OpenRecordSet("SELECT Code FROM Wares WHERE GroupCode = ? ORDER BY Code", {Variant(group)});
    for (const auto& r : codes.Rows) {
        const Variant code = r[0];
        // OptimalQty lives in WareAttrs, where a ware may have no row yet. An UPDATE alone would
        // silently change nothing for such a ware, hence the probe before each write.
        if (storage_.OpenRecordSet("SELECT WareCode FROM WareAttrs WHERE WareCode = ?", {code}).Rows.empty())
            storage_.ExecSQL("INSERT INTO WareAttrs (WareCode, OptimalQty) VALUES (?, ?)", {code, Variant(value)});
        else
            storage_.ExecSQL("UPDATE WareAttrs SET OptimalQty = ? WHERE WareCode = ?",
                             {value > 0 ? Variant(value) : Variant::Null(), code});
    }
}

void TGroupAttrs::WriteWares(std::int32_t group, const TGroupAttrValues& v, bool changeEvents, TEvents& events)
{
    if (!changeEvents && v.Props.empty())
        return;
    const db::TDeskRows wares = storage_.OpenRecordSet(kGroupWares, {Variant(group)});
    for (const auto& r : wares.Rows) {
        const std::int32_t ware = rtl::VarToInt(r[0]);
        // The record is captured by value, because the closure runs after this row set is gone.
        if (changeEvents)
            events.push_back([rec = WareChange(r)](data::TShopEventLog& log) { log.LogWareChange(rec); });
        for (const TGroupAttrProp& p : v.Props) {
            const std::int32_t prop = p.Code;
            const std::string& typed = p.Value;
            // Deleting first makes the write a replacement, so a ware does not keep an old value
            // beside the new one. A blank entry such as "  " stops after the deletion, which is
            // how a property is cleared for the whole group.
            storage_.ExecSQL("DELETE FROM WareProps WHERE WareCode = ? AND PropCode = ?", {Variant(ware), Variant(prop)});
            events.push_back([ware, prop](data::TShopEventLog& log) { log.LogWarePropDeleted(ware, prop); });
            const std::string value = rtl::text::Trim(typed);
            if (value.empty())
                continue;
            storage_.AddWareProp(ware, prop, value);
            events.push_back([ware, prop, typed](data::TShopEventLog& log) {
                data::TNewWarePropRec rec;
                rec.wc = ware;
                rec.pc = prop;
                rec.value = typed;
                log.LogNewWareProp(rec);
            });
        }
    }
}

data::TWareDesc TGroupAttrs::ClientDescription(const TGroupAttrValues& v) const
{
    data::TWareDesc d;
    // The rate is filled in even when VAT is not being changed; only the Include call marks a
    // field as present. With nothing included presence stays 0, and UpdateGroupOnMainComputer then
    // sends nothing.
    d.vatRate = v.Vat;
    if (VatBoxEnabled() && v.VatChecked)
        d.Include(data::wdVat);
    if (v.MinRemainder) {
        d.minRemainder = *v.MinRemainder;
        d.Include(data::wdMinRemainder);
    }
    if (v.OptimalQty) {
        d.optimalQty = *v.OptimalQty;
        d.Include(data::wdOptimalQty);
    }
    if (AlcoWritten(v)) {
        d.isAlco = v.AlcoChecked;
        d.Include(data::wdIsAlco);
    }
    if (AlcoBoxEnabled() && v.AlcoWareType) {
        d.alcoWareTypeCode = *v.AlcoWareType;
        d.Include(data::wdAlcoWareType);
    }
    if (AlcoBoxEnabled() && v.AlcoVolume) {
        d.alcoVolume = *v.AlcoVolume;
        d.Include(data::wdAlcoVolume);
    }
    if (v.WriteOffNorm) {
        d.writeOffNorm = *v.WriteOffNorm;
        d.Include(data::wdWriteOffNorm);
    }
    return d;
}

void TGroupAttrs::UpdateGroupOnMainComputer(std::int32_t group, const TGroupAttrValues& v)
{
    data::TWareDesc d = ClientDescription(v);
    if (d.presence == 0)
        return;
    const db::TDeskRows codes =
        storage_.OpenRecordSet("SELECT Code FROM Wares WHERE GroupCode = ? ORDER BY Code", {Variant(group)});
    for (const auto& r : codes.Rows) {
        d.code = rtl::VarToInt(r[0]);
        const data::TWareOpResult result = context_.MainComputer->SyncWare(d);
        // The exception passes through UpdateGroup up to Apply, which turns it into the message.
        // Wares with lower codes in this group have been accepted by then. The fallback text keeps
        // the box from showing no reason.
        if (!result.ok)
            throw rtl::Exception(result.errorText.empty() ? "главный компьютер не принял описание товара"
                                                          : result.errorText);
    }
}

void TGroupAttrs::SetWaresDisabled(bool disabled)
{
    // Each ware's earlier state is not kept: switching the group back on also activates wares that
    // were disabled one by one before.
    storage_.ExecSQL("UPDATE Wares SET IS_DISABLED = ? WHERE GroupCode = ?",
                     {Variant(disabled ? 1 : 0), Variant(groupCode_)});
}

std::string TGroupAttrs::DisableQuestion()
{
    return "Данная настройка предназначена для того, чтобы временно вывести из оборота все товары в группе, "
           "например для проведения инвентарзации.\r\n"
           "Действует только на текущую группу и только на текущем торговом объекте.\r\n"
           "На время действия этой настройки нельзя вносить изменения для товаров данной группы в офисе или "
           "необходимо отключить связь с офисом.\r\n"
           "Вы действительно хотите этого?";
}

std::string TGroupAttrs::EnableQuestion()
{
    return "Данная настройка действует только на текущую группу, и только на текущем торговом объекте.\r\n"
           "Активность товара может быть изменена после сеанса связи  в соответствии с настройками в офисе\r\n"
           "Вы действительно хотите сделать все товары группы активными?";
}

}  // namespace warehouse
