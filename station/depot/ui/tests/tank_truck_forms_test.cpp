// The trucks and points windows offscreen: the chooser's rows and its
// trailer column, the parameters window hiding a trailer's licence and
// storing a typed section, and the points window adding a point of the
// chosen client and refusing a duplicate name.
#include "station/depot/ui/tank_truck_forms.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/base/runtime/message_dialogs.h"
#include "station/depot/tests/depot_fixture.h"

namespace station::ui {
namespace {

// Answers every message box with 1 and keeps its text, so a refusal shows up in the test as one
// more entry in shown.
class TruckBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
};

// Works on truck 10 and trailer 11. The truck is given a single section of 3000, the starting
// point of the totals below, and one client is added to own the loading points.
class TruckWindows : public depot::testing::DepotTest {
protected:
    TruckBoxes boxes;
    void SetUp() override
    {
        DepotTest::SetUp();
        core::SetDialogService(&boxes);
        Exec("UPDATE TankTrucks SET SectionCount = 1, Section1Vol = 3000, Model = 'МАЗ' WHERE Code = 10");
        Exec("INSERT INTO Contractors (ID, Name) VALUES (1, 'a')");
        Exec("INSERT INTO Clients (ClientCode, ClientName, ContractorID) VALUES (100, 'Нефтебаза', 1)");
    }
    void TearDown() override
    {
        // The registered pointer leads to the boxes member and must not outlive it.
        core::SetDialogService(nullptr);
        DepotTest::TearDown();
    }
};

TEST_F(TruckWindows, TheChooserShowsItsRowsByMode)
{
    // In truck mode the trailer is left out and the trailer column, number 2, is hidden.
    // Calibration mode lists both vehicles and marks the trailer in that column.
    depot::TTankTruckChooser trucks(depot::TTruckChooserMode::Trucks, 10);
    TTankTruckSelectionForm form(trucks);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Выбор бензовоза"));
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text(), QString::fromUtf8("А123ВС"));
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), QString::fromUtf8("МАЗ"));
    EXPECT_EQ(form.Grid()->item(0, 8)->text(), "");
    EXPECT_TRUE(form.Grid()->isColumnHidden(2));
    EXPECT_TRUE(form.EditButton()->isEnabled());

    depot::TTankTruckChooser all(depot::TTruckChooserMode::Calibration, -1);
    TTankTruckSelectionForm calibration(all);
    EXPECT_EQ(calibration.Grid()->rowCount(), 2);
    EXPECT_FALSE(calibration.Grid()->isColumnHidden(2));
    EXPECT_EQ(calibration.Grid()->item(1, 2)->text(), QString::fromUtf8("П"));
}

TEST_F(TruckWindows, TheParametersWindowStoresATypedSection)
{
    depot::TTankTruckParams trailer(11);
    TTankTruckParamsForm trailerForm(trailer);
    // The window is never shown, so isVisible would be false for every child. isVisibleTo tells
    // whether the box would appear if its window did.
    EXPECT_FALSE(trailerForm.LicenseBox()->isVisibleTo(&trailerForm)) << "a trailer has no licence";
    EXPECT_EQ(trailerForm.findChild<QLabel*>("Heading")->text(), QString::fromUtf8("Прицеп"));

    depot::TTankTruckParams truck(10);
    TTankTruckParamsForm form(truck);
    EXPECT_TRUE(form.LicenseBox()->isVisibleTo(&form));
    EXPECT_EQ(form.Totals()->text(), QString::fromUtf8("Секций: 1, Общий объем: 3000"));
    // Sections count from 0, so this fills the third one and leaves the second empty. The totals
    // take the filled sections: 3000 and 1000 make two sections with 4000.
    form.Section(2, 0)->setText("1000");
    EXPECT_EQ(form.Totals()->text(), QString::fromUtf8("Секций: 2, Общий объем: 4000"));
    // The gap between the first and third sections is refused with a message, and the dialog's
    // result stays 0.
    form.accept();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], core::CloseSentence("Заполнены не все объемы секций"));
    EXPECT_EQ(form.result(), 0);
    // Filling the second section closes the gap: 3000, 2000 and 1000 give the stored 6000. The
    // second index picks the field, 0 for the volume and 1 for the orifice diameter.
    form.Section(1, 0)->setText("2000");
    form.Section(1, 1)->setText("500");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Text("SELECT CalibratedVol FROM TankTrucks WHERE Code = 10"), "6000");
    EXPECT_EQ(Text("SELECT Section2OrificeDiameter FROM TankTrucks WHERE Code = 10"), "500");
    // Saving also flags the truck's row as changed locally.
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM TankTrucks WHERE Code = 10"), "1");
}

TEST_F(TruckWindows, ThePointsWindowAddsAPointAndRefusesADuplicate)
{
    depot::TLoadingPointsDirectory points(1);
    TfrmPsdDirLoadingPoints form(points);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Точки погрузки/разгрузки"));
    ASSERT_EQ(form.Clients()->rowCount(), 1);
    // The search ignores case, Cyrillic letters included: the small letters find the client whose
    // name starts with a capital.
    form.Search()->setText(QString::fromUtf8("неф"));
    EXPECT_EQ(form.Clients()->currentRow(), 0);
    // The new point goes to the client the search has made current, so a client has to be selected
    // first.
    form.InsertRow();
    ASSERT_EQ(form.Points()->rowCount(), 1);
    form.Points()->item(0, 1)->setText(QString::fromUtf8("Склад"));
    ASSERT_TRUE(form.PostRow());
    // The ID appears in the row once it has been posted.
    EXPECT_EQ(form.Points()->item(0, 0)->text(), "1000001");
    form.InsertRow();
    // The same name in capitals counts as a duplicate.
    form.Points()->item(1, 1)->setText(QString::fromUtf8("СКЛАД"));
    EXPECT_FALSE(form.PostRow());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], core::CloseSentence(depot::TLoadingPointsDirectory::kDuplicate));
    // The refused row stays in the grid for correction until it is cancelled, which brings the
    // count from 2 back to 1.
    form.CancelRow();
    EXPECT_EQ(form.Points()->rowCount(), 1);
}

}  // namespace
}  // namespace station::ui
