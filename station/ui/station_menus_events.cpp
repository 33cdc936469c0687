// The main menu's journal reports: each opens the journal and its index,
// asks the period (not the analysis) and runs its report; the item ids are
// the captions the access rules name.
#include "core/base/runtime/program_options.h"
#include "station/app/menu_registry.h"
#include "station/ui/station_menus.h"

namespace station::ui {

void TStationMenus::RegisterEventReports()
{
    // The viewer's item follows the access rules' "События"; the current
    // shift's events answer their key in every mode.
    if (parts_.openEventViewer)
        Register("События", "&Информация", "События", "", false, parts_.openEventViewer);
    if (parts_.showCurrentShiftEvents)
        Register("События за смену", "<Дополнительно>", "События за смену", "Ctrl+Alt+J", true,
                 parts_.showCurrentShiftEvents);
    if (!parts_.evCommands)
        return;
    const struct {
        const char* caption;
        ev::TEvReportCommand command;
    } items[] = {
        {ev::kRelaysReportItem, ev::TEvReportCommand::RelaysReport},
        {ev::kCumulativeListItem, ev::TEvReportCommand::CumulativeList},
        {ev::kInventoryActItem, ev::TEvReportCommand::InventoryAct},
        {ev::kAnalyseEventsItem, ev::TEvReportCommand::AnalyseEvents},
    };
    for (const auto& item : items) {
        auto commands = parts_.evCommands;
        const ev::TEvReportCommand command = item.command;
        Register(item.caption, "&Информация", item.caption, "", false,
                 [commands, command] { ev::RunEvReportCommand(command, commands()); });
    }
    // The act follows the option alone; the access updates never touch it.
    MenuRegistry().SetShown(ev::kInventoryActItem, core::LocalEventView());
}

}  // namespace station::ui
