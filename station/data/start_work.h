// The start of work of the station data module on a headless workstation:
// the database check, the configuration check, the workplace type and
// application mode, the relay row left closing, and the forecourt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/db/desk_connection.h"
#include "station/data/station_data.h"

namespace station {

// The application mode of a workplace type: 0, 1, 3, 8 give 0; 4 gives 3;
// 21 gives 2; 7 keeps the card terminal's 4. Any other type has no mode:
// the answer is empty and reason holds the text the start ends with
// ("Неправильный режим основного рабочего места: " and the type's name, or
// "invalid workplace type: " and the code for a type without a name).
std::optional<std::uint8_t> AppModeOfWorkplaceType(std::int32_t type, std::string& reason);

// The program's title by the workplace type: "Нирт " and "АЗС" (types 0, 1
// and 3), "ТСА" (4), "Терминал карт" (7), "Нефтебаза" (8) or "Менеджер АЗС"
// (21); any other type gives "Нирт ?????" and known false (the start warns
// "unknown workplace type"). The card-operations terminal started by its
// settings files is "Нирт Терминал Карт" (kCardTerminalTitle).
std::string ApplicationTitle(std::int32_t workplaceType, bool* known = nullptr);
inline constexpr const char* kCardTerminalTitle = "Нирт Терминал Карт";
// The title before the station is known.
inline constexpr const char* kStartUpTitle = "Нирт POS";

// The first configuration fault of the station tables, "" when none.
std::string ConfigurationFault(db::IDeskConnection& connection, std::uint8_t appMode);

// This workstation's relay row left Closing (the program stopped while the
// shift was being closed) is open again: InProgress true, Closing false.
// The number of rows reopened.
int ReopenClosingRelays(db::IDeskConnection& connection, std::int32_t wsid);

// This workstation's relay row when it has none: closed (InProgress and
// Closing false), so that its first shift can be opened. True when added.
bool AppendMissingRelayRow(db::IDeskConnection& connection, std::int32_t wsid);

// The program options from Flags .. Flags8 of the configuration row.
void LoadProgramOptions(db::IDeskConnection& connection);

// This workstation's workplace type: the main workstation's is
// MainWorkplaceType of the configuration row, another one's the
// TradeObjType of its "Wkst" row (null, or no row, 0); the card-operations
// terminal started by its settings files is 7.
std::int32_t WorkplaceTypeOf(db::IDeskConnection& connection, bool mainComputer, std::int32_t wsid,
                             bool cardTerminal);

// What the workplace type overrides of the options just loaded: only a
// station with a shop (1) and a shop (3) sell wares; a loading point (8)
// takes no cash, waits for no receipt before a start and gives no fuel
// discounts.
void AdjustOptionsForWorkplace(std::int32_t workplaceType);

// The configurator's last entry (LastConfigEntry of the configuration row)
// not yet in the event log: log gets it, and LastLoggedConfigEntry takes
// it, so each entry is recorded once. Main workstation only. True when
// one was logged.
bool LogConfiguratorEntry(db::IDeskConnection& connection, const std::function<void(rtl::TDateTime)>& log);

// The payment a new order starts with (station_data.h), by the options in
// force and this workstation's coupon kinds, accounts and card terminals.
TDefaultPayment DetectDefaultCashlessPayment(db::IDeskConnection& connection, std::int32_t wsid,
                                             std::int32_t workplaceType);

struct TStartWorkResult {
    std::int32_t workplaceType = 0;
    std::uint8_t appMode = 0;
    std::string configurationFault;
    int reopenedRelays = 0;
    bool relayRowAdded = false;
};

// The start of the main workstation: database version (fatal below the
// current one), the program options, the configuration check (shown, the start goes on), the
// workplace type and mode (fatal when it has none), the relay rows (this
// workstation's appended when missing) and the
// forecourt with its pollers created.
TStartWorkResult StartWork(TData& data, const TForecourtLoadOptions& options);

}  // namespace station
