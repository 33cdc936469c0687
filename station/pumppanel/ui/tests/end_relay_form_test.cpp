// The shift closing window offscreen over a demo station: the intermediate
// mode's buttons, and a refused tank figure focusing its cell.
#include <gtest/gtest.h>

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/cash_state.h"

#include "devices/pumps/pump_poller.h"
#include "station/pumppanel/ui/end_relay_form.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

// Checks the window's wording and column layout first, then types one figure per case into the
// second tank's row and presses the check button. A refused figure must give exactly one message
// and put the cursor on its own cell.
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
        // isHidden tells whether the button itself was hidden; isVisible would be false for every
        // child here, because the form has not been shown yet.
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
        // Shown for the measurements below: the scroll bar's visibility means something only once
        // the window is on screen and laid out.
        form.show();
        const QFontMetrics metrics = grid.horizontalHeader()->fontMetrics();
        // Compares each width with the heading's text in the header's own font, so the check holds
        // for whatever font the platform supplies.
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
            // Each case starts from a prepared form. The second case expects its own message, so
            // the "0,7x" typed by the first must be gone from the row by then.
            form.Prepare();
            boxes.shown.clear();
            const int column = station::ui::TEndRelayForm::ColumnOf(r.field);
            ASSERT_GE(column, 0);
            // The cursor starts in row 0 while the figure goes into row 1, so the position checked
            // at the end can only come from the refusal.
            form.TankGrid()->setCurrentCell(0, 0);
            form.TankGrid()->item(1, column)->setText(QString::fromUtf8(r.typed));
            form.CheckButton()->click();
            // An empty error marks a figure that must pass this check without a message; there is
            // then no cursor position to verify.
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

// The closing window shows the pump counters of the shift and its cash in
// " Движение денег "; without cash payments the group is hidden.
TEST(EndRelayForm, ShowsThePumpCountersAndTheShiftsCash)
{
    station::ui::testing::DemoStation demo("end_relay_form_money");
    // Both updates come before Open and LoadRelayState, so the station reads these figures as it
    // loads.
    demo.db->Exec("UPDATE \"pumpstat\" SET \"InitialCounter\" = 100.5, \"FinalCounter\" = 150.25 WHERE \"PumpNo\" = 1");
    demo.db->Exec("UPDATE \"Relay\" SET \"InitialCashRemainder\" = 1000, \"RelayOrder\" = 417 WHERE \"WSID\" = 0");
    station::TData& data = demo.Open();
    data.LoadRelayState();
    station::TCashState& cash = data.OwnCash();
    // Taken before the movements are booked, and from the loaded state instead of a literal, so
    // the expected sums follow whatever the station started with.
    const rtl::Currency start = cash.startRemainder;
    cash.AddIncome(rtl::Currency::FromInt(500));
    cash.AddOtherIncome(rtl::Currency::FromInt(200));
    cash.AddInternalCollection(rtl::Currency::FromInt(100));
    cash.AddToBank(rtl::Currency::FromInt(50));
    station::ui::testing::RecordedBoxes boxes;
    // The same station and cash movements serve both passes; only the option changes, and each
    // pass builds its own logic and form.
    for (const bool cashAllowed : {true, false}) {
        SCOPED_TRACE(cashAllowed ? "cash payments allowed" : "no cash payments");
        // The option bit is inverted: set means that cash payments are off. It is put in place
        // before the logic and the form are built.
        core::SetProgOpt(0x00080000, !cashAllowed);
        pumppanel::TEndRelayLogic logic(data);
        station::ui::TEndRelayForm form(logic);
        form.Prepare();
        form.show();
        // The shift's order number heads the window.
        ASSERT_NE(form.RelayOrderValue(), nullptr);
        EXPECT_EQ(form.RelayOrderValue()->text().toStdString(), "417");
        EXPECT_TRUE(form.RelayOrderValue()->isVisible());
        // The caption is searched for by its text among all child labels. It must also be visible,
        // which needs the show() above.
        const QList<QLabel*> labels = form.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [](const QLabel* l) { return l->text() == QString("№ смены:") && l->isVisible(); }));

        QTableWidget& pumps = *form.PumpGrid();
        std::vector<std::string> titles;
        for (int c = 0; c < pumps.columnCount(); ++c)
            titles.push_back(pumps.horizontalHeaderItem(c)->text().toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{"ТРК", "НП", "Нач. счетчик", "Cчетчик", "Расход"}));
        // The expected count comes from the table itself, so the test does not depend on how many
        // pumps the demo station has.
        const db::TDeskRows stat = demo.db->Query("SELECT COUNT(*) FROM \"pumpstat\"");
        EXPECT_EQ(pumps.rowCount(), rtl::VarToInt(stat.Rows[0][0])) << "a row per pump";
        ASSERT_GT(pumps.rowCount(), 0);
        pumps::TPump* first = data.Forecourt().pumps.Find(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(pumps.item(0, 0)->text().toInt(), first->FpID());
        EXPECT_EQ(pumps.item(0, 1)->text().toStdString(), first->GetProductName());
        EXPECT_EQ(pumps.item(0, 2)->text().toStdString(), "100.50");
        EXPECT_EQ(pumps.item(0, 3)->text().toStdString(), "150.25");
        // The counters differ by 150.25 - 100.50 = 49.75, yet 0.00 is expected, so this column is
        // not simply their difference.
        EXPECT_EQ(pumps.item(0, 4)->text().toStdString(), "0.00") << "nothing sold yet";
        for (int c = 0; c < pumps.columnCount(); ++c)
            EXPECT_FALSE(pumps.item(0, c)->flags() & Qt::ItemIsEditable) << titles[static_cast<std::size_t>(c)];

        ASSERT_NE(form.MoneyGroup(), nullptr);
        EXPECT_EQ(form.MoneyGroup()->title().toStdString(), " Движение денег ");
        // A child counts as visible only when its window is shown too, so the true case depends on
        // the earlier show().
        EXPECT_EQ(form.MoneyGroup()->isVisible(), cashAllowed);
        // The last figure is the starting cash plus 500 + 200 - 100 - 50 = 550: both incomes add
        // to it, the collection and the bank transfer take from it.
        const struct {
            const char* field;
            rtl::Currency value;
        } figures[] = {
            {"InitialCashRemainder", start},
            {"CashIncoming", rtl::Currency::FromInt(500)},
            {"OtherIncoming", rtl::Currency::FromInt(200)},
            {"InternalCollection", rtl::Currency::FromInt(100)},
            {"CashToBank", rtl::Currency::FromInt(50)},
            {"FinalCashRemainder", start + rtl::Currency::FromInt(550)},
        };
        // Runs in both passes, so the labels must carry their figures even when the group around
        // them is hidden.
        for (const auto& f : figures) {
            QLabel* label = form.MoneyValue(f.field);
            ASSERT_NE(label, nullptr) << f.field;
            // The expected text is made by CurrStr, so the test checks the amounts and does not
            // fix a currency format of its own.
            EXPECT_EQ(label->text().toStdString(), core::utils::CurrStr(f.value, true)) << f.field;
        }
        form.hide();
    }
    // The option is program-wide state and the last pass leaves it set, so it is cleared here for
    // whatever runs next in the process.
    core::SetProgOpt(0x00080000, false);
}

}  // namespace
