/*
 * PutEntitiesIntoDB walks a parsed transfer document and brings its units, groups, property names
 * and wares into the shop database inside one TImportTransaction. The dictionaries go first, then
 * the wares its consignments refer to, each written by PutWare or turned by TransferWareDesc into
 * a message for the main computer. Dictionary and ware rows are looked up by code, inserted when
 * missing and, if updates are allowed, changed only when a value differs. Table synchronisation
 * follows the commit, so it works on stored data.
 */
#include "data/tradedocs/import/transfer_import.h"

#include <cmath>

#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using rtl::Variant;

// One transaction of the storage: rolled back unless committed, so an
// import that fails half-way leaves nothing of the file behind.
class TImportTransaction {
public:
    // If StartTransaction throws, the object was never constructed and its destructor does not
    // run, so no rollback is tried for a transaction that never began.
    explicit TImportTransaction(TShopStorage& storage) : storage_(storage) { storage_.StartTransaction(); }
    ~TImportTransaction()
    {
        if (!done_) {
            try {
                storage_.RollbackTransaction();
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
    }
    // A copy would roll the same transaction back a second time.
    TImportTransaction(const TImportTransaction&) = delete;
    TImportTransaction& operator=(const TImportTransaction&) = delete;
    void Commit()
    {
        storage_.CommitTransaction();
        // Set only after the commit returned: if the commit throws, the destructor still rolls
        // back.
        done_ = true;
    }

private:
    TShopStorage& storage_;
    bool done_ = false;
};

std::string Text(const Variant& v)
{
    return v.IsNull() ? std::string() : rtl::VarToStr(v);
}

// A null code reads as -1, so a stored null equals a file entry whose code is -1 and differs from
// one whose code is 0.
std::int32_t Int(const Variant& v)
{
    return v.IsNull() ? -1 : rtl::VarToInt(v);
}

double Float(const Variant& v)
{
    return v.IsNull() ? NAN : rtl::VarToDouble(v);
}

// Stored names are fixed-width in some old databases: trailing blanks do
// not make a name differ.
bool SameName(const Variant& stored, const std::string& name)
{
    // Both sides are trimmed, so a stored "kg   " equals "kg", while a leading blank still counts
    // as a difference. A null name equals an empty one.
    return rtl::text::TrimRight(Text(stored)) == rtl::text::TrimRight(name);
}

// Rates are floating point, so an exact comparison could report a change where there is none. A
// stored 18.00005 counts as 18, a stored 18.001 does not. A null rate arrives as NaN and matches
// nothing, which makes PutWare write the file's rate when updating.
bool SameRate(const Variant& stored, double rate)
{
    const double v = Float(stored);
    return !std::isnan(v) && std::fabs(v - rate) < 0.0001;
}

void PutUnits(TShopStorageAdapter& db, const TIntComingDoc& doc, bool update)
{
    for (const TTransferUnit& u : doc.units) {
        const db::TDeskRows r = db.Query("SELECT Name FROM UnitDict WHERE Code = ?", {Variant(u.code)});
        if (r.Rows.empty())
            db.Exec("INSERT INTO UnitDict (Code, Name, Description) VALUES (?, ?, ?)",
                    {Variant(u.code), Variant(u.name), Variant(std::string())});
        else if (update && !SameName(r.Rows[0][0], u.name))
            db.Exec("UPDATE UnitDict SET Name = ? WHERE Code = ?", {Variant(u.name), Variant(u.code)});
    }
}

// Name and parent are compared and written together, so a group moved under another parent is
// updated even when its name stayed the same.
void PutGroups(TShopStorageAdapter& db, const TIntComingDoc& doc, bool update)
{
    for (const TTransferGroup& g : doc.groups) {
        const db::TDeskRows r = db.Query("SELECT GroupName, ParentGroupCode FROM WareGroups WHERE GroupCode = ?",
                                         {Variant(g.code)});
        if (r.Rows.empty())
            db.Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (?, ?, ?)",
                    {Variant(g.code), Variant(g.name), Variant(g.parentCode)});
        else if (update && !(SameName(r.Rows[0][0], g.name) && Int(r.Rows[0][1]) == g.parentCode))
            db.Exec("UPDATE WareGroups SET GroupName = ?, ParentGroupCode = ? WHERE GroupCode = ?",
                    {Variant(g.name), Variant(g.parentCode), Variant(g.code)});
    }
}

void PutProps(TShopStorageAdapter& db, const TIntComingDoc& doc, bool update)
{
    for (const TTransferProp& p : doc.props) {
        const db::TDeskRows r = db.Query("SELECT Name FROM PropsForWares WHERE Code = ?", {Variant(p.code)});
        if (r.Rows.empty())
            db.Exec("INSERT INTO PropsForWares (Code, Name) VALUES (?, ?)", {Variant(p.code), Variant(p.name)});
        else if (update && !SameName(r.Rows[0][0], p.name))
            db.Exec("UPDATE PropsForWares SET Name = ? WHERE Code = ?", {Variant(p.name), Variant(p.code)});
    }
}

// A ware of the file written here: the row, its barcodes and property values.
void PutWare(TShopStorage& storage, const TTransferWare& w, bool update)
{
    TShopStorageAdapter& db = storage.Adapter();
    const Variant no = db.BoolValue(false);
    const db::TDeskRows r =
        db.Query("SELECT Name, Units, GroupCode, IsService, NDS, NP FROM Wares WHERE Code = ?", {Variant(w.code)});
    // The update flag governs only this row; the barcodes and property values further down are
    // replaced in either case. A new ware gets 0 in its quantity columns, because the import
    // brings descriptions and no stock.
    if (r.Rows.empty()) {
        db.Exec("INSERT INTO Wares (Code, Name, Units, GroupCode, NDS, NP, IsService, Amount, MainQty, "
                "InitialRemainder, Income, Discard, InternalIncome, InternalOutcome, Posting) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0)",
                {Variant(w.code), Variant(w.name), Variant(w.unitCode), Variant(w.groupCode), Variant(w.nds),
                 Variant(w.np), no});
    } else if (update) {
        const std::vector<Variant>& row = r.Rows[0];
        // A null IsService counts as false. A ware stored as a service always differs from the
        // file's, and the update clears the flag.
        const bool same = SameName(row[0], w.name) && Int(row[1]) == w.unitCode && Int(row[2]) == w.groupCode &&
                          !(row[3].IsNull() ? false : rtl::VarToInt(row[3]) != 0) && SameRate(row[4], w.nds) &&
                          SameRate(row[5], w.np);
        if (!same)
            db.Exec("UPDATE Wares SET Name = ?, Units = ?, GroupCode = ?, IsService = ?, NDS = ?, NP = ? "
                    "WHERE Code = ?",
                    {Variant(w.name), Variant(w.unitCode), Variant(w.groupCode), no, Variant(w.nds), Variant(w.np),
                     Variant(w.code)});
    }
    // The file's barcodes replace the external ones; an internal barcode the
    // file names turns external instead of being doubled.
    db.Exec("DELETE FROM Barcodes WHERE WareCode = ? AND IsInternal = ?", {Variant(w.code), no});
    for (const TTransferBarcode& b : w.barcodes) {
        // After the delete above, what is left for this ware is its internal barcodes and those
        // this loop has already put. On a hit only the flag changes; the stored unit and
        // multiplier stay.
        const db::TDeskRows internal =
            db.Query("SELECT WareCode FROM Barcodes WHERE WareCode = ? AND BarCode = ? AND IsInternal = ?",
                     {Variant(w.code), Variant(b.value), db.BoolValue(true)});
        if (!internal.Rows.empty())
            db.Exec("UPDATE Barcodes SET IsInternal = ? WHERE WareCode = ? AND BarCode = ?",
                    {no, Variant(w.code), Variant(b.value)});
        else
            db.Exec("INSERT INTO Barcodes (WareCode, BarCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, ?, ?, ?)",
                    {Variant(w.code), Variant(b.value), Variant(b.unitCode), Variant(b.multiplier), no});
    }
    // Values are replaced as a set: a property the file does not name for this ware disappears
    // from it.
    db.Exec("DELETE FROM WareProps WHERE WareCode = ?", {Variant(w.code)});
    for (const TTransferWareProp& p : w.props)
        storage.AddWareProp(w.code, p.code, p.value);
}

}  // namespace

// The presence mask 127 is binary 1111111, one bit for each of the seven members the receiver
// should treat as given.
TWareDesc TransferWareDesc(const TTransferWare& ware)
{
    TWareDesc desc;
    desc.code = ware.code;
    desc.name = ware.name;
    desc.unitCode = ware.unitCode;
    desc.groupCode = ware.groupCode;
    desc.isService = false;
    desc.vatRate = ware.nds;
    for (const TTransferBarcode& b : ware.barcodes)
        desc.barcodes.push_back({b.value, b.unitCode, b.multiplier});
    for (const TTransferWareProp& p : ware.props)
        desc.props.push_back({p.code, p.value});
    // Name, unit, group, service flag, VAT, barcodes, properties.
    desc.presence = 127;
    return desc;
}

void PutEntitiesIntoDB(TShopStorage& storage, const TIntComingDoc& doc, const TTransferImportOptions& options)
{
    TShopStorageAdapter& db = storage.Adapter();
    {
        TImportTransaction transaction(storage);
        PutUnits(db, doc, options.updateExisting);
        PutGroups(db, doc, options.updateExisting);
        PutProps(db, doc, options.updateExisting);
        // Wares are reached through the consignments, so a ware no consignment names is not
        // imported. One named twice is put twice; its external barcodes and properties are deleted
        // first and so do not double.
        for (const TConsignment& c : doc.consignments) {
            const int index = doc.WareIndex(c.wareCode);
            // A consignment whose ware is not in the file is skipped and does not fail the import.
            if (index < 0)
                continue;
            const TTransferWare& w = doc.wares[static_cast<std::size_t>(index)];
            if (!options.mainComputer) {
                PutWare(storage, w, options.updateExisting);
                continue;
            }
            // Without updates a ware already known locally is not sent, just as PutWare would
            // leave its row.
            if (!options.updateExisting &&
                !db.Query("SELECT Code FROM Wares WHERE Code = ?", {Variant(w.code)}).Rows.empty())
                continue;
            const TWareOpResult result = options.mainComputer->SyncWare(TransferWareDesc(w));
            // A refusal is only reported and the loop goes on. An exception from SyncWare leaves
            // the block instead and rolls back the local dictionaries, which cannot recall
            // descriptions already sent.
            if (!result.ok && options.showError)
                options.showError("Не удалось произвести синхронизацию товара " + w.name + " на сервере: " +
                                  result.errorText);
        }
        transaction.Commit();
    }
    for (const char* table : {"Wares", "BarCodes", "WareGroups", "UnitDict"})
        storage.SyncTable(table);
}

bool LoadNamedRec(TShopStorage& storage, std::int32_t code, const std::string& table, const std::string& keyColumn,
                  std::string& name, const std::string& nameColumn)
{
    const db::TDeskRows r = storage.Adapter().Query(
        "SELECT " + nameColumn + " FROM " + table + " WHERE " + keyColumn + " = ?", {Variant(code)});
    if (r.Rows.empty()) {
        name.clear();
        return false;
    }
    // A row whose name is null still returns true, with an empty text.
    name = Text(r.Rows[0][0]);
    return true;
}

}  // namespace data
