// The current shift's sales journal ("Журнал продаж"): the receipts the
// cash desks write into the trade database, newest first, with the lines
// of the current receipt (the lines of a set's components left out), kept
// up to date every five seconds while the window is open.
//
// A refresh reads only what can have changed: the receipts from the newest
// one shown on, the number of receipts, and the current receipt's lines.
// The list is read whole again only when the count says that receipts
// were removed or written with an earlier time than the newest shown (a
// shift closed, a desk that was offline). The user's place is the current
// receipt's number: it is found again after each refresh, and a receipt
// that is no longer there leaves the journal on the newest one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kSellJournalCaption = "Журнал продаж";
inline constexpr int kSellJournalRefreshMs = 5000;

struct TSellCheck {
    std::int32_t checkId = 0;
    std::int32_t wsid = 0;
    rtl::TDateTime checkTime;
    bool isReturn = false;
    std::optional<double> checkTotal, paidSum, sumDiscount;
    std::int32_t paymentId = 0;
};

struct TSellLine {
    std::int32_t checkId = 0;
    rtl::TDateTime timeStamp;
    bool isReturn = false;
    std::int32_t wareCode = 0;
    std::string wareName, extIdentifier;
    double amount = 0;
    std::optional<double> price, cost;
    std::int32_t ecrSection = 0;
    std::int32_t wsid = 0;
};

class ISellJournalSource {
public:
    virtual ~ISellJournalSource() = default;
    // Every receipt, newest first.
    virtual std::vector<TSellCheck> Checks() = 0;
    // The receipts timed at or after the moment, newest first.
    virtual std::vector<TSellCheck> ChecksFrom(rtl::TDateTime since) = 0;
    virtual std::int64_t CheckCount() = 0;
    // The receipt's lines that are not a set's components.
    virtual std::vector<TSellLine> Lines(std::int32_t checkId) = 0;
    // The reads of one refresh, between these two, may share one reading
    // transaction; nothing by default.
    virtual void BeginReads() {}
    virtual void EndReads() {}
};

class TWareSellJournalLogic {
public:
    using TPaymentName = std::function<std::string(std::int32_t paymentId)>;
    TWareSellJournalLogic(ISellJournalSource& source, TPaymentName paymentName);

    // The window shows: the receipts read, the journal on the receipt of
    // that number (-1 or an unknown one: the newest), its lines read.
    void Show(std::int32_t checkId);
    // The five-second refresh.
    void RefreshData();
    // The window hides: nothing is held.
    void Hide();

    const std::vector<TSellCheck>& Checks() const { return checks_; }
    const std::vector<TSellLine>& Lines() const { return lines_; }
    // The current receipt's row (-1 with none).
    int Current() const { return current_; }
    // The user moves to a row: its lines are read.
    void SetCurrent(int row);
    // The current receipt's number (-1 with none).
    std::int32_t CurrentCheckId() const;
    // How many times the list was read whole (tests, the benchmark).
    int FullReads() const { return fullReads_; }

    // The receipt's texts.
    std::string PayType(const TSellCheck& c) const;
    static std::string WsidName(std::int32_t wsid);
    static std::string IsReturnText(const TSellCheck& c);
    static std::string MoneyInfo(const TSellCheck& c);
    // A money cell: the amount with the currency decimals, nothing for Null.
    static std::string CurrencyText(const std::optional<double>& value);
    // The discount's cell: nothing for Null or 0 as well.
    static std::string DiscountText(const std::optional<double>& value);

private:
    void ReadAll();
    void LocateCheck(std::int32_t checkId);
    void ReadLines();

    ISellJournalSource& source_;
    TPaymentName paymentName_;
    std::vector<TSellCheck> checks_;
    std::vector<TSellLine> lines_;
    int current_ = -1;
    int fullReads_ = 0;
};

// The journal's reads through the trade database's statements.
class TTradeSellJournalSource final : public ISellJournalSource {
public:
    explicit TTradeSellJournalSource(data::tradedb::ITradeStatements& db) : db_(db) {}
    std::vector<TSellCheck> Checks() override;
    std::vector<TSellCheck> ChecksFrom(rtl::TDateTime since) override;
    std::int64_t CheckCount() override;
    std::vector<TSellLine> Lines(std::int32_t checkId) override;
    void BeginReads() override;
    void EndReads() override;

private:
    data::tradedb::ITradeStatements& db_;
};

}  // namespace warehouse
