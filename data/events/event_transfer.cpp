// Event stream transfer form; see event_transfer.h.
#include "data/events/event_transfer.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/streams/compression_streams.h"
#include "core/streams/zip.h"
#include "data/events/event_file_header.h"
#include "data/events/event_record.h"
#include "platform/os/file_stream.h"

namespace data {

namespace {

constexpr std::int64_t kBlock = 65536;

std::uint32_t U32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Appends the inflated data behind a transfer header to the target. No
// more than the header's declared size is ever appended: a few kilobytes of
// hostile data would otherwise inflate to gigabytes in memory.
void InflateInto(rtl::TStream& source, rtl::TStream& target, std::int64_t limit, std::int64_t declared)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw ECorruptedDataStream("Ошибка: не удалось начать распаковку файла событий");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, &inflateEnd);
    std::vector<unsigned char> in(kBlock), out(kBlock);
    std::int64_t appended = 0;
    bool sourceEnded = false;
    for (;;) {
        if (zs.avail_in == 0 && !sourceEnded) {
            const std::int64_t n = source.Read(in.data(), kBlock);
            sourceEnded = n <= 0;
            zs.next_in = in.data();
            zs.avail_in = n > 0 ? static_cast<uInt>(n) : 0;
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(kBlock);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::int64_t have = kBlock - zs.avail_out;
        if (have > declared - appended) {
            target.WriteBuffer(out.data(), declared - appended);
            throw ECorruptedDataStream("Файл событий разрушен: распакованных данных больше, чем указано в заголовке (" +
                                       std::to_string(declared) + " байт)");
        }
        if (have > 0) {
            target.WriteBuffer(out.data(), have);
            appended += have;
        }
        if (rc == Z_STREAM_END)
            break;
        if (limit > 0 && appended >= limit)
            break;
        if (rc == Z_BUF_ERROR && sourceEnded)
            throw ECorruptedDataStream("Файл событий разрушен: сжатые данные обрываются (распаковано " +
                                       std::to_string(appended) + " байт)");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw ECorruptedDataStream("Файл событий разрушен: ошибка распаковки (" +
                                       std::string(zs.msg != nullptr ? zs.msg : core::ZlibErrorMessage(rc)) +
                                       "), распаковано " + std::to_string(appended) + " байт");
    }
    // A package may hold more parts behind this one.
    if (zs.avail_in > 0)
        source.Seek(-static_cast<std::int64_t>(zs.avail_in), rtl::SeekOrigin::Current);
}

// Hands an extracted zip entry on to the target and ends the extraction
// once the limit is reached, block by block as the transfer form does.
struct TLimitReached {};

class TLimitedTarget : public rtl::TStream {
public:
    TLimitedTarget(rtl::TStream& target, std::int64_t limit) : target_(target), limit_(limit) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        const std::int64_t n = target_.Write(buffer, count);
        appended_ += n > 0 ? n : 0;
        if (limit_ > 0 && appended_ >= limit_)
            throw TLimitReached{};
        return n;
    }
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override { return target_.Seek(offset, origin); }

private:
    rtl::TStream& target_;
    std::int64_t limit_;
    std::int64_t appended_ = 0;
};

}  // namespace

std::uint32_t CompressEventStream(rtl::TStream& eventStream, rtl::TStream& target)
{
    eventStream.SetPosition(0);
    unsigned char head[8] = {};
    eventStream.ReadBuffer(head, 8);
    const std::uint32_t resetCount = U32(head);
    const std::uint32_t version = U32(head + 4);
    const bool longHeader = version >= kLongHeaderStreamVersion;
    const std::int64_t size = eventStream.Size();
    target.WriteU32(resetCount);
    target.WriteU32(0);
    target.WriteU32(longHeader ? kTransferFormatLongHeader : kTransferFormatShortHeader);
    target.WriteU32(0xFFFFFFFF);
    target.WriteU32(0);
    target.WriteU32(static_cast<std::uint32_t>(longHeader ? size : size - 4));
    eventStream.SetPosition(longHeader ? 0 : 4);
    core::TCompressionStream zip(core::TCompressionLevel::clMax, target);
    std::vector<char> buffer(kBlock);
    for (;;) {
        const std::int64_t n = eventStream.Read(buffer.data(), kBlock);
        if (n <= 0)
            break;
        zip.WriteBuffer(buffer.data(), n);
    }
    zip.Finish();
    return resetCount;
}

void DecompressEventStream(rtl::TStream& source, rtl::TStream& target, std::int64_t limit)
{
    const std::int64_t targetPos = target.Position();
    try {
        unsigned char head[kTransferHeaderSize] = {};
        if (source.Read(head, kTransferHeaderSize) < kTransferHeaderSize)
            throw ECorruptedDataStream("Файл событий слишком короткий");
        target.Seek(0, rtl::SeekOrigin::End);
        if (U32(head) == kZipLocalHeaderSignature) {
            source.Seek(-kTransferHeaderSize, rtl::SeekOrigin::Current);
            core::TZip zip;
            zip.OpenOn(source);
            const int index = zip.IndexOf("dstream", true);
            if (index < 0)
                throw ECorruptedDataStream("Не найден файл событий в архиве");
            TLimitedTarget limited(target, limit);
            try {
                zip.Extract(index, limited);
            } catch (const TLimitReached&) {
            }
        } else {
            if (U32(head + 4) != 0)
                throw ECorruptedDataStream("Файл событий разрушен или неподдерживаемая версия файла событий");
            InflateInto(source, target, limit, U32(head + 20));
        }
    } catch (const ECorruptedDataStream&) {
        target.SetPosition(targetPos);
        throw;
    } catch (const std::exception& e) {
        target.SetPosition(targetPos);
        throw ECorruptedDataStream(std::string("Ошибка: ") + e.what());
    }
    target.SetPosition(targetPos);
}

void LoadEventFileTo(std::string_view fileName, rtl::TStream& target, std::int64_t limit)
{
    os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    DecompressEventStream(file, target, limit);
}

std::unique_ptr<rtl::TMemoryStream> LoadEventFile(std::string_view fileName, std::int64_t limit)
{
    auto stream = std::make_unique<rtl::TMemoryStream>();
    LoadEventFileTo(fileName, *stream, limit);
    return stream;
}

}  // namespace data
