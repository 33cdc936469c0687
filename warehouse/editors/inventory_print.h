// The stock count's printed forms: the document, the three counting blanks,
// the write-off act (the unified TORG-16 layout the write-off prints), the
// posting act, the comparison sheet INV-19 and the document in current
// retail prices. Every print starts from a snapshot of the editor's lines,
// so that filters and sorting for printing never touch the editor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/inventory_editor.h"

namespace warehouse::editors {

enum class TInventoryPrint {
    Document,
    Template,
    BlankByGroups,
    SimpleBlank,
    WriteOffAct,
    DocInCurPrice,
    DocInCurPriceTableOnly,
    ReceptionAct,
    Form19,
    Form19BySelfPrice,
};

// One report row: the editor's line as the prints see it.
struct TInventoryReportRow {
    std::int32_t wareCode = -1;
    std::string wareName;
    std::int32_t measureCode = 0;
    std::string measureName;
    double curQuantity = 0;
    double oldQuantity = 0;
    std::optional<double> newQuantity;
    double curSelfPrice = 0;
    double oldSelfPrice = 0;
    double newSelfPrice = 0;  // the old one when none above 0 was set
    std::int32_t recNo = 0;
    double retailPrice = 0;
    std::string barcodes;
    std::optional<double> curRetailPrice;
    std::int32_t groupCode = -1;
};

struct TInventoryReportData {
    // The header: docNo, notes, createdAt, docCodeAsStr.
    TReportVariables hat;
    std::vector<TInventoryReportRow> rows;
};

struct TInventoryGroupRow {
    std::int32_t groupCode = -1;
    std::string path;
};

// The snapshot; false (with "Документ не содержит позиций") for an empty table.
bool PrepareDataForReport(TInventoryEditor& editor, IExtIncomePrompts& prompts, TInventoryReportData& data);
// Each row's base-unit barcodes with multiplier 1, space-separated, at most 250 characters.
void FillReportBarcodes(std::vector<TInventoryReportRow>& rows);
// The groups' paths of the station's ware tree.
std::vector<TInventoryGroupRow> ReadReportGroups(bool mainStore);
// The rows an act takes (decreases for the write-off, increases for the
// posting); none when refused (the error, or the question answered "Нет").
std::optional<std::vector<TInventoryReportRow>> FilterForAct(const std::vector<TInventoryReportRow>& rows,
                                                             bool writeOff, IExtIncomePrompts& prompts);

// Registers the built-in layouts (once).
void RegisterInventoryReportLayouts();
// The template file and the built-in layout of a print.
const char* InventoryPrintTemplate(TInventoryPrint kind);
const char* InventoryPrintLayout(TInventoryPrint kind);
// The prepared print; nullptr when refused (shown). tradeObjectName: the
// station's name the titles show.
std::unique_ptr<report::TPreparedReport> PrepareInventoryPrint(TInventoryPrint kind,
                                                               const report::TReportTemplate& tmpl,
                                                               TInventoryEditor& editor, IExtIncomePrompts& prompts,
                                                               const std::string& tradeObjectName = {});

// "Неизвестные штрих-коды, принятые с ТСД": one numbered line per barcode
// ("mtUnknownBarCodes", field BarCode).
inline constexpr const char* kUnknownBarcodesTemplate = "skladar\\reports\\UnknownBarCodes";
inline constexpr const char* kUnknownBarcodesLayout = "Editors.UnknownBarCodes";
std::unique_ptr<report::TPreparedReport> PrepareUnknownBarcodesReport(const report::TReportTemplate& tmpl,
                                                                      const std::vector<std::string>& barcodes);

// The report module's inventory list over the editor's lines.
struct TInventoryListRow {
    std::int32_t code = 0;
    std::string name;
    std::string unitName;
    double repPrice = 0;
    double qty = 0;
    double calcQty = 0;
};
std::vector<TInventoryListRow> InventoryListRows(const TInventoryEditor& editor, bool byRetailPrice);

}  // namespace warehouse::editors
