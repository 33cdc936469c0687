// What the reservation editor and the reservations journal decide. A
// reservation sets wares aside for a client; what other clients hold of a
// ware limits what can still be reserved, and each client keeps at most one
// reservation, so saving one for a client who already has another merges
// the two. The windows bind their grids to Lines() / Rows() and call the
// operations below; every question goes through the room's prompts, so the
// logic runs headless in the tests.
//
// Before changing anything, know that:
//   1. The merge is asked once per editor: its lines join this editor's
//      at once, the merged reservation is deleted only by the save, in the
//      same transaction, so "Нет" to the save question leaves the database
//      as it was.
//   2. Reservations are never posted and tell the office nothing; what a
//      ware has reserved is the sum of its stored reservation lines.
//   3. Clients come from the station database's Clients table; a client
//      whose IsOurFirm is NULL counts as a buyer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"

namespace db {
class IDeskConnection;
}

namespace warehouse::editors {

inline constexpr char kReservingCaption[] = "Резервирование товара";
inline constexpr char kReservingJournalCaption[] = "Журнал резервирования товаров";
inline constexpr char kReservingMergeInfo[] =
    "Для данного клиента уже существует хранилище зарезервированных товаров.\n\rВыбранные товары будут перемещены в "
    "него.";

// One row of the station's Clients table with the requisites the prints use.
struct TClientRow {
    std::int32_t code = -1;
    std::string name;
    std::string address, phones, bankAccount, bank, corrAccount, corrBank, inn, kpp, okpo, okonh;
};
// The buyers (ourFirm false; positiveOnly: codes above 0 only) or the own
// firm's rows, in the table's order.
std::vector<TClientRow> ReadClients(db::IDeskConnection& station, bool ourFirm, bool positiveOnly);
const TClientRow* FindClient(const std::vector<TClientRow>& clients, std::int32_t code);

struct TReservationLine {
    std::int32_t wareCode = -1;
    std::string wareName;
    std::int32_t unitCode = 0;
    std::string unitName;
    std::optional<double> quantity;
    std::int32_t rowNumber = 0;
    double avgSelfPrice = 0;
    double price = 0;
};

struct TReservationEnv {
    bool allowNegativeReserving = false;  // AllowNegativeReserving
    bool mainStore = false;
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    // A scanned barcode's ware (-1 none) and whether several share it, and
    // the ware chosen among those (-1: the scan is dropped).
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    // The receivers of the drop-down (buyers with codes above 0).
    std::vector<TClientRow> clients;
};

// What "Ок" ends in.
enum class TFormOutcome { Stay, Ok, Cancel };

class TReservationEditor {
public:
    TReservationEditor(IExtIncomePrompts& prompts, TReservationEnv env);
    TReservationEditor(const TReservationEditor&) = delete;
    TReservationEditor& operator=(const TReservationEditor&) = delete;

    const TReservationEnv& Env() const { return env_; }

    // A new reservation: now, the next free number, no client, no lines.
    void NewDocument();
    // The stored reservation (raises when it cannot be loaded).
    void LoadFromDB(std::int32_t code);
    void SetReadOnly();
    bool ReadOnly() const { return readOnly_; }
    std::string Title() const;
    std::int32_t DocCode() const { return docCode_; }
    bool CashlessButtonVisible() const { return docCode_ >= 0; }

    // ---- header ----
    rtl::TDateTime createdAt{0.0};
    std::string docNo;
    std::int32_t clientCode = -1;
    std::string ClientName() const;

    // ---- lines ----
    // The rows change only through the operations below, which keep the
    // ware index.
    const std::vector<TReservationLine>& Lines() const { return lines_; }
    std::int32_t Current() const { return current_; }
    void SetCurrent(std::int32_t row) { current_ = row; }
    std::int32_t Find(std::int32_t ware) const;
    // A ware with the quantity (a service: its bundle's components with
    // their amounts); a ware present adds to its row. False when the
    // quantity check refused a row (shown).
    bool AppendWare(std::int32_t ware, double quantity);
    // The picker's choice for a new grid line (-1: the line is dropped):
    // added with the quantity 0.
    bool InsertPicked(std::int32_t ware);
    // A scanned barcode: an existing row becomes current; in view mode a
    // ware not in the document is refused (shown), otherwise added with 0.
    bool InputBarcode(const std::string& barcode);
    // A typed quantity of the row (nullopt: emptied); false when the
    // quantity check refused it (shown; the row keeps its quantity).
    bool SetQuantity(std::int32_t row, std::optional<double> value);
    bool DeleteRow(std::int32_t row);
    // "Уже в резерве": the ware's quantity over every stored reservation,
    // this one included, as a whole number. The sums of a loaded
    // reservation's wares come with one grouped select and are kept until
    // the next save, so a grid refresh does not ask once a row.
    double AlreadyReserved(std::int32_t ware) const;
    // What may still be reserved of the ware for the chosen client.
    double Available(std::int32_t ware) const;

    // ---- checks and saving ----
    bool CheckWareQuantity(const TReservationLine& line, double quantity);
    bool CheckHat();
    bool CheckDetails();
    bool WasChanged();
    // "Ок": the checks, the merge, the question and the save.
    TFormOutcome OkAction();
    // The checks before the bill or a cashless expenditure is made.
    bool CheckForDocuments();
    bool Merged() const { return mergedCode_ >= 0; }

private:
    rtl::TDateTime Now() const;
    bool Fail(const std::string& text);
    bool AddOne(std::int32_t ware, double quantity);
    void ClearLines();
    void Renumber();
    void Save();
    void LoadReservedSums();

    IExtIncomePrompts& prompts_;
    TReservationEnv env_;
    std::vector<TReservationLine> lines_;
    // The row of each ware (one row a ware): a stored reservation of many
    // thousand lines loads in one pass, not in a scan of the rows per line.
    std::unordered_map<std::int32_t, std::size_t> rowOfWare_;
    std::int32_t current_ = -1;
    std::int32_t docCode_ = -1;
    std::string storedDocId_;
    std::int32_t storedClient_ = -1;
    bool readOnly_ = false;
    bool loading_ = false;
    bool mergeDone_ = false;
    std::int32_t mergedCode_ = -1;
    std::string mergedDocId_;
    mutable std::map<std::int32_t, double> reservedSums_;
    // While a stored reservation loads (only then): what a line takes from
    // its ware (LoadWare's name, unit and service flag, the cost and retail
    // price as stored), read in one select for all the lines. The whole
    // catalogue record (group attributes, sections, alcohol fields) is
    // never shown here, and reading it cost more than the rest of the load.
    struct TLoadedWare {
        std::string name, unitsName;
        std::int32_t unitsCode = 0;
        bool isService = false;
        double avgSelfPrice = 0, price = 0;
    };
    bool readingStored_ = false;
    std::map<std::int32_t, TLoadedWare> loadedWares_;
};

// Loads the reservation and deletes it with its lines.
void DeleteReservingWares(std::int32_t code);

// ---- the journal ----

struct TReservationRow {
    rtl::TDateTime createdAt{0.0};
    std::int32_t clientCode = -1;
    std::string docNo;
    std::string clientName;
    std::int32_t code = -1;
    double priceSum = 0;
    double selfPriceSum = 0;
};

class TReservationJournal {
public:
    // clients: every client of the station database, for the names.
    TReservationJournal(IExtIncomePrompts& prompts, std::vector<TClientRow> clients);
    // Every reservation with lines, with its sums at the wares' current
    // price and average cost price.
    void ReloadDocs();
    const std::vector<TReservationRow>& Rows() const { return rows_; }
    // "Удалить": asked, then deleted; true when deleted (the list reloads).
    bool Delete(std::int32_t row);

private:
    IExtIncomePrompts& prompts_;
    std::vector<TClientRow> clients_;
    std::vector<TReservationRow> rows_;
};

}  // namespace warehouse::editors
