#include "station/pumppanel/stella_units.h"

#include "core/drivers/parameters_string.h"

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
    std::string text = structure;
    if (!structure.empty() && !settings.empty())
        text += ";";
    text += settings;
    const core::TParametersString params(text);
    std::vector<TStellaUnit> units;
    for (int n = 1;; ++n) {
        const std::string suffix = std::to_string(n);
        auto has = [&](const char* key) { return params.HasParam(key + suffix); };
        if (!has("u") && !has("a") && !has("t") && !has("f"))
            break;
        auto read = [&](const char* key) -> std::optional<std::int32_t> {
            const std::int32_t v = params.GetIntParam(key + suffix, -1);
            if (v == -1)
                return std::nullopt;
            return v;
        };
        TStellaUnit u;
        u.uid = read("u");
        u.addr = read("a");
        u.unitType = read("t");
        u.fuelCode = read("f");
        u.hideType = read("ht");
        u.iconSectionType = read("ist");
        u.iconSectionState = read("iss");
        u.fuelSectionType = read("fst");
        u.fuelSectionState = read("fss");
        const std::int32_t bc = params.GetIntParam("bc" + suffix, kStellaUnchanged);
        if (bc != kStellaUnchanged)
            u.pdm = bc;
        u.flagE = has("e");
        if (u.flagE && !has("ist")) {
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

void AddStellaEntry(TStellaRequest& request, const TStellaUnit& unit)
{
    request.fuelCodes.push_back(unit.fuelCode.value_or(0));
    request.prices.push_back(unit.fuelCode && unit.fuelPrice ? *unit.fuelPrice : 0);
    request.iconStates.push_back(unit.iconSectionState.value_or(0));
    request.fuelStates.push_back(unit.fuelSectionState.value_or(0));
    request.units.push_back({unit.addr.value_or(0), unit.hideType.value_or(kStellaUnchanged),
                             unit.pdm.value_or(kStellaUnchanged), 0});
}

}  // namespace pumppanel
