// The rail supply window offscreen: a refused save keeps the window and
// says why, a filled one stores the supply and hands its ID to the act,
// and closing unsaved asks first. The dialogs close their sentences.
#include <gtest/gtest.h>

#include "platform/ui/level_header.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <map>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/tank_records.h"
#include "station/depot/tests/depot_fixture.h"
#include "station/depot/ui/rail_supply_form.h"

namespace {

// Answers the program's message boxes without showing them and keeps their texts in order, so a
// test can compare what the user would have been told.
class SupplyBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        // The answer 1 lets an unsaved window close and 2 keeps it open, as the closing test
        // shows. The default is 2.
        return yes ? 1 : 2;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    bool yes = false;
};

// One existing tank, number 1, with product 1 and 100000 of free volume, so the 40133 delivered
// below fits. Nothing is stored here; the calls are just totalled and counted for the test to
// check.
class Tanks : public depot::ISupplyTanks {
public:
    bool Exists(std::int32_t no) override { return no == 1; }
    std::int32_t ProductCode(std::int32_t) override { return 1; }
    std::string ProductName(std::int32_t) override { return "АИ-95"; }
    double FreeVolume(std::int32_t) override { return 100000; }
    double Incomings(std::int32_t) override { return 0; }
    double DocIncomings(std::int32_t) override { return 0; }
    // Sums the last argument, the volume; the tank number and the figure before it are ignored.
    void AddIncoming(std::int32_t, double, double volume) override { added += volume; }
    void LogIncoming(std::int32_t, data::TEndProductInputOrOutputRec&) override { ++records; }
    double added = 0;
    int records = 0;
};

// Prepares an open shift with operator 5, the own firm 100 and the supplier 300, each firm with a
// single railway station. One station per firm is what lets the window fill in both points by
// itself.
class RailSupplyForm : public depot::testing::DepotTest {
protected:
    SupplyBoxes boxes;
    Tanks tanks;
    void SetUp() override
    {
        DepotTest::SetUp();
        // The service is registered as a plain pointer to a member of this fixture, so TearDown
        // must withdraw it before the fixture is destroyed.
        core::SetDialogService(&boxes);
        Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID, NextInputOrder) VALUES (1, 0, 5, 0)");
        Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Иванов')");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsOurFirm) VALUES (100, 'Нефтебаза', TRUE)");
        Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (300, 'Поставщик')");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000001, 100, 'Прибытие', 1)");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000002, 300, 'Отправление', 1)");
        Exec("INSERT INTO tankstat (TankNo, Incoming, DocIncoming) VALUES (1, 0, 0)");
    }
    void TearDown() override
    {
        core::SetDialogService(nullptr);
        DepotTest::TearDown();
    }
    // Chooses an entry by its stored code, not its text. The asserts leave just this helper when
    // they fail; the calling test goes on.
    static void Pick(QComboBox* box, int code)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findData(code);
        ASSERT_GE(i, 0) << code;
        box->setCurrentIndex(i);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand to run the window's reaction.
        emit box->activated(i);
    }
    static void Cell(QTableWidget* t, int row, int col, const char* text)
    {
        // Replaces the whole item. The table owns the new one and deletes the old, so a pointer to
        // a cell's former item must not be kept across this call.
        t->setItem(row, col, new QTableWidgetItem(QString::fromUtf8(text)));
    }
};

TEST_F(RailSupplyForm, RefusesThenStoresTheSupplyAndPrintsItsAct)
{
    using namespace station::ui;
    depot::TRailSupply supply(*connection, tanks, nullptr, 1);
    // The supply is put into its new state before the window is built over it.
    supply.NewSupply(rtl::Now());
    std::int32_t printed = 0;
    TFuelSupplyForm form(supply, [&](std::int32_t id) { printed = id; });
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Прием топлива по ЖД"));
    // The unloading point is already chosen on opening: station 1000001, the one belonging to the
    // own firm.
    EXPECT_EQ(form.Combo("UnloadingPointID")->currentData().toInt(), 1000001);

    // Nothing chosen: the first header check.
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Не выбран поставщик."}));

    Pick(form.Combo("ProviderClientCode"), 300);
    EXPECT_EQ(form.Combo("LoadingPointID")->currentData().toInt(), 1000002) << "the supplier's only station";
    Pick(form.Combo("ProductCode"), 1);
    // The box log is cleared before each further save, so that the comparison sees just the
    // messages of that attempt.
    boxes.shown.clear();
    EXPECT_FALSE(form.Save());
    // With the header filled, the checks move on to the tank cars, and none has been entered yet.
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Не введены данные по поступившим цистернам."}));

    form.findChild<QPushButton*>("AddCar")->click();
    QTableWidget* cars = form.Cars();
    // The tank car's columns under the window's groups.
    {
        // A bar in a column's title separates the group from the column's own name, which gives
        // the header its two levels. The car number has no bar and stands outside the groups.
        auto title = [cars](int c) { return cars->model()->headerData(c, Qt::Horizontal).toString().toStdString(); };
        ASSERT_EQ(cars->columnCount(), rcColumnCount);
        EXPECT_EQ(title(rcSourceInfoCode), "№ вагона, цистерны");
        EXPECT_EQ(title(rcDocNumber), "Данные по цистернам|№ накладной");
        EXPECT_EQ(title(rcDocTcTypeID), "Показатели по документам|Тип");
        EXPECT_EQ(title(rcDocDensity), "Показатели по документам|Плотность");
        EXPECT_EQ(title(rcTcTypeID), "Фактически оказалось|Тип");
        EXPECT_EQ(title(rcFactQty), "Фактически оказалось|Масса");
        EXPECT_EQ(title(rcExcess), "Результат|Излишки");
        auto* header = dynamic_cast<::ui::TLevelHeaderView*>(cars->horizontalHeader());
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->TitleLevels(), 2);
    }
    Cell(cars, 0, rcSourceInfoCode, "51");
    Cell(cars, 0, rcDocNumber, "Н-1");
    Cell(cars, 0, rcDocTcTypeID, "14");
    // The document density is typed with a comma and the actual one below with a point; both forms
    // are read as 0.75.
    Cell(cars, 0, rcDocDensity, "0,75");
    Cell(cars, 0, rcDocQty, "30000");
    Cell(cars, 0, rcTcTypeID, "14");
    Cell(cars, 0, rcDensity, "0.75");
    Cell(cars, 0, rcTemperature, "10");
    // The mass by documents is 30000 and the actual one 30100, so the excess column has to show
    // 100.
    Cell(cars, 0, rcFactQty, "30100");
    // The seals, dates and the commission are stored for the act.
    Cell(cars, 0, rcFirstLead, "П-11");
    Cell(cars, 0, rcSecondLead, "П-12");
    Cell(cars, 0, rcSendDate, "15.12.2026");
    Cell(cars, 0, rcQualityPassportNumber, "КП-3");
    // The second staff member is chosen and the first left blank, to see below that one is stored
    // as 5 and the other as empty.
    Pick(form.Combo("OwnStaffID2"), 5);
    form.TextField("CustomerRepresentative")->setText(QString::fromUtf8("Сидоров"));
    form.TextField("CustRepLicenseNum")->setText("77");
    form.DateField("CustRepLicenseDate")->setDate(QDate(2026, 1, 20));
    form.TextField("PubRepCommiteeDocNum")->setText("Д-5");
    EXPECT_EQ(cars->item(0, rcExcess)->text(), "100");
    EXPECT_EQ(cars->item(0, rcDisplayQty)->text(), "30100");

    form.findChild<QPushButton*>("AddTank")->click();
    // In the distribution table column 0 is the tank, 1 the volume and 2 the mass. Tank and mass
    // are typed, and the volume is worked out from them.
    Cell(form.Distribution(), 0, 0, "1");
    Cell(form.Distribution(), 0, 2, "30000");
    boxes.shown.clear();
    // The distributed masses must add up to the actual mass of the cars; here 100 is left over, so
    // the save is refused.
    EXPECT_FALSE(form.Save()) << "30000 of 30100 distributed";
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Топливо неправильно распределено по резервуарам."}));
    // A refused save leaves no row behind, not even the supply's header.
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies"), "0");

    // The volume was filled from 30000 kg; a new mass recomputes it.
    EXPECT_EQ(form.Distribution()->item(0, 1)->text(), "40000");
    Cell(form.Distribution(), 0, 2, "30100");
    boxes.shown.clear();
    EXPECT_TRUE(form.Save());
    // The first message is read only if the check fails, that is when the list has one, so front
    // is not called on an empty list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    // 30100 divided by 0.75 is 40133.33, shown as the whole number 40133.
    EXPECT_EQ(form.Distribution()->item(0, 1)->text(), "40133") << "the volume from the mass";
    // The document temperature was never typed; the save goes through and the cell says that it is
    // not given.
    EXPECT_EQ(cars->item(0, rcDocTemperature)->text(), QString::fromUtf8("<не указано>"));
    // The callback receives the ID under which the supply was stored, the same one the input row
    // refers to in the next check.
    EXPECT_EQ(printed, 1000000);
    EXPECT_EQ(Text("SELECT count(*) FROM input WHERE FuelSupplyID = 1000000"), "1");
    // The tank receives the rounded volume, exactly 40133 without the fraction.
    EXPECT_EQ(tanks.added, 40133);
    EXPECT_EQ(tanks.records, 1);
    // The queries need no condition because this test stores one supply with one car.
    EXPECT_EQ(Text("SELECT FirstLead FROM FuelSupplyDetails"), "П-11");
    EXPECT_EQ(Text("SELECT SecondLead FROM FuelSupplyDetails"), "П-12");
    EXPECT_EQ(Text("SELECT QualityPassportNumber FROM FuelSupplyDetails"), "КП-3");
    // The date was typed as day, month, year and is stored as a real date, read back here in the
    // order year, month, day.
    EXPECT_EQ(Text("SELECT strftime('%Y-%m-%d', SendDate) FROM FuelSupplyDetails"), "2026-12-15");
    EXPECT_EQ(Text("SELECT OwnStaffID2 FROM FuelSupplies"), "5");
    EXPECT_EQ(Text("SELECT OwnStaffID1 FROM FuelSupplies"), "");
    EXPECT_EQ(Text("SELECT CustomerRepresentative FROM FuelSupplies"), "Сидоров");
    EXPECT_EQ(Text("SELECT CustRepLicenseNum FROM FuelSupplies"), "77");
    EXPECT_EQ(Text("SELECT strftime('%Y-%m-%d', CustRepLicenseDate) FROM FuelSupplies"), "2026-01-20");
    EXPECT_EQ(Text("SELECT PubRepCommiteeDocNum FROM FuelSupplies"), "Д-5");
    EXPECT_EQ(Text("SELECT PublicRepLicenseDate FROM FuelSupplies"), "") << "left blank";
}

TEST_F(RailSupplyForm, AWrongDateOfATankCarIsSaidAndNothingStored)
{
    using namespace station::ui;
    depot::TRailSupply supply(*connection, tanks, nullptr, 1);
    supply.NewSupply(rtl::Now());
    // The act callback is left empty, as no save succeeds in this test.
    TFuelSupplyForm form(supply, {});
    Pick(form.Combo("ProviderClientCode"), 300);
    Pick(form.Combo("ProductCode"), 1);
    form.findChild<QPushButton*>("AddCar")->click();
    Cell(form.Cars(), 0, rcSourceInfoCode, "51");
    // Neither day 32 nor month 13 exists. The text is accepted into the cell and refused on
    // saving, with the wrong text quoted in the message.
    Cell(form.Cars(), 0, rcSendDate, "32.13.2026");
    boxes.shown.clear();
    EXPECT_FALSE(form.Save());
    // The other cells of the car are blank too, yet the date is the one thing reported.
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неверная дата \"32.13.2026\"."}));
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies"), "0");
}

TEST_F(RailSupplyForm, ClosingUnsavedAsksFirst)
{
    depot::TRailSupply supply(*connection, tanks, nullptr, 1);
    supply.NewSupply(rtl::Now());
    station::ui::TFuelSupplyForm form(supply, {});
    form.show();
    // The first click on Cancel is answered with no and must leave the window open; the second is
    // answered with yes. Nothing was typed, so an untouched new supply also counts as unsaved.
    boxes.yes = false;
    form.findChild<QPushButton*>("Cancel")->click();
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Данные не сохранены. Закрыть окно без сохранения данных?"}));
    EXPECT_TRUE(form.isVisible()) << "answered no";
    boxes.yes = true;
    form.findChild<QPushButton*>("Cancel")->click();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
