// The shop storage: the one object through which a program reads and
// changes the shop's wares, stock, prices, reservations and sale rows. The
// data lives in the station's desktop tables or in the Firebird trade
// database; an adapter per back end runs the statements, and everything the
// storage decides (stock control, cost price, document states, inheritance
// down the group tree) is written once here over it.
//
// Rules a reader must keep:
//  1. Every value that comes from an operator, a scanner or another program
//     (barcodes, names, identifiers, codes) reaches SQL as a bound value.
//  2. A ware operation and its document action run in one transaction of
//     the back end, and the in-memory reservations they touch are put back
//     when it rolls back: a failed document action leaves stock as it was.
//  3. The guard (re-entrant) serialises Perform, SyncWare, the alternative
//     groups, the reservations and both lockers between the user interface
//     and the station link's threads. Change listeners run after it is
//     released, so a listener may call back into the storage from another
//     thread without a deadlock.
//  4. The workstation an operation serves is an argument, never taken from
//     the message: the link handler passes its peer's number.
#pragma once

#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/events/fiscal_records.h"
#include "data/shop/config_install.h"
#include "data/shop/ware_messages.h"
#include "data/shop/ware_record.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace data {

// The back end: statements with bound values ("?" placeholders), its
// literals and transactions.
class TShopStorageAdapter {
public:
    virtual ~TShopStorageAdapter() = default;

    virtual std::string BackEndName() const = 0;
    virtual bool IsFirebird() const = 0;
    // Server version text, appended to the start-up log line; may be empty.
    virtual std::string ServerVersion() { return {}; }
    // The database the back end opened, as it was given to the server; the
    // desktop tables are the station database's own: empty.
    virtual std::string DatabasePath() const { return {}; }

    virtual db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    virtual db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    // One statement run for each row of values, prepared once where the back
    // end keeps a prepared statement; the rows affected in all.
    virtual std::int64_t ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows);

    virtual std::string ConvertBooleanForSQL(bool value) const = 0;
    virtual std::string DateTimeToSQL(rtl::TDateTime value) const = 0;
    // A boolean as the back end stores it, for binding.
    virtual rtl::Variant BoolValue(bool value) const = 0;
    // A date-time for binding.
    virtual rtl::Variant DateTimeValue(rtl::TDateTime value) const = 0;

    virtual void StartTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual bool InTransaction() = 0;
    // A run of reads (TShopReadRun): a piece of work that reads many rows
    // one select at a time, outside a transaction of its own, may let the
    // back end keep its selects prepared in one reading transaction until
    // the run ends. Runs nest; by default nothing changes.
    virtual void BeginReadRun() {}
    virtual void EndReadRun() {}

    virtual bool HasTable(const std::string& name) = 0;
    // A select limited to its first n rows in the back end's dialect.
    virtual std::string FirstRows(const std::string& select, int n) const;
    // The condition UPPER(column) LIKE pattern (an SQL expression, such as
    // a parameter), with ESCAPE '\' when escaped, in the back end's dialect.
    virtual std::string UpperLike(const std::string& column, const std::string& pattern, bool escaped) const;
    // The id of a new sale check: the next generator value, or -1 where the
    // table numbers its rows itself.
    virtual std::int32_t NextCheckId() { return -1; }
    // The code of a new interned property value.
    virtual std::int32_t NextPropValueCode();
};

// The run of reads of a scope (see TShopStorageAdapter::BeginReadRun).
class TShopReadRun {
public:
    explicit TShopReadRun(TShopStorageAdapter* adapter) : adapter_(adapter)
    {
        if (adapter_) adapter_->BeginReadRun();
    }
    ~TShopReadRun()
    {
        if (adapter_) adapter_->EndReadRun();
    }
    TShopReadRun(const TShopReadRun&) = delete;
    TShopReadRun& operator=(const TShopReadRun&) = delete;

private:
    TShopStorageAdapter* adapter_;
};

// The desktop tables of the station database.
class TDeskShopStorageAdapter final : public TShopStorageAdapter {
public:
    explicit TDeskShopStorageAdapter(db::IDeskConnection& connection) : connection_(connection) {}

    std::string BackEndName() const override { return "БД Paradox"; }
    bool IsFirebird() const override { return false; }
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    std::string ConvertBooleanForSQL(bool value) const override { return value ? "TRUE" : "FALSE"; }
    std::string DateTimeToSQL(rtl::TDateTime value) const override;
    rtl::Variant BoolValue(bool value) const override { return rtl::Variant(value ? 1 : 0); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override;
    void StartTransaction() override { connection_.BeginTransaction(); }
    void CommitTransaction() override { connection_.Commit(); }
    void RollbackTransaction() override { connection_.Rollback(); }
    bool InTransaction() override { return connection_.TransactionDepth() > 0; }
    bool HasTable(const std::string& name) override;
    // One call of the connection's NR_UPPER_LIKE per row.
    std::string UpperLike(const std::string& column, const std::string& pattern, bool escaped) const override;

private:
    db::IDeskConnection& connection_;
};

// Holds, per workstation, at most one lock of one family.
class TOperationLocker {
public:
    bool IsLockedForFamily(std::int8_t family, std::string& holder) const;
    bool IsLockedByWsid(std::int32_t wsid) const { return families_.count(wsid) != 0; }
    void Lock(std::int32_t wsid, std::int8_t family, const std::string& holder);
    void Unlock(std::int32_t wsid);

private:
    std::map<std::int32_t, std::int8_t> families_;
    std::map<std::int32_t, std::string> holders_;
};

struct TWareGroup {
    std::int32_t code = 0;
    std::string name;
    std::int32_t parentCode = -1;
    std::int32_t ecrSection = 1;
    std::int32_t cashlessEcrSection = 1;
    bool allowsSmartCardPayment = false;
    std::uint8_t taxSystem = 0;
    bool isMarkable = false;
    // The first character of the group's sale hot key (UTF-8), "" when none.
    std::string hotKeyOnSale;
    std::vector<std::int32_t> children;
};
using TWareGroups = std::map<std::int32_t, TWareGroup>;

struct TWareCheckPos {
    std::int32_t wareCode = 0;
    double amount = 0;
    double price = 0;
    rtl::Currency priceBeforeDiscount;
    double selfPrice = 0;
    std::int32_t ecrSection = 0;
    double returnedAmount = 0;
    std::int32_t measuringUnits = 0;
};

struct TWareCheck {
    std::int32_t checkId = 0;
    std::int32_t wsid = 0;
    rtl::TDateTime checkTime;
    bool isReturn = false;
    rtl::Currency checkTotal, paidSum, sumDiscount;
    std::int32_t paymentId = 0;
    std::string waybillNumber;
    std::vector<TWareCheckPos> positions;

    bool HasReturnedPositions() const;
};

struct TCheckRecord {
    std::int32_t wsid = 0;
    bool isReturn = false;
    rtl::TDateTime checkTime;
    rtl::Currency checkTotal, paidSum, sumDiscount;
    std::int32_t paymentId = 0;
    std::int32_t paymentSubType = 0;
    std::int32_t cardTermId = 0, cardTransId = 0;
    std::int32_t bonusTermId = 0, bonusCardTransId = 0;
    std::string waybillNumber, cardNumber;
    std::int32_t lnrCardTermId = -1;  // -1: none
    std::int32_t lnrCardTransId = 0, lnrCardTypeId = 0;
    std::string lnrCardNumber;
};

struct TSellRecord {
    std::int32_t wsid = 0;
    std::int32_t checkId = 0;
    rtl::TDateTime timeStamp;
    bool isReturn = false;
    std::int32_t wareCode = 0;
    double amount = 0;
    std::int32_t measuringUnits = 0;
    rtl::Currency origPrice;
    double price = 0;
    double cost = 0;
    double selfPrice = 0;
    std::int32_t ecrSection = 0;
    rtl::Variant bundlingCode;  // Firebird only
    std::int32_t flags = 0;
    std::string mark;
    std::int32_t tag2106Value = 0;
};

// What the storage asks of the program around it; the defaults read the
// station's program options and payment codes.
struct TShopServices {
    std::function<bool()> dontControlWareRemainders{};
    std::function<bool()> enableNegativeWareRemainders{};
    // The installer of configuration sections into the Firebird trade
    // database; absent: sections are logged and accepted, nothing installed.
    TFireConfigInstallerFactory fireConfigInstaller{};
    // A column of the station database's "Versions" row (0 when NULL).
    std::function<std::int32_t(const std::string& column)> stationVersion{};
    // The ware picker of the catalogue forms (the arguments pass through);
    // absent: nothing is picked (-1).
    std::function<std::int32_t(const std::string& arguments)> pickWare{};
    // The register section of a coupon kind (the station database's
    // "Coupons" row of that id; Null when none), for wares sold for coupons
    // on Firebird without a section of their own; absent: none.
    std::function<rtl::Variant(std::int32_t couponId)> couponEcrSection{};
    // An error box (text, caption); absent: the log.
    std::function<void(const std::string& text, const std::string& caption)> showError{};
    // Warehouse options, read again before each quantity change or
    // reservation; absent: off. With client reservations on, stock control
    // also counts what other clients' reservation documents hold.
    std::function<bool()> reservingWareEnabled{};
    std::function<bool()> enableNegativeIngredientRemainders{};
    // Whether a non-cash sale payment type still goes to the fiscal
    // register with its prices; absent: none does.
    std::function<bool(std::int32_t paymentType)> nonCashSaleGoesToEcr{};
};

// One line of a check as the fiscal register takes it.
struct TCheckEcrLine {
    TWareListForEcr item;  // name, section, qty, price, pricedsc (discount per unit), VAT, waretype
    std::uint8_t taxSystem = 0;
    std::int32_t ecrItemType = 0;
    std::int32_t markTypeCode = 0;
};

// The sale statistics of the shift: per group and per ware.
struct TSoldGroupRow {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency cashSellSum, cashlessSellSum;
};
struct TSoldWareRow {
    std::int32_t code = 0;
    std::int32_t groupCode = 0;
    std::string name;
    rtl::Currency price;
    bool isService = false;  // the four remainder columns are empty then
    double initialRemainder = 0, income = 0, discard = 0, amount = 0;
    double cashSellQuantity = 0, cashlessSellQuantity = 0;
    rtl::Currency cashSellSum, cashlessSellSum;
};

struct TWareInfo {
    std::int32_t code = 0;
    std::string name;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::int32_t unitCode = 0;
    std::string unitName;
    bool isService = false;
};

// A line of the shop sale log, "waresell.log" (opened on first write).
void WareSellLog(const std::string& tag, const std::string& text);
// The folder of the shop sale log; empty (the default) is the program's
// logs folder. A change closes the open file; the next line opens it there.
void SetWareSellLogFolder(const std::string& folder);

class TShopStorage {
public:
    using Listener = std::function<void(TShopStorage&)>;
    using AdapterFactory = std::function<std::unique_ptr<TShopStorageAdapter>()>;

    // desktop / firebird make the adapter Init asks for; an empty one fails
    // that Init.
    TShopStorage(AdapterFactory desktop, AdapterFactory firebird, TShopServices services = {});
    virtual ~TShopStorage();
    TShopStorage(const TShopStorage&) = delete;
    TShopStorage& operator=(const TShopStorage&) = delete;

    // ---- Life ----
    bool Init(bool useDesktopTables, std::string& errorText);
    bool IsInitialized() const { return initialized_; }
    bool UsesBDE() const { return usesBDE_; }
    bool UsesFB() const { return usesFB_; }
    TShopStorageAdapter& Adapter();

    // ---- The stock column ----
    // The column of Wares that holds this store's stock: what the ware
    // operations move and check and what the stock readers below read. A
    // store keeps it in "Amount"; the warehouse program working as the main
    // store keeps its own in "MainQty" and says so here, once, from its data
    // module's mode. The source is asked at each use, so a mode settled
    // after the storage opened is followed. It may name only those two
    // columns (any case): anything else raises EInvalidOp.
    void SetQtyFieldSource(std::function<std::string()> source);
    std::string QtyFieldName() const;

    // ---- Ware operations ----
    TWareOpResult Perform(const TWareOp& op, std::uint8_t workstation);
    bool PerformAltGroupsOp(const TAltGroupsOp& op);
    TWareOpResult SyncWare(const TWareDesc& desc);
    // The operator's text of a result (name and unit of a short ware).
    std::string GetErrorMsg(const TWareOpResult& result);

    // ---- Listeners ----
    void AddChangeListener(Listener listener);
    void FireChanged();
    // Whether the calling thread holds the guard (listeners never do).
    bool GuardHeldByThisThread() const;

    // ---- Catalogue lookups ----
    virtual bool LoadWare(std::int32_t code, TWareRecord& record, std::int32_t paymentType, bool raise);
    // Every ware of "<from> … WHERE <where>" (this program's own texts, the
    // values bound; the ware's table is w, joined to the rows that name
    // the wares), each as LoadWare loads it, in one select.
    virtual std::map<std::int32_t, TWareRecord> LoadWaresFrom(const std::string& from, const std::string& where,
                                                              const std::vector<rtl::Variant>& params,
                                                              std::int32_t paymentType);
    // The ware of a barcode loaded as LoadWare loads it, with the barcode's
    // multiplier (-1: none); false when no ware has the barcode.
    bool LoadWareByBarCode(const std::string& barcode, TWareRecord& rec, std::int32_t paymentType, double& multiplier);
    bool HasWare(std::int32_t code);
    bool IsWareAService(std::int32_t code);
    bool IsService(std::int32_t code);
    std::int32_t GetWareCount();
    double GetCurrentQuantity(std::int32_t code);
    // The stock of a ware, or nothing when the ware is gone.
    std::optional<double> FindCurrentQuantity(std::int32_t code);
    rtl::Currency GetWarePrice(std::int32_t code);
    std::string GetWareName(std::int32_t code);
    std::int32_t GetWareGroupCode(std::int32_t code);
    std::string GetWareGroupName(std::int32_t groupCode);
    std::string GetUnitName(std::int32_t unitCode);
    void GetWareVAT(std::int32_t code, bool& hasVat, double& rate);
    std::int32_t GetDefaultWareSection();
    std::int32_t WareEcrSection(std::int32_t code, std::int32_t paymentType);
    std::uint8_t GetTaxSystem(std::int32_t code);
    bool GroupAllowsSmartCardPayment(std::int32_t code);
    bool AllowSmartCardPayment(std::int32_t code);
    rtl::Variant GetWareGroupTreeValue(const std::string& field, std::int32_t groupCode,
                                       const rtl::Variant& skip = rtl::Variant());
    // Several fields of one group's tree in one walk up: each field takes
    // the value GetWareGroupTreeValue would give it with its own skip
    // value (Null: none). Fields are column names of this unit's own.
    struct TTreeField {
        const char* field;
        rtl::Variant skip;
    };
    std::vector<rtl::Variant> GetWareGroupTreeValues(const std::vector<TTreeField>& fields, std::int32_t groupCode);
    bool FindWareByBarCode(const std::string& barcode, std::int32_t& wareCode, std::int32_t& unitCode,
                           double& multiplier, bool& ambiguous);
    std::int32_t FindWareByExtIdentifier(const std::string& text);
    const TWareGroups& WareGroups();
    struct TBundlingItem {
        double selfPrice = 0;  // cost price of the component
        double stock = 0;
        double amountInBundling = 0;
    };
    // The components of a bundle sold as a service (Firebird); empty when
    // it has none.
    std::map<std::int32_t, TBundlingItem> SelectBundlingItem(std::int32_t serviceCode);

    // ---- Ware properties ----
    std::int32_t InternPropValue(const std::string& text);
    void AddWareProp(std::int32_t ware, std::int32_t prop, const std::string& text);
    void UpdatePropValue(std::int32_t ware, std::int32_t prop, const std::string& text);
    std::string GetPropValue(std::int32_t ware, std::int32_t prop);
    std::int32_t GetPropCodeByName(const std::string& name);

    // ---- Reservations and locks ----
    double GetReservedQuantity(std::int32_t ware);
    double GetReservedQuantity(std::uint8_t workstation, std::int32_t ware);
    void ReserveQuantity(std::uint8_t workstation, std::int32_t ware, double quantity);
    bool ReleaseQuantity(std::uint8_t workstation, std::int32_t ware, double quantity);
    void HandleWorkstationDisconnected(std::uint8_t workstation);
    bool LockWareOperations(std::int32_t wsid, std::int8_t family, std::string& holder, const std::string& text);
    bool UnlockWareOperations(std::int32_t wsid);
    bool LockWareSells(std::int32_t wsid, std::int8_t family, std::string& holder, const std::string& text);
    bool UnlockWareSells(std::int32_t wsid);
    void ReleaseWorkstationLocks(std::int32_t wsid);
    // Client reservations (Firebird; the desktop tables answer 0 and keep
    // none). Client -1: every client.
    double GetReservedQtyForCln(std::int32_t ware, std::int32_t client);
    double GetReservedQtyExceptCln(std::int32_t ware, std::int32_t client);
    void ChangeReservedQtyForCln(std::int32_t ware, std::int32_t client, double quantity);
    void ChkDeleteReservingWaresDetails(std::int32_t ware, std::int32_t client);
    void ChkDeleteReservingWares(std::int32_t client);

    // ---- Sales ----
    std::int32_t RecordCheck(const TCheckRecord& check);
    void RecordSell(const TSellRecord& sell);
    void RecordReturnedAmount(std::int32_t checkId, std::int32_t ware, double quantity, const std::string& mark);
    // The discount of a sale made with a discount card, under the card's
    // text.
    void RecordDiscountCardSale(rtl::TDateTime time, const std::string& card, double discount);
    std::optional<TWareCheck> LoadWareCheck(std::int32_t checkId);
    void UpdateWareCheckPayment(const TWareCheck& check);
    double GetSoldWareQuantity(std::int32_t ware, bool includeBundleComponents);
    bool HasWareSell();
    void ClearSales();
    // Lines of a workstation (own) or of all others: EcrSection, Cost,
    // IsReturn, Amount and their check's paymentID.
    db::TDeskRows OpenOwnWareSales(std::int32_t wsid);
    db::TDeskRows OpenOtherWareSales(std::int32_t wsid);
    // Each line of the workstation with its check's paymentID and
    // WaybillNumber, after the given check when it is above 0, ordered by
    // check and time.
    db::TDeskRows OpenWorkstationSales(std::int32_t wsid, std::int32_t afterCheck);
    std::vector<std::int32_t> GetGroupEcrSections();
    std::vector<std::int32_t> GetSoldEcrSections();
    // The check's lines for the fiscal register, each ware loaded (raising
    // when one is gone); prices and discounts are 0 for a non-cash sale that
    // does not go to the register.
    std::vector<TCheckEcrLine> BuildEcrWareList(const TWareCheck& check);
    // The shift's sales per group and per ware (returns negative, cash and
    // cashless apart), with the wares that moved or are services sold.
    void LoadSoldWares(std::vector<TSoldGroupRow>& groups, std::vector<TSoldWareRow>& wares);

    // ---- Pass-through and transactions ----
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params = {});
    // The lines joined with CR LF into one statement.
    void ExecSQL(const std::vector<std::string>& lines, const std::vector<rtl::Variant>& params = {});
    // The statement once for each row of values (TShopStorageAdapter::ExecEach).
    void ExecSQLEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows)
    {
        Adapter().ExecEach(sql, rows);
    }
    // Each %s, %d or %g of the format becomes a "?" bound to its argument,
    // so no argument is ever spliced into the text; "%%" is a percent sign.
    // A count that differs from the arguments raises EInvalidOp.
    void ExecSQLFmt(const std::string& format, const std::vector<rtl::Variant>& args);
    // Re-read or synchronise a table changed behind the storage: the
    // storage's own caches are dropped so the next read sees the change.
    void RefreshTable(const std::string& name);
    void SyncTable(const std::string& name);
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params = {});
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params = {});
    std::string ConvertBooleanForSQL(bool value) { return Adapter().ConvertBooleanForSQL(value); }
    // "NULL" for 1e-5 or less.
    std::string DateTimeToSQL(rtl::TDateTime value);
    void StartTransaction() { Adapter().StartTransaction(); }
    void CommitTransaction() { Adapter().CommitTransaction(); }
    void RollbackTransaction() { Adapter().RollbackTransaction(); }
    bool InTransaction() { return Adapter().InTransaction(); }

    // ---- Configuration install (Firebird) ----
    void BeforeInstallConfig(TConfigInstallLog log, bool resynchronise);
    bool InstallConfigSection(const TRawConfigSection& section);
    void AfterInstallConfig();
    // Drops the installation's shop work without committing it (the
    // installer rolls its transaction back).
    void AbortInstallConfig();
    void SetFireConfigInstaller(TFireConfigInstallerFactory factory) { services_.fireConfigInstaller = std::move(factory); }

    // Database events on Firebird ("FDBLocked", "FDBUnLocked",
    // "RelayClosed") through the procedure POSTEVENT; when the database has
    // no such procedure, showError gets "Процедура \"PostEvent\" не
    // найдена" titled "Ошибка" and nothing is posted. The desktop tables
    // post nothing.
    void PostEvent(const std::string& name);
    void PostDbLockedEvent() { PostEvent("FDBLocked"); }
    void PostDbUnlockedEvent() { PostEvent("FDBUnLocked"); }
    void PostRelayClosedEvent() { PostEvent("RelayClosed"); }
    // The Firebird backup's lock announcement (true: "FDBLocked", false:
    // "FDBUnLocked") for the archiver, on the thread that owns this storage;
    // a failed post is logged and the backup goes on. Empty when the storage
    // is absent, not started or not on Firebird: nothing to announce.
    static std::function<void(bool locked)> BackupLockAnnouncer(TShopStorage* storage);

    // The chosen ware or service, -1 when cancelled or without a picker.
    std::int32_t PickWareOrService(const std::string& arguments);
    // The catalogue's picker joins once its forms exist.
    void SetWarePicker(std::function<std::int32_t(const std::string& arguments)> picker)
    {
        services_.pickWare = std::move(picker);
    }
    bool HasWarePicker() const { return static_cast<bool>(services_.pickWare); }
    // The warehouse reserves wares for the workstations' sales (read again
    // at each call).
    bool ReservingWareEnabled() const { return services_.reservingWareEnabled && services_.reservingWareEnabled(); }

    // ---- Caches ----
    void FlushCaches();
    void UpdateVatRate();
    // A raw event record: ware (56) and ware group (58) changes flush the
    // caches, as does a deleted item (59) of item type 5, 6, 7, 12 or 19.
    void HandleDataRec(const void* record, std::size_t size);
    // Times the caches were flushed (for tests of the record handling).
    std::int32_t FlushCount() const { return flushCount_; }

protected:
    // The warehouse program's build: stock control tolerates a shortfall of
    // 0.0001, a new amount within 0.001 of zero is stored as 0, and a
    // workstation's disconnect also releases its operation locks.
    bool warehouseVariant_ = false;

private:
    // The section of a ware without its own: the group tree's value of
    // the payment's section column, else the coupon's or the default.
    std::int32_t EcrSectionFromTree(const rtl::Variant& tree, std::int32_t paymentType);
    // The load of the first of at most limit rows of "<from> … WHERE
    // <where>" (both this unit's own texts; the values bound); the ware's
    // table is w, a barcode's b (its multiplier read when one is asked).
    bool LoadWareRow(const std::string& from, const std::string& where, const std::vector<rtl::Variant>& params,
                     int limit, TWareRecord& rec, std::int32_t paymentType, double* multiplier);
    // Every row of that select (the first limit of them when limit > 0),
    // each loaded over a copy of base; the multiplier is the first row's.
    std::vector<TWareRecord> ReadWareRows(const std::string& from, const std::string& where,
                                          const std::vector<rtl::Variant>& params, int limit, const TWareRecord& base,
                                          std::int32_t paymentType, double* multiplier);
    // One level of the group tree: the fields' values and the parent.
    struct TGroupLevel {
        bool found = false;
        std::vector<rtl::Variant> values;
        rtl::Variant parent;
    };
    // The walk of GetWareGroupTreeValues; a given first level stands for
    // the start group's row, read already.
    std::vector<rtl::Variant> WalkGroupTree(const std::vector<TTreeField>& fields, std::int32_t groupCode,
                                            const TGroupLevel* first);
    struct TWareRow;
    std::optional<TWareRow> FindWare(std::int32_t code);
    // The row of a line's ware, raising when there is none.
    TWareRow WareOfLine(const TWareForOp& line);
    std::optional<double> FreeQuantity(const TWareOp& op, const TWareForOp& line, const TWareRow& row);
    TWareOpResult QuantityChange(const TWareOp& op, std::uint8_t ws);
    void QuantitySet(const TWareOp& op);
    void PriceSet(const TWareOp& op);
    void StatChange(const TWareOp& op, int sign);
    TWareOpResult QuantityReserve(const TWareOp& op, std::uint8_t ws);
    void QuantityRelease(const TWareOp& op, std::uint8_t ws);
    void PerformDocAction(const TWareOp& op);
    void RemainderControl(const TWareOp& op, bool& check, bool& write) const;
    bool ClientReservations() const;
    bool SkipsComponent(const TWareForOp& line) const;
    double ReservedLocked(std::int32_t ware) const;
    void SyncWareLocked(const TWareDesc& desc);
    void WriteBarcode(std::int32_t ware, const TBarcodeDesc& b);

    AdapterFactory desktopFactory_, firebirdFactory_;
    TShopServices services_;
    std::function<std::string()> qtyFieldSource_;
    std::unique_ptr<TShopStorageAdapter> adapter_;
    bool initialized_ = false;
    bool usesBDE_ = false;
    bool usesFB_ = false;

    class TGuard {
    public:
        explicit TGuard(TShopStorage& storage);
        ~TGuard();
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TShopStorage& storage_;
    };
    std::recursive_mutex guard_;
    std::atomic<std::thread::id> guardOwner_{};
    int guardDepth_ = 0;  // changed only by the holder
    std::vector<Listener> listeners_;
    std::map<std::uint8_t, std::map<std::int32_t, double>> reservations_;
    TOperationLocker wareOpsLocker_, wareSellsLocker_;

    std::unique_ptr<IFireConfigInstaller> installer_;
    TConfigInstallLog installLog_;
    bool resyncFlag_ = false;

    std::mutex cacheMutex_;
    std::optional<TWareGroups> groups_;
    std::int32_t flushCount_ = 0;
};

// Names of wares by code, loaded on first ask; a ware that is gone gets
// "<удаленный товар code>" in group 0.
class TWareInfoCache {
public:
    explicit TWareInfoCache(TShopStorage& storage) : storage_(storage) {}
    const TWareInfo& Get(std::int32_t code);
    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    TShopStorage& storage_;
    std::map<std::int32_t, TWareInfo> items_;
};

}  // namespace data
