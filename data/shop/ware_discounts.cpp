// Ware discounts, discount groups and the ware-group paths (see
// ware_discounts.h).
#include "data/shop/ware_discounts.h"

#include <set>

#include "core/base/money/utils_money.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// Below by whole kopecks. Kopecks never decrease as the amount grows, so an
// amount not below the other in raw value is not below it in kopecks either,
// and most members leave the amount as it was: those need no rounding.
bool Below(Currency a, Currency b)
{
    return a.Raw() < b.Raw() && core::utils::CurrToUnits(a) < core::utils::CurrToUnits(b);
}

std::int32_t IntOrZero(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull() ? 0 : rtl::VarToInt(v); }

std::string Str(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---- paths ----

template <class ParentOf>
void TWareGroupPath::Gather(std::int32_t group, ParentOf parentOf)
{
    codes_.assign(1, group);
    std::int32_t current = group;
    for (;;) {
        const std::int32_t parent = parentOf(current);
        if (parent == current) break;
        // A parent already on the path means the chain loops; the path
        // ends here rather than never.
        if (Has(parent)) break;
        codes_.push_back(parent);
        current = parent;
    }
}

void TWareGroupPath::GatherGroups(std::int32_t group, IShopStore& store)
{
    Gather(group, [&](std::int32_t code) {
        return IntOrZero(store.SelectValue("SELECT parentGroupCode FROM wareGroups WHERE groupCode = " + Str(code)));
    });
}

void TWareGroupPath::GatherGroupsWithCache(std::int32_t group,
                                           const std::unordered_map<std::int32_t, std::int32_t>& parents)
{
    Gather(group, [&](std::int32_t code) {
        auto it = parents.find(code);
        return it == parents.end() ? 0 : it->second;
    });
}

void TWareGroupCaches::Clear()
{
    wareGroups.clear();
    paths.clear();
}

std::int32_t TWareGroupCaches::GroupOfWare(std::int32_t ware) const
{
    auto it = wareGroups.find(ware);
    return it == wareGroups.end() ? -1 : it->second;
}

const TWareGroupPath& TWareGroupCaches::PathOf(std::int32_t group, IShopStore& store)
{
    auto [it, added] = paths.try_emplace(group);
    // A gathered path holds its group at least; an empty one was never
    // gathered (or its gathering failed).
    if (added || it->second.Codes().empty()) {
        TWareGroupPath path;
        path.GatherGroups(group, store);
        it->second = path;
    }
    return it->second;
}

const TWareGroupPath* TWareGroupCaches::CachedPathOf(std::int32_t group) const
{
    auto it = paths.find(group);
    return it == paths.end() || it->second.Codes().empty() ? nullptr : &it->second;
}

TWareGroupCaches& WareGroupCaches()
{
    static TWareGroupCaches caches;
    return caches;
}

// ---- one discount ----

TWareDiscount::TWareDiscount(std::int32_t id_, std::uint8_t kind_, std::string name_, bool isPercent_, double value_,
                             std::int32_t appliedCode_, bool manual_, std::int32_t groupCode_)
    : id(id_),
      kind(kind_),
      name(std::move(name_)),
      isPercent(isPercent_),
      value(value_),
      appliedCode(appliedCode_),
      manual(manual_),
      groupCode(groupCode_)
{
}

namespace {

// An amount and its whole kopecks, reckoned once when first asked: a
// discount group's members and its own comparison all ask them of the
// same amount.
class TAmount {
public:
    explicit TAmount(Currency value) : value_(value) {}
    Currency Value() const { return value_; }
    std::int64_t Units()
    {
        if (!known_) {
            units_ = core::utils::CurrToUnits(value_);
            known_ = true;
        }
        return units_;
    }

private:
    Currency value_;
    std::int64_t units_ = 0;
    bool known_ = false;
};

Currency ApplyTo(const TWareDiscount& d, TAmount& amount)
{
    Currency result;
    if (d.isPercent) {
        const long double units = static_cast<long double>(amount.Units()) * (100.0L - d.value) / 100.0L;
        result = core::utils::UnitsToCurr(rtl::RoundToInt64(units, rtl::Rounding::HalfAwayFromZero));
    } else {
        result = amount.Value() - Currency::FromDouble(d.value);
    }
    // A discount reduces a sale at most to nothing; it never turns it into
    // a payment to the customer.
    if (amount.Value().Raw() >= 0 && result.Raw() < 0) result = Currency();
    return result;
}

}  // namespace

Currency TWareDiscount::Apply(Currency amount) const
{
    TAmount a(amount);
    return ApplyTo(*this, a);
}

namespace {

// A ware's group and, once a discount needs it, that group's path: looked up
// once per ware however many members a discount group asks about it.
struct TWarePlace {
    std::int32_t ware;
    std::int32_t group;  // -1: the ware has none
    const TWareGroupPath* path = nullptr;
};

TWarePlace PlaceOf(const TWareGroupCaches& caches, std::int32_t ware) { return {ware, caches.GroupOfWare(ware)}; }

// Inline in the discount group's walk over its members, which asks it of
// every member for every ware.
[[gnu::always_inline]] inline Currency ApplyAt(TWareDiscount& d, TWarePlace& place, TAmount& amount,
                                               TWareGroupCaches& caches, IShopStore& store)
{
    d.appliedThroughParent = false;
    switch (d.kind) {
        case 2:
            return ApplyTo(d, amount);
        case 1:
            return place.ware == d.appliedCode ? ApplyTo(d, amount) : amount.Value();
        case 0: {
            // A ware without a group matches no group discount.
            if (place.group == -1) return amount.Value();
            if (place.group == d.appliedCode) return ApplyTo(d, amount);
            if (!place.path) place.path = &caches.PathOf(place.group, store);
            if (place.path->Has(d.appliedCode)) {
                d.appliedThroughParent = true;
                return ApplyTo(d, amount);
            }
            return amount.Value();
        }
        default:
            return amount.Value();
    }
}

}  // namespace

Currency TWareDiscount::ApplyToWare(std::int32_t ware, Currency amount, IShopStore& store)
{
    TWareGroupCaches& caches = WareGroupCaches();
    TWarePlace place = PlaceOf(caches, ware);
    TAmount a(amount);
    return ApplyAt(*this, place, a, caches, store);
}

std::string TWareDiscount::GetShortDesc(IShopStore& store)
{
    std::string text =
        isPercent ? rtl::FormatFloat("0.##", value) + "%" : core::utils::CurrStr(Currency::FromDouble(value), true);
    switch (kind) {
        case 0:
            return text + " на группу товаров " + store.GetWareGroupName(appliedCode);
        case 1:
            return text + " на товар " + store.GetWareName(appliedCode);
        default:
            return text + " на сумму чека";
    }
}

std::string TWareDiscount::GetDesc(IShopStore& store, data::TDbAdapter*) { return name + ", " + GetShortDesc(store); }

void TWareDiscount::SaveNew(IShopStore& store) const
{
    store.ExecSQL(
        "INSERT INTO wareDiscounts (id, dscType, name, isPercent, dscValue, appliedCode, isManual, "
        "dscGroupCode) VALUES (" +
        Str(id) + ", " + Str(kind) + ", " + data::SqlStringLiteral(name, false) + ", " +
        store.ConvertBooleanForSQL(isPercent) + ", " + data::SqlNumLiteral(value) + ", " + Str(appliedCode) + ", " +
        store.ConvertBooleanForSQL(manual) + ", " + Str(groupCode) + ")");
}

void TWareDiscount::SaveExisting(IShopStore& store) const
{
    store.ExecSQL(
        "UPDATE wareDiscounts SET dscType = " + Str(kind) + ", name = " + data::SqlStringLiteral(name, false) +
        ", isPercent = " + store.ConvertBooleanForSQL(isPercent) + ", dscValue = " + data::SqlNumLiteral(value) +
        ", appliedCode = " + Str(appliedCode) + ", isManual = " + store.ConvertBooleanForSQL(manual) +
        ", dscGroupCode = " + Str(groupCode) + " WHERE id = " + Str(id));
}

void TWareDiscount::Delete(IShopStore& store) const
{
    store.ExecSQL(rtl::Format("DELETE FROM wareDiscounts WHERE id = %d", {id}));
}

void TWareDiscount::CopyFrom(const TWareDiscount& other) { TWareDiscount::operator=(other); }

// ---- a discount group ----

std::string TWareDiscountGroup::GetDesc(IShopStore&, data::TDbAdapter* station)
{
    std::string groupName;
    if (station) {
        rtl::Variant v;
        station->SelectValue("select name from WareDiscountGroups where code = " + Str(code_), v);
        if (!v.IsEmpty() && !v.IsNull()) groupName = rtl::VarToStr(v);
    }
    return groupName.empty() ? "Групповая скидка " + Str(code_) : groupName;
}

Currency TWareDiscountGroup::ApplyToWare(std::int32_t ware, Currency amount, IShopStore& store)
{
    TWareGroupCaches& caches = WareGroupCaches();
    TWarePlace place = PlaceOf(caches, ware);
    Currency best = amount;
    bool chosen = false;
    std::int32_t chosenGroup = 0;
    TAmount a(amount);
    for (TWareDiscount* member : members_) {
        const Currency r = ApplyAt(*member, place, a, caches, store);
        // Below(r, amount), with the amount's kopecks reckoned once for
        // every member and this comparison.
        if (r.Raw() >= amount.Raw()) continue;
        if (core::utils::CurrToUnits(r) >= a.Units()) continue;
        if (member->kind == 1 || (member->kind == 0 && !member->appliedThroughParent)) return r;
        if (member->kind == 2) {
            if (Below(r, best)) best = r;
            continue;
        }
        if (member->kind != 0) continue;
        // A member on an ancestor of the ware's group: the deepest ancestor
        // wins; unrelated ancestors compete by amount.
        if (!chosen) {
            chosen = true;
            chosenGroup = member->appliedCode;
            best = r;
            continue;
        }
        const TWareGroupPath* chosenPath = caches.CachedPathOf(chosenGroup);
        if (!chosenPath || chosenPath->Has(member->appliedCode)) continue;
        // A member whose own group has no path is unrelated to the chosen one.
        const TWareGroupPath* memberPath = caches.CachedPathOf(member->appliedCode);
        if ((memberPath && memberPath->Has(chosenGroup)) || Below(r, best)) {
            chosenGroup = member->appliedCode;
            best = r;
        }
    }
    return best;
}

// ---- the discount set ----

TWareDiscounts::TWareDiscounts(IShopStore& store, data::TDbAdapter* station) : store_(store), station_(station) {}

TWareDiscount* TWareDiscounts::GetAt(std::int32_t index)
{
    if (index < 0 || index >= Count()) return nullptr;
    auto it = byId_.begin();
    std::advance(it, index);
    return it->second.get();
}

std::int32_t TWareDiscounts::Count() const { return static_cast<std::int32_t>(byId_.size()); }

TWareDiscount* TWareDiscounts::GetByID(std::int32_t id)
{
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.get();
}

TWareDiscount* TWareDiscounts::GetByIName(std::string_view name)
{
    const std::string wanted = rtl::text::Upper(name);
    for (auto& [id, d] : byId_)
        if (rtl::text::Upper(d->name) == wanted) return d.get();
    return nullptr;
}

TWareDiscount* TWareDiscounts::Add(std::unique_ptr<TWareDiscount> discount)
{
    groups_.clear();
    discount->id = byId_.empty() ? 1 : byId_.rbegin()->first + 1;
    TWareDiscount* added = discount.get();
    byId_[added->id] = std::move(discount);
    return added;
}

void TWareDiscounts::DeleteByID(std::int32_t id)
{
    // The groups hold members by pointer: they go before the discount does.
    if (byId_.count(id)) groups_.clear();
    byId_.erase(id);
}

void TWareDiscounts::FillGroupsCache()
{
    groups_.clear();
    for (auto& [id, d] : byId_) {
        if (d->groupCode < 0) continue;
        std::unique_ptr<TWareDiscountGroup>& group = groups_[d->groupCode];
        if (!group) group = std::make_unique<TWareDiscountGroup>(d->groupCode);
        group->Add(d.get());
    }
}

TWareDiscountGroup* TWareDiscounts::GetGroup(std::int32_t code)
{
    auto it = groups_.find(code);
    if (it != groups_.end()) return it->second.get();
    std::unique_ptr<TWareDiscountGroup> group;
    for (auto& [id, d] : byId_) {
        if (d->groupCode != code) continue;
        if (!group) group = std::make_unique<TWareDiscountGroup>(code);
        group->Add(d.get());
    }
    if (!group) return nullptr;
    TWareDiscountGroup* result = group.get();
    groups_[code] = std::move(group);
    return result;
}

void TWareDiscounts::FillWareGroupMaps()
{
    TWareGroupCaches& caches = WareGroupCaches();
    caches.Clear();
    {
        auto rows = store_.OpenRecordSet(store_.UsesFB() ? "SELECT code, groupCode FROM wares WHERE is_disabled = 0"
                                                         : "SELECT code, groupCode FROM wares");
        // The rows are read where they lie: a row per ware, and the set's
        // walk and typed getters copied every value out first.
        const data::TRecordSetRows& all = rows->Rows();
        caches.wareGroups.reserve(all.size());
        for (const data::TRecordSetRow& row : all) caches.wareGroups[IntOrZero(row.at(0))] = IntOrZero(row.at(1));
    }
    std::unordered_map<std::int32_t, std::int32_t> parents;
    std::vector<std::int32_t> groups;
    {
        auto rows = store_.OpenRecordSet("SELECT groupCode, parentGroupCode FROM wareGroups");
        const data::TRecordSetRows& all = rows->Rows();
        parents.reserve(all.size());
        groups.reserve(all.size());
        for (const data::TRecordSetRow& row : all) {
            const std::int32_t group = IntOrZero(row.at(0));
            parents[group] = IntOrZero(row.at(1));
            groups.push_back(group);
        }
    }
    caches.paths.reserve(groups.size());
    for (std::int32_t group : groups) caches.paths[group].GatherGroupsWithCache(group, parents);
}

Currency TWareDiscounts::ApplyToWare(std::int32_t ware, Currency amount)
{
    const std::int32_t group = WareGroupCaches().GroupOfWare(ware);
    for (auto& [id, d] : byId_) {
        if (d->manual) continue;
        if ((d->kind == 1 && d->appliedCode == ware) || (d->kind == 0 && group != -1 && d->appliedCode == group))
            return d->Apply(amount);
    }
    return amount;
}

bool TWareDiscounts::HaveForWare(std::int32_t ware)
{
    TWareGroupCaches& caches = WareGroupCaches();
    const std::int32_t group = caches.GroupOfWare(ware);
    for (auto& [id, d] : byId_) {
        if (d->manual) continue;
        if (d->kind == 1 && d->appliedCode == ware) return true;
        if (d->kind == 0 && group != -1 &&
            (d->appliedCode == group || caches.PathOf(group, store_).Has(d->appliedCode)))
            return true;
    }
    return false;
}

bool TWareDiscounts::HasManual() const
{
    for (const auto& [id, d] : byId_)
        if (d->manual) return true;
    return false;
}

void TWareDiscounts::Unload()
{
    groups_.clear();
    byId_.clear();
    loaded_ = false;
}

void TWareDiscounts::EnsureLoaded()
{
    if (!loaded_) Load();
}

void TWareDiscounts::Load()
{
    if (loaded_) Unload();
    auto rows = store_.OpenRecordSet(
        "SELECT id, dscType, name, isPercent, dscValue, appliedCode, isManual, dscGroupCode FROM wareDiscounts");
    rows->Rewind();
    while (rows->FetchNext()) {
        auto d = std::make_unique<TWareDiscount>(rows->GetInt(0, -1), static_cast<std::uint8_t>(rows->GetInt(1, 2)),
                                                 rows->GetStr(2, ""), rows->GetBool(3, false), rows->GetNumber(4, 0),
                                                 rows->GetInt(5, -1), rows->GetBool(6, false), rows->GetInt(7, -1));
        const std::int32_t id = d->id;
        byId_[id] = std::move(d);
    }
    FillGroupsCache();
    FillWareGroupMaps();
    loaded_ = true;
}

void TWareDiscounts::Save()
{
    std::set<std::int32_t> stored;
    {
        auto rows = store_.OpenRecordSet("SELECT id FROM wareDiscounts");
        rows->Rewind();
        while (rows->FetchNext()) stored.insert(rows->GetInt(0, 0));
    }
    for (auto& [id, d] : byId_) {
        if (stored.erase(id))
            d->SaveExisting(store_);
        else
            d->SaveNew(store_);
    }
    for (std::int32_t id : stored) store_.ExecSQL("DELETE FROM wareDiscounts WHERE id = " + Str(id));
}

}  // namespace station
