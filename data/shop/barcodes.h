// TBarCodesLogic: the barcodes of one ware ("Штрих-коды/GTIN") without the
// window, for both programs. The warehouse program edits the barcodes of
// the trade database (or the list a new ware collects before it exists);
// the workstation edits those of the station database and differs only in
// a few texts and rules, held by TBarCodesVariant.
//
// Before changing this, know:
//  1. A row is posted only through Post, which runs the row checks in their
//     fixed order; a refusal keeps the row pending, as typed (except the
//     "Нет" to "used by other wares", which clears the barcode).
//  2. The changes of an existing ware are written by WriteChanges in one
//     transaction, and the shop events (51 new barcode, 63 deleted) follow
//     only after its commit: a failing statement leaves the ware's barcodes
//     as they were and the office is told nothing.
//  3. Every barcode reaches SQL as a bound value.
//  4. The window owns nothing of the database: it forwards the user's input
//     and shows the stops this class returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace data {

class TShopEventLog;
class TShopStorageAdapter;

// One barcode of a ware not yet saved.
struct TWareBarCode {
    std::string BarCode;
    std::int32_t UnitCode = 0;
    double Multiplier = 1;
    bool Local = false;  // stays at this store, the office is not told
};

// What differs between the warehouse program's window and the workstation's.
struct TBarCodesVariant {
    std::string BaseCaption;
    std::string DuplicateText;      // another row holds the barcode
    std::string InvalidText;        // not a valid EAN of a standard length
    std::string NonStandardText;    // another length
    std::string EditRefusedText;    // a barcode from the office
    bool AskOtherWares = true;      // ask when other wares hold the barcode
    bool MarkTypeWarning = true;    // warn of a group without a marking type
    bool SingleObjectUnlocks = true;  // one trade object: every row may change
    bool TitleLabel = false;        // "Штрих-коды для " and the ware's name

    static TBarCodesVariant Warehouse();
    static TBarCodesVariant Station();
};

struct TBarCodeRights {
    bool Create = false;
    bool Modify = false;
    bool CreateGlobal = false;
    // The workstation grants all three.
    static TBarCodeRights All() { return {true, true, true}; }
};

// A row of the window.
struct TBarCodeRow {
    std::string BarCode;
    std::int32_t UnitCode = -1;
    double Multiplier = 1;
    bool IsInternal = false;     // as stored (or as the new row began)
    bool DontPropagate = false;  // the local flag the user sees and edits
    bool IsAdded = false;        // added in this window
    bool IsChanged = false;      // to be written
};

// A refusal: the text and caption; an empty text stops silently.
struct TBarCodeStop {
    std::string Text;
    std::string Caption = "Ошибка";
};

struct TBarCodesContext {
    TShopStorageAdapter* Db = nullptr;       // trade or station database; required
    TShopEventLog* EventLog = nullptr;       // none: no events
    TBarCodeRights Rights;
    bool MainStore = false;
    bool SingleTradeObject = false;
    TBarCodesVariant Variant = TBarCodesVariant::Warehouse();
    // A yes/no question (caption "Подтвердите") with its default answer;
    // absent: every question takes its default.
    std::function<bool(const std::string& question, bool defaultYes)> Confirm;
    // A warning box (caption "Предупреждение"); absent: none.
    std::function<void(const std::string& text)> Warn;
};

// The warning of a marking scan in a group without a marking type.
inline constexpr const char* kNoMarkTypeText = "В группе данного товара не задан код маркировки";

class TBarCodesLogic {
public:
    explicit TBarCodesLogic(TBarCodesContext context);

    // ---- opening ----
    // The stored barcodes of an existing ware; unitCode -1 takes the ware's
    // own unit. A scanned code no row holds is appended as a pending row.
    void Open(std::int32_t wareCode, const std::string& wareName, const std::string& scannedCode,
              std::int32_t unitCode, std::int32_t markTypeCode);
    // The list a new ware collected.
    void OpenForNewWare(const std::string& wareName, const std::vector<TWareBarCode>& list, std::int32_t unitCode,
                        std::int32_t markTypeCode);

    std::string Caption() const;
    std::string Title() const;  // the title label; "" without one
    bool LocalColumnVisible() const { return !context_.MainStore; }
    bool LocalColumnReadOnly() const { return !context_.SingleTradeObject; }
    bool CanInsert() const;
    bool CanEdit() const;
    bool CanDelete() const;
    // Whether the row is painted as one the user may change.
    bool RowLooksEditable(std::size_t row) const;

    const std::vector<TBarCodeRow>& Rows() const { return rows_; }
    // The row being edited or inserted; none while the rows are browsed.
    std::optional<std::size_t> Pending() const { return pending_; }
    TBarCodeRow& PendingRow() { return rows_.at(*pending_); }
    bool MarkScanned() const { return markScanned_; }
    void SetMarkScanned(bool scanned) { markScanned_ = scanned; }
    const std::set<std::string>& DeletedBarcodes() const { return deleted_; }

    // ---- rows ----
    // A new row with the defaults, pending; none when inserts are not allowed.
    std::optional<std::size_t> Append();
    // Starts editing a stored row.
    std::optional<TBarCodeStop> Edit(std::size_t row);
    // The row checks on the pending row; none when it was posted.
    std::optional<TBarCodeStop> Post();
    // Drops the pending edit (a pending new row goes away).
    void Cancel();
    std::optional<TBarCodeStop> Delete(std::size_t row);

    // ---- the scanner ----
    struct TScanResult {
        std::optional<std::size_t> Row;     // the row to show
        std::optional<TBarCodeStop> Stop;   // a refusal of the scanned text
    };
    TScanResult Scan(const std::string& scanned);

    // ---- "OK" ----
    // Posts a pending row; then writes the changes of an existing ware.
    std::optional<TBarCodeStop> Accept();
    // The rebuilt list of a new ware.
    std::vector<TWareBarCode> NewWareList() const;

private:
    bool Ask(const std::string& question, bool defaultYes) const;
    bool RowFromOffice(const TBarCodeRow& row) const;
    void WriteChanges();

    TBarCodesContext context_;
    std::int32_t wareCode_ = -1;
    std::string wareName_;
    std::int32_t markTypeCode_ = 0;
    std::int32_t unitCode_ = -1;
    bool forNewWare_ = false;
    bool markScanned_ = false;
    std::vector<TBarCodeRow> rows_;
    std::optional<std::size_t> pending_;
    bool pendingIsNew_ = false;
    std::optional<TBarCodeRow> beforeEdit_;
    std::string oldBarCode_;
    std::set<std::string> deleted_;
};

}  // namespace data
