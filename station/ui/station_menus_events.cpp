// The main menu's journal reports: each opens the journal and its index,
// asks the period (not the analysis) and runs its report; the item ids are
// the captions the access rules name.
#include "core/base/runtime/program_options.h"
#include "station/app/menu_registry.h"
#include "station/ui/station_menus.h"

namespace station::ui {

void TStationMenus::RegisterEventReports()
{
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
