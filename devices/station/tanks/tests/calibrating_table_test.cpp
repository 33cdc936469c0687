/*
 * Checks TCalibratingTable, a list of level and volume points kept in level order, mostly by
 * running rows of input against expected results. TableOf builds a table from points, and
 * LoadError loads text and catches the conversion error. Points are appended first and sorted
 * afterwards, and the lookups and the interpolation rest on that order. The file test saves a
 * table, compares the bytes and loads the same points back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "devices/station/tanks/calibrating_table.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

using namespace devices;

namespace {

using Points = std::vector<TCalibrationPoint>;

// PutPoint appends without ordering, so the Sort at the end makes the table fit for lookups. Two
// points on one level both stay, which the vertical table in the slope test needs.
TCalibratingTable TableOf(const Points& points)
{
    TCalibratingTable t;
    for (const TCalibrationPoint& p : points) t.PutPoint(p.Level, p.Volume);
    t.Sort();
    return t;
}

// Returns the message of the conversion error, or an empty string when the load succeeds. The
// table is a reference so that the caller can look at the points kept after a failure.
std::string LoadError(const std::vector<std::string>& lines, TCalibratingTable& table)
{
    try {
        table.LoadFromStrings(lines, 1.0, 1.0);
    } catch (const rtl::EConvertError& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

// Each number is multiplied by its factor and rounded, a half going to the even neighbour: 1500 *
// 10 gives 15000, 12000.5 gives 12000 and 13001.5 gives 13002. In the line with text around the
// numbers the first two count, the minus sign is dropped and the trailing 7 and 8 are ignored.
TEST(CalibratingTableTest, ImportReadsUnitsSeparatorsAndOrder)
{
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        double heightFactor, volumeFactor;
        Points expected;
    } rows[] = {
        {"centimetres and litres, 12000,5 to even", {"1500 12000,5"}, 10.0, 1.0, {{15000, 12000}}},
        {"13000,5 rounds to even upwards", {"10 13001,5"}, 1.0, 1.0, {{10, 13002}}},
        {"millimetres and cubic metres", {"100 1.5"}, 1.0, 1000.0, {{100, 1500}}},
        {"descending lines load ascending", {"300 30", "200 20", "100 10"}, 1.0, 1.0, {{100, 10}, {200, 20}, {300, 30}}},
        {"duplicate levels both load", {"100 10", "100 20"}, 1.0, 1.0, {{100, 10}, {100, 20}}},
        {"blank lines and text around the numbers",
         {"", "   \t", "уровень: 100 объем -200 л; 7 8", "\r"},
         1.0,
         1.0,
         {{100, 200}}},
        {"no lines", {}, 1.0, 1.0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCalibratingTable t = TCalibratingTable::CreateFromStrings(r.lines, r.heightFactor, r.volumeFactor);
        EXPECT_EQ(t.Points(), r.expected);
    }
}

// A line with fewer than two numbers is a format error, while a number that is found but cannot be
// converted is quoted in the message.
TEST(CalibratingTableTest, MalformedLinesAreRefused)
{
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::string message;
        Points kept;
    } rows[] = {
        {"no digits", {"abc"}, "Неправильный формат файла", {}},
        {"one number", {"100"}, "Неправильный формат файла", {}},
        {"one number after text", {"уровень 100 объем"}, "Неправильный формат файла", {}},
        {"two dots", {"1.2.3 4"}, "Неправильное числовое значение: 1.2.3", {}},
        {"separator only after digits", {"5 7,,"}, "Неправильное числовое значение: 7,,", {}},
        {"a level too large for the table", {"99999999999 1"}, "Неправильное числовое значение: 99999999999", {}},
        {"points before the bad line stay, sorted", {"300 30", "100 10", "x"}, "Неправильный формат файла",
         {{100, 10}, {300, 30}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCalibratingTable t;
        EXPECT_EQ(LoadError(r.lines, t), r.message);
        // A failed load is not rolled back: 300 and 100 were read before the bad line and stay, in
        // level order, so sorting also happens when the load fails.
        EXPECT_EQ(t.Points(), r.kept);
    }
}

// Volumes must rise strictly with the level, so 1000 at both 100 and 200 mm is a fault just like a
// drop.
TEST(CalibratingTableTest, ValidateNamesTheFirstFault)
{
    struct Row {
        const char* name;
        Points points;
        std::string message;
    } rows[] = {
        {"empty", {}, ""},
        {"one point", {{100, 1000}}, ""},
        {"rising", {{100, 1000}, {200, 2000}, {300, 2500}}, ""},
        {"duplicate level", {{100, 1000}, {100, 2000}}, "Уровень 100 мм встречается более одного раза"},
        {"equal volumes", {{100, 1000}, {200, 1000}}, "Объем для уровня 100 мм больше или равен объему для уровня 200 мм"},
        {"falling volume", {{100, 1000}, {200, 2000}, {300, 1500}},
         "Объем для уровня 200 мм больше или равен объему для уровня 300 мм"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCalibratingTable t;
        t.LoadFromStrings({}, 1, 1);
        for (const TCalibrationPoint& p : r.points) {
            std::vector<std::string> line{std::to_string(p.Level) + " " + std::to_string(p.Volume)};
            // Loading adds to the points already there, so one line per call builds up the row.
            // AddPoint would not do, because it replaces the volume of an existing level and the
            // duplicate would vanish.
            t.LoadFromStrings(line, 1, 1);
        }
        std::string message;
        try {
            t.Validate();
        } catch (const rtl::Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, r.message);
    }
}

// The first argument is the index of the edited point, or -1 for a new one. An edited point is
// left out of the comparison: with point 1 moved to level 50, {100, 1000} is its upper neighbour,
// so volume 500 passes and 1500 is refused. A volume equal to a neighbour's is refused too.
TEST(CalibratingTableTest, CheckPointComparesWithTheNeighbours)
{
    const TCalibratingTable t = TableOf({{100, 1000}, {200, 2000}});
    struct Row {
        const char* name;
        int edited;
        std::int32_t level, volume;
        bool ok;
        std::string message;
    } rows[] = {
        {"new point between", -1, 150, 1500, true, ""},
        {"new point above the next volume", -1, 150, 2500, false,
         "Объем для высоты 150 мм больше или равен объему для высоты 200 мм."},
        {"new point below the previous volume", -1, 150, 900, false,
         "Объем для высоты 150 мм меньше или равен объему для высоты 100 мм."},
        {"editing point 0 is not compared with itself", 0, 150, 1500, true, ""},
        {"editing point 1 down past point 0", 1, 50, 500, true, ""},
        {"editing point 1 down past point 0 with too much", 1, 50, 1500, false,
         "Объем для высоты 50 мм больше или равен объему для высоты 100 мм."},
        {"editing point 1 in place", 1, 200, 2500, true, ""},
        {"new point on an existing level", -1, 200, 2500, false, "Повторяющееся значение высоты 200 мм."},
        {"new point below all", -1, 50, 500, true, ""},
        {"new point above all", -1, 300, 3000, true, ""},
        {"new point above all, volume too small", -1, 300, 2000, false,
         "Объем для высоты 300 мм меньше или равен объему для высоты 200 мм."},
        {"negative level", -1, -1, 10, false, "Неправильное значение высоты."},
        {"negative volume", -1, 10, -1, false, "Неправильное значение объема."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string message;
        EXPECT_EQ(t.CheckPoint(r.edited, r.level, r.volume, message), r.ok);
        EXPECT_EQ(message, r.message);
    }
    std::string message;
    EXPECT_TRUE(TCalibratingTable().CheckPoint(-1, 5, 0, message)) << "an empty table takes any point";
}

// Slope(0) runs from the origin, 1000 / 100 = 10, and Slope(1) from point 0 to point 1, 2000 / 100
// = 20. Level 150 gives 1000 + 50 * 20 = 2000; volume 1015 gives 100 + 15 / 20 = 100.75, rounded
// to 101. Beyond the last point both directions stop at it.
TEST(CalibratingTableTest, SlopeAndInterpolation)
{
    const TCalibratingTable one = TableOf({{100, 1000}});
    EXPECT_DOUBLE_EQ(one.Slope(0), 10.0);
    const TCalibratingTable t = TableOf({{100, 1000}, {200, 3000}});
    EXPECT_DOUBLE_EQ(t.Slope(1), 20.0);
    EXPECT_EQ(t.Slope(5), -1);
    EXPECT_EQ(t.Slope(-1), -1);
    struct Row {
        const char* name;
        std::int32_t level, volume;
    } levels[] = {
        {"between points", 150, 2000}, {"below the first point, from an empty tank", 50, 500},
        {"above the table", 250, 3000}, {"level 0", 0, 0}, {"negative level", -5, 0},
        {"on a point", 200, 3000}, {"rounded half away from zero", 101, 1020},
    };
    for (const Row& r : levels) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(t.VolumeByLevel(r.level), r.volume);
    }
    struct VolumeRow {
        const char* name;
        std::int32_t volume, level;
    } volumes[] = {
        {"between points", 2000, 150}, {"below the first point", 500, 50}, {"above the table", 9000, 200},
        {"volume 0", 0, 0}, {"on a point", 1000, 100}, {"rounded", 1015, 101},
    };
    for (const VolumeRow& r : volumes) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(t.LevelByVolume(r.volume), r.level);
    }
    EXPECT_EQ(TCalibratingTable().VolumeByLevel(100), 0);
    EXPECT_EQ(TableOf({{0, 0}, {0, 10}}).VolumeByLevel(5), 10) << "levels above a vertical table give its top";
}

TEST(CalibratingTableTest, EditingKeepsTheOrder)
{
    TCalibratingTable t = TableOf({{100, 1000}, {200, 2000}});
    t.PutPoint(50, 400);
    EXPECT_EQ(t.Point(2), (TCalibrationPoint{50, 400})) << "PutPoint appends without sorting";
    t.Sort();
    t.AddPoint(200, 2500);
    EXPECT_EQ(t.Points(), (Points{{50, 400}, {100, 1000}, {200, 2500}}));
    // Point 0 moves from level 50 to 300 and ends up last, so an index from before SetPoint may
    // name another point afterwards.
    t.SetPoint(0, 300, 3000);
    EXPECT_EQ(t.Points(), (Points{{100, 1000}, {200, 2500}, {300, 3000}}));
    // The position is where the value would go in: 150 gives the index of level 200, and 400 lies
    // past the end and gives the count, 3. IndexOfLevel wants an exact match.
    EXPECT_EQ(t.FindPosition(150), 1);
    EXPECT_EQ(t.FindPosition(400), 3);
    EXPECT_EQ(t.FindPositionByVolume(2500), 1);
    EXPECT_EQ(t.IndexOfLevel(150), -1);
    ASSERT_NE(t.PointByLevel(300), nullptr);
    EXPECT_EQ(t.PointByLevel(300)->Volume, 3000);
    EXPECT_EQ(t.MaxLevel(), 300);
    EXPECT_EQ(t.MaxVolume(), 3000);
    t.Delete(1);
    EXPECT_EQ(t.Count(), 2);
    EXPECT_THROW(t.Delete(2), rtl::EListError);
    EXPECT_THROW(t.SetPoint(-1, 1, 1), rtl::EListError);
    EXPECT_THROW(t.Point(5), rtl::EListError);
    t.Clear();
    EXPECT_EQ(t.MaxLevel(), 0);
    EXPECT_EQ(t.MaxVolume(), 0);
}

TEST(CalibratingTableTest, FileRoundTrip)
{
    const std::string folder = os::testing::FreshTestFolder("calibrating_table");
    const std::string path = folder + "/tank1.txt";
    const TCalibratingTable t = TableOf({{100, 1000}, {200, 3000}, {1500, 12000}});
    t.SaveToFile(path);
    // Binary mode keeps the carriage returns for the comparison below.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "100 1000\r\n200 3000\r\n1500 12000\r\n");
    EXPECT_EQ(TCalibratingTable::CreateFromFile(path, 1, 1).Points(), t.Points());
    EXPECT_THROW(TCalibratingTable::CreateFromFile(folder + "/missing.txt", 1, 1), rtl::EFOpenError);
    // The failed open leaves the thread's last error set; the driver tests
    // after this one in the same process read it into their messages.
    os::SetLastError(0);
}
