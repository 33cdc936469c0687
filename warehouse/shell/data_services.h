// The data module's small services: what the main window, the document
// editors, the dictionary forms and the reports ask of the one data module
// (a ware by its scanned barcode, a ware's figures, group paths, drafts,
// the rights of the document and dictionary functions, the shift and
// closed-period tests, the locks of ware operations, payment names and the
// dictionary export for the office).
//
// TDataServices owns none of what it works on: the data module (TData)
// hands it the database module, the shop storage, the store mode, its own
// trade object code and folders through TDataServicesContext, and keeps
// one instance for its life (Instance(), read by the plain functions that
// shared forms call without a module at hand).
//
// What a reader must know before changing this:
//  1. Values that come from outside (a scanned text, a ware or group code)
//     are bound as statement parameters; table, field and condition texts
//     of GetNextCode are the callers' constants.
//  2. Database errors pass to the caller; the only boxes shown here are
//     EnsureRelayOpened's, followed by the silent abort (rtl::EAbort).
//  3. The trade database's TradeConfig row is read at each call, so a
//     setting changed by a configuration form counts at once.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drivers/observable_model.h"
#include "platform/rtl/datetime.h"

namespace core {
class TExchangeFolders;
}
namespace data {
class TDataRec;
class TShopStorage;
class TWarehouseDbm;
}  // namespace data

namespace warehouse {

class TSkladarNetworkClient;

// The station's shift row (desktop table Relay, WSID 0) as the tests of
// the shift need it; Exists is false when the station has no such row.
struct TStationRelay {
    bool Exists = false;
    rtl::TDateTime StartTime{};
    rtl::TDateTime EndTime{};
    bool InProgress = false;
    bool Closing = false;
};

// Reads the station's shift row afresh through the database module.
TStationRelay ReadStationRelay(data::TWarehouseDbm& dbm);

// What the services work on, owned by the data module. Members left empty
// take the defaults named beside them when the services are made.
struct TDataServicesContext {
    data::TWarehouseDbm* Dbm = nullptr;           // both stores; required
    data::TShopStorage* ShopStorage = nullptr;    // the locks when not connected to the main computer
    std::function<bool()> IsMainStore;            // required
    std::function<std::int32_t()> TradeObjectCode;  // required: RudCfg.RudID
    std::function<std::string()> DataFolder;        // default core::RudDataDir()
    std::function<TStationRelay()> StationRelay;    // default ReadStationRelay(*Dbm)
    // The rights of the logged-in user; default: the process-wide access
    // manager's current user (no user: no right, not an administrator).
    std::function<bool(const std::string& path, int right)> CanAccess;
    std::function<bool()> UserIsAdmin;
    // Options; defaults: the warehouse option and the station's program option.
    std::function<bool()> AllUsersCanEditDicts;
    std::function<bool()> DisableEditingStoreDocsFromClosedRelays;
    // The station-link client while this program is connected to the main
    // computer, else null; default: the process-wide client when connected.
    std::function<std::shared_ptr<TSkladarNetworkClient>()> MainComputerClient;
    // The office link's box folders; default: set up on first use below
    // the boxes root (key "path" of boxes.ini in InstallFolder, else
    // DataFolder), as the link sets up its own, whether it runs or not.
    std::function<const core::TExchangeFolders*()> OfficeBoxes;
    std::function<std::string()> InstallFolder;     // default core::RudPath()
    // The data module's trade-database-locked flag ("FDBLocked" and
    // "FDBUnLocked" events); default: never locked.
    std::function<bool()> IsFDBLocked;
};

// One ware found by a scanned text.
struct TBarcodeWare {
    std::int32_t Code = -1;
    std::int32_t GroupCode = 0;
    std::int32_t UnitCode = 0;
    double Multiplier = 1;  // quantity per scan
    bool Several = false;   // more than one active ware has this barcode
    bool ByCode = false;    // found by a code inside the text, not by a registered barcode
};

// The rights of a dictionary, bit n for right n (0 view … 5 no changes of details).
using TAccessRightSet = std::bitset<6>;

// Document kinds with an auto-save of their own, and where it lies.
struct TAutoSavedDocument {
    int Kind = 0;
    std::string Path;
};

class TDataServices {
public:
    explicit TDataServices(TDataServicesContext context);
    ~TDataServices();
    TDataServices(const TDataServices&) = delete;
    TDataServices& operator=(const TDataServices&) = delete;

    // The services of the data module that exists now (null when none).
    static TDataServices* Instance();

    // ---- ware lookup ----
    TBarcodeWare FindWareByBarCodeCheckMulti(const std::string& text);
    std::int32_t FindWareByBarCodeCheckMulti(const std::string& text, std::int32_t& groupCode, bool& several,
                                             bool& byCode, double& multiplier, std::int32_t& unitCode);
    std::int32_t FindWareByBarCode(const std::string& text, std::int32_t& groupCode, bool& byCode,
                                   double& multiplier, std::int32_t& unitCode);
    bool GetWareSnapshot(std::int32_t wareCode, double& quantity, double& price, double& avgSelfPrice);
    bool GetWareInfo(std::int32_t wareCode, std::string& name, std::string& unitName);
    std::string GetParentsGroupNames(std::int32_t groupCode);
    std::int32_t GetNextCode(const std::string& table, const std::string& field, const std::string& condition = {});

    // ---- shift and period ----
    bool RelayInProgress();
    void EnsureRelayOpened();
    bool IsDateTimeInClosedPeriod(rtl::TDateTime moment);
    // The start of the closed period (TradeConfig's slice), 0 when none.
    rtl::TDateTime ClosePeriodDate();
    void ForeignEventNotification(const data::TDataRec& record);
    // Signalled when the station's shift changes.
    core::TModel RelayChangeEvent;

    // ---- document numbers ----
    std::string AddComplimentDocNo(const std::string& docNo);
    // The caption of the editors' check box that adds the mark, when the
    // trade configuration allows the mark: its name, or
    // "<Дополнительный признак>" when it has none.
    std::optional<std::string> ComplimentDocNoCaption();

    // ---- rights ----
    bool IsAdmin();
    bool IsAllowedToReorganize();
    bool IsAllowedToEditDocs();
    bool IsAllowedToDeleteDocs();
    bool IsAllowedToMakeProviderReturns();
    bool IsAllowedToEditRequests();
    bool IsNotAllowedToModifyRequest();
    bool IsAllowedToDeleteInventory();
    bool IsAllowedToCreateBarcodes();
    bool IsAllowedToModifyBarcodes();
    bool IsAllowedToCreateGlobalBarcodes();
    TAccessRightSet DictionaryAccessRights(const std::string& accessObjectPath);
    void CheckIsOneTradeObject();
    bool IsOneTradeObject() const { return oneTradeObject_; }

    // ---- locks of ware operations ----
    bool LockWareOperations(std::int32_t kind, const std::string& reason, std::string& message);
    bool LockWareSells(std::int32_t kind, const std::string& reason, std::string& message);
    bool UnlockWareOperations();
    bool UnlockWareSells();

    // ---- drafts ----
    std::string GetDraftsPath();
    void SaveDraftToFile(const std::vector<std::string>& lines, int kind, bool autoSave, std::string& fileName);
    void SaveDraftToFile(const std::vector<std::string>& lines, const std::string& name, bool autoSave,
                         std::string& fileName);
    // The one folder of the auto-saves: "AutoSave/" in the drafts folder.
    std::string AutoSaveFolder();
    // The auto-saved stock count, revaluation and supplier receipt that are
    // there now (after an unclean exit), in that order.
    std::vector<TAutoSavedDocument> FindAutoSavedDocuments();
    void DeleteAutoSaves();

    // ---- other services ----
    void ClearTradeObjectsVersion();
    void ResetWaresVer() {}
    void ResetProvidersVer() {}
    bool IsFDBLocked() const { return context_.IsFDBLocked(); }
    // The trade database's path as connected.
    std::string DatabaseName() const;
    std::string OutboxSubfolder();
    std::string InboxSubfolder();
    std::string GetPaymentName(std::int32_t paymentType);
    void ExportTablesToOffice(const std::string& folder);

    bool IsMainStore() const { return context_.IsMainStore(); }
    data::TWarehouseDbm& Dbm() const { return *context_.Dbm; }

private:
    bool Allowed(const char* path, int right);
    std::vector<std::string> DraftFolders();

    TDataServicesContext context_;
    bool oneTradeObject_ = false;
    std::unique_ptr<core::TExchangeFolders> boxes_;  // the default OfficeBoxes
};

// ---- plain functions ----

// "mainQty" in main-store mode, else "amount".
std::string QtyFieldName(bool mainStore);
// The same for the data module that exists now.
std::string QtyFieldName();
bool IsDateTimeInClosedPeriod(rtl::TDateTime moment);
std::string AddComplimentDocNo(const std::string& docNo);
// True when the data module exists and its user is an administrator.
bool IsAdmin();
// The kind names of the drafts (0 to 9); empty for another number.
std::string DraftKindName(int kind);
// A separator appended unless the path is empty or ends with one ("/" or "\").
std::string PathWithSeparator(const std::string& path);
// The office link's user folders of the outbox and the inbox, with a separator.
std::string OutboxSubfolder(const core::TExchangeFolders& boxes);
std::string InboxSubfolder(const core::TExchangeFolders& boxes);
std::string OutboxSubfolder();
std::string InboxSubfolder();
// Every character is a digit 0 to 9 (true for an empty text).
bool AllDigits(const std::string& text);
// Style bits of StyledText.
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleItalic = 2;
// Markup of the program's markup labels.
std::string StyledText(const std::string& text, const std::string& colour, int style, const std::string& size);
// Shared forms ask it; this program is never unmanaged.
inline bool UnmanagedMode() { return false; }

}  // namespace warehouse
