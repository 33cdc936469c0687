// The trucks and points directories over a stored station: the chooser's
// rows by mode, the section checks of the calibration and its one update
// marked for the office, and the points of a client with their duplicate
// names refused whatever the letter case.
#include "station/depot/tank_trucks.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// Adds trucks, clients and loading points to the station that DepotTest prepares. The tests below
// rely on these codes and names, so a new row here can change the expected lists, their order and
// the positions in them.
class TankTrucksTest : public DepotTest {
protected:
    void SetUp() override
    {
        // Must come first: the rows below are added to the station it sets up.
        DepotTest::SetUp();
        // 10 (no trailer flag) and trailer 11 come from the fixture.
        Exec("INSERT INTO TankTrucks (Code, CarNumber, Model, IsTrailer, SectionCount, Section1Vol, "
             "LicenseNumber) VALUES (12, 'Б001', 'КамАЗ', FALSE, 1, 5000, 'Л-1')");
        // Code 0 appears in none of the lists expected below, so this row shows that the chooser
        // leaves it out.
        Exec("INSERT INTO TankTrucks (Code, CarNumber) VALUES (0, 'служебный')");
        Exec("INSERT INTO Contractors (ID, Name) VALUES (1, 'a')");
        Exec("INSERT INTO Contractors (ID, Name) VALUES (2, 'b')");
        // Client 100 is inserted before client 200 but sorts after it by name, so the two orders
        // can be told apart.
        Exec("INSERT INTO Clients (ClientCode, ClientName, ContractorID) VALUES (100, 'Нефтебаза', 1)");
        Exec("INSERT INTO Clients (ClientCode, ClientName, ContractorID) VALUES (200, 'Альфа', 2)");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (5, 100, 'Склад №1', 0)");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (6, 100, 'Станция', 1)");
    }
    // Keeps the chooser's order, so comparing the result checks the sorting as well as the
    // selection of rows.
    std::vector<std::int32_t> Codes(const TTankTruckChooser& c)
    {
        std::vector<std::int32_t> out;
        for (const TTankTruckRow& r : c.Rows()) out.push_back(r.Code);
        return out;
    }
};

TEST_F(TankTrucksTest, TheChooserListsByModeAndLocatesThePreselectedCode)
{
    // Truck 10 has no trailer flag at all and is still expected among the trucks; the calibration
    // mode lists trucks and trailers together.
    struct {
        TTruckChooserMode mode;
        const char* title;
        std::vector<std::int32_t> codes;  // ordered by the car number
        bool trailerColumn;
        TTankTruckChooser::TDoubleClick click;
    } const cases[] = {
        {TTruckChooserMode::Trucks, "Выбор бензовоза", {10, 12}, false, TTankTruckChooser::TDoubleClick::Choose},
        {TTruckChooserMode::Trailers, "Выбор прицепа", {11}, false, TTankTruckChooser::TDoubleClick::Choose},
        {TTruckChooserMode::Calibration, "Тарировка бензовозов и прицепов", {10, 12, 11}, true,
         TTankTruckChooser::TDoubleClick::Edit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TTankTruckChooser chooser(c.mode, -1);
        EXPECT_EQ(chooser.Title(), c.title);
        EXPECT_EQ(Codes(chooser), c.codes);
        EXPECT_EQ(chooser.ShowTrailerColumn(), c.trailerColumn);
        EXPECT_EQ(chooser.DoubleClick(0), c.click);
        // The lists have three rows at most, so row 9 is outside each of them and a double click
        // there must do nothing.
        EXPECT_EQ(chooser.DoubleClick(9), TTankTruckChooser::TDoubleClick::Nothing);
        EXPECT_EQ(chooser.Ok(), c.codes.front()) << "the first row without a preselection";
    }
    TTankTruckChooser chooser(TTruckChooserMode::Trucks, 12);
    EXPECT_EQ(chooser.Ok(), 12);
    EXPECT_EQ(chooser.Rows()[1].Model, "КамАЗ");
    EXPECT_EQ(chooser.Rows()[1].SectionCount, 1);
    Exec("INSERT INTO TankTrucks (Code, CarNumber) VALUES (13, 'А000')");
    // The new car number sorts first and moves truck 12 from index 1 to index 2. Ok() must still
    // return 12, so the position follows the code and not the index.
    chooser.Requery();
    EXPECT_EQ(Codes(chooser), (std::vector<std::int32_t>{13, 10, 12}));
    EXPECT_EQ(chooser.Ok(), 12) << "the position kept";
    Exec("DELETE FROM TankTrucks");
    chooser.Requery();
    EXPECT_EQ(chooser.Ok(), TTankTruckChooser::kCancelled) << "nothing to choose";
}

TEST_F(TankTrucksTest, TheSectionChecksInTheirOrder)
{
    using V = std::optional<std::int32_t>;
    // Elements left out of a braced array are empty optionals: {1000} means a volume for section 1
    // and none for sections 2 to 6. The total and count of a refused case are not compared.
    struct {
        const char* name;
        std::array<V, 6> volumes, diameters;
        const char* error;  // nullptr: accepted
        std::int32_t total, count;
    } const cases[] = {
        {"two sections", {1000, 2000}, {500, 600}, nullptr, 3000, 2},
        {"a gap", {1000, V{}, 3000}, {}, "Заполнены не все объемы секций", 0, 0},
        {"a diameter without a volume", {1000, V{}}, {V{}, 400}, "Не введен объем секции №2", 0, 0},
        {"an empty section is ignored", {1000}, {}, nullptr, 1000, 1},
        {"a volume of zero", {1000, 0}, {}, "Неправильный объем секции №2", 0, 0},
        {"a diameter of zero", {1000}, {0}, "Неправильный диаметр горловины секции №1", 0, 0},
        {"six sections", {1, 2, 3, 4, 5, 6}, {}, nullptr, 21, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no volume or total is carried over from the previous
        // one.
        TTankTruckParams params(10);
        params.volumes = c.volumes;
        params.diameters = c.diameters;
        if (c.error) {
            try {
                params.Post();
                ADD_FAILURE() << "accepted";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        // Post() checks the sections and fills in the total and the count: 1000 and 2000 give 3000
        // in 2 sections.
        params.Post();
        EXPECT_EQ(params.CalibratedVol, c.total);
        EXPECT_EQ(params.SectionCount, c.count);
    }
}

TEST_F(TankTrucksTest, TheCalibrationIsStoredInOneUpdateMarkedForTheOffice)
{
    TTankTruckParams trailer(11);
    EXPECT_TRUE(trailer.IsTrailer());
    EXPECT_EQ(trailer.Heading(), "Прицеп");
    EXPECT_FALSE(trailer.ShowLicense());
    TTankTruckParams truck(12);
    EXPECT_EQ(truck.Heading(), "Бензовоз");
    EXPECT_TRUE(truck.ShowLicense());
    EXPECT_EQ(truck.CarNumber(), "Б001");
    EXPECT_EQ(truck.Totals(), "Секций: 1, Общий объем: 5000");
    // Save() returns false here because Edited() has not been called; no exception is raised.
    EXPECT_FALSE(truck.Save()) << "nothing edited: closed as cancelled";
    EXPECT_EQ(truck.CancelQuestion(), "");

    // The fields are assigned directly, and Edited() then reports the change. Section 2 adds 3000
    // to the stored 5000, which gives the 8000 in 2 sections expected below.
    truck.volumes[1] = 3000;
    truck.diameters[1] = 450;
    // The apostrophe would end an SQL string literal if the text were pasted into the statement as
    // it is.
    truck.CbrCertNumber = Variant("Т-7'1");
    truck.CbrCertExpireDate = Day(2027, 3, 1);
    truck.Edited();
    EXPECT_EQ(truck.CancelQuestion(), "Отменить изменения?");
    EXPECT_EQ(truck.Totals(), "Секций: 2, Общий объем: 8000");
    ASSERT_TRUE(truck.Save());
    EXPECT_EQ(Text("SELECT CalibratedVol FROM TankTrucks WHERE Code = 12"), "8000");
    EXPECT_EQ(Text("SELECT SectionCount FROM TankTrucks WHERE Code = 12"), "2");
    EXPECT_EQ(Text("SELECT Section2OrificeDiameter FROM TankTrucks WHERE Code = 12"), "450");
    EXPECT_EQ(Text("SELECT CbrCertNumber FROM TankTrucks WHERE Code = 12"), "Т-7'1") << "a quote stays a quote";
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM TankTrucks WHERE Code = 12"), "1");
    // Truck 10 was not edited, so its mark must stay empty: the update is limited to one code.
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM TankTrucks WHERE Code = 10"), "");
    // A second object reads the row anew, so these values come from the database and not from the
    // fields set above.
    TTankTruckParams again(12);
    EXPECT_EQ(again.volumes[1], 3000);
    EXPECT_EQ(rtl::VarToDateTime(again.CbrCertExpireDate).Value(), rtl::EncodeDate(2027, 3, 1).Value());

    // The same object can be edited again after a save. A negative volume is refused like a zero
    // one, and the earlier total must survive in the table.
    truck.volumes[2] = -5;
    truck.Edited();
    EXPECT_THROW(truck.Save(), rtl::Exception);
    EXPECT_EQ(Text("SELECT CalibratedVol FROM TankTrucks WHERE Code = 12"), "8000") << "a refused save writes nothing";
    EXPECT_THROW(TTankTruckParams(77), rtl::Exception);
}

TEST_F(TankTrucksTest, PointsOfAClientAreAddedRenamedAndRefusedWhenTheNameIsTaken)
{
    TLoadingPointsDirectory points(1);
    ASSERT_EQ(points.Clients().size(), 2u);
    EXPECT_EQ(points.Clients()[0].name, "Альфа");
    // The result is an index into Clients(), which is sorted by name: 0 is "Альфа", 1 is
    // "Нефтебаза". SelectClient() takes the same index, not the client code.
    EXPECT_EQ(points.LocateClient("нЕФ"), 1) << "the start of the name, whatever the case";
    EXPECT_EQ(points.LocateClient("Бета"), -1);
    points.SelectClient(1);
    ASSERT_EQ(points.Points().size(), 2u);
    EXPECT_EQ(points.Points()[1].IsRrStation, 1);

    // A taken name is reported by returning false, while a blank name raises an exception; a
    // caller has to handle both.
    EXPECT_FALSE(points.AddPoint("СКЛАД №1", false)) << "taken by the same client";
    EXPECT_THROW(points.AddPoint("  ", false), rtl::Exception);
    ASSERT_TRUE(points.AddPoint("Причал", true));
    ASSERT_EQ(points.Points().size(), 3u);
    // AddPoint() leaves the current position on the new point, so CurrentPoint() finds it wherever
    // the list places it.
    const TLoadingPointRow& added = points.Points()[static_cast<std::size_t>(points.CurrentPoint())];
    EXPECT_EQ(added.ID, 1000001) << "from the station's block";
    EXPECT_EQ(added.IsRrStation, 1);
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM LoadingPoints WHERE ID = 1000001"), "1");

    EXPECT_FALSE(points.EditPoint(6, "склад №1", true)) << "renamed to another point's name";
    ASSERT_TRUE(points.EditPoint(6, "Станция Южная", true));
    EXPECT_EQ(Text("SELECT NameAndAddress FROM LoadingPoints WHERE ID = 6"), "Станция Южная");
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM LoadingPoints WHERE ID = 6"), "1");
    // The point being renamed does not count as a duplicate of itself; otherwise a change of
    // letter case would be impossible.
    ASSERT_TRUE(points.EditPoint(6, "станция южная", true)) << "its own name in other letters";

    points.SelectClient(0);
    EXPECT_TRUE(points.Points().empty());
    // Names are compared within one client, so the name that client 100 already uses is free here.
    EXPECT_TRUE(points.AddPoint("Склад №1", false)) << "the name of another client's point";
    points.DeletePoint(points.Points()[0].ID);
    EXPECT_TRUE(points.Points().empty());
}

}  // namespace
}  // namespace depot
