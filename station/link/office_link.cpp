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

namespace {

struct TOutboxHold {
    TOutboxHold()
    {
        if (!core::LockOutbound(30000)) throw rtl::Exception("Не удалось получить доступ к папке исходящих пакетов");
    }
    ~TOutboxHold() { core::UnlockOutbound(); }
};

}  // namespace

TOfficePackager::TOfficePackager(const core::TExchangeFolders& folders, std::function<std::int32_t()> rudId)
    : folders_(folders), rudId_(std::move(rudId))
{
}

void TOfficePackager::BuildEventPacket(rtl::TStream& officeStream)
{
    const std::int64_t start = officeStream.Position();
    const std::uint32_t number = officeStream.ReadU32();
    officeStream.SetPosition(start);
    const std::string name = core::DsFileName(folders_.OutboundDirName(), rudId_(), number);
    TOutboxHold hold;
    if (os::FileExists(name))
        throw rtl::Exception("Пакет " + name + " ещё не отправлен в офис; новый пакет с тем же номером не записан");
    const std::string part = name + ".tmp";
    {
        os::TFileStream file(part, os::fmCreate);
        data::CompressEventStream(officeStream, file);
        file.Flush();
    }
    if (std::rename(part.c_str(), name.c_str()) != 0) {
        os::DeleteFile(part);
        throw rtl::EOSError("Не удалось записать пакет " + name, errno);
    }
}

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

}  // namespace station
