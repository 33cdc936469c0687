// Renderings of the shop's records and of the station's directories: ware
// sales and returns, ware documents (begin, item and end records, also for
// documents from outside and for ware sets), remainder corrections, price
// changes, barcodes, kits, document reversals and the received changes of
// wares, groups, units, properties, providers, contractors, manufacturers,
// countries and alternative groups.
#include <cmath>

#include "core/base/money/utils_money.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "station/evview/record_printer.h"

namespace station::ev {

namespace {

// Indexed by idocKind of a document's begin record, so the position of each string is its meaning:
// 4 gives "Приход с другого объекта", 5 the transfer the other way. Case 45 checks the kind
// against the literal 12, so adding or removing a string here means changing that bound as well.
constexpr const char* kWareOperationKindNames[] = {
    "Неизвестная операция",
    "Инвентаризация",
    "Oприходование",
    "Списание",
    "Приход с другого объекта",
    "Перемещение на другой объект",
    "Заявка",
    "Безналичный расход",
    "Приготовление блюда",
    "Производство промо набора",
    "Расформирование промо набора",
    "Инвентаризация",
};

// Indexed by the it field of a deleted-item record: 0 is "Счет", 7 is "Товар" and 22 is the last
// entry. A new kind belongs at the end, since one inserted in the middle would relabel those after
// it. The bound in case 59 follows the array's size by itself.
constexpr const char* kConfigItemKindNames[] = {
    "Счет",
    "Клиент",
    "Оператор",
    "Поставщик",
    "Талон",
    "Базовая единица измерения",
    "Товарная группа",
    "Товар",
    "Водитель бензовоза",
    "Бензовоз",
    "Запись о выдаче талонов",
    "Наименование оплаты по карте",
    "Свойство товара",
    "Временный лимит счета",
    "Отложенное пополнение карты",
    "Категория бонусной карты",
    "Отложенное изменение бонусов",
    "Контрагенты",
    "Производители",
    "Код алкогольной продукции",
    "Код дисконтной карты",
    "Топливная база",
    "Альтернативная группа",
};

// Shows a document id as 16 hexadecimal digits, the full width of 64 bits, so 255 becomes fourteen
// zeros and FF. The cast to unsigned keeps the bit pattern: a negative id appears in two's
// complement, -1 as sixteen F digits, with no minus sign.
std::string DocId(std::int64_t id) { return rtl::IntToHex(static_cast<std::uint64_t>(id), 16); }

// Up to three decimals with trailing zeros dropped: 3 stays "3" and 2.5 keeps one decimal. Cases
// that use %0.3f for a quantity show all three decimals instead.
std::string Qty(double x) { return rtl::FormatFloat("0.###", x); }

// A float price in general form followed by the currency symbol.
std::string PriceWithSymbol(double price)
{
    // The symbol is taken from the default format settings at each call and joined without a
    // space, so the text follows the settings in force when the record is printed.
    return rtl::FloatToStr(price) + rtl::DefaultFormatSettings().currencyString;
}

// Turns a three-state group setting into text, where 0 defers to the parent group. Case 58 uses it
// after two labels, payment and marking; both nouns are feminine, which the word endings here rely
// on.
std::string SettingText(int setting)
{
    switch (setting) {
        case 0:
            return "как у родительской группы";
        case 1:
            return "запрещена";
        case 2:
            return "разрешена";
        // A value outside 0 to 2 gives an empty text, so the caller's label stands alone and no
        // state is claimed.
        default:
            return {};
    }
}

// Prices that differ only past the eighth decimal count as equal; prices
// too large for that comparison compare as they are.
bool SamePrice(double a, double b)
{
    // Written as a negation so that NaN, for which both comparisons are false, also takes this
    // branch and then compares unequal. Below the limit the scaled price stays under 1e17, well
    // inside a signed 64-bit integer, which ends near 9.2e18.
    if (!(std::fabs(a) < 1e9 && std::fabs(b) < 1e9)) return a == b;
    // 45.1 and 45.1000000001 both round to 4510000000 and count as equal; 45.1 and 45.10000001
    // give 4510000000 and 4510000001 and differ. A plain == would also separate prices that differ
    // just by binary rounding.
    return core::utils::roundaInt64(a * 1e8) == core::utils::roundaInt64(b * 1e8);
}

}  // namespace

// Writes the text of a record whose code has a case here and returns true; for another code it
// writes nothing and returns false, so the caller can tell an unhandled record from a printed one.
// The code alone decides which record type is read, so a case label must stay paired with the type
// given to As. Text goes out as the statements run, which makes their order the layout of the
// output.
bool TDsRecordPrinter::PrintShopFamily(int code, const data::TDataRec& rec)
{
    using namespace data;
    switch (code) {
        case 12:
        case 13: {
            // Sales and returns are both read through this common type; the fields that belong to
            // sales alone are read further down through TWareSellRec.
            const auto& r = As<TWareRec>(rec, code);
            const bool isReturn = code == 13;
            WriteWare(r.wc);
            NewLine();
            WriteFmt(" количество: %0.3f", {static_cast<double>(r.qty)});
            WriteFmt(isReturn ? " цена возврата: %s" : " цена продажи: %s", {PriceWithSymbol(r.prc)});
            WriteFmt(" себестоимость: %s", {PriceWithSymbol(r.sprc)});
            // The line's section: the record's last integer, left out of its
            // XML but shown here when one was given.
            if (r.reserved > 0)
                WriteFmt(" секция: %d", {r.reserved});
            // The catalogue price appears just when it differs from the price charged: 45.1
            // against 45.1 adds no line, 45.1 against 50 does.
            if (!SamePrice(r.prc, r.op)) {
                NewLine();
                WriteFmt("цена по каталогу: %s", {PriceWithSymbol(r.op)});
            }
            NewLine();
            // Kept signed because it is printed with %d below; the payment helpers take the same
            // bits as unsigned, hence the casts there.
            const std::int32_t flags = r.GetPaymentSubType();
            WriteFmt("оплата: %s", {OnPaymentName(r.pid)});
            WriteFmt("; код оплаты: %d", {r.pid});
            // The subtype means something just for flagged smart card payments. For other payments
            // the name and code already written are the whole payment line.
            if (IsFlaggedSmartCardPayment(r.pid, static_cast<std::uint32_t>(flags)))
                WriteFmt(" подтип оплаты: %s; код подтипа оплаты: %d",
                         {BankCardPaymentDescr(r.pid, static_cast<std::uint32_t>(flags)), flags});
            NewLine();
            if (!r.more.empty()) {
                WriteLine("доп. информация:");
                WriteLine(r.more);
            }
            // oqk tells whether oq holds a known quantity. Without the test an unknown quantity
            // would be printed as a number and look like a real stock figure.
            if (r.oqk)
                WriteFmt("Старое количество: %0.3f", {r.oq});
            else
                Write("Старое количество неизвестно");
            NewLine();
            // -1 marks a line outside a kit, so a code of 0 still counts as a kit. The kit is
            // itself a ware, which is why its name comes from the ware lookup.
            if (r.bc != -1) {
                Write(isReturn ? "Возвращен" : "Продан");
                WriteFmtLine(" в составе комплекта: %s (код %d)", {OnWareName(r.bc), r.bc});
            }
            // The record may be read as TWareSellRec for code 12 alone; a return is finished at
            // this point.
            if (code == 12) {
                const auto& s = As<TWareSellRec>(rec, code);
                // Both parts are required: a card number whose scheme is -1 prints neither of the
                // two bonus lines.
                if (!s.bcn.empty() && s.bsi != -1) {
                    WriteFmtLine("Бонусная карта: %s", {s.bcn});
                    WriteFmtLine("Схема начисл. бонусов: %s", {NumberOrNone(s.bsi)});
                }
                if (!s.lcn.empty()) WriteFmtLine("Карта ЛНР: %s", {s.lcn});
                if (s.lctpid > 0) WriteFmtLine("Код типа карты ЛНР: %d", {s.lctpid});
            }
            return true;
        }
        case 45: {
            const auto& r = As<TBeginWareInOutRec>(rec, code);
            if (r.ischg) WriteLine("КОРРЕКЦИЯ ДОКУМЕНТА");
            Write("Операция: ");
            // The range test guards the table index. A kind outside 0 to 11 leaves the label
            // without a name, and the rest of the document is still printed.
            if (r.idocKind >= 0 && r.idocKind < 12) Write(kWareOperationKindNames[r.idocKind]);
            // For kinds 4 and 5 osc is the code of the other trade object, the sender for 4 and
            // the receiver for 5. The field of the same name is a provider in case 52 and an
            // operation selector in case 115.
            if (r.idocKind == 4)
                Write(" от " + OnTradeObjectName(r.osc));
            else if (r.idocKind == 5)
                Write(" на " + OnTradeObjectName(r.osc));
            NewLine();
            WriteLine("№ документа: " + r.doc);
            WriteFmt("Идентификатор документа: %s", {DocId(r.did)});
            // An incoming document can refer to the document it came from; an id of 0 stands for
            // no such reference.
            if (r.isinc && r.sdid != 0) {
                NewLine();
                WriteFmt("Идентификатор исходного документа: %s", {DocId(r.sdid)});
            }
            // Kinds 1 to 3, stocktaking, receipt and write-off, show a reason. The line break
            // comes before each optional part, not after it, so the text has no empty last line
            // whichever parts are present.
            if (r.idocKind >= 1 && r.idocKind <= 3) {
                NewLine();
                Write("Основание: " + r.reason);
            }
            return true;
        }
        case 47:
        case 54:
        case 117: {
            const auto& r = As<TAbstractWareInOutRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            WriteLine("Старый остаток: " + Qty(r.orm));
            // The || binds tighter than the ?:, so the whole test picks the word: code 117 reads
            // as received whatever isinc holds, while 47 and 54 follow isinc.
            Write(code == 117 || r.isinc ? "Принято: " : "Перемещено: ");
            Write(Qty(r.qty));
            return true;
        }
        case 48: {
            const auto& r = As<TWareRemainderCorrectionRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            // Both figures are complete remainders: a correction from 10 to 7.5 shows those two
            // numbers, not the difference of 2.5.
            WriteLine("Старый остаток: " + Qty(r.orm));
            Write("Новый остаток: " + Qty(r.nrm));
            return true;
        }
        case 49: {
            const auto& r = As<TWarePriceChangeRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            WriteMoney("Старая цена", r.oprc);
            NewLine();
            WriteMoney("Новая цена", r.nprc);
            NewLine();
            Write("Остаток: " + Qty(r.qty));
            return true;
        }
        case 50: {
            const auto& r = As<TEndWareSellOrRetRec>(rec, code);
            Write("Операция: ");
            WriteLine(r.isret ? "возврат" : "продажа");
            WriteMoney("Сумма", r.cst);
            NewLine();
            // A negative value means there is no card operation code, while 0 is a code and is
            // printed.
            if (r.sbctid >= 0) WriteFmt("Код операции по карте Сбербанка: %d", {r.sbctid});
            return true;
        }
        case 51: {
            const auto& r = As<TNewBarCodeRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            WriteLine("Штрих-код: " + r.bc);
            Write("Коэффициент: " + Qty(r.qty));
            return true;
        }
        case 52: {
            const auto& r = As<TBeginExternalWareInOutRec>(rec, code);
            if (r.ischg) WriteLine("КОРРЕКЦИЯ ИСХОДНОГО ДОКУМЕНТА");
            Write(r.isinc ? "Прием товара от " : "Перемещение товара ");
            // The counterparty of an outside document is a provider, so osc goes through the
            // provider lookup here and not the trade object lookup of case 45.
            WriteLine(OnProviderName(r.osc));
            WriteLine("№ документа: " + r.doc);
            WriteFmt("Идентификатор документа: %s", {DocId(r.did)});
            WriteYesNo("Округлять НДС для единицы товара", r.ndsround);
            return true;
        }
        case 55:
        case 82:
        case 83: {
            // Code 55 keeps its document id in a different record type from 82 and 83. Taking the
            // id out first lets the three share one line of output.
            std::int64_t id = 0;
            if (code == 55)
                id = As<TDeleteWareInOutRec>(rec, code).did;
            else
                id = As<TWarePriceDocRec>(rec, code).did;
            WriteFmt("Идентификатор документа: %s", {DocId(id)});
            return true;
        }
        case 81: {
            const auto& r = As<TBeginWarePriceChangeRec>(rec, code);
            Write("Дата изменения цен: " + TDsRecordPrinter::DateTimeText(r.dt));
            WriteFmt("Идентификатор документа: %s", {DocId(r.did)});
            return true;
        }
        case 56: {
            // Group, unit, manufacturer and country are printed as bare codes, without a name
            // lookup, so the text shows the values as received.
            const auto& r = As<TWareChangeRec>(rec, code);
            WriteYesNo("Добавлен", r.add);
            NewLine();
            WriteFmtLine("Код: %d", {r.wc});
            WriteFmtLine("Наименование: %s", {r.wn});
            WriteFmtLine("Код группы: %d", {r.gc});
            WriteFmtLine("Код единицы измерения: %d", {r.uc});
            WriteYesNo("Услуга", r.srv);
            NewLine();
            WriteFmt("НДС: %s  НП: %s", {rtl::FormatFloat("0.##", r.nds), rtl::FormatFloat("0.##", r.np)});
            WriteFmtLine("Код группы аналогов: %d", {r.agc});
            WriteFmtLine("Код производителя: %d", {r.mc});
            WriteYesNo("Алкоголь", r.ialc);
            NewLine();
            WriteFmtLine("Код по классификатору алкогольной продукции: %d", {r.awtc});
            WriteFmtLine("Объем АП: %s", {rtl::FormatFloat("0.###", r.av)});
            WriteFmtLine("Импортер АП: %d", {r.ai});
            WriteFmtLine("Код страны происхождения: %d", {r.oi});
            WriteLabelInt("Тип товара", r.isd);
            NewLine();
            WriteFmtLine("Норма списания: %s", {rtl::FormatFloat("0.##", r.won)});
            WriteYesNo("Запрещен к приему", r.fi);
            NewLine();
            return true;
        }
        case 57: {
            const auto& r = As<TWareUnitChangeRec>(rec, code);
            WriteYesNo("Добавлена", r.add);
            NewLine();
            WriteFmtLine("Код: %d", {r.uc});
            WriteLine("Наименование: " + r.un);
            Write("Описание: " + r.ud);
            return true;
        }
        case 58: {
            const auto& r = As<TWareGroupChangeRec>(rec, code);
            WriteYesNo("Добавлена", r.add);
            NewLine();
            WriteFmtLine("Код группы: %d", {r.gc});
            WriteFmtLine("Код родительской группы: %d", {r.pgc});
            WriteLine("Наименование группы: " + r.gn);
            Write("Оплата по смарт-картам: " + SettingText(r.ascp));
            Write("Маркировка товаров: " + SettingText(r.reservedByte));
            return true;
        }
        case 59: {
            const auto& r = As<TDeleteItemRec>(rec, code);
            Write("Тип: ");
            // Both bounds are needed because the kind is signed, and the cast keeps the comparison
            // signed too. An unlisted kind still shows its number: 23 gives "<Неизвестный тип
            // 23>".
            if (r.it >= 0 && r.it < static_cast<int>(std::size(kConfigItemKindNames)))
                Write(kConfigItemKindNames[r.it]);
            else
                WriteFmt("<Неизвестный тип %d>", {r.it});
            NewLine();
            WriteFmt("Код: %d", {r.ic});
            return true;
        }
        case 60: {
            // The fuel, ware and importer flags are independent of each other, so each gets its
            // own yes/no line and one provider can have several set.
            const auto& r = As<TProviderChangeRec>(rec, code);
            WriteYesNo("Добавлен", r.add);
            NewLine();
            WriteFmtLine("Код: %d", {r.pcd});
            WriteFmtLine("Наименование: %s", {r.pnm});
            WriteYesNo("Поставщик ГСМ", r.isfp);
            NewLine();
            WriteYesNo("Поставщик товаров", r.iswp);
            NewLine();
            WriteYesNo("Импортер", r.isi);
            NewLine();
            WriteFmtLine("ID контрагента: %d", {r.cid});
            return true;
        }
        case 63: {
            const auto& r = As<TBarcodeDeletedRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            WriteLine("ШтрихКод: " + r.bc);
            return true;
        }
        case 68: {
            const auto& r = As<TWarePropDictChangeRec>(rec, code);
            WriteYesNo("Добавлено", r.add);
            NewLine();
            WriteFmtLine("Код: %d", {r.propc});
            WriteLine("Наименование: " + r.propn);
            return true;
        }
        case 69: {
            const auto& r = As<TNewWarePropRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            // There is no lookup of property names: the property shows its
            // code, never the name of a ware that happens to share it.
            WriteLine("Свойство: " + std::to_string(r.pc));
            WriteLine("Значение: " + r.value);
            return true;
        }
        case 70: {
            const auto& r = As<TWarePropDeletedRec>(rec, code);
            WriteWare(r.wc);
            NewLine();
            WriteFmt("Код Свойства: %d ", {r.pc});
            return true;
        }
        case 97: {
            // A set flag means the kit is being returned, a clear one that it is being produced.
            // Case 98 reads its flag the same way; the two must agree, or the opening and closing
            // texts of one operation would contradict each other.
            const auto& r = As<TWareProductionBegRec>(rec, code);
            WriteLine(r.flag ? "Возврат комплекта" : "Производство комплекта");
            WriteWare(r.wbc);
            NewLine();
            WriteFmtLine("Количество: %.3f", {r.amn});
            Write(r.flag ? "Возврат компонетов комплекта" : "Продажа компонетов комплекта");
            return true;
        }
        case 98: {
            const auto& r = As<TWareProductionEndRec>(rec, code);
            WriteLine(r.flag ? "Завершение возврата комплекта" : "Завершение производства комплекта");
            WriteWare(r.wbc);
            NewLine();
            return true;
        }
        case 99: {
            // Two ware codes are involved: wc is the component and bc the kit that receives it.
            // Case 100 uses the same pair for a removal, so swapping them would reverse the
            // meaning of the sentence.
            const auto& r = As<TNewBundlingItemRec>(rec, code);
            Write("Добавление товара: ");
            WriteWare(r.wc);
            Write(" в комплект: ");
            WriteWare(r.bc);
            NewLine();
            WriteFmt("Количесво: %.3f", {r.qty});
            return true;
        }
        case 100: {
            const auto& r = As<TDeleteBundlingItemRec>(rec, code);
            Write("Удаленеи товара: ");
            WriteWare(r.wc);
            Write(" из комплекта ");
            WriteWare(r.bc);
            NewLine();
            return true;
        }
        case 102: {
            const auto& r = As<TWareCheckPositionCancelRec>(rec, code);
            Write("Код товара: ");
            WriteWare(r.wc);
            NewLine();
            WriteFmtLine("Количество: %.3f", {static_cast<double>(r.qty)});
            WriteMoney("Розничная цена", r.prc);
            NewLine();
            WriteFmtLine("Цена по себестоимости: %f", {r.sprc});
            // The total is worked out here from the retail price and the quantity, not from the
            // cost price above: 2 units at 50 give 100.
            WriteMoney("Стоимость отмененных позиций", r.prc * r.qty);
            return true;
        }
        case 111: {
            const auto& r = As<TManufacturerChangeRec>(rec, code);
            WriteYesNo("Добавлен производитель", r.ia);
            NewLine();
            WriteFmtLine("Код: %d", {r.cid});
            return true;
        }
        case 112: {
            const auto& r = As<TContractorChangedRec>(rec, code);
            WriteYesNo("Добавлен контрагент", r.ia);
            NewLine();
            WriteFmtLine("Код: %d", {r.id});
            WriteFmtLine("Наименование: %s", {r.n});
            WriteFmtLine("Полное наименование: %s", {r.fn});
            WriteFmtLine("Банковский счет: %s", {r.ba});
            WriteFmtLine("Банк: %s", {r.b});
            WriteFmtLine("Корреспондентский счет: %s", {r.ca});
            WriteFmtLine("Корреспондентский банк: %s", {r.cb});
            WriteFmtLine("ИНН: %s", {r.inn});
            WriteFmtLine("КПП: %s", {r.kpp});
            WriteFmtLine("ОКПО: %s", {r.okpo});
            WriteFmtLine("ОКОНХ: %s", {r.okonh});
            WriteFmtLine("Адрес: %s", {r.ass});
            WriteFmtLine("Телефоны: %s", {r.pns});
            WriteFmtLine("Дополнительная информация: %s", {r.ns});
            return true;
        }
        case 113: {
            const auto& r = As<TWareOriginsChangeRec>(rec, code);
            // The id is converted to a string because the three placeholders of the format are all
            // %s.
            WriteFmtLine("Изменение страны происхождения %s %s %s", {std::to_string(r.id), r.n, r.fn});
            return true;
        }
        case 114: {
            const auto& r = As<TDocReverseRec>(rec, code);
            // The flag separates a reversal from the withdrawal of one; the document id and the
            // operation date follow in either case.
            Write(r.rev ? "Сторнирование документа " : "Отмена сторнирования документа ");
            Write(DocId(r.id));
            WriteLine(". Дата операции " + TDsRecordPrinter::DateText(r.rd) + " ");
            return true;
        }
        case 115: {
            const auto& r = As<TBeginAssembleWareSetInOutRec>(rec, code);
            if (r.ischg) WriteLine("КОРРЕКЦИЯ ИСХОДНОГО ДОКУМЕНТА");
            static constexpr const char* kKinds[] = {"Создание документа приготовления блюда",
                                                     "Создание документа Производства промо набора",
                                                     "Создание документа расформирования промо набора"};
            // osc selects the operation here: 0 for preparing a dish, 1 for assembling a promo
            // set, 2 for taking one apart. Another value drops the heading, but the document
            // number and id still follow.
            if (r.osc >= 0 && r.osc <= 2) WriteLine(kKinds[r.osc]);
            WriteLine("№ документа: " + r.doc);
            WriteFmt("Идентификатор документа: %s", {DocId(r.did)});
            return true;
        }
        case 120: {
            const auto& r = As<TAltWareGroupChangeRec>(rec, code);
            // No flag is read that would separate an addition from a change, so one heading covers
            // both.
            WriteLine("Добавлена/изменена альтернативная группа");
            WriteFmtLine("Код: %d", {r.gc});
            WriteFmtLine("Наименование: %s", {r.gn});
            return true;
        }
        default:
            return false;
    }
}

}  // namespace station::ev
