// Printing the grids of an operator window: every table view of the form,
// in the order the form holds them, as one chained document (each grid
// continuing on the page where the one before ended) under the shift
// heading. A grid may name its own part of the document through the
// dynamic property "printTitle", the way a window tags its grids; the first
// grid carries the heading instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/report/qt/grid_report.h"

class QWidget;
namespace db {
class IDeskConnection;
}

namespace station::ui {

inline constexpr const char* kGridPrintTitleProperty = "printTitle";

// The form's table views with a model, in the form's order.
std::vector<report::qt::TGridToPrint> FormGrids(QWidget* form);
// The form's grids in the report preview under the shift heading made of
// title (the form's caption when empty); false when there is nothing to print.
bool PrintFormGrids(QWidget* form, db::IDeskConnection& db, std::int32_t wsid, const std::string& title = {});

}  // namespace station::ui
