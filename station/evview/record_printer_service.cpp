// Renderings of the cash desk's records (deposits, collections, register
// corrections and totals), of the fiscal register's operations, of fuel
// advances, and of the program's service records: starts and exits,
// configurator entries, data packages and losses, messages, staff
// identification and working time, clock and power supply changes, report
// images.
#include "core/base/money/fiscal_defs.h"
#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/event_values.h"
#include "data/events/fiscal_records.h"
#include "data/events/ware_movement_records.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "station/evview/record_printer.h"

namespace station::ev {

namespace {

// Indexed by the power state code, 0 to 4, for both the old and the new state of record 84. The
// order must stay as it is.
constexpr const char* kPowerStateNames[] = {
    "состояние электропитания неизвестно", "ошибка обмена с монитором электропитания", "электропитание в норме",
    "электропитание от батареи",           "электропитание от разряженной батареи",
};

// Indexed by the ware kind, 0 to 4. The receipt listing in record 118 tests for kinds above 4 by a
// literal, so a kind added here needs that test moved too.
constexpr const char* kWareKindNames[] = {"Товар", "Услуга", "Комплект", "Блюдо", "Промо набор"};

// A code outside the table gives an empty string instead of a number, so callers that want a
// visible text for unknown codes have to test for them first, as the ware kind does.
template <std::size_t N>
std::string Entry(const char* const (&table)[N], int n)
{
    return n >= 0 && static_cast<std::size_t>(n) < N ? table[n] : std::string();
}

// "0" then, when most or least is above 0, "." with least zeros and
// (most - least) "#".
std::string DecimalsPattern(int most, int least)
{
    std::string pattern = "0";
    // With (3, 1) the result is "0.0##", with (6, 0) "0.######" and with (0, 0) plain "0". The max
    // keeps the count of "#" from going negative when least exceeds most: (1, 3) gives "0.000",
    // where a negative count cast to size_t would ask for an enormous string.
    if (most > 0 || least > 0)
        pattern += "." + std::string(static_cast<std::size_t>(least), '0') +
                   std::string(static_cast<std::size_t>(std::max(most - least, 0)), '#');
    return pattern;
}

std::string CurrTextOf(double amount) { return TDsRecordPrinter::CurrText(amount); }

// Prints the retail price and, if there is one, the discount or surcharge. The retail price is
// price plus discount: 48 with a discount of 2 gives 50. A negative discount is a surcharge: 50
// with -1.5 gives 48.5 and a surcharge of 1.5, its sign turned for display. The prefix is written
// before each line, which is how the goods of a receipt get their indentation.
void PriceLines(TDsRecordPrinter& p, std::string_view prefix, double price, double discount)
{
    p.Write(prefix);
    p.WriteFmtLine("Розничная цена: %s", {CurrTextOf(price + discount)});
    if (discount > 0) {
        p.Write(prefix);
        p.Write("Скидка с цены: ");
        p.WriteLine(rtl::FormatFloat(DecimalsPattern(6, 0), discount));
    } else if (discount < 0) {
        p.Write(prefix);
        p.Write("Надбавка на цену: ");
        p.WriteLine(rtl::FormatFloat(DecimalsPattern(6, 0), -discount));
    }
}

// Settlement methods run from 1 to 7. For another value, 0 included, the callers leave the line
// out.
bool HasSettlementMethod(int method) { return method >= 1 && method <= 7; }

}  // namespace

// Works like PrintPumpFamily: the code picks the record type, a known code returns true even if it
// had nothing to write, and an unknown one returns false with no output. Most cases are a few
// labelled lines; record 118 has a second switch inside, on the operation of the fiscal register.
// The free helpers above need the printer passed in or return plain strings, as they are not
// members.
bool TDsRecordPrinter::PrintServiceFamily(int code, const data::TDataRec& rec)
{
    using namespace data;
    using core::TEcrOperation;
    switch (code) {
        case 14: {
            const auto& r = As<TProgStartRec>(rec, code);
            // A start kind other than 1 or 2 writes nothing, yet the record still counts as
            // handled.
            if (r.startKind == 1)
                Write("Вход в операторском режиме");
            else if (r.startKind == 2)
                Write("Вход в администраторском режиме");
            return true;
        }
        case 15: {
            const auto& r = As<TProgQuitRec>(rec, code);
            // Zero means that no key was used to quit, so the line is left out. The code is shown
            // in hexadecimal.
            if (r.quitValue != 0) WriteFmt("Код I-Button: %x", {static_cast<std::uint64_t>(r.quitValue)});
            return true;
        }
        case 26: {
            const auto& r = As<TDataImportRec>(rec, code);
            WriteFmtLine("идентификатор: %d", {r.dsid});
            WriteFmtLine("размер: %d", {r.dssz});
            // Two numbers share the 32-bit version, the major in the upper 16 bits: 131077 is 2 *
            // 65536 + 5 and prints as 2.5. Unsigned arithmetic keeps a set top bit from giving a
            // negative major number.
            const auto version = static_cast<std::uint32_t>(r.dsvr);
            WriteFmtLine("версия: %d.%d", {version >> 16, version & 0xFFFF});
            return true;
        }
        case 27:
        case 28: {
            const auto& r = As<TDataLossageRec>(rec, code);
            Write("потеряны данные");
            SetIndent(Indent() + 1);
            NewLine();
            // lt is a set of bits, one for each kind of lost data, so several lines may follow. A
            // value of 9 is 1 + 8 and prints the lines for sales details and for the shift start.
            // Bits that are not in the table print nothing.
            static constexpr std::pair<int, const char*> kLost[] = {
                {1, "по расшифровке реализации"}, {2, "по приему НП"},         {4, "СТАТИСТИЧЕСКИЕ"},
                {8, "по началу смены"},           {16, "по завершению смены"}, {32, "по отпуску по ведомости"},
            };
            for (const auto& [bit, text] : kLost)
                if (r.lt & bit) WriteLine(text);
            return true;
        }
        case 39: {
            const auto& r = As<TCollectionRec>(rec, code);
            // The flag tells the two directions apart: money put into the till has no bag, so the
            // bag number is printed for the bank alone.
            if (r.isint) {
                WriteMoney("Сумма в кассу", r.sum);
            } else {
                WriteMoney("Сумма в банк", r.sum);
                NewLine();
                Write("Номер сумки: ");
                Write(r.bagNumber);
            }
            return true;
        }
        case 41:
        case 42: {
            const auto& r = As<TApplicationMessageRec>(rec, code);
            // Bare "\n" breaks are widened to "\r\n", but only in a text without any "\r\n".
            // Replacing in a text that already has them would turn "\r\n" into "\r\r\n", so such a
            // text is written as it stands.
            Write(r.msg.find("\r\n") == std::string::npos ? rtl::text::ReplaceAll(r.msg, "\n", "\r\n") : r.msg);
            return true;
        }
        case 44: {
            const auto& r = As<TConfigEntryRec>(rec, code);
            Write("Время входа: ");
            Write(TDsRecordPrinter::DateTimeText(r.dt));
            return true;
        }
        case 61: {
            const auto& r = As<TEcrCorrectionRec>(rec, code);
            WriteMoney("Сумма", r.sum);
            NewLine();
            if (r.sec > 0) {
                WriteLabelInt("Секция", r.sec);
                NewLine();
            }
            WriteYesNo("За наличные", r.bycash);
            NewLine();
            return true;
        }
        case 64: {
            const auto& r = As<TPaymentRec>(rec, code);
            WriteMoney("Внесенная сумма", r.sum);
            return true;
        }
        case 75: {
            const auto& r = As<TEcrRegistersRec>(rec, code);
            for (const auto& s : r.sections) {
                // Two section numbers are reserved: -1 holds the takings of the Z report and 0 the
                // cash in the till. The others are ordinary sections, so 3 is labelled "Секция 3".
                const std::string label = s.sn == -1  ? std::string("Выручка по Z-отчету")
                                          : s.sn == 0 ? std::string("Наличность в кассе")
                                                      : "Секция " + std::to_string(s.sn);
                WriteMoney(label, s.sv);
                NewLine();
            }
            return true;
        }
        case 79: {
            // The record arrives const; the cast provides the non-const reference through which
            // image.Size() is called. The case assigns nothing to the record, and that should stay
            // so, since the caller handed it over as read-only.
            auto& r = const_cast<TReportImageRec&>(As<TReportImageRec>(rec, code));
            Write("Тип отчета: ");
            WriteLine(r.rt == 1 ? "сменный" : r.rt == 2 ? "инвентаризация НП" : "<неизвестный>");
            WriteLine(r.rif == data::kReportImageFastReport ? "Формат образа отчета: FastReport 2.x"
                      : r.rif == data::kReportImagePdf      ? "Формат образа отчета: PDF"
                      : r.rif == data::kReportImagePrepared ? "Формат образа отчета: подготовленный отчет"
                                                            : "Формат образа отчета неизвестен");
            WriteFmt("Размер образа: %d", {r.image.Size()});
            return true;
        }
        case 84: {
            const auto& r = As<TPowerStateChangeRec>(rec, code);
            // Entry gives an empty string for an unknown state, so the line then shows an empty
            // pair of quotes.
            WriteLine("Предыдущее состояние: \"" + Entry(kPowerStateNames, r.ops) + "\"");
            WriteLine("Новое состояние: \"" + Entry(kPowerStateNames, r.nps) + "\"");
            return true;
        }
        case 85: {
            const auto& r = As<TIDEntryRec>(rec, code);
            WriteLine("Идентификатор: " + std::to_string(r.id));
            // A pid of 0 means that the identifier matched no member of staff, and the identifier
            // alone is printed.
            if (r.pid != 0) WriteLine("Сотрудник: " + OnOperatorName(r.pid));
            return true;
        }
        case 86: {
            const auto& r = As<TTimeChangeRec>(rec, code);
            WriteTimeStamp("Старое время", r.ot);
            NewLine();
            WriteTimeStamp("Новое время", r.nt);
            NewLine();
            Write("Причина: ");
            Write(r.reason);
            return true;
        }
        case 88: {
            const auto& r = As<TWorkTableRec>(rec, code);
            for (const auto& e : r.entries) {
                Write("Сотрудник: ");
                Write(OnOperatorName(e.pid));
                Write(", время работы: ");
                // Minutes become hours and minutes, with the minutes padded to two digits: 125 is
                // 125 / 60 = 2 and 125 % 60 = 5, printed as 2:05.
                WriteFmtLine("%.d:%.02d", {e.wkmins / 60, e.wkmins % 60});
            }
            return true;
        }
        case 91: {
            const auto& r = As<TAuditLogMessageRec>(rec, code);
            // Types other than 0, 1 and 2 get no heading; the message itself is written in any
            // case.
            if (r.mt == 0)
                WriteLine("Информация:");
            else if (r.mt == 1)
                WriteLine("Предупреждение:");
            else if (r.mt == 2)
                WriteLine("Ошибка:");
            Write(r.msg);
            return true;
        }
        case 96: {
            const auto& r = As<TDocReceivedRec>(rec, code);
            WriteFmt("Получен документ № %d", {r.did});
            return true;
        }
        case 118: {
            // The lines up to the inner switch are common to the register operations; the switch
            // adds what is particular to each. An operation without a case there is still
            // rendered, with the common lines alone. The cast is for calls such as GetDocLines
            // made through a non-const reference.
            auto& r = const_cast<TEcrOperationRec&>(As<TEcrOperationRec>(rec, code));
            WriteFmtLine("Тип операции: %s", {core::EcrOperationText(r.oper)});
            // Result codes 0 to 13 have a text. The range is tested before EcrOperationResultText
            // is asked, and the number is printed in brackets either way, so an unknown 20 remains
            // identifiable.
            const std::string result = r.opresult < 0 || r.opresult > 13
                                           ? std::string("неизвестный код")
                                           : std::string(core::EcrOperationResultText(r.opresult));
            WriteFmtLine("Результат: %s (%d)", {result, r.opresult});
            WriteFmtLine("Заводской номер ККТ: %s", {r.sn});
            if (!r.heldText.empty()) WriteFmtLine("Номер ФН: %s", {r.heldText});
            if (r.heldInt != 0) WriteFmtLine("Номер ФД: %d", {r.heldInt});
            switch (static_cast<TEcrOperation>(r.oper)) {
                case TEcrOperation::EcrOpRegister:
                case TEcrOperation::EcrOpReturn:
                case TEcrOperation::EcrOpRegAdvance: {
                    WriteFmtLine("Номер секции: %d", {r.sect});
                    // A pump number above 0 marks the item as fuel, and the product code and
                    // account are printed with it. Account 0 is a valid one here; a negative
                    // number means none.
                    if (r.fp > 0) {
                        WriteFmtLine("Номер ТРК: %d", {r.fp});
                        WriteFmtLine("Код НП: %d", {r.prodcode});
                        if (r.an >= 0) WriteFmtLine("Номер счета: %d", {r.an});
                    }
                    WriteFmtLine("Наименование: %s", {r.wn});
                    PriceLines(*this, "", r.warepr, r.disc);
                    Write("Количество: ");
                    // At least one decimal and at most three: 2 is shown as 2.0 and 1.25 as 1.25.
                    WriteLine(rtl::FormatFloat(DecimalsPattern(3, 1), r.wqty));
                    rtl::Currency cost, paid;
                    // The product and the paid sum are doubles, so both are first turned into
                    // currency and then into whole units, where equality is exact; in doubles 3 *
                    // 0.1 is not equal to 0.3. If either doesn't fit, the other branch prints both
                    // as floats and works out no change.
                    if (TryMoney(r.wqty * r.warepr, cost) && TryMoney(r.paidsum, paid)) {
                        const std::int64_t costUnits = CurrToUnits(cost);
                        const std::int64_t paidUnits = CurrToUnits(paid);
                        WriteFmtLine("Стоимость: %s", {CurrText(UnitsToCurr(costUnits))});
                        // The paid sum and the change appear only when they differ from the cost.
                        // A cost of 95.50 paid with 100 gives a change of 4.50.
                        if (paidUnits != costUnits) {
                            WriteFmtLine("Уплаченная сумма: %s", {CurrText(paid)});
                            WriteFmtLine("Сдача: %s", {CurrText(paid.ToDouble() - UnitsToCurr(costUnits).ToDouble())});
                        }
                    } else {
                        // Amounts beyond the currency's range: their float forms.
                        WriteFmtLine("Стоимость: %s", {CurrTextOf(r.wqty * r.warepr)});
                        WriteFmtLine("Уплаченная сумма: %s", {CurrTextOf(r.paidsum)});
                    }
                    // The flag, not the rate, tells whether VAT applies: a rate of 0 with havevat
                    // set prints "НДС: 0", which is not the same as "Без НДС".
                    if (r.havevat)
                        WriteLine("НДС: " + rtl::FormatFloat(DecimalsPattern(2, 0), r.vat));
                    else
                        WriteLine("Без НДС");
                    WriteLine("Тип оплаты: " + std::string(core::PaymentKindText(r.chclose)));
                    if (r.taxst != 0) WriteFmtLine("Система налогообложения: %s", {core::TaxSystemText(r.taxst)});
                    if (r.paySubject != 0) WriteFmtLine("Предмет расчета: %s", {core::EcrItemTypeText(r.paySubject)});
                    if (HasSettlementMethod(r.payMethod))
                        WriteFmtLine("Способ расчета: %s", {core::PaymentMethodText(r.payMethod)});
                    WriteFmtLine("Атрибут агента продавца: %d", {r.selleragtattr});
                    break;
                }
                case TEcrOperation::EcrOpMultiReg:
                case TEcrOperation::EcrOpMultiRet: {
                    WriteFmtLine("Уплаченная сумма: %s", {CurrTextOf(r.paidsum)});
                    WriteLine("Тип оплаты: " + std::string(core::PaymentKindText(r.chclose)));
                    WriteFmtLine("Атрибут агента продавца: %d", {r.selleragtattr});
                    // Leaves the inner switch, so a receipt without goods gets neither a total nor
                    // a list heading.
                    if (r.wareList.empty()) break;
                    double total = 0;
                    bool representable = true;
                    for (const auto& item : r.wareList) {
                        rtl::Currency term;
                        // Once one line fails to fit the currency, representable stays false: the
                        // && then skips further conversions, and the total is no longer used.
                        representable = representable && TryMoney((item.price - item.pricedsc) * item.qty, term);
                        // Adds whole units, so each line is rounded before it is summed, and not
                        // just the total. With 100 units to the currency, lines of 10.25 and 4.50
                        // add up as 1025 + 450 = 1475.
                        total += representable ? static_cast<double>(CurrToUnits(term)) : 0;
                    }
                    rtl::Currency sum;
                    // Dividing by CalcCurrMult turns the units back into currency, 1475 into 14.75
                    // in that case. The sum can overflow even if each line fits, so it is
                    // converted with a check too, and a failure prints "?".
                    if (representable && TryMoney(total / static_cast<double>(CalcCurrMult()), sum))
                        WriteFmtLine("Cумма по чеку: %s", {CurrText(sum)});
                    else
                        WriteFmtLine("Cумма по чеку: %s", {std::string("?")});
                    WriteLine("Товары по чеку:");
                    bool first = true;
                    for (const auto& item : r.wareList) {
                        // The separator goes in front of the second and later goods, so the list
                        // neither begins nor ends with one.
                        if (!first) {
                            WriteLine("    ---------------");
                            NewLine();
                        }
                        first = false;
                        WriteFmtLine("    Номер секции: %d", {item.sect});
                        WriteFmtLine("    Товар: %s (код %d)", {item.name, item.code});
                        // Kinds above 4 are caught here because Entry would return an empty string
                        // and leave the label without a value.
                        if (item.waretype > 4)
                            WriteLine("    Тип товара: неизвестен");
                        else
                            WriteFmtLine("    Тип товара: %s", {Entry(kWareKindNames, item.waretype)});
                        WriteFmtLine("    Единица измерения: %s", {item.unitname});
                        PriceLines(*this, "    ", item.price, item.pricedsc);
                        if (item.havevat)
                            WriteLine("    НДС: " + rtl::FormatFloat(DecimalsPattern(6, 0), item.vat));
                        else
                            WriteLine("    Без НДС");
                        WriteLine("    Количество: " + rtl::FormatFloat(DecimalsPattern(3, 0), item.qty));
                        // The tax system belongs to the whole receipt, so it comes from r and
                        // repeats for each item.
                        WriteFmtLine("    Система налогообложения: %s", {core::TaxSystemText(r.taxst)});
                        if (item.paySubject != 0)
                            WriteFmtLine("    Предмет расчета: %s", {core::EcrItemTypeText(item.paySubject)});
                        if (HasSettlementMethod(item.payMethod))
                            WriteFmtLine("    Способ расчета: %s", {core::PaymentMethodText(item.payMethod)});
                        if (!item.ibname.empty()) WriteFmtLine("    Текст перед позицией чека: %s", {item.ibname});
                        if (!item.ianame.empty()) WriteFmtLine("    Текст после позиции чека: %s", {item.ianame});
                        // The tag value is the outcome of checking a marking code, so it is
                        // printed only for goods that have one.
                        if (!item.markingCode.empty()) {
                            WriteLine("    Маркировка: " + item.markingCode);
                            WriteFmtLine("    Значение тега 2106 (проверка КМ): %d", {item.tag2106Value});
                        }
                    }
                    break;
                }
                case TEcrOperation::EcrOpGetTotals:
                    WriteLine("См. предыдущее событие \"Отчет по секциям ККМ\"");
                    break;
                case TEcrOperation::EcrOpDepositCash:
                    WriteFmtLine("Сумма: %s", {CurrTextOf(r.sum)});
                    break;
                case TEcrOperation::EcrOpWithdrawCash:
                    WriteFmtLine("Сумма: %s", {CurrTextOf(r.sum)});
                    WriteFmtLine("Номер сумки: %s", {r.bag});
                    break;
                case TEcrOperation::EcrOpSetDateTime:
                    WriteFmtLine("Новое дата/время: %s", {TDsRecordPrinter::DateTimeText(r.ndt)});
                    break;
                case TEcrOperation::EcrOpGetDateTime:
                    // Both clock operations use the same field: ndt is the time set by one and the
                    // time read by the other.
                    WriteFmtLine("Текущее дата/время: %s", {TDsRecordPrinter::DateTimeText(r.ndt)});
                    break;
                case TEcrOperation::EcrOpPrintNonFiscalDoc: {
                    if (r.dontprntbl)
                        WriteLine("Документ без заголовка");
                    else
                        WriteFmtLine("Заголовок документа: %s", {r.wn});
                    WriteFmtLine("Номер документа: %d", {r.docnum});
                    std::string text;
                    // A break is put in front of a line once the text has something in it, so none
                    // trails at the end. Leading empty lines therefore disappear: "", "A", "B"
                    // become "A\r\nB".
                    for (const auto& line : r.GetDocLines()) text += (text.empty() ? "" : "\r\n") + line;
                    // The text is passed as an argument and not as the format, so a percent sign
                    // in the document is printed as it is.
                    WriteFmtLine("%s", {text});
                    break;
                }
                case TEcrOperation::EcrOpPrintQrCode:
                    WriteFmtLine("QR код: %s", {r.qrcode});
                    break;
                case TEcrOperation::EcrOpOpenCashDrawer:
                    WriteFmtLine("Номер ящика: %d", {r.drwNumber});
                    break;
                case TEcrOperation::EcrOpValidateMarkingCode:
                    WriteLine("Код маркировки: " + r.markingcode);
                    WriteLine(r.isforreg ? "Причина проверки: продажа" : "Причина проверки: возврат");
                    WriteFmtLine("Результат операции: %d", {r.opresult});
                    break;
                case TEcrOperation::EcrOpAcceptOrRejectMark:
                    WriteLine("Код маркировки: " + r.markingcode);
                    WriteLine(r.ismarkmustbeacpt ? "Действие: принятие" : "Действие: отмена");
                    WriteFmtLine("Результат операции: %d", {r.opresult});
                    break;
                default:
                    break;
            }
            return true;
        }
        case 119: {
            const auto& r = As<TFuelAdvanceOperationRec>(rec, code);
            Write("Операция: ");
            // Kind 0 creates the advance and has no earlier balance; the balances before and after
            // are printed further down for kind 1.
            WriteLine(r.kind == 0 ? "Создание аванса" : "Изменение остатка аванса");
            WriteLine("Сумма операции: " + CurrTextOf(r.amount));
            WriteLine("Информация о состоянии аванса");
            WriteLine("  Время создания: " + TDsRecordPrinter::DateTimeText(r.created));
            WriteLine("  Идентификатор: " + r.identifier);
            Write("  Причина создания: ");
            // Reasons 1 and 2 share this text. What sets 2 apart is the remark below that the
            // receipt could not be printed. An unknown reason leaves the label without a value.
            WriteLine(r.reason == 0 ? "недолив" : (r.reason == 1 || r.reason == 2) ? "отказ от заправки" : "");
            WriteLine("  Начальная сумма: " + CurrTextOf(r.initialAmount));
            if (r.reason == 2) WriteLine("  (При создании аванса не удалось распечатать чек)");
            if (r.kind == 1) {
                // The record holds the balance after the operation, so the earlier one is found by
                // taking the amount back out. The amount is signed: with 300 left after an
                // operation of -200, the balance before was 300 - (-200) = 500.
                WriteLine("  Оставшаяся сумма до операции: " + CurrTextOf(r.remainingAmount - r.amount));
                WriteLine("  Оставшаяся сумма после операции: " + CurrTextOf(r.remainingAmount));
            }
            WriteLine("  Аванс принимается терминалом до " + TDsRecordPrinter::DateTimeText(r.expires));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace station::ev
