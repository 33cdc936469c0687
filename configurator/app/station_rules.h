// The rules of the station's own tables in the configurator: the one row
// of the station configuration ("afscfg"), the workstations ("wkst") and
// the Ethernet switches that carry serial channels ("Vexa7Devices"). They
// keep the values consistent before the operator program reads them.
//
// A refusal shows its message (caption "Ошибка") and ends the post with the
// silent abort, so the row stays in edit. A changed station code renames
// the outgoing packages waiting in the outbox, so that the office still
// takes them; a package whose new name is already taken stays as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace configurator {

class TDM;
class TConfigTable;

// "hh:mm" of a shift length in minutes; "" for none.
std::string RelayDurationText(const std::string& minutes);
// Minutes of "h:m" (blanks around either part allowed); -1 when refused,
// -2 for an empty text (the field is cleared).
std::int32_t RelayDurationMinutes(const std::string& text);
// A dotted IPv4 address that can be bound to (not the broadcast address).
bool IsBindableIpAddress(const std::string& text);
// The number of an outbox package "<station>-<number>.ds" of that station;
// -1 when the name is another station's or not a package name.
std::int32_t OutboxPackageNumber(const std::string& fileName, std::int32_t station);

class TStationRules {
public:
    explicit TStationRules(TDM& dm);

    // Sets the handlers of tblRudConfig, tblWorkstations and
    // tblVexa7Devices (those that are open).
    void Install();

    // Renames the outbox packages of oldCode to newCode; the number renamed.
    int MoveOutboxPackages(std::int32_t oldCode, std::int32_t newCode);
    // The folder of the station database, the computer name and
    // "-<number>-skladar.ini".
    std::string WarehouseSettingsFileName(const std::string& computer, std::int32_t number) const;
    // Re-reads the port names and clears the ports that no longer exist.
    void ComChannelsChanged();
    void ClearAllDanglingPorts();
    void ClearDanglingPorts(const std::string& table, const std::string& field);

    // The window's side, each absent by default.
    // Shows the page with that caption, and the inner page when not empty.
    std::function<void(std::string_view page, std::string_view inner)> ShowPage;
    // Puts the focus on the station page's edit of that field.
    std::function<void(std::string_view field)> FocusEdit;
    // Rebuilds the window's list of workstations.
    std::function<void()> WorkstationsChanged;

private:
    void ConfigBeforePost(TConfigTable& t);
    void WorkstationBeforePost(TConfigTable& t);
    void WorkstationAfterPost(TConfigTable& t);
    void WorkstationBeforeDelete(TConfigTable& t);
    void SwitchBeforePost(TConfigTable& t);
    [[noreturn]] void Refuse(std::string_view message, std::string_view page = {}, std::string_view inner = {});

    TDM& dm_;
    std::int32_t rememberedRudId_ = 0;
};

}  // namespace configurator
