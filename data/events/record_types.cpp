// The record type table; see record_types.h.
#include "data/events/record_types.h"

#include <mutex>
#include <set>

#include "data/events/event_visitor.h"
#include "data/events/record_groups.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

struct TypeEntry {
    const char* description;
    const char* xmlTag;
};

// Codes, tags and classes are stored data and the XML export: never renumber.
constexpr TypeEntry kTypes[kRecDefCount] = {
    {"НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ", "<_>"},  // 0 TDataRec (none)
    {"Отпуск", "ou"},  // 1 TOutputRec VisitOutputRec
    {"Потеря связи с ТРК", "pll"},  // 2 TPumpLinkLostRec VisitPumpLinkLostRec
    {"Восстановление связи с ТРК", "plr"},  // 3 TPumpLinkRestoredRec VisitPumpLinkRestoredRec
    {"Запуск ТРК", "ps"},  // 4 TPumpStartRec VisitPumpStartRec
    {"Останов ТРК", "pst"},  // 5 TPumpStopRec VisitPumpStopRec
    {"Перезапуск ТРК", "pr"},  // 6 TPumpRestartRec VisitPumpRestartRec
    {"Остановка всех ТРК", "sap"},  // 7 TStopAllPumpsRec VisitStopAllPumpsRec
    {"Изменение типа оплаты", "ptc"},  // 8 TPaymentTypeChangeRec VisitPaymentTypeChangeRec
    {"Начало приема/возврата НП", "spi"},  // 9 TStartProductInputOrOutputRec VisitStartProductInputOrOutputRec
    {"Отмена приема/возврата НП", "cpi"},  // 10 TCancelProductInputOrOutputRec VisitCancelProductInputOrOutputRec
    {"Конец приема/возврата НП", "epi"},  // 11 TEndProductInputOrOutputRec VisitEndProductInputOrOutputRec
    {"Продажа товара", "ws"},  // 12 TWareSellRec VisitWareSellRec
    {"Возврат товара", "wr"},  // 13 TWareRetRec VisitWareRetRec
    {"Запуск программы", "prs"},  // 14 TProgStartRec VisitProgStartRec
    {"Выход из программы", "pq"},  // 15 TProgQuitRec VisitProgQuitRec
    {"Изменение цены на НП", "pc"},  // 16 TProductPriceChangeRec VisitProductPriceChangeRec
    {"Открытие смены", "rs"},  // 17 TRelayStartRec VisitRelayStartRec
    {"Закрытие смены", "re"},  // 18 TRelayEndRec VisitRelayEndRec
    {"Состояние АЗС", "as"},  // 19 TRudStateRec VisitRudStateRec
    {"Инициализация счетчика ТРК", "cc"},  // 20 TPumpCounterChangeRec VisitPumpCounterChangeRec
    {"Несанкционированный отпуск", "uo"},  // 21 TUntracedOutputRec VisitUntracedOutputRec
    {"Смена резервуара ТРК", "cnc"},  // 22 TPumpConnectionChangeRec VisitPumpConnectionChangeRec
    {"Изменение резервного остатка", "trc"},  // 23 TTankReserveRemainderChangeRec VisitTankReserveRemainderChangeRec
    {"Изменение параметров отпуска", "po"},  // 24 TPatchOutputRec VisitPatchOutputRec
    {"Перелив", "ov"},  // 25 TOutputRec VisitOutputRec
    {"Новый пакет данных", "di"},  // 26 TDataImportRec VisitDataImportRec
    {"Потеря данных", "dl"},  // 27 TDataLossageRec VisitDataLossageRec
    {"Критическая потеря данных", "cdl"},  // 28 TCriticalDataLossageRec VisitCriticalDataLossageRec
    {"Потеря связи с уровнемером", "lll"},  // 29 TLmLinkLostRec VisitLmLinkLostRec
    {"Восстановление связи с уровнемером", "llr"},  // 30 TLmLinkRestoredRec VisitLmLinkRestoredRec
    {"Потеря стабильности уровня в резервуаре", "llu"},  // 31 TLmLevelUnstabilityRec VisitLmLevelUnstabilityRec
    {"Восстановление стабильности уровня в резервуаре", "lls"},  // 32 TLmLevelStabilityRec VisitLmLevelStabilityRec
    {"Дебетование счета", "ad"},  // 33 TAccountDebitRec VisitAccountDebitRec
    {"Кредитование счета", "ac"},  // 34 TAccountCreditRec VisitAccountCreditRec
    {"Отмененный возврат на смарт-карту", "cur"},  // 35 TCardUnreturnedRestRec VisitCardUnreturnedRestRec
    {"Вставленная карта в стоп-листе", "csl"},  // 36 TCardFromStopListInsertedRec VisitCardFromStopListInsertedRec
    {"Пополнение счета", "aa"},  // 37 TAccountAdditionRec VisitAccountAdditionRec
    {"Возврат смарт-карты", "rc"},  // 38 TReturnCardRec VisitReturnCardRec
    {"Инкассация", "cl"},  // 39 TCollectionRec VisitCollectionRec
    {"Удаление приема НП", "dpi"},  // 40 TDeleteProductInputOrOutputRec VisitDeleteProductInputOrOutputRec
    {"Нештатная ситуация в программе АЗС", "ae"},  // 41 TApplicationExceptionRec VisitApplicationExceptionRec
    {"Информационное сообщение", "ai"},  // 42 TApplicationInfoRec VisitApplicationInfoRec
    {"Удаление перелива", "od"},  // 43 TOverflowDeletionRec VisitOverflowDeletionRec
    {"Вход в Конфигуратор", "ce"},  // 44 TConfigEntryRec VisitConfigEntryRec
    {"Начало приема/перемещения товара", "bwi"},  // 45 TBeginWareInOutRec VisitBeginWareInOutRec
    {"Конец приема/перемещения товара", "ewi"},  // 46 TEndWareInOutRec VisitEndWareInOutRec
    {"Прием/перемещение товара", "wio"},  // 47 TWareInOutRec VisitWareInOutRec
    {"Коррекция остатка товара", "wrc"},  // 48 TWareRemainderCorrectionRec VisitWareRemainderCorrectionRec
    {"Изменение цены товара", "wpc"},  // 49 TWarePriceChangeRec VisitWarePriceChangeRec
    {"Завершение продажи/возврата товаров", "ews"},  // 50 TEndWareSellOrRetRec VisitEndWareSellOrRetRec
    {"Добавление/изменение штрих-кода", "nbc"},  // 51 TNewBarCodeRec VisitNewBarCodeRec
    {"Начало внешнего приема/перемещения товара", "bxw"},  // 52 TBeginExternalWareInOutRec VisitBeginExternalWareInOutRec
    {"Конец внешнего приема/перемещения товара", "exw"},  // 53 TEndExternalWareInOutRec VisitEndExternalWareInOutRec
    {"Внешний прием/перемещение товара", "xwi"},  // 54 TExternalWareInOutRec VisitExternalWareInOutRec
    {"Удаление приема/перемещения товара", "dwi"},  // 55 TDeleteWareInOutRec VisitDeleteWareInOutRec
    {"Добавление/изменение товара", "wch"},  // 56 TWareChangeRec VisitWareChangeRec
    {"Добавление/изменение базовой единицы измерения", "wuc"},  // 57 TWareUnitChangeRec VisitWareUnitChangeRec
    {"Добавление/изменение товарной группы", "wgc"},  // 58 TWareGroupChangeRec VisitWareGroupChangeRec
    {"Удаление параметра конфигурации", "dit"},  // 59 TDeleteItemRec VisitDeleteItemRec
    {"Добавление/изменение поставщика", "prc"},  // 60 TProviderChangeRec VisitProviderChangeRec
    {"Коррекция ККМ", "eco"},  // 61 TEcrCorrectionRec VisitEcrCorrectionRec
    {"Гашение номерного талона", "cu"},  // 62 TCouponUsedRec VisitCouponUsedRec
    {"Удаление штрих-кода товара", "bcd"},  // 63 TBarcodeDeletedRec VisitBarCodeDeletedRec
    {"Внесение денег", "pmt"},  // 64 TPaymentRec VisitPaymentRec
    {"Кредитование карты", "ccr"},  // 65 TCardCreditRec VisitCardCreditRec
    {"Ввод результата замера в резервуаре", "tme"},  // 66 TTankMeasuringEntryRec VisitTankMeasuringEntryRec
    {"Служебные данные приложения", "iad"},  // 67 TInternalAppDataRec VisitInternalAppDataRec
    {"Добавление/изменение в справочнике свойств", "wpr"},  // 68 TWarePropDictChangeRec VisitWarePropDictChangeRec
    {"Добавление/изменение свойства товара", "nwp"},  // 69 TNewWarePropRec VisitNewWarePropRec
    {"Удаление свойства товара", "wpd"},  // 70 TWarePropDeletedRec VisitWarePropDeletedRec
    {"Открытие смены магазина", "srs"},  // 71 TShopRelayStartRec VisitShopRelayStartRec
    {"Закрытие смены магазина", "sre"},  // 72 TShopRelayEndRec VisitShopRelayEndRec
    {"Ошибка ТРК", "per"},  // 73 TPumpErrorRec VisitPumpErrorRec
    {"Отчет по счетчикам ТРК", "pct"},  // 74 TPumpCountersRec VisitPumpCountersRec
    {"Отчет по секцииям ККМ", "erg"},  // 75 TEcrRegistersRec VisitEcrRegistersRec
    {"Запрос на отмену по ТРК", "pcr"},  // 76 TPumpCancelRequestRec VisitPumpCancelRequestRec
    {"Заказ по ТРК", "spj"},  // 77 TStartPumpJobRec VisitStartPumpJobRec
    {"Данные уровнемера", "lmm"},  // 78 TLmMeasurementRec VisitLmMeasurementRec
    {"Образ отчета", "ri"},  // 79 TReportImageRec VisitReportImageRec
    {"Инвентаризация НП", "fi"},  // 80 TFuelInventoryRec VisitFuelInventoryRec
    {"Начало переоценки товара", "bwpc"},  // 81 TBeginWarePriceChangeRec VisitBeginWarePriceChangeRec
    {"Окончание переоценки товара", "ewpc"},  // 82 TEndWarePriceChangeRec VisitEndWarePriceChangeRec
    {"Удаление переоценки товара", "dwpc"},  // 83 TDeleteWarePriceChangeRec VisitDeleteWarePriceChangeRec
    {"Изменение состояния электропитания", "psc"},  // 84 TPowerStateChangeRec VisitPowerStateChangeRec
    {"Предъявление идентификатора сотрудника", "ide"},  // 85 TIDEntryRec VisitIDEntryRec
    {"Изменение времени компьютера", "tc"},  // 86 TTimeChangeRec VisitTimeChangerRec
    {"Удаление результата ввода замера по резервуару", "dtm"},  // 87 TDeleteTankMeasuringEntryRec VisitDeleteTankMeasuringEntryRec
    {"Таблица времени работы сотрудников", "wt"},  // 88 TWorkTableRec VisitWorkTable
    {"Открытие смены рабочего места", "ars"},  // 89 TAuxRelayStartRec VisitAuxRelayStartRec
    {"Закрытие смены рабочего места", "are"},  // 90 TAuxRelayEndRec VisitAuxRelayEndRec
    {"Сообщение системы безопасности", "alm"},  // 91 TAuditLogMessageRec VisitAuditLogMessageRec
    {"Изменение бонусов на счете", "bch"},  // 92 TAccountBonusChargeRec VisitAccountBonusChargeRec
    {"Предоставление скидок", "dc"},  // 93 TDiscountCalculatedRec VisitDiscountCalculatedRec
    {"Изменение бонусов на карте", "rbch"},  // 94 TCardBonusChargeRec VisitCardBonusChargeRec
    {"Остатки товаров", "wrm"},  // 95 TWareRemaindersRec VisitWareRemaindersRec
    {"Получен документ", "dr"},  // 96 TDocReceivedRec VisitDocReceivedRec
    {"Начало производства/возврата комплекта", "wpb"},  // 97 TWareProductionBegRec VisitWareProductionBegRec
    {"Завершение производства/возврата комплекта", "wpe"},  // 98 TWareProductionEndRec VisitWareProductionEndRec
    {"Добавление/изменение комплектующего товара", "nbi"},  // 99 TNewBundlingItemRec VisitNewBundlingItemRec
    {"Удаление комплектующего товара", "dbi"},  // 100 TDeleteBundlingItemRec VisitDeleteBundlingItemRec
    {"Операция по карте", "cop"},  // 101 TCardOperationRec VisitCardOperationRec
    {"Удаление позиции чека при продаже товаров", "wcpc"},  // 102 TWareCheckPositionCancelRec VisitWareCheckPositionCancelRec
    {"Заказ с ТСА", "sstord"},  // 103 TSstOrderRec VisitSstOrderRec
    {"Возврат на ТСА", "sstref"},  // 104 TSstRefundRec VisitSstRefundRec
    {"Операция с ТСА", "sstop"},  // 105 TSstOperationDoneRec VisitSstOperationDoneRec
    {"Сбой операции с ТСА", "sstoperr"},  // 106 TSstOperationFailedRec VisitSstOperationFailedRec
    {"Изменение класса топлива в резервуаре", "tfcc"},  // 107 TTankFuelClassChangeRec VisitTankFuelClassChangeRec
    {"Операция по бонусной карте Нирт", "nbco"},  // 108 TNrBonusCardOperationRec VisitNrBonusCardOperationRec
    {"Изменение состояния резервуара", "tsc"},  // 109 TTankStateChangedRec VisitTankStateChangedRec
    {"Изменение состояния клапана/задвижки", "vsc"},  // 110 TValveStateChangedRec VisitValveStateChangedRec
    {"Изменение производителя", "mcc"},  // 111 TManufacturerChangeRec VisitManufacturerChangedRec
    {"Изменение контрагента", "ccc"},  // 112 TContractorChangedRec VisitContractorChangedRec
    {"Изменение страны происхождения", "woc"},  // 113 TWareOriginsChangeRec VisitWareOriginsChangedRec
    {"Сторнирование документа", "drr"},  // 114 TDocReverseRec VisitDocReverseRec
    {"Начало производства товара", "bdm"},  // 115 TBeginAssembleWareSetInOutRec VisitBeginAssembleWareSetRec
    {"Конец производства товара", "edm"},  // 116 TEndAssembleWareSetInOutRec VisitEndAssembleWareSetRec
    {"Производство товара", "dm"},  // 117 TAssembleWareSetInOutRec VisitAssembleWareSetInOutRec
    {"Операция ККТ", "ecr"},  // 118 TEcrOperationRec VisitEcrOperation
    {"Операция с топливным авансом", "faop"},  // 119 TFuelAdvanceOperationRec VisitFuelAdvnaceOperation
    {"Изменение альтернативной группы товаров", "awgc"},  // 120 TAltWareGroupChangeRec VisitAltWareGroupChangeRec
    {"Изменение состояния температуры", "tesc"},  // 121 TTemperatureStateChangeRec VisitTemperatureStateChangeRec
    {"НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ", "<=>"},  // 122 TDataRec (none)
};

struct Table {
    TDsRecDef defs[kRecDefCount];
};

Table& MutableTable()
{
    static Table table = [] {
        Table t;
        for (int i = 0; i < kRecDefCount; ++i)
            t.defs[i] = {kTypes[i].description, kTypes[i].xmlTag, nullptr};
        return t;
    }();
    return table;
}

std::unique_ptr<TDataRec> CreateFrom(const Table& t, int code)
{
    const RecordFactory factory = t.defs[code].factory;
    if (factory == nullptr)
        return std::make_unique<TRawDataRec>(code);
    return factory();
}

std::unique_ptr<TDataRec> CreateDuringStartUp(int code) { return CreateFrom(MutableTable(), code); }

// The first use fills the classes from the group table and runs the
// start-up checks; a failure there is raised to every later use as well.
const Table& ReadyTable()
{
    static const Table& table = []() -> const Table& {
        Table& t = MutableTable();
        RegisterRecordGroups();
        CheckVisitors(&CreateDuringStartUp);
        ValidateXmlTags();
        return t;
    }();
    return table;
}

}  // namespace

void RegisterRecordClass(int code, RecordFactory factory)
{
    if (code < kMinRecType || code > kMaxRecType)
        throw rtl::Exception("record type code out of range: " + std::to_string(code));
    TDsRecDef& def = MutableTable().defs[code];
    if (def.factory != nullptr)
        throw rtl::Exception("record type code registered twice: " + std::to_string(code));
    def.factory = factory;
}

const TDsRecDef& RecDef(int code)
{
    const Table& t = ReadyTable();
    if (code < 0 || code >= kRecDefCount)
        return t.defs[0];
    return t.defs[code];
}

std::string XmlTag(int code)
{
    if (code < 0 || code >= kRecDefCount)
        code = 0;
    return kTypes[code].xmlTag;
}

std::string RecTypeDescr(int code)
{
    if (code < 0 || code >= kRecDefCount)
        code = 0;
    return kTypes[code].description;
}

std::unique_ptr<TDataRec> CreateRecord(int code)
{
    if (code < kMinRecType || code > kMaxRecType)
        throw ECorruptedDataStreamRecord("Неправильный тип записи: " + std::to_string(code));
    return CreateFrom(ReadyTable(), code);
}

void ValidateXmlTags()
{
    std::set<std::string> seen;
    for (int code = 0; code <= kMaxRecType; ++code) {
        const std::string tag = kTypes[code].xmlTag;
        if (!seen.insert(rtl::text::Lower(tag)).second)
            throw rtl::Exception("duplicate XML tag: " + tag);
    }
}

void TRawDataRec::EmitDataFrom(rtl::TStream& stream)
{
    if (dataSize_ > 0)
        data_ = ReadRaw(stream, dataSize_);
}

void TRawDataRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRawDataRec(*this); }

}  // namespace data
