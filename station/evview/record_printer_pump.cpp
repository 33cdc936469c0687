// Renderings of the forecourt's records: fuellings and overflows, pump
// starts, stops, errors and counters, payment changes, deliveries, tank and
// level-meter events, tank measurements, the fuel inventory and the tank
// and valve automation.
#include <cmath>

#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/station_state_records.h"
#include "data/events/tank_records.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/record_printer.h"
#include "station/evview/table_printer.h"

namespace station::ev {

namespace {

// Indexed by the pump state code, so the order carries meaning: code 4 reads "Отпуск" and code 20,
// the last, "Отключена". A name inserted in the middle would shift the text of the codes after it,
// so new states belong at the end.
constexpr const char* kPumpStateNames[] = {
    "Не определено",
    "Нет связи",
    "Сброс...",
    "Свободна",
    "Отпуск",
    "Ошибка",
    "Запуск",
    "Снят пистолет",
    "Остановка",
    "Остановлена",
    "Остановлена из-за ошибки",
    "Отпуск завершен",
    "Пауза",
    "Переход в паузу",
    "Перезапуск из паузы",
    "Обнаружен перелив",
    "Перелив",
    "Прием нефтепродукта",
    "Потеря связи",
    "Не активна",
    "Отключена",
};

// Indexed by the point state code. Several texts repeat, such as "Печать чека" at 10 and 12 or
// "Ошибка карты" at 15 and 17, because different codes share a wording; dropping a repeat would
// shift the names that follow. Record 76 prints the number beside the name, which tells such
// states apart.
constexpr const char* kPointStateNames[] = {
    "Не определено",
    "Нет смены",
    "Заблокирована",
    "Нет ККМ",
    "Мертв. остаток",
    "Потеря связи",
    "Нет связи",
    "Сброс...",
    "Свободна",
    "Запуск",
    "Печать чека",
    "Чек не напечатан",
    "Печать чека",
    "Чек не напечатан",
    "Дебет карты",
    "Ошибка карты",
    "Чтение карты",
    "Ошибка карты",
    "Ошибка запуска",
    "Остановка",
    "Отпуск",
    "Пауза",
    "Остановлена",
    "Возврат на карту",
    "Ошибка карты",
    "Останвлена из-за ошибки",
    "ПЕРЕЛИВ!",
    "Прием НП",
    "Ошибка",
    "Пистолет снят",
    "Неправильный пистолет",
    "Отпуск завершен",
    "Дебет карты",
    "Ошибка карты",
    "Не выбрана",
    "Заблокирована/Прием заказа",
    "Возврат без карты",
    "Ошибка карты",
    "Заблокирована",
    "Оплата по карте",
    "Ошибка карты",
    "Дебет карты",
    "Ошибка карты",
    "Оплата по карте",
    "Ошибка карты",
    "Отмена заказа",
    "Ошибка карты",
    "Возврат по карте",
    "Ошибка карты",
    "Отмена заказа",
    "Ошибка карты",
    "Дебет карты",
    "Ошибка карты",
    "Отпуск завершен",
    "Дебет карты",
    "Ошибка карты",
    "Возврат на карту",
    "Ошибка карты",
    "Дебет карты",
    "Ошибка карты",
    "Расчет (скидка)",
    "Расчет по ЛНР (скидка)",
    "Расчет по ЛНР (постоплата, скидка)",
    "Расчет (постоплата, скидка)",
};

// Indexed by the start kind st of record 77. The branches there compare st with the literals 1, 2,
// 3 and 5 (money, volume with a money order, full tank without a limit, full tank with a money
// limit), so this order and those tests have to change together.
constexpr const char* kStartKindNames[] = {
    "по объему",
    "по деньгам",
    "по объему с заказом по деньгам",
    "до полного бака без лимита",
    "до полного бака с лимитом объема",
    "до полного бака с денежным лимитом",
    "без заказа",
    "заказ с БМУ ТРК",
    "коррекция счетчика",
};

// N is deduced from the array, so a longer table needs no other change here. A code outside the
// table is still shown, as its number: with the 21 pump states, 21 gives "#21" and -1 gives "#-1".
template <std::size_t N>
std::string NameOrNumber(const char* const (&table)[N], int n)
{
    if (n >= 0 && static_cast<std::size_t>(n) < N) return table[n];
    return "#" + std::to_string(n);
}

// One bound of 6 guards both tables, so they must keep the same length, and a seventh state needs
// the bound raised as well. The same code reads differently by device: 3 is "Норма" for a tank and
// "Закрыт" for a valve. An unknown 7 becomes "[7]".
std::string DeviceStateText(int state, bool valve)
{
    static constexpr const char* kTank[] = {"Неизвестно", "Нет связи", "Неисправен", "Норма", "90%", "95%"};
    static constexpr const char* kValve[] = {"Неизвестно", "Нет связи", "Неисправен", "Закрыт", "Движется", "Открыт"};
    if (state >= 0 && state < 6) return valve ? kValve[state] : kTank[state];
    return "[" + std::to_string(state) + "]";
}

// Used for tanks and valves alike. Codes 0 to 2 have a name; another value keeps its number in
// brackets, so 5 gives "[5]". The bound 3 repeats the table's length and has to follow it.
std::string AlarmText(int alarm)
{
    static constexpr const char* kAlarm[] = {"Нет", "Включена", "Отключена оператором"};
    if (alarm >= 0 && alarm < 3) return kAlarm[alarm];
    return "[" + std::to_string(alarm) + "]";
}

std::string PumpStateName(int state) { return NameOrNumber(kPumpStateNames, state); }
std::string PointStateName(int state) { return NameOrNumber(kPointStateNames, state); }

}  // namespace

// Renders one record as text through the class's Write methods and tells the caller whether the
// code belongs to this family. The code alone picks the record type that As reads rec as, so a
// case label and its type must match. A known code returns true even when parts of the record are
// absent and their lines are left out; an unknown one returns false before anything is written,
// which leaves the caller free to try another family. Some cases finish with NewLine and others
// leave the last line open, so the end of the text is not uniform.
bool TDsRecordPrinter::PrintPumpFamily(int code, const data::TDataRec& rec)
{
    using namespace data;
    switch (code) {
        case 1:
        case 25: {
            const auto& r = As<TOutputRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteVolume("отпущено", r.quantity);
            if (r.ctc) Write(" (коррекция счетчика)");
            // For a fixed-price discount discountValue is itself the price, so it is printed in
            // place of r.price and no discount text follows. For the other types r.price is
            // printed and the discount is described after it, unless IsZeroDiscount finds nothing
            // to describe.
            if (r.discountType == kDiscountFixedPrice) {
                WriteMoney(" цена", r.discountValue);
            } else {
                WriteMoney(" цена", r.price);
                if (!IsZeroDiscount(r.discountType, r.discountValue)) {
                    Write(" ");
                    Write(DiscountDescription(r.discountType, r.discountValue));
                }
            }
            WriteMoney(" стоим.", r.cost);
            WritePayment(" оплата", r.paymentType, r.api);
            if (!r.cp) Write(" б/ч");
            if (!r.cn.empty()) {
                Write(" (карта №");
                Write(r.cn);
                // The account goes inside the card's brackets when there is no bonus card. With a
                // bonus card it is left for the bonus block below, so that one account number does
                // not appear twice.
                if (r.can > 0 && r.bcn.empty()) WriteFmt(" счет №%d", {r.can});
                Write(")");
            }
            // The section number has a meaning only with an order, so nr above 0 gates the whole
            // group; trlr then chooses between a section of the trailer and one of the tanker.
            if (r.nr > 0) {
                WriteFmt(" наряд №%d", {r.nr});
                Write(r.trlr ? "секция прицепа №" : "секция бензовоза №");
                Write(std::to_string(r.secn));
            }
            NewLine();
            // The bonus block needs both a card number and a scheme other than -1. The cast to a
            // signed 32-bit value lets an all-ones field compare equal to -1 even when it is
            // stored unsigned.
            if (!r.bcn.empty() && static_cast<std::int32_t>(r.bsi) != -1) {
                WriteFmtLine(" бонусная карта: %s", {r.bcn});
                WriteFmtLine(" схема начисл. бонусов: %s", {NumberOrNone(static_cast<std::int32_t>(r.bsi))});
                if (r.can > 0) WriteFmtLine(" счет: %d", {r.can});
            }
            if (!r.lcn.empty()) WriteFmtLine(" карта ЛНР: %s", {r.lcn});
            if (r.lctpid > 0) WriteFmtLine(" код типа карты ЛНР: %d", {r.lctpid});
            if (r.sbctid > 0) WriteFmtLine(" код операции по карте Сбербанка: %d", {r.sbctid});
            // Zero stands for no measured error and prints nothing, while a negative error is
            // shown. The doubled percent sign in the format yields one literal "%".
            if (r.auxValue != 0) WriteFmtLine(" отн.погрешность: %.2f%%", {r.auxValue});
            if (!IsInvalidTemperatureValue(r.temperature)) WriteFmtLine(" температура отпуска: %.2f", {r.temperature});
            // The density counts as absent up to 0.001, a small threshold instead of a comparison
            // of a floating value with zero.
            if (r.density > 0.001) {
                Write(" плотность отпуска: ");
                Write(DensityText(r.density));
                NewLine();
            }
            // ndens decides for both values: nvol is printed on the strength of a present ndens
            // and has no test of its own.
            if (r.ndens > 0.001) {
                Write(" прив.плотность: ");
                Write(rtl::FloatToStr(r.ndens));
                Write(" прив. объем: ");
                Write(rtl::FloatToStr(r.nvol));
                NewLine();
            }
            Write("Класс топлива: ");
            WriteFuelClass(r.fc);
            NewLine();
            // The level meter data stays owned by the record; WriteLevelMeterData gets a plain
            // pointer for the length of the call. The pointer is not tested here, whereas case 78
            // does test it before reading fields itself.
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 2:
        case 3: {
            const auto& r = As<TPumpLinkRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 4:
        case 6: {
            // Both codes are read through the type they share, which holds the order, the payment
            // and the card.
            const auto& r = As<TPumpStartOrRestartRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteVolume("заказ", static_cast<std::int32_t>(r.quantity));
            WritePayment(" оплата", r.paymentType, 0);
            if (!r.cn.empty()) {
                Write(" (карта №");
                Write(r.cn);
                Write(")");
            }
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            // The transfer, bonus card and loyalty card fields are declared for the start record,
            // so rec is read a second time as TPumpStartRec, and only under code 4. Moving these
            // lines out of the test would read a record of code 6 as the wrong type.
            if (code == 4) {
                const auto& s = As<TPumpStartRec>(rec, code);
                // Here -1 means that the dose was not moved from another pump, so a source number
                // of 0 would still be printed.
                if (s.sfp != -1) WriteFmt("Доза переведена с ТРК %d", {s.sfp});
                if (!s.bcn.empty()) WriteFmt("№ Бонусной карты: %s", {s.bcn});
                if (!s.lcn.empty()) WriteFmt("№ Номер карты ЛНР: %s", {s.lcn});
            }
            return true;
        }
        case 5: {
            const auto& r = As<TPumpStopRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteVolume("отпущено", static_cast<std::int32_t>(r.quantity));
            WriteVolume(" остаток", static_cast<std::int32_t>(r.remainder));
            Write(" остановлена ");
            // The cast brings the stored value to a signed byte before the comparison. Values
            // outside 0 to 4 add no reason, and the sentence then ends after "остановлена". The
            // error text is read for reason 2 alone, and its quotes are written only when there is
            // a text to put in them.
            switch (static_cast<std::int8_t>(r.who)) {
                case 0:
                    Write("оператором");
                    break;
                case 1:
                    Write("клиентом");
                    break;
                case 2:
                    Write("ввиду ошибки ТРК");
                    if (!r.errorText.empty()) {
                        Write(" \"");
                        Write(r.errorText);
                        Write("\"");
                    }
                    break;
                case 3:
                    Write("ввиду таймаута запуска");
                    break;
                case 4:
                    Write("ввиду таймаута между импульсами");
                    break;
                default:
                    break;
            }
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 8: {
            const auto& r = As<TPaymentTypeChangeRec>(rec, code);
            // One price serves both sides of the change: the volumes, costs and payment types come
            // in old and new pairs, but prc is printed once, between the volumes and the costs.
            WriteFmtLine("ТРК: %d Рез: %d НП: %s", {r.pn, r.tn, OnProductName(r.pc)});
            WriteVolume("старый объем", r.oqty);
            WriteVolume(" новый объем", r.nqty);
            WriteMoney(" цена", r.prc);
            WriteMoney(" старая стоимость", r.ocst);
            WriteMoney(" новая стоимость", r.ncst);
            NewLine();
            WritePayment(" старый тип оплаты", r.opt, 0);
            NewLine();
            WritePayment(" новый тип оплаты", r.npt, 0);
            NewLine();
            // Both predicates have to agree before the temperature is shown: the value must pass
            // as valid and must not be the one that marks a missing reading. Record 66 applies the
            // same pair to its old and new temperatures.
            if (IsValidTemperatureValue(r.tmpr) && !IsInvalidTemperatureValue(r.tmpr)) {
                WriteTemperature(" температура отпуска", r.tmpr);
                NewLine();
            }
            if (r.odn > 0) {
                WriteDensity(" плотность отпуска", r.odn);
                NewLine();
            }
            if (r.ndens > 0.001) {
                Write(" прив. плотность: ");
                Write(rtl::FloatToStr(r.ndens));
                Write(" прив. объем: ");
                Write(rtl::FloatToStr(r.nvol));
                NewLine();
            }
            Write("Класс топлива: ");
            WriteFuelClass(r.fc);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 9:
        case 10: {
            const auto& r = As<TProductInputOrOutputMarkRec>(rec, code);
            WriteFmtLine("№ операции п/п: %d", {r.ord});
            // Codes 9 and 10 share a record type, but the direction in isinp is printed for code 9
            // alone; text for code 10 goes straight from the operation number to the tank.
            if (code == 9) WriteLine(r.isinp ? "Операция: прием" : "Операция: возврат");
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 11: {
            const auto& r = As<TEndProductInputOrOutputRec>(rec, code);
            WriteFmtLine("№ операции п/п: %d", {r.ord});
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteLine(r.isinp ? "Операция: прием" : "Операция: возврат");
            WriteFmt("поставщик: %s", {OnProviderName(r.prv)});
            WriteFmt(" документ: %s", {r.dn});
            // A document date of 0 or less counts as not given. Without the test the zero of
            // TDateTime would be printed as if it were a real date.
            if (r.dd > 0) WriteFmt(" дата документа: %s", {TDsRecordPrinter::DateText(rtl::TDateTime(r.dd))});
            NewLine();
            WriteVolume(" док.объем", r.dqt);
            NewLine();
            Write(" док.плотн.: ");
            Write(DensityText(r.ddn));
            NewLine();
            // Values of -100 and below stand for a missing temperature. Ordinary frost passes the
            // test: -25 is printed as -25.0.
            if (r.dtm > -100) WriteFmtLine(" док.темпер.: %.1f", {r.dtm});
            WriteFmt(" док.вес: %.2f", {r.dwt});
            // The price line opens with its own NewLine because the weight before it leaves the
            // line open. The NewLine after the block then ends whichever of the two was written
            // last, so a missing price leaves no blank line.
            if (r.dpr > rtl::Currency()) {
                NewLine();
                WriteMoney(" док.цена", r.dpr);
            }
            NewLine();
            WriteVolume("объем", r.qty);
            NewLine();
            WriteTemperature("температура в бензовозе", r.ttt);
            NewLine();
            WriteDensity("плотность в бензовозе", r.dtt);
            NewLine();
            // Compared with zero and not tested for being positive, so an agreed difference in
            // either direction is shown.
            if (r.ams != 0) {
                WriteVolume(" согласованное расхождение", r.ams);
                NewLine();
            }
            // WriteVolume takes millilitres, as its other callers pass them, while bv is held in
            // litres; l2ml converts it, so 5.5 becomes 5500. Passing bv directly would show a
            // volume a thousand times too small.
            WriteVolume("принятый к учету объем", l2ml(r.bv));
            NewLine();
            WriteMass("принятая к учету масса", r.bm);
            NewLine();
            Write("Класс топлива: ");
            WriteFuelClass(r.fc);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 16: {
            const auto& r = As<TProductPriceChangeRec>(rec, code);
            WriteFmt("НП: %s", {OnProductName(r.pc)});
            WriteMoney(" старая цена", r.opr);
            WriteMoney(" новая цена", r.npr);
            NewLine();
            return true;
        }
        case 20: {
            const auto& r = As<TPumpCounterChangeRec>(rec, code);
            WriteFmt("ТРК: %d", {r.pn});
            // The shift is stored in thousandths. The cast comes before the division to keep the
            // fraction: 1500 gives 1.50, where an integer division would give 1.
            WriteFmt(" смещение: %.2f", {static_cast<double>(r.delta) / 1000});
            NewLine();
            return true;
        }
        case 21: {
            const auto& r = As<TUntracedOutputRec>(rec, code);
            WriteFmt("ТРК: %d", {r.pn});
            WriteVolume(" количество", r.qty);
            NewLine();
            return true;
        }
        case 22: {
            const auto& r = As<TPumpConnectionChangeRec>(rec, code);
            WriteFmt("ТРК: %d НП: %s", {r.pn, OnProductName(r.pc)});
            // Tank number 0 means that the pump is connected to no tank, so the text says this
            // instead of showing a tank 0.
            if (r.tn != 0)
                WriteFmt(" резервуар: %d", {r.tn});
            else
                Write(" подключение: нет");
            NewLine();
            return true;
        }
        case 23: {
            const auto& r = As<TTankReserveRemainderChangeRec>(rec, code);
            WriteFmt("резервуар: %d", {r.tn});
            WriteVolume(" новый резервный остаток", r.rrm);
            NewLine();
            return true;
        }
        case 24: {
            const auto& r = As<TPatchOutputRec>(rec, code);
            // The payment type is written once, ahead of the two sides, because the record holds a
            // single one. The old and new lines list their fields in the same order, so that a
            // reader can compare them downwards.
            WritePayment("оплата", r.pt, 0);
            NewLine();
            WriteFmt("старая ТРК: %d", {r.opn});
            WriteFmt(" старый резервуар: %d", {r.otn});
            WriteFmt(" старый НП: %s", {OnProductName(r.opc)});
            WriteVolume(" старое количество", r.oqty);
            WriteMoney(" старая цена", r.oprc);
            NewLine();
            WriteFmt("новая ТРК: %d", {r.npn});
            WriteFmt(" новый резервуар: %d", {r.ntn});
            WriteFmt(" новый НП: %s", {OnProductName(r.npc)});
            WriteVolume(" новое количество", r.nqty);
            WriteMoney(" новая цена", r.nprc);
            NewLine();
            return true;
        }
        case 29: {
            const auto& r = As<TTankDataRec>(rec, code);
            WriteTankProduct(r.tn, r.pc);
            return true;
        }
        case 30:
        case 31:
        case 32: {
            // Same tank line as code 29, but these three records also carry level meter data,
            // which is why they are read as a different type.
            const auto& r = As<TTankWithLmDataRec>(rec, code);
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 40: {
            const auto& r = As<TDeleteProductInputOrOutputRec>(rec, code);
            WriteFmtLine("№ операции п/п: %d", {r.ord});
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteVolume("Количество", r.qty);
            NewLine();
            WriteVolume("Количество по документу", r.docqty);
            NewLine();
            WriteMass("Вес по документу", r.docwgt);
            NewLine();
            WriteVolume("Учетный объем", r.bqty);
            NewLine();
            WriteMass("Учетный вес", r.bmass);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 43: {
            const auto& r = As<TOverflowDeletionRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteVolume("удалено", r.qty);
            // Technical payment types carry no price or sum in the text, so for them the rendering
            // ends with the deleted volume.
            if (!IsTechPaymentType(r.pt)) {
                WriteMoney(" цена", r.prc);
                try {
                    // The cost is worked out with an amount discount of 0, that is, from volume
                    // and price alone. As the argument is evaluated before WriteMoney starts, an
                    // EMathError from mlDozeCost leaves no label behind, and the handler can write
                    // the same label again.
                    WriteMoney(" сумма", mlDozeCost(r.qty, kDiscountAmount, 0, r.prc));
                } catch (const rtl::EMathError&) {
                    // Falls back to plain floating arithmetic when the exact cost can't be
                    // computed: 12345 ml at 50.00 is 12.345 * 50 = 617.25. The deletion is thus
                    // still shown with a sum.
                    WriteMoney(" сумма", ml2l(r.qty) * r.prc.ToDouble());
                }
            }
            return true;
        }
        case 66: {
            const auto& r = As<TTankMeasuringEntryRec>(rec, code);
            WriteFmtLine("Идентификатор записи: %d", {r.mrid});
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteLine(r.bylm ? "Данные вручную не вводились" : "Данные вводились вручную");
            // The old values come first and the new ones after them under the same words without
            // "Старый". The old density is printed without a test, while the new one needs to be
            // above 0.
            WriteNumber("Старый остаток без учета воды", r.orm);
            NewLine();
            WriteDensity("Старая плотность", r.odn);
            NewLine();
            if (IsValidTemperatureValue(r.otm) && !IsInvalidTemperatureValue(r.otm)) {
                WriteTemperature("Старая температура", r.otm);
                NewLine();
            }
            // A negative level means that none was recorded; 0 is a real level and is printed.
            if (r.lvl >= 0) WriteFmtLine("Уровень: %d", {r.lvl});
            WriteNumber("Остаток без учета воды", r.rm);
            NewLine();
            if (r.dn > 0) {
                WriteDensity("Плотность", r.dn);
                NewLine();
            }
            if (IsValidTemperatureValue(r.tmp) && !IsInvalidTemperatureValue(r.tmp)) {
                WriteTemperature("Температура", r.tmp);
                NewLine();
            }
            // The water level decides for the water volume too: with a negative wl neither is
            // shown. waterVolume is in litres, so it is converted for WriteVolume.
            if (r.wl >= 0) {
                WriteFmtLine("Уровнь воды: %d", {r.wl});
                WriteVolume("Объем воды", l2ml(r.waterVolume));
                NewLine();
            }
            WriteLevelMeterData(r.lmData.get());
            return true;
        }
        case 73: {
            const auto& r = As<TPumpErrorRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteFmt("Ошибка: \"%s\"", {r.errorText});
            return true;
        }
        case 74: {
            const auto& r = As<TPumpCountersRec>(rec, code);
            // A request type other than these two adds no heading, and the table follows directly.
            if (r.reqType == TPumpCountersRec::kAuto) {
                WriteLine("Счетчики считаны автоматически");
                NewLine();
            } else if (r.reqType == TPumpCountersRec::kManual) {
                WriteLine("Счетчики считаны по запросу оператора");
                NewLine();
            }
            // Columns come as triples of title, alignment and format. The loop below must add
            // exactly five values a row in this order, including an empty cell where there is
            // nothing to show, or later values would land under the wrong title.
            TTablePrinter table("",
                                {std::string("№"), TTablePrinter::kCentre, TTablePrinter::kInteger,
                                 std::string("счетчик"), TTablePrinter::kRight, TTablePrinter::kThousandths,
                                 std::string("счетч.ТРК"), TTablePrinter::kRight, TTablePrinter::kThousandths,
                                 std::string("корр.счет"), TTablePrinter::kRight, TTablePrinter::kThousandths,
                                 std::string("расхождение"), TTablePrinter::kRight, TTablePrinter::kThousandths},
                                Indent());
            for (const auto& e : r.entries) {
                // Empty entries are skipped before AddRow, so that they leave no blank row.
                if (!e) continue;
                table.AddRow();
                table.AddValue(static_cast<std::int64_t>(e->pn));
                table.AddValue(Int64ThousandthsToFloat(e->ctr));
                // A negative hwc means that the pump's own counter was not read, which gives an
                // empty cell; a reading of 0 is shown as a number.
                table.AddValue(e->hwc < 0 ? TCellValue() : TCellValue(Int64ThousandthsToFloat(e->hwc)));
                table.AddValue(e->ccr == 0 ? TCellValue() : TCellValue(Int64ThousandthsToFloat(e->ccr)));
                // The zero put in for an unread counter merely keeps the sum defined, because the
                // difference cell stays empty in that case.
                const double hw = e->hwc < 0 ? 0 : Int64ThousandthsToFloat(e->hwc);
                // The pump's counter plus the correction should equal the kept counter. With hwc
                // 1000000, ccr 500 and ctr 1000400 this is 1000.000 + 0.500 - 1000.400 = 0.100;
                // with ctr 1000500 it is zero and the cell stays empty.
                const double difference = hw + Int64ThousandthsToFloat(e->ccr) - Int64ThousandthsToFloat(e->ctr);
                // The counters are whole thousandths, so a difference below 0.001 is rounding
                // noise of the doubles and is hidden.
                table.AddValue(e->hwc < 0 || std::fabs(difference) < 0.001 ? TCellValue() : TCellValue(difference));
            }
            PrintTable(table);
            return true;
        }
        case 76: {
            const auto& r = As<TPumpCancelRequestRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            NewLine();
            WriteVolume("Доза", r.cd);
            NewLine();
            // The number stands beside the name, so a state beyond the table remains readable: 30
            // prints as "30 (#30)".
            WriteFmtLine("Статус ТРК: %d (%s)", {static_cast<int>(r.ps), PumpStateName(r.ps)});
            WriteFmt("Состояние:  %d (%s)", {static_cast<int>(r.pvs), PointStateName(r.pvs)});
            return true;
        }
        case 77: {
            const auto& r = As<TStartPumpJobRec>(rec, code);
            WritePumpTankProduct(r.pumpNo, r.tankNo, r.productCode);
            if (r.price != rtl::Currency()) {
                NewLine();
                WriteMoney("Цена", r.price);
            }
            NewLine();
            Write("Тип запуска: ");
            // Kinds beyond the table have no name.
            if (r.st < std::size(kStartKindNames)) Write(kStartKindNames[r.st]);
            NewLine();
            // Kind 3 fills the tank without a limit, so it has no limit line at all.
            if (r.st != 3) {
                const auto volume = static_cast<std::int32_t>(r.quantity);
                // Kinds 1 and 5 are bounded by money: the sum leads and the volume follows in
                // brackets. For the others the volume leads, and the bracketed sum is called the
                // order for kind 2 and the cost otherwise. The opening bracket is part of the
                // second label; the Write after the branches closes it for both.
                if (r.st == 1 || r.st == 5) {
                    WriteMoney("Лимит", r.sum);
                    WriteVolume(" (объем", volume);
                } else {
                    WriteVolume("Лимит", volume);
                    WriteMoney(r.st == 2 ? " (заказ" : " (стоимость", r.sum);
                }
                Write(")");
                NewLine();
            }
            WritePayment("Тип оплаты", r.paymentType, 0);
            // The receipt line concerns kinds 0 to 2, the starts with an order by volume or money.
            // A ct other than 1 or 2 writes no receipt text.
            if (r.st < 3) {
                NewLine();
                if (r.ct == 1)
                    Write("Чек: предварительный");
                else if (r.ct == 2)
                    Write("Чек: по факту");
            }
            return true;
        }
        case 78: {
            const auto& r = As<TLmMeasurementRec>(rec, code);
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            WriteLevelMeterData(r.lmData.get());
            // Without level meter data the current level and volume count as 0, which avoids
            // reading through an empty pointer; the changes below are then the previous values
            // with a minus sign.
            const std::int64_t level = r.lmData ? static_cast<std::int64_t>(r.lmData->level) : 0;
            const std::int64_t volume = r.lmData ? static_cast<std::int64_t>(r.lmData->volume) : 0;
            // A previous level of 0 or less means there is nothing to compare with. From 1200 to
            // 1150 the change is printed as -50.
            if (r.plml > 0) WriteFmtLine("Предыдущий уровень: %d, изменение: %d", {r.plml, level - r.plml});
            // The difference is taken in the stored unit and converted afterwards. The previous
            // volume is rounded to a whole number, but the change keeps up to two decimals, so
            // that a small movement does not vanish.
            if (r.plmv > 0)
                WriteFmtLine("Предыдущий объем: %d, изменение: %s",
                             {core::utils::roundaInt(bml2l(r.plmv)), rtl::FormatFloat("0.##", bml2l(volume - r.plmv))});
            return true;
        }
        case 80: {
            const auto& r = As<TFuelInventoryRec>(rec, code);
            Write("Тип инвентаризации: ");
            WriteLine(r.InventoryType != 0 ? "ручная" : "полуавтоматическая");
            Write("Дата/время предыдущей инвентаризации: ");
            // The whole part of a TDateTime counts days, so the test asks whether a date is set:
            // 0.75 holds just a time of day and is reported as no previous inventory.
            if (std::trunc(r.PrevInventoryDateTime.Value()) != 0)
                WriteLine(TDsRecordPrinter::DateTimeText(r.PrevInventoryDateTime));
            else
                WriteLine("Не проводилась");
            // Six columns, filled in this order by the loop below. Volumes go in as integers for
            // the millilitre format and weights as doubles for two decimals, which is what the
            // casts there settle.
            TTablePrinter table(
                "книжные остатки",
                {std::string("№ Рез"), TTablePrinter::kCentre, TTablePrinter::kInteger, std::string("НП"),
                 TTablePrinter::kCentre, TTablePrinter::kText, std::string("Старый объем"), TTablePrinter::kRight,
                 TTablePrinter::kMillilitres, std::string("Старый вес"), TTablePrinter::kRight, TTablePrinter::kNumber2,
                 std::string("Новый объем"), TTablePrinter::kRight, TTablePrinter::kMillilitres,
                 std::string("Новый вес"), TTablePrinter::kRight, TTablePrinter::kNumber2},
                Indent());
            for (const auto& t : r.tanks) {
                if (!t) continue;
                table.AddRow();
                table.AddValue(static_cast<std::int64_t>(t->tankNo));
                table.AddValue(OnProductName(t->productCode));
                table.AddValue(static_cast<std::int64_t>(t->OldBookRemainderVolume));
                table.AddValue(static_cast<double>(t->OldBookRemainderWeight));
                table.AddValue(static_cast<std::int64_t>(t->NewBookRemainderVolume));
                table.AddValue(static_cast<double>(t->NewBookRemainderWeight));
            }
            PrintTable(table);
            return true;
        }
        case 107: {
            const auto& r = As<TTankFuelClassChangeRec>(rec, code);
            WriteTankProduct(r.tn, r.pc);
            NewLine();
            Write("Старый класс топлива: ");
            WriteFuelClass(r.ofc);
            NewLine();
            Write("Новый класс топлива: ");
            WriteFuelClass(r.nfc);
            return true;
        }
        case 109: {
            const auto& r = As<TTankStateChangedRec>(rec, code);
            WriteFmtLine("№ Резервуара: %d", {r.tn});
            // The flag picks the tank's names for the state; case 110 passes true to get the
            // valve's names for the same range of codes.
            WriteFmtLine("Состояние: %s", {DeviceStateText(r.ts, false)});
            WriteFmtLine("Сигнализация: %s", {AlarmText(r.ws)});
            return true;
        }
        case 110: {
            const auto& r = As<TValveStateChangedRec>(rec, code);
            WriteFmtLine("№ Клапана/Задвижки: %d", {r.vn});
            WriteFmtLine("Состояние: %s", {DeviceStateText(r.vs, true)});
            WriteFmtLine("Сигнализация: %s", {AlarmText(r.ws)});
            return true;
        }
        default:
            return false;
    }
}

}  // namespace station::ev
