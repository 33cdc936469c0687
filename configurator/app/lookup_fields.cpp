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
