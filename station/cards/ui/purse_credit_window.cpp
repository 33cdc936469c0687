// The fuel purse credit window of a card terminal (see purse_credit_window.h).
#include "station/cards/ui/purse_credit_window.h"

#include <QApplication>
#include <QPointer>
#include <cmath>
#include <memory>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/events/account_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/app/card_manager_menu.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_reader_notices.h"
#include "station/cards/ui/card_info_form.h"
#include "station/data/app_mode.h"
#include "station/data/station_data.h"

namespace station::ui {

TPurseCreditHooks PurseCreditHooks(TCardReaderManager& manager, TData& data, std::int32_t terminal)
{
    TPurseCreditHooks hooks;
    for (pumps::TProductState* p : data.Forecourt().products.Items())
        hooks.products.emplace_back(p->GetProductCode(), p->GetProductName(), p->GetPrice());
    try {
        hooks.offersByQuantity =
            manager.Supports(terminal, [](const NrCardInterface& i) { return i.CreditFuelCardByQty != nullptr; });
        hooks.offersByMoney =
            manager.Supports(terminal, [](const NrCardInterface& i) { return i.CreditFuelPurseByMoney != nullptr; });
    } catch (const std::exception&) {
        hooks.offersByQuantity = hooks.offersByMoney = false;  // the terminal went away
    }
    hooks.confirm = [](const std::string& text) { return core::Confirm(text, "Подтвердите"); };
    hooks.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    // The product of the credit under way, for its receipt.
    auto product = std::make_shared<std::int32_t>(0);
    hooks.start = [&manager, terminal, product](TPurseCreditOp op, std::int32_t code, rtl::Currency price,
                                                std::int64_t ml, rtl::Currency money) -> std::int32_t {
        const bool byQuantity = op == TPurseCreditOp::ByQuantity;
        *product = code;
        auto operation = manager.NewCardOperation(
            terminal, static_cast<std::uint8_t>(byQuantity ? terminals::kTranCreditFuelCardByQty
                                                           : terminals::kTranCreditFuelPurseByMoney));
        terminals::TOpData& params = operation->Params();
        params.TermID = terminal;
        params.ProductCode = code;
        params.Price = price.ToDouble();
        params.Quantity = byQuantity ? static_cast<std::int32_t>(ml) : 0;
        params.Sum = byQuantity ? 0 : money.ToDouble();
        params.ByQuantity = byQuantity;
        const std::int32_t id = byQuantity ? manager.CreditFuelCardByQty(terminal, params)
                                           : manager.CreditFuelPurseByMoney(terminal, params);
        if (id > 0) manager.Operations().SetTranID(operation, id);
        return id;
    };
    hooks.registerSale = [&manager, &data, terminal, product](const TPurseCreditSale& sale) {
        pumps::TForecourtServices& services = data.Forecourt().services;
        // A cashless fuel sale of the credited volume at the credit's price,
        // paid by the card; the terminal's lines under the item.
        pumps::TFuelReceipt receipt;
        for (pumps::TProductState* p : data.Forecourt().products.Items())
            if (p->GetProductCode() == *product) receipt.productName = p->GetProductNameForCheck();
        receipt.productCode = *product;
        receipt.ecrSection = 1;
        receipt.ml = static_cast<std::int32_t>(sale.ml);
        receipt.price = sale.price.ToDouble();
        receipt.sum = receipt.paidSum = sale.cost.ToDouble();
        receipt.paymentKind = terminals::kTermPaymentBase;
        receipt.paymentCategory = 2;
        receipt.extraLines.push_back(sale.paymentText);
        receipt.extraLines.insert(receipt.extraLines.end(), sale.lines.begin(), sale.lines.end());
        if (pumps::FiscalOf(services).RegisterFuelSale(receipt) <= 0)
            throw rtl::Exception("Кредитование не зарегистрировано на кассовом аппарате");
        // The terminal's own receipt, when it asks for a copy.
        if (!sale.lines.empty() && manager.TermNeedsCheckCopy(terminal, terminals::kTermPaymentBase))
            pumps::FiscalOf(services).PrintNonFiscalDoc("Копия чека терминала", 0, sale.lines);
        data.AddCardCreditSum(sale.cost);
        if (!manager.TermSupportsBonusCards(terminal))
            if (data::TRudEventLog* log = services.eventLog) {
                data::TCardCreditRec rec;
                rec.nr = 1;
                rec.sum = sale.cost;
                log->LogCardCredit(rec);
            }
    };
    hooks.finalize = [&manager, terminal](std::int32_t termTranId) {
        try {
            if (manager.Supports(terminal, [](const NrCardInterface& i) { return i.FinalizeTermTran != nullptr; }))
                manager.FinalizeTermTran(terminal, termTranId);
        } catch (const std::exception& e) {
            core::Log("CRM", std::string("FinalizeTermTran: ") + e.what());
        }
    };
    return hooks;
}

TCreditCardFuelPurseForm* ShowCreditCardFuelPurse(TCardReaderManager& manager, TData& data, std::int32_t terminal,
                                                  const std::string& caption, QWidget* parent)
{
    auto* form = new TCreditCardFuelPurseForm(terminal, PurseCreditHooks(manager, data, terminal), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(QString::fromStdString(caption));
    form->show();
    return form;
}

TCardResultWindows::TCardResultWindows(TData& data) : TStationCardResults(data), previous_(data.cardResultTakers)
{
    data_.cardResultTakers = this;
}

TCardResultWindows::~TCardResultWindows() { data_.cardResultTakers = previous_; }

bool TCardResultWindows::PurseCreditResult(const TCardOperation& op, const TTranResult& r)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TCreditCardFuelPurseForm*>(w);
        if (!form || form->Tag() != r.id)
            continue;
        form->HandleTranResult(CardResultEvent(op, r), op.Params());
        return true;
    }
    return false;
}

void TCardResultWindows::ShowCardInfo(const TCardOperation& op, const std::string& termName, bool withCard)
{
    if (ICardMenuStation* station = CardMenuStation())
        station->ShowInformation(op.TermID(), termName, withCard, op.FormattedInfo());
}

void TCardResultWindows::CheckLinesResult(const TCardOperation& op, const TTranResult& r)
{
    RouteCheckLinesResult(op, r);
}

TCardRefundProgress TCardResultWindows::OpenRefundDisplay()
{
    auto* cards = dynamic_cast<TCardReaderManager*>(data_.Forecourt().services.cards);
    return cards ? ShowCardRefundDisplay(*cards) : TCardRefundProgress();
}

void TCardResultWindows::RunPendingRefunds()
{
    auto* cards = dynamic_cast<TCardReaderManager*>(data_.Forecourt().services.cards);
    if (!cards)
        return;
    QPointer<TCardRefundDisplay> display = GetCardRefundDisplay();
    if (IsAttendedMode()) {
        display->RunModal(*cards);
        return;
    }
    const int started = display->StartRefunds(*cards);
    core::Logf("APP", "Возврат на смарт-карту: запущено возвратов: %d", {started});
    if (started > 0 &&
        !rtl::CurrentUiDispatcher().WaitUntil([&display] { return !display || display->List().Running() == 0; },
                                              kPendingRefundsMs))
        core::Log("APP", "Возвраты на смарт-карты не завершены до конца смены");
    if (display && display->List().Running() == 0)
        display->close();
}

void TCardResultWindows::UpdateRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price)
{
    UpdateCardRefundDisplay(tranId, succeeded, price);
}

void TCardResultWindows::ShowCardReaderError(const TTranResult& r)
{
    station::ShowCardReaderError(r.result, r.errorText, r.terminalName);
}

}  // namespace station::ui
