// What the ware catalogue window ("Каталог товаров и услуг") and its two
// dialogs decide without their widgets: whether the catalogue may be edited
// at all and at this moment, the group tree and the ware list, the search,
// the checks of a ware or group typed in a dialog, the statements each
// change runs, the hot keys and the price changed in place.
//
// Every value the operator types (search texts, names, descriptions) and
// every code reaches SQL as a bound value. Every change is written to the
// common log under the tag "APP" with its old and new values; a price
// change, in place or in the ware dialog, is also written to the shop event
// log as a price change, so the office sees every price a ware was sold at.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/variant.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data
namespace report {
struct TPreparedReport;
}

namespace station {

struct TCatalogGroup {
    std::int32_t code = 0;
    std::string name;
    std::int32_t parentCode = 0;
    rtl::Variant ecrSection;  // Null: none
};

struct TCatalogWare {
    std::int32_t code = 0;
    std::string name;
    bool isService = false;
    rtl::Variant hotKey;  // 1..11 or Null
    rtl::Variant price;   // Null: no price
    double amount = 0;
    std::string unitsName;
    std::int32_t units = -1;
    std::int32_t groupCode = 0;

    // "F5" or empty.
    std::string HotKeyText() const;
    // "0.###", empty for a service.
    std::string AmountText() const;
};

// The values of the ware dialog.
struct TWareValues {
    std::int32_t code = -1;  // -1: the code field is empty
    std::string name, description;
    bool isService = false;
    std::int32_t units = -1;  // -1: none chosen
    std::string nds;          // as typed; empty counts as 0
    std::string price;        // as typed; empty counts as 0
};

struct TGroupValues {
    std::int32_t code = 0;
    std::string name;
    std::string ecrSection;  // as typed; empty: none
};

// The sale window's state that the catalogue's guard asks about.
struct TSaleWindowState {
    bool visible = false;
    bool busy = false;
    bool isReturn = false;
};

struct TWareCatalogServices {
    // The program options; absent: off.
    std::function<bool()> enableCatalogEditing, freeWarePriceChange, dontControlWareRemainders;
    bool isMainComputer = true;
    // The sale window; absent: closed.
    std::function<TSaleWindowState()> saleWindow;
    // The shop event log; absent: price changes reach only the common log.
    data::TShopEventLog* eventLog = nullptr;
    // The data module's ware lookup cache, cleared when hot keys change.
    std::function<void()> clearWareCodeCache;
};

class TWareCatalogLogic {
public:
    // The lists read and the changes go to the station database; the search
    // and the group of a ware go through the shop storage.
    TWareCatalogLogic(db::IDeskConnection& connection, data::TShopStorage& storage, TWareCatalogServices services);

    // Computed once: the option, the storage on the desktop tables, the
    // ware table not owned by the office, the main computer.
    bool EditingPermitted() const { return editable_; }
    // The price column is read-only when the storage works on Firebird.
    bool PriceColumnReadOnly() const;
    bool AmountColumnHidden() const;

    // ---- Lists ----
    std::vector<TCatalogGroup> Groups() const;  // by name
    // The group's wares, by the given column ("Name" at start; an unknown
    // column name sorts by name), descending when asked.
    std::vector<TCatalogWare> Wares(std::int32_t groupCode, const std::string& orderBy = "Name",
                                    bool descending = false) const;
    std::optional<TCatalogWare> Ware(std::int32_t code) const;

    // ---- Search ----
    struct THit {
        std::int32_t groupCode = 0;
        std::int32_t wareCode = 0;
    };
    // A name containing the text (case-insensitively), else a text of
    // digits read as a ware code; none for an empty text or no match.
    std::optional<THit> Search(const std::string& text) const;
    // The group and ware of a scanned barcode (its ware found by the
    // caller); none when the ware has no group.
    std::optional<THit> Locate(std::int32_t wareCode) const;

    // ---- Guard ----
    // Empty when the catalogue may be changed now; "-" for the silent abort
    // (editing not permitted); else the error to show.
    std::string CheckCatalogEditable() const;
    bool WareHasSales(std::int32_t wareCode) const;

    // ---- Ware dialog ----
    std::int32_t ProposedWareCode() const;
    // The dialog's check before its row is posted: empty or the error.
    std::string ValidateWare(const TWareValues& values, bool editMode) const;
    // The dialog's fields for an existing ware.
    TWareValues WareDialogValues(std::int32_t code) const;
    // Whether the ware dialog's price may be edited.
    bool DialogPriceEditable() const;
    // Each change raises rtl::EAbort after showing nothing when the guard
    // refuses silently; a refusal with a text is returned.
    std::string AddWare(const TWareValues& values, std::int32_t groupCode);
    std::string EditWare(const TWareValues& values);
    // The question to ask before deleting; empty with error set when refused.
    std::string DeleteWareQuestion(std::int32_t wareCode, std::string& error) const;
    void DeleteWare(std::int32_t wareCode);

    // ---- Group dialog ----
    std::int32_t ProposedGroupCode() const;
    std::string ValidateGroup(const TGroupValues& values, bool editMode) const;
    TGroupValues GroupDialogValues(std::int32_t code) const;
    std::string AddGroup(const TGroupValues& values, std::int32_t parentCode);
    std::string EditGroup(const TGroupValues& values);
    std::string DeleteGroupQuestion(std::int32_t groupCode, std::string& error) const;
    // The parent to locate afterwards.
    std::int32_t DeleteGroup(std::int32_t groupCode);

    // ---- In place ----
    // Binds F<number> to the ware, taking it from every other ware.
    void AssignHotKey(std::int32_t wareCode, std::int32_t number);
    // A number typed into the hot-key cell: written as it stands.
    void SetHotKeyCell(std::int32_t wareCode, const rtl::Variant& number);
    void ClearHotKey(std::int32_t wareCode);
    // A price typed into the list: empty when written, else the refusal.
    std::string ChangePriceInPlace(std::int32_t wareCode, const std::string& typed);

private:
    void LogPriceChange(std::int32_t wareCode, rtl::Currency oldPrice, rtl::Currency newPrice);

    db::IDeskConnection& connection_;
    data::TShopStorage& storage_;
    TWareCatalogServices services_;
    bool editable_ = false;
};

// The printed catalogue: every group by name ("WareGroups": GroupCode,
// GroupName, ParentGroupCode, EcrSection) with its wares below it ("Wares":
// the list's columns, GroupCode linking them; Price and Amount as numbers,
// null when the ware has no price or is a service), laid out by
// "ReportTemplates/warecat.frf" of the station folder when that holds a
// template of ours, else by the built-in layout of the same name.
inline constexpr const char* kWareCatalogTemplate = "warecat";
std::unique_ptr<report::TPreparedReport> PrepareWareCatalog(const TWareCatalogLogic& logic,
                                                            const std::string& stationFolder);

}  // namespace station
