// The driver manager over real driver libraries in a test drivers folder
// and a station database: which libraries become drivers, how CardTerms
// rows bind to them, the payment codes, the configurator's operations and
// the optional exports.
#include "devices/terminals/card_driver_manager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/db/station_schema.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {
namespace {

namespace fs = std::filesystem;

// The kind is appended to a fixed prefix to form the key for BuildPath, so "dup300" asks for
// "TEST_VARIANT_dup300". A new variant needs a build path under a key of that form.
std::string VariantPath(const std::string& kind) { return nr_testing::BuildPath(("TEST_VARIANT_" + kind).c_str()); }

// A drivers folder holding copies of the variant libraries under the given
// names; each copy is a library of its own.
std::string DriversFolder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string dir = os::testing::FreshTestFolder(name);
    // The mode is set outright, whatever the umask left. The manager refuses folders and libraries
    // that others may write, so without 0755 here and on each copy below, a test could fail on
    // permissions instead of on what it checks.
    chmod(dir.c_str(), 0755);
    for (const auto& [file, kind] : files) {
        fs::copy_file(VariantPath(kind), dir + "/" + file, fs::copy_options::overwrite_existing);
        chmod((dir + "/" + file).c_str(), 0755);
    }
    return dir;
}

// The full variant as loaded from a folder: its control exports.
class FullDriver {
public:
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so scripts and
    // call logs belong to the very instance the manager uses. LoadDrivers must therefore have run
    // on the same path first; otherwise the handle is null and the constructor throws.
    explicit FullDriver(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        if (!handle_) throw std::runtime_error("the full driver is not loaded: " + path);
        script_ = reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(handle_, "VariantScript"));
        calls_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "VariantCalls"));
    }
    // Gives back only the reference taken by the constructor's dlopen. The manager holds its own,
    // so the driver stays loaded after this object is gone.
    ~FullDriver() { dlclose(handle_); }
    // Sets how the named entry answers until the next Script for it. In the tests below mode 0 is
    // the ordinary answer, 1 a refusal or an empty result, and 2 a thrown exception.
    void Script(const char* entry, int mode) { script_(entry, mode); }
    std::string Calls() { return calls_(); }

private:
    void* handle_;
    void (*script_)(const char*, int32_t) = nullptr;
    const char* (*calls_)() = nullptr;
};

// What the scan should keep of one driver. The file is a bare name; the test puts the case's
// folder before it when comparing with the full path the manager stores.
struct Expected {
    std::string name;
    std::uint32_t version;
    std::string file;
};

TEST(CardDriverManager, FolderScan)
{
    struct Case {
        const char* name;
        // File name in the folder, then the variant copied under it. The names matter: liba.so is
        // met before libb.so, and that order decides which of two drivers counts as already
        // loaded.
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<Expected> drivers;
        int warnings;
    } cases[] = {
        {"a library without InitTerm is no driver, silently", {{"libnoinit.so", "no_init"}}, {}, 0},
        {"a library whose description fails is no driver", {{"librefuses.so", "refuses"}}, {}, 0},
        {"a built-in name is never taken from a library", {{"libnirt.so", "nirt"}}, {}, 0},
        {"the newer version found later replaces the older one",
         {{"liba.so", "dup298"}, {"libb.so", "dup300"}},
         {{"Dup", 300, "libb.so"}},
         0},
        {"the newer version found first stays, with a warning",
         {{"liba.so", "dup300"}, {"libb.so", "dup298"}},
         {{"Dup", 300, "liba.so"}},
         1},
        {"of equal versions the first stays, with one warning",
         {{"liba.so", "dup300"}, {"libb.so", "dup300"}},
         {{"Dup", 300, "liba.so"}},
         1},
        {"only lib*.so files are drivers",
         {{"dup.dll", "dup298"}, {"libdup.so.1", "dup298"}, {"dup.so", "dup298"}, {"libfull.so", "full"}},
         {{"Полный", 0x0130, "libfull.so"}},
         0},
        {"the built-in drivers' old library names are skipped", {{"libnrterm.so", "full"}, {"libPilot.so", "full"}},
         {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, scan0, scan1 and so on, so no library copied for one case
        // is found by the next.
        SCOPED_TRACE(c.name);
        const std::string dir = DriversFolder("scan" + std::to_string(n++), c.files);
        TCardReaderDriverManager m;
        // Empties the list of built-in rows, so DriverCount counts libraries alone. It has to come
        // before LoadDrivers, which appends the built-in rows after the libraries.
        m.SetBuiltinDrivers({});
        const std::string problems = m.LoadDrivers(dir);
        // An assertion, not an expectation: the loop below indexes by the expected count, and
        // GetDriver throws for an index past the end.
        ASSERT_EQ(m.DriverCount(), static_cast<std::int32_t>(c.drivers.size())) << problems;
        for (std::size_t i = 0; i < c.drivers.size(); ++i) {
            EXPECT_EQ(m.GetDriver(static_cast<std::int32_t>(i)).name, c.drivers[i].name);
            EXPECT_EQ(m.GetDriver(static_cast<std::int32_t>(i)).version, c.drivers[i].version);
            EXPECT_EQ(m.GetDriver(static_cast<std::int32_t>(i)).fileName, dir + "/" + c.drivers[i].file);
        }
        int warnings = 0;
        // Counts the warnings by their fixed phrase. Stepping one byte on from a match is enough
        // to keep find from returning the same place again, and the loop ends when find returns
        // npos.
        for (std::size_t at = 0; (at = problems.find("обнаружен ещё один драйвер", at)) != std::string::npos; ++at)
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << problems;
        // With no warning expected the whole text must be empty. This is what proves "silently"
        // for a library without InitTerm, and that replacing an older driver by a newer one is not
        // reported.
        if (c.warnings == 0) {
            EXPECT_EQ(problems, "");
        }
    }
}

TEST(CardDriverManager, DuplicateWarningText)
{
    const std::string dir = DriversFolder("dupwarning", {{"liba.so", "dup300"}, {"libb.so", "dup298"}});
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({});
    // The version text is the high byte, a point and the low byte in three digits: 298 is 256 +
    // 42, shown as 1.042, and 300 is 256 + 44, shown as 1.044. The file being rejected is named
    // first and the loaded one second.
    EXPECT_EQ(m.LoadDrivers(dir), "Для устройства \"Dup\" обнаружен ещё один драйвер:\r\n" + dir +
                                      "/libb.so версии 1.042.\r\nУже загружен драйвер " + dir +
                                      "/liba.so версии 1.044\n");
}

TEST(CardDriverManager, LibrariesOthersMayWriteAreRefused)
{
    struct Case {
        const char* name;
        mode_t file, folder;
        bool loaded;
        const char* reason;
    } cases[] = {
        {"owner-only writes", 0755, 0755, true, ""},
        {"a group-writable library", 0775, 0755, false, "libfull.so разрешена не только владельцу"},
        {"a world-writable library", 0757, 0755, false, "libfull.so разрешена не только владельцу"},
        {"a world-writable folder", 0755, 0777, false, "perm3 разрешена не только владельцу"},
    };
    // The number becomes part of the folder's name, and the last row expects "perm3" in its
    // reason. A row added before it shifts that name, so the expected text must change with it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = DriversFolder("perm" + std::to_string(n++), {{"libfull.so", "full"}});
        // DriversFolder has set both modes to 0755, so the case's modes are applied after it. 0775
        // adds the group's write bit and 0757 the others' write bit; either alone is enough for a
        // refusal.
        chmod((dir + "/libfull.so").c_str(), c.file);
        chmod(dir.c_str(), c.folder);
        TCardReaderDriverManager m;
        m.SetBuiltinDrivers({});
        const std::string problems = m.LoadDrivers(dir);
        EXPECT_EQ(m.DriverCount(), c.loaded ? 1 : 0);
        if (!c.loaded) {
            // rfind from position 0 can match only at the start, so this is a prefix check: the
            // message must open with the full path of the library, even when the folder is the
            // cause.
            EXPECT_EQ(problems.rfind("Драйвер терминала " + dir + "/libfull.so не загружен: ", 0), 0u) << problems;
            EXPECT_NE(problems.find(c.reason), std::string::npos) << problems;
        }
        // Takes the world-writable mode off the folder again once the case is done.
        chmod(dir.c_str(), 0755);
    }
}

TEST(CardDriverManager, ALinkToALibraryIsRefused)
{
    // A link names a file in any folder, one others may write included; a
    // driver is loaded only from its own file.
    const std::string dir = DriversFolder("link", {{"target.bin", "full"}});
    // The target is a good driver with mode 0755, and its own name does not fit lib*.so. The link
    // is thus the one candidate in the folder, and being a link is the one ground for refusing it.
    fs::create_symlink(dir + "/target.bin", dir + "/libfull.so");
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({});
    const std::string problems = m.LoadDrivers(dir);
    EXPECT_EQ(m.DriverCount(), 0);
    EXPECT_EQ(problems, "Драйвер терминала " + dir + "/libfull.so не загружен: " + dir +
                            "/libfull.so не является обычным файлом\n");
}

TEST(CardDriverManager, ALibraryThatCannotBeLoadedIsReported)
{
    const std::string dir = DriversFolder("broken", {});
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before its mode is set and the manager opens it.
    std::ofstream(dir + "/libbroken.so") << "not a library";
    // With 0755 the file passes the permission check, so the failure reported is the one from
    // loading it.
    chmod((dir + "/libbroken.so").c_str(), 0755);
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({});
    const std::string problems = m.LoadDrivers(dir);
    // Only the start is compared, since the words after it come from the system's loader and
    // differ between platforms.
    EXPECT_EQ(problems.rfind("Не удалось загрузить драйвер терминала " + dir + "/libbroken.so\r\nОшибка: ", 0), 0u)
        << problems;
    EXPECT_EQ(m.DriverCount(), 0);
}

// What the configurator shows while it scans: each problem as it is met,
// an error for a library that was not loaded, a warning for a second
// driver of one device name; a notice that fails stops nothing.
TEST(CardDriverManager, ProblemsAreNoticedAsTheyAreMet)
{
    // In scan order: liba.so loads as "Dup" 300, libb.so (written below) cannot be loaded, libc.so
    // is an older "Dup", and libd.so loads. That makes two notices and two drivers, with a good
    // library after both problems to show that the scan continues.
    const std::string dir =
        DriversFolder("notice", {{"liba.so", "dup300"}, {"libc.so", "dup298"}, {"libd.so", "full"}});
    std::ofstream(dir + "/libb.so") << "not a library";
    chmod((dir + "/libb.so").c_str(), 0755);
    struct Notice {
        std::string text;
        bool warning;
    };
    // The same expectations hold for both rounds, so a notice that throws changes neither the
    // returned text, nor the second notice, nor the driver count.
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "a notice that throws" : "notices shown");
        std::vector<Notice> notices;
        TCardReaderDriverManager m;
        m.SetBuiltinDrivers({});
        m.SetProblemNotice([&](const std::string& text, bool warning) {
            // Recorded before the throw, so the throwing round can be checked like the other one.
            notices.push_back({text, warning});
            if (throwing)
                throw std::runtime_error("no screen");
        });
        const std::string problems = m.LoadDrivers(dir);
        ASSERT_EQ(notices.size(), 2u) << problems;
        EXPECT_EQ(notices[0].text.rfind("Не удалось загрузить драйвер терминала " + dir + "/libb.so\r\nОшибка: ", 0),
                  0u);
        EXPECT_FALSE(notices[0].warning);
        EXPECT_EQ(notices[1].text, "Для устройства \"Dup\" обнаружен ещё один драйвер:\r\n" + dir +
                                       "/libc.so версии 1.042.\r\nУже загружен драйвер " + dir +
                                       "/liba.so версии 1.044");
        EXPECT_TRUE(notices[1].warning);
        // LoadDrivers returns the noticed texts in the same order, with a line feed after each;
        // the notices themselves carry none.
        EXPECT_EQ(problems, notices[0].text + "\n" + notices[1].text + "\n");
        EXPECT_EQ(m.DriverCount(), 2) << "the scan went on past both";
    }
}

// Built-in rows for the tests: one throws from its description.
int32_t BuiltinA(int32_t size, NrCardDriverInfo* info)
{
    // The size and interface level are checked before any field is written, so a caller with
    // another layout gets 0, which means refused. The final -1 is the success answer.
    if (size != static_cast<int32_t>(sizeof *info) || info->header.level != NR_CARD_INTERFACE_VERSION) return 0;
    // The name is given in 1251, as a library driver gives it; the manager is expected to hand it
    // out in the encoding of the program's own strings.
    std::strcpy(info->name, "\xCD\xE8\xF0\xF2");  // "Нирт"
    info->version = 773;
    info->flags = 0x100F;
    return -1;
}
int32_t BuiltinThrows(int32_t, NrCardDriverInfo*) { throw std::runtime_error("broken"); }
// A name that fills its whole field, without a terminating zero.
int32_t BuiltinLongName(int32_t, NrCardDriverInfo* info)
{
    // Every byte of the field is filled, the last included. The test expects 255 letters back,
    // which leaves one byte for the zero the manager must set itself.
    std::memset(info->name, 'A', sizeof info->name);
    return -1;
}
// Does nothing but give the rows a non-null InitTerm whose address a test can compare.
int32_t BuiltinInit(int32_t, NrCardInterface*, const char*, char*, int32_t) { return 0; }
// An outdoor terminal's driver with bit 9 and without bit 5.
int32_t BuiltinBit9(int32_t size, NrCardDriverInfo* info)
{
    if (size != static_cast<int32_t>(sizeof *info)) return 0;
    std::strcpy(info->name, "Bit9");
    info->version = 100;
    // 0x0201 is bit 9 (0x200) with bit 0 (0x1). Bit 5 would be 0x20 and is clear.
    info->flags = 0x0201;
    return -1;
}

TEST(CardDriverManager, BuiltinDriversFollowTheLibraries)
{
    const std::string dir = DriversFolder("builtins", {{"libfull.so", "full"}});
    TCardReaderDriverManager m;
    // The throwing row stands first on purpose: the rows after it must still be taken. The library
    // gets index 0, this row none, BuiltinA 1 and BuiltinLongName 2.
    m.SetBuiltinDrivers({{BuiltinThrows, nullptr, nullptr, nullptr, nullptr, BuiltinInit, nullptr},
                         {BuiltinA, nullptr, nullptr, nullptr, nullptr, BuiltinInit, nullptr},
                         {BuiltinLongName, nullptr, nullptr, nullptr, nullptr, BuiltinInit, nullptr}});
    m.LoadDrivers(dir);
    ASSERT_EQ(m.DriverCount(), 3) << "a built-in row whose description throws is left out";
    EXPECT_EQ(m.GetDriver(2).name, std::string(255, 'A')) << "the name's last byte is forced to zero";
    EXPECT_EQ(m.GetDriver(0).name, "Полный");
    EXPECT_EQ(m.GetDriver(1).name, "Нирт");
    // A built-in driver has no library behind it, hence an empty file name and a null handle; its
    // functions come straight from the row.
    EXPECT_EQ(m.GetDriver(1).fileName, "");
    EXPECT_EQ(m.GetDriver(1).handle, nullptr);
    EXPECT_EQ(m.GetDriver(1).InitTerm, &BuiltinInit);
    // The two indexes just outside the valid range 0 to 2. Reaching the line after GetDriver means
    // nothing was thrown, and that is counted as a failure.
    for (std::int32_t bad : {-1, 3}) {
        try {
            m.GetDriver(bad);
            ADD_FAILURE() << bad;
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Индекс за пределами границ массива описателей драйверов терминалов");
        }
    }
}

TEST(CardDriverManager, ProgramBuiltinRows)
{
    TCardReaderDriverManager m;
    // The folder is empty and SetBuiltinDrivers is not called, so what is found are the manager's
    // own default rows.
    m.LoadDrivers(DriversFolder("programrows", {}));
    ASSERT_EQ(m.DriverCount(), 2);
    struct Row {
        const char* name;
        std::uint32_t version;
        std::int32_t flags;
    } rows[] = {{"Нирт", 773, 0x100F}, {"СБЕРКАРТ", 537, 0xDA}};
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m.GetDriver(i).name, rows[i].name);
        EXPECT_EQ(m.GetDriver(i).version, rows[i].version);
        // 773 is 3 * 256 + 5, which reads 3.005, and 537 is 2 * 256 + 25, which reads 2.025.
        EXPECT_EQ(VersionToStr(m.GetDriver(i).version), i == 0 ? "3.005" : "2.025");
        EXPECT_EQ(m.GetDriver(i).flags, rows[i].flags);
        EXPECT_NE(m.GetDriver(i).InitTerm, nullptr);
    }
    EXPECT_NE(m.GetDriver(1).RemoveTerm, nullptr);
}

// A station database with the terminal table at the current form.
class StationTerms : public ::testing::Test {
protected:
    // The folders are named after the running test, so tests do not share a database or driver
    // copies. The constructor stops short of LoadDrivers: each test first adds its rows and
    // built-in drivers, which loading then reads.
    StationTerms()
        : folder(os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          db(folder + "/station.db3")
    {
        data::stationdb::CreateStationSchema(db);
        dir = DriversFolder(std::string("drv_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                            {{"libfull.so", "full"}});
        m.SetConnection(&db);
        m.SetBuiltinDrivers({});
    }
    // Inserts one terminal; the values must follow the column list exactly, sixteen in all.
    // Columns not listed, such as the payment names, keep the schema's defaults. The manager sees
    // the row only at its next LoadDrivers or LoadTerminals.
    void Row(const std::string& values)
    {
        db.Exec("INSERT INTO CardTerms (TermID, TermName, FuelCardSupport, FuelPaymentID, MoneyCardSupport, "
                "MoneyPaymentID, CashCardSupport, CashCardPaymentID, CashCardDscSupport, CashCardDscPaymentID, "
                "FuelLnrSupport, FuelLnrCardTypeID, EcrSection, WSID, Flags, TurnedOn) VALUES (" +
                values + ")");
    }
    // The order of these members matters. The database path is built from folder, so folder comes
    // first; the manager holds the address of db, so it is declared after it and destroyed before
    // it.
    std::string folder;
    db::TSqliteDeskConnection db;
    std::string dir;
    TCardReaderDriverManager m;
};

TEST_F(StationTerms, RowsBindByDeviceName)
{
    // id, name, fuel, fuelId, money, moneyId, cash, cashId, dsc, dscId, lnr, lnrId, ecr, ws, flags, on
    Row("1, 'Полный', 1, NULL, 1, 0, 1, 7, 0, 9, 1, NULL, NULL, NULL, 5, 1");
    // No library is called this, so the terminal stays unbound and is expected off although its
    // last value is 1. Its discount id of -5 is expected back as 1: a negative id of a supported
    // kind is mended too.
    Row("2, 'Нет такого', 1, 3, 0, 4, 0, NULL, 1, -5, 0, 2, 2, 3, 0, 1");
    Row("3, 'Полный', 0, 3, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0, 0, 16384, 0");
    // Loading the drivers also reads the CardTerms rows and binds them; no separate LoadTerminals
    // is needed the first time.
    m.LoadDrivers(dir);
    ASSERT_EQ(m.TerminalCount(), 3);
    struct Case {
        const char* name;
        std::int32_t term;
        std::int32_t driver, flags, fuel, money, cash, dsc, lnr, ecr, ws;
        bool on;
    } cases[] = {
        // The driver's bits other than the support ones (0x1020 of 0x103F)
        // join the row's support bits; null and 0 ids of a supported kind
        // load as 1, unsupported ones as -1.
        {"bound, ids mended", 1, 0, 0x1020 | 0x1 | 0x2 | 0x4 | 0x10, 1, 1, 7, -1, 1, -1, 0, true},
        {"no driver: row bits only, off", 2, -1, 0x1 | 0x40, 3, -1, -1, 1, -1, 2, 3, false},
        {"turned off stays off", 3, 0, 0x1020, -1, -1, -1, -1, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCardTermDescriptor* t = m.FindTerminal(c.term);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->driverIndex, c.driver);
        EXPECT_EQ(t->driverPath, c.driver < 0 ? "" : dir + "/libfull.so");
        EXPECT_EQ(t->driverVersion, c.driver < 0 ? 0u : 0x0130u);
        // For terminal 1 the row supports fuel (0x1), fuel Lnr (0x2), money (0x4) and bank cards
        // (0x10); with the driver's 0x1020 that makes 0x1037. The driver's own 0x40 does not
        // appear nor is it added, because the row has discount support off.
        EXPECT_EQ(t->flags, c.flags);
        EXPECT_EQ(t->fuelPaymentID, c.fuel);
        EXPECT_EQ(t->moneyPaymentID, c.money);
        EXPECT_EQ(t->cashCardPaymentID, c.cash);
        EXPECT_EQ(t->cashCardDscPaymentID, c.dsc);
        EXPECT_EQ(t->fuelLnrCardTypeID, c.lnr);
        EXPECT_EQ(t->ecrSection, c.ecr);
        EXPECT_EQ(t->wsID, c.ws);
        EXPECT_EQ(t->turnedOn, c.on);
    }
    // The row's Flags value 5 is 0x1, the check copy, with 0x4, the control of fuel debits.
    // Terminal 3 has 16384, which is 0x4000, the partial refund on money cards.
    EXPECT_TRUE(m.FindTerminal(1)->checkCopyNeeded);
    EXPECT_TRUE(m.FindTerminal(1)->ControlFuelDebits);
    EXPECT_TRUE(m.FindTerminal(3)->AllowPartialRefundOnMoneyCard);
    // An index is a place in this order, not an id: terminal 2 stands at index 0 because its name
    // sorts first.
    EXPECT_EQ(m.GetTerminalName(0), "Нет такого") << "ordered by device name";
}

TEST_F(StationTerms, PaymentCodes)
{
    // A payment code is 0x50000001 plus the payment id: money id 6 gives 0x50000007 and bank card
    // id 7 gives 0x50000008. Id 0 would give 0x50000001, the code of Petrol+, so a supported fuel
    // payment with id 0 must load as 1.
    Row("1, 'Полный', 1, 0, 1, 6, 1, 7, 1, 8, 1, 3, 1, 0, 0, 1");
    Row("2, 'Полный', 1, 4, 0, 6, 0, 7, 0, 8, 0, 3, 1, 2, 0, 1");
    m.LoadDrivers(dir);
    struct Case {
        const char* name;
        std::int32_t term, kind, code;
    } byKind[] = {
        {"fuel with id 0 loads as 1, not Petrol+'s code", 1, 0x1, 0x50000002},
        {"fuel Lnr", 1, 0x2, -2},
        {"money", 1, 0x4, 0x50000007},
        {"money Lnr", 1, 0x8, -2},
        {"bank card", 1, 0x10, 0x50000008},
        {"bank card with discount", 1, 0x40, 0x50000009},
        {"first set bit decides", 1, 0x14, 0x50000007},
        {"outdoor bit is no payment", 1, 0x20, kInvalidPaymentId},
        {"no bit", 1, 0, kInvalidPaymentId},
        {"unsupported money", 2, 0x4, kInvalidPaymentId},
        {"no terminal", 9, 0x1, kInvalidPaymentId},
    };
    // Here kind is a support bit. When several are set the lowest decides: 0x14 is money (0x4)
    // with bank card (0x10) and yields the money code.
    for (const Case& c : byKind) EXPECT_EQ(m.PaymentTypeOfTerminal(c.term, c.kind), c.code) << c.name;
    const Case byNumber[] = {
        {"1 fuel", 1, 1, 0x50000002}, {"2 fuel Lnr", 1, 2, -2}, {"3 money", 1, 3, 0x50000007},
        {"4 money Lnr", 1, 4, -2},    {"5 bank card", 1, 5, 0x50000008}, {"6 nothing", 1, 6, kInvalidPaymentId},
        {"0 nothing", 1, 0, kInvalidPaymentId},
    };
    // Here kind is a plain number from 1 to 5, not a bit, so 3 means money while the call above
    // takes 0x4 for it. Numbers outside that range give kInvalidPaymentId.
    for (const Case& c : byNumber) EXPECT_EQ(m.GetTermPaymentId(c.term, c.kind), c.code) << c.name;

    std::string name, terminal;
    m.PaymentTypeName(0x50000001, -1, name, terminal);
    EXPECT_EQ(name, "Petrol+");
    EXPECT_EQ(terminal, "");
    db.Exec("UPDATE CardTerms SET MoneyPaymentName = 'Деньги' WHERE TermID = 1");
    // The name was changed behind the manager's back, and it answers from the descriptions it has
    // loaded; without this reload the old name would remain.
    m.LoadTerminals();
    m.PaymentTypeName(0x50000007, -1, name, terminal);
    EXPECT_EQ(name, "Деньги");
    EXPECT_EQ(terminal, "Полный");
    // Terminal 2 has money id 6 in its row but no money support, so the id loads as -1 and the
    // code finds no match there. With -1 as the terminal, as above, all terminals are searched.
    m.PaymentTypeName(0x50000007, 2, name, terminal);
    EXPECT_EQ(name, "") << "only the given terminal";
    // Id 4 is the fuel payment of terminal 2, which belongs to workstation 2. It is found with -1,
    // any workstation, and not for workstation 0.
    EXPECT_EQ(m.TerminalOfPaymentID(4, -1), 2);
    EXPECT_EQ(m.TerminalOfPaymentID(4, 0), -1) << "fuel ids of another workstation";
    // Id 7 is terminal 1's bank card. That terminal has workstation 0, yet it is found when
    // workstation 5 asks.
    EXPECT_EQ(m.TerminalOfPaymentID(7, 5), 1);
    EXPECT_EQ(m.TerminalOfPaymentID(99, -1), -1);
    EXPECT_TRUE(m.IsOutdoorTerminal(1));
}

// The driver's capability bits as the terminal's questions: "full" has bit
// 5 and not 9, the built-in "Bit9" the other way round.
TEST_F(StationTerms, DriverCapabilityBitsOfATerminal)
{
    // Replaces the empty list set by the fixture, and must come before LoadDrivers, so that the
    // row for "Bit9" finds a driver to bind to.
    m.SetBuiltinDrivers({{BuiltinBit9, nullptr, nullptr, nullptr, nullptr, BuiltinInit, nullptr}});
    Row("1, 'Полный', 1, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, NULL, NULL, 0, 1");
    Row("2, 'Bit9', 1, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, NULL, NULL, 0, 1");
    Row("3, 'Нет такого', 1, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, NULL, NULL, 0, 1");
    m.LoadDrivers(dir);
    // Terminal 3 has no driver and 99 has no row; both questions answer false for them and do not
    // throw.
    const struct {
        std::int32_t term;
        bool outdoor, bit9;
    } rows[] = {{1, true, false}, {2, false, true}, {3, false, false}, {99, false, false}};
    for (const auto& r : rows) {
        EXPECT_EQ(m.IsOutdoorTerminal(r.term), r.outdoor) << r.term;
        EXPECT_EQ(m.DriverHasBit9(r.term), r.bit9) << r.term;
    }
}

TEST_F(StationTerms, AddingTerminalsNumbersTheirPayments)
{
    m.LoadDrivers(dir);
    // The first argument is a driver's index. The device name is taken from that driver, and the
    // text given here is the user's name for the terminal.
    const std::int32_t first = m.AddTerminal(0, "Улица");
    const TCardTermDescriptor* t = m.FindTerminal(first);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->termName, "Полный");
    EXPECT_EQ(t->driverIndex, 0);
    EXPECT_EQ(std::make_tuple(t->fuelPaymentID, t->moneyPaymentID, t->cashCardPaymentID), std::make_tuple(1, 2, 3))
        << "an empty table";
    // Written straight to the table. The next AddTerminal must look there: the highest id of any
    // kind is now 7, so the new terminal gets 8, 9 and 10. Ids are numbered across the kinds,
    // which keeps the payment codes of two kinds from meeting.
    db.Exec("UPDATE CardTerms SET FuelPaymentID = 7, MoneyPaymentID = 5");
    const std::int32_t second = m.AddTerminal(0, "Касса");
    EXPECT_GT(second, first);
    t = m.FindTerminal(second);
    EXPECT_EQ(std::make_tuple(t->fuelPaymentID, t->moneyPaymentID, t->cashCardPaymentID), std::make_tuple(8, 9, 10));
    EXPECT_EQ(t->ecrSection, 1);
    EXPECT_TRUE(t->turnedOn);
    // Only driver 0 is loaded, so index 5 names none.
    EXPECT_THROW(m.AddTerminal(5, "x"), rtl::Exception);
}

TEST_F(StationTerms, SavedTerminalsLoadAsSaved)
{
    m.LoadDrivers(dir);
    const std::int32_t id = m.AddTerminal(0, "Улица");
    // A reference to the manager's own description, not a copy; SaveTerminal takes just the id and
    // writes what was changed through it.
    TCardTermDescriptor& t = *m.FindTerminal(id);
    t.userTermName = "Колонка";
    // The two kinds the terminal will support. The check after reloading finds exactly these, so a
    // newly added terminal supports no kind until its bits are set.
    t.flags |= kTermFuelCard | kTermCashCardDsc;
    t.fuelPaymentName = "Топливо";
    t.cashCardDscPaymentID = 12;
    t.cashCardDscPaymentName = "Банк со скидкой";
    t.wsID = 2;
    t.ecrSection = -1;
    t.ForceRefundFuel = true;
    t.AllowPartialRefundOnMoneyCard = true;
    m.SaveTerminal(id);
    // Reads the table past the manager, to see the stored form: an empty name as null and the
    // options packed in one number, 0x10 for the forced fuel refund with 0x4000 for the partial
    // refund.
    const db::TDeskRows raw = db.Query("SELECT MoneyPaymentName, Flags FROM CardTerms WHERE TermID = ?", {id});
    EXPECT_TRUE(raw.Rows.at(0)[0].IsNull()) << "an empty name is saved as null";
    EXPECT_EQ(rtl::VarToInt(raw.Rows.at(0)[1]), 0x10 | 0x4000);
    m.LoadTerminals();
    // Looked up anew after the reload, so the values compared come from the table and not from the
    // edited description.
    const TCardTermDescriptor& r = *m.FindTerminal(id);
    EXPECT_EQ(r.userTermName, "Колонка");
    // Masked, because a loaded description also carries the driver's other bits, which are not
    // read from the row's support columns.
    EXPECT_EQ(r.flags & kTermSupportBits, kTermFuelCard | kTermCashCardDsc);
    EXPECT_EQ(r.fuelPaymentName, "Топливо");
    EXPECT_EQ(r.fuelPaymentID, 1);
    // AddTerminal had numbered the money payment 2; loading turns the id of an unsupported kind
    // into -1.
    EXPECT_EQ(r.moneyPaymentID, -1) << "not supported";
    EXPECT_EQ(r.cashCardDscPaymentID, 12);
    EXPECT_EQ(r.cashCardDscPaymentName, "Банк со скидкой");
    EXPECT_EQ(r.wsID, 2);
    EXPECT_EQ(r.ecrSection, -1);
    EXPECT_TRUE(r.ForceRefundFuel);
    EXPECT_TRUE(r.AllowPartialRefundOnMoneyCard);
    EXPECT_FALSE(r.checkCopyNeeded);
    try {
        m.SaveTerminal(99);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Отсутствует описатель терминала для идентификатора 99");
    }
}

TEST_F(StationTerms, OptionalExportsAndThrowingDrivers)
{
    // Inserted with 95 first, while the driver's log below shows 92 first: the products reach it
    // ordered by code.
    db.Exec("INSERT INTO products (ProductCode, ProductName) VALUES (95, 'АИ-95'), (92, 'АИ-92')");
    m.LoadDrivers(dir);
    // Must follow LoadDrivers, since it can attach only to a library already loaded.
    FullDriver driver(dir + "/libfull.so");
    const std::int32_t id = m.AddTerminal(0, "Улица");

    EXPECT_EQ(m.DriverRemarks(id, "/station"), std::string(64, 'R')) << "a remark without a zero is cut to 64";
    driver.Script("GetDriverRemarks", 1);
    EXPECT_EQ(m.DriverRemarks(id, "/station"), "") << "no remark";
    driver.Script("GetDriverRemarks", 2);
    EXPECT_EQ(m.DriverRemarks(id, "/station"), "") << "a throwing driver fails only the call";
    // Back to the ordinary answer, to show that the driver stays usable after an entry of it has
    // thrown.
    driver.Script("GetDriverRemarks", 0);
    EXPECT_EQ(m.DriverRemarks(id, "/station"), std::string(64, 'R'));

    EXPECT_TRUE(m.HasSetup(id));
    EXPECT_TRUE(m.SetupTerminal("/station", id));
    // The logged call shows what the driver receives: the terminal's id, its user name in 1251,
    // the folder, the number of products and then the products themselves, their names in 1251
    // too.
    EXPECT_NE(driver.Calls().find("SetupTerm(" + std::to_string(id) + ",\xD3\xEB\xE8\xF6\xE0,/station,2,92:\xC0\xC8-92/5,"
                                  "95:\xC0\xC8-95/5);"),
              std::string::npos)
        << driver.Calls();
    // A throw (2) and a refusal (1) come out the same way for the caller, as false.
    driver.Script("SetupTerm", 2);
    EXPECT_FALSE(m.SetupTerminal("/station", id));
    driver.Script("SetupTerm", 1);
    EXPECT_FALSE(m.SetupTerminal("/station", id));

    std::string uid, error;
    EXPECT_TRUE(m.SupportsCardUID(id));
    EXPECT_TRUE(m.ReadTerminalCardUID(id, "/station", 0, uid, error));
    EXPECT_EQ(uid, "04A1B2C3");
    EXPECT_NE(driver.Calls().find("ReadCardUID(" + std::to_string(id) + ",0,/station,1025,2049);"), std::string::npos);
    driver.Script("ReadCardUID", 1);
    EXPECT_FALSE(m.ReadTerminalCardUID(id, "/station", 0, uid, error)) << "only the low byte tells";
    EXPECT_EQ(error, "Нет карты");
    // The UID read just before must not survive a failed read, or the caller could take the
    // earlier card for the present one.
    EXPECT_EQ(uid, "");
    driver.Script("ReadCardUID", 2);
    EXPECT_FALSE(m.ReadTerminalCardUID(id, "/station", 0, uid, error));
    // No terminal 77 exists, so no driver is called, and the error says the function is not
    // supported.
    EXPECT_FALSE(m.ReadTerminalCardUID(77, "/station", 0, uid, error));
    EXPECT_EQ(error, "Терминал не поддерживает функцию чтения UID карты");

    int asked = 0;
    TCardDriverPrompts no;
    // Answers no and counts the questions. The count shows that the user is asked only when the
    // driver did not remove the terminal.
    no.confirm = [&](const std::string& q) {
        EXPECT_EQ(q, "Драйвер не удалил терминал.\r\nУдалить описание терминала?");
        ++asked;
        return false;
    };
    // Refusing and throwing both lead to the question; after the answer no, the description must
    // stay, as the lookup below checks.
    for (int mode : {1, 2}) {
        driver.Script("RemoveTerm", mode);
        EXPECT_FALSE(m.RemoveTerminal(id, "/station", no)) << mode;
    }
    EXPECT_EQ(asked, 2);
    EXPECT_NE(m.FindTerminal(id), nullptr);
    driver.Script("RemoveTerm", 0);
    EXPECT_TRUE(m.RemoveTerminal(id, "/station", no));
    EXPECT_EQ(asked, 2) << "removed by the driver: no question";
    // The description has to go from both places, the manager's list and the table.
    EXPECT_EQ(m.FindTerminal(id), nullptr);
    EXPECT_TRUE(db.Query("SELECT * FROM CardTerms").Rows.empty());
}

TEST_F(StationTerms, SetupWithoutProductsAndTerminalsWithoutDrivers)
{
    m.LoadDrivers(dir);
    FullDriver driver(dir + "/libfull.so");
    const std::int32_t id = m.AddTerminal(0, "Улица");
    EXPECT_TRUE(m.SetupTerminal("/s", id));
    EXPECT_NE(driver.Calls().find(",/s,0);nil;"), std::string::npos) << "no products: a null array";
    Row("50, 'Нет такого', 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 1, 0, 0, 1");
    // The row was added after LoadDrivers, so the terminals are read again; the drivers stay
    // loaded.
    m.LoadTerminals();
    EXPECT_FALSE(m.HasSetup(50));
    try {
        m.SetupTerminal("/s", 50);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Отсутствует описатель драйвера терминала для идентификатора 50");
    }
    // There is no driver to ask, so the removal goes through without any prompts being passed.
    EXPECT_TRUE(m.RemoveTerminal(50, "/s")) << "without a driver the description goes";
    EXPECT_EQ(m.DriverRemarks(50, "/s"), "");
}

TEST_F(StationTerms, ReadingTheMakerReader)
{
    // The full driver has the maker reader's bit 0x1000.
    Row("1, 'Полный', 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 1, 2, 0, 1");
    m.LoadDrivers(dir);
    std::string uid, error;
    // The reader is not named by a terminal id: the manager looks for a terminal of the given
    // workstation whose driver has the bit. The row has workstation 2 and the call asks for 0.
    EXPECT_FALSE(m.ReadNirtCardUID("/s", 0, uid, error)) << "a reader of another workstation";
    EXPECT_EQ(error, "Не настроен считыватель карт \"Нирт\"");
    db.Exec("UPDATE CardTerms SET WSID = 0");
    // The changed workstation counts only after the rows are read again.
    m.LoadTerminals();
    EXPECT_TRUE(m.ReadNirtCardUID("/s", 0, uid, error)) << error;
    EXPECT_EQ(uid, "04A1B2C3");
}

TEST_F(StationTerms, OlderStationsGetTheNewColumns)
{
    // Takes the later columns away to get a table as an older station has it.
    // CompleteStationSchema must put back each of them and return their names, in the order
    // compared below.
    db::DeskSql::DropColumns(db, "CardTerms",
                             {"FuelLnrCardTypeID", "MoneyLnrCardTypeID", "CashCardDscSupport", "CashCardDscPaymentName",
                              "CashCardDscPaymentID", "Flags", "TurnedOn"});
    EXPECT_EQ(data::stationdb::CompleteStationSchema(db),
              (std::vector<std::string>{"CardTerms.FuelLnrCardTypeID", "CardTerms.MoneyLnrCardTypeID",
                                        "CardTerms.CashCardDscSupport", "CardTerms.CashCardDscPaymentName",
                                        "CardTerms.CashCardDscPaymentID", "CardTerms.Flags", "CardTerms.TurnedOn"}));
    // This insert names several of the restored columns, so it would fail if the completion had
    // only reported them.
    Row("1, 'Полный', 1, 2, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 1, 0, 0, 1");
    m.LoadDrivers(dir);
    ASSERT_EQ(m.TerminalCount(), 1);
    EXPECT_TRUE(m.GetTerminal(0).turnedOn);
}

TEST(CardDriverManager, GivenTerminalsAndTheScriptedDriver)
{
    testing::TestCardDriver driver(NR_TEST_CARD_DRIVER);
    // Set before the library is loaded, because the manager reads the name, version and thread
    // answer while loading.
    driver.Info("\xD2\xE5\xF1\xF2", 0x0130, true);  // "Тест" in 1251
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({});
    // Loads one file without scanning a folder; an empty text means no problem.
    EXPECT_EQ(m.LoadDriverFile(NR_TEST_CARD_DRIVER), "");
    TCardTermDescriptor a, b, c;
    a.termID = 1;
    a.termName = "Тест";
    a.userTermName = "Касса 1";
    a.wsID = 1;
    b.termID = 2;
    b.termName = "other";
    // The name "other" fits no driver, so only the index given here can bind this terminal. The
    // first one binds by name and the third not at all.
    b.driverIndex = 0;  // bound by index
    c.termID = 3;
    c.termName = "nothing";
    c.wsID = 1;
    // The descriptions are handed over directly, with no database connection; the manager binds
    // them to the loaded driver here and keeps their order.
    m.SetTerminals({a, b, c});
    ASSERT_NE(m.DriverOfTerminal(1), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(1), m.DriverOfTerminal(2));
    EXPECT_EQ(m.DriverOfTerminal(3), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(9), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(1)->name, "Тест");
    EXPECT_TRUE(m.DriverOfTerminal(1)->initInMainThread);
    EXPECT_EQ(m.GetTerminalUserName(1), "Касса 1");
    EXPECT_EQ(m.TerminalNameById(3), "nothing");
    EXPECT_EQ(m.IndexOfTerminal(3), 2);
    EXPECT_EQ(m.IndexOfTerminal(4), -1);
    for (std::int32_t bad : {-1, 3}) {
        try {
            m.GetTerminal(bad);
            ADD_FAILURE() << bad;
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Индекс за пределами границ массива описателей терминалов");
        }
    }
    // The list is for workstation 1, so it holds the first and third terminals.
    const std::string text = m.DriverListText(1);
    EXPECT_EQ(text.rfind("Терминал: Тест\r\nИмя:      Касса 1\r\nФайл:     " + std::string(NR_TEST_CARD_DRIVER), 0),
              0u)
        << text;
    // This list writes the version without padding: 0x0130 is 1 and 48, shown as 1.48, where
    // VersionToStr would give 1.048. A terminal without a driver has no file line and version 0.0.
    EXPECT_NE(text.find("Версия:   1.48\r\n\r\nТерминал: nothing\r\nИмя:      \r\nВерсия:   0.0\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("other"), std::string::npos) << "another workstation's terminal";
    m.UnloadDrivers();
    EXPECT_EQ(m.DriverCount(), 0);
    // The terminals go with the drivers, so no description is left bound to an unloaded library.
    EXPECT_EQ(m.TerminalCount(), 0);
}

TEST(CardDriverManager, OptionFlagsAndVersionText)
{
    TCardTermDescriptor d;
    d.SetOptionFlags(0x1 | 0x10 | 0x4000);
    EXPECT_TRUE(d.checkCopyNeeded);
    EXPECT_FALSE(d.lnrCheckCopyNeeded);
    EXPECT_TRUE(d.ForceRefundFuel);
    EXPECT_FALSE(d.ForceRefundFuelLnr);
    EXPECT_TRUE(d.AllowPartialRefundOnMoneyCard);
    EXPECT_EQ(d.OptionFlags(), 0x1 | 0x10 | 0x4000);
    // The new value replaces all options and is not added to the old: 0x10 is absent here, so the
    // forced fuel refund goes off again.
    d.SetOptionFlags(0x20 | 0x40);
    EXPECT_TRUE(d.ForceRefundFuelLnr);
    EXPECT_TRUE(d.PostDebitFuelEnabled);
    EXPECT_FALSE(d.ForceRefundFuel);
    // Round trips over the fifteen option bits: none, all, and two alternating patterns that
    // together make 0x7FFF. A bit that is lost, or two that share one field, would change the
    // value that comes back.
    for (std::int32_t bits : {0, 0x7FFF, 0x2AAA, 0x5555}) {
        d.SetOptionFlags(bits);
        EXPECT_EQ(d.OptionFlags(), bits);
    }
    EXPECT_EQ(VersionToStr(298), "1.042");
    EXPECT_EQ(VersionToStr(0x0205), "2.005");
}

TEST(CardDriverManager, ProcessWideManagerIsAbsentByDefault)
{
    EXPECT_EQ(CardDriverManager(), nullptr);
    {
        TCardReaderDriverManager m;
        // The process-wide pointer does not own the manager, which lives on this block's stack.
        // The block ends before the last check so that the destructor has run by then and has
        // reset the pointer.
        SetCardDriverManager(&m);
        EXPECT_EQ(CardDriverManager(), &m);
    }
    EXPECT_EQ(CardDriverManager(), nullptr) << "a manager that goes clears itself";
}

}  // namespace
}  // namespace terminals
