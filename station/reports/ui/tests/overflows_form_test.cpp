// The overflows window offscreen over the demo workstation: the total of
// the pumps' overflow costs on show, and its report button previewing the
// overflows report under the station's and the shift's title.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/base/money/utils_money.h"
#include "data/report/tests/recording_output.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "station/reports/rud_reports.h"
#include "station/reports/ui/overflows_form.h"
#include "station/ui/tests/demo_workstation_fixture.h"

namespace {

// Runs the overflows window over the fixture's demo station with a changed station name. The test
// writes overflow figures straight into two live pumps, reads the total from the label, then
// clicks the report button and inspects the recorded output. The figures must be set before the
// form is built, and the recorder before the click.
class OverflowsFormTest : public station::ui::testing::DemoWorkstationFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& db) override { db.Exec("UPDATE afscfg SET Name = 'АЗС №7'"); }
};

TEST_F(OverflowsFormTest, ShowsTheTotalAndPreviewsTheReport)
{
    std::vector<pumps::TPump*> pumps = data->Forecourt().pumps.Items();
    ASSERT_GE(pumps.size(), 2u);
    // The total adds costs and not amounts: 75 + 12.5 = 87.5, without the 1.5. The other pumps
    // must carry no overflow cost.
    pumps[0]->OverflowAmount = 1.5;
    pumps[0]->OverflowCost = rtl::Currency::FromDouble(75);
    pumps[1]->OverflowCost = rtl::Currency::FromDouble(12.5);
    station::reports::TRudReports reports({});
    station::ui::TOverflowsForm form(*data, reports);
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Переливы");
    EXPECT_EQ(form.TotalLabel()->text().toStdString(),
              core::utils::CurrStr(rtl::Currency::FromDouble(87.5), true));
    report::testing::TRecordingOutputScope output;
    // The button is found by its caption; if none matches, nothing is recorded and the next check
    // stops the test.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "Отчет")
            b->click();
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& shown = output.output->shown[0];
    EXPECT_EQ(shown.how, "preview");
    // A prefix test: the dates after it are left uncompared.
    EXPECT_EQ(shown.title.rfind("АЗС №7 - Отчет по переливам за период с ", 0), 0u) << shown.title;
    bool total = false;
    for (const std::string& t : shown.pages.at(0))
        total = total || t.find("Общая стоимость перелива:") != std::string::npos;
    EXPECT_TRUE(total);
    form.hide();
}

}  // namespace
