// A shop sale between its stock step and its recording: the wares left the
// stock (or came back, for a return) in the storage's own transaction, the
// receipts are printing, and the sale's rows are written only at the end.
// A workstation killed in between (the register hung while printing, or
// right after Enter) left the stock changed with no sale, no receipt and
// no record.
//
// So the sale is open in a file from the stock step until it is recorded
// or rolled back: the stock change as performed and the register
// transactions of its receipts. The next start settles what a kill left
// (SettleOpenShopSales): a sale none of whose receipts the register
// printed gets its stock back, as a Decline would have done, and nothing
// else stays of it. A sale whose receipt was printed is not made up from
// the file (its rows are built from the window's bill, which died with
// the program): its wares stay sold and the operator is told which
// receipt to record by hand; the file is set aside as ".printed".
//
// File "<time>-<n>.open", lines "key=value": started (the day count),
// stock (code;signed quantity;component 0/1), receipt (a transaction id),
// replaced whole through a temporary file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/shop/ware_messages.h"
#include "platform/rtl/datetime.h"

namespace data {
class TEventStreamEnumeration;
}

namespace station {

struct TOpenShopSale {
    std::string path;
    rtl::TDateTime started;
    std::vector<data::TWareForOp> stock;  // as the stock step performed it
    std::vector<std::int32_t> receipts;   // the register's transactions
};

// The text of an open sale and its reader (false on a damaged text).
std::string OpenShopSaleToText(const TOpenShopSale& sale);
bool OpenShopSaleFromText(const std::string& text, TOpenShopSale& sale);

class TShopOpenSales {
public:
    explicit TShopOpenSales(std::string folder) : folder_(std::move(folder)) {}

    // The stock step changed the stock: the sale is open from now. A sale
    // still open here is replaced (one sale at a time per window).
    void Begin(const std::vector<data::TWareForOp>& performed, rtl::TDateTime now);
    // A receipt of the open sale was queued on the register.
    void NoteReceipt(std::int32_t tid);
    // The sale was recorded (or kept for recording) or its stock given
    // back: nothing is open any more.
    void End();
    bool IsOpen() const { return !current_.path.empty(); }

    // The sales a kill left open, oldest first; a damaged file is set aside
    // as ".bad" and counted in damaged.
    std::vector<TOpenShopSale> Left(int* damaged = nullptr) const;
    const std::string& Folder() const { return folder_; }

private:
    void Write();
    std::string folder_;
    TOpenShopSale current_;
};

struct TOpenSaleSettling {
    // Performs a stock change as the stock step does (on the main computer
    // or through it); false with the reason.
    std::function<bool(const std::vector<data::TWareForOp>& stock, std::string& error)> perform;
    // Whether the register printed the receipt of that transaction since
    // the sale began (this workstation's register operation records).
    std::function<bool(std::int32_t tid, rtl::TDateTime since)> printed;
    // The operator is told (the text; the caption is "Магазин").
    std::function<void(const std::string& text)> tell;
};

// Whether the register of that workstation printed the receipt of the
// transaction since the time given (its transaction numbers start again
// with each run, so older records do not count).
bool ShopReceiptPrinted(data::TEventStreamEnumeration& records, std::uint8_t wsid, std::int32_t tid,
                        rtl::TDateTime since);

// Settles the sales a kill left open; answers how many got their stock
// back. A stock change that fails stays open for the next start.
int SettleOpenShopSales(const TShopOpenSales& sales, const TOpenSaleSettling& settling);

}  // namespace station
