// Goods receipts ("Товарный чек"): non-fiscal statements of a sale printed
// on an ordinary printer through the report layer. The fuel receipt covers
// one fuelling (the fuel sale journal and the pumps ask for it); the
// receipt copy covers a shop sale receipt (the ware sale journal, and the
// sale window for the workstation's last sale).
//
// Fuel receipts print on the main thread and one at a time: a request that
// finds one printing, or a modal window open, comes back through the
// dispatcher 1000 ms later until it can run. A template file of ours under
// the receipt's name replaces the built-in layout; a file of another
// engine counts as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace devices {
class TCheckCopy;
}
namespace report {
struct TPreparedReport;
}
namespace data {
class TShopStorage;
}
namespace db {
class IDeskConnection;
}

namespace station {

inline constexpr char kFuelCheckTemplate[] = "fuelSaleCheckReport";
inline constexpr char kCheckCopyTemplate[] = "shop.checkcopy";

// The station's names the receipts print (the RudCfg row).
struct TReceiptOrgInfo {
    std::string name;              // Name
    std::string inn;               // INN
    std::string organizationName;  // OrganizationName
    std::string shopOrganizationName;
};

struct TGoodsReceiptServices {
    // "Печатать товарный чек на обычном принтере".
    std::function<bool()> printOnPrinter;
    // "Автоматически печатать товарный чек на принтере при каждой продаже".
    std::function<bool()> autoPrint;
    // Whether a modal window is open now; absent: never.
    std::function<bool()> modalWindowActive;
    std::function<TReceiptOrgInfo()> org;
    // The template files a name stands for, in look-up order; absent: none.
    std::function<std::vector<std::string>(const std::string& name)> templateFiles;
    std::function<void(const std::string& text, const std::string& caption)> showError;
};

// One fuelling, in the order PrintFuelCheck takes its arguments.
struct TFuelCheckData {
    std::string paymentName;
    std::int32_t pumpNo = 0;
    std::int32_t productCode = 0;
    std::string fuelClass;
    std::string carNumber;
    std::string clientName;
    std::string waybillNumber;
    std::int32_t ecrSection = 0;
    std::int32_t wsid = 0;
    bool checkPrinted = false;
    double discountValue = 0;
    std::uint8_t discountKind = 0;
    std::int32_t sideNumber = 0;
    std::string productName;
    std::int32_t additionalPaymentInfo = 0;
    std::int32_t paymentInfo = 0;
    std::int32_t paymentType = 0;
    rtl::Currency price;  // per litre before the discount
    rtl::Currency cost;
    double amount = 0;  // litres
    rtl::TDateTime time;
};

class TFuelCheckPrinter {
public:
    explicit TFuelCheckPrinter(TGoodsReceiptServices services);
    ~TFuelCheckPrinter();

    // Prints the receipt now or, while one prints or a modal window is
    // open, retries every 1000 ms through the dispatcher.
    void PrintFuelCheck(const TFuelCheckData& data);
    // The laid-out receipt (tests, and the print step).
    std::unique_ptr<report::TPreparedReport> PrepareFuelCheck(const TFuelCheckData& data) const;
    bool Printing() const { return printing_; }
    // Requests waiting for their turn.
    int Waiting() const { return waiting_; }

private:
    void TryPrint(const TFuelCheckData& data);

    TGoodsReceiptServices services_;
    bool printing_ = false;
    int waiting_ = 0;
    std::shared_ptr<bool> alive_;
};

// The pumps' goods receipts after a sale, printed as fuel receipts.
class TPumpGoodsReceipts final : public pumps::IGoodsReceipts {
public:
    explicit TPumpGoodsReceipts(TFuelCheckPrinter& printer) : printer_(printer) {}
    void Print(const pumps::TGoodsReceipt& receipt) override;

private:
    TFuelCheckPrinter& printer_;
};

// The shop's receipt copies.
class TCommonShopReports {
public:
    explicit TCommonShopReports(TGoodsReceiptServices services);

    void SetShopName(std::string name) { shopName_ = std::move(name); }
    // The copy dated as given; at once (one copy, no dialog) or in the
    // preview.
    void PrintReceiptCopy(const devices::TCheckCopy& copy, rtl::TDateTime date, bool printAtOnce);
    std::unique_ptr<report::TPreparedReport> PrepareReceiptCopy(const devices::TCheckCopy& copy,
                                                                rtl::TDateTime date) const;

private:
    TGoodsReceiptServices services_;
    std::string shopName_;
};

// "5 марта 2026 г.": the receipt copy's date.
std::string ReceiptCopyDate(rtl::TDateTime date);

// The copy of the workstation's last shop receipt printed at once; false
// when there is none or it has no lines. The units' names come from the
// storage.
bool PrintLastWareReceiptCopy(data::TShopStorage& storage, std::int32_t wsid, const TGoodsReceiptServices& services);

// The copy of a stored receipt: one line per position with its ware's name
// and unit (sections and amounts filled too).
std::unique_ptr<devices::TCheckCopy> ReceiptCopyOf(data::TShopStorage& storage, std::int32_t checkId,
                                                   rtl::TDateTime* time = nullptr);

// The workstation's services: the options of the program options, the
// names of the station's configuration row, the template look-up of the
// report manager, error boxes of the core's dialogs; the modal-window test
// comes from the window layer (absent here).
TGoodsReceiptServices StationGoodsReceiptServices(db::IDeskConnection& station);

}  // namespace station
