// Records of other workstations applied to the local model.
#include "station/data/remote_events.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

std::unique_ptr<data::TDataRec> ReadRemoteRecord(const std::uint8_t* raw, std::size_t size)
{
    if (!raw || size == 0)
        throw rtl::Exception("пустая запись");
    rtl::TMemoryStream stream;
    stream.WriteBuffer(raw, static_cast<std::int64_t>(size));
    stream.SetPosition(0);
    std::unique_ptr<data::TDataRec> rec = data::TDataRec::EmitCompleteRecordFrom(stream, 0x40001);
    if (!rec)
        throw rtl::Exception("запись не прочитана");
    if (stream.Position() != static_cast<std::int64_t>(size))
        throw rtl::Exception("лишние байты после записи");
    return rec;
}

}  // namespace station
