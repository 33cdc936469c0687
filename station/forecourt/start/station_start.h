// The station as the workstation program runs it, windowed or headless:
// the station database, the link to the main workstation or the link
// server, the data module's start of work, the services, the broadcasts,
// the office link and the pump pollers, in this order; taken down in the
// reverse one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/link/discovery.h"
#include "data/modules/fb_db_adapter.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/app/office_link_host.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/link/info_broadcast.h"
#include "station/link/network_handler_logic.h"

namespace forecourt {

// The station database upgrade's wait message ("Обновление структуры
// БД..."): on the splash's activity line while the splash is up, else on
// the shared wait form; nothing in a run without windows.
std::function<void(bool shown)> UpgradeWaitMessage();

// Members in the order of the start.
struct TStation {
    // A secondary workstation's link to the main one: made before the data
    // module (its WSID comes from there), freed after it, because the
    // pumps use the remote controllers it keeps.
    std::unique_ptr<station::TStationLinkClientHost> client;
    station::TEvts evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    station::TStartWorkResult started;
    // The shop's trade database of an installation with Firebird settings,
    // connected when the shop storage starts; closed after the services.
    std::shared_ptr<data::TibcDatabase> tradeDb;
    std::unique_ptr<station::TStationServices> services;  // ends before the data module
    // The station link's server on the main workstation of a station with
    // other workstations; stopped before the services it reaches.
    std::unique_ptr<station::TStationLinkHost> link;
    // What the link's messages do to the station data, on either side.
    std::unique_ptr<station::TLinkStationEffects> effects;
    // The office link of a main computer whose settings name an office;
    // it ends before the services whose event log it packs.
    std::unique_ptr<station::TOfficeLinkHost> office;
    // The main workstation's answers to discovery and its info broadcast
    // (with the option on); they end before the link.
    std::unique_ptr<core::TDiscoveryServer> discovery;
    std::unique_ptr<station::TInfoBroadcast> infoBuffer;
    std::unique_ptr<station::TInfoBroadcastFeed> infoFeed;
    std::unique_ptr<station::TInfoBroadcaster> infoBroadcaster;
    bool adminMode = false;

    bool sqliteServer = false;

    ~TStation() { StopLink(); }

    void StopLink();

    // The lost link to the main workstation ends a secondary workstation.
    bool LinkLost() const;

    station::TNetworkHandlerPorts EffectPorts();

    // A secondary workstation: its row in the workstations table (by the
    // switch wsname, else this computer's name), then the link to the main
    // workstation, which gives the WSID. Every failure ends the program.
    std::uint8_t ConnectToMainWorkstation();

    // The main workstation of this station found on the station's network
    // when the path settings do not name it: the address its answer came
    // from (a computer name would need a name service); "" when nobody
    // answered, and the connection then fails with its own reason.
    std::string DiscoverMainWorkstation();

    // The main workstation answers discovery; with the option on (and not
    // as the card-operations terminal) it broadcasts its fuelling points'
    // states. Neither stops the start when its port cannot be had.
    void StartBroadcasts();

    // The data module's poll: the info broadcast's fuellings and no-sale
    // flag (no shift, or the shift report holding the workstations).
    void PollInfoBroadcast();

    void StartLink();

    // A shop sale a kill left between its stock step and its recording
    // (docs/shop-sale.md): without a printed receipt its stock comes back;
    // with one the operator is told to record it by hand.
    void SettleOpenShopSales();

    // The main computer of a station with other workstations serves its
    // database folder to them: a payment terminal there keeps its jobs,
    // advances and banknotes in this front.db3. A failed start is logged
    // and shown; the program goes on.
    void StartSqlite();

    // The self-service terminals' store in this, the main computer's,
    // front.db3, made ready at every start whether or not a terminal runs
    // here: a terminal on another workstation reaches it through the SQLite
    // server. A store that cannot be prepared is logged; the start goes on
    // (only terminals need it, and theirs say so again).
    void PrepareTerminalStore();

    // The data module's timers see the office link when it runs.
    station::TDataTimerServices TimerServices();

    // A station without office settings (the demo station) runs without.
    void StartOfficeLink();

    // Operator or administrator mode, chosen once the application mode is
    // known: a secondary takes the main workstation's flag; the main one
    // asks when a password or a card guards the administrator mode.
    bool ChooseStartMode(std::uint8_t appMode, bool secondary);

    void Start();
};

}  // namespace forecourt
