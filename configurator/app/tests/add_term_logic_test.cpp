// The add-terminal dialog's rules and the card-reader page's actions on a
// demo station with a driver library in its drivers folder.
#include "configurator/app/add_term_logic.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/system/version_info.h"
#include "data/db/station_demo.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using terminals::TCardTermDescriptor;

class AddTermDialog : public ::testing::Test {
protected:
    AddTermDialog()
    {
        drivers.SetBuiltinDrivers({});
        TCardTermDescriptor a;
        a.termID = 1;
        a.userTermName = "Улица";
        a.wsID = 2;
        drivers.SetTerminals({a});
    }
    terminals::TCardReaderDriverManager drivers;
    const std::vector<TDriverRow> page{{-1, "<нет драйвера>", "", ""}, {0, "Нирт", "3.005", ""},
                                       {1, "Полный", "1.048", "/s/drivers/libfull.so"}};
    const std::vector<TWorkstationChoice> two{{1, "Касса 1"}, {2, "Касса 2"}};
};

TEST_F(AddTermDialog, Checks)
{
    using F = TAddTermLogic::TFocus;
    struct Case {
        const char* name;
        std::string userName;
        int workstation;
        bool ok;
        std::string message;
        F focus;
    } cases[] = {
        {"no name", "", 0, false, "Не введено пользовательское имя устройства", F::Name},
        {"no workstation", "Колонка", -1, false, "Не задано рабочее место", F::Workstations},
        {"the name taken on its workstation", "Улица", 1, false,
         "К рабочему месту \"Касса 2\" уже подключен терминал с таким пользовательским именем", F::Name},
        {"the name of another workstation's terminal", "Улица", 0, true, "", F::None},
        {"a new name", "Колонка", 1, true, "", F::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAddTermLogic d;
        d.Prepare(page, two);
        d.name = c.userName;
        d.currentWorkstation = c.workstation;
        const TAddTermLogic::TCheck check = d.CheckOk(drivers);
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.focus, c.focus);
    }
}

TEST_F(AddTermDialog, PreparedLists)
{
    TAddTermLogic d;
    d.name = "old";
    d.Prepare(page, two);
    EXPECT_EQ(d.name, "") << "the name is cleared";
    ASSERT_EQ(d.Drivers().size(), 2u) << "without the page's first row";
    EXPECT_EQ(d.Drivers()[0].termName, "Нирт");
    d.currentDriver = 1;
    EXPECT_EQ(d.DriverIndex(), 1);
    EXPECT_TRUE(d.WorkstationChoiceShown());
    EXPECT_EQ(d.WorkstationID(), 0) << "nothing chosen yet";
    d.currentWorkstation = 1;
    EXPECT_EQ(d.WorkstationID(), 2);

    for (const auto& one : {std::vector<TWorkstationChoice>{}, std::vector<TWorkstationChoice>{{3, "Касса"}}}) {
        d.Prepare(page, one);
        EXPECT_FALSE(d.WorkstationChoiceShown());
        ASSERT_EQ(d.Workstations().size(), 1u);
        EXPECT_EQ(d.Workstations()[0].alias, "Основное");
        EXPECT_EQ(d.WorkstationID(), 0) << "a station of one workstation";
        d.name = "Колонка";
        EXPECT_TRUE(d.CheckOk(drivers).ok);
    }
}

// The demo station's card-reader page: a terminal of a driver library is
// added, set up, saved and removed.
class CardReaderPage : public ::testing::Test {
protected:
    CardReaderPage()
        : station(data::stationdb::BuildDemoStation(os::testing::FreshTestFolder(
              std::string("page_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()))),
          db(station.DbPath)
    {
        hostDir = station.StationFolder + "data/";
        driversFolder = hostDir + "drivers";
        std::filesystem::create_directories(driversFolder);
        chmod(driversFolder.c_str(), 0755);
        std::filesystem::copy_file(nr_testing::BuildPath("TEST_VARIANT_full"), driversFolder + "/libfull.so");
        chmod((driversFolder + "/libfull.so").c_str(), 0755);
        drivers.SetConnection(&db);
        drivers.LoadDrivers(driversFolder);
    }
    // The full test driver's control: what SetupTerm answers next.
    void ScriptSetup(int mode)
    {
        void* h = dlopen((driversFolder + "/libfull.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(h, "VariantScript"))("SetupTerm", mode);
        dlclose(h);
    }
    data::stationdb::TDemoStation station;
    db::TSqliteDeskConnection db;
    std::string hostDir, driversFolder;
    terminals::TCardReaderDriverManager drivers;
    testing::ScriptedDialogs boxes;
};

TEST(DriverVersionText, MarksALibraryOfAnotherVersion)
{
    const struct {
        const char* name;
        std::string library, program, shown;
    } cases[] = {
        {"same version", "3.1.0.7", "3.1.0.7", "3.1.0.7"},
        {"older library", "3.1.0.6", "3.1.0.7", "! 3.1.0.6"},
        {"library without a version", "<без версии>", "3.1.0.7", "! <без версии>"},
        {"neither has one", "<без версии>", "<без версии>", "<без версии>"},
    };
    for (const auto& c : cases) EXPECT_EQ(DriverVersionText(c.library, c.program), c.shown) << c.name;
}

// The list the page and the add dialog show: the library of the drivers
// folder by its file and file version, the built-in driver by its mark.
TEST_F(CardReaderPage, DriverListShowsFilesAndFileVersions)
{
    terminals::TCardReaderDriverManager withBuiltin;
    withBuiltin.SetConnection(&db);
    withBuiltin.LoadDrivers(driversFolder);
    const std::vector<TDriverRow> rows = DriverRows(withBuiltin);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].driverIndex, -1);
    const std::string own = core::MainAppVersionString(kNoFileVersion);
    bool library = false, builtin = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TDriverRow& r = rows[i];
        if (r.driverFileName == driversFolder + "/libfull.so") {
            library = true;
            EXPECT_EQ(r.driverVer,
                      DriverVersionText(core::GetFileVersionString(driversFolder + "/libfull.so", kNoFileVersion), own));
            EXPECT_NE(r.driverVer.find("<без версии>"), std::string::npos) << "the test library has no version record";
        } else {
            builtin = true;
            EXPECT_EQ(r.driverFileName, "<встроенный>") << r.termName;
            EXPECT_EQ(r.driverVer, "") << r.termName;
        }
    }
    EXPECT_TRUE(library);
    EXPECT_TRUE(builtin) << "the manager's built-in drivers are listed too";
}

TEST_F(CardReaderPage, AddSetUpSaveAndRemove)
{
    TCardTermActions page(drivers, hostDir, driversFolder);
    EXPECT_EQ(page.CannotAdd(), "");
    TAddTermLogic dialog;
    dialog.Prepare(DriverRows(drivers), {{1, "Касса 1"}, {2, "Касса 2"}});
    ASSERT_EQ(dialog.Drivers().at(0).termName, "Полный");
    dialog.name = "Колонка";
    dialog.currentWorkstation = 1;
    ASSERT_TRUE(dialog.CheckOk(drivers).ok);
    const std::int32_t id = page.Add(dialog);
    EXPECT_TRUE(boxes.boxes.empty()) << "the driver's set-up succeeded";
    const TCardTermDescriptor* t = drivers.FindTerminal(id);
    ASSERT_NE(t, nullptr) << "reloaded from the station";
    EXPECT_EQ(t->wsID, 2) << "the chosen workstation outlives the reload";
    EXPECT_EQ(t->termName, "Полный");
    EXPECT_TRUE(t->turnedOn);

    // Edited and saved as the page does after every edit.
    drivers.FindTerminal(id)->flags |= terminals::kTermFuelCard;
    drivers.FindTerminal(id)->fuelPaymentName = "Топливо";
    drivers.SaveTerminal(id);
    drivers.LoadTerminals();
    EXPECT_EQ(drivers.FindTerminal(id)->fuelPaymentName, "Топливо");

    ScriptSetup(1);
    EXPECT_FALSE(page.Setup(id));
    EXPECT_TRUE(boxes.Shown("Не удалось выполнить настройку устройства"));

    boxes.answerFor[core::CloseSentence("Удалить Колонка (номер " + std::to_string(id) + ")")] = 2;  // "Нет"
    EXPECT_FALSE(page.Remove(id));
    EXPECT_NE(drivers.FindTerminal(id), nullptr);
    boxes.answerFor.clear();
    EXPECT_TRUE(page.Remove(id));
    EXPECT_EQ(drivers.FindTerminal(id), nullptr);
    EXPECT_TRUE(db.Query("SELECT * FROM CardTerms WHERE TermID = ?", {id}).Rows.empty());

    terminals::TCardReaderDriverManager none;
    none.SetBuiltinDrivers({});
    EXPECT_EQ(TCardTermActions(none, hostDir, "/nonexistent").CannotAdd(),
              "Нельзя добавить терминал, так как отсутствуют драйверы");
}

}  // namespace
}  // namespace configurator
