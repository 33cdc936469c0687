// The record type table; see record_types.h.
#include "data/events/record_types.h"

#include <mutex>
#include <set>

#include "data/events/event_visitor.h"
#include "data/events/record_groups.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// The fixed half of a record type's definition, known at compile time: its code and its two texts.
// The other half, the factory that creates the class, is a run-time value that the record groups
// register later, so it lives in Table. Keeping the halves apart lets the texts be read and the
// row order be checked without any registration having run.
struct TypeEntry {
    // Repeats the row's index on purpose: lookups go by index alone, and this value is there so
    // that RowsInCodeOrder can prove the two agree.
    RecordType type;
    // Both texts are string literals, so the pointers stay valid for the whole run and can be
    // copied into Table without owning anything.
    const char* description;
    // Has to differ from the other tags even when case is ignored; ValidateXmlTags enforces this
    // at start-up, not at compile time.
    const char* xmlTag;
};

// Codes, tags and classes are stored data and the XML export: never renumber.
// A row's class is T<name>Rec unless the comment names another; the comment
// names the visitor's operation.
constexpr TypeEntry kTypes[kRecDefCount] = {
    {RecordType{0}, "НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ", "<_>"},  // guard below the codes
    {RecordType::Output, "Отпуск", "ou"},  // VisitOutputRec
    {RecordType::PumpLinkLost, "Потеря связи с ТРК", "pll"},  // VisitPumpLinkLostRec
    {RecordType::PumpLinkRestored, "Восстановление связи с ТРК", "plr"},  // VisitPumpLinkRestoredRec
    {RecordType::PumpStart, "Запуск ТРК", "ps"},  // VisitPumpStartRec
    {RecordType::PumpStop, "Останов ТРК", "pst"},  // VisitPumpStopRec
    {RecordType::PumpRestart, "Перезапуск ТРК", "pr"},  // VisitPumpRestartRec
    {RecordType::StopAllPumps, "Остановка всех ТРК", "sap"},  // VisitStopAllPumpsRec
    {RecordType::PaymentTypeChange, "Изменение типа оплаты", "ptc"},  // VisitPaymentTypeChangeRec
    {RecordType::StartProductInputOrOutput, "Начало приема/возврата НП", "spi"},  // VisitStartProductInputOrOutputRec
    {RecordType::CancelProductInputOrOutput, "Отмена приема/возврата НП", "cpi"},  // VisitCancelProductInputOrOutputRec
    {RecordType::EndProductInputOrOutput, "Конец приема/возврата НП", "epi"},  // VisitEndProductInputOrOutputRec
    {RecordType::WareSell, "Продажа товара", "ws"},  // VisitWareSellRec
    {RecordType::WareRet, "Возврат товара", "wr"},  // VisitWareRetRec
    {RecordType::ProgStart, "Запуск программы", "prs"},  // VisitProgStartRec
    {RecordType::ProgQuit, "Выход из программы", "pq"},  // VisitProgQuitRec
    {RecordType::ProductPriceChange, "Изменение цены на НП", "pc"},  // VisitProductPriceChangeRec
    {RecordType::RelayStart, "Открытие смены", "rs"},  // VisitRelayStartRec
    {RecordType::RelayEnd, "Закрытие смены", "re"},  // VisitRelayEndRec
    {RecordType::RudState, "Состояние АЗС", "as"},  // VisitRudStateRec
    {RecordType::PumpCounterChange, "Инициализация счетчика ТРК", "cc"},  // VisitPumpCounterChangeRec
    {RecordType::UntracedOutput, "Несанкционированный отпуск", "uo"},  // VisitUntracedOutputRec
    {RecordType::PumpConnectionChange, "Смена резервуара ТРК", "cnc"},  // VisitPumpConnectionChangeRec
    {RecordType::TankReserveRemainderChange, "Изменение резервного остатка", "trc"},  // VisitTankReserveRemainderChangeRec
    {RecordType::PatchOutput, "Изменение параметров отпуска", "po"},  // VisitPatchOutputRec
    {RecordType::Overflow, "Перелив", "ov"},  // TOutputRec VisitOutputRec
    {RecordType::DataImport, "Новый пакет данных", "di"},  // VisitDataImportRec
    {RecordType::DataLossage, "Потеря данных", "dl"},  // VisitDataLossageRec
    {RecordType::CriticalDataLossage, "Критическая потеря данных", "cdl"},  // VisitCriticalDataLossageRec
    {RecordType::LmLinkLost, "Потеря связи с уровнемером", "lll"},  // VisitLmLinkLostRec
    {RecordType::LmLinkRestored, "Восстановление связи с уровнемером", "llr"},  // VisitLmLinkRestoredRec
    {RecordType::LmLevelUnstability, "Потеря стабильности уровня в резервуаре", "llu"},  // VisitLmLevelUnstabilityRec
    {RecordType::LmLevelStability, "Восстановление стабильности уровня в резервуаре", "lls"},  // VisitLmLevelStabilityRec
    {RecordType::AccountDebit, "Дебетование счета", "ad"},  // VisitAccountDebitRec
    {RecordType::AccountCredit, "Кредитование счета", "ac"},  // VisitAccountCreditRec
    {RecordType::CardUnreturnedRest, "Отмененный возврат на смарт-карту", "cur"},  // VisitCardUnreturnedRestRec
    {RecordType::CardFromStopListInserted, "Вставленная карта в стоп-листе", "csl"},  // VisitCardFromStopListInsertedRec
    {RecordType::AccountAddition, "Пополнение счета", "aa"},  // VisitAccountAdditionRec
    {RecordType::ReturnCard, "Возврат смарт-карты", "rc"},  // VisitReturnCardRec
    {RecordType::Collection, "Инкассация", "cl"},  // VisitCollectionRec
    {RecordType::DeleteProductInputOrOutput, "Удаление приема НП", "dpi"},  // VisitDeleteProductInputOrOutputRec
    {RecordType::ApplicationException, "Нештатная ситуация в программе АЗС", "ae"},  // VisitApplicationExceptionRec
    {RecordType::ApplicationInfo, "Информационное сообщение", "ai"},  // VisitApplicationInfoRec
    {RecordType::OverflowDeletion, "Удаление перелива", "od"},  // VisitOverflowDeletionRec
    {RecordType::ConfigEntry, "Вход в Конфигуратор", "ce"},  // VisitConfigEntryRec
    {RecordType::BeginWareInOut, "Начало приема/перемещения товара", "bwi"},  // VisitBeginWareInOutRec
    {RecordType::EndWareInOut, "Конец приема/перемещения товара", "ewi"},  // VisitEndWareInOutRec
    {RecordType::WareInOut, "Прием/перемещение товара", "wio"},  // VisitWareInOutRec
    {RecordType::WareRemainderCorrection, "Коррекция остатка товара", "wrc"},  // VisitWareRemainderCorrectionRec
    {RecordType::WarePriceChange, "Изменение цены товара", "wpc"},  // VisitWarePriceChangeRec
    {RecordType::EndWareSellOrRet, "Завершение продажи/возврата товаров", "ews"},  // VisitEndWareSellOrRetRec
    {RecordType::NewBarCode, "Добавление/изменение штрих-кода", "nbc"},  // VisitNewBarCodeRec
    {RecordType::BeginExternalWareInOut, "Начало внешнего приема/перемещения товара", "bxw"},  // VisitBeginExternalWareInOutRec
    {RecordType::EndExternalWareInOut, "Конец внешнего приема/перемещения товара", "exw"},  // VisitEndExternalWareInOutRec
    {RecordType::ExternalWareInOut, "Внешний прием/перемещение товара", "xwi"},  // VisitExternalWareInOutRec
    {RecordType::DeleteWareInOut, "Удаление приема/перемещения товара", "dwi"},  // VisitDeleteWareInOutRec
    {RecordType::WareChange, "Добавление/изменение товара", "wch"},  // VisitWareChangeRec
    {RecordType::WareUnitChange, "Добавление/изменение базовой единицы измерения", "wuc"},  // VisitWareUnitChangeRec
    {RecordType::WareGroupChange, "Добавление/изменение товарной группы", "wgc"},  // VisitWareGroupChangeRec
    {RecordType::DeleteItem, "Удаление параметра конфигурации", "dit"},  // VisitDeleteItemRec
    {RecordType::ProviderChange, "Добавление/изменение поставщика", "prc"},  // VisitProviderChangeRec
    {RecordType::EcrCorrection, "Коррекция ККМ", "eco"},  // VisitEcrCorrectionRec
    {RecordType::CouponUsed, "Гашение номерного талона", "cu"},  // VisitCouponUsedRec
    {RecordType::BarcodeDeleted, "Удаление штрих-кода товара", "bcd"},  // VisitBarCodeDeletedRec
    {RecordType::Payment, "Внесение денег", "pmt"},  // VisitPaymentRec
    {RecordType::CardCredit, "Кредитование карты", "ccr"},  // VisitCardCreditRec
    {RecordType::TankMeasuringEntry, "Ввод результата замера в резервуаре", "tme"},  // VisitTankMeasuringEntryRec
    {RecordType::InternalAppData, "Служебные данные приложения", "iad"},  // VisitInternalAppDataRec
    {RecordType::WarePropDictChange, "Добавление/изменение в справочнике свойств", "wpr"},  // VisitWarePropDictChangeRec
    {RecordType::NewWareProp, "Добавление/изменение свойства товара", "nwp"},  // VisitNewWarePropRec
    {RecordType::WarePropDeleted, "Удаление свойства товара", "wpd"},  // VisitWarePropDeletedRec
    {RecordType::ShopRelayStart, "Открытие смены магазина", "srs"},  // VisitShopRelayStartRec
    {RecordType::ShopRelayEnd, "Закрытие смены магазина", "sre"},  // VisitShopRelayEndRec
    {RecordType::PumpError, "Ошибка ТРК", "per"},  // VisitPumpErrorRec
    {RecordType::PumpCounters, "Отчет по счетчикам ТРК", "pct"},  // VisitPumpCountersRec
    {RecordType::EcrRegisters, "Отчет по секцииям ККМ", "erg"},  // VisitEcrRegistersRec
    {RecordType::PumpCancelRequest, "Запрос на отмену по ТРК", "pcr"},  // VisitPumpCancelRequestRec
    {RecordType::StartPumpJob, "Заказ по ТРК", "spj"},  // VisitStartPumpJobRec
    {RecordType::LmMeasurement, "Данные уровнемера", "lmm"},  // VisitLmMeasurementRec
    {RecordType::ReportImage, "Образ отчета", "ri"},  // VisitReportImageRec
    {RecordType::FuelInventory, "Инвентаризация НП", "fi"},  // VisitFuelInventoryRec
    {RecordType::BeginWarePriceChange, "Начало переоценки товара", "bwpc"},  // VisitBeginWarePriceChangeRec
    {RecordType::EndWarePriceChange, "Окончание переоценки товара", "ewpc"},  // VisitEndWarePriceChangeRec
    {RecordType::DeleteWarePriceChange, "Удаление переоценки товара", "dwpc"},  // VisitDeleteWarePriceChangeRec
    {RecordType::PowerStateChange, "Изменение состояния электропитания", "psc"},  // VisitPowerStateChangeRec
    {RecordType::IDEntry, "Предъявление идентификатора сотрудника", "ide"},  // VisitIDEntryRec
    {RecordType::TimeChange, "Изменение времени компьютера", "tc"},  // VisitTimeChangerRec
    {RecordType::DeleteTankMeasuringEntry, "Удаление результата ввода замера по резервуару", "dtm"},  // VisitDeleteTankMeasuringEntryRec
    {RecordType::WorkTable, "Таблица времени работы сотрудников", "wt"},  // VisitWorkTable
    {RecordType::AuxRelayStart, "Открытие смены рабочего места", "ars"},  // VisitAuxRelayStartRec
    {RecordType::AuxRelayEnd, "Закрытие смены рабочего места", "are"},  // VisitAuxRelayEndRec
    {RecordType::AuditLogMessage, "Сообщение системы безопасности", "alm"},  // VisitAuditLogMessageRec
    {RecordType::AccountBonusCharge, "Изменение бонусов на счете", "bch"},  // VisitAccountBonusChargeRec
    {RecordType::DiscountCalculated, "Предоставление скидок", "dc"},  // VisitDiscountCalculatedRec
    {RecordType::CardBonusCharge, "Изменение бонусов на карте", "rbch"},  // VisitCardBonusChargeRec
    {RecordType::WareRemainders, "Остатки товаров", "wrm"},  // VisitWareRemaindersRec
    {RecordType::DocReceived, "Получен документ", "dr"},  // VisitDocReceivedRec
    {RecordType::WareProductionBeg, "Начало производства/возврата комплекта", "wpb"},  // VisitWareProductionBegRec
    {RecordType::WareProductionEnd, "Завершение производства/возврата комплекта", "wpe"},  // VisitWareProductionEndRec
    {RecordType::NewBundlingItem, "Добавление/изменение комплектующего товара", "nbi"},  // VisitNewBundlingItemRec
    {RecordType::DeleteBundlingItem, "Удаление комплектующего товара", "dbi"},  // VisitDeleteBundlingItemRec
    {RecordType::CardOperation, "Операция по карте", "cop"},  // VisitCardOperationRec
    {RecordType::WareCheckPositionCancel, "Удаление позиции чека при продаже товаров", "wcpc"},  // VisitWareCheckPositionCancelRec
    {RecordType::SstOrder, "Заказ с ТСА", "sstord"},  // VisitSstOrderRec
    {RecordType::SstRefund, "Возврат на ТСА", "sstref"},  // VisitSstRefundRec
    {RecordType::SstOperationDone, "Операция с ТСА", "sstop"},  // VisitSstOperationDoneRec
    {RecordType::SstOperationFailed, "Сбой операции с ТСА", "sstoperr"},  // VisitSstOperationFailedRec
    {RecordType::TankFuelClassChange, "Изменение класса топлива в резервуаре", "tfcc"},  // VisitTankFuelClassChangeRec
    {RecordType::NrBonusCardOperation, "Операция по бонусной карте Нирт", "nbco"},  // VisitNrBonusCardOperationRec
    {RecordType::TankStateChanged, "Изменение состояния резервуара", "tsc"},  // VisitTankStateChangedRec
    {RecordType::ValveStateChanged, "Изменение состояния клапана/задвижки", "vsc"},  // VisitValveStateChangedRec
    {RecordType::ManufacturerChange, "Изменение производителя", "mcc"},  // VisitManufacturerChangedRec
    {RecordType::ContractorChanged, "Изменение контрагента", "ccc"},  // VisitContractorChangedRec
    {RecordType::WareOriginsChange, "Изменение страны происхождения", "woc"},  // VisitWareOriginsChangedRec
    {RecordType::DocReverse, "Сторнирование документа", "drr"},  // VisitDocReverseRec
    {RecordType::BeginAssembleWareSetInOut, "Начало производства товара", "bdm"},  // VisitBeginAssembleWareSetRec
    {RecordType::EndAssembleWareSetInOut, "Конец производства товара", "edm"},  // VisitEndAssembleWareSetRec
    {RecordType::AssembleWareSetInOut, "Производство товара", "dm"},  // VisitAssembleWareSetInOutRec
    {RecordType::EcrOperation, "Операция ККТ", "ecr"},  // VisitEcrOperation
    {RecordType::FuelAdvanceOperation, "Операция с топливным авансом", "faop"},  // VisitFuelAdvnaceOperation
    {RecordType::AltWareGroupChange, "Изменение альтернативной группы товаров", "awgc"},  // VisitAltWareGroupChangeRec
    {RecordType::TemperatureStateChange, "Изменение состояния температуры", "tesc"},  // VisitTemperatureStateChangeRec
    {RecordType{122}, "НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ", "<=>"},  // guard above the codes
};

// Each row sits at its own code.
constexpr bool RowsInCodeOrder()
{
    // Compares the code stored in a row with the row's position. If the rows of PumpStart (4) and
    // PumpStop (5) were swapped, the loop would stop at i = 4, where it finds code 5. A row left
    // out in the middle shifts the later ones down by one and is caught at the gap.
    for (int i = 0; i < kRecDefCount; ++i) {
        if (TypeCode(kTypes[i].type) != i)
            return false;
    }
    return true;
}
// Lookups index kTypes directly with a code, so a misplaced row would give records another type's
// tag and description. Too few rows fail here as well: the missing ones at the end are
// zero-initialised, and their code 0 doesn't match their index.
static_assert(RowsInCodeOrder(), "the type table's rows must follow the codes");

// Wraps the array in a struct because a function, here the initialising lambda of MutableTable,
// can't return a bare array by value.
struct Table {
    TDsRecDef defs[kRecDefCount];
};

// Gives the one table of the process, with or without its factories. Code that runs while
// ReadyTable is still initialising has to come here, since calling ReadyTable again from inside
// its own initialiser is undefined behaviour.
Table& MutableTable()
{
    // A function-local static is built on the first call, so the table exists even if that call
    // comes from the initialiser of a global in another source file.
    static Table table = [] {
        Table t;
        // The null factory has a meaning of its own: RegisterRecordClass takes it as a free code,
        // and CreateFrom as a type without a class. The loop covers the guard rows too, so that
        // RecDef can return them.
        for (int i = 0; i < kRecDefCount; ++i)
            t.defs[i] = {kTypes[i].description, kTypes[i].xmlTag, nullptr};
        return t;
    }();
    return table;
}

// Takes the table as a parameter so that start-up and normal use share the same creation rule
// while reaching the table by different ways. The code isn't checked here; the caller must pass
// one from 0 to kRecDefCount - 1.
std::unique_ptr<TDataRec> CreateFrom(const Table& t, int code)
{
    const RecordFactory factory = t.defs[code].factory;
    // A code that is in the table but has no registered class is no error: the record is created
    // as a raw one that knows its code and holds its data undecoded.
    if (factory == nullptr)
        return std::make_unique<TRawDataRec>(code);
    return factory();
}

// The creator handed to CheckVisitors. It has the same result as CreateRecord for a registered
// code, but goes through MutableTable because ReadyTable's initialiser is still running at that
// point.
std::unique_ptr<TDataRec> CreateDuringStartUp(int code) { return CreateFrom(MutableTable(), code); }

// The first use fills the classes from the group table and runs the
// start-up checks; a failure there is raised to every later use as well.
const Table& ReadyTable()
{
    // The language runs this initialiser once and makes other threads wait for it. If it throws,
    // the static counts as uninitialised and the next call runs it again. The factories set by the
    // failed attempt remain in MutableTable, so registering one of those codes again throws in its
    // turn.
    static const Table& table = []() -> const Table& {
        Table& t = MutableTable();
        // Has to come before CheckVisitors, which is given a creator that depends on the
        // factories; with none set, that creator would return raw records for all codes.
        RegisterRecordGroups();
        CheckVisitors(&CreateDuringStartUp);
        // Reads kTypes alone and not the table, so it can be called from inside this initialiser.
        ValidateXmlTags();
        return t;
    }();
    return table;
}

}  // namespace

// Called by the groups' Register functions while ReadyTable initialises. It fills in the factory
// and leaves the texts from kTypes as they are, so a new class needs its row in kTypes first.
void RegisterRecordClass(int code, RecordFactory factory)
{
    // Checked before the code is used as an index. The limits are those of real record types,
    // narrower than the array, which also has a guard row at each end.
    if (code < kMinRecType || code > kMaxRecType)
        throw rtl::Exception("record type code out of range: " + std::to_string(code));
    TDsRecDef& def = MutableTable().defs[code];
    // Two classes with the same code would otherwise replace each other silently, and stored
    // records of that type would be read by whichever registered last.
    if (def.factory != nullptr)
        throw rtl::Exception("record type code registered twice: " + std::to_string(code));
    def.factory = factory;
}

// Looks up the full definition, factory included, which is why it goes through ReadyTable and may
// raise a start-up failure even for a bad code. The reference points into the static table and
// stays valid after the call.
const TDsRecDef& RecDef(int code)
{
    const Table& t = ReadyTable();
    // An unknown code gets the lower guard row, whose texts mark an invalid type, so callers have
    // no null to handle. Code 500, for example, gives the tag "<_>".
    if (code < 0 || code >= kRecDefCount)
        return t.defs[0];
    return t.defs[code];
}

// Reads the constant rows, so it works before registration and can't trigger it. An out-of-range
// code, negative ones included, falls back to row 0 as in RecDef.
std::string XmlTag(int code)
{
    if (code < 0 || code >= kRecDefCount)
        code = 0;
    return kTypes[code].xmlTag;
}

// Follows the same path as XmlTag: no table start-up, and the invalid-type text of row 0 for a
// code outside the array.
std::string RecTypeDescr(int code)
{
    if (code < 0 || code >= kRecDefCount)
        code = 0;
    return kTypes[code].description;
}

// The normal way to get an empty record object for a type code; the caller owns the result and
// then loads its fields.
std::unique_ptr<TDataRec> CreateRecord(int code)
{
    // Unlike the text lookups, this refuses an unknown code, because without a known type there is
    // no class to create. The test comes before ReadyTable, so a bad code throws this error
    // whether or not the table has started.
    if (code < kMinRecType || code > kMaxRecType)
        throw ECorruptedDataStreamRecord("Неправильный тип записи: " + std::to_string(code));
    return CreateFrom(ReadyTable(), code);
}

// Runs once per start-up attempt and stops it with an exception at the first repeated tag. The
// lower guard row takes part, as the loop starts at code 0.
void ValidateXmlTags()
{
    std::set<std::string> seen;
    for (int code = 0; code <= kMaxRecType; ++code) {
        const std::string tag = kTypes[code].xmlTag;
        // insert reports false in second when the value was already present. Tags are compared in
        // lower case, so "PS" beside "ps" would count as a duplicate; the message shows the tag as
        // it is written in the row.
        if (!seen.insert(rtl::text::Lower(tag)).second)
            throw rtl::Exception("duplicate XML tag: " + tag);
    }
}

void TRawDataRec::EmitDataFrom(rtl::TStream& stream)
{
    // With no data the stream isn't touched and data_ keeps its value. Otherwise exactly dataSize_
    // is asked for, so the size must be set before this call.
    if (dataSize_ > 0)
        data_ = ReadRaw(stream, dataSize_);
}

// Raw records share this one operation whatever their code, so a visitor can handle types without
// a class in a single place.
void TRawDataRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRawDataRec(*this); }

}  // namespace data
