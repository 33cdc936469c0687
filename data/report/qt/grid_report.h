// Printing a grid: a plain report built from the grid's table model — the
// title, a column header from the model's header texts and one data band
// whose row shows the model's display texts. Column widths follow the
// texts' lengths (header and the first rows); many columns turn the page
// to landscape.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_data.h"
#include "data/report/report_model.h"
#include "platform/rtl/datetime.h"

namespace report::qt {

// The model's rows as a report source; fields "C0", "C1", ... hold the
// display texts of the columns.
class TItemModelReportData : public IReportData {
public:
    explicit TItemModelReportData(const QAbstractItemModel& model) : model_(model) {}
    void First() override { row_ = 0; }
    void Next() override { ++row_; }
    bool Eof() override { return row_ >= model_.rowCount(); }
    int FieldCount() override { return model_.columnCount(); }
    std::string FieldName(int index) override;
    rtl::Variant Value(int index) override;
    int RecordCount() override { return model_.rowCount(); }

private:
    const QAbstractItemModel& model_;
    int row_ = 0;
};

// The template of the grid report; the source is named "Grid".
TReportTemplate BuildGridTemplate(const QAbstractItemModel& model, const std::string& title);
std::unique_ptr<TPreparedReport> PrepareGridReport(const QAbstractItemModel& model, const std::string& title);

// A form's grids printed together: each grid starts on a page of its own
// under its own title (the form's title when it has none) and numbers its
// pages within itself. Grids without columns are left out; the result has
// no pages when no grid is left.
struct TGridToPrint {
    const QAbstractItemModel* model = nullptr;
    std::string title;
};
std::unique_ptr<TPreparedReport> PrepareGridsReport(const std::vector<TGridToPrint>& grids, const std::string& title);
// A window's grids as one document, the way the workstation prints them
// with a shift heading: each grid's report continues on the page where the
// previous one ended and page numbers run on. The first grid is headed by
// title, the others by their own titles (none when empty). The page footer
// says when the document was made. Grids without columns are left out.
std::unique_ptr<TPreparedReport> PrepareChainedGridsReport(const std::vector<TGridToPrint>& grids,
                                                           const std::string& title, rtl::TDateTime made);
// The chained document in the report output's preview; false when no grid
// has columns.
bool PrintChainedGrids(const std::vector<TGridToPrint>& grids, const std::string& title, rtl::TDateTime made);

// The grids' report in the report output's preview, from which it is
// printed or saved; nothing when no grid has columns. False then.
bool PrintGrids(const std::vector<TGridToPrint>& grids, const std::string& title);
// Ctrl+P anywhere in the form prints the grids the callback names at that
// moment under the form's window title.
void InstallGridPrintShortcut(QWidget* form, std::function<std::vector<TGridToPrint>()> grids);

}  // namespace report::qt
