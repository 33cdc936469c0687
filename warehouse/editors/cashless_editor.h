// What the cashless expenditure editor decides: wares sold to a client on
// account, with the document's VAT rate, the consignment note and the
// invoice. Its line amounts, checks, change test and save run here over
// plain rows; the window binds its grid to Lines() and shows Sums(). A
// reduced bill-only mode serves the reservations: it prints the bill and
// stores nothing.
//
// Before changing anything, know that:
//   1. An edited document is unposted, rewritten and posted as a
//      correction in one transaction: a failure anywhere leaves the stored
//      document, its stock, the client's reservations and the report
//      quantities as they were.
//   2. Posting takes the wares off the client's reservations (the shop
//      storage does it inside the posting's ware operation).
//   3. The change test compares the VAT rate too: a stored document whose
//      rate alone changed is saved again (its sums and office events
//      depend on the rate).
//   4. The earliest moment (the stored time, or the opening moment for a
//      new document) decides whether re-posting is offered after a save.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/reservation_editor.h"

namespace warehouse::editors {

inline constexpr char kCashlessCaption[] = "Безналичный расход товара";

struct TCashlessLine {
    std::int32_t wareCode = -1;
    std::string wareName;
    std::int32_t unitCode = 0;
    std::string unitName;
    double price = 0;  // the ware's current price
    std::optional<double> quantity;
    double nds = 0;                     // the line's VAT rate
    std::optional<double> tradePrice;  // the selling price
    std::int32_t rowNumber = 0;
    double amount = 0;  // the ware's stock when it was added
};

// The three calculated amounts of a line, money to 1/10000.
struct TCashlessLineSums {
    rtl::Currency withoutVat, vat, withVat;
};
TCashlessLineSums CashlessLineAmounts(const TCashlessLine& line, double headerNds, bool perWareVat);
// "нет" for no rate, else the rate as "0.##" and "%".
std::string CashlessVatText(std::optional<double> nds);
// The requisites text of a client for the prints: the non-empty parts,
// each followed by ", ", then the correspondent bank; a final comma dropped.
std::string RequisitesText(const TClientRow& client);

struct TCashlessEnv {
    bool vatUsage = false;          // VatUsage
    bool perWareVat = false;        // EnableWareWithDiffVATInOneDoc
    bool allowZeroPrice = false;    // AllowCashlessExpenditureByZeroPrice
    bool useNDS = false;            // TradeConfig.useNDS
    double defNDS = 0;              // TradeConfig.defNDS
    bool mainStore = false;
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    std::function<rtl::TDateTime()> shiftStart;          // the open shift's start, default 0
    std::function<void()> reorganizeOnConfirm;           // offer to re-post now
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    std::vector<TClientRow> buyers;  // not the own firm
    std::vector<TClientRow> ownFirm;
};

class TCashlessEditor {
public:
    TCashlessEditor(IExtIncomePrompts& prompts, TCashlessEnv env);
    TCashlessEditor(const TCashlessEditor&) = delete;
    TCashlessEditor& operator=(const TCashlessEditor&) = delete;

    const TCashlessEnv& Env() const { return env_; }

    // ---- opening ----
    void NewDocument();
    // The stored document (raises when it or one of its wares cannot be
    // loaded); a reversed one opens read-only.
    void LoadFromDB(std::int32_t code);
    void SetReadOnly();
    bool ReadOnly() const { return readOnly_; }
    bool Reversed() const { return reversed_; }
    std::string Title() const;
    // A new document holding a reservation's client and lines.
    void FromReservation(std::int32_t client, const std::vector<TReservationLine>& lines);
    // Bill-only mode for a reservation: nothing is ever stored.
    void BillOnly(std::int32_t client, const std::vector<TReservationLine>& lines);
    bool IsBillOnly() const { return billOnly_; }

    // ---- header ----
    rtl::TDateTime createdAt{0.0};
    std::string docNo;
    std::int32_t clientId = -1;
    std::optional<double> nds;
    rtl::TDateTime consDocDT{0.0}, invoiceDocDT{0.0};
    std::string consDocNo, invoiceDocNo;
    std::string inn, kpp;  // the own firm's
    std::string VatText() const { return CashlessVatText(nds); }
    const TClientRow* Buyer() const { return FindClient(env_.buyers, clientId); }

    // ---- lines ----
    std::vector<TCashlessLine>& Lines() { return lines_; }
    const std::vector<TCashlessLine>& Lines() const { return lines_; }
    std::int32_t Current() const { return current_; }
    void SetCurrent(std::int32_t row) { current_ = row; }
    std::int32_t Find(std::int32_t ware) const;
    // A ware (the picker's choice; -1 none): a ware present becomes current
    // and adds nothing; false when nothing was added.
    bool AppendWare(std::int32_t ware);
    bool InputBarcode(const std::string& barcode);
    bool SetQuantity(std::int32_t row, std::optional<double> value);
    bool SetTradePrice(std::int32_t row, std::optional<double> value);
    bool DeleteRow(std::int32_t row);
    TCashlessLineSums Sums(const TCashlessLine& line) const;
    TCashlessLineSums Totals() const;

    // ---- taxes and prices ----
    // The taxes dialog's values: VAT on and its rate.
    void ApplyTaxes(bool vatOn, double rate);
    // Every line's selling price at the ware's current price.
    void PricesFromRetail();
    // tag -1 a discount, 1 a markup, of v percent.
    void ApplyDiscountOrMarkup(int tag, double v);

    // ---- checks and saving ----
    bool CheckHat();
    bool CheckDetails();
    bool WasChanged();
    // "Ок": true when the window closes with OK.
    bool OkAction();
    // The save in one transaction (raises on failure; nothing changed).
    void DoSaveDoc();
    // Whether the window may close without OK (asked).
    bool CloseQuery();
    // The checks before a print.
    bool CheckPrintable();

    std::int32_t DocCode() const { return docCode_; }
    bool ReorganizeNeeded() const { return reorganize_; }
    rtl::TDateTime OpeningTime() const { return opening_; }
    rtl::TDateTime EarliestTime() const { return earliest_; }

private:
    rtl::TDateTime Now() const;
    bool Fail(const std::string& text);
    bool InCurrentShift(rtl::TDateTime moment) const;
    void AddReservationLines(const std::vector<TReservationLine>& lines);

    IExtIncomePrompts& prompts_;
    TCashlessEnv env_;
    std::vector<TCashlessLine> lines_;
    std::int32_t current_ = -1;
    std::int32_t docCode_ = -1;
    bool readOnly_ = false;
    bool billOnly_ = false;
    bool reversed_ = false;
    rtl::TDateTime reverseDate_{0.0};
    rtl::TDateTime opening_{0.0};
    rtl::TDateTime earliest_{0.0};
    bool reorganize_ = false;
};

// Deletes the stored document: the slices after it disabled when asked
// (a refusal: false), unposted with the office told, deleted, re-posting
// marked from its time. True when it is gone.
bool DeleteCashlessExpenditure(std::int32_t code, IExtIncomePrompts& prompts);

}  // namespace warehouse::editors
