/*
 * Converts between levels and volumes by a binary search for the segment and a linear
 * interpolation inside it. Points arrive from text or from single edits and are sorted by level,
 * because each lookup depends on that order. Loading and editing accept points that break the rule
 * of rising volumes; CheckPoint tests a single point before it is stored and Validate the whole
 * table, and it is up to the caller to use them.
 */
#include "devices/station/tanks/calibrating_table.h"

#include <algorithm>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

// Compares with ASCII digits directly, so the result does not depend on the locale and bytes above
// 127, negative where char is signed, are simply no digits.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next number of a line from pos on: skips to the first digit, takes
// digits and decimal separators, scales and rounds. pos moves past it.
std::int32_t ReadNumber(std::string_view line, std::size_t& pos, double factor)
{
    while (pos < line.size() && !IsDigit(line[pos])) ++pos;
    if (pos >= line.size()) throw rtl::EConvertError("Неправильный формат файла");
    // For "1500 12000,5" the first call stops at the space, position 4; the second starts there,
    // skips the space and takes the rest. The scan accepts any run of digits and separators and
    // leaves it to Str2Dbl to judge whether that is a number.
    const std::size_t start = pos;
    while (pos < line.size() && (IsDigit(line[pos]) || line[pos] == ',' || line[pos] == '.')) ++pos;
    const std::string_view text = line.substr(start, pos - start);
    double value = 0;
    if (!core::utils::Str2Dbl(text, value)) throw rtl::EConvertError("Неправильное числовое значение: " + std::string(text));
    try {
        // Scaled before it is rounded, so the fraction counts: "150,7" with the factor 10 gives
        // 1507, not 1510.
        return rtl::RoundToInt32(static_cast<long double>(value) * factor, rtl::Rounding::HalfEven);
    } catch (const rtl::EIntOverflow&) {
        // A number too large for a level or a volume is as wrong as one that
        // does not convert.
        throw rtl::EConvertError("Неправильное числовое значение: " + std::string(text));
    }
}

std::vector<std::string> ReadLines(const std::string& fileName)
{
    // Others may read the file meanwhile but not write to it, so the size taken next stays right
    // for the single read.
    os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::vector<std::string> lines;
    std::size_t from = 0;
    // The comparison includes the end, so the text after the last line feed is a line too, even if
    // empty: "1 2\n" gives "1 2" and "". Setting from to one past the size then ends the loop.
    while (from <= bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

// Interpolates y at x between (x0, y0) and (x1, y1); 0 on a vertical step.
std::int32_t Interpolate(std::int32_t x, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    if (x1 == x0) return 0;
    // Computed in double, because the difference of two 32-bit values may not fit in 32 bits.
    // Example: from (0, 0) to (1000, 500), x = 250 gives 125.
    const double y = y0 + (double(y1) - y0) / (double(x1) - x0) * (double(x) - x0);
    // On a table whose volumes do not rise the search may land outside the
    // segment; the answer stays within its ends.
    return core::utils::roundaInt(std::clamp(y, double(std::min(y0, y1)), double(std::max(y0, y1))));
}

}  // namespace

TCalibratingTable TCalibratingTable::CreateFromStrings(const std::vector<std::string>& lines, double heightFactor,
                                                       double volumeFactor)
{
    TCalibratingTable table;
    table.LoadFromStrings(lines, heightFactor, volumeFactor);
    return table;
}

TCalibratingTable TCalibratingTable::CreateFromFile(const std::string& fileName, double heightFactor,
                                                    double volumeFactor)
{
    return CreateFromStrings(ReadLines(fileName), heightFactor, volumeFactor);
}

void TCalibratingTable::LoadFromStrings(const std::vector<std::string>& lines, double heightFactor,
                                        double volumeFactor)
{
    try {
        for (const std::string& raw : lines) {
            const std::string_view line = rtl::text::TrimView(raw);
            if (line.empty()) continue;
            std::size_t pos = 0;
            const std::int32_t level = ReadNumber(line, pos, heightFactor);
            const std::int32_t volume = ReadNumber(line, pos, volumeFactor);
            // Appended without a search for the level, so a level given twice stays in the table
            // and Validate can report it.
            points_.push_back({level, volume});
        }
    } catch (...) {
        // The points read before the fault stay in the table, so they must be sorted on this path
        // as well, or the binary searches would go wrong on them.
        Sort();
        throw;
    }
    Sort();
}

const TCalibrationPoint& TCalibratingTable::Point(int index) const
{
    if (index < 0 || index >= Count()) throw rtl::EListError(rtl::Format("List index out of bounds (%d)", {index}));
    return points_[static_cast<std::size_t>(index)];
}

void TCalibratingTable::Sort()
{
    // A stable sort keeps points of equal level in the order they came; FindPosition then finds
    // the earliest of them.
    std::stable_sort(points_.begin(), points_.end(),
                     [](const TCalibrationPoint& a, const TCalibrationPoint& b) { return a.Level < b.Level; });
}

void TCalibratingTable::PutPoint(std::int32_t level, std::int32_t volume)
{
    // A linear search, because the points may be unsorted after an earlier PutPoint. Only the
    // first point with this level is changed.
    for (TCalibrationPoint& p : points_) {
        if (p.Level == level) {
            p.Volume = volume;
            return;
        }
    }
    points_.push_back({level, volume});
}

void TCalibratingTable::AddPoint(std::int32_t level, std::int32_t volume)
{
    PutPoint(level, volume);
    Sort();
}

void TCalibratingTable::SetPoint(int index, std::int32_t level, std::int32_t volume)
{
    // Called only for its bounds check, which raises before anything is written. After the sort
    // below the point may stand at another index.
    Point(index);
    points_[static_cast<std::size_t>(index)] = {level, volume};
    Sort();
}

void TCalibratingTable::Delete(int index)
{
    // Only the bounds check is wanted here. Removing a point leaves the others in order, so no
    // sort follows.
    Point(index);
    points_.erase(points_.begin() + index);
}

int TCalibratingTable::FindPosition(std::int32_t level) const
{
    // Needs sorted points. With the levels 100, 200 and 300, level 200 gives 1, 250 gives 2 and
    // 400 gives 3, which is Count.
    auto it = std::lower_bound(points_.begin(), points_.end(), level,
                               [](const TCalibrationPoint& p, std::int32_t l) { return p.Level < l; });
    return static_cast<int>(it - points_.begin());
}

int TCalibratingTable::FindPositionByVolume(std::int32_t volume) const
{
    // Sort orders by level alone, so this search is exact only where the volumes rise with the
    // levels, as Validate demands.
    auto it = std::lower_bound(points_.begin(), points_.end(), volume,
                               [](const TCalibrationPoint& p, std::int32_t v) { return p.Volume < v; });
    return static_cast<int>(it - points_.begin());
}

int TCalibratingTable::IndexOfLevel(std::int32_t level) const
{
    const int i = FindPosition(level);
    return i < Count() && points_[static_cast<std::size_t>(i)].Level == level ? i : -1;
}

// The pointer leads into the table itself and is no longer valid once points are added, removed or
// sorted.
const TCalibrationPoint* TCalibratingTable::PointByLevel(std::int32_t level) const
{
    const int i = IndexOfLevel(level);
    return i < 0 ? nullptr : &points_[static_cast<std::size_t>(i)];
}

void TCalibratingTable::Validate() const
{
    // Comparing neighbours is enough only because the table is sorted. An empty table or a single
    // point passes.
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const TCalibrationPoint& a = points_[i - 1];
        const TCalibrationPoint& b = points_[i];
        if (a.Level == b.Level)
            throw rtl::Exception(rtl::Format("Уровень %d мм встречается более одного раза", {b.Level}));
        if (a.Volume >= b.Volume)
            throw rtl::Exception(
                rtl::Format("Объем для уровня %d мм больше или равен объему для уровня %d мм", {a.Level, b.Level}));
    }
}

// Compares the new values with the neighbours the point would have at its new level, leaving out
// the edited point itself, whose old values are about to go. With -1 for editedIndex no point is
// left out.
bool TCalibratingTable::CheckPoint(int editedIndex, std::int32_t level, std::int32_t volume,
                                   std::string& message) const
{
    if (level < 0) {
        message = "Неправильное значение высоты.";
        return false;
    }
    if (volume < 0) {
        message = "Неправильное значение объема.";
        return false;
    }
    if (points_.empty()) return true;
    const int e = FindPosition(level);
    if (e < Count()) {
        const bool sameLevel = points_[static_cast<std::size_t>(e)].Level == level;
        if (sameLevel && editedIndex != e) {
            message = rtl::Format("Повторяющееся значение высоты %d мм.", {level});
            return false;
        }
        // With levels 100, 200 and 300, moving index 1 to 150 gives e = 1, the edited point
        // itself, so the upper neighbour is index 2. A new point at 150 is compared with index 1.
        const int next = sameLevel || editedIndex == e ? e + 1 : e;
        if (next < Count() && volume >= points_[static_cast<std::size_t>(next)].Volume) {
            message = rtl::Format("Объем для высоты %d мм больше или равен объему для высоты %d мм.",
                                  {level, points_[static_cast<std::size_t>(next)].Level});
            return false;
        }
    }
    if (e > 0) {
        // Moving index 1 from 200 to 250 gives e = 2, and the point just below is the edited one,
        // so the comparison goes to index 0. It becomes -1 when the first point was edited, and
        // then there is no lower neighbour.
        const int previous = e - 1 == editedIndex ? e - 2 : e - 1;
        if (previous >= 0 && points_[static_cast<std::size_t>(previous)].Volume >= volume) {
            message = rtl::Format("Объем для высоты %d мм меньше или равен объему для высоты %d мм.",
                                  {level, points_[static_cast<std::size_t>(previous)].Level});
            return false;
        }
    }
    return true;
}

double TCalibratingTable::Slope(int index) const
{
    if (index < 0 || index >= Count()) return -1;
    const TCalibrationPoint& p = points_[static_cast<std::size_t>(index)];
    const TCalibrationPoint q = index == 0 ? TCalibrationPoint{} : points_[static_cast<std::size_t>(index - 1)];
    if (p.Level == q.Level) return 0;
    return (double(p.Volume) - q.Volume) / (double(p.Level) - q.Level);
}

void TCalibratingTable::SaveToStrings(std::vector<std::string>& lines) const
{
    lines.clear();
    // The values are already scaled, so reading this text back gives the same points only with
    // both factors 1.
    for (const TCalibrationPoint& p : points_) lines.push_back(rtl::Format("%d %d", {p.Level, p.Volume}));
}

void TCalibratingTable::SaveToFile(const std::string& fileName) const
{
    std::vector<std::string> lines;
    SaveToStrings(lines);
    // The whole text is put together before the file is created, so a failure while formatting
    // leaves an existing file untouched.
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    os::TFileStream file(fileName, os::fmCreate);
    if (!bytes.empty()) file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::int32_t TCalibratingTable::VolumeByLevel(std::int32_t level) const
{
    if (level <= 0) return 0;
    const int i = FindPosition(level);
    if (i >= Count()) return MaxVolume();
    const TCalibrationPoint& p = points_[static_cast<std::size_t>(i)];
    if (p.Level == level) return p.Volume;
    // Point i is the first above the level, so the one before it lies below. Under the first point
    // the origin takes its place: with (1000, 500) first, level 250 gives 125.
    const TCalibrationPoint q = i == 0 ? TCalibrationPoint{} : points_[static_cast<std::size_t>(i - 1)];
    return Interpolate(level, q.Level, q.Volume, p.Level, p.Volume);
}

// Mirrors VolumeByLevel with the axes swapped. Both round to whole numbers, so going there and
// back may not return the start: with the single point (1000, 10), level 949 gives volume 9, and
// volume 9 gives level 900.
std::int32_t TCalibratingTable::LevelByVolume(std::int32_t volume) const
{
    if (volume <= 0) return 0;
    const int i = FindPositionByVolume(volume);
    if (i >= Count()) return MaxLevel();
    const TCalibrationPoint& p = points_[static_cast<std::size_t>(i)];
    if (p.Volume == volume) return p.Level;
    const TCalibrationPoint q = i == 0 ? TCalibrationPoint{} : points_[static_cast<std::size_t>(i - 1)];
    return Interpolate(volume, q.Volume, q.Level, p.Volume, p.Level);
}

}  // namespace devices
