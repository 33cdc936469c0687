#include "station/pumppanel/stella_units.h"


namespace pumppanel {

std::string StellaStateName(std::optional<std::int32_t> state)
{
    static const char* const kNames[] = {"Ожидание", "Чтение", "Запись", "OK", "Ошибка", "Прервано"};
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
    auto value = [](std::optional<std::int32_t> v) -> std::optional<std::int32_t> {
        if (v == -1)
            return std::nullopt;
        return v;
    };
    std::vector<TStellaUnit> units;
    for (const devices::TStellaUnitText& t : devices::ReadStellaUnitTexts(structure, settings)) {
        TStellaUnit u;
        u.uid = value(t.tag);
        u.addr = value(t.address);
        u.unitType = value(t.type);
        u.fuelCode = value(t.fuel);
        u.hideType = value(t.ht);
        u.iconSectionType = value(t.ist);
        u.iconSectionState = value(t.iss);
        u.fuelSectionType = value(t.fst);
        u.fuelSectionState = value(t.fss);
        u.pdm = t.bc;
        u.flagE = t.e;
        if (u.flagE && !t.ist) {
            u.iconSectionType = 1;
            u.iconSectionState = 1;
        }
        u.ekto = u.flagE || (u.iconSectionType == 1 && u.iconSectionState == 1);
        units.push_back(u);
    }
    return units;
}

void FormatStellaUnits(const std::vector<TStellaUnit>& units, std::string& structure, std::string& settings)
{
    structure.clear();
    settings.clear();
    auto add = [](std::string& to, const std::string& item) {
        if (!to.empty())
            to += ";";
        to += item;
    };
    auto put = [&add](std::string& to, const char* key, const std::string& suffix, std::optional<std::int32_t> v) {
        if (v)
            add(to, key + suffix + ":" + std::to_string(*v));
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TStellaUnit& u = units[i];
        const std::string n = std::to_string(i + 1);
        put(structure, "u", n, u.uid);
        put(structure, "a", n, u.addr);
        put(structure, "t", n, u.unitType);
        if (u.unitType == 2) {
            put(structure, "f", n, u.fuelCode);
            if (u.flagE)
                add(structure, "e" + n);
        }
        put(structure, "ist", n, u.iconSectionType);
        put(structure, "fst", n, u.fuelSectionType);
        put(settings, "bc", n, u.pdm);
        put(settings, "ht", n, u.hideType);
        put(settings, "iss", n, u.iconSectionState);
        put(settings, "fss", n, u.fuelSectionState);
    }
}

bool HasStellaEntry(const TStellaUnit& unit)
{
    return (unit.fuelCode && unit.fuelPrice) || unit.pdm || unit.hideType;
}

void AddStellaEntry(devices::TStellaRequest& request, const TStellaUnit& unit)
{
    request.codes.push_back(unit.fuelCode.value_or(0));
    request.prices.push_back(
        rtl::Currency::FromRaw(unit.fuelCode && unit.fuelPrice ? *unit.fuelPrice : 0));
    request.iss.push_back(unit.iconSectionState.value_or(0));
    request.fss.push_back(unit.fuelSectionState.value_or(0));
    devices::TStellaQueryEntry entry;
    entry.address = unit.addr.value_or(0);
    entry.ht = unit.hideType.value_or(kStellaUnchanged);
    entry.bc = unit.pdm.value_or(kStellaUnchanged);
    request.entries.push_back(entry);
}

}  // namespace pumppanel
