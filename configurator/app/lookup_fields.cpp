#include "configurator/app/lookup_fields.h"

namespace configurator {

const std::vector<TLookupFieldDef>& LookupFieldDefs()
{
    static const std::vector<TLookupFieldDef> defs = {
        {"tblProducts", "FuelTypeName", "FuelType", "mtFuelTypes"},
        {"tblProducts", "TaxSystemName", "TaxSystem", "mtTaxSystems"},
        {"tblProducts", "EcrItemTypeName", "EcrItemType", "mtEcrItemTypes"},
        {"tblProducts", "AgentOwnerContractorName", "AgentOwnerContractorID", kContractorsList},
        {"tblTanks", "ProductName", "ProductCode", kProductsList},
        {"tblTanks", "LmTypeName", "LmType", "mtLmDrivers"},
        {"tblTanks", "LmComName", "LmComNumber", "mtComNames"},
        {"tblTanks", "LmComChannelName", "LmComChannel", "mtLmChannelNames"},
        {"tblPumps", "ProductName", "TankNo", kTankProductsList},
        {"tblPumps", "DriverName", "Driver", "mtPumpDrivers"},
        {"tblPumps", "ComName", "ComNumber", "mtComNames"},
        {"tblPumps", "ChannelName", "ComChannel", "mtPumpChannelNames"},
        {"tblPriceDisplays", "ComPortLookUp", "ComPort", "mtComNames"},
        {"tblPriceDisplays", "ComChannelLookUp", "ComChannel", "mtDeviceChannelNames"},
        {"tblRestartDeviceChannels", "DriverName", "DriverType", "mtCCDDriverTypes"},
        {"tblRestartDeviceChannels", "ComName", "ComNumber", "mtComNames"},
        {"tblRestartDeviceChannels", "ChannelName", "ChannelNumber", "mtDeviceChannelNames"},
        {"tblPropDiscounts", "ThresholdTypeName", "ThresholdType", "mtPropDscThresholdTypes"},
        {"tblPropDiscounts", "DiscountTypeName", "DiscountType", "mtDiscountTypeNames"},
        {"tblGrpDiscounts", "DiscountTypeName", "DiscountType", "mtDiscountTypeNames"},
        {"tblCouponSeries", "ProductName", "ProductCode", kProductsList},
        {"tblCouponDiscounts", "ProductName", "ProductCode", "mtCouponDiscountProductNames"},
        {"tblCouponDiscounts", "DiscountTypeName", "DiscountType", "mtDiscountTypeNames"},
        {"tblAccounts", "AccountTypeName", "AccountType", "mtAccountTypeNames"},
        {"tblAccounts", "ProductName", "ProductCode", kProductsList},
        {"tblDiscounts", "ProductName", "ProductCode", kProductsList},
        {"tblDiscounts", "DiscountTypeName", "DiscountType", "mtDiscountTypeNames"},
        {"tblOperators", "JobTitle", "JobID", kJobTitlesList},
        {"tblTankTrucks", "OrificeName", "OrificeType", "mtOrificeTruckTypes"},
        {"tblTradeObjs", "ObjTypeName", "ObjType", "mtTradeObjTypeNames"},
        {"tblWareGroups", "TaxSystemName", "TaxSystem", "mtTaxSystems"},
        {"tblWares", "UnitsName", "Units", kUnitsList},
        {"tblWares", "EcrItemTypeName", "EcrItemType", "mtEcrItemTypes"},
        {"tblWorkstations", "TradeObjTypeName", "TradeObjType", "mtAuxWorkPlaceTypeNames"},
        {"tblWorkstationsWithoutStore", "TradeObjTypeName", "TradeObjType", "mtAuxWorkPlaceTypeNames"},
    };
    return defs;
}

const TLookupFieldDef* FindLookupField(std::string_view component, std::string_view field)
{
    for (const TLookupFieldDef& d : LookupFieldDefs())
        if (component == d.Component && field == d.Field)
            return &d;
    return nullptr;
}

const std::vector<TFieldLabel>& FieldLabels()
{
    static const std::vector<TFieldLabel> labels = {
        {"tblProducts", "ProductCode", "Код"},
        {"tblProducts", "ProductName", "Наименование"},
        {"tblProducts", "ChoiceChar", "Клавиша выбора"},
        {"tblProducts", "MinDensity", "Мин. плотн."},
        {"tblProducts", "MaxDensity", "Макс. плотн."},
        {"tblProducts", "MaxInputDensityDelta", "Макс. откл плотн."},
        {"tblProducts", "TaxSystemName", "СНО"},
        {"tblProducts", "UnitName", "ЕИ"},
        {"tblTanks", "LmChannelNo", "№ Канала УМ"},
        {"tblTanks", "AdditionalCCDChannels", "Доп. каналы УУЗК"},
        {"tblTanks", "LmDelta", "Колебания, мм"},
        {"tblTanks", "LmType", "Драйвер уровнемера"},
        {"tblTanks", "LmTypeName", "Драйвер уровнемера"},
        {"tblTanks", "LmComNumber", "СОМ-порт уровнемера"},
        {"tblTanks", "LmComName", "СОМ-порт уровнемера"},
        {"tblTanks", "LmComChannel", "СОМ-канал уровнемера"},
        {"tblTanks", "LmComChannelName", "СОМ-канал уровнемера"},
        {"tblTanks", "LmParams", "Доп. параметры уровнемера"},
        {"tblTanks", "RelativeMeasurementError", "Отн. погр. измер."},
        {"tblTanks", "PipelineVolume", "Объем трубопровода, л"},
        {"tblTanks", "CollectGradData", "Сбор данных для градуировки"},
        {"tblTanks", "DelayPumpStartForCGD", "Задержка пуска ТРК для градуировки"},
        {"tblTanks", "MaxRealizationForCGD", "Макс. отпуск для градуировки"},
        {"tblPumps", "PumpNo", "№"},
        {"tblPumps", "PhysAddr", "Адрес"},
        {"tblPumps", "NozzleNo", "Пистолет"},
        {"tblPumps", "TankNo", "Резервуар"},
        {"tblPumps", "Driver", "Драйвер"},
        {"tblPumps", "ComNumber", "КОМ-Порт"},
        {"tblPumps", "IsDisabled", "Выкл"},
        {"tblPumps", "RelativeErrorCoefficient", "Коэф. отн. погр."},
        {"tblRudConfig", "RudID", "Код АЗС"},
        {"tblRudConfig", "NextSupplyActNumber", "Номер последнего акта приема/перемещения НП"},
        {"tblRudConfig", "TECSType", "Тип"},
        {"tblWorkstations", "WSID", "Код"},
        {"tblWorkstations", "ComputerName", "Компьютер"},
        {"tblWorkstations", "TradeObjTypeName", "Тип"},
        {"tblWorkstationsWithoutStore", "WSID", "Код"},
        {"tblWorkstationsWithoutStore", "ComputerName", "Компьютер"},
        {"tblWorkstationsWithoutStore", "TradeObjTypeName", "Тип"},
        {"tblMainDevices", "StellaPort", "СОМ-порт Стеллы"},
        {"tblMainDevices", "StellaChannel", "СОМ-канал Стеллы"},
        {"tblMainDevices", "StellaParams", "Параметры Стеллы"},
        {"tblVexa7Devices", "IpAddress", "IP-адрес"},
        {"tblVexa7Devices", "ChannelNumber", "№"},
        {"tblVexa7Devices", "Caption", "Обозначение"},
        {"tblVexa7Devices", "RcvTimeout", "Таймаут приема, мс"},
        {"tblPriceDisplays", "PriceDispId", "Код"},
        {"tblPriceDisplays", "ComPort", "Номер СОМ-порта"},
        {"tblPriceDisplays", "ComChannel", "Номер СОМ-канала"},
        {"tblPriceDisplays", "PriceDispAddr", "Адрес"},
        {"tblPriceDisplays", "Params", "Доп. параметры"},
        {"tblRestartDeviceChannels", "ID", "ИД"},
        {"tblRestartDeviceChannels", "DisplayName", "Наименование"},
        {"tblRestartDeviceChannels", "DriverType", "Тип"},
        {"tblRestartDeviceChannels", "ComNumber", "COM-порт"},
        {"tblRestartDeviceChannels", "ChannelNumber", "COM-канал"},
        {"tblRestartDeviceChannels", "OutletNumber", "№ канала"},
        {"tblRestartDeviceChannels", "PowerOffDuration", "Время отключения, сек"},
        {"tblProducts", "TaxSystem", "СНО"},
        {"tblCoupons", "InLiters", "Тип"},
        {"tblCoupons", "Nominals", "Номиналы"},
        {"tblCoupons", "IsCard", "Плат. карта"},
        {"tblCoupons", "DontPrintChecks", "Не печатать чеки"},
        {"tblCouponSeries", "Series", "Серия"},
        {"tblCouponSeries", "Nominal", "Номинал"},
        {"tblCouponSeries", "ProductCode", "НП"},
        {"tblCouponDiscounts", "ProductName", "НП"},
        {"tblDscCardStopList", "CardType", "Тип карты"},
        {"tblDscCardStopList", "FirstNumber", "Первый номер"},
        {"tblDscCardStopList", "LastNumber", "Последний номер"},
        {"tblWareUnits", "Code", "Код"},
        {"tblWareUnits", "Name", "Наименование"},
        {"tblWareUnits", "Description", "Описание"},
        {"tblWareGroups", "GroupCode", "Код"},
        {"tblWareGroups", "GroupName", "Наименование"},
        {"tblWareGroups", "EcrSection", "Секция ККМ"},
        {"tblWareGroups", "CashLessEcrSection", "Секция ККМ для безнала"},
        {"tblWareGroups", "HotKeyOnSale", "Горячая клавиша"},
        {"tblWareGroups", "TaxSystem", "СНО"},
        {"tblWares", "Code", "Код"},
        {"tblWares", "Name", "Наименование"},
        {"tblWares", "Price", "Цена"},
        {"tblWares", "Units", "Ед. измерения"},
        {"tblWares", "UnitsName", "Ед. изм."},
        {"tblWares", "IsService", "Услуга"},
        {"tblWares", "NDS", "НДС"},
        {"tblWares", "NP", "НП"},
        {"tblOperators", "OperatorName", "ФИО Сотрудника"},
        {"tblOperators", "JobID", "Должность"},
        {"tblOperators", "BirthDate", "Дата рождения"},
        {"tblOperators", "TableNumber", "Табельный номер"},
        {"tblFuelDrivers", "Code", "Код"},
        {"tblFuelDrivers", "Name", "ФИО Водителя"},
        {"tblTankTrucks", "RelativeMeasurementError", "Отн. погр. измер."},
        {"tblTankTrucks", "IsTrailer", "Прицеп"},
        {"tblTankTrucks", "SectionCount", "Количество секций"},
        {"tblTankTrucks", "OrificeType", "Тип горловины"},
        {"tblTradeObjs", "Code", "Код"},
        {"tblTradeObjs", "Name", "Наименование"},
        {"tblAccounts", "DailyLimit", "Сут. лимит"},
    };
    return labels;
}

std::string DaysOfWeekText(int mask)
{
    if ((mask & 0x7F) == 0x7F)
        return "все";
    static const char* const names[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    std::string text;
    for (int bit = 0; bit < 7; ++bit)
        if (mask & (1 << bit)) {
            if (!text.empty())
                text += ", ";
            text += names[bit];
        }
    return text;
}

}  // namespace configurator
