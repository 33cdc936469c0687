/*
 * Turns event records into compressed package files in the outbox, named by station and package
 * number. Both entry points take the outbox lock, settle on a name and hand a stream to
 * WritePackage. They differ over a name already in use: BuildEventPacket refuses,
 * PackWarehouseEvents counts upward.
 */
#include "data/office/office_packager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/system/named_mutex.h"
#include "core/office/exchange_files.h"
#include "data/events/event_file_header.h"
#include "data/events/event_transfer.h"
#include "data/events/external_event_log.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

namespace {

// When the constructor throws, the destructor does not run, so a lock that was not obtained is not
// released.
struct TOutboxHold {
    TOutboxHold()
    {
        if (!core::LockOutbound(30000)) throw rtl::Exception("Не удалось получить доступ к папке исходящих пакетов");
    }
    ~TOutboxHold() { core::UnlockOutbound(); }
};

// The stream written to a temporary name and renamed into place.
void WritePackage(const std::string& name, rtl::TStream& stream)
{
    const std::string part = name + ".tmp";
    {
        // The inner block closes the file before the rename, so the final name appears only on a
        // complete file.
        os::TFileStream file(part, os::fmCreate);
        data::CompressEventStream(stream, file);
        file.Flush();
    }
    if (std::rename(part.c_str(), name.c_str()) != 0) {
        // errno is saved first, because deleting the temporary file may change it.
        const int code = errno;
        os::DeleteFile(part);
        throw rtl::EOSError("Не удалось записать пакет " + name, code);
    }
}

}  // namespace

TOfficePackager::TOfficePackager(const core::TExchangeFolders& folders, std::function<std::int32_t()> rudId)
    : folders_(folders), rudId_(std::move(rudId))
{
}

void TOfficePackager::BuildEventPacket(rtl::TStream& officeStream)
{
    const std::int64_t start = officeStream.Position();
    const std::uint32_t number = officeStream.ReadU32();
    // The number is only peeked at: the position goes back so that it is packed with the rest.
    officeStream.SetPosition(start);
    const std::string name = core::DsFileName(folders_.OutboundDirName(), rudId_(), number);
    TOutboxHold hold;
    // The test is made under the hold, so the name cannot be taken by another holder of the lock
    // before the rename.
    if (os::FileExists(name))
        throw rtl::Exception("Пакет " + name + " ещё не отправлен в офис; новый пакет с тем же номером не записан");
    WritePackage(name, officeStream);
}

std::uint32_t WarehousePackageNumber(const std::string& records)
{
    double time = 0;
    if (records.size() >= sizeof time) std::memcpy(&time, records.data(), sizeof time);
    // One and a half days after the base date gives 129600. The small addition keeps a whole
    // second from being floored to the one before by rounding.
    const double seconds = std::floor((time - rtl::EncodeDate(2000, 1, 1).Value()) * 86400.0 + 1e-6);
    // Records shorter than a double leave time at 0, which lies before the base date and also ends
    // here.
    if (!std::isfinite(seconds) || seconds < 1) return 1;
    // The cap leaves one higher number for the caller's search.
    if (seconds > 4294967294.0) return 4294967294u;
    return static_cast<std::uint32_t>(seconds);
}

std::vector<std::string> PackWarehouseEvents(const core::TExchangeFolders& folders, std::int32_t rudId,
                                             const std::vector<std::string>& eventFiles)
{
    std::vector<std::string> written;
    for (const std::string& eventFile : eventFiles) {
        data::TakeWarehouseEvents(eventFile, [&](const std::string& records) {
            TOutboxHold hold;
            std::uint32_t number = WarehousePackageNumber(records);
            std::string name = core::DsFileName(folders.OutboundDirName(), rudId, number);
            while (os::FileExists(name) && number < 4294967295u)
                name = core::DsFileName(folders.OutboundDirName(), rudId, ++number);
            // A stream as the workstation's office stream is: its head with
            // the package number as its reset count, no shift, then the
            // records.
            rtl::TMemoryStream stream;
            const std::string head = data::NewEventFileHeader(number, -1, rtl::Now()).ToBytes();
            stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
            stream.WriteBuffer(records.data(), static_cast<std::int64_t>(records.size()));
            // Writing left the position at the end; the package has to start from the head.
            stream.SetPosition(0);
            WritePackage(name, stream);
            written.push_back(name);
        });
    }
    return written;
}

}  // namespace station
