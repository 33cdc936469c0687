// Renderings of the records of client accounts and cards: debits, credits,
// top-ups, card returns and stop-list hits, coupons, bonus charges,
// calculated discounts, card terminal operations, the own-brand bonus card
// operation, and the self-service terminal's orders, refunds and operations.
#include <cmath>
#include <cstdlib>

#include "core/base/money/utils_money.h"
#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/events/fiscal_records.h"
#include "platform/rtl/format.h"
#include "station/cards/bonus_schemas.h"
#include "station/evview/record_printer.h"

namespace station::ev {

namespace {

// Account rests are thousandths.
std::string Rest(std::int64_t thousandths) { return rtl::FormatFloat("0.###", data::bml2l(thousandths)); }

std::int64_t Magnitude(std::int64_t n) { return n < 0 ? TDsRecordPrinter::Negated(n) : n; }

}  // namespace

bool TDsRecordPrinter::PrintCardFamily(int code, const data::TDataRec& rec)
{
    using namespace data;
    switch (code) {
        case 33:
        case 35: {
            const auto& r = As<TAccountDebitRec>(rec, code);
            if (code == 35) WriteLine("ВОЗВРАТ БЕЗ КАРТЫ");
            WriteFmtLine("Номер счета: %d", {r.an});
            if (r.cc >= -1) WriteFmtLine("Клиент: %s", {OnClientName(r.cc)});
            if (!r.wb.empty()) WriteLine("№ Путевого Листа: " + r.wb);
            if (r.ec > 0 && r.cgn > 0) {
                WriteCard(r.ec, r.cgn, static_cast<std::uint32_t>(r.cid));
                NewLine();
            }
            if (r.pc != 0) {
                WriteFmt("ТРК: %d НП: %s Рез.: %d Цена: %s", {r.pn, OnProductName(r.pc), r.tn, MoneyText(r.prc)});
                WriteVolume(" Количество", r.qty);
                NewLine();
            }
            if (!r.wares.empty()) {
                WriteLine("Товары:");
                for (const auto& w : r.wares) {
                    if (!w) continue;
                    const auto& ware = w->GetWare();
                    WriteFmtLine("  Код: %d, наименование: %s, цена: %f, кол-во: %0.3f",
                                 {ware.code, OnWareName(ware.code), ware.price, ware.amount});
                }
            }
            WriteMoney("Сумма", r.cst);
            NewLine();
            if (r.dv != 0 && (r.pc == 0 || r.dt != kDiscountMaxPrice || r.prc.ToDouble() >= r.dv))
                WriteFmtLine("Тип скидки: %s Величина скидки: %.2f", {DiscountTypeName(r.dt), r.dv});
            Write("Остаток счета до дебетования: ");
            Write(Rest(r.ar));
            const std::int64_t purse = Magnitude(r.purseCode);
            if (purse != r.pc) {
                NewLine();
                if (r.purseCode == 0)
                    Write("Кошелек: универсальный денежный");
                else if (r.purseCode == -255)
                    Write("Кошелек: товарный");
                else
                    Write("Кошелек: " + OnProductName(static_cast<std::int32_t>(purse)));
            }
            if (r.dayLimitExcess > 0) {
                NewLine();
                Write("Превышение лимита на сутки кошелька: " + rtl::FormatFloat("0.###", r.dayLimitExcess));
            }
            if (r.monthLimitExcess > 0) {
                NewLine();
                Write("Превышение лимита на месяц кошелька: " + rtl::FormatFloat("0.###", r.monthLimitExcess));
            }
            return true;
        }
        case 34: {
            const auto& r = As<TAccountCreditRec>(rec, code);
            WriteFmtLine("Номер счета: %d", {r.an});
            if (r.ec > 0 && r.cgn > 0) {
                WriteCard(r.ec, r.cgn, static_cast<std::uint32_t>(r.cid));
                NewLine();
            }
            if (r.pcc <= 0) {
                if (r.pcc == 0)
                    WriteLine("Кошелек: универсальный денежный");
                else if (r.pcc == -255)
                    WriteLine("Кошелек: товарный");
                else
                    WriteLine("Кошелек: денежный (" + OnProductName(static_cast<std::int32_t>(Magnitude(r.pcc))) + ")");
                WriteMoney("Сумма", r.sum);
            } else {
                WriteLine("Кошелек: " + OnProductName(r.pcc));
                WriteVolume("Количество", l2ml(r.qty));
            }
            NewLine();
            WriteLine("Остаток счета до кредитования: " + Rest(r.ar));
            if (r.daid != -1) WriteLine("Код отложенного пополнения: " + std::to_string(r.daid));
            return true;
        }
        case 36: {
            const auto& r = As<TCardFromStopListInsertedRec>(rec, code);
            WriteFmt("Номер карты: %d", {r.cn});
            return true;
        }
        case 37: {
            const auto& r = As<TAccountAdditionRec>(rec, code);
            WriteFmtLine("Номер счета: %d", {r.an});
            if (r.daid > 0) WriteFmtLine("Код отложенного пополнения: %d", {r.daid});
            if (r.pc != 0) {
                WriteFmtLine("НП: %s Цена: %s", {OnProductName(r.pc), MoneyText(r.prc)});
                WriteFmt("Объем: %.2fл", {r.aqty});
            } else {
                WriteMoney("Пополнение", r.aqty);
            }
            NewLine();
            Write("Остаток счета до пополнения: " + Rest(r.ar));
            return true;
        }
        case 38: {
            const auto& r = As<TReturnCardRec>(rec, code);
            WriteFmtLine("Номер карты: %d", {r.cn});
            WriteFmtLine("Номер счета: %d", {r.an});
            WriteMoney("Возвращенная сумма", r.sum);
            return true;
        }
        case 62: {
            const auto& r = As<TCouponUsedRec>(rec, code);
            WriteFmtLine("Серия талона: %s", {OnCouponSeriesName(r.sid)});
            WriteFmt("Номер талона: %d", {r.cn});
            return true;
        }
        case 65: {
            const auto& r = As<TCardCreditRec>(rec, code);
            WriteLine("Номер карты: " + r.card);
            WriteMoney("Сумма", r.sum);
            return true;
        }
        case 92: {
            const auto& r = As<TAccountBonusChargeRec>(rec, code);
            WriteAccount(r.an, static_cast<std::uint32_t>(r.cid));
            NewLine();
            if (r.bn < 0)
                WriteFmtLine("Списано: %d", {Negated(r.bn)});
            else
                WriteFmtLine("Начислено: %d", {r.bn});
            WriteBonusCounters(r.lmb, r.tmb, r.tb);
            WriteFmtLine("Код бонусной схемы: %s", {NumberOrNone(r.sid)});
            return true;
        }
        case 93: {
            const auto& r = As<TDiscountCalculatedRec>(rec, code);
            WriteCard(r.emc, r.cn, static_cast<std::uint32_t>(r.cid));
            NewLine();
            WriteLine("Тип скидки: " + DiscountTypeName(r.dt));
            WriteFmtLine("Величина: %.2f", {r.dv});
            return true;
        }
        case 94: {
            const auto& r = As<TCardBonusChargeRec>(rec, code);
            WriteAccount(r.an, static_cast<std::uint32_t>(r.cid));
            NewLine();
            if (r.bcr != 0) {
                std::string kind;
                switch (r.bcr) {
                    case 1:
                        kind = "Начисление при оплате";
                        break;
                    case 2:
                        kind = r.bn <= 0 ? "Списание при возврате" : "Начисление при возврате (пересчет)";
                        break;
                    case 3:
                        kind = "Списание при оплате бонусами";
                        break;
                    case 4:
                        kind = "Отложенное пополнение";
                        break;
                    case 5:
                        kind = r.bn <= 0 ? "Списание при возврате (пересчет)" : "Начисление при возврате (пересчет)";
                        break;
                    default:
                        kind = "??? " + std::to_string(r.bcr) + " ???";
                        break;
                }
                WriteFmtLine("Операция: %s", {kind});
            }
            WriteFmtLine("%s: %d", {r.bn < 0 ? "Списано" : "Начислено", Magnitude(r.bn)});
            if (r.RVer() >= 130)
                WriteBonusCounters(r.lmb, r.tmb, r.tb);
            else
                WriteBonusCounters(
                    r.lmb,
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(r.tmb) - static_cast<std::uint64_t>(r.bn)),
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(r.tb) - static_cast<std::uint64_t>(r.bn)));
            WriteFmt("Идентификатор отложенного пополнения: %s", {NumberOrNone(r.rid)});
            return true;
        }
        case 101: {
            const auto& r = As<TCardOperationRec>(rec, code);
            switch (r.op) {
                case 1:
                    Write("Кредит");
                    break;
                case 2:
                    Write("Дебет");
                    break;
                case 3:
                    Write((r.flags & 2) ? "Возврат без карты" : "Возврат");
                    break;
                case 4:
                    Write("Автризация");
                    break;
                case 5:
                    Write("Завершение авторизации");
                    break;
                case 6:
                    Write("Отмена операции");
                    break;
                case 7:
                    Write("Невостребованный возврат");
                    break;
                default:
                    break;
            }
            NewLine();
            const bool returnKind = r.op == 3 || r.op == 5 || r.op == 6 || r.op == 7;
            static constexpr const char* kCardTypes[] = {"топливная",          "топливная скидочная", "денежная",
                                                         "денежная скидочная", "банковская карта",    "бонусная карта"};
            if (r.ctyp >= 1 && r.ctyp <= 6)
                WriteFmtLine("Тип карты: %s", {kCardTypes[r.ctyp - 1]});
            else
                WriteFmtLine("Тип карты: %s", {rtl::Format("неизвестный тип карты (%d)", {static_cast<int>(r.ctyp)})});
            WriteFmtLine("№ карты: %s", {r.cno});
            if (r.lnrcti > 0) WriteFmt("Код типа карты ЛНР: %d", {r.lnrcti});
            NewLine();
            WriteFmt("Код транзакции: %d", {r.tran});
            if (r.ptran > 0) WriteFmt(", код исходной транзакции: %d", {r.ptran});
            NewLine();
            if (r.sn != 0) {
                WriteLabelInt("№ ТРК", r.sn);
                NewLine();
            }
            if (r.productCode < 1)
                Write("Операция с товарами");
            else
                WriteFmt("НП: %s", {OnProductName(r.productCode)});
            NewLine();
            if (r.productCode > 0) {
                const double delivered = r.qty / 1000.0;
                const double ordered = r.orderedQty / 1000.0;
                if (r.qty < r.orderedQty) {
                    if (returnKind) {
                        WriteFmtLine("Объем: %f", {ordered});
                        WriteFmtLine("Скидка: %f", {ordered - delivered});
                        WriteFmt("Итого: %f", {delivered});
                    } else {
                        WriteLine("Объем:");
                        WriteFmtLine("  Заказ: %f", {ordered});
                        WriteFmtLine("  Скидка: %f", {ordered - delivered});
                        WriteFmt("  Итого: %f", {delivered});
                    }
                } else {
                    WriteFmt("Объем: %f", {delivered});
                }
                NewLine();
                if (std::fabs(r.price.ToDouble() - r.discountedPrice.ToDouble()) <= 0.001) {
                    WriteMoney("Цена", r.discountedPrice);
                } else {
                    WriteMoney("Цена без скидки", r.price);
                    NewLine();
                    WriteMoney("Цена со скидкой", r.discountedPrice);
                }
                NewLine();
            }
            if (CurrToUnits(r.orderedSum) == CurrToUnits(r.sum)) {
                WriteMoney("Сумма", r.sum);
            } else if (returnKind) {
                WriteMoney("Сумма", r.orderedSum);
                NewLine();
                Write("Скидка: " + MoneyDifference(r.orderedSum, r.sum));
                NewLine();
                WriteMoney("Итого", r.sum);
            } else {
                WriteLine("Сумма:");
                WriteMoney("  Заказ", r.orderedSum);
                NewLine();
                Write("  Скидка: " + MoneyDifference(r.orderedSum, r.sum));
                NewLine();
                WriteMoney("  Итого", r.sum);
            }
            NewLine();
            if (!returnKind && r.dt != -1 && std::fabs(r.dv) > 0.000001 &&
                (r.dt != kDiscountMaxPrice || r.price.ToDouble() >= r.dv)) {
                WriteFmtLine("Тип скидки: %s", {DiscountTypeName(r.dt)});
                WriteFmtLine("Величина скидки: %f", {r.dv});
            }
            if (!r.sbcn.empty()) {
                WriteLine("Программа \"Спасибо от Сбербанка\"");
                WriteFmtLine("  № Карты:           %s", {r.sbcn});
                if (r.op == 7) {
                    WriteFmtLine("  Бонусов к списанию:   %.2f", {r.sbrb / 100.0});
                    WriteFmt("  Бонусов к начислению: %.2f", {r.sbab / 100.0});
                } else {
                    WriteFmtLine("  Списано бонусов:   %.2f", {r.sbrb / 100.0});
                    WriteFmt("  Начислено бонусов: %.2f", {r.sbab / 100.0});
                }
                NewLine();
            }
            if (r.lnrbg > 0) WriteFmtLine("Начислено бонусов: %d", {r.lnrbg});
            if (r.lnrbs > 0) WriteFmtLine("Списано бонусов: %d", {r.lnrbs});
            return true;
        }
        case 103: {
            const auto& r = As<TSstOrderRec>(rec, code);
            WriteLabelInt("Код ТСА", r.WSID());
            NewLine();
            WriteLabelInt("Код транзакции", r.ticket);
            NewLine();
            WriteLabelInt("ТРК", r.pump);
            NewLine();
            WriteFmtLine("НП: %s", {OnProductName(r.prod)});
            WritePayment("Тип оплаты", r.pt, 0);
            NewLine();
            if (!r.card.empty()) WriteFmtLine("Номер карты: %s", {r.card});
            WriteMoney("Цена", r.price);
            NewLine();
            WriteVolume("Объем", r.qty);
            NewLine();
            WriteMoney("Сумма", r.summ);
            NewLine();
            if (r.dv != 0) WriteFmtLine("Скидка: %s", {DiscountDescription(static_cast<std::uint8_t>(r.dt), r.dv)});
            WriteYesNo("Запуск произведен", r.started);
            return true;
        }
        case 104: {
            const auto& r = As<TSstRefundRec>(rec, code);
            WriteLabelInt("Код ТСА", r.WSID());
            NewLine();
            WriteLabelInt("Код транзакции", r.ticket);
            NewLine();
            WriteVolume("Объем", static_cast<std::int32_t>(static_cast<std::int64_t>(r.qty) - r.sqty));
            NewLine();
            WriteMoney("Цена", r.sprice);
            NewLine();
            WriteMoney("Сумма", r.summ - r.ssumm);
            return true;
        }
        case 105:
        case 106: {
            const auto& r = As<TSstOperationDoneRec>(rec, code);
            static constexpr const char* kKinds[] = {
                "???", nullptr, "Запуск", "Останов", "Открытие смены", "Закрытие смены", "Установка цен"};
            if (r.op == 1)
                Write(r.sn);
            else if (r.op >= 0 && r.op <= 6)
                Write(kKinds[r.op]);
            NewLine();
            if (code == 106) Write(As<TSstOperationFailedRec>(rec, code).err);
            return true;
        }
        case 108: {
            const auto& r = As<TNrBonusCardOperationRec>(rec, code);
            if (r.ot == 0) {
                WriteLine("ПРОДАЖА");
            } else if (r.ot == 1 || r.ot == 2) {
                Write("ВОЗВРАТ ");
                if (r.wc) Write("БЕЗ КАРТЫ ");
                WriteLine(r.ot == 1 ? "(ПОЛНАЯ ОТМЕНА)" : "(ПЕРЕСЧЕТ)");
            }
            WriteFmtLine("ИД транзакции дебета:   %d", {r.dtid});
            WriteFmtLine("ИД транзакции возрвата: %d", {r.rtid});
            WriteFmtLine("ИД карты:               %.8x", {r.cid});
            WriteFmtLine("Код эмитента:           %d", {r.ec});
            WriteFmtLine("Номер счета:            %d", {r.an});
            WriteFmtLine("Граф. номер карты:      %d", {r.cgn});
            WriteFmtLine("Вид оплаты:             %s", {r.bcsh ? "Наличные" : "Безнал"});
            WriteFmtLine("Вид услуги:             %s", {r.iw ? "Товары" : "Топливо"});
            WriteFmtLine("№ ТРК:                  %d", {r.pn});
            WriteFmtLine("Коды услуг:             %s", {r.pc});
            WriteFmtLine("Цена без скидки:        %s", {CurrStr(false, r.pr)});
            WriteFmtLine("Объем:                  %.2f", {r.qty});
            WriteFmtLine("Сумма без скидки:       %s", {CurrStr(false, r.sum)});
            WriteFmtLine("Тип скидки:             %s", {DiscountTypeName(r.dt)});
            WriteFmtLine("Размер скидки:          %.2f", {r.dv});
            WriteFmtLine("Код кошелька:           %d", {static_cast<int>(r.purc)});
            WriteFmtLine("Тип кошелька:           %s", {AccountTypeName(r.purt)});
            WriteFmtLine("Оплата бонусами:        %s", {r.bp ? "Да" : "Нет"});
            WriteFmtLine("Списано бонусов:        %d", {r.rb});
            WriteFmtLine("Начислено бонусов:      %d", {r.ab});
            WriteBonusCounters(r.pmb, r.cmb, r.tb);
            WriteLine("Коды схем:");
            if (!r.bawgbsid.empty()) {
                WriteLine("   начисления бонусов: <нет>");
                TWaresGroupedBySchemaIDGroups groups;
                groups.LoadFromText(r.bawgbsid);
                for (std::size_t i = 0; i < groups.Count(); ++i) {
                    const auto& g = groups.GetGroup(i);
                    WriteFmtLine("    схема:  %s", {NumberOrNone(g.schemaId)});
                    WriteFmtLine("    сумма:  %f", {g.sum});
                    WriteFmtLine("    бонусы: %d", {g.bonuses});
                    WriteLine("    товары:");
                    for (std::int32_t ware : g.wares) WriteFmtLine("      [%.7d] %s", {ware, OnWareName(ware)});
                }
            } else {
                WriteFmtLine("  начисления бонусов: %s", {NumberOrNone(r.basi)});
            }
            WriteFmtLine("    списания бонусов: %s", {NumberOrNone(r.bssi)});
            WriteFmtLine("Код таблицы скидок: %s", {NumberOrNone(r.cdsti)});
            return true;
        }
        default:
            return false;
    }
}

}  // namespace station::ev
