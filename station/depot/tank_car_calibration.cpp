/*
 * Decodes the rail tank-car calibration tables and answers volume queries from them.
 * TankCarCalibration loads the file once, FromStored unpacks it through ReadBinaryData, and
 * FromHeld walks the unpacked bytes with a TReader cursor. The result is kept twice: a type list
 * in file order, and a map by type id that GetVolume searches before VolumeAt interpolates. Errors
 * met while decoding raise, so the caller gets a whole set of tables or none.
 */
#include "station/depot/tank_car_calibration.h"

#include <cmath>
#include <mutex>

#include "core/base/system/install_folders.h"
#include "core/streams/compression_streams.h"
#include "core/values/utf8.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace depot {

namespace {

constexpr std::uint32_t kEndOfTable = 0xFFFF;

// A cursor over the held bytes; every read past the end raises.
class TReader {
public:
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint8_t Byte()
    {
        Need(1);
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::int32_t Int32()
    {
        Need(4);
        const std::uint32_t v = rtl::GetU32LE(bytes_.data() + pos_);
        pos_ += 4;
        return static_cast<std::int32_t>(v);
    }
    // Seven bits a byte, lowest group first, the high bit set while more follow: 0xAC 0x02 gives
    // 44 + (2 << 7) = 300. Five bytes can carry 35 bits, so the sum is held in 64 bits and a value
    // above 32 bits is refused instead of being cut.
    std::uint32_t Varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = Byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                if (value > 0xFFFFFFFFu) break;
                return static_cast<std::uint32_t>(value);
            }
        }
        throw rtl::Exception("Таблицы калибровки вагонов испорчены: слишком длинное число");
    }
    std::string String()
    {
        const std::uint32_t n = Varint();
        Need(n);
        std::string out(bytes_.substr(pos_, n));
        pos_ += n;
        return out;
    }

private:
    void Need(std::size_t n) const
    {
        // Compared by subtraction because pos_ + n could wrap for a huge n; pos_ never passes the
        // size, so the difference cannot go negative.
        if (n > bytes_.size() - pos_) throw rtl::Exception("Таблицы калибровки вагонов испорчены: данные обрезаны");
    }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::int32_t TTccTable::VolumeAt(std::int32_t level) const
{
    if (points.empty()) return 0;
    if (level <= points.front().level) return points.front().volume;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TTccRecord& p = points[i];
        if (p.level < level) continue;
        if (p.level == level) return p.volume;
        const TTccRecord& q = points[i - 1];
        // Here q.level < level < p.level, so the divisor is never zero even when the table repeats
        // a level. With points (10, 100) and (20, 300), level 13 gives a share of 0.3 and a volume
        // of 160.
        const double share = static_cast<double>(level - q.level) / static_cast<double>(p.level - q.level);
        return static_cast<std::int32_t>(std::nearbyint(q.volume + (static_cast<double>(p.volume) - q.volume) * share));
    }
    return points.back().volume;
}

std::string ReadBinaryData(std::string_view stored)
{
    if (stored.size() < 8) throw rtl::Exception("can not load binary data: the data is cut");
    if (rtl::GetU32LE(stored.data()) > 0x1FFFF) throw rtl::Exception("can not load binary data: major format mismatch");
    // Read as signed: a length with its top bit set becomes negative and counts as empty. The
    // upper bound must be checked before the buffer is allocated.
    const std::int32_t length = static_cast<std::int32_t>(rtl::GetU32LE(stored.data() + 4));
    if (length <= 0) return {};
    if (length > kMaxCalibrationData) throw rtl::Exception("can not load binary data: the data is too long");
    rtl::TMemoryStream source(stored.substr(8));
    core::TDecompressionStream unzip(source);
    std::string held(static_cast<std::size_t>(length), '\0');
    unzip.ReadBuffer(held.data(), length);
    return held;
}

std::unique_ptr<TTankCarCalibration> TTankCarCalibration::FromStored(std::string_view stored)
{
    return FromHeld(ReadBinaryData(stored));
}

std::unique_ptr<TTankCarCalibration> TTankCarCalibration::FromHeld(std::string_view held)
{
    auto c = std::make_unique<TTankCarCalibration>();
    if (held.empty()) return c;
    TReader r(held);
    const int scale = r.Byte() == 1 ? 10 : 1;
    // The value is dropped, but the read moves the cursor on to the first type id.
    r.Int32();
    for (std::int32_t id; (id = r.Int32()) != -1;) {
        // One table a type: a repeated type would leave the type list and
        // the tables telling different volumes.
        if (c->tables_.count(id))
            throw rtl::Exception("Таблицы калибровки вагонов испорчены: тип " + std::to_string(id) + " повторяется");
        TTccTable table;
        table.typeId = id;
        core::AnsiToUtf8(r.String(), table.typeName);
        std::int64_t level = 0, volume = 0;
        for (std::uint32_t step; (step = r.Varint()) != kEndOfTable;) {
            // Steps add up from 0: with unit byte 1, the pairs (5, 20) and (3, 15) become the
            // points (50, 20) and (80, 35). The sums are 64-bit and checked at each point, before
            // they are narrowed.
            level += static_cast<std::int64_t>(step) * scale;
            volume += r.Varint();
            if (level > INT32_MAX || volume > INT32_MAX)
                throw rtl::Exception("Таблицы калибровки вагонов испорчены: значение вне пределов");
            table.points.push_back({static_cast<std::int32_t>(level), static_cast<std::int32_t>(volume)});
        }
        TTankCarType type{id, table.typeName, 0, 0, 0};
        // Steps are unsigned, so levels and volumes never fall and the two end points hold the
        // limits. A type without points keeps zeros.
        if (!table.points.empty()) {
            type.minLevel = table.points.front().level;
            type.maxLevel = table.points.back().level;
            type.maxVolume = table.points.back().volume;
        }
        c->types_.push_back(type);
        c->tables_[id] = std::move(table);
    }
    return c;
}

std::string TTankCarCalibration::GetTypeName(std::int32_t typeId) const
{
    for (const TTankCarType& t : types_)
        if (t.typeId == typeId) return t.typeName;
    throw rtl::Exception("Не найден тип вагона/цистерны " + std::to_string(typeId));
}

std::int32_t TTankCarCalibration::GetVolume(std::int32_t typeId, std::int32_t level) const
{
    const auto it = tables_.find(typeId);
    if (it == tables_.end()) throw rtl::Exception("Не найдена таблица калибровки вагона/цистерны");
    return it->second.VolumeAt(level);
}

const TTankCarCalibration& TankCarCalibration(const std::string& folder)
{
    static std::once_flag once;
    static std::unique_ptr<TTankCarCalibration> tables;
    // Only the call that loads uses its folder; later calls get the same tables whatever they
    // pass. If loading raises, the flag stays unset and the next call tries again.
    std::call_once(once, [&] {
        const std::string dir = folder.empty() ? os::ExtractFilePath(core::ExeFileName()) : folder;
        const std::string path = os::JoinPath(dir, kTankCarCalibrationFile);
        if (os::FileExists(path)) {
            os::TFileStream file(path, os::fmOpenRead | os::fmShareDenyNone);
            if (file.Size() > kMaxCalibrationData + 8 + kMaxCalibrationData / 2)
                throw rtl::Exception("Файл таблиц калибровки вагонов слишком велик: " + path);
            std::string stored(static_cast<std::size_t>(file.Size()), '\0');
            file.ReadBuffer(stored.data(), static_cast<std::int64_t>(stored.size()));
            tables = TTankCarCalibration::FromStored(stored);
        } else {
            tables = std::make_unique<TTankCarCalibration>();
        }
    });
    return *tables;
}

}  // namespace depot
