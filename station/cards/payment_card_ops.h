// The list behind the window "Операции по платежным картам": the
// payment-card (bank card) operations of the station's terminals that wait,
// run, ended or failed, and the repetition of a failed one with or without
// the card. The window shows the rows and forwards its buttons; the rules
// (texts, colours, which action a row allows, when the window may close)
// are here.
//
// Update bracket: the first opening remembers the current row; nested
// openings only count; the last closing recounts the rows still waiting or
// running (which decides "ОК" and closing) and goes back to the remembered
// row when it still exists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "platform/rtl/currency.h"
#include "station/cards/cash_card_record.h"

namespace station {

struct TCashCardTranRow {
    std::int32_t TermID = 0;
    std::string TermName;
    std::int32_t CRTranID = 0;
    std::int32_t TranID = 0;  // the key of a row
    std::int32_t TranType = 0;
    std::int32_t TranFlags = 0;
    std::optional<std::int32_t> TranStatus;
    std::string CardNumber;
    std::optional<std::int32_t> CardPresence;
    rtl::Currency Price;
    double Qty = 0;
    rtl::Currency Sum;
};

// "Оплата", "Отмена заказа", "Возврат", "Отмена оплаты" or "".
std::string CashCardOperationName(std::int32_t tranType);
struct TCashCardStatusLook {
    std::string text;
    bool styled = false;       // colour and bold apply (rows not selected)
    std::uint32_t color = 0;   // 0x00BBGGRR
};
TCashCardStatusLook CashCardStatusLook(std::optional<std::int32_t> status);
std::string CardPresenceText(std::optional<std::int32_t> presence);

// What the list needs of the card manager and the pump model.
struct TCashCardTranHooks {
    std::function<std::string(std::int32_t termId)> termName;
    std::function<bool(std::int32_t termId, std::int32_t tranType, std::int32_t flags)> termAllowsOp;
    // The manager's payment-card record, answered and unfinished.
    std::function<bool(std::int32_t tranId, TCashCardTranData& out)> findRecord;
    // The pump model repeats the operation on the terminal.
    std::function<bool(std::int32_t termId, const pumps::TCashCardTranRecord& record)> registerTransaction;
};

class TCashCardTranList {
public:
    explicit TCashCardTranList(TCashCardTranHooks hooks) : hooks_(std::move(hooks)) {}

    void AddTransaction(std::int32_t termId, std::int32_t tranId, std::int32_t tranType, std::int32_t tranFlags,
                        const std::string& cardNumber, rtl::Currency price, std::int32_t qtyThousandths,
                        rtl::Currency sum, std::optional<std::int32_t> status);
    void SetStatus(std::int32_t tranId, std::int32_t status);
    void UpdateAmounts(std::int32_t tranId, std::int32_t qtyThousandths, std::int32_t status, rtl::Currency sum,
                       rtl::Currency price);

    void BeginUpdate();
    void EndUpdate();

    const std::vector<TCashCardTranRow>& Rows() const { return rows_; }
    int Current() const { return current_; }
    void SetCurrent(int row) { current_ = row; }

    void EnableCardChoice(bool enabled) { choice_ = enabled; }
    bool CardChoiceEnabled() const { return choice_; }
    bool CanMakeWithoutCard() const { return CanMake(1); }
    bool CanMakeWithCard() const { return CanMake(2); }
    // Repeats the current row's operation; false when the manager no longer
    // holds its record or the pump model refuses it.
    bool MakeWithoutCard() { return Make(false); }
    bool MakeWithCard() { return Make(true); }

    // Recounts: no row waiting (1) or running (2).
    bool IsEmpty();
    bool OkEnabled() const { return pending_ == 0; }
    bool CanClose() { return IsEmpty(); }

private:
    int Find(std::int32_t tranId) const;
    bool CanMake(std::int32_t bit) const;
    bool Make(bool withCard);
    void Recount();

    TCashCardTranHooks hooks_;
    std::vector<TCashCardTranRow> rows_;
    int current_ = -1;
    int updates_ = 0;
    std::optional<std::int32_t> remembered_;
    int pending_ = 0;
    bool choice_ = false;
};

}  // namespace station
