#include "warehouse/catalog/ware_discounts_logic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "data/shop/shop_storage.h"
#include "data/shop/ware_discounts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using catalog_values::Int;
using catalog_values::Text;
using rtl::Variant;

TDiscountResult DiscountRefusal(std::string text) { return {false, std::move(text)}; }

}  // namespace

std::optional<double> ParseDiscountValue(const std::string& text)
{
    std::string t = rtl::text::Trim(text);
    for (char& c : t)
        if (c == ',')
            c = '.';
    if (t.empty())
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

TWareDiscountsLogic::TWareDiscountsLogic(TWareDiscountsContext context) : context_(std::move(context))
{
    ReloadNames();
}

void TWareDiscountsLogic::ReloadNames()
{
    names_.clear();
    for (const auto& r : context_.storage->OpenRecordSet("SELECT code, name FROM wareDiscountGroups").Rows)
        names_[Int(r[0])] = Text(r[1]);
}

std::vector<TDiscountGroupRow> TWareDiscountsLogic::LoadGroups()
{
    ReloadNames();
    std::vector<TDiscountGroupRow> rows;
    for (const auto& [code, name] : names_)
        rows.push_back({code, name});
    return rows;
}

std::string TWareDiscountsLogic::GroupName(std::int32_t code) const
{
    if (code < 0)
        return {};
    const auto it = names_.find(code);
    return it != names_.end() ? it->second : "Группа скидок " + std::to_string(code);
}

TDiscountResult TWareDiscountsLogic::PostGroup(std::int32_t editedCode, const TDiscountGroupRow& row)
{
    if (context_.readOnly)
        return DiscountRefusal(kNoDiscountRight);
    data::TShopStorage& s = *context_.storage;
    const db::TDeskRows same = s.OpenRecordSet("SELECT code FROM wareDiscountGroups WHERE code = ?", {Variant(row.code)});
    if (!same.Rows.empty() && Int(same.Rows[0][0]) != editedCode)
        return DiscountRefusal(rtl::Format("Группа скидок с кодом %d уже существует", {row.code}));
    if (row.code < 1 || row.code > 99)
        return DiscountRefusal(rtl::Format("Код группы скидок должен быть числом из диапазона от %d до %d", {1, 99}));
    s.StartTransaction();
    try {
        if (editedCode >= 0)
            s.ExecSQL("DELETE FROM wareDiscountGroups WHERE code = ?", {Variant(editedCode)});
        s.ExecSQL("INSERT INTO wareDiscountGroups (code, name) VALUES (?, ?)", {Variant(row.code), Variant(row.name)});
        if (editedCode >= 0 && editedCode != row.code)
            s.ExecSQL("UPDATE wareDiscounts SET dscGroupCode = ? WHERE dscGroupCode = ?",
                      {Variant(row.code), Variant(editedCode)});
        s.CommitTransaction();
    } catch (...) {
        s.RollbackTransaction();
        throw;
    }
    ReloadNames();
    if (editedCode >= 0 && editedCode != row.code)
        context_.model->Load();
    return {};
}

TDiscountResult TWareDiscountsLogic::DeleteGroup(const TDiscountGroupRow& row)
{
    if (context_.readOnly)
        return DiscountRefusal(kNoDiscountRight);
    if (context_.confirm && !context_.confirm("Удалить группу скидок \"" + row.name + "\"?"))
        return DiscountRefusal({});
    data::TShopStorage& s = *context_.storage;
    std::int64_t released = 0;
    s.StartTransaction();
    try {
        s.ExecSQL("DELETE FROM wareDiscountGroups WHERE code = ?", {Variant(row.code)});
        released = s.Adapter()
                       .Exec("UPDATE wareDiscounts SET dscGroupCode = -1 WHERE dscGroupCode = ?", {Variant(row.code)})
                       .RowsAffected;
        s.CommitTransaction();
    } catch (...) {
        s.RollbackTransaction();
        throw;
    }
    ReloadNames();
    if (released > 0) {
        context_.model->Load();
        if (context_.info)
            context_.info("Скидки, которые были в удалённой группе, остались без группы");
    }
    return {};
}

std::vector<std::int32_t> TWareDiscountsLogic::WaresInGroupAndSubGroups(std::int32_t group)
{
    std::vector<std::int32_t> out;
    for (const auto& r : context_.storage
                             ->OpenRecordSet("SELECT code FROM wares w INNER JOIN get_wares_subgroup(?) gws ON "
                                             "((w.groupcode = gws.groupcode) or (w.groupcode = ?))",
                                             {Variant(group), Variant(group)})
                             .Rows)
        out.push_back(Int(r[0]));
    // A group without subgroups gives the procedure no row to join.
    for (const auto& r :
         context_.storage->OpenRecordSet("SELECT code FROM wares WHERE groupcode = ?", {Variant(group)}).Rows)
        out.push_back(Int(r[0]));
    return out;
}

bool TWareDiscountsLogic::Covered(const std::vector<std::int32_t>& wares, const std::vector<std::int32_t>& set) const
{
    for (std::int32_t w : wares)
        if (std::find(set.begin(), set.end(), w) != set.end())
            return true;
    return false;
}

std::optional<std::string> TWareDiscountsLogic::GroupRule(const TDiscountDraft& d)
{
    const std::string refusal = "Невозможно включить данную скидку в группу " + GroupName(d.discountGroup);
    const db::TDeskRows members = context_.storage->OpenRecordSet(
        "SELECT id, dscType, appliedCode FROM WareDiscounts WHERE dscGroupCode = ?", {Variant(d.discountGroup)});
    std::vector<std::int32_t> covered;
    bool any = false;
    for (const auto& r : members.Rows) {
        if (Int(r[0]) == d.id)
            continue;  // the discount being edited is judged as it will be
        any = true;
        const int type = Int(r[1]);
        if (type == 2)
            return refusal;
        if (type == 1)
            covered.push_back(Int(r[2]));
        else if (type == 0) {
            const auto wares = WaresInGroupAndSubGroups(Int(r[2]));
            covered.insert(covered.end(), wares.begin(), wares.end());
        }
    }
    if (d.type == 2 && any)
        return refusal;
    if (d.type == 0 && d.group && Covered(WaresInGroupAndSubGroups(*d.group), covered))
        return refusal;
    if (d.type == 1 && d.ware && Covered({*d.ware}, covered))
        return refusal;
    return std::nullopt;
}

TDiscountResult TWareDiscountsLogic::CheckDraft(const TDiscountDraft& d)
{
    const std::string name = rtl::text::Trim(d.name);
    if (name.empty())
        return DiscountRefusal("Укажите название скидки");
    if (station::TWareDiscount* same = context_.model->GetByIName(name); same && same->id != d.id)
        return DiscountRefusal("Скидка с таким названием уже существует");
    const auto value = ParseDiscountValue(d.valueText);
    if (!value)
        return DiscountRefusal("Укажите корректный размер скидки");
    if (*value <= 0 || *value > 100)
        return DiscountRefusal("Укажите корректный размер скидки (положительное число не больше 100)");
    if (d.type == 1 && !d.ware)
        return DiscountRefusal("Выберите товар");
    if (d.type == 0 && !d.group)
        return DiscountRefusal("Выберите группу товаров");
    if (d.discountGroup < 0)
        return DiscountRefusal("Укажите группу скидок");
    const station::TWareDiscount* stored = d.id >= 0 ? context_.model->GetByID(d.id) : nullptr;
    const std::int32_t applied = d.type == 1 ? d.ware.value_or(-1) : d.type == 0 ? d.group.value_or(-1) : -1;
    const bool changed = !stored || stored->kind != d.type || stored->groupCode != d.discountGroup ||
                         (d.type != 2 && stored->appliedCode != applied);
    if (changed)
        if (auto refusal = GroupRule(d))
            return DiscountRefusal(*refusal);
    if (*value > 20 && context_.confirm &&
        !context_.confirm("Внимание! Указана скидка больше 20%. Разрешить скидку?"))
        return DiscountRefusal({});
    return {};
}

TDiscountResult TWareDiscountsLogic::Add(const TDiscountDraft& d)
{
    if (!context_.rights.test(1))
        return DiscountRefusal(kNoDiscountRight);
    if (auto check = CheckDraft(d); !check.ok)
        return check;
    auto discount = std::make_unique<station::TWareDiscount>(
        -1, static_cast<std::uint8_t>(d.type), rtl::text::Trim(d.name), true, *ParseDiscountValue(d.valueText),
        d.type == 1 ? *d.ware : d.type == 0 ? *d.group : -1, d.manual, d.discountGroup);
    station::TWareDiscount* added = context_.model->Add(std::move(discount));
    added->SaveNew(*context_.store);
    return {};
}

TDiscountResult TWareDiscountsLogic::Edit(const TDiscountDraft& d)
{
    if (!context_.rights.test(2))
        return DiscountRefusal(kNoDiscountRight);
    station::TWareDiscount* stored = context_.model->GetByID(d.id);
    if (!stored)
        return DiscountRefusal({});
    if (auto check = CheckDraft(d); !check.ok)
        return check;
    stored->kind = static_cast<std::uint8_t>(d.type);
    stored->name = rtl::text::Trim(d.name);
    stored->isPercent = true;
    stored->value = *ParseDiscountValue(d.valueText);
    stored->appliedCode = d.type == 1 ? *d.ware : d.type == 0 ? *d.group : -1;
    stored->manual = d.manual;
    stored->groupCode = d.discountGroup;
    stored->SaveExisting(*context_.store);
    return {};
}

TDiscountResult TWareDiscountsLogic::Delete(std::int32_t id)
{
    if (!context_.rights.test(3))
        return DiscountRefusal(kNoDiscountRight);
    station::TWareDiscount* stored = context_.model->GetByID(id);
    if (!stored)
        return DiscountRefusal({});
    if (context_.confirm &&
        !context_.confirm("Скидка: " + stored->GetDesc(*context_.store, nullptr) + "\r\nУдалить?"))
        return DiscountRefusal({});
    stored->Delete(*context_.store);
    context_.model->DeleteByID(id);
    return {};
}

}  // namespace warehouse
