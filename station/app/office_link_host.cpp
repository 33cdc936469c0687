/*
 * Builds the parts of the office link, ties them together with callbacks and runs the link thread
 * over them. Start goes in order of need: folders and keys, the station with its ports, the
 * thread, then the packager and the link. started_ tells whether there is a running thread to end,
 * either by Stop alone or by Terminate followed by WaitStopped. TOfficeLinkControls turns the
 * thread's state into the enabled state of one menu item, and CopyDataToMedium uses the same
 * folders and keys without a session.
 */
#include "station/app/office_link_host.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/file_version.h"
#include "core/base/system/port_numbers.h"
#include "core/base/system/search_paths.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "data/events/rud_event_log.h"
#include "data/office/office_station.h"
#include "devices/serial/app_utils.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/db/desk_connection.h"
#include "platform/os/process.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/menu_registry.h"
#include "station/app/rud_app.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/app_mode.h"
#include "station/data/shift_services.h"
#include "station/data/station_data.h"
#include "station/depot/depot_exchange.h"
#include "station/link/office_link.h"
#include "station/plugins/plugin_manager.h"

namespace station {

namespace {

// The computer clock of the shift services as the office sets it.
class TComputerClockPort : public IOfficeStationClock {
public:
    explicit TComputerClockPort(IComputerClock& clock) : clock_(clock) {}
    rtl::TDateTime Now() override { return clock_.Now(); }
    void Set(rtl::TDateTime local) override { clock_.Set(local); }

private:
    // Not owned: the clock from the options or the shift services must outlive this port.
    IComputerClock& clock_;
};

}  // namespace

TOfficeLinkHost::TOfficeLinkHost(TData& data, data::TRudEventLog& log, TOfficeLinkHostOptions options)
    : data_(data), log_(log), options_(std::move(options))
{
}

// Stop takes the packager out of the event log before it is freed. The members then go in reverse
// order of declaration, so the thread is destroyed before the station, keys and folders it works
// on.
TOfficeLinkHost::~TOfficeLinkHost() { Stop(); }

std::function<void()>* TOfficeLinkHost::DepotQueueCallback()
{
    // depot_ is filled by Start, and only at a loading point, so the answer is null before Start
    // as well. The pointer leads into depot_ and lives no longer than this host.
    auto* depot = dynamic_cast<depot::TDepotExchange*>(depot_.get());
    return depot ? &depot->OnFwsQueue : nullptr;
}

// Valid only after Start has made link_; there is no check here.
IOfficeLink& TOfficeLinkHost::Link() { return *link_; }

void TOfficeLinkHost::Start()
{
    folders_ = std::make_unique<core::TExchangeFolders>();
    folders_->InitBoxPaths(core::ReadBoxesRoot(options_.installDir, options_.dataDir));
    // The templates loader and the revaluations look for the office's user
    // files in the link's folder.
    core::SetUserInboundDirName(folders_->UserInboundDirName());
    keys_ = std::make_unique<core::TOfficeKeyStore>(options_.installDir);
    LoadOfficeKey(*keys_, options_.warn);

    TOfficeStationPorts ports;
    ports.log = &log_;
    // The ports get a bare pointer, so clock_ has to keep the object alive. A clock in the options
    // wins over that of the shift services.
    clock_ = std::make_unique<TComputerClockPort>(options_.clock ? *options_.clock : data_.ShiftServices().Clock());
    ports.clock = clock_.get();
    ports.hashPassword = [](std::string_view text) { return serial::HashPass(text); };
    // New option words wait for a restart; the main window says so.
    ports.optionWordsStored = [] { SetDispenseLock(kDispenseLockRestart); };
    // The callback holds this. The deleted copy operations also rule out a move, so the address
    // stays good.
    ports.applyBalances = [this](rtl::TStream& stream) { data_.ApplyBalanceStream(stream); };
    ports.timeSynced = options_.timeSynced;
    core::sysutil::FileVersion version;
    if (core::sysutil::ReadFileVersion(os::ExecutablePath(), version))
        ports.programVersion = {version.major, version.minor, version.release, version.build};
    ports.cardTerminalApplication = IsCardTerminalAppMode();
    ports.selfServiceTerminal = IsPaymentTerminalAppMode();
    // A station whose configuration switches shop support on tells the
    // office it is a station with a shop.
    ports.withShop = core::ShopSupport();
    ports.folders = folders_.get();
    // The file the data module appends the used coupons to.
    std::string dataFolder = data_.ShiftServices().dataFolder.empty() ? options_.dataDir : data_.ShiftServices().DataFolder();
    // "/srv/data" gives "/srv/data/UsedCoupons.dat". An empty folder gets no slash, which would
    // otherwise point the name at the root.
    if (!dataFolder.empty() && dataFolder.back() != '/') dataFolder += '/';
    ports.couponsFile = dataFolder + "UsedCoupons.dat";
    ports.linkSessionSync = [](std::int32_t peer) { PluginManager().OnLinkSessionSync(peer); };
    ports.linkSession = [](std::int32_t peer) { PluginManager().OnLinkSession(peer); };
    ports.afterLinkSession = [](std::int32_t peer, bool ok) { PluginManager().AfterLinkSession(peer, ok); };
    // Only a loading point answers the office's depot exchange.
    if (data_.Forecourt().site.workplaceType == 8) {
        // The ports only borrow the exchange; depot_ owns it.
        depot_ = std::make_unique<depot::TDepotExchange>();
        ports.depot = depot_.get();
    }
    // The ports are moved away here, so each of them must be set above this line.
    station_ = std::make_unique<TOfficeStation>(data_.Connection(), std::move(ports));

    // Only built here. It starts further down, once its callbacks, peer link and schedule are set,
    // so the first session already finds them.
    thread_ = std::make_unique<core::TOfficeLinkThread>(options_.link, *folders_, *keys_, *station_);
    // The returned callback keeps only the pointer in what, so pass string literals. A session
    // with peer 7 and the reason "X" logs "Связь с офисом: сеанс не удался (объект 7): X".
    auto notify = [](const char* what) {
        return [what](const core::TLinkSessionInfo& info) {
            const std::string line = rtl::Format("Связь с офисом: %s (объект %d)", {what, info.peer});
            // The modem log is off by default: the reason of a refused
            // session is kept here.
            core::Log("APP", info.failReason.empty() ? line : line + ": " + info.failReason);
        };
    };
    // The card terminals hear of every session as it begins and ends
    // (their drivers may send or take files of their own meanwhile).
    auto tellTerminals = [this](const core::TLinkSessionInfo& info, std::int32_t state) {
        // Looked up at each event, not once at Start, so a change of the card service is noticed.
        // The cast gives null when there is none or it is of another kind, and the event is
        // dropped.
        auto* cards = dynamic_cast<TCardReaderManager*>(data_.Forecourt().services.cards);
        if (!cards) return;
        terminals::TOpData params;
        params.LinkSessionEvent.State = state;
        params.LinkSessionEvent.Session = info.session;
        params.LinkSessionEvent.Peer = info.peer;
        params.LinkSessionEvent.InboundDir = info.inboundDir;
        params.LinkSessionEvent.OutboundDir = info.outboundDir;
        // A failing card driver is logged and must not break the link's session.
        try {
            cards->HandleLinkSessionEvent(params);
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Связь с офисом: картридеры не уведомлены о сеансе: ") + e.what());
        }
    };
    thread_->OnBeforeSession = [begun = notify("сеанс начат"), tellTerminals](const core::TLinkSessionInfo& info) {
        begun(info);
        tellTerminals(info, NR_LINK_SESSION_BEGINS);
    };
    // Only logs. The terminals learn of the failure from OnAfterSession, which tells a failed
    // session by info.failed.
    thread_->OnSessionFailed = notify("сеанс не удался");
    thread_->OnAfterSession = [ended = notify("сеанс завершён"), tellTerminals](const core::TLinkSessionInfo& info) {
        ended(info);
        tellTerminals(info, info.failed ? NR_LINK_SESSION_FAILED : NR_LINK_SESSION_ENDED);
    };
    // Needs the station's number, so station_ must exist by now.
    thread_->SetPeerLink(core::ReadPeerLinkConfig(options_.installDir, station_->RudID(), *folders_));
    thread_->SetSchedule(core::ReadLinkSchedule(options_.dataDir));

    // The number is asked of station_ at each use, not fixed here.
    packager_ = std::make_unique<TOfficePackager>(*folders_, [this] { return station_->RudID(); });
    link_ = std::make_unique<TOfficeLink>(thread_.get(), *folders_, [this] { return station_->RudID(); }, keys_.get());
    if (options_.installConfig) link_->SetInstaller(options_.installConfig);
    link_->SetAnnouncements({.updating = options_.configUpdating, .updated = options_.configUpdated});
    // May raise when the listening socket cannot be opened. The packager is not in the event log
    // yet and started_ is still false, so Stop then has nothing to undo.
    thread_->Start();
    log_.Services().officePackager = packager_.get();
    started_ = true;
    // These branches choose only the wording of the log line. The port is asked of the thread,
    // which has been started by now.
    if (options_.link.modemLink && options_.link.modem.type == 5)
        core::Log("APP", "Связь с офисом: модемная линия " + options_.link.modem.lineName);
    else if (options_.link.modemLink)
        core::Logf("APP", "Связь с офисом: модем на COM%d", {options_.link.modemPort});
    else if (!options_.link.pipeName.empty())
        core::Log("APP", "Связь с офисом: ожидание вызова по каналу " + options_.link.pipeName);
    else
        core::Logf("APP", "Связь с офисом: ожидание вызова на порту %d", {static_cast<int>(thread_->ListenPort())});
}

void TOfficeLinkHost::Terminate()
{
    // Only asks the thread to end. started_ stays true, so that WaitStopped still knows there is a
    // thread to wait for; it also guards thread_, which is null before Start.
    if (started_) thread_->Terminate();
}

bool TOfficeLinkHost::WaitStopped(int waitMs)
{
    if (!started_) return true;
    // The thread ended in time, so the usual Stop does the rest.
    if (thread_->WaitStopped(waitMs)) {
        Stop();
        return true;
    }
    // With started_ cleared, Stop does nothing from now on, not even in the destructor. Destroying
    // the host would thus free the folders, keys and station under a running session, which is why
    // the owner must check Abandoned first.
    started_ = false;
    abandoned_ = true;
    log_.Services().officePackager = nullptr;
    return false;
}

void TOfficeLinkHost::Stop()
{
    if (!started_) return;
    // Cleared first, so a second call returns at once.
    started_ = false;
    // The event log lets go of the packager before the thread is stopped.
    log_.Services().officePackager = nullptr;
    thread_->Stop();
    core::Log("APP", "Связь с офисом остановлена");
}

TOfficeLinkControls::TOfficeLinkControls(TMenuRegistry& menu, core::TOfficeLinkThread& thread)
    : menu_(menu), thread_(thread)
{
    // The same text serves as id and as first caption. A new item counts as enabled, so State is
    // called at once to set what the link really allows.
    menu_.Register({kSendItem, "&Почта", kSendItem, "", false, [this] { thread_.RequestToSendData(); }});
    State();
}

// The registered command holds this, so it must leave the menu before the object is gone.
TOfficeLinkControls::~TOfficeLinkControls() { menu_.Unregister(kSendItem); }

std::uint8_t TOfficeLinkControls::State()
{
    const std::uint8_t state = thread_.LinkState();
    const int enabled = state == 0 && thread_.SessionsMayStart() ? 1 : 0;
    // The menu is told only of a change, because every SetEnabled notifies the window and State is
    // asked each tick. The initial -1 differs from both 0 and 1, so the first call always sets the
    // item.
    if (enabled != enabled_) {
        enabled_ = enabled;
        menu_.SetEnabled(kSendItem, enabled == 1);
    }
    return state;
}

bool TOfficeLinkHost::CopyDataToMedium(const std::string& medium, const core::TMediaCopyUi& ui,
                                       const std::function<void(const std::string&)>& warn)
{
    // False before Start has made these parts. Stop frees none of them, so copying still works
    // after it.
    if (!folders_ || !keys_ || !station_)
        return false;
    const int station = station_->RudID();
    core::DeleteConfirmedDstreams(medium, false, station, *folders_, *keys_, warn);
    const core::TRsaPublicKey key = keys_->Key();
    return core::SendDataToExtDisk(*folders_, station, medium, keys_->KeyNumber(), &key, ui);
}

}  // namespace station
