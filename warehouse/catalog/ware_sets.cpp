/*
 * Edits the component and analog lists of one ware card in memory, reading the database for names,
 * prices, quantities and group codes. Component changes go straight into the card's own list, and
 * each accepted one ends by recomputing the set's cost into the card's record. Analogs are kept in
 * a fuller list here and copied to the card as bare codes, so a change to that list has to be
 * followed by a sync. An empty result means the change was made; a stop carries the text for the
 * user.
 */
#include "warehouse/catalog/ware_sets.h"

#include <algorithm>

#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {

using rtl::Variant;
using namespace catalog_values;

TWareSets::TWareSets(TWareCard& card, data::TShopStorage& storage) : card_(card), storage_(storage) {}

std::int32_t TWareSets::ComponentPickerKind(std::int32_t wareType)
{
    if (wareType == wkSet)
        return 12;
    if (wareType == wkPromoSet)
        return 13;
    return 6;
}

// Goes depth first through the stored components and gives up at the first one equal to setCode.
// With set 1, candidate 5 holding 7 and 7 holding 1, the walk of 7 meets 1, and the false passes
// back up through 5. A ware without components yields true.
bool TWareSets::Walk(std::int32_t candidate, std::int32_t setCode, std::set<std::int32_t>& visited) const
{
    // A ware met again adds nothing new: its tree was or is being walked.
    if (!visited.insert(candidate).second)
        return true;
    const db::TDeskRows components =
        storage_.OpenRecordSet("SELECT Ware_Code FROM Wares_Bundling WHERE Service_Code = ?", {Variant(candidate)});
    for (const auto& r : components.Rows) {
        const std::int32_t component = Int(r[0]);
        if (component == setCode || !Walk(component, setCode, visited))
            return false;
    }
    return true;
}

bool TWareSets::CheckBundling(std::int32_t candidate, std::int32_t setCode) const
{
    // Each check needs its own visited set: a ware passed on the way to a refusal would otherwise
    // count as harmless in the next check.
    std::set<std::int32_t> visited;
    return Walk(candidate, setCode, visited);
}

double TWareSets::CurrentQuantity(std::int32_t wareCode) const { return storage_.GetCurrentQuantity(wareCode); }

std::optional<TWareCardStop> TWareSets::AddComponent(std::int32_t candidate)
{
    const std::int32_t set = card_.Record().Code;
    // The candidate is compared with the set first, because Walk compares only components with it,
    // not the candidate it starts from.
    if (candidate == set || !CheckBundling(candidate, set))
        return TWareCardStop{"Товар не может входить сам в себя"};
    std::vector<TWareComponent>& rows = card_.Components();
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const TWareComponent& c) { return c.WareCode == candidate; });
    // Looks for the pair in the table as well as in the card's list; a new card skips the query.
    // Either hit refuses the candidate.
    const bool stored = !card_.IsNew() && Int(storage_.SelectValue("SELECT COUNT(*) FROM Wares_Bundling WHERE "
                                                                   "Service_Code = ? AND Ware_Code = ?",
                                                                   {Variant(set), Variant(candidate)})) > 0;
    if (listed || stored)
        return TWareCardStop{"В комплекте уже есть товар с таким кодом"};
    TWareComponent row;
    row.WareCode = candidate;
    row.Name = Text(storage_.SelectValue("SELECT Name FROM Wares WHERE Code = ?", {Variant(candidate)}));
    row.Quantity = 1;
    row.State = TWareComponent::Added;
    rows.push_back(row);
    // Runs after the push so that the new row's price is already in the total.
    ApplyComponentsCost();
    return std::nullopt;
}

std::optional<TWareCardStop> TWareSets::AddSelected(const std::vector<std::pair<std::int32_t, std::string>>& picked)
{
    const std::int32_t set = card_.Record().Code;
    // This is the card's live list, so a ware pushed earlier in the loop counts as listed if
    // picked names it twice.
    std::vector<TWareComponent>& rows = card_.Components();
    std::string refused;
    for (const auto& [code, name] : picked) {
        // A group ticked whole brings its wares again when some were listed.
        if (std::any_of(rows.begin(), rows.end(), [code = code](const TWareComponent& c) { return c.WareCode == code; }))
            continue;
        if (code == set || !CheckBundling(code, set)) {
            refused += "\n" + name;
            continue;
        }
        TWareComponent row;
        row.WareCode = code;
        row.Name = name;
        row.State = TWareComponent::Added;
        rows.push_back(row);
    }
    // A refusal does not undo the rest. If 5, 7 and 9 are picked and only 7 holds the set, rows 5
    // and 9 stay, the cost includes them, and the stop returned below names 7.
    ApplyComponentsCost();
    if (refused.empty())
        return std::nullopt;
    return TWareCardStop{"Товар не может входить сам в себя:" + refused};
}

std::optional<TWareCardStop> TWareSets::PostComponent(std::size_t row, std::int32_t wareCode,
                                                      std::optional<double> amount)
{
    std::vector<TWareComponent>& rows = card_.Components();
    // A row index past the end changes nothing and returns a stop without a text of its own.
    if (row >= rows.size())
        return TWareCardStop{};
    if (wareCode == card_.Record().Code)
        return TWareCardStop{"Комплект не может входить сам в себя"};
    TWareComponent& c = rows[row];
    c.WareCode = wareCode;
    c.Quantity = amount;
    // An Added row stays Added however often it is edited, so it is still told apart from a
    // changed stored row.
    if (c.State == TWareComponent::Stored)
        c.State = TWareComponent::Changed;
    ApplyComponentsCost();
    return std::nullopt;
}

// Sums quantity times average cost price, with one query per row. Two pieces at 10.5 and three at
// 4 give 33; a row without a quantity adds 0, and an empty list sets the record's price to 0.
double TWareSets::ApplyComponentsCost()
{
    double cost = 0;
    for (const TWareComponent& c : card_.Components())
        cost += c.Quantity.value_or(0) *
                Number(storage_.SelectValue("SELECT AvgSelfPrice FROM Wares WHERE Code = ?", {Variant(c.WareCode)}));
    card_.Record().AvgSelfPrice = cost;
    return cost;
}

// The group is taken from the caller and not read back, since it may not be stored yet. An unknown
// code leaves the name and identifier empty.
TAnalogRow TWareSets::AnalogRow(std::int32_t code, std::int32_t group) const
{
    TAnalogRow row;
    row.WareCode = code;
    const db::TDeskRows r =
        storage_.OpenRecordSet("SELECT Name, ExtIdentifier FROM Wares WHERE Code = ?", {Variant(code)});
    if (!r.Rows.empty()) {
        row.Name = Text(r.Rows[0][0]);
        row.ExtIdentifier = Text(r.Rows[0][1]);
    }
    row.Quantity = storage_.GetCurrentQuantity(code);
    row.AnalogGroupCode = group;
    return row;
}

void TWareSets::SyncCardAnalogs()
{
    std::vector<TWareAnalog>& list = card_.Analogs();
    list.clear();
    for (const TAnalogRow& a : analogs_)
        list.push_back({a.WareCode});
}

// Rebuilds the list from stored wares of the record's group, so analogs added but not yet written
// drop out. A negative group leaves the list empty, and the card's list is emptied with it.
void TWareSets::ReloadAnalogs()
{
    analogs_.clear();
    const std::int32_t group = card_.Record().AnalogGroupCode;
    if (group >= 0) {
        const db::TDeskRows rows = storage_.OpenRecordSet(
            "SELECT Code FROM Wares WHERE Code <> ? AND AnalogGroupCode = ? AND AnalogGroupCode <> -1 ORDER BY Code",
            {Variant(card_.WareCode()), Variant(group)});
        for (const auto& r : rows.Rows) {
            const std::int32_t code = Int(r[0]);
            if (std::none_of(analogs_.begin(), analogs_.end(), [&](const TAnalogRow& a) { return a.WareCode == code; }))
                analogs_.push_back(AnalogRow(code, group));
        }
    }
    SyncCardAnalogs();
}

std::optional<TWareCardStop> TWareSets::AddAnalog(std::int32_t candidate)
{
    TWareCardRecord& record = card_.Record();
    if (candidate == record.Code)
        return TWareCardStop{"Товар не может быть аналогом самого себя"};
    auto listed = [this](std::int32_t code) {
        return std::any_of(analogs_.begin(), analogs_.end(), [&](const TAnalogRow& a) { return a.WareCode == code; });
    };
    if (listed(candidate))
        return TWareCardStop{"Товар с таким кодом уже добавлен в список аналогов"};
    const Variant g2v = storage_.SelectValue("SELECT AnalogGroupCode FROM Wares WHERE Code = ?", {Variant(candidate)});
    const std::int32_t g2 = Absent(g2v) ? -1 : Int(g2v);
    const std::int32_t g1 = record.AnalogGroupCode;
    // The card's own group wins, then the candidate's, then a new number. Groups 3 and 4 give 3,
    // -1 and 4 give 4, and two -1 with a highest stored group of 7 give 8.
    std::int32_t target = g1;
    if (target == -1)
        target = g2;
    if (target == -1)
        target = Int(storage_.SelectValue("SELECT MAX(AnalogGroupCode) FROM Wares")) + 1;
    if (g2 == -1) {
        analogs_.push_back(AnalogRow(candidate, target));
    } else {
        // The candidate comes back in this query too, being a member of g2, so it needs no push of
        // its own.
        const db::TDeskRows group = storage_.OpenRecordSet(
            "SELECT Code FROM Wares WHERE AnalogGroupCode = ? ORDER BY Code", {Variant(g2)});
        for (const auto& r : group.Rows) {
            const std::int32_t code = Int(r[0]);
            // The card's own ware is never its own analog.
            if (code != card_.WareCode() && !listed(code))
                analogs_.push_back(AnalogRow(code, g2));
        }
    }
    record.AnalogGroupCode = target;
    card_.SetAnalogsModified();
    SyncCardAnalogs();
    return std::nullopt;
}

void TWareSets::RemoveAnalog(std::int32_t wareCode)
{
    analogs_.erase(std::remove_if(analogs_.begin(), analogs_.end(),
                                  [&](const TAnalogRow& a) { return a.WareCode == wareCode; }),
                   analogs_.end());
    // Without analogs the card's ware leaves its group, so a later AddAnalog takes the candidate's
    // group or a new number.
    if (analogs_.empty())
        card_.Record().AnalogGroupCode = -1;
    card_.SetAnalogsModified();
    SyncCardAnalogs();
}

}  // namespace warehouse
