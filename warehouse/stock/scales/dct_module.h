// What the warehouse program does with its data-collection terminals: the
// open terminals of this workstation, the choice among them, writing the
// ware table, reading the collected records back as quantities per ware,
// clearing a terminal, and the terminals table behind the settings page.
// The libraries themselves are reached through dct_interfaces.h.
//
// Reading a record text (TDctCollector::GetWareData): the whole text as a
// barcode of the barcodes table (its multiplier is the factor); else a
// weighted-ware label: 13 characters, a valid EAN-13, the first two 20..29,
// the ware code in characters 3..7 and the weight in grams in 8..12 (the
// factor; 1 when below a gram), counted when that ware exists. The basic
// reading first takes "barcode:code" as that ware with factor 1; the
// extended one does not. What is not recognised is listed once each.
//
// All statements here bind their values as parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/scales/dct_interfaces.h"

namespace data {
class TShopStorageAdapter;
}

namespace warehouse {

// The ware lookups a record needs.
class IDctWareLookup {
public:
    virtual ~IDctWareLookup() = default;
    virtual bool FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier) = 0;
    virtual bool WareExists(std::int32_t wareCode) = 0;
};

// Over the trade database's barCodes and Wares tables.
class TDctStoreLookup final : public IDctWareLookup {
public:
    explicit TDctStoreLookup(data::TShopStorageAdapter& db) : db_(db) {}
    bool FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier) override;
    bool WareExists(std::int32_t wareCode) override;

private:
    data::TShopStorageAdapter& db_;
};

// "barcode:code": true with both parts trimmed (the code -1 when it is no
// number); false without a colon.
bool GetBarcodeAndWareCodeFromBarcodePtr(const std::string& text, std::string& barcode, std::int32_t& wareCode);

class TDctCollector {
public:
    explicit TDctCollector(IDctWareLookup& lookup) : lookup_(lookup) {}
    virtual ~TDctCollector() = default;
    // False (and the text listed) when the text names no ware.
    bool GetWareData(const std::string& text, std::int32_t& wareCode, double& factor);
    const std::set<std::string>& Unrecognised() const { return unrecognised_; }

protected:
    IDctWareLookup& lookup_;
    std::set<std::string> unrecognised_;
};

class TDctDataCollector final : public TDctCollector {
public:
    using TDctCollector::TDctCollector;
    void EnumerationProc(const std::string& text, double quantity);
    const std::map<std::int32_t, double>& Data() const { return data_; }
    std::map<std::int32_t, double> TakeData() { return std::move(data_); }

private:
    std::map<std::int32_t, double> data_;
};

class TDctDataCollectorEx final : public TDctCollector {
public:
    using TDctCollector::TDctCollector;
    void EnumerationProc(const std::string& text, double quantity, double sum);
    const std::map<std::int32_t, TDctQtySum>& Data() const { return data_; }
    std::map<std::int32_t, TDctQtySum> TakeData() { return std::move(data_); }

private:
    std::map<std::int32_t, TDctQtySum> data_;
};

// One row of dctterms.
struct TDctTerm {
    std::int32_t id = 0;
    std::string dll;
    std::string name;
    bool active = true;
    std::string description;
    std::int32_t wsid = 0;
};

// The terminals table (dctterms).
class TDctTermsTable {
public:
    explicit TDctTermsTable(data::TShopStorageAdapter& db) : db_(db) {}
    // Active terminals of the workstation, or all of them, by dctid.
    std::vector<TDctTerm> Read(std::int32_t wsid, bool activeOnly);
    std::string NameOf(std::int32_t id);
    // The greatest dctid of the whole table plus one (1 when empty).
    std::int32_t NewId();
    // Whether another row (of another id; -1: any) has the name, in upper case.
    bool NameTaken(const std::string& name, std::int32_t exceptId);
    void Insert(const TDctTerm& term);
    void Update(const TDctTerm& term);
    void Remove(std::int32_t id);
    // One transaction: each id's active flag.
    void SaveActive(const std::vector<std::pair<std::int32_t, bool>>& flags);

private:
    void InTransaction(const std::function<void()>& body);
    data::TShopStorageAdapter& db_;
};

// What the module asks of the program around it.
struct TDctEnvironment {
    std::function<std::string()> dataFolder;     // the station data folder
    std::function<std::string()> driversFolder;  // <installation>/drivers/dct/
    std::function<std::int32_t()> wsid;
    std::function<data::TShopStorageAdapter*()> db;
    // The choice dialog: the names in list order and the line to select;
    // the chosen line or nullopt when cancelled.
    std::function<std::optional<std::size_t>(const std::vector<std::string>& names, std::size_t selected)> choose;
    // "DCT.LastUse": the stored position (nullopt: none) and storing one.
    std::function<std::optional<std::int32_t>()> lastUse;
    std::function<void(std::int32_t)> setLastUse;
    // Library manager log (empty: the program log).
    std::function<void(const std::string&)> log;
};

// The process-wide terminals (DctModule).
class TDctModule {
public:
    static TDctModule& Instance();

    void SetEnvironment(TDctEnvironment environment);
    TDctEnvironment& Environment() { return env_; }

    // (Re)opens the active terminals of this workstation; an opening
    // failure is shown per terminal and the next is still tried.
    void CheckInitDct();
    bool IsDctAvailable() const { return !terminals_.empty(); }
    // The terminal to work with; the silent abort when none is open or the
    // choice is cancelled.
    TDctDriver& SelectDct();
    // Reads the chosen terminal's records into ware quantities.
    std::map<std::int32_t, double> ReadDctData(std::vector<std::string>& unrecognised, TDctDriver*& terminal);
    // Quantities and sums; raises the -10 error when the library lacks it.
    std::map<std::int32_t, TDctQtySum> ReadDctDataEx(std::vector<std::string>& unrecognised, TDctDriver*& terminal);
    // Asks, clears and says so.
    void ClearDctData();

    // Loading the ware table (the loading window's steps): the rows are
    // code, name and quantity; progress is told the row's number. After
    // the question "ВНИМАНИЕ: ..." refused nothing is written.
    struct TWareRow {
        std::int32_t code = 0;
        std::string name;
        double qty = 0;
    };
    void AddWaresToDct(const std::vector<TWareRow>& wares, const std::function<void(std::size_t)>& progress);

    TDctLibraryManager* Libraries() const { return libraries_.get(); }
    std::size_t OpenCount() const { return terminals_.size(); }
    // Frees the terminals and the libraries (tests, program end).
    void Reset();

private:
    TDctEnvironment env_;
    std::unique_ptr<TDctLibraryManager> libraries_;
    std::vector<std::unique_ptr<TDctDriver>> terminals_;
};

}  // namespace warehouse
