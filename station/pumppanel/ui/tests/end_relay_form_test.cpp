// The shift closing window offscreen over a demo station: the intermediate
// mode's buttons, and a refused tank figure focusing its cell.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <QPushButton>
#include <QTableWidget>

#include "devices/pumps/pump_poller.h"
#include "station/pumppanel/ui/end_relay_form.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

TEST(EndRelayForm, IntermediateReportFocusesARefusedFigure)
{
    station::ui::testing::DemoStation demo("end_relay_form");
    {
        station::TData& data = demo.Open();
        data.LoadRelayState();
        station::ui::testing::RecordedBoxes boxes;
        pumppanel::TEndRelayLogic logic(data);
        station::ui::TEndRelayForm form(logic);
        form.Prepare();
        EXPECT_EQ(form.windowTitle().toStdString(), "Промежуточный сменный отчет");
        EXPECT_TRUE(form.SaveButton()->isHidden());
        EXPECT_EQ(form.CancelButton()->text().toStdString(), "Закры&ть");
        ASSERT_EQ(form.TankGrid()->rowCount(), 3);
        // Regression: the headers were clipped ("тический остато") and the
        // product column was missing.
        QTableWidget& grid = *form.TankGrid();
        std::vector<std::string> titles;
        for (int c = 0; c < grid.columnCount(); ++c)
            titles.push_back(grid.horizontalHeaderItem(c)->text().toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{"№", "НП", "Уровень, мм", "Вода, мм", "Фактический остаток, л",
                                                    "Плотность, кг/л", "Темпе- ратура", "Ожидаемый остаток, л",
                                                    "Расхождение, л"}));
        EXPECT_EQ(grid.item(0, 1)->text().toStdString(), "АИ-92");
        EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);
        form.show();
        const QFontMetrics metrics = grid.horizontalHeader()->fontMetrics();
        for (int c = 0; c < grid.columnCount(); ++c)
            EXPECT_GE(grid.columnWidth(c), metrics.horizontalAdvance(grid.horizontalHeaderItem(c)->text()))
                << titles[static_cast<std::size_t>(c)] << " reads whole";
        EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
        form.hide();

        struct Row {
            const char* name;
            const char* field;
            const char* typed;
            const char* error;
        } rows[] = {
            {"not a number", "Density", "0,7x", "Неправильное число."},
            {"negative remainder", "FinalRemainder", "-1", "Неправильное значение фактического остатка."},
            {"temperature left to the row check", "FinalTemperature", "80", ""},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            form.Prepare();
            boxes.shown.clear();
            const int column = station::ui::TEndRelayForm::ColumnOf(r.field);
            ASSERT_GE(column, 0);
            form.TankGrid()->setCurrentCell(0, 0);
            form.TankGrid()->item(1, column)->setText(QString::fromUtf8(r.typed));
            form.CheckButton()->click();
            if (*r.error == '\0') {
                EXPECT_TRUE(boxes.shown.empty()) << "a temperature is checked when the row is posted, not here";
                continue;
            }
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0], r.error);
            EXPECT_EQ(form.TankGrid()->currentRow(), 1);
            EXPECT_EQ(form.TankGrid()->currentColumn(), column);
        }
    }
}

}  // namespace
