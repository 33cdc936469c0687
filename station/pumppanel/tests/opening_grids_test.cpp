// The opening window's grids on a demo station: every column names a field
// its table has or looks its text up, and the lookups give the operators',
// pumps' and tanks' names where the tables hold only their numbers.
#include <gtest/gtest.h>

#include "station/data/station_data.h"
#include "station/pumppanel/shift_opening.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using namespace pumppanel;

// Each grid's columns are read on the first record of its table, by the text lookup if the column
// has one and by the named field otherwise. Titles and cells are then compared with the expected
// lists.
TEST(OpeningGrids, ColumnsShowNamesInPlaceOfNumbers)
{
    pumppanel::testing::DemoRun run;
    run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
    station::TData& data = *run.data;
    TNewRelayLogic logic(data, {true});
    // The entries hold references to the tables of the run's station data, so they are usable only
    // while the run is up.
    struct {
        const char* name;
        db::TDataSet& table;
        std::vector<TGridColumn> columns;
        std::vector<std::string> titles;
        std::vector<std::string> firstRow;
    } grids[] = {
        {"crews", Opened(data.tblRelComp), logic.CrewColumns(),
         {"Смена", "Первый оператор", "Второй оператор", "Третий оператор"},
         {"Смена 1", "Иванов Иван Петрович", "Петрова Мария Сергеевна", ""}},
        {"pump counters", Opened(data.tblPumpStat), logic.PumpColumns(), {"ТРК", "НП", "Счетчик, л"},
         {"1", "АИ-92", "1000"}},
        {"starting tank figures", Opened(data.tblTankStat), logic.TankColumns(),
         {"№ Рез.", "НП", "Класс", "Уровень, мм", "Остаток, л", "Темпера- тура", "Плотность, кг/л", "Вода, мм"},
         {"1", "АИ-92"}},
    };
    for (auto& g : grids) {
        SCOPED_TRACE(g.name);
        // The lookups and fields read the table's current record, so the cursor must stand on the
        // first one before any cell is taken.
        g.table.First();
        std::vector<std::string> titles, row;
        for (const TGridColumn& c : g.columns) {
            titles.push_back(c.title);
            if (c.text) {
                row.push_back(c.text(g.table));
            } else {
                const db::TField* f = g.table.FindField(c.field);
                // A missing field is reported without leaving the test: the cell stays empty, the
                // other columns are still read and run.Stop() is still reached.
                EXPECT_NE(f, nullptr) << c.field << " is a field of the table";
                row.push_back(f ? f->DisplayText() : "");
            }
        }
        EXPECT_EQ(titles, g.titles);
        // The row is padded to at least the expected length so that the range below stays inside
        // it. Only the leading cells are compared: the tank grid has eight titles but expects two
        // cells.
        row.resize(std::max(row.size(), g.firstRow.size()));
        EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + g.firstRow.size()), g.firstRow);
    }
    run.Stop();
}

}  // namespace
