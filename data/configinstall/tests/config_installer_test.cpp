// The configuration installer on real station databases: packages made
// with the section writer at the format versions the office has used are
// installed, each section's rows and version land as the lists say, and a
// damaged or failing package leaves the database and its versions as they
// were.
#include "data/configinstall/config_installer.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/office/config_sections.h"
#include "core/office/topup_codes.h"
#include "core/streams/stream_wrapper.h"
#include "platform/rtl/stream.h"
#include "data/db/station_schema.h"
#include "data/db/time_key.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using core::TConfigSection;
using rtl::Variant;

// Gives a test its own folder, named after the test, with a new database holding the station
// schema, and collects log lines and percentages through the options. Neither collection is
// emptied between installs, so in a test that installs several times Logged can find a line of an
// earlier install.
class ConfigInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        db_ = std::make_unique<db::TSqliteDeskConnection>(dir_ + "/station.db3");
        stationdb::CreateStationSchema(*db_);
        options_.log = [this](const std::string& line) { log_.push_back(line); };
        options_.progress = [this](int p) { percents_.push_back(p); };
    }

    // Takes the route of a real package: the sections are written in format v, compressed, then
    // unpacked and installed with the fixture's options. The result is the mask of kCfg bits the
    // installer reports; an exception passes through to the test.
    std::uint32_t Install(const std::vector<const TConfigSection*>& sections, std::int32_t v = 80)
    {
        return DecompressAndInstallConfig(*db_, core::CompressConfigPackage(core::WriteConfigPackage(sections, v)),
                                          options_);
    }
    db::TDeskRows Rows(const std::string& sql) { return db_->Query(sql); }
    // The argument is pasted in after FROM, so a caller may add a condition to the table name, as
    // in "barcodes WHERE WareCode = 2".
    std::int64_t Count(const std::string& table) { return rtl::VarToInt64(Rows("SELECT COUNT(*) FROM " + table).Rows[0][0]); }
    // Reads the first column of the first row. A query without rows gives a default Variant, so a
    // test that expects a value fails on its comparison and not on an index outside the result.
    Variant One(const std::string& sql)
    {
        const auto r = Rows(sql);
        return r.Rows.empty() ? Variant() : r.Rows[0][0];
    }
    std::int32_t Version(const std::string& field)
    {
        const Variant v = One("SELECT \"" + field + "\" FROM versions");
        // A versions table without a row and a NULL column both read as 0, so tests need not tell
        // a list that has no version from a station that has stored none.
        return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
    }
    bool Logged(const std::string& part) const
    {
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void SetVersion(const std::string& field, std::int32_t v)
    {
        // The update below has no WHERE and would change nothing in an empty table, so the single
        // row is made first. Later calls find that row and only set another column.
        if (Count("versions") == 0) db_->Exec("INSERT INTO versions DEFAULT VALUES");
        db_->Exec("UPDATE versions SET \"" + field + "\" = ?", {v});
    }

    std::string dir_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    TConfigInstallOptions options_;
    std::vector<std::string> log_;
    std::vector<int> percents_;
};

// The job is the same for all operators, and no touch key is set; a test that needs a key puts it
// into the finished section.
TConfigSection Operators(std::int32_t version, std::initializer_list<std::pair<int, const char*>> ops)
{
    TConfigSection s;
    s.SetSectionID(core::kOperatorSectionId);
    s.version = version;
    for (const auto& [id, name] : ops) {
        auto& b = s.AppendAs<core::TOperatorConfigBlock>();
        b.id = id;
        b.name = name;
        b.jobId = 2;
    }
    return s;
}

// One driver whose document series and issue date are filled in, so that a test can see whether a
// package format carried them.
TConfigSection Drivers(std::int32_t version)
{
    TConfigSection s;
    s.SetSectionID(core::kFuelDriverSectionId);
    s.version = version;
    auto& d = s.AppendAs<core::TFuelDriverConfigBlock>();
    d.id = 7;
    d.name = "Иванов";
    d.docSeries = "45 01";
    d.docIssueDate = rtl::TDateTime(45000);
    return s;
}

TEST_F(ConfigInstall, PackagesOfEveryFormatInstallTheirSections)
{
    // The formats 70 and 71 stand on both sides of the step at which the documents begin to
    // travel; the others take the oldest and newest format used here and some between.
    struct Case {
        std::int32_t v;
        bool series;  // driver documents travel from 71
    };
    for (const Case c : {Case{0, false}, Case{10, false}, Case{11, false}, Case{26, false}, Case{70, false},
                         Case{71, true}, Case{80, true}}) {
        SCOPED_TRACE(c.v);
        // The cases share one database. Without the deletions a case could pass on rows left by
        // the one before it. The versions row goes too, so the installer has to store versions
        // without finding a row.
        db_->Exec("DELETE FROM versions");
        db_->Exec("DELETE FROM Operators");
        db_->Exec("DELETE FROM FuelDrivers");
        const TConfigSection ops = Operators(5, {{1, "Петров"}, {2, "Сидоров"}});
        const TConfigSection drivers = Drivers(9);
        const std::uint32_t mask = Install({&ops, &drivers}, c.v);
        // The mask is cut to the two bits under test, because an install may set bits for other
        // lists as well.
        EXPECT_EQ(mask & (kCfgOperators | kCfgFuelDrivers), kCfgOperators | kCfgFuelDrivers);
        EXPECT_EQ(Count("Operators"), 2);
        EXPECT_EQ(rtl::VarToStr(One("SELECT OperatorName FROM Operators WHERE OperatorID = 2")), "Сидоров");
        EXPECT_EQ(Version("OperatorsVer"), 5);
        EXPECT_EQ(Version("FDrvVer"), 9);
        // The two sides are negations of the same fact: in format 70 the column is NULL and series
        // is false, so both are true; in format 71 the series is stored and both are false.
        EXPECT_EQ(One("SELECT DocSeries FROM FuelDrivers WHERE Code = 7").IsNull(), !c.series);
    }
}

TEST_F(ConfigInstall, ANewerFormatIsRefusedBeforeAnythingIsCleared)
{
    db_->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (3, 'kept')");
    const TConfigSection ops = Operators(5, {{1, "x"}});
    // The package stays uncompressed and goes in through InstallConfig, so a single byte of its
    // header can be changed in place.
    std::string plain = core::WriteConfigPackage({&ops}, 80);
    // Byte 4 is the low byte of a little-endian number, so this one write turns 80 into 81, the
    // first format above the supported one.
    plain[4] = 81;  // the format version of the header
    try {
        InstallConfig(*db_, plain, options_);
        FAIL() << "format 81 installed";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Версия конфигурации 81 старше поддерживаемой версии 80");
    }
    // The drivers' version is 0 here, and with a readable package that leads to the office's
    // drivers being cleared. The row with code 3 would be among them, so its survival shows that
    // the refusal left no clearing behind.
    EXPECT_EQ(Count("FuelDrivers"), 1) << "no pre-clearing for a package that cannot be read";
    // The in-progress mark has to go down on the way out through an exception too, or the program
    // would go on believing that an installation runs.
    EXPECT_FALSE(ConfigInstallInProgress());
}

TEST_F(ConfigInstall, DamagedPackagesInstallNothingAndKeepTheVersions)
{
    // Versions and rows both exist beforehand, so a case can show that neither moved. The package
    // brings operators version 5 with two other names, which makes even a partial install visible.
    SetVersion("OperatorsVer", 3);
    SetVersion("FDrvVer", 4);
    db_->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (3, 'kept')");
    db_->Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (9, 'old')");
    const TConfigSection ops = Operators(5, {{1, "x"}, {2, "y"}});
    const std::string plain = core::WriteConfigPackage({&ops}, 80);
    const std::string packed = core::CompressConfigPackage(plain);
    // Puts n as four little-endian bytes in front of rest: 0x0C000001 becomes 01 00 00 0C. The
    // cast to unsigned keeps the shifts free of the sign.
    auto sized = [](std::int32_t n, const std::string& rest) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<std::uint32_t>(n) >> (8 * i)) & 0xFF);
        return s + rest;
    };
    // A section id no list has, after a good section.
    const std::string unknown = plain + sized(0x0C000001, sized(0, sized(0, std::string(1, '\0'))));
    // The first four cases damage the compressed wrapper, which begins with a four-byte length;
    // two of them swap that length and keep the data. The last two compress bad contents, so
    // unpacking succeeds and the failure comes from reading the sections.
    struct Case {
        const char* what;
        std::string package;
    } cases[] = {
        {"short file", "\x05\x00"},
        {"truncated zlib", packed.substr(0, packed.size() - 5)},
        {"length 0", sized(0, packed.substr(4))},
        {"length 0x10000000", sized(0x10000000, packed.substr(4))},
        {"unknown section after a good one", core::CompressConfigPackage(unknown)},
        {"cut block", core::CompressConfigPackage(plain.substr(0, plain.size() - 7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(DecompressAndInstallConfig(*db_, c.package, options_), rtl::Exception);
        // One row named 'old' rules out both outcomes of a partial install: added operators would
        // raise the count, and replaced ones would change the name.
        EXPECT_EQ(Count("Operators"), 1);
        EXPECT_EQ(rtl::VarToStr(One("SELECT OperatorName FROM Operators")), "old");
        EXPECT_EQ(Version("OperatorsVer"), 3);
        EXPECT_EQ(Count("FuelDrivers"), 1);
        // The next case uses the same connection, so a transaction left open here would carry over
        // into it.
        EXPECT_EQ(db_->TransactionDepth(), 0);
    }
}

TEST_F(ConfigInstall, AFailingSectionUndoesTheWholePackage)
{
    SetVersion("OperatorsVer", 3);
    SetVersion("ProvidersVer", 1);
    db_->Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (9, 'old')");
    // Without its table the providers section has to fail in the database, on a package that is
    // itself well formed.
    db_->Exec("DROP TABLE providers");
    const TConfigSection ops = Operators(5, {{1, "x"}});
    TConfigSection providers;
    providers.SetSectionID(core::kProviderSectionId);
    providers.version = 2;
    providers.AppendAs<core::TProviderConfigBlock>().id = 1;
    // The operators go first on purpose: their section is handled before the failure, so the
    // checks below show a rollback and not just a section that was not reached.
    EXPECT_THROW(Install({&ops, &providers}), std::exception);
    EXPECT_EQ(rtl::VarToStr(One("SELECT OperatorName FROM Operators")), "old");
    EXPECT_EQ(Version("OperatorsVer"), 3);
    // The log goes to the caller's callback and not into the database, so the error line outlives
    // the rollback.
    EXPECT_TRUE(Logged("Ошибка: "));
}

TEST_F(ConfigInstall, VersionsLogLinesMaskAndPreClearing)
{
    // Two drivers for the clearing to tell apart: the row with code 0 is the station's own and
    // stays, the one with code 4 came from the office and goes.
    db_->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (0, 'station'), (4, 'office')");
    SetVersion("OperatorsVer", 5);
    const TConfigSection ops = Operators(5, {{1, "x"}});
    TConfigSection wareList;
    wareList.SetSectionID(core::kWareListVersionSectionId);
    wareList.version = 12;
    // This id can be read, but the station has no installer for it: the installer logs it by its
    // decimal number and goes on. That differs from an id that no list has, which makes the whole
    // package fail in the test of damaged packages.
    TConfigSection unknownToTheStation;
    unknownToTheStation.SetSectionID(core::kAltWareGroupSectionId);
    const std::uint32_t mask = Install({&ops, &wareList, &unknownToTheStation});
    EXPECT_TRUE(Logged("Версии до обновления:  OperatorsVer:5"));
    EXPECT_TRUE(Logged("Установка операторов, старая версия: 5, новая версия: 5"));
    EXPECT_FALSE(Logged("Изменение версии OperatorsVer")) << "the same version writes no line";
    EXPECT_TRUE(Logged("Изменение версии WareListVersion с 0 на 12"));
    EXPECT_TRUE(Logged("Нераспознанная секция конфигурации: 218103828"));
    EXPECT_TRUE(Logged("Установка конфигурации завершена"));
    // The drivers' version is 0: the office's drivers go before any come.
    EXPECT_TRUE(Logged("Очистка таблицы водителей бензовозов"));
    // The row left is the one with code 0.
    EXPECT_EQ(Count("FuelDrivers"), 1);
    // The package brings no drivers, so this bit comes from the clearing alone. A program that
    // reloads its lists by the mask has to learn of emptied lists as well.
    EXPECT_EQ(mask & kCfgFuelDrivers, kCfgFuelDrivers);
    EXPECT_EQ(mask & kCfgOperators, kCfgOperators);
    // The ware list version is a section without blocks, and its number is stored like that of any
    // list in the package.
    EXPECT_EQ(Version("WareListVersion"), 12);
}

TEST_F(ConfigInstall, AStationAwaitingAFullConfigurationSaysSoAndSkipsRemovals)
{
    std::vector<std::string> info;
    // The lambda holds info by reference, which works because the vector lives until the end of
    // the test, after the install.
    options_.eventInfo = [&](const std::string& t) { info.push_back(t); };
    db_->Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (9, 'kept')");
    TConfigSection removed;
    removed.SetSectionID(core::kDeletedItemsSectionId);
    removed.version = 4;
    // A removal is a pair of list number and code; {2, 9} names operator 9, the row inserted
    // above, so a removal that did run would show in the count.
    removed.AppendAs<core::TDeletedItemsConfigBlock>().items = {{2, 9}};
    Install({&removed});
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], "Установка полной конфигурации, заданное из Конфигуратора");
    EXPECT_TRUE(Logged("Удаленные параметры конфигурации пропущены ввиду пересинхронизации"));
    // No version was set, and this is the state in which removals are passed over: the operator
    // stays. In RemovalsAndCommonOptions, with versions present, the same list number does delete
    // a row.
    EXPECT_EQ(Count("Operators"), 1);
    // A list that was passed over still stores its version, so it counts as received.
    EXPECT_EQ(Version("DeletedItemsVer"), 4);
}

TEST_F(ConfigInstall, ProgressNeverGoesDown)
{
    const TConfigSection ops = Operators(5, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    const TConfigSection drivers = Drivers(2);
    Install({&ops, &drivers});
    // Stops the test on an empty list, since back() below needs at least one element.
    ASSERT_FALSE(percents_.empty());
    // The comparison is strict, so a percentage reported twice in a row fails as well: the
    // callback is expected only when the number rises.
    for (std::size_t i = 1; i < percents_.size(); ++i) EXPECT_GT(percents_[i], percents_[i - 1]);
    EXPECT_LE(percents_.back(), 100);
}

// ---- Section installers: rows before and after ----

TEST_F(ConfigInstall, OperatorsKeepTheirTouchKeys)
{
    SetVersion("OperatorsVer", 1);
    db_->Exec("INSERT INTO Operators (OperatorID, OperatorName, IButtonID) VALUES (1, 'a', 'KEY1'), (2, 'b', 'KEY2')");
    // Neither block has a touch key yet. Operator 1 stays that way and stands for a package that
    // says nothing about the key.
    TConfigSection ops = Operators(2, {{1, "A"}, {2, "B"}});
    // BlockAs gives a const reference; casting it away is allowed because ops itself is not const.
    // Index 1 counts from zero and means operator 2.
    const_cast<core::TOperatorConfigBlock&>(ops.BlockAs<core::TOperatorConfigBlock>(1)).iButtonId = "NEW2";
    Install({&ops});
    // An empty key in the package leaves the station's KEY1, while a key that does come replaces
    // KEY2. Otherwise a new operator list would wipe the keys recorded at the station.
    EXPECT_EQ(rtl::VarToStr(One("SELECT IButtonID FROM Operators WHERE OperatorID = 1")), "KEY1");
    EXPECT_EQ(rtl::VarToStr(One("SELECT IButtonID FROM Operators WHERE OperatorID = 2")), "NEW2");
}

TEST_F(ConfigInstall, ProductPricesGoToTheColumnOfTheShiftState)
{
    db_->Exec("INSERT INTO prodstat (ProductCode, Price, NewPrice) VALUES (95, 50, 50)");
    TConfigSection prices;
    prices.SetSectionID(core::kProductPriceSectionId);
    auto& p = prices.AppendAs<core::TPriceConfigBlock>();
    p.code = 95;
    // Currency holds ten-thousandths, so the raw number 523400 is 52.34.
    p.price = rtl::Currency::FromRaw(523400);
    struct Case {
        bool shiftOpen;
        double price, newPrice;
    };
    // With the shift closed the price applies at once: Price becomes 52.34 and NewPrice stays 50.
    // With the shift open it has to wait, so the two columns change places.
    for (const Case c : {Case{false, 52.34, 50}, Case{true, 50, 52.34}}) {
        SCOPED_TRACE(c.shiftOpen);
        // Both columns return to 50, so the one that the install must leave alone can be told from
        // the one it writes.
        db_->Exec("UPDATE prodstat SET Price = 50, NewPrice = 50");
        db_->Exec("DELETE FROM Relay");
        // The InProgress mark of this single row is what makes the shift open or closed for the
        // installer.
        db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress) VALUES (1, 0, ?)", {c.shiftOpen});
        EXPECT_EQ(Install({&prices}) & kCfgProductPrices, kCfgProductPrices);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Price FROM prodstat")), c.price);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT NewPrice FROM prodstat")), c.newPrice);
        EXPECT_TRUE(Logged("Установка цен на нефтепродукты"));
    }
}

TEST_F(ConfigInstall, TankParametersTrucksAndCalibration)
{
    db_->Exec("INSERT INTO tanks (TankNo, PipelineVolume, RelativeMeasurementError) VALUES (1, 40, 0.5)");
    db_->Exec("INSERT INTO ctbl (TankNo, Level, Volume) VALUES (1, 10, 100)");
    // The old truck has volumes for sections 3 and 4, which the new list lacks; they are there to
    // show that an update also empties what the package does not name.
    db_->Exec("INSERT INTO TankTrucks (Code, CarNumber, Section3Vol, Section4Vol) VALUES (5, 'old', 300, 400)");
    SetVersion("TankTrucksVer", 1);
    TConfigSection params;
    params.SetSectionID(core::kTankParamSectionId);
    params.version = 3;
    auto& t = params.AppendAs<core::TTankParamConfigBlock>();
    t.tankNo = 1;
    t.lmCorrection = 1.5;
    t.densityCorrection = -0.25;
    TConfigSection trucks;
    trucks.SetSectionID(core::kTankTruckSectionId);
    trucks.version = 2;
    auto& truck = trucks.AppendAs<core::TTankTruckConfigBlock>();
    truck.id = 5;
    truck.name = "А123";
    truck.AppendSection(5000, 80);
    // The second section has a volume but an orifice diameter of 0, which ends up as NULL and not
    // as the number 0.
    truck.AppendSection(4000, 0);
    TConfigSection cal;
    cal.SetSectionID(core::kCalTableSectionId);
    // Version 0 is what makes the installer pass over this table. Its single point, level 1 with
    // volume 2, differs from the stored level 10 with volume 100, so a replacement would show.
    cal.version = 0;
    auto& table = cal.AppendAs<core::TCalTableConfigBlock>();
    table.tankNo = 1;
    table.levels = {1};
    table.volumes = {2};
    // The parameters go in alone in the default format 80, which carries the corrections; the
    // trucks follow in 71, an older format that already has the section pairs.
    Install({&params});
    // The section pairs travel from format 71; the corrections from 75.
    Install({&trucks, &cal}, 71);
    // No flags: only the two corrections change.
    EXPECT_EQ(rtl::VarToInt(One("SELECT PipelineVolume FROM tanks")), 40);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT LmCorrection FROM tanks")), 1.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT DensityCorrection FROM tanks")), -0.25);
    EXPECT_EQ(rtl::VarToInt(One("SELECT Section1Vol FROM TankTrucks WHERE Code = 5")), 5000);
    EXPECT_EQ(rtl::VarToInt(One("SELECT OrificeDiameter FROM TankTrucks WHERE Code = 5")), 80);
    EXPECT_TRUE(One("SELECT Section2OrificeDiameter FROM TankTrucks WHERE Code = 5").IsNull());
    EXPECT_TRUE(One("SELECT Section3Vol FROM TankTrucks WHERE Code = 5").IsNull()) << "sections 3 to 6 cleared";
    EXPECT_TRUE(One("SELECT Section4Vol FROM TankTrucks WHERE Code = 5").IsNull());
    EXPECT_EQ(Count("ctbl"), 1) << "a calibration section of version 0 leaves the tables";
    EXPECT_EQ(rtl::VarToInt(One("SELECT Volume FROM ctbl")), 100);
    EXPECT_EQ(Version("TankParamsVer"), 3);
}

TEST_F(ConfigInstall, DelayedTopUpsAreStoredAsTheirCodeAndExpiredOnesSkipped)
{
    TConfigSection adds;
    adds.SetSectionID(core::kDelayedCardAddSectionId);
    adds.version = 6;
    auto& b = adds.AppendAs<core::TDelayedCardAddConfigBlock>();
    // An end date of 0 means that the top-up has no end: it is not taken for one that ended long
    // ago, and its EndDate is stored as NULL.
    b.adds.push_back({1, 200, rtl::TDateTime(0.0), 92, 1000, 0.25});
    b.adds.push_back({2, 201, rtl::TDateTime(40000.0), 92, 5, 0});  // ended long ago
    Install({&adds});
    ASSERT_EQ(Count("DelayedCardAdds"), 1);
    // The expected code comes from the encoder itself, so the test checks which three values are
    // packed together and stays right if the form of the code changes.
    EXPECT_EQ(rtl::VarToStr(One("SELECT AddDataEx FROM DelayedCardAdds WHERE RecID = 1")),
              core::EncodeDelayedCardAdd(92, 1000, 0.25));
    EXPECT_TRUE(One("SELECT EndDate FROM DelayedCardAdds").IsNull());
    EXPECT_EQ(Version("DelayedCardAddVer"), 6);
}

// A date no station can store (a delayed top-up ending 5.6e93 days out) is
// refused with the range named, and the package leaves nothing behind: it
// was cast to an integer it does not fit, and the failure named a 94-digit
// number.
TEST_F(ConfigInstall, ADateOutsideTheStoredRangeIsRefusedAndNothingInstalled)
{
    // The top-ups start from version 4 and the operators from none, so after the failure the two
    // must read 4 and 0, and not the 6 and 5 that the package brings.
    SetVersion("DelayedCardAddVer", 4);
    const TConfigSection ops = Operators(5, {{1, "x"}});
    TConfigSection adds;
    adds.SetSectionID(core::kDelayedCardAddSectionId);
    adds.version = 6;
    auto& b = adds.AppendAs<core::TDelayedCardAddConfigBlock>();
    // A good entry stands before the bad one, and a whole operators section before both, so the
    // checks can tell a rollback from a refusal of the single entry.
    b.adds.push_back({1, 200, rtl::TDateTime(0.0), 92, 1000, 0.25});
    b.adds.push_back({2, 201, rtl::TDateTime(5.6e93), 92, 5, 0});
    const std::string package = core::CompressConfigPackage(core::WriteConfigPackage({&ops, &adds}, 80));
    try {
        DecompressAndInstallConfig(*db_, package, options_);
        FAIL() << "installed";
    } catch (const std::exception& e) {
        // The text is searched for and not compared whole, so the message may say more around the
        // range.
        EXPECT_NE(std::string(e.what()).find("Дата вне допустимого диапазона (от 01.01.0001 до 31.12.9999)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Count("DelayedCardAdds"), 0);
    EXPECT_EQ(Count("Operators"), 0);
    EXPECT_EQ(Version("DelayedCardAddVer"), 4);
    EXPECT_EQ(Version("OperatorsVer"), 0);
    EXPECT_FALSE(ConfigInstallInProgress());
}

TEST_F(ConfigInstall, FuelInventoryMomentsMoreThanADayGoneAreDropped)
{
    // Regression: every single moment of the package was kept, those long
    // past included, and the schedule filled with moments never due again.
    const double today = std::trunc(rtl::Now().Value());
    struct Case {
        const char* name;
        std::int32_t key;
        bool kept;
    };
    // today is midnight, so today - 1 is at least 24 hours gone and drops out, and today - 1.5 is
    // noon two days ago. Today's midnight is less than a day past and stays; 9.5 / 24 adds half
    // past nine to tomorrow. The last two keys recur, so they cannot run out.
    const Case cases[] = {
        {"yesterday 00:00", data::DateTimeToTimeKey(rtl::TDateTime(today - 1)), false},
        {"two days ago 12:00", data::DateTimeToTimeKey(rtl::TDateTime(today - 1.5)), false},
        {"today 00:00", data::DateTimeToTimeKey(rtl::TDateTime(today)), true},
        {"tomorrow 09:30", data::DateTimeToTimeKey(rtl::TDateTime(today + 1 + 9.5 / 24)), true},
        {"every day 08:00", data::PeriodicTimeKey(15, 0, 8, 0), true},
        {"every January 1st", data::PeriodicTimeKey(1, 1, 0, 0), true},
    };
    TConfigSection schedule;
    schedule.SetSectionID(core::kFuelInventoryScheduleSectionId);
    schedule.version = 4;
    // All six moments travel in one section with a block for each, so dropping one must not take
    // its neighbours along.
    for (const Case& c : cases) {
        auto& b = schedule.AppendAs<core::TFuelInventoryScheduleConfigBlock>();
        b.timeKey = c.key;
        b.isEnabled = true;
    }
    Install({&schedule});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for each key by itself and not for a total, so a failure names the moment that was
        // wrongly kept or dropped.
        EXPECT_EQ(!Rows("SELECT 1 FROM FuelInventorySchedule WHERE TimeKey = " + std::to_string(c.key)).Rows.empty(), c.kept);
    }
    // The dropped moments do not hold back the version: the list counts as installed.
    EXPECT_EQ(Version("FuelInvSchedVer"), 4);
}

TEST_F(ConfigInstall, ADamagedCountOfEmptyBlocksInstallsOnce)
{
    // Regression: the 12-byte package of 851,968 card categories of the
    // first format upserted the same empty row as many times (44 s).
    std::string bytes;
    // Three little-endian numbers of four bytes make the whole package: the section id, a zero and
    // the count. No block bytes follow, because these blocks take no room in the first format, and
    // so a tiny file can claim any number of them.
    for (std::int32_t v : {core::kCardCategorySectionId, 0, 851968})
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    InstallConfig(*db_, bytes, options_);
    // The first empty block is installed as usual and the equal ones after it are skipped, which
    // gives one row and 851968 - 1 = 851967 in the log line.
    EXPECT_EQ(Count("BonusCardCaterory"), 1);
    EXPECT_TRUE(Logged("Пропущено одинаковых пустых блоков секции " + std::to_string(core::kCardCategorySectionId) +
                       ": 851967"));
}

TEST_F(ConfigInstall, RemovalsAndCommonOptions)
{
    SetVersion("OperatorsVer", 1);
    db_->Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (1, 'a'), (2, 'b')");
    db_->Exec("INSERT INTO TankTrucks (Code, CarNumber) VALUES (5, 'x')");
    SetVersion("TankTrucksVer", 1);
    TConfigSection removed;
    removed.SetSectionID(core::kDeletedItemsSectionId);
    removed.version = 8;
    // List number first, then the code: {2, 1} takes operator 1 and leaves operator 2, and {9, 5}
    // takes truck 5.
    removed.AppendAs<core::TDeletedItemsConfigBlock>().items = {{2, 1}, {9, 5}, {11, 3}};
    TConfigSection options;
    options.SetSectionID(core::kCommonOptionsSectionId);
    // The text is longer than one column takes: 200 characters go to the first, the remaining 10
    // to the second, and the third, with nothing left for it, is NULL.
    options.AppendAs<core::TCommonOptionsConfigBlock>().checkAdvertisingText = std::string(210, 'a');
    // The checks read the first row of the table, so it is brought to a single row whose text is
    // known.
    db_->Exec("DELETE FROM afscfg");
    db_->Exec("INSERT INTO afscfg (CheckAdvertisingText) VALUES ('old')");
    const std::uint32_t mask = Install({&removed, &options});
    EXPECT_EQ(Count("Operators"), 1);
    EXPECT_EQ(Count("TankTrucks"), 0);
    EXPECT_TRUE(Logged("Удаление из Operators, код: 1"));
    // No operators or trucks section came, yet both bits are set: a removal reports the lists it
    // touched.
    EXPECT_EQ(mask & (kCfgOperators | kCfgTankTrucks | kCfgRemovedItems | kCfgCommonOptions),
              kCfgOperators | kCfgTankTrucks | kCfgRemovedItems | kCfgCommonOptions);
    EXPECT_EQ(Version("DeletedItemsVer"), 8);
    EXPECT_EQ(rtl::VarToStr(One("SELECT CheckAdvertisingText FROM afscfg")).size(), 200u);
    EXPECT_EQ(rtl::VarToStr(One("SELECT CheckAdvertisingText1 FROM afscfg")).size(), 10u);
    EXPECT_TRUE(One("SELECT CheckAdvertisingText2 FROM afscfg").IsNull());
}


TEST_F(ConfigInstall, AccountsComeBackWithTheStationsSumsAndClientsWithTheirDiscounts)
{
    SetVersion("AccountsVer", 1);
    // The sums a station keeps for itself: Debit 40 and Credit 100, and the day of the last
    // addition. The account block below carries none of them.
    db_->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, Debit, Credit, LastAdditionDate) "
              "VALUES (10, 3, 2, 40, 100, '2026-12-01')");
    TConfigSection accounts;
    accounts.SetSectionID(core::kAccountSectionId);
    accounts.version = 2;
    accounts.resync = true;
    auto& a = accounts.AppendAs<core::TAccountConfigBlock>();
    a.id = 10;
    a.clientCode = 3;
    a.accountType = 2;
    // The station's difference is 100 - 40 = 60, above the limit of 30, so Credit falls to 40 + 30
    // = 70 while Debit stays 40.
    a.monthlyLimit = 30;  // below credit - debit: credit becomes debit + limit
    TConfigSection clients;
    clients.SetSectionID(core::kClientSectionId);
    clients.version = 2;
    auto& c = clients.AppendAs<core::TClientConfigBlock>();
    c.id = 3;
    c.name = "ООО Ромашка";
    c.productStopList = {92, 95};
    // Two zero dates mean a discount without limits in time, which is kept. The next one has an
    // end that is past and is left out, so one row remains.
    c.discounts.push_back({95, 1, 2.5, rtl::TDateTime(0.0), rtl::TDateTime(0.0)});
    c.discounts.push_back({92, 1, 1.0, rtl::TDateTime(40000.0), rtl::TDateTime(40001.0)});  // ended
    c.AppendLoadingPoint(5, "G5", true, "Склад");
    Install({&clients, &accounts});
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Debit FROM accounts WHERE AccountNumber = 10")), 40);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Credit FROM accounts WHERE AccountNumber = 10")), 70);
    // Only the date part is compared, since the stored text may go on with a time.
    EXPECT_EQ(rtl::VarToStr(One("SELECT LastAdditionDate FROM accounts WHERE AccountNumber = 10")).substr(0, 10),
              "2026-12-01");
    // The codes of the stop list share one column, joined with a semicolon.
    EXPECT_EQ(rtl::VarToStr(One("SELECT ProductStopList FROM clients WHERE ClientCode = 3")), "92;95");
    EXPECT_EQ(Count("discounts"), 1);
    EXPECT_EQ(rtl::VarToInt(One("SELECT IsRrStation FROM LoadingPoints WHERE ID = 5")), 1);
    EXPECT_EQ(Version("AccountsVer"), 2);
}

TEST_F(ConfigInstall, CouponsKeepTheStationsMarksForOldFormats)
{
    SetVersion("CouponsVer", 1);
    // The old marks are all non-zero, so a mark that was kept can be told from one that was
    // overwritten with a default.
    db_->Exec("INSERT INTO Coupons (ID, Name, IsHidden, IsCard, EcrSection) VALUES (1, 'old', 1, 1, 4)");
    TConfigSection coupons;
    coupons.SetSectionID(core::kCouponSectionId);
    coupons.version = 2;
    auto& k = coupons.AppendAs<core::TCouponConfigBlock>();
    k.id = 1;
    k.name = "Талон";
    // The block sets the mask and no separate mark; InputByMask is expected to be 1 all the same.
    k.inputMask = "99";
    k.series.push_back({3, 95, "АБ", 10});
    k.discounts.push_back({95, 1, 2.0});
    // Format 26 is chosen because it knows the card mark but not yet the hidden mark, so one
    // package shows both outcomes: a mark that travels overwrites the station's, even with 0, and
    // one that does not leaves it.
    Install({&coupons}, 26);
    EXPECT_EQ(rtl::VarToInt(One("SELECT IsHidden FROM Coupons")), 1) << "format 26 carries no hidden mark";
    EXPECT_EQ(rtl::VarToInt(One("SELECT IsCard FROM Coupons")), 0) << "format 26 carries the card mark";
    EXPECT_EQ(rtl::VarToInt(One("SELECT InputByMask FROM Coupons")), 1);
    EXPECT_EQ(rtl::VarToInt(One("SELECT EcrSection FROM Coupons")), 4) << "section 0 keeps the station's";
    EXPECT_EQ(Count("CouponSeries"), 1);
    EXPECT_EQ(Count("CouponDiscounts"), 1);
}

TEST_F(ConfigInstall, WareRemaindersByModeAndShiftState)
{
    // The cases start from Amount 7, InitialRemainder 10, Income 0 and Discard 0. Mode 1 replaces
    // the initial remainder and moves the amount by the same difference: 12 - 10 = 2, so 7 becomes
    // 9, and what was sold since stays accounted for.
    struct Case {
        const char* what;
        std::uint8_t mode;
        double q;
        bool shiftOpen;
        // In mode 2 with an open shift q is a change: -3 takes 7 to 4 and puts 3 into Discard. In
        // mode 3, and in mode 2 with the shift closed, q is the new amount, and the difference is
        // booked: 9 - 7 = 2 as Income, 7 - 5 = 2 as Discard.
        double amount, initial, income, discard;
    } cases[] = {
        {"mode 0 leaves it", 0, 5, true, 7, 10, 0, 0},
        {"mode 1, shift open", 1, 12, true, 9, 12, 0, 0},
        {"mode 2, shift open, taken away", 2, -3, true, 4, 10, 0, 3},
        {"mode 2, shift open, zero", 2, 0, true, 7, 10, 0, 0},
        {"mode 2, shift closed, like mode 3", 2, 9, false, 9, 10, 2, 0},
        {"mode 3 below the amount", 3, 5, true, 5, 10, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sums build on what is stored, so the ware is made anew for each case; otherwise the
        // numbers would depend on the order of the cases.
        db_->Exec("DELETE FROM Wares");
        db_->Exec("DELETE FROM Relay");
        db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress) VALUES (1, 0, ?)", {c.shiftOpen});
        db_->Exec("INSERT INTO Wares (Code, Name, Amount, InitialRemainder, Income, Discard) VALUES (5, 'w', 7, 10, 0, 0)");
        TConfigSection wares;
        wares.SetSectionID(core::kWareSectionId);
        auto& w = wares.AppendAs<core::TWareConfigBlock>();
        w.id = 5;
        w.name = "Вода";
        w.remainderKind = c.mode;
        w.remainderQty = c.q;
        Install({&wares});
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Amount FROM Wares")), c.amount);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT InitialRemainder FROM Wares")), c.initial);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Income FROM Wares")), c.income);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Discard FROM Wares")), c.discard);
    }
}

TEST_F(ConfigInstall, TheWholeWareListKeepsStationValuesAndIsClearedOnce)
{
    // Ware 1 is in the new list and ware 2 is not. The station's amount and prices of ware 1 have
    // no counterpart in the package.
    db_->Exec("INSERT INTO Wares (Code, Name, Amount, Price, AvgSelfPrice) VALUES (1, 'a', 3, 12.5, 9), (2, 'gone', 1, 1, 1)");
    // Two barcodes are marked as the station's own, one for each ware, and 460001 is not. Together
    // they show what a clearing brings back: an own barcode whose ware returns, and nothing else.
    db_->Exec("INSERT INTO barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
              "('200001', 1, 1, 1, 1), ('200002', 2, 1, 1, 1), ('460001', 1, 1, 1, 0)");
    TConfigSection list;
    list.SetSectionID(core::kWareListVersionSectionId);
    list.version = 4;
    // Two ware sections in one package. If the second cleared the table again, ware 1 of the first
    // would be lost, and one row would be left, not two.
    TConfigSection first, second;
    for (TConfigSection* s : {&first, &second}) s->SetSectionID(core::kWareSectionId);
    auto& w1 = first.AppendAs<core::TWareConfigBlock>();
    w1.id = 1;
    w1.name = "Чай";
    w1.barCodes.push_back({"460009", 1, 1.0});
    w1.AddProp(2, "зелёный");
    second.AppendAs<core::TWareConfigBlock>().id = 3;
    Install({&list, &first, &second});
    EXPECT_EQ(Count("Wares"), 2) << "the second ware section adds to the first";
    // Amount 3 and Price 12.5 are the old row's values: they are remembered before the clearing
    // and written back when the ware with that code comes.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Amount FROM Wares WHERE Code = 1")), 3);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Price FROM Wares WHERE Code = 1")), 12.5);
    EXPECT_EQ(Count("barcodes WHERE WareCode = 1 AND IsInternal = 1"), 1) << "the station's own barcode is back";
    EXPECT_EQ(Count("barcodes WHERE WareCode = 2"), 0) << "a ware not in the list loses its barcodes";
    // This barcode belonged to ware 1 too, but it is not the station's own, so it would have to
    // come with the list, which brings 460009.
    EXPECT_EQ(Count("barcodes WHERE BarCode = '460001'"), 0);
    EXPECT_EQ(Count("barcodes WHERE BarCode = '460009'"), 1);
    EXPECT_EQ(Version("WareListVersion"), 4);
    // A property's text is kept once in a table of values, and the ware's row holds just its code,
    // so the text has to be read through a join.
    EXPECT_EQ(rtl::VarToStr(One("SELECT v.Prop_Value FROM WareProps p JOIN WARE_PROP_VALUES v ON v.Code = "
                                "p.Prop_Value_Code WHERE p.WareCode = 1 AND p.PropCode = 2")),
              "зелёный");
}

TEST_F(ConfigInstall, WarePricesGroupsAndAStoreElsewhere)
{
    db_->Exec("INSERT INTO Wares (Code, Name, Price) VALUES (5, 'w', 10)");
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress) VALUES (1, 0, 1)");
    TConfigSection prices;
    prices.SetSectionID(core::kWarePriceSectionId);
    auto& p = prices.AppendAs<core::TPriceConfigBlock>();
    p.code = 5;
    // In ten-thousandths again: 125000 is 12.5.
    p.price = rtl::Currency::FromRaw(125000);
    TConfigSection groups;
    groups.SetSectionID(core::kWareGroupSectionId);
    auto& g = groups.AppendAs<core::TWareGroupConfigBlock>();
    g.id = 4;
    g.name = "Напитки";
    // This mark and the next are not stored as they travel: 0 here becomes NULL, and the 2 of
    // isMarkable becomes 1.
    g.allowSmartCardPayment = 0;
    g.isMarkable = 2;
    Install({&prices, &groups});
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT Price FROM Wares")), 10) << "an open shift takes the next price";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT NewPrice FROM Wares")), 12.5);
    EXPECT_TRUE(One("SELECT AllowSmartCardPayment FROM WareGroups WHERE GroupCode = 4").IsNull());
    EXPECT_EQ(rtl::VarToInt(One("SELECT IsMarkable FROM WareGroups WHERE GroupCode = 4")), 1);

    // From here on the shop keeps its lists elsewhere, and no store is given for them, so a shop
    // section has to be passed over.
    options_.shopInStationDb = false;
    // g still refers to the block inside groups, since nothing was appended after it, so this
    // changes the section that goes in next.
    g.name = "не сюда";
    // Neither the mask nor the row may tell of the groups: the mask must not make a program reload
    // wares that did not change.
    EXPECT_EQ(Install({&groups}) & kCfgWares, 0u);
    EXPECT_EQ(rtl::VarToStr(One("SELECT GroupName FROM WareGroups WHERE GroupCode = 4")), "Напитки");
    EXPECT_FALSE(Logged("Нераспознанная секция конфигурации: 214748163")) << "a shop list is not unknown";
}


TEST_F(ConfigInstall, TheShopsOwnStoreTakesEverySectionAndEndsAfterTheStation)
{
    // Stands in for the shop's storage: it notes the order of the begin and end calls and the
    // codes of the sections, and fails on wares.
    struct TStore : IConfigShopStore {
        std::vector<std::string> calls;
        std::vector<std::uint32_t> codes;
        std::size_t firstSize = 0;
        bool failWares = true;
        void BeforeInstallConfig(const TConfigInstallLog& log, bool, const TFireConfigCallbacks&) override
        {
            calls.push_back("before");
            // Written through the log handed to the store, to show that it leads to the same place
            // as the installer's own lines.
            log("CI", "магазин готов");
        }
        void InstallConfigSection(const data::TRawConfigSection& s) override
        {
            // The code is noted before the failure below, so the list holds the sections that were
            // offered, including the one that failed.
            codes.push_back(s.typeCode);
            if (codes.size() == 1) firstSize = s.size;
            if (s.typeCode == core::kWareSectionId && failWares) throw rtl::Exception("нет таблицы");
        }
        void AfterInstallConfig() override { calls.push_back("after"); }
        void AbortInstallConfig() override { calls.push_back("abort"); }
    } store;
    options_.shopInStationDb = false;
    options_.shopStore = &store;
    const TConfigSection ops = Operators(5, {{1, "x"}});
    TConfigSection wares;
    wares.SetSectionID(core::kWareSectionId);
    wares.AppendAs<core::TWareConfigBlock>().id = 1;
    TConfigSection alt;
    alt.SetSectionID(core::kAltWareGroupSectionId);
    const std::uint32_t mask = Install({&ops, &wares, &alt});
    // A failing shop section does not turn the ending into an abort: the store is still told to
    // finish.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"before", "after"}));
    // The operators section is offered to the store although the station installs it itself, and
    // the section after the failing wares still arrives.
    EXPECT_EQ(store.codes, (std::vector<std::uint32_t>{core::kOperatorSectionId, core::kWareSectionId,
                                                       core::kAltWareGroupSectionId}));
    // Writes the operators section by itself in format 80, the one Install uses by default, to
    // learn how many bytes the store should have been given.
    rtl::TMemoryStream memory;
    core::TStreamWrapper stream(memory);
    ops.Write(stream, 80);
    EXPECT_EQ(store.firstSize, static_cast<std::size_t>(memory.Size())) << "the section's own bytes";
    EXPECT_TRUE(Logged("Исключение при обработке секции 205800450"));
    EXPECT_TRUE(Logged("магазин готов"));
    EXPECT_EQ(mask & kCfgOperators, kCfgOperators) << "the station part completes";
    EXPECT_EQ(Count("Operators"), 1);

    // A failing station part never lets the shop's store commit.
    store.calls.clear();
    // Takes away the table that the next package needs, so this time the station's own part fails
    // and not the shop's.
    db_->Exec("DROP TABLE JobTypes");
    TConfigSection jobs;
    jobs.SetSectionID(core::kJobSectionId);
    jobs.AppendAs<core::TJobConfigBlock>().id = 1;
    EXPECT_THROW(Install({&jobs}), std::exception);
    // The store had begun, so it must be told to give up; "after" is absent, which means that the
    // shop's changes are not committed when the station's are rolled back.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"before", "abort"}));
}


TEST_F(ConfigInstall, MoreListsRowsBeforeAndAfter)
{
    SetVersion("OperatorsVer", 1);
    db_->Exec("DELETE FROM Relay");
    db_->Exec("INSERT INTO Relay (RelayID, WSID, InProgress) VALUES (1, 0, 0)");
    db_->Exec("INSERT INTO tankstat (TankNo, FinalBookRemainder, FinalRemainder) VALUES (1, 100, 50)");
    // A card that the new stop list does not name. The list is replaced as a whole, so card 99
    // goes and the count becomes 2.
    db_->Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (99, 0)");
    db_->Exec("INSERT INTO ActLimits (RecID, AccountNumber, EndTime) VALUES (1, 5, '2001-01-01 00:00:00.000')");

    TConfigSection offsets;
    offsets.SetSectionID(core::kTankBookRemainderOffsetsSectionId);
    offsets.version = 3;
    auto& o = offsets.AppendAs<core::TTankBookRemainderOffsetsConfigBlock>();
    // The remainder goes from 50 to 60, while a book offset of 0.00004 is too small to count and
    // leaves exactly 100.
    o.offsets.push_back({1, 0, 0.00004, 0, 10});  // flags 0: added; the tiny book offset adds nothing
    TConfigSection schedule;
    schedule.SetSectionID(core::kFuelInventoryScheduleSectionId);
    schedule.version = 2;
    auto& e = schedule.AppendAs<core::TFuelInventoryScheduleConfigBlock>();
    e.inventoryType = 1;
    e.timeKey = 4321;
    e.isEnabled = true;
    TConfigSection stop;
    stop.SetSectionID(core::kCardBlackListSectionId);
    stop.version = 6;
    auto& cards = stop.AppendAs<core::TCardBlackListConfigBlock>();
    // Numbers and flags are matched by position: card 11 is to be arrested, card 12 is not.
    cards.cardNumbers = {11, 12};
    cards.arrestFlags = {1, 0};
    TConfigSection groups;
    groups.SetSectionID(core::kTradeObjGroupSectionId);
    groups.version = 8;
    auto& g = groups.AppendAs<core::TTradeObjGroupConfigBlock>();
    g.groupId = 2;
    g.groupName = "Юг";
    TConfigSection grouping;
    grouping.SetSectionID(core::kTradeObjGroupingSectionId);
    grouping.version = 8;
    auto& pairs = grouping.AppendAs<core::TTradeObjGroupingConfigBlock>();
    // Matched by position as well: object 7 belongs to group 2.
    pairs.tradeObjIds = {7};
    pairs.groupIds = {2};
    TConfigSection limits;
    limits.SetSectionID(core::kActLimitSectionId);
    limits.version = 9;
    // No end time is set, and such a limit is not taken for one that has ended: it remains after
    // the purge that removes the limit of 2001.
    auto& l = limits.AppendAs<core::TActLimitConfigBlock>();
    l.recId = 2;
    l.accountNumber = 5;
    l.startTime = rtl::TDateTime(45000);
    TConfigSection times;
    times.SetSectionID(core::kTankMeasureTimesSectionId);
    times.version = 3;
    times.AppendAs<core::TTankMeasureTimesConfigBlock>().times = "08:00;20:00";
    Install({&offsets, &schedule, &stop, &groups, &grouping, &limits, &times});

    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT FinalBookRemainder FROM tankstat")), 100);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(One("SELECT FinalRemainder FROM tankstat")), 60);
    EXPECT_EQ(rtl::VarToInt(One("SELECT TimeKey FROM FuelInventorySchedule")), 4321);
    EXPECT_EQ(Version("FuelInvSchedVer"), 2);
    EXPECT_EQ(Count("stoplist"), 2);
    EXPECT_EQ(rtl::VarToInt(One("SELECT ShouldBeArrested FROM stoplist WHERE CardNumber = 11")), 1);
    EXPECT_EQ(rtl::VarToStr(One("SELECT GroupName FROM TradeObjGroups")), "Юг");
    EXPECT_EQ(Count("TradeObjGrouping"), 1);
    EXPECT_EQ(Count("ActLimits"), 1) << "the limit that ended long ago is purged";
    EXPECT_EQ(rtl::VarToInt(One("SELECT RecID FROM ActLimits")), 2);
    EXPECT_EQ(rtl::VarToStr(One("SELECT TankMeasureTimes FROM afscfg")), "08:00;20:00");
    // The measure times have no version column of their own here: their 3 is stored as the version
    // of the tank parameters.
    EXPECT_EQ(Version("TankParamsVer"), 3);
}


TEST_F(ConfigInstall, TerminalRefundsGoToTheTerminalsStoreOrWait)
{
    TConfigSection repaid;
    repaid.SetSectionID(core::kSSTRepaidSectionId);
    repaid.version = 5;
    auto& r = repaid.AppendAs<core::TSSTRepaidConfigBlock>();
    r.receiptId = "R-17";
    r.repaidDate = rtl::TDateTime(46000.5);
    // No sstRepaid callback is set yet. The package installs without an error, but the version
    // stays 0, so the station does not claim refunds that nobody has marked.
    Install({&repaid});
    EXPECT_EQ(Version("SSTRepaidVer"), 0) << "no store: the list waits for a later package";
    std::vector<std::pair<std::string, double>> marked;
    // marked is held by reference and lives to the end of the test. The callback gets the date as
    // a plain number of days, in which .5 is noon.
    options_.sstRepaid = [&](const std::string& id, double when) { marked.push_back({id, when}); };
    Install({&repaid});
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].first, "R-17");
    EXPECT_DOUBLE_EQ(marked[0].second, 46000.5);
    // The same package now stores its version, because the refund was handed on.
    EXPECT_EQ(Version("SSTRepaidVer"), 5);
}

}  // namespace
}  // namespace data
