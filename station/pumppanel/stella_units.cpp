/*
 * Turns the two stored parameter strings into pylon units with room for progress, and back, and
 * copies a unit's settings into a write request. The caller tests a unit with HasStellaEntry and
 * then appends it with AddStellaEntry.
 */
#include "station/pumppanel/stella_units.h"


namespace pumppanel {

std::string StellaStateName(std::optional<std::int32_t> state)
{
    static const char* const kNames[] = {"Ожидание", "Чтение", "Запись", "OK", "Ошибка", "Прервано"};
    // An absent or out-of-range code gives an empty name; the check also keeps the index inside
    // the table, whose order follows TStellaState.
    if (!state || *state < 0 || *state > 5)
        return {};
    return kNames[*state];
}

std::string StellaUnitTypeName(std::optional<std::int32_t> type)
{
    if (type == 1)
        return "Часы";
    if (type == 2)
        return "Ценик";
    return {};
}

std::vector<TStellaUnit> ParseStellaUnits(const std::string& structure, const std::string& settings)
{
    std::vector<TStellaUnit> units;
    for (const devices::TStellaUnitRow& row : devices::ReadStellaUnitRows(structure, settings)) {
        TStellaUnit u;
        // Assigns the base part alone, so state and errorMsg start empty.
        static_cast<devices::TStellaUnitRow&>(u) = row;
        units.push_back(u);
    }
    return units;
}

void FormatStellaUnits(const std::vector<TStellaUnit>& units, std::string& structure, std::string& settings)
{
    // The copy slices each unit to its row: progress never reaches the stored strings.
    const std::vector<devices::TStellaUnitRow> rows(units.begin(), units.end());
    devices::WriteStellaUnitRows(rows, structure, settings);
}

bool HasStellaEntry(const TStellaUnit& unit)
{
    return (unit.fuelCode && unit.fuelPrice) || unit.pdm || unit.hideType;
}

void AddStellaEntry(devices::TStellaRequest& request, const TStellaUnit& unit)
{
    // Each call pushes one element into every list, so one index means one unit in all of them.
    request.codes.push_back(unit.fuelCode.value_or(0));
    // Without both a code and a price the price goes out as 0.
    request.prices.push_back(
        rtl::Currency::FromRaw(unit.fuelCode && unit.fuelPrice ? *unit.fuelPrice : 0));
    request.iss.push_back(unit.iconSectionState.value_or(0));
    request.fss.push_back(unit.fuelSectionState.value_or(0));
    devices::TStellaQueryEntry entry;
    entry.address = unit.addr.value_or(0);
    // An absent mode or correction becomes the marker that leaves the unit's own setting alone.
    entry.ht = unit.hideType.value_or(kStellaUnchanged);
    entry.bc = unit.pdm.value_or(kStellaUnchanged);
    request.entries.push_back(entry);
}

}  // namespace pumppanel
