// An operator window's grids printed as one document under the shift
// heading (the chaining itself is tested with the report layer).
#include "station/reports/ui/grid_printing.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/report/tests/recording_output.h"
#include "platform/db/sqlite_desk_connection.h"

namespace {

// Builds an in-memory database with two small tables for the shift heading and a window with three
// table views, prints the window through a recording output and compares the page lines. The grids
// are collected on their own first, so a wrong collection is told apart from a wrong print. The
// recorder must exist before the print call, because the checks read what it caught.
TEST(GridPrinting, AFormsGridsUnderTheShiftHeading)
{
    db::TSqliteDeskConnection db{":memory:"};
    db.Exec("CREATE TABLE afscfg (OrganizationName CHAR(32), Name CHAR(32))");
    db.Exec("INSERT INTO afscfg VALUES ('ООО Ромашка', 'АЗС 5')");
    db.Exec("CREATE TABLE Relay (WSID SMALLINT, RelayOrder INTEGER, StartTime TIMESTAMP)");
    db.Exec("INSERT INTO Relay VALUES (0, 14, '2026-12-17 08:00:00.000')");

    QWidget form;
    form.setWindowTitle("Статистика смены");
    auto* layout = new QVBoxLayout(&form);
    // A view keeps a pointer to its model and does not own it, so the models have to live until
    // the printing is over.
    QStandardItemModel tanks(1, 1), pumps(2, 1), empty(0, 0);
    tanks.setHorizontalHeaderLabels({"Резервуар"});
    tanks.setItem(0, 0, new QStandardItem("1"));
    pumps.setHorizontalHeaderLabels({"ТРК"});
    pumps.setItem(0, 0, new QStandardItem("п1"));
    pumps.setItem(1, 0, new QStandardItem("п2"));
    auto* first = new QTableView(&form);
    first->setModel(&tanks);
    auto* second = new QTableView(&form);
    second->setModel(&pumps);
    second->setProperty(station::ui::kGridPrintTitleProperty, "Колонки");
    auto* unset = new QTableView(&form);  // no model: not a grid to print
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(unset);

    const auto grids = station::ui::FormGrids(&form);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[1].title, "Колонки") << "the grid's own print title";

    report::testing::TRecordingOutputScope out;
    ASSERT_TRUE(station::ui::PrintFormGrids(&form, db, 0));
    ASSERT_EQ(out.output->shown.size(), 1u);
    const std::vector<std::string>& page = out.output->shown[0].pages.at(0);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), "ООО Ромашка, АЗС 5. Смена №14 от 17.12.2026. Статистика смены");
    // Turns a text into its line index; a missing text gives page.size(), so a lost title line
    // fails the second comparison.
    const auto at = [&page](const char* t) { return std::find(page.begin(), page.end(), t) - page.begin(); };
    EXPECT_LT(at("1"), at("Колонки")) << "the second grid continues on the same page";
    EXPECT_LT(at("Колонки"), at("п2"));

    // The same recorder is still active, so an unwanted page would raise its count to 2.
    QWidget bare;
    EXPECT_FALSE(station::ui::PrintFormGrids(&bare, db, 0)) << "a window without grids prints nothing";
    EXPECT_EQ(out.output->shown.size(), 1u);
}

}  // namespace
