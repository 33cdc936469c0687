/*
 * Assembles the office link, runs it and takes it down again. Start builds the folders, the key
 * store, the station's side and the thread in local variables and hands them to the members once
 * the thread runs; Stop releases them in the opposite order. The four are set and cleared
 * together, so a non-null thread_ marks a running link, and the other methods test it before they
 * touch the rest. A session's start callback packs the store's events through the same private
 * PackEvents that the public one uses.
 */
#include "warehouse/shell/office_link_port.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/file_version.h"
#include "core/base/system/search_paths.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "data/events/external_event_log.h"
#include "data/office/office_link_settings.h"
#include "data/office/office_packager.h"
#include "data/office/office_station.h"
#include "devices/serial/app_utils.h"
#include "platform/os/process.h"
#include "platform/rtl/format.h"

namespace warehouse {

namespace {

// The session's line in the program log; the reason of a refused session
// is kept here, as the modem log is off by default.
std::function<void(const core::TLinkSessionInfo&)> SessionLine(const char* what)
{
    // The lambda keeps the bare pointer, so the text must outlive the link thread; the literals
    // Start passes do.
    return [what](const core::TLinkSessionInfo& info) {
        const std::string line = rtl::Format("Связь с офисом: %s (объект %d)", {what, info.peer});
        core::Log("APP", info.failReason.empty() ? line : line + ": " + info.failReason);
    };
}

}  // namespace

TOfficeLinkPort::TOfficeLinkPort(db::IDeskConnection& station, data::TShopStorage& shop,
                                 TOfficeLinkPortOptions options)
    : station_(station), shop_(shop), options_(std::move(options))
{
}

// An explicit stop ends the thread while every member it may still reach, through the callback's
// captured this, is alive.
TOfficeLinkPort::~TOfficeLinkPort() { Stop(); }

void TOfficeLinkPort::Start()
{
    Stop();
    // Built in locals: if a later step throws, the members stay null, Exists stays false, and
    // unwinding destroys the thread before the objects it was given.
    auto folders = std::make_unique<core::TExchangeFolders>();
    folders->InitBoxPaths(core::ReadBoxesRoot(options_.installDir, options_.dataDir));
    // The document windows look for the office's user files in the link's
    // folder.
    core::SetUserInboundDirName(folders->UserInboundDirName());
    auto keys = std::make_unique<core::TOfficeKeyStore>(options_.installDir);
    station::LoadOfficeKey(*keys, options_.warn);

    station::TOfficeStationPorts ports;
    ports.log = options_.eventLog;
    core::sysutil::FileVersion version;
    // When the version cannot be read, programVersion keeps its default and the link starts all
    // the same.
    if (core::sysutil::ReadFileVersion(os::ExecutablePath(), version))
        ports.programVersion = {version.major, version.minor, version.release, version.build};
    ports.withShop = core::ShopSupport();
    // The station's side gets a bare pointer. It stays valid after the move into folders_ below,
    // as moving a unique_ptr changes the owner and not the object's address.
    ports.folders = folders.get();
    ports.hashPassword = [](std::string_view text) { return serial::HashPass(text); };
    auto officeStation = std::make_unique<station::TOfficeStation>(station_, std::move(ports));

    // The settings as the configuration holds them now: a configuration
    // change restarts the link with them.
    core::TOfficeLinkSettings settings = station::ReadOfficeLinkSettings(station_, options_.sessionTimeKey);
    if (options_.adjustSettings)
        options_.adjustSettings(settings);
    auto thread = std::make_unique<core::TOfficeLinkThread>(settings, *folders, *keys, *officeStation);
    // The office takes the store's events in every session: they are packed
    // as it begins, before the session lists the outbox.
    thread->OnBeforeSession = [line = SessionLine("сеанс начат"), this, f = folders.get(),
                               s = officeStation.get()](const core::TLinkSessionInfo& info) {
        line(info);
        PackEvents(*f, s->RudID());
    };
    thread->OnSessionFailed = SessionLine("сеанс не удался");
    thread->OnAfterSession = SessionLine("сеанс завершён");
    // The callbacks, the peer link and the schedule are in place before the thread starts, so its
    // first session already runs with them.
    thread->SetPeerLink(core::ReadPeerLinkConfig(options_.installDir, officeStation->RudID(), *folders));
    thread->SetSchedule(core::ReadLinkSchedule(options_.dataDir));
    thread->Start();

    folders_ = std::move(folders);
    keys_ = std::move(keys);
    officeStation_ = std::move(officeStation);
    thread_ = std::move(thread);
    if (settings.modemLink)
        core::Logf("APP", "Связь с офисом: модем на COM%d", {settings.modemPort});
    else if (!settings.pipeName.empty())
        core::Log("APP", "Связь с офисом: ожидание вызова по каналу " + settings.pipeName);
    else
        core::Logf("APP", "Связь с офисом: ожидание вызова на порту %d", {static_cast<int>(thread_->ListenPort())});
}

void TOfficeLinkPort::Stop()
{
    if (!thread_)
        return;
    thread_->Stop();
    // The thread is gone before what it worked with.
    thread_.reset();
    officeStation_.reset();
    keys_.reset();
    folders_.reset();
    core::Log("APP", "Связь с офисом остановлена");
}

std::vector<std::string> TOfficeLinkPort::PackEvents()
{
    // Without a link the list is empty, which a caller cannot tell from a run that found nothing
    // to pack; Exists tells the two apart.
    if (!thread_) return {};
    return PackEvents(*folders_, officeStation_->RudID());
}

// Takes the folders and the id as arguments because the session callback can call it before the
// members are set.
std::vector<std::string> TOfficeLinkPort::PackEvents(const core::TExchangeFolders& folders, std::int32_t rudId)
{
    try {
        // A std::exception ends in this function, so a packing failure does not reach the session
        // that asked for it.
        return station::PackWarehouseEvents(folders, rudId,
                                            data::WarehouseEventFiles(options_.dataDir, options_.installDir));
    } catch (const std::exception& e) {
        // The records stay in their file for the next session.
        core::Log("APP", std::string("События склада не упакованы для офиса: ") + e.what());
        return {};
    }
}

bool TOfficeLinkPort::ReadyToSend()
{
    // State 0 is an idle link. During a connection (2) or a sending session (3) the answer is
    // false, as it is without a thread.
    return thread_ && thread_->LinkState() == 0 && thread_->SessionsMayStart();
}

int TOfficeLinkPort::LinkState() { return thread_ ? thread_->LinkState() : 0; }

void TOfficeLinkPort::RequestToSendData()
{
    if (thread_)
        thread_->RequestToSendData();
}

void TOfficeLinkPort::InstallNewConfig()
{
    if (!thread_)
        return;
    auto log = [this](const std::string& line) {
        core::Log("APP", line);
        if (options_.logError)
            options_.logError(line);
    };
    // Each check overwrites lastPackage_, so a caller that wants the outcome of one package must
    // read it before the next check.
    lastPackage_ = InstallWaitingConfigPackage(
        *folders_, officeStation_->RudID(),
        [this](const std::string& package) { InstallConfigPackageInMainStore(station_, shop_, package); }, log);
}

void TOfficeLinkPort::DeleteConfirmedDstreams()
{
    if (!thread_)
        return;
    core::DeleteConfirmedDstreams(folders_->InboundDirName(), true, officeStation_->RudID(), *folders_, *keys_);
}

void TOfficeLinkPort::CheckSendDataFromOutbox()
{
    if (thread_)
        thread_->CheckSendDataFromOutbox(officeStation_->RudID());
}

}  // namespace warehouse
