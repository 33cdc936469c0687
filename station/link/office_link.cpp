// The workstation's side of the office link (see the header).
#include "station/link/office_link.h"

#include <cstdio>

#include "core/base/system/named_mutex.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_link_thread.h"
#include "data/events/event_transfer.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"

namespace station {

TOfficeLink::TOfficeLink(core::TOfficeLinkThread* thread, const core::TExchangeFolders& folders,
                         std::function<std::int32_t()> rudId, const core::TOfficeKeyStore* keys)
    : thread_(thread), folders_(folders), rudId_(std::move(rudId)), keys_(keys)
{
}

void TOfficeLink::TakeConfirmations()
{
    if (keys_ == nullptr) return;
    core::DeleteConfirmedDstreams(folders_.InboundDirName(), true, rudId_(), folders_, *keys_);
}

std::int32_t TOfficeLink::LinkState()
{
    return thread_ ? thread_->LinkState() : 0;
}

void TOfficeLink::SendWaitingFiles()
{
    if (thread_ && thread_->LinkState() == 0 && thread_->SessionsMayStart())
        thread_->CheckSendDataFromOutbox(rudId_());
}

bool TOfficeLink::TakeNewConfig(std::string& package)
{
    if (!installer_) return false;
    return core::GetNewConfig(folders_, rudId_(), package, takenPath_);
}

std::uint64_t TOfficeLink::InstallConfig(const std::string& package)
{
    if (!installer_) return 0;
    const std::uint64_t mask = installer_(package);
    if (!takenPath_.empty()) core::RemoveInstalledConfig(takenPath_);
    takenPath_.clear();
    return mask;
}

void TOfficeLink::BroadcastUpdatingConfig()
{
    if (announcements_.updating) announcements_.updating();
}

void TOfficeLink::BroadcastConfigUpdated(std::uint64_t mask)
{
    if (announcements_.updated) announcements_.updated(mask);
}

}  // namespace station
