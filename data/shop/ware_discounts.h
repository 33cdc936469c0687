// The shop's ware discounts: a percentage or a fixed amount off one ware,
// off every ware of a ware group and its subgroups, or off the receipt sum,
// kept in the trade table `wareDiscounts` and grouped into discount groups.
// The shop sale loads them, applies them to ware amounts and offers the
// manual ones.
//
// Kinds (`dscType`): 0 a ware group (`appliedCode` is a group code), 1 one
// ware (a ware code), 2 the receipt sum.
//
// Group discounts reach subgroups through paths: the codes from a group up
// through its parents (the group first, a root ends in 0). Two process-wide
// caches, refilled by every Load, map each ware to its group and each group
// to its path; they are main-thread state, like the discount sets.
//
// A discount never makes an amount of a sale negative: a fixed discount
// above the amount leaves 0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/shop/shop_store.h"
#include "platform/rtl/currency.h"

namespace station {

using rtl::Currency;

class TWareGroupPath {
public:
    TWareGroupPath() = default;
    TWareGroupPath(const TWareGroupPath&) = default;
    TWareGroupPath& operator=(const TWareGroupPath&) = default;
    // Follows parents through the store, one select per step.
    virtual void GatherGroups(std::int32_t group, IShopStore& store);
    // Follows parents through a parent map (0 for a group it lacks).
    virtual void GatherGroupsWithCache(std::int32_t group,
                                       const std::unordered_map<std::int32_t, std::int32_t>& parents);
    // Inline: a discount group asks it of each member for every ware.
    bool Has(std::int32_t code) const
    {
        for (std::int32_t c : codes_)
            if (c == code) return true;
        return false;
    }
    virtual ~TWareGroupPath() = default;

    const std::vector<std::int32_t>& Codes() const { return codes_; }

private:
    template <class ParentOf>
    void Gather(std::int32_t group, ParentOf parentOf);

    std::vector<std::int32_t> codes_;
};

// The two process-wide caches.
struct TWareGroupCaches {
    std::unordered_map<std::int32_t, std::int32_t> wareGroups;                // ware code -> group code
    // The paths live in the map's nodes: a discount group reaches a ware's
    // path through one look-up and no pointer more.
    std::unordered_map<std::int32_t, TWareGroupPath> paths;  // group code -> path

    void Clear();
    // -1 for a ware the map lacks.
    std::int32_t GroupOfWare(std::int32_t ware) const;
    // The cached path, built through the store and cached when missing.
    const TWareGroupPath& PathOf(std::int32_t group, IShopStore& store);
    // The cached path or null.
    const TWareGroupPath* CachedPathOf(std::int32_t group) const;
};
TWareGroupCaches& WareGroupCaches();

class TWareDiscount {
public:
    TWareDiscount() = default;  // CreateEmpty: a new receipt-sum discount
    TWareDiscount(std::int32_t id, std::uint8_t kind, std::string name, bool isPercent, double value,
                  std::int32_t appliedCode, bool manual, std::int32_t groupCode);
    virtual ~TWareDiscount() = default;

    virtual std::string GetDesc(IShopStore& store, data::TDbAdapter* station);
    virtual std::string GetShortDesc(IShopStore& store);
    virtual Currency ApplyToWare(std::int32_t ware, Currency amount, IShopStore& store);

    Currency Apply(Currency amount) const;
    void SaveNew(IShopStore& store) const;
    void SaveExisting(IShopStore& store) const;
    void Delete(IShopStore& store) const;
    void CopyFrom(const TWareDiscount& other);

    std::int32_t id = -1;
    std::uint8_t kind = 2;
    std::string name;
    bool isPercent = false;
    double value = 0;
    std::int32_t appliedCode = -1;
    bool manual = false;
    std::int32_t groupCode = -1;
    bool appliedThroughParent = false;
};

// A discount group: chooses among its members for each ware.
class TWareDiscountGroup : public TWareDiscount {
public:
    explicit TWareDiscountGroup(std::int32_t code) : code_(code) {}

    std::string GetDesc(IShopStore& store, data::TDbAdapter* station) override;
    Currency ApplyToWare(std::int32_t ware, Currency amount, IShopStore& store) override;
    void Add(TWareDiscount* member) { members_.push_back(member); }

    std::int32_t Code() const { return code_; }
    const std::vector<TWareDiscount*>& Members() const { return members_; }

private:
    std::int32_t code_;
    std::vector<TWareDiscount*> members_;  // owned by the discount set
};

class TWareDiscounts {
public:
    // The store is not owned; station (may be null) names discount groups.
    explicit TWareDiscounts(IShopStore& store, data::TDbAdapter* station = nullptr);
    virtual ~TWareDiscounts() = default;

    virtual TWareDiscount* GetAt(std::int32_t index);
    virtual void FillGroupsCache();
    virtual void FillWareGroupMaps();
    // Takes the discount, gives it the id above the largest and returns it.
    virtual TWareDiscount* Add(std::unique_ptr<TWareDiscount> discount);
    virtual void DeleteByID(std::int32_t id);
    virtual std::int32_t Count() const;
    virtual TWareDiscount* GetByID(std::int32_t id);
    virtual TWareDiscount* GetByIName(std::string_view name);
    virtual Currency ApplyToWare(std::int32_t ware, Currency amount);
    virtual void Load();
    virtual void Save();
    virtual TWareDiscountGroup* GetGroup(std::int32_t code);
    virtual bool HaveForWare(std::int32_t ware);

    void Unload();
    void EnsureLoaded();
    bool HasManual() const;
    // Loaded with at least one discount.
    bool HasActive() const { return loaded_ && !byId_.empty(); }
    bool Loaded() const { return loaded_; }

private:
    IShopStore& store_;
    // Handed over at construction; nothing reads it yet.
    [[maybe_unused]] data::TDbAdapter* station_;
    std::map<std::int32_t, std::unique_ptr<TWareDiscount>> byId_;
    std::map<std::int32_t, std::unique_ptr<TWareDiscountGroup>> groups_;
    bool loaded_ = false;
};

}  // namespace station
