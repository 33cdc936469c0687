// The reports' parameter windows offscreen: each shows its logic's state
// and hands clicks to it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/stock/tests/stock_fixture.h"
#include "warehouse/stock/ui/report_param_forms.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Puts each parameter window over hand-made callbacks or a scratch registry, works its widgets,
// and reads the result back from the logic, the captured values or the registry. The period,
// best-wares and workstation windows work on a logic object built before them, so that object has
// to outlive its form. The remainders window takes the registry key and a print callback instead.
const TDateTime kDay(46000.0);
// Q(1.5) is 09:00 on kDay, and Q(5) is 06:00 on the day after.
TDateTime Q(double quarters) { return kDay + quarters / 4.0; }  // six-hour steps

class PeriodPromptFormTest : public testing::StockDbTest {};

TEST_F(PeriodPromptFormTest, ListsColoursAndADoubleClick)
{
    // Shift k runs from Q(k - 1) to Q(k), so the five touch end to end and fill Q(0) to Q(5).
    // Their ids are 101 to 105 and their orders 11 to 15.
    for (int k = 1; k <= 5; ++k)
        Sql().ExecSQL("INSERT INTO relays (code, relay_id, relay_order, start_dt, end_dt) VALUES (?, ?, ?, ?, ?)",
                      {Variant(k), Variant(100 + k), Variant(10 + k), Variant(Q(k - 1)), Variant(Q(k))});
    TPeriodSource source;
    source.Db = &Sql();
    // The open shift comes from this callback and not from the table. It starts where shift 5
    // ends, and Now at Q(5.5) falls inside it.
    source.OpenRelay = [] { return std::optional<TOpenRelay>(TOpenRelay{106, Q(5), 16}); };
    source.Now = [] { return Q(5.5); };
    // Both bounds fall inside a shift: Q(1.5) cuts shift 2, which runs Q(1) to Q(2), and Q(3.5)
    // cuts shift 4.
    TRelayPeriodPromptLogic logic(source, TPeriodMode::Shifts, Q(1.5), Q(3.5));
    logic.Show();
    TfrmRelayPeriodPromt form(logic);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Выбор периода по сменам"));
    EXPECT_EQ(form.lblTitle->text(), QString::fromUtf8("Уточните начальную и конечную смены."));
    EXPECT_EQ(form.lblPeriod->text(), QString::fromUtf8(logic.PeriodLabel().c_str()));
    // Start list: shifts 1..5 and the open one; shift 2 is cut by the start.
    ASSERT_EQ(form.grdStartRelays->rowCount(), 6);
    // The first column shows the shift's order, 10 + 2, and not its id 102.
    EXPECT_EQ(form.grdStartRelays->item(1, 0)->text(), QString("12"));
    EXPECT_EQ(form.grdStartRelays->item(1, 0)->foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(form.grdStartRelays->item(1, 0)->font().bold());
    // Shift 1 ends at Q(1), before the period starts at Q(1.5).
    EXPECT_EQ(form.grdStartRelays->item(0, 0)->background().color(), QColor(192, 192, 192)) << "outside";
    // End list: three shifts ended before the end, so the earlier marker
    // first, then shifts 1..5 and the open one.
    ASSERT_EQ(form.grdEndRelays->rowCount(), 7);
    // The marker takes row 0, which pushes shift k to row k and the open shift to row 6.
    EXPECT_EQ(form.grdEndRelays->item(0, 1)->text(), QString::fromUtf8("предыдущие смены"));
    EXPECT_EQ(form.grdEndRelays->item(6, 2)->text(), QString::fromUtf8("текущая смена"));
    // Row 1 is shift 2, so its start Q(1) replaces Q(1.5). The end stays at Q(3.5), as the label
    // check below shows.
    emit form.grdStartRelays->cellDoubleClicked(1, 1);
    EXPECT_EQ(logic.Start(), Q(1));
    EXPECT_EQ(form.lblPeriod->text(), QString::fromUtf8((DT2Str(Q(1)) + " - " + DT2Str(Q(3.5))).c_str()));
    // With the period starting at Q(1) shift 2 is whole again, so the red goes while the bold
    // stays.
    EXPECT_EQ(form.grdStartRelays->item(1, 0)->foreground().color(), QColor(0, 0, 0));
    EXPECT_TRUE(form.grdStartRelays->item(1, 0)->font().bold()) << "starts at the period start";
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // The same source serves the second mode; the checks cover its captions and not its lists.
    TRelayPeriodPromptLogic intervals(source, TPeriodMode::SellIntervals, Q(1.5), Q(3.5));
    TfrmRelayPeriodPromt other(intervals);
    EXPECT_EQ(other.windowTitle(), QString::fromUtf8("Выбор периода по интервалам продаж"));
    EXPECT_EQ(other.legend[2]->text(), QString::fromUtf8("Интервалы продаж, не попадающие в выбранный период"));
}

TEST(BestWaresStatFormTest, ControlsFollowTheLogic)
{
    std::vector<TBestWaresValues> stored;
    TBestWaresPorts ports;
    // The first three values come out in the widgets as combo index 1, count 10 and the path of
    // group 5.
    ports.Load = [] { return TBestWaresValues{1, 10, 5, true}; };
    ports.Store = [&stored](const TBestWaresValues& v) { stored.push_back(v); };
    ports.GroupPath = [](std::int32_t g) { return g == 5 ? std::string("Все\\Напитки") : std::string(); };
    // Stands for a cancelled selector: -1 must leave the current group as it was.
    ports.SelectGroup = [](std::int32_t) { return -1; };
    ports.PeriodText = [] { return std::string("за 2026 год"); };
    TBestWaresStatLogic logic(ports, {"по количеству", "по сумме"});
    TBestWaresStatForm form(logic);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Лучшие товары"));
    EXPECT_EQ(form.WareOptionComboBox->count(), 2);
    EXPECT_EQ(form.WareOptionComboBox->currentIndex(), 1);
    EXPECT_EQ(form.seCount->value(), 10);
    EXPECT_EQ(form.seCount->singleStep(), 5);
    EXPECT_EQ(form.lblCount->text(), QString::fromUtf8("товаров"));
    EXPECT_EQ(form.lblGroup->text(), QString::fromUtf8("Все\\Напитки"));
    EXPECT_EQ(form.btnPeriod->text(), QString::fromUtf8("за 2026 год"));
    EXPECT_FALSE(form.cbIncludeSubGroups->isHidden());
    // The noun follows Russian plural rules, so 10 takes one form and 22, ending in 2, takes
    // another.
    form.seCount->setValue(22);
    EXPECT_EQ(logic.Count(), 22);
    EXPECT_EQ(form.lblCount->text(), QString::fromUtf8("товара"));
    // Dropping the group also hides the subgroup box, which was visible while group 5 was chosen.
    form.btnReset->click();
    EXPECT_EQ(form.lblGroup->text(), QString::fromUtf8("по всей базе товаров"));
    EXPECT_TRUE(form.cbIncludeSubGroups->isHidden());
    form.btnSelectGroup->click();
    EXPECT_EQ(logic.Group(), 0) << "the selector was opened on all wares and cancelled";
    form.cbUseOriginalCost->setChecked(true);
    EXPECT_TRUE(logic.Answer().UseOriginalCost);
    logic.Hide();
    // One store is expected for the whole run, and it carries the 22 from the spin box, not the
    // loaded 10.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].WareCount, 22);
}

class ReportParamFormsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders must be redirected before the key is opened, or the key would open wherever
        // the registry pointed until then.
        const std::string dir = os::testing::FreshTestFolder("report_param_forms");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        ASSERT_TRUE(key.OpenKey(kReportsRegistryKey, true));
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }
    // One open key is shared by the test and the windows, so the test can seed values and read
    // back what a window wrote.
    os::TRegistry key;
};

TEST_F(ReportParamFormsRegistryTest, WorkstationGridAndItsDoubleClick)
{
    // Written before the logic is built, so that the grid can start on workstation 3.
    key.WriteInteger(kLastWSIDValue, 3);
    TSelectWSLogic logic("ПК", {{Variant(3), Variant("КАССА"), Variant(0)}}, &key);
    TSelectWSFrm form(logic);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Параметры отчета"));
    EXPECT_EQ(form.lblPrompt->text(),
              QString::fromUtf8("Выберете рабочее место,  для которого будет сформирован отчет"));
    // One workstation is passed in but two rows appear, because the main workstation, code 0, is
    // put ahead of it. Workstation 3 therefore stands in row 1.
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.grid->item(0, 2)->text(), QString::fromUtf8("Основное рабочее место"));
    EXPECT_EQ(form.grid->item(1, 2)->text(), QString::fromUtf8("АЗС"));
    EXPECT_EQ(form.grid->currentRow(), 1) << "placed on the last choice";
    // Emitting the signal by hand does not move the current cell as a real double click would, so
    // the row is selected first.
    form.grid->setCurrentCell(0, 0);
    emit form.grid->cellDoubleClicked(0, 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(logic.Accept(), 0);
    // Accepting replaced the stored 3 with the new choice.
    EXPECT_EQ(key.ReadInteger(kLastWSIDValue), 0);
}

TEST_F(ReportParamFormsRegistryTest, RemaindersSettingsStartFromTheLastPrint)
{
    std::vector<TRemReportSettings> printed;
    {
        TRemReportForm form(&key, [&printed](const TRemReportSettings& s) { printed.push_back(s); });
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Печать отчёта"));
        EXPECT_TRUE(form.rgSort[0]->isChecked());
        EXPECT_FALSE(form.cbShowZeroRems->isChecked());
        form.btnClose->click();
        EXPECT_TRUE(printed.empty()) << "closing runs nothing";
        // Closing also leaves the registry untouched; the sort value is not there until a print.
        EXPECT_FALSE(key.ValueExists(kRemsSortValue));
        form.rgSort[2]->setChecked(true);
        form.cbShowGroupQty->setChecked(true);
        form.btnPrint->click();
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].SortItemIndex, 2);
        EXPECT_FALSE(printed[0].ShowZeroRems);
        EXPECT_TRUE(printed[0].ShowGroupQty);
    }
    // The first form is gone by now, so its settings can reach this one only through the key. No
    // callback is needed, since nothing is printed here.
    TRemReportForm again(&key, nullptr);
    EXPECT_TRUE(again.rgSort[2]->isChecked());
    EXPECT_FALSE(again.cbShowZeroRems->isChecked());
    EXPECT_TRUE(again.cbShowGroupQty->isChecked());
}

}  // namespace
}  // namespace warehouse::stock
