/*
 * Serves the card terminal menu with windows filled from the station data. The card manager is
 * looked up in the forecourt's services and may be absent, in which case requests give empty or
 * refusing answers. ShowCardTransactions makes the operations window and fills it; single rows and
 * state changes that come before that are dropped, and afterwards they update the same window even
 * while it is hidden. The windows call back into the manager and the forecourt through hooks, so
 * the station data must outlive them.
 */
#include "station/app/ui/card_menu_station.h"

#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "platform/abi/card_terminal_abi.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/ui/card_info_form.h"
#include "station/cards/ui/card_payment_forms.h"
#include "station/data/station_data.h"
#include "station/data/ui/credit_entry_form.h"

namespace station::ui {

namespace {

// The station's card manager; none while the cards are not started.
TCardReaderManager* CardManager(TData& data)
{
    // Null both when no card service is set and when the service is of another type.
    return dynamic_cast<TCardReaderManager*>(data.Forecourt().services.cards);
}

}  // namespace

bool TQtCardMenuStation::AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& amount)
{
    double value = 0;
    // On a refusal the caller's amount is left untouched.
    if (!TQtCreditEntryDialogs(parent_).AskNumber(caption, prompt, 4, value))
        return false;
    amount = rtl::Currency::FromDouble(value);
    return true;
}

// These hooks keep the station data, not the manager, and look the manager up at each call. A
// window left open therefore meets the manager of that moment, or none.
TCardInfoHooks StationCardInfoHooks(TData& data)
{
    TCardInfoHooks hooks;
    hooks.showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    // "Печать в чек": the terminal's card information as receipt lines, a
    // card operation the data module hands back to this window, printed on
    // the register.
    TData* station = &data;
    // Printing is offered only when the terminal's interface has the check lines function filled
    // in.
    hooks.canPrint = [station](std::int32_t term) {
        TCardReaderManager* manager = CardManager(*station);
        try {
            return manager &&
                   manager->Supports(term, [](const NrCardInterface& i) { return i.QueryCardInfoCheckLines != nullptr; });
        } catch (const std::exception&) {
            return false;  // the terminal went away
        }
    };
    // The operation is made first because the query works on its Params; the TOpData passed in is
    // not used. The transaction number is known only after the query, and a positive one is tied
    // to the operation so that the result can find it. Zero or a negative number goes back to the
    // caller untied, and -1 also stands for no manager.
    hooks.queueCheckLines = [station](std::int32_t term, terminals::TOpData&) -> std::int32_t {
        TCardReaderManager* manager = CardManager(*station);
        if (!manager)
            return -1;
        auto operation = manager->NewCardOperation(term, terminals::kTranQueryCardInfoCheckLines);
        operation->Params().TermID = term;
        const std::int32_t id = manager->QueryCardInfoCheckLines(term, operation->Params());
        if (id > 0)
            manager->Operations().SetTranID(operation, id);
        return id;
    };
    hooks.print = [station](const std::string& title, const std::vector<std::string>& lines) {
        pumps::FiscalOf(station->Forecourt().services).PrintNonFiscalDoc(title, 0, lines);
    };
    return hooks;
}

void TQtCardMenuStation::ShowInformation(std::int32_t termId, const std::string& termName, bool withCard,
                                         const terminals::TFormattedInfo& info)
{
    TCardInfoHooks hooks = StationCardInfoHooks(data_);
    // last_ is a QPointer and turns null by itself when the window is deleted.
    last_ = withCard ? ShowCardInfoFromTerminal(termId, termName, info, std::move(hooks))
                     : ShowCardInfoFromTerminalNoCard(termId, termName, info, std::move(hooks));
}

TCardInfoForm* TQtCardMenuStation::LastInformation() const { return last_; }

// Reads the forecourt's products at the time of the call, so the prices are a snapshot.
std::vector<TCardProductPrice> TQtCardMenuStation::ProductPrices()
{
    std::vector<TCardProductPrice> prices;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        prices.push_back({p->Code32(), p->ProductName, p->Price()});
    return prices;
}

TCardRefundShown TQtCardMenuStation::RefundDisplay()
{
    TCardReaderManager* manager = CardManager(data_);
    // No window is opened without a manager; the caller gets a default result.
    if (!manager)
        return {};
    return ShowCardRefundDisplay(*manager);
}

TCashCardTranDisplay* TQtCardMenuStation::CardTransactions() const { return transactions_; }

// Needs the operations window to exist; both callers see to that first.
void TQtCardMenuStation::AddRow(const TCardTransactionRow& r)
{
    transactions_->List().AddTransaction(r.termId, r.tranId, r.tranType, r.tranFlags, r.cardNumber, r.price,
                                         r.qtyThousandths, r.sum, r.status);
}

// The list is not cleared here, so rows from earlier calls stay. A window deleted with its parent
// leaves the QPointer null, and the next call makes a new one.
void TQtCardMenuStation::ShowCardTransactions(const std::vector<TCardTransactionRow>& rows)
{
    if (!transactions_) {
        // Looked up once, when the window is made. The hooks below keep this pointer, so the
        // manager must live as long as the window uses it; with none, names are empty and
        // operations are refused.
        TCardReaderManager* manager = CardManager(data_);
        TCashCardTranHooks hooks;
        hooks.termName = [manager](std::int32_t term) {
            try {
                return manager ? manager->GetTermName(term) : std::string();
            } catch (const std::exception&) {
                return std::string();  // the terminal went away; its rows stay
            }
        };
        hooks.termAllowsOp = [manager](std::int32_t term, std::int32_t type, std::int32_t flags) {
            return manager && manager->TermAllowsOp(term, type, flags);
        };
        hooks.findRecord = [manager](std::int32_t tran, TCashCardTranData& out) {
            return manager && manager->FindCashCardTran(tran, out);
        };
        TData* data = &data_;
        hooks.registerTransaction = [data](std::int32_t term, const pumps::TCashCardTranRecord& record) {
            return data->Forecourt().RegisterCardTransaction(term, record);
        };
        transactions_ = new TCashCardTranDisplay(std::move(hooks), parent_);
        transactions_->SetOkCaption("Закрыть");
        // The operator repeats an operation left undone, with the card or
        // without it.
        transactions_->EnableCardChoice(true);
    }
    // The rows go in as one batch, with a single Refresh after it.
    transactions_->List().BeginUpdate();
    for (const TCardTransactionRow& r : rows)
        AddRow(r);
    transactions_->List().EndUpdate();
    transactions_->Refresh();
    // A window closed by the operator is only hidden and is shown again here; one already open is
    // just brought to the front.
    if (transactions_->isHidden())
        transactions_->show();
    transactions_->raise();
}

void TQtCardMenuStation::ShowCardTransaction(const TCardTransactionRow& row)
{
    // Single rows do not open the window; only ShowCardTransactions does.
    if (!transactions_)
        return;
    AddRow(row);
    transactions_->Refresh();
}

void TQtCardMenuStation::SetCardTransactionState(const TCardTransactionState& state)
{
    if (!transactions_)
        return;
    TCashCardTranList& list = transactions_->List();
    // Without amounts only the status changes, and the row keeps its quantity and sum.
    if (!state.withAmounts) {
        list.SetStatus(state.tranId, state.status);
    } else {
        // The row is looked up for its price, which is handed back unchanged with the new amounts;
        // an unknown transaction changes nothing. For 12.5 litres quantity10000 is 125000 and
        // gives 12500 thousandths; 12345 gives 1234.5, rounded to 1235. The sum is already in the
        // currency's raw scale, so 15000 is 1.50.
        for (const TCashCardTranRow& r : list.Rows())
            if (r.TranID == state.tranId) {
                // Litres scaled by 10 000 make the row's thousandths.
                list.UpdateAmounts(state.tranId, static_cast<std::int32_t>(std::llround(state.quantity10000 / 10.0)),
                                   state.status, rtl::Currency::FromRaw(state.amount10000), r.Price);
                // Leaves the loop at once, as the update may have changed the rows being walked.
                break;
            }
    }
    transactions_->Refresh();
}

}  // namespace station::ui
