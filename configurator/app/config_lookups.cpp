// The data module's lookup lists.
#include "configurator/app/config_lookups.h"

#include <algorithm>

#include "core/base/money/fiscal_defs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/events/event_values.h"
#include "devices/pumps/pump_driver.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace {

// The rows come in by value, so sorting changes this copy and the caller's vector keeps its order.
// The sort is stable, which leaves rows whose names compare equal in the order they were given.
TLookupTable Fixed(const char* name, const char* key, const char* field, std::vector<TLookupRow> rows,
                   bool sortByName = false)
{
    if (sortByName)
        std::stable_sort(rows.begin(), rows.end(), [](const TLookupRow& a, const TLookupRow& b) {
            // Only a negative result puts a before b. Equal names must give false both ways,
            // because std::stable_sort needs a strict ordering and "<= 0" would break it.
            return rtl::text::CollateRuNoCase(a.Name, b.Name) < 0;
        });
    // The braces fill TLookupTable by position: Name, KeyField, NameField, Rows. Reordering the
    // fields of that struct would swap the strings here without a compile error.
    return {name, key, field, std::move(rows)};
}

std::vector<TLookupRow> SerialPorts()
{
    std::vector<TLookupRow> rows;
    // Keys count from 0 and the shown names from 1, so key 0 is "COM1" and key 31 is "COM32".
    for (std::int32_t n = 0; n < 32; ++n)
        rows.push_back({n, "COM" + std::to_string(n + 1)});
    return rows;
}

}  // namespace

const std::vector<std::string>& DeviceChannelNames()
{
    // The list is built by the first call and never changed afterwards, so the returned reference
    // stays valid for callers that keep it.
    static const std::vector<std::string> names = [] {
        // An item's position is the value that gets stored, so inserting or reordering names would
        // change the meaning of saved settings. The four names here take positions 0 to 3, and the
        // loop then gives position 4 the text "C4 - 4", which keeps number and position equal up
        // to 19.
        std::vector<std::string> n{"Выделенный", "С3 - 1 (ТРК)", "С3 - 2 (ККМ)", "С3 - 3 (УМ)"};
        for (int i = 4; i <= 19; ++i)
            n.push_back("C4 - " + std::to_string(i));
        return n;
    }();
    return names;
}

std::vector<TLookupTable> BuildLookupTables()
{
    std::vector<TLookupTable> t;
    std::vector<TLookupRow> pumps;
    // Codes without a name are skipped, but the key stays the code itself. A gap therefore
    // shortens the list without shifting the keys after it.
    for (int code = 0; code <= 63; ++code)
        if (const std::string_view name = pumps::PumpTypeName(code); !name.empty())
            pumps.push_back({code, std::string(name)});
    t.push_back(Fixed("mtPumpDrivers", "DriverType", "DriverName", pumps, true));
    // The register types the workstation knows, by the shared names.
    std::vector<TLookupRow> ecrs;
    // The upper bound is itself a valid code, hence "<=". As with the pumps, unnamed codes leave
    // gaps in the keys.
    for (int code = 0; code <= core::kMaxEcrTypeCode; ++code)
        if (const std::string_view name = core::EcrTypeName(code); !name.empty())
            ecrs.push_back({code, std::string(name)});
    t.push_back(Fixed("mtEcrDrivers", "DriverType", "DriverName", ecrs, true));
    t.push_back(Fixed("mtBillAcceptorDrivers", "DriverType", "DriverName",
                      {{0, "<НЕТ>"}, {1, "CCNET Bill Acceptor"}, {2, "<Эмуляция>"}}, true));
    t.push_back(Fixed("mtQrDispDrivers", "DriverType", "DriverName", {{0, "<Нет>"}, {1, "Telemetron"}}));
    // This list starts at 1 and has no row for channel 0, unlike mtLmChannelNames and
    // mtDeviceChannelNames, which both offer "Выделенный" under key 0.
    std::vector<TLookupRow> pumpChannels{{1, "C3-1"}, {2, "C3-2"}, {3, "C3-3"}};
    for (int c = 4; c <= 19; ++c)
        pumpChannels.push_back({c, rtl::Format("C4-%d", {c})});
    t.push_back(Fixed("mtPumpChannelNames", "ChannelNo", "ChannelName", pumpChannels));
    std::vector<TLookupRow> lmChannels{{0, "Выделенный"}};
    // The first number is the group, 3 for channels 1 to 3 and 4 from there on: channel 3 gives
    // "C3 - 3" and channel 4 gives "C4 - 4".
    for (int c = 1; c <= 19; ++c)
        lmChannels.push_back({c, rtl::Format("C%d - %d", {c <= 3 ? 3 : 4, c})});
    t.push_back(Fixed("mtLmChannelNames", "ChannelNumber", "ChannelName", lmChannels));
    std::vector<TLookupRow> deviceChannels;
    // The index becomes the key, so this lookup and the plain list from DeviceChannelNames agree
    // on each stored number.
    for (std::size_t c = 0; c < DeviceChannelNames().size(); ++c)
        deviceChannels.push_back({static_cast<std::int32_t>(c), DeviceChannelNames()[c]});
    t.push_back(Fixed("mtDeviceChannelNames", "ChannelNumber", "ChannelName", deviceChannels));
    // The keys are written out because they are not the row positions: 13 has no row, so key 14
    // stands at position 13.
    t.push_back(Fixed("mtLmDrivers", "Type", "Name",
                      {{0, "<Нет>"},
                       {1, "<Эмуляция>"},
                       {2, "Струна"},
                       {3, "Резервуар-1"},
                       {4, "Veeder Root"},
                       {5, "ПМП-200"},
                       {6, "Игла"},
                       {7, "ПМП-061"},
                       {8, "PetroVend"},
                       {9, "Auto/Stik"},
                       {10, "ПМП-118"},
                       {11, "MCU-3 GAMMA"},
                       {12, "ПМП-201"},
                       {14, "PetroVend4D"},
                       {15, "Промавтоматика (ModBus)"},
                       {16, "Струна+ (ModBus)"},
                       {17, "Omnicomm LLS"}}));
    t.push_back(Fixed("mtVidDrivers", "DriverType", "DriverName",
                      {{0, "<Нет>"}, {1, "<Эмуляция>"}, {2, "CTR-group"}, {3, "ВИМО"}}));
    t.push_back(Fixed("mtCCDDriverTypes", "DriverType", "DriverName",
                      {{1, "Гранит-К"}, {2, "Гранит-2К"}, {3, "Гранит-2Г"}, {4, "Модуль K8-Р"}, {5, "Модуль K8-Д"}}));
    t.push_back(Fixed("mtDiscountTypeNames", "Type", "Name",
                      {{0, "Процентная"}, {1, "Фиксированная"}, {2, "Фиксированная цена"}, {3, "Процентная на сумму"}}));
    t.push_back(Fixed("mtOrificeTruckTypes", "OrType", "OrName", {{0, "Круглая"}, {1, "Прямоугольная"}}));
    // The codes jump from 1 to 4, so a row has to be found by its key and not by its place in the
    // list.
    t.push_back(Fixed("mtAccountTypeNames", "Code", "Name",
                      {{0, "Дебетовый денежный"},
                       {1, "Дебетовый топливный"},
                       {4, "Лимитный денежный"},
                       {5, "Лимитный топливный"},
                       {6, "Безлимитный денежный"},
                       {7, "Безлимитный топливный"}}));
    t.push_back(Fixed("mtFuelTypes", "TypeCode", "TypeName", {{0, "<Другой>"}, {1, "Бензин"}, {2, "Дизтопливо"}}));
    // The currency text is taken from the format settings when the tables are built. A later
    // change of those settings does not reach a table already returned.
    t.push_back(Fixed("mtPropDscThresholdTypes", "ThresholdType", "ThresholdTypeName",
                      {{0, ""}, {1, "л"}, {2, rtl::DefaultFormatSettings().currencyString}}));
    t.push_back(Fixed("mtTradeObjTypeNames", "ObjType", "ObjTypeName",
                      {{0, "АЗС"},
                       {1, "АЗC и магазин"},
                       {2, "Склад"},
                       {3, "Магазин"},
                       {4, "Терминал самообслуживания"},
                       {6, "Контроллер технологического оборудования"},
                       {7, "Терминал карт"},
                       {8, "Пункт налива нефтебазы"}}));
    std::vector<TLookupRow> mainTypes, auxTypes;
    // Codes 5 and 6 are left out of both lists. Code 2 goes into the auxiliary list only, so the
    // main list gets six rows and the auxiliary one seven.
    for (int code : {0, 1, 2, 3, 4, 7, 8}) {
        if (code != 2)
            mainTypes.push_back({code, data::WorkplaceTypeName(code)});
        auxTypes.push_back({code, data::WorkplaceTypeName(code)});
    }
    t.push_back(Fixed("mtMainWorkPlaceTypeNames", "TypeCode", "TypeName", mainTypes));
    t.push_back(Fixed("mtAuxWorkPlaceTypeNames", "TypeCode", "TypeName", auxTypes));
    t.push_back(Fixed("mtTaxSystems", "TaxSystem", "TaxSystemName",
                      {{0, "<По умолчанию>"},
                       {1, "ОСН"},
                       {2, "УСН Доход"},
                       {3, "УСН Доход-Расход"},
                       {4, "ЕНВД"},
                       {5, "ЕСН"},
                       {6, "ПСН"}}));
    static const char* const kItemKinds[] = {
        "Товар", "Подакцизный товар", "Работа", "Услуга", "Ставка азартной игры", "Выигрыш азартной игры",
        "Лотерейный билет", "Выигрыш лотереи", "Предоставление РИД", "Платеж", "Агентское вознаграждение",
        "Выплата", "Иной предмет расчета", "Имущественное право", "Внереализационный доход",
        "Иные платежи и взносы/Страховые взносы", "Торговый сбор", "Курортный сбор", "Залог", "Расход",
        "Взносы на обязательное пенсионное страхование ИП", "Взносы на обязательное пенсионное страхование",
        "Взносы на обязательное медицинское страхование ИП", "Взносы на обязательное медицинское страхование",
        "Взносы на обязательное социальное страхование", "Платеж казино", "Выдача денежных средств",
        "Не используется 1", "Не используется 2", "Подакцизный товар, не имеющий КМ", "Подакцизный товар, имеющий КМ",
        "Товар, не имеющий КМ, за исключением подакцизного", "Товар, имеющий КМ, за исключением подакцизного"};
    std::vector<TLookupRow> kinds;
    // Kinds are numbered from 1 and the array from 0: kind 1 is "Товар" at index 0, and kind 33 is
    // the last of the 33 names at index 32. The bound must grow together with the array, or the
    // loop misses names or reads past its end.
    for (int k = 1; k <= 33; ++k)
        kinds.push_back({k, kItemKinds[k - 1]});
    t.push_back(Fixed("mtEcrItemTypes", "EcrItemType", "EcrItemTypeName", kinds));
    return t;
}

TComNames FillComNames()
{
    // The three lists share the same port rows, so a key means the same port in each of them. The
    // order is Ethernet first, then serial, and ComNamesWithNone has to be filled after ComNames
    // is complete because it copies it.
    TComNames n;
    // Stations whose channel table has no channel numbers list no Ethernet
    // channels.
    if (data::dbx::FieldExists("Vexa7Devices", "ChannelNumber")) {
        // The column order matters, since the loop reads by index: 0 is the ID used as key, 1 the
        // channel number shown. Null values are filtered out in the query, so neither conversion
        // below meets one.
        auto rs = data::dbx::OpenRecordSet(
            "select ID, ChannelNumber from Vexa7Devices where id is not null and ChannelNumber is not null");
        // A row with ID 16777216 and channel number 1 becomes the key 16777216 with the name
        // "ETH-1".
        for (std::int32_t r = 0, rows = rs->GetRowCount(); r < rows; ++r)
            n.ComNames.push_back({rtl::VarToInt(rs->GetRowFieldByIndexOrName(r, rtl::Variant(0))),
                                  "ETH-" + rtl::VarToStr(rs->GetRowFieldByIndexOrName(r, rtl::Variant(1)))});
    }
    const std::vector<TLookupRow> serial = SerialPorts();
    n.ComNames.insert(n.ComNames.end(), serial.begin(), serial.end());
    // The key -1 lies outside the serial keys 0 to 31, so "no port" can't be taken for COM1, whose
    // key is 0.
    n.ComNamesWithNone.push_back({-1, "<Нет>"});
    n.ComNamesWithNone.insert(n.ComNamesWithNone.end(), n.ComNames.begin(), n.ComNames.end());
    n.ComNamesWithoutC7 = serial;
    return n;
}

}  // namespace configurator
