// What the products, tanks, calibration and pumps pages of the main window
// decide: the product order, the port text of a device, the checks run when
// the tanks or pumps page is left, and the bulk driver settings. The pages
// (configurator/app/ui) show the results; everything here runs over the
// process's database adapter.
//
// A failed page check names the page, the column to focus, the row's key and
// the message; a check that asked the user and got "Нет" fails with an empty
// message (nothing more to show).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/app/main_window_logic.h"

namespace db {
class TDataSet;
}

namespace configurator {

struct TProductSortItem {
    std::int32_t Code = 0;
    std::string Name;
    bool operator==(const TProductSortItem&) const = default;
};

// The products in their SortOrder.
std::vector<TProductSortItem> LoadProductSortList();
// Ctrl+Up (up) or Ctrl+Down moves the item one place, never past an end;
// the item's new index (unchanged at an end).
int MoveProductSortItem(std::vector<TProductSortItem>& list, int index, bool up);
// Each product's SortOrder becomes its place in codes (from 0); products
// not named keep theirs.
void StoreProductSortOrder(const std::vector<std::int32_t>& codes);

// The payment agent kind (0 "Нет", 1..7) whose mask the product's
// AgentAttribute is; -1 when it is none of them (a null reads as 0).
int AgentKindOfProduct(const db::TDataSet& products);
// Leaving the agent panel: the row in edit, AgentAttribute cleared for no
// kind (-1) or set to the kind's mask; an attribute left null or 0 takes
// the agent's supplier away too.
void StoreAgentKind(db::TDataSet& products, int kind);

// "COM<n+1>" for a serial port; the switch's address for an Ethernet
// channel (raises "Не задан IP-адрес коммутатора" for an unknown one).
std::string DevicePortText(std::int32_t port);

// "Емкость" (0), "Трубопровод" (1); another kind as its number.
std::string TankTypeText(int tankType);

// Pipelines keep no water, dead remainder or own volume: those cells grey.
inline constexpr std::uint32_t kPipelineCellColour = 8421504;
bool IsGreyTankCell(int tankType, const std::string& column);

// "Резервуар<n> - Градуировочная таблица.txt".
std::string CalibrationExportFileName(std::int32_t tankNo);

// Leaving the tanks page: gauge ports and shared gauge channels.
bool CheckTanks(TExitCheckFailure& failure);
// Leaving the pumps page: required columns, tanks and further tanks, the
// fuel of further tanks (asked), then CheckPumpDuplicates.
bool CheckPumps(TExitCheckFailure& failure);
bool CheckPumpDuplicates(TExitCheckFailure& failure);

// Every tank gets the level meter driver settings of this one.
void PropagateLmDriverParams(std::int32_t tankNo);
// Every pump gets the driver settings of this one (and its channel below
// 4 where a pump has none below 4).
void PropagatePumpDriverParams(std::int32_t pumpNo);
// Before a pump row's parameter dialog: the fields the dialog and its link
// test need must be set ("Не задано значение поля <name>"), and the row's
// tank must name its product ("Не задан резервуар"), which the dialog is
// given. Raises the first failure.
std::int32_t PumpParamsProductCode(db::TDataSet& pumpRow);

}  // namespace configurator
