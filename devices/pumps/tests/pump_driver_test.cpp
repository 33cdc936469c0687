// The driver registry, the type name table, the driver table of this
// program and the driver base's parameter access.
#include "devices/pumps/pump_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "devices/pumps/demo_pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "platform/os/tests/build_paths.h"
#include "pump_test_support.h"

namespace pumps {
namespace {

using testing::RecordingDriver;

// Builds the same driver type as the registered one. What tells the two registrations apart is the
// address of the class record, which is why the tests compare pointers to it.
std::unique_ptr<TPumpDriver> CreateOther(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<RecordingDriver>(port, params);
}
const PumpDriverClass kOtherClass{"OtherDriver", &CreateOther};

// The registry belongs to the whole process, so it is emptied before a test, against what ran
// earlier, and after it, so that nothing registered here reaches the tests that follow.
class PumpDriverTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPumpDriverRegistry(); }
    void TearDown() override { ClearPumpDriverRegistry(); }
};

TEST_F(PumpDriverTest, RegistrationKeepsCodeOrderAndFirstWins)
{
    // Registered in the order 50, 0, 50 and listed as 0, 50, 50: the list is sorted by code, and
    // equal codes keep the order they came in. A lookup takes the first of them, so the later
    // class stays listed but is not the one created.
    RegisterPumpDriver(50, RecordingDriver::kClass);
    RegisterPumpDriver(0, kDemoPumpDriverClass);
    RegisterPumpDriver(50, kOtherClass);
    const auto entries = PumpDriverEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, 0);
    EXPECT_EQ(entries[1].code, 50);
    EXPECT_EQ(entries[2].code, 50);
    EXPECT_EQ(entries[1].driverClass, &RecordingDriver::kClass);
    EXPECT_EQ(FindPumpDriverEntry(50)->driverClass, &RecordingDriver::kClass);

    auto driver = CreatePumpDriver(50, nullptr, "");
    EXPECT_EQ(&driver->Class(), &RecordingDriver::kClass);
    EXPECT_EQ(driver->GetTypeCode(), 50);
    // The name is the common prefix followed by the type table's name for code 50.
    EXPECT_EQ(driver->GetName(), "Драйвер ТРК Шельф");
}

TEST_F(PumpDriverTest, RegisteredQuestion)
{
    RegisterPumpDriver(0, kDemoPumpDriverClass);
    RegisterPumpDriver(50, RecordingDriver::kClass);
    // The answer is a type code and not a yes or no: a registered type gives its own code, and the
    // rest give 0, the emulator. A caller therefore cannot tell "the emulator is registered" from
    // "this type is missing" by the number alone.
    struct Row {
        const char* name;
        int code;
        int expected;
    };
    const Row rows[] = {
        {"carried type", 50, 50},
        {"missing type runs on the emulator", 7, 0},
        {"emulator itself", 0, 0},
        {"out of range", 64, 0},
        {"negative", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsPumpDriverTypeRegistered(row.code), row.expected);
    }
}

TEST_F(PumpDriverTest, UnsupportedTypeRaises)
{
    RegisterPumpDriver(0, kDemoPumpDriverClass);
    try {
        CreatePumpDriver(7, nullptr, "");
        // FAIL leaves the test, so a missing exception cannot be taken for a matching text.
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_STREQ(e.what(), "Unsupported Pump driver type");
    }
    // A code above 63 sits in the list but can never be created.
    RegisterPumpDriver(70, RecordingDriver::kClass);
    EXPECT_EQ(PumpDriverEntries().back().code, 70);
    EXPECT_EQ(IsPumpDriverTypeRegistered(70), 0);
    EXPECT_THROW(CreatePumpDriver(70, nullptr, ""), core::EDriverError);
}

TEST_F(PumpDriverTest, RestrictReplacesTheSet)
{
    RegisterPumpDriver(0, kDemoPumpDriverClass);
    RegisterPumpDriver(7, kOtherClass);
    RegisterPumpDriver(50, RecordingDriver::kClass);
    // Bit n of the 64-bit mask stands for code n, which is why codes end at 63. Here 0, 50 and 9
    // are allowed: 7 loses its entry, and 9 gains none, since the mask only filters what is
    // registered.
    RestrictPumpDriverTypes((std::uint64_t(1) << 0) | (std::uint64_t(1) << 50) | (std::uint64_t(1) << 9));
    const auto entries = PumpDriverEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, 0);
    EXPECT_EQ(entries[1].code, 50);
    EXPECT_EQ(IsPumpDriverTypeRegistered(7), 0);
    // 9 is in the set but has no entry.
    EXPECT_EQ(IsPumpDriverTypeRegistered(9), 0);
    EXPECT_THROW(CreatePumpDriver(9, nullptr, ""), core::EDriverError);
}

TEST_F(PumpDriverTest, UnregisteredClassReportsTheEmulatorName)
{
    RecordingDriver driver(nullptr, "");
    // The class is in no entry, so the lookup falls back to code 0 and the name follows from that
    // code. This first question also fixes the answer for the driver's life.
    EXPECT_EQ(driver.GetTypeCode(), 0);
    EXPECT_EQ(driver.GetName(), "Драйвер ТРК <Эмуляция>");
    // The answer is cached even after a later registration.
    RegisterPumpDriver(50, RecordingDriver::kClass);
    EXPECT_EQ(driver.GetTypeCode(), 0);
}

TEST_F(PumpDriverTest, Parameters)
{
    RecordingDriver driver(nullptr, "a:1;b:2;c:x;flag;n:42");
    // Only the value 1 reads as true. The default is for a key that is absent: a key with another
    // value, or with none, gives false even when the default is true.
    struct Row {
        const char* name;
        const char* key;
        bool boolDefault;
        bool expected;
    };
    const Row rows[] = {
        {"value 1 is true", "a", false, true},
        {"value 2 is false", "b", true, false},
        {"text is false", "c", true, false},
        {"flag without value is false", "flag", true, false},
        {"absent key gives the default", "zz", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(driver.GetBoolParam(row.key, row.boolDefault), row.expected);
    }
    EXPECT_EQ(driver.GetIntParam("n", 0), 42);
    // For a number the default also covers a value that does not parse, unlike the boolean reading
    // above.
    EXPECT_EQ(driver.GetIntParam("c", 5), 5);
    EXPECT_EQ(driver.GetParam("zz", "d"), "d");
    // The key is stored in lower case and asked in upper case: names match without regard to case.
    EXPECT_TRUE(driver.HasParam("FLAG"));
    EXPECT_EQ(driver.GetParamsText(), "a:1;b:2;c:x;flag;n:42");
}

TEST_F(PumpDriverTest, ControllersAreOwnedAndLogged)
{
    testing::LogCapture log(core::kLogLevelLog);
    RecordingDriver driver(nullptr, "x:1");
    auto* c1 = driver.Make(1, 3, 1);
    auto* c2 = driver.Make(2, 3, 2);
    EXPECT_EQ(driver.Controllers().size(), 2u);
    // The port reads as none because the driver was made with a null port; side, address and
    // nozzle come from the call.
    EXPECT_EQ(log.Count("добавлен контроллер 1 - порт:<нет> сторона:3 адрес:1 пистолет:1 параметры:\"x:1\""), 1);
    driver.RemoveController(c1);
    // A null pointer matches no controller and leaves the list as it is.
    driver.RemoveController(nullptr);
    ASSERT_EQ(driver.Controllers().size(), 1u);
    EXPECT_EQ(driver.Controllers()[0].get(), c2);
}

TEST(PumpTypeTableTest, NamesAndHiddenTypes)
{
    struct Row {
        const char* name;
        int code;
        const char* typeName;
        bool hidden;
    };
    const Row rows[] = {
        {"emulator", 0, "<Эмуляция>", false},
        {"hidden AZT", 5, "АЗТ", true},
        {"Cyrillic T in ADAST NM", 9, "ADASТ NM", true},
        {"shelf", 50, "Шельф", false},
        {"last", 63, "Астра", false},
        {"hidden UTRK", 29, "УТРК", true},
        {"beyond the table", 64, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PumpTypeName(row.code), row.typeName);
        EXPECT_EQ(IsPumpTypeHidden(row.code), row.hidden);
    }
    // A hidden type is stored with a leading zero byte, which PumpTypeName leaves out. The length
    // has to be given: one zero byte and three Cyrillic letters of two bytes make 7, and without
    // it the string would end at the zero byte.
    EXPECT_EQ(PumpTypeStoredName(5), std::string("\0АЗТ", 7));
    int hidden = 0;
    for (int code = 0; code < kPumpTypeCount; ++code) hidden += IsPumpTypeHidden(code);
    EXPECT_EQ(hidden, 12);
}

TEST(PumpDriverTableTest, CodesAreUniqueSortedNamedAndEveryFolderHasARow)
{
    std::set<int> codes;
    // Starts below the smallest code, so that the emulator's 0 passes the "greater than" check.
    int previous = -1;
    std::set<std::string> folders;
    for (const PumpDriverRow& row : PumpDriverTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(codes.insert(row.code).second) << "duplicate code " << row.code;
        EXPECT_GT(row.code, previous);
        previous = row.code;
        EXPECT_EQ(PumpTypeName(row.code), row.name);
        EXPECT_NE(row.driverClass, nullptr);
        // A row with an empty folder name is left out of the set and so vouches for no directory.
        if (*row.folder) folders.insert(row.folder);
    }
    EXPECT_TRUE(codes.count(0)) << "the emulator must always be there";
    const std::filesystem::path drivers = std::filesystem::path(NR_PUMPS_SOURCE_DIR) / "drivers";
    // Where the source tree is not at hand the folder comparison is left out, and the rest of the
    // test still counts.
    if (std::filesystem::exists(drivers)) {
        for (const auto& entry : std::filesystem::directory_iterator(drivers)) {
            if (!entry.is_directory()) continue;
            // The valve-control units live beside the pump drivers but are
            // no pump type.
            if (entry.path().filename() == "valves") continue;
            EXPECT_TRUE(folders.count(entry.path().filename().string()))
                << "driver folder without a table row: " << entry.path().filename();
        }
    }
}

TEST(PumpDriverParamsTest, FloatParameters)
{
    testing::RecordingDriver driver(nullptr, "comma:1,5;dot:2.25;word:x;inf:inf;empty:");
    struct Row {
        const char* key;
        double expected;
    };
    // Both the comma and the point are read as the decimal sign. Infinity is refused although it
    // can be parsed, and like text or an empty value it gives the default.
    const Row rows[] = {
        {"comma", 1.5}, {"dot", 2.25}, {"word", 7.0}, {"inf", 7.0}, {"empty", 7.0}, {"absent", 7.0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(driver.GetFloatParam(r.key, 7.0), r.expected) << r.key;
}

TEST(PumpDriverTableTest, RegistersTheWorkstationDrivers)
{
    // This test is outside the fixture that empties the registry, so it does that itself at both
    // ends.
    ClearPumpDriverRegistry();
    RegisterPumpDrivers(kDriverInWorkstation);
    EXPECT_EQ(FindPumpDriverEntry(0)->driverClass, &kDemoPumpDriverClass);
    auto driver = CreatePumpDriver(0, nullptr, "mxd:50");
    // The parameter is in litres and the limit in millilitres: 50 becomes 50000.
    EXPECT_EQ(driver->GetMaxDose(), Millilitres(50000));
    EXPECT_EQ(driver->GetTypeCode(), 0);
    ClearPumpDriverRegistry();
}

}  // namespace
}  // namespace pumps
