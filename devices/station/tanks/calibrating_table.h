// A tank's calibration table: the level in the tank (mm) against the volume
// it holds (litres). The configurator edits, imports and exports it; the
// forecourt turns measured levels into volumes and back with it. Both use
// this one class, so a level means the same volume in both programs.
//
// Invariants:
//   1. After Sort (and after every operation that ends with it) the points
//      are in ascending order of level; PutPoint alone may leave a new point
//      at the end.
//   2. A table Validate accepts has no repeated level and strictly rising
//      volumes; the interpolations assume it and answer something bounded on
//      a table that is not valid, never read outside the points.
//   3. Below the first point the table runs from level 0 at volume 0: an
//      empty tank holds nothing, whatever the lowest measured point is.
//
// Text form, one point a line, level then volume ("%d %d" on export). On
// import blank lines are skipped; a number starts at the first decimal digit
// and runs over digits, "," and "." (either is the decimal separator); what
// stands before it is skipped (a minus sign too) and what follows the second
// number is ignored. Each number is scaled by its unit factor and rounded to
// the nearest whole, halves to even.
// Example: "1500 12000,5" with the height factor 10 gives (15000, 12000).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devices {

struct TCalibrationPoint {
    std::int32_t Level = 0;   // mm
    std::int32_t Volume = 0;  // litres
    bool operator==(const TCalibrationPoint&) const = default;
};

class TCalibratingTable {
public:
    TCalibratingTable() = default;
    virtual ~TCalibratingTable() = default;

    // A table read by LoadFromStrings; raises as it does.
    static TCalibratingTable CreateFromStrings(const std::vector<std::string>& lines, double heightFactor,
                                               double volumeFactor);
    // Raises EFOpenError when the file cannot be opened.
    static TCalibratingTable CreateFromFile(const std::string& fileName, double heightFactor, double volumeFactor);

    // Appends the points of the lines, then sorts. A malformed line raises
    // EConvertError ("Неправильный формат файла" when a number is missing,
    // "Неправильное числовое значение: <text>" when one does not convert);
    // the points read before it stay.
    virtual void LoadFromStrings(const std::vector<std::string>& lines, double heightFactor, double volumeFactor);

    void Clear() { points_.clear(); }
    int Count() const { return static_cast<int>(points_.size()); }
    // EListError outside 0..Count-1.
    const TCalibrationPoint& Point(int index) const;
    const std::vector<TCalibrationPoint>& Points() const { return points_; }

    void Sort();
    // Replaces the volume of the point with that level, else appends a point
    // (unsorted).
    void PutPoint(std::int32_t level, std::int32_t volume);
    void AddPoint(std::int32_t level, std::int32_t volume);
    // Overwrites the point, then sorts; EListError outside the table.
    void SetPoint(int index, std::int32_t level, std::int32_t volume);
    void Delete(int index);

    // Binary search on the sorted levels: the index of the level, else where
    // it would be inserted (Count above all points).
    int FindPosition(std::int32_t level) const;
    // The same on the volumes.
    int FindPositionByVolume(std::int32_t volume) const;
    int IndexOfLevel(std::int32_t level) const;
    const TCalibrationPoint* PointByLevel(std::int32_t level) const;

    std::int32_t MaxLevel() const { return points_.empty() ? 0 : points_.back().Level; }
    std::int32_t MaxVolume() const { return points_.empty() ? 0 : points_.back().Volume; }

    // Raises EConvertError with the first fault of the sorted table.
    void Validate() const;
    // Whether the point may be stored at editedIndex (-1 for a new point);
    // message gets the fault.
    bool CheckPoint(int editedIndex, std::int32_t level, std::int32_t volume, std::string& message) const;
    // Litres per millimetre of the segment that ends at the point (from
    // level 0, volume 0 for the first); 0 for a vertical segment, -1 for an
    // index outside the table.
    double Slope(int index) const;

    void SaveToStrings(std::vector<std::string>& lines) const;
    // Raises EFCreateError / EWriteError.
    void SaveToFile(const std::string& fileName) const;

    // Linear interpolation, rounded half away from zero. Levels at or below 0
    // hold 0; above the table the top volume.
    std::int32_t VolumeByLevel(std::int32_t level) const;
    // The inverse: volumes at or below 0 are at level 0; above the table the
    // top level.
    std::int32_t LevelByVolume(std::int32_t volume) const;

protected:
    std::vector<TCalibrationPoint> points_;
};

}  // namespace devices
