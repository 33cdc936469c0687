/*
 * Collects the table views of a window and sends them to the chained grid report under the shift
 * heading.
 */
#include "station/reports/ui/grid_printing.h"

#include <QTableView>
#include <QVariant>
#include <QWidget>

#include "platform/rtl/datetime.h"
#include "station/reports/grid_title.h"

namespace station::ui {

std::vector<report::qt::TGridToPrint> FormGrids(QWidget* form)
{
    std::vector<report::qt::TGridToPrint> grids;
    if (!form) return grids;
    for (QTableView* view : form->findChildren<QTableView*>()) {
        if (!view->model()) continue;
        // An unset property gives an invalid QVariant, and the grid then goes in with an empty
        // title.
        const QVariant title = view->property(kGridPrintTitleProperty);
        grids.push_back({view->model(), title.isValid() ? title.toString().toStdString() : std::string()});
    }
    return grids;
}

bool PrintFormGrids(QWidget* form, db::IDeskConnection& db, std::int32_t wsid, const std::string& title)
{
    const std::vector<report::qt::TGridToPrint> grids = FormGrids(form);
    // Also covers a null form, for which FormGrids returns nothing, so the window title below is
    // read from a real form only.
    if (grids.empty()) return false;
    const std::string caption = title.empty() ? form->windowTitle().toStdString() : title;
    // Taken once, so the date in the heading and the print time cannot fall on different sides of
    // midnight.
    const rtl::TDateTime now = rtl::Now();
    const std::string heading = reports::ShiftGridsTitle(db, wsid, caption, rtl::DateOf(now));
    return report::qt::PrintChainedGrids(grids, heading, now);
}

}  // namespace station::ui
