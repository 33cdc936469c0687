// TDnbBridge: the client of the bank's fuel business-card processing server,
// one per bank terminal whose "DNB" settings are on. Around a bank card
// payment it asks the server to prepare the payment (the server answers
// with its own prices and discounts), attaches the bank's data, confirms
// the payment with the fiscal receipt's data, and cancels refunded orders
// once the refund's receipts are printed.
//
// Every exchange is one HTTP POST of a JSON message (dnb_messages.h) to the
// primary URL, then to the secondary one when the primary fails; an
// exchange that broke off (error 12017) is tried once more after 500 ms.
// Requests travel in windows-1251; answers are read in windows-1251 when
// their Content-Type says so, else as UTF-8.
//
// Kept on disk, in the data folder (NR_DATA_DIR):
//  - the journal of completed payments and cancels (setting "JournalFile"):
//    one JSON array, "[" CR LF entry CR LF "]", each later entry replacing
//    the closing bracket with "," entry CR LF "]". Owner-only file.
//  - the postponed refunds waiting for their receipts,
//    "dnb_refunds_<terminal>.json", rewritten whole on every change and read
//    back at creation, so a refund survives a restart. Owner-only file.
//    A file that cannot be read is moved aside (".bad", ".bad1", ...) and
//    logged, so the next change does not write over the refunds it holds.
// Card hash, masked card number and RRN never reach the log: the request
// and answer texts are logged with those members as "***".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/terminals/bank/dnb_messages.h"
#include "devices/terminals/bank/http_client.h"
#include "devices/terminals/bank/pilot_config.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace terminals {

class TRudTermCallbackClient;

NR_DECLARE_EXCEPTION(EDnbBridgeError, rtl::Exception);

// The request version every message carries (hexadecimal 4F453032).
constexpr std::int64_t kDnbProtocolVersion = 1329934386;

// One ware line of a cancel.
struct TdnbCancelRecord {
    std::string Name;
    std::string ProductIndex;
    std::int32_t Quantity = 0;  // thousandths of the item's unit
    std::int32_t Amount = 0;    // smallest currency units
};
using TdnbCancelRecordArray = std::vector<TdnbCancelRecord>;

// The fiscal data of one receipt as the bridge needs it.
struct TDnbReceipt {
    std::int64_t fiscalSign = 0;
    std::int64_t fiscalDriveNumber = 0;
    std::int64_t fiscalDocNumber = 0;
    std::int64_t taxMode = 0;
    rtl::TDateTime dateTime;
    std::vector<std::int32_t> wareCodes;  // codes of the receipt's ware positions
};

// One ware of the sale for a wares prepare.
struct TDnbOrderItem {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    double quantity = 0;  // in the ware's unit
    std::uint8_t discountType = 0;
    double discountValue = 0;
};

// What the host tells of a ware: its VAT and measurement unit.
struct TDnbWareInfo {
    bool found = false;
    bool haveVat = false;
    double vat = 0;  // per cent
    std::string measurementUnits;
};
// Fills the information of the wares by their codes (one entry each).
using TDnbWareInfoQuery = std::function<void(const std::vector<std::int32_t>& codes, std::vector<TDnbWareInfo>& info)>;

class TEndpoint {
public:
    TEndpoint(const std::string& url, std::int32_t timeoutSeconds);
    ~TEndpoint();

    std::int32_t Timeout;
    std::string Server;  // scheme://host[:port], also its name in the log
    std::string Path;

    // Posts the text (UTF-8); the answer comes back in UTF-8. Raises the
    // client's errors after the retry.
    void Post(const std::string& text, std::string& answer, std::int32_t& status);

private:
    void Connect();
    void Disconnect();

    std::unique_ptr<THttpSession> session_;
    std::unique_ptr<THttpConnection> connection_;
};

// One postponed refund as its file keeps it.
struct TDnbPostponedRefund {
    std::unique_ptr<TTransaction> transaction;
    std::string rrn;
    TdnbCancelRecordArray records;
};
// The bridge writes a few refunds; a file bigger than this is not its own.
constexpr std::int64_t kDnbPostponedFileMaxBytes = 16 * 1024 * 1024;
// The postponed refunds file's text, by transaction number (the last of two
// with one number wins). Raises std::exception on text that is not one.
std::map<std::int32_t, TDnbPostponedRefund> ReadPostponedRefunds(const std::string& text);

class TDnbBridge {
public:
    TDnbBridge(std::int32_t termId, TRudTermCallbackClient* client, std::int32_t wsId, const TPilotPcxConfig& config,
               std::string terminalId);
    ~TDnbBridge();
    TDnbBridge(const TDnbBridge&) = delete;
    TDnbBridge& operator=(const TDnbBridge&) = delete;

    void SetShift(std::int32_t shiftNumber, rtl::TDateTime start);

    // price, quantity (millilitres) and amount in and out.
    bool PrepareFuelPayment(std::int32_t transactionNumber, bool byMoney, std::unique_ptr<TTransaction>& transaction,
                            std::int64_t& price, std::int64_t& quantity, std::int64_t& amount, std::int64_t taxRate,
                            const std::string& quantityUnitName, const std::string& priceUnitName,
                            const std::string& productName, std::int32_t productCode, const std::string& cardHash,
                            const std::string& cardMasked);
    // total (smallest units) in and out.
    bool PrepareWaresPayment(std::int32_t transactionNumber, const std::string& cardMasked,
                             std::unique_ptr<TTransaction>& transaction, std::int64_t& total,
                             const std::vector<TDnbOrderItem>& items, const std::string& cardHash);
    void SetAcquiringInfo(TTransaction& transaction, const std::string& rrn);
    bool Payment(std::unique_ptr<TTransaction> transaction, const TDnbReceipt& receipt);
    bool PaymentByReceipts(std::unique_ptr<TTransaction> transaction, const std::vector<TDnbReceipt>& receipts);
    void AddPostponedRefund(std::int32_t transactionNumber, std::unique_ptr<TTransaction> paid, const std::string& rrn,
                            const TdnbCancelRecordArray& records);
    bool HasPostponedRefund(std::int32_t transactionNumber) const;
    // False when the server did not take the cancel: the refund stays kept.
    bool RunPostponedRefund(std::int32_t transactionNumber, bool success, const std::vector<TDnbReceipt>& receipts);
    // False when the server did not take the cancel.
    bool CancelPayment(std::int32_t transactionNumber, const TTransaction& paid, const std::string& rrn,
                       const TDnbReceipt* receipt, bool withReceipt, const TdnbCancelRecordArray& records);
    bool CancelByReceipts(std::int32_t transactionNumber, const TTransaction& paid, const std::string& rrn,
                          const std::vector<TDnbReceipt>& receipts, const TdnbCancelRecordArray& records);
    // The configurator's link check: true, or the failure raised.
    bool IsClient();

    std::string NewTransactionId(std::int32_t transactionNumber);
    static std::string FormatTime(rtl::TDateTime t);

    // Seams: the local time the ids and stamps use.
    std::function<rtl::TDateTime()> Now;
    // The host's ware information; without it every ware counts as unknown
    // (20 % VAT, no unit).
    TDnbWareInfoQuery WareInfo;
    std::int32_t Counter = 0;
    const std::string& JournalPath() const { return journalPath_; }
    const std::string& PostponedPath() const { return postponedPath_; }
    const TEndpoint* Primary() const { return primary_.get(); }
    const TEndpoint* Secondary() const { return secondary_.get(); }

private:
    using TPostponed = TDnbPostponedRefund;

    void FillHost(TPOSHost& host) const;
    std::unique_ptr<TPaymentPrepareRequest> NewPrepareRequest(std::int32_t transactionNumber,
                                                              const std::string& cardMasked,
                                                              const std::string& cardHash);
    // The answer with error code 0; none after a failed exchange (logged) or
    // code 200; EDnbBridgeError with the server's text for other codes.
    std::unique_ptr<TPaymentPrepareResponse> Prepare(const TPaymentPrepareRequest& request);
    std::unique_ptr<TDnbEntity> Request(const TRRBase& request, const rtl::ClassInfo& expected);
    bool SendToEndpoint(TEndpoint& endpoint, bool primary, const std::string& text, std::string& answer);
    void LogRequest(int level, const TEndpoint& endpoint, bool primary, const std::string& text) const;
    void WriteJournal(const TTransaction& transaction, const char* kind);
    void SavePostponed() const;
    void LoadPostponed();
    void Log(int level, const std::string& text) const;

    std::int32_t wsId_;
    const TPilotPcxConfig& config_;
    std::string terminalId_;
    std::unique_ptr<TEndpoint> primary_, secondary_;
    std::string shiftStartTime_;
    std::int32_t shiftNumber_ = 0;
    std::string journalPath_;
    std::string postponedPath_;
    std::map<std::int32_t, TPostponed> postponed_;
};

// The member values of card data in a JSON text replaced by "***".
std::string RedactCardData(const std::string& json);
// A file name placed in the data folder unless it names its own folder.
std::string DnbDataFileName(const std::string& name);

}  // namespace terminals
