// Calibration of tanks: the calibration table that turns a level into a
// volume, and the file grad.dat into which the main computer collects
// calibration points while fuel is sold (level before, level after and the
// volume the pumps dispensed in between).
//
// grad.dat (little-endian, packed), opened on the first record, appended
// to and flushed after every record so that a crash loses at most the
// record being written:
//   header, 13 bytes, written when the file is created
//     0  4  "PSGD"
//     4  1  version 1
//     5  8  creation time (date-time double)
//   record, 24 bytes
//     0  1  1
//     1  1  tank number (low byte)
//     2  4  level at the new point (float, mm)
//     6  4  level at the previous point (float, mm)
//    10  4  volume dispensed between the points (int32, ml)
//    14  2  density x 1000, rounded (int16)
//    16  8  time of the record (date-time double)
// Example: tank 3, from 1300.0 down to 1200.0 mm, 250 l, density 0.75,
// time 0:
//   01 03 00 00 96 44 00 80 A2 44 90 D0 03 00 EE 02 00 00 00 00 00 00 00 00
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/station/tanks/calibrating_table.h"

namespace pumps {

// One tank's calibration table as the forecourt holds it: the station's
// points (level, volume; volumes are whole litres in the table, a fraction
// rounds half away from zero) with the configurator's interpolation, so
// that both programs give one volume for one level. Below the first point
// the table runs from an empty tank (level 0, volume 0); above the last
// point it gives the top volume or level.
class TGradTable : public devices::TCalibratingTable {
public:
    explicit TGradTable(std::vector<std::pair<std::int32_t, double>> points);
    bool Empty() const { return points_.empty(); }
    double LevelToVolume(std::int32_t level) const { return VolumeByLevel(level); }
    // The level of a volume (inverse interpolation), whole millimetres.
    double VolumeToLevel(std::int32_t volume) const { return LevelByVolume(volume); }
    // The volume of the top point.
    double MaxVolume() const { return devices::TCalibratingTable::MaxVolume(); }
};

struct TGradRecord {
    std::uint8_t tankNo = 0;
    float level = 0;
    float previousLevel = 0;
    std::int32_t volumeMl = 0;
    std::int16_t density1000 = 0;
    double time = 0;
};

struct TGradFileImage {
    double created = 0;
    std::vector<TGradRecord> records;
};

constexpr std::size_t kGradHeaderSize = 13;
constexpr std::size_t kGradRecordSize = 24;

std::string GradHeaderBytes(double created);
std::string GradRecordBytes(const TGradRecord& record);
// Reads a whole file image; nullopt on a wrong signature or version, a
// short header, a record that is cut off or whose first byte is not 1.
std::optional<TGradFileImage> ParseGradFile(const std::string& bytes);

// The open grad.dat. Write failures raise rtl::Exception with the path.
class TGradDataFile {
public:
    explicit TGradDataFile(std::string path) : path_(std::move(path)) {}
    ~TGradDataFile();
    TGradDataFile(const TGradDataFile&) = delete;
    TGradDataFile& operator=(const TGradDataFile&) = delete;

    const std::string& Path() const { return path_; }
    // now is the creation time used when the file is new.
    void Append(const TGradRecord& record, double now);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace pumps
