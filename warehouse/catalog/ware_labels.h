// Price labels and the catalogue's printouts, without their windows: the
// rows PrintLabels copies from a caller's table, the quantities dialog's
// arithmetic, the remembered label style, the rows of a group's labels,
// and the prepared reports of the labels (built-in styles "первый" and
// "второй", or a template file the user chose), of the single label with a
// barcode and of a group's ware list.
//
// Before changing this, know:
//  1. One row of the labels' data is one label: the quantities dialog (or
//     the caller) decides the count, the templates print every row once.
//  2. A ware without a barcode for its own unit prints the shop barcode
//     made from its code (MakeShopBarcode, the routine of the report
//     function MAKEBARCODE) with the trade configuration's
//     max_ware_code_length, 5 when that is null.
//  3. A template file of ours under the built-in layout's name beats the
//     layout ("Skladar/Reports/Labels.frf", "Labels2.frf", "LabelBZB2.frf",
//     "WaresInGroup.frf" under the program folder); a file that is not
//     ours counts as absent. A file the user chose for the third style
//     that does not read prints nothing.
//  4. The built-in layouts carry no script: what the original's scripts
//     chose (which barcode view, "Цена:" or nothing) comes as fields of
//     each row, so a template file of one's own can use them too.
//  5. The subgroup walk of group labels remembers the groups passed, so a
//     loop in the tree cannot make it endless.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
}
namespace db {
class TDataSet;
}
namespace os {
class TRegistry;
}
namespace report {
struct TPreparedReport;
}

namespace warehouse {

enum class TWareActivity;

// One row of the caller's table, as PrintLabels copies it.
struct TLabelSourceRow {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    std::int32_t quantity = 0;
};

// The rows of the caller's data set from the first, each as one row; the
// data set keeps its position and its controls are enabled again, also
// when a row fails (the error passes on).
std::vector<TLabelSourceRow> CopyLabelRows(db::TDataSet& dataSet, const std::string& codeField,
                                           const std::string& nameField, const std::string& priceField,
                                           const std::string& quantityField);

// ---- the quantities dialog ("Настройка печати ценников") ----

struct TLabelConfigRow {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    std::int32_t quantity = 0;       // "Количество в операции"
    std::int32_t curQuantity = 0;    // "Текущее количество", truncated towards zero
    std::int32_t finalQuantity = 0;  // "Количество ценников"
};
// The items of "Проставить количество ценников =".
inline constexpr const char* kSetQtyItems[] = {"кол-во в операции", "текущий остаток", "кол-во+текущий ост.",
                                              "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
inline constexpr int kSetQtyItemCount = 13;

// The dialog's rows with each ware's current stock.
std::vector<TLabelConfigRow> LabelConfigRows(data::TShopStorage& storage, const std::vector<TLabelSourceRow>& rows);
// "Количество ценников" of every row; item is the chosen index of the
// list, -1 while none is chosen.
void RecalcFinalQuantity(std::vector<TLabelConfigRow>& rows, bool setQty, int item, bool setZeroQty);
// One row per label, in the dialog's order.
std::vector<TLabelSourceRow> LabelsFromConfig(const std::vector<TLabelConfigRow>& rows);

// ---- the label style window ("Выбор стиля ценников для печати") ----

struct TLabelStyleChoice {
    bool groupAndSubgroups = false;  // "группы и её подгрупп"
    int labelStyle = 0;              // "первый", "второй", "из файла"
    bool barcodes = false;           // "печатать штрих-коды"
};
inline constexpr const char* kSkladarUserKey = "\\Software\\Nirtek Systems\\Skladar";
// The stored choice; the defaults where nothing is stored.
TLabelStyleChoice ReadLabelStyle(os::TRegistry& registry);
void WriteLabelStyle(os::TRegistry& registry, const TLabelStyleChoice& choice);
// "Reports.UserPriceTag.InitialDir"; empty when none.
std::string ReadUserPriceTagDir(os::TRegistry& registry);
void WriteUserPriceTagDir(os::TRegistry& registry, const std::string& folder);

// ---- the catalogue's rows ----

// The priced wares of the groups, group by group, under the activity
// choice of the catalogue (services included, the type filters not).
std::vector<TLabelSourceRow> GroupLabelRows(data::TShopStorage& storage, const std::vector<std::int32_t>& groups,
                                            TWareActivity activity);
// count labels of one ware (none for 0 or less).
std::vector<TLabelSourceRow> WareLabelRows(std::int32_t code, const std::string& name, rtl::Currency price, int count);
// "Количество" of the one-ware form; the conversion error of the run time
// for a text that is no integer.
int LabelsCount(const std::string& text);

// ---- printing ----

struct TLabelsPrintContext {
    data::TShopStorage* storage = nullptr;  // required
    std::string programFolder;              // the templates' folder is under it
    std::string orgName;                    // "OrgName" of the trade configuration
    std::string stationName;                // "Name" of the station's configuration
    rtl::TDateTime today{};
};

// The labels of the rows (one label each) in style 0 or 1; with style 2
// the template file the user chose (none prints when it does not read).
std::unique_ptr<report::TPreparedReport> PrepareLabels(const TLabelsPrintContext& context,
                                                       const std::vector<TLabelSourceRow>& rows, int style,
                                                       bool printBarcodes, const std::string& userTemplate = {});

// The single label ("Этикетка") of the current ware.
struct TSingleLabelWare {
    std::int32_t code = 0;
    std::string name;
    std::optional<rtl::Currency> price;  // none: the ware has no price
    std::string listBarcode;              // the list's "Штрих-код/GTIN"
    bool showBarcodesChecked = false;     // "показывать штрих-код"
};
inline constexpr const char* kNoPriceRefusal = "У товара не задана цена";
// The value of "BarCode": the list's barcode when it has one or when the
// list shows barcodes, else the ware's first barcode of its own unit.
std::string SingleLabelBarcode(data::TShopStorage& storage, const TSingleLabelWare& ware);
std::unique_ptr<report::TPreparedReport> PrepareSingleLabel(const TLabelsPrintContext& context,
                                                            const TSingleLabelWare& ware);

// A row of the group's ware list ("Печать выбранной группы").
struct TGroupListRow {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    double qty = 0;
    int bcType = 0;
    std::string barcode;
};
// "нет", the barcode, or "*" and the barcode for a ware of several.
std::string GroupListBarcodeText(int bcType, const std::string& barcode);
std::unique_ptr<report::TPreparedReport> PrepareGroupList(const TLabelsPrintContext& context,
                                                          const std::string& parentsPath, const std::string& groupName,
                                                          const std::vector<TGroupListRow>& rows);

}  // namespace warehouse
