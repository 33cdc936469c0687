/*
 * Prepares zeroed, versioned records for drivers and puts order refusal codes into words. Each
 * preparing function clears the whole record first and fills the header afterwards, because the
 * clearing would wipe a size or version set earlier. The functions keep no state between calls,
 * and the record's memory stays the caller's. The refusal texts sit in a constant table that is
 * built on first use.
 */
#include "devices/terminals/shared/order_records.h"

#include <cstring>
#include <map>

namespace terminals {

void InitOrderStateRecord(NrOrderState& record)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_ORDER_STATE_VERSION;
}

void InitCardTransactionParams(NrCardTranParams& record)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_CARD_TRAN_PARAMS_VERSION;
}

void InitCardParams(NrOrderCard& record)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_ORDER_CARD_VERSION;
}

void InitOrderParams(NrOrder& record, NrOrderType* type)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_ORDER_VERSION;
    // Without a type record the order's type pointer keeps the null left by the clearing above.
    if (type == nullptr) return;
    std::memset(type, 0, sizeof *type);
    type->header.size = sizeof *type;
    type->header.level = NR_ORDER_TYPE_VERSION;
    // Only the address is stored, so the type record must live as long as the order is used.
    record.type = type;
}

std::string RejectOrderReasonNameRu(std::int32_t code, bool withCode)
{
    static const std::map<std::int32_t, const char*> texts = {
        {0, "Заказ принят"},
        {1, "Заказ отклонен"},
        {2, "На АЗС не открыта смена"},
        {3, "Количество или сумма слишком мало"},
        {4, "Количество или сумма слишком велика"},
        {16, "Данная карта не обслуживается"},
        {17, "Данный тип карт не обслуживается"},
        {18, "Карта украдена"},
        {19, "Карта в стоп-листе"},
        {20, "Карта используется в другой операции"},
        {21, "Не закончился таймаут обслуживания карты"},
        {22, "Исчерпано допустимое количество операций по карте"},
        {32, "ТРК недоступна"},
        {33, "Нет связи с ТРК или ТРК неисправна"},
        {34, "ТРК занята"},
        {35, "ТРК с таким номером не найдена"},
        {36, "На данной ТРК такой вид топлива отсутствует"},
        {37, "ТРК отключена в настройках АЗС"},
        {38, "Не удалось захватить ТРК"},
        {39, "Ошибка запуска ТРК"},
        {48, "Данный вид топлива недоступен"},
        {49, "Данный вид топлива отсутствует"},
        {50, "Идет прием данного вида топлива"},
        {51, "Возможно превышение мертвого остатка"},
        {52, "Возможно превышение резервного остатка"},
        {53, "Цена заказа не соответствует цене на АЗС"},
        {54, "ККТ не работает"},
    };
    auto it = texts.find(code);
    // An unknown code is answered before withCode is looked at, so 5 gives "Отказ #5" either way.
    // For a known code the flag matters: 34 gives "34 (ТРК занята)" with it and "ТРК занята"
    // without.
    if (it == texts.end()) return "Отказ #" + std::to_string(code);
    if (withCode) return std::to_string(code) + " (" + it->second + ")";
    return it->second;
}

}  // namespace terminals
