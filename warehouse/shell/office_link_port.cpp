#include "warehouse/shell/office_link_port.h"

#include <utility>

#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "data/office/office_link_settings.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/config_package.h"

namespace warehouse {

TOfficeLinkThreadPort::TOfficeLinkThreadPort(TOfficeLinkPortSetup setup) : setup_(std::move(setup)) {}

TOfficeLinkThreadPort::~TOfficeLinkThreadPort() { Stop(); }

int TOfficeLinkThreadPort::StationNumber() const { return setup_.station ? setup_.station->RudID() : 0; }

void TOfficeLinkThreadPort::Start()
{
    Stop();
    if (!setup_.station)
        throw rtl::Exception("не задан объект связи с офисом");
    if (!folders_) {
        folders_ = std::make_unique<core::TExchangeFolders>();
        folders_->InitBoxPaths(core::ReadBoxesRoot(setup_.installDir, setup_.dataDir));
    }
    keys_ = std::make_unique<core::TOfficeKeyStore>(setup_.installDir);
    station::LoadOfficeKey(*keys_, setup_.warn);
    const core::TOfficeLinkSettings settings = setup_.readSettings ? setup_.readSettings() : core::TOfficeLinkSettings{};
    auto thread = std::make_unique<core::TOfficeLinkThread>(settings, *folders_, *keys_, *setup_.station);
    thread->SetSchedule(core::ReadLinkSchedule(setup_.dataDir));
    thread->Start();
    thread_ = std::move(thread);
}

void TOfficeLinkThreadPort::Stop()
{
    if (thread_) {
        thread_->Stop();
        thread_.reset();
    }
}

bool TOfficeLinkThreadPort::ReadyToSend()
{
    return thread_ && thread_->LinkState() == 0 && thread_->SessionsMayStart();
}

int TOfficeLinkThreadPort::LinkState() { return thread_ ? thread_->LinkState() : 0; }

void TOfficeLinkThreadPort::InstallNewConfig()
{
    if (!folders_ || !setup_.installConfig)
        return;
    InstallWaitingConfigPackage(*folders_, setup_.workstation, setup_.installConfig, setup_.logError);
}

void TOfficeLinkThreadPort::DeleteConfirmedDstreams()
{
    if (!folders_ || !keys_)
        return;
    core::DeleteConfirmedDstreams(folders_->InboundDirName(), true, StationNumber(), *folders_, *keys_);
}

void TOfficeLinkThreadPort::CheckSendDataFromOutbox()
{
    if (thread_)
        thread_->CheckSendDataFromOutbox(StationNumber());
}

}  // namespace warehouse
