/*
 * Turns calibration points into a sorted table of whole volumes, and converts calibration records
 * to and from their packed file form. The two byte builders write the fields in sequence and
 * ParseGradFile reads them back at fixed offsets, so a layout change must touch both sides and the
 * size constants together. TGradDataFile uses the builders to append records, opening its file at
 * the first one.
 */
#include "devices/pumps/grad_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/money/utils_money.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

TGradTable::TGradTable(std::vector<std::pair<std::int32_t, double>> points)
{
    points_.reserve(points.size());
    for (const auto& [level, volume] : points) points_.push_back({level, core::utils::roundaInt(volume)});
    Sort();
}

namespace {

// Copies the value in the machine's own byte order, which matches the file only on a little-endian
// machine. Writing field by field keeps structure padding out of the record.
template <class T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// There is no bounds check: the caller must make sure that at + sizeof(T) lies within the string.
// Copying allows unaligned offsets such as 5.
template <class T>
T Get(const std::string& in, std::size_t at)
{
    T value;
    std::memcpy(&value, in.data() + at, sizeof(T));
    return value;
}

}  // namespace

std::string GradHeaderBytes(double created)
{
    std::string out = "PSGD";
    out.push_back(1);
    Put(out, created);
    return out;
}

std::string GradRecordBytes(const TGradRecord& r)
{
    std::string out;
    out.push_back(1);
    Put(out, r.tankNo);
    Put(out, r.level);
    Put(out, r.previousLevel);
    Put(out, r.volumeMl);
    Put(out, r.density1000);
    Put(out, r.time);
    return out;
}

std::optional<TGradFileImage> ParseGradFile(const std::string& bytes)
{
    // The length is tested first, so the version byte at 4 and the double at 5 to 12 exist when
    // read.
    if (bytes.size() < kGradHeaderSize || bytes.compare(0, 4, "PSGD") != 0 || bytes[4] != 1) return std::nullopt;
    TGradFileImage image;
    image.created = Get<double>(bytes, 5);
    // With two records the size is 13 + 2 x 24 = 61; 60 is refused. A header alone gives an empty
    // list.
    if ((bytes.size() - kGradHeaderSize) % kGradRecordSize != 0) return std::nullopt;
    for (std::size_t at = kGradHeaderSize; at < bytes.size(); at += kGradRecordSize) {
        if (bytes[at] != 1) return std::nullopt;
        TGradRecord r;
        r.tankNo = Get<std::uint8_t>(bytes, at + 1);
        r.level = Get<float>(bytes, at + 2);
        r.previousLevel = Get<float>(bytes, at + 6);
        r.volumeMl = Get<std::int32_t>(bytes, at + 10);
        r.density1000 = Get<std::int16_t>(bytes, at + 14);
        r.time = Get<double>(bytes, at + 16);
        image.records.push_back(r);
    }
    return image;
}

TGradDataFile::~TGradDataFile()
{
    if (file_) std::fclose(file_);
}

void TGradDataFile::Append(const TGradRecord& record, double now)
{
    if (!file_) {
        std::FILE* f = std::fopen(path_.c_str(), "ab");
        if (!f) throw rtl::Exception("Не удалось открыть файл " + path_);
        // A file that exists keeps its header; a new one gets it first.
        std::fseek(f, 0, SEEK_END);
        // A file that exists but is empty also counts as new.
        if (std::ftell(f) == 0) {
            const std::string header = GradHeaderBytes(now);
            if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) {
                std::fclose(f);
                throw rtl::Exception("Ошибка записи в файл " + path_);
            }
        }
        // The handle is kept only once the header is in place, so after a failed opening the next
        // call tries again.
        file_ = f;
    }
    const std::string bytes = GradRecordBytes(record);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
        throw rtl::Exception("Ошибка записи в файл " + path_);
}

}  // namespace pumps
