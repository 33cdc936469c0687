// The sale receipt a ware return refers to, chosen without the window
// "Выбор чека продажи": this workstation's sale receipts holding the first
// ware to return, within optional time bounds, each with its lines, and
// which return lines the receipt under the cursor covers (in thousandths,
// a marked ware only by its own marking code). OK needs every line
// covered; a return outside a receipt of the shift ("Возврат по предыдущей
// смене") only with its option.
//
// Also the helpers of returns paid by card: a receipt's lines and whether
// it had returns already. Every value reaches the storage as a bound
// parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
}

namespace station {

// One ware to return.
struct TRetWare {
    std::int32_t wareCode = 0;
    double amount = 0;
    double price = 0;
    double origPrice = 0;
    std::string mark;
};

class TRetWareList {
public:
    void Add(const TRetWare& ware) { items_.push_back(ware); }
    int Count() const { return static_cast<int>(items_.size()); }
    TRetWare& Get(int index) { return items_.at(static_cast<std::size_t>(index)); }
    const TRetWare& Get(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const TRetWare* FindByCode(std::int32_t code) const;
    const TRetWare* FindByCodeAndMark(std::int32_t code, const std::string& mark) const;
    // Same count, and every entry pairs with a different entry of the
    // other list of the same ware and exactly the same amount (marks are
    // not compared).
    bool SameWares(const TRetWareList& other) const;

private:
    std::vector<TRetWare> items_;
};

// The lines of a receipt (without the bundles' components).
TRetWareList LoadReceiptWares(data::TShopStorage& storage, std::int32_t checkId);
// The receipt had returns.
bool ReceiptHasReturns(data::TShopStorage& storage, std::int32_t checkId);

// One listed receipt.
struct TReturnReceipt {
    std::int32_t id = 0;
    rtl::TDateTime time;
    double sum = 0, discount = 0;
    std::int32_t paymentId = 0;
    std::string paymentName;
    std::int32_t termId = -1, cardTransId = -1, bonusTransTermId = -1, bonusCardTransId = -1;
    std::string waybill;
    std::int32_t lnrTermId = -1, lnrTransId = -1;
};

// One line of the receipt under the cursor.
struct TReturnReceiptLine {
    std::int32_t wareCode = 0;
    std::string name, unitName, mark;
    double amount = 0, price = 0, cost = 0, returnedAmount = 0, origPrice = 0;
};

// How the payment column names a receipt's payment.
struct TReturnReceiptNames {
    // The payment type's display name (no terminal).
    std::function<std::string(std::int32_t code)> displayName;
    // The terminal's name; false for a terminal the driver manager does
    // not know.
    std::function<bool(std::int32_t term, std::string& name)> terminal;
    // The name configured at the terminal for its money, cash card or cash
    // card with discount code; empty for another code or no name.
    std::function<std::string(std::int32_t term, std::int32_t code)> configuredName;
};
std::string ReturnReceiptPaymentName(std::int32_t code, std::int32_t term, const TReturnReceiptNames& names);

// What the selection hands back.
struct TReturnReceiptChoice {
    std::int32_t receiptId = -1;
    bool outsideShift = false;
    std::int32_t lnrTransId = -1, lnrTermId = -1;
    std::string waybill;
    std::int32_t bonusCardTransId = -1, bonusTermId = -1;
    std::int32_t cardTransId = -1, cardTermId = -1;
    std::int32_t paymentId = 0;
};

class TReturnReceiptSelection {
public:
    TReturnReceiptSelection(data::TShopStorage& storage, std::int32_t wsid, TRetWareList& wares,
                            std::optional<std::set<std::int32_t>> allowedIds, TReturnReceiptNames names);

    // Reads the receipts again when the bounds changed the statement, and
    // goes to the newest.
    void Load();
    const std::vector<TReturnReceipt>& Receipts() const { return receipts_; }
    int Current() const { return current_; }
    // Moves to a receipt: its lines and the cover of the return lines.
    void SetCurrent(int index);
    const std::vector<TReturnReceiptLine>& Lines() const { return lines_; }
    // Per return line: the receipt under the cursor covers it.
    const std::vector<bool>& Found() const { return found_; }
    const TRetWareList& Wares() const { return wares_; }
    // The ware's name and unit of each return line (read once).
    const std::vector<std::pair<std::string, std::string>>& RetItemNames() const { return retNames_; }
    bool OkEnabled() const;

    // The bound fields' texts: empty removes the bound, a text that parses
    // sets it one second wider, another text changes nothing.
    void SetLowerText(const std::string& text, rtl::TDateTime now);
    void SetUpperText(const std::string& text, rtl::TDateTime now);

    // OK (the receipt under the cursor) or the return outside the shift;
    // the return lines take the prices of the receipt's lines.
    TReturnReceiptChoice Choose(bool outsideShift);

    // The statement last read (for the benchmark and the tests).
    const std::string& LastQuery() const { return lastQuery_; }

private:
    std::string ReceiptsQuery(std::vector<rtl::Variant>& params) const;
    void MatchLines();
    void TakePrices();

    data::TShopStorage& storage_;
    std::int32_t wsid_;
    TRetWareList& wares_;
    std::optional<std::set<std::int32_t>> allowed_;
    TReturnReceiptNames names_;
    std::int32_t wareCode_ = 0;
    std::optional<rtl::TDateTime> lower_, upper_;
    std::string lastQuery_;
    std::vector<TReturnReceipt> receipts_;
    int current_ = -1;
    std::vector<TReturnReceiptLine> lines_;
    std::vector<bool> found_;
    std::vector<std::pair<std::string, std::string>> retNames_;
};

// A bound field's text: "date time", a time of today (no "."), or a date
// at midnight; none when it does not parse.
std::optional<rtl::TDateTime> ParseReceiptBound(const std::string& text, rtl::TDateTime now);

}  // namespace station
