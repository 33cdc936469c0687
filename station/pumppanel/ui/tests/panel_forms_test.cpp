// The crew editor, the pump counters and the pylon panel offscreen over a
// demo station.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollBar>
#include <QHeaderView>

#include <QtTest/QTest>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"
#include "data/report/tests/recording_output.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "platform/rtl/variant_convert.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/tests/scripted_stella_thread.h"
#include "station/pumppanel/ui/panel_forms.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

// Answers every question with a refusal: no correction kind is chosen and going over the limit is
// not allowed.
struct NoQuestions : pumppanel::ICorrectionQuestions {
    std::optional<pumppanel::TCorrectionKind> AskKind(bool) override { return std::nullopt; }
    bool AllowOverLimit(double) override { return false; }
};

TEST(PanelForms, CrewCountersAndPylon)
{
    station::ui::testing::DemoStation demo("panel_forms");
    db::IDeskConnection& db = *demo.db;
    // Written before the station is opened. The settings describe two units, which become rows 0
    // and 1 of the pylon grid.
    db.Exec("UPDATE Devices SET StellaParams = 'u1:1;a1:1;t1:1;u2:2;a2:2;t2:2' WHERE WSID = 0");
    station::ui::testing::RecordedBoxes boxes;
    {
        station::TData& data = demo.Open();
        data.LoadRelayState();

        // Crew: the demo crew is operators 1 and 2; a third and a fourth.
        pumppanel::Opened(data.tblRelComp).First();
        pumppanel::TCrewEditor crewLogic(data);
        station::ui::TRelCompEditor crew(crewLogic);
        EXPECT_EQ(crew.Grid()->rowCount(), 2);
        // A repeated operator is taken at this point and makes the third row, so the crew is 1, 2,
        // 1. The next call is refused for its count alone, and the repetition is reported only on
        // OK.
        crew.AddOperator(1);
        crew.AddOperator(4);
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"В смене не должно быть больше трех операторов."}));
        // Each check compares the whole list of messages, so the earlier ones are cleared first.
        boxes.shown.clear();
        crew.OkButton()->click();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Повторяющиеся операторы."}));

        // Counters: no shift in progress and operator mode: view only.
        pumppanel::TCounterCorrection counterLogic(data, {false, false, false, false});
        // The rows are loaded before the form is built over them.
        counterLogic.Load();
        NoQuestions questions;
        station::ui::TCounterCorrectionForm counters(counterLogic, questions);
        EXPECT_EQ(counters.windowTitle().toStdString(), "Счетчики ТРК - Просмотр");
        // The second row is used below, and item() would return null if it did not exist.
        ASSERT_GT(counters.Grid()->rowCount(), 1);
        // Text set from code gets past the grid's edit flags, so a bad value can be entered even
        // in the view-only window. Row 1 is used so that the current cell checked below shows the
        // form went to the faulty one.
        counters.Grid()->item(1, 2)->setText("-1");
        boxes.shown.clear();
        counters.OkButton()->click();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неправильное значение счетчика."}));
        EXPECT_EQ(counters.Grid()->currentRow(), 1);
        EXPECT_EQ(counters.Grid()->currentColumn(), 2);
        {
            // Must exist before the key is pressed, so that the printout is recorded. It ends with
            // this block, and the column cases below run without it.
            report::testing::TRecordingOutputScope printed;
            counters.show();
            // A key press needs a window that is really shown, and the grid takes the focus next,
            // so the shortcut is tried from where the user would be.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&counters));
            counters.activateWindow();
            counters.Grid()->setFocus();
            QTest::keyClick(counters.Grid(), Qt::Key_P, Qt::ControlModifier);
            ASSERT_EQ(printed.output->shown.size(), 1u) << "Ctrl+P prints the counters";
            const auto& page = printed.output->shown[0].pages.at(0);
            // The page is a flat list of texts: the window's title first, then the first column's
            // heading. The size is checked before both are indexed.
            ASSERT_GE(page.size(), 2u);
            EXPECT_EQ(page[0], "Счетчики ТРК - Просмотр");
            EXPECT_EQ(page[1], "ТРК");
            // Every column and pump in view (it opened at 278 x 242 with
            // its columns cut), within a 1280 x 1024 screen.
            QCoreApplication::processEvents();
            // Read after the pending events have run, so the layout is settled. A scroll bar whose
            // maximum is 0 has nothing to scroll to, which means everything fits.
            QTableWidget& grid = *counters.Grid();
            EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << "no column cut";
            EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0) << "no pump out of view";
            // Hidden columns are skipped because their width is 0. For the others the header's
            // size hint is the width their title needs.
            for (int c = 0; c < grid.columnCount(); ++c)
                if (!grid.isColumnHidden(c)) {
                    EXPECT_GE(grid.columnWidth(c), grid.horizontalHeader()->sectionSizeHint(c)) << "column " << c;
                }
            // frameGeometry includes the window's frame, so the limit holds for the whole window
            // and not only its contents.
            EXPECT_LE(counters.frameGeometry().width(), 1280);
            EXPECT_LE(counters.frameGeometry().height(), 1024);
            counters.hide();
        }

        // Which columns show: the pumps' own counters unless they are the
        // administrator's only, the correction and its sum when editable.
        struct ColumnCase {
            const char* name;
            bool admin, adminOnlyOption;
            // The expected result for two pairs of columns: 3 and 4 go with the first flag, 5 and
            // 6 with the second.
            bool hardwareShown, correctionShown;
        };
        const ColumnCase columnCases[] = {
            {"operator, view only", false, false, true, false},
            {"operator with the counters for the administrator only", false, true, false, false},
            {"administrator with that option", true, true, true, true},
        };
        for (const ColumnCase& c : columnCases) {
            SCOPED_TRACE(c.name);
            // Set anew for each case, before the logic and the form are made. The option is
            // global, so it is switched off after the loop.
            core::SetProgOpt(0x10004000, c.adminOnlyOption);
            pumppanel::TCounterCorrection logic(data, {c.admin, false, false, false});
            logic.Load();
            station::ui::TCounterCorrectionForm form(logic, questions);
            QTableWidget& grid = *form.Grid();
            std::vector<std::string> titles;
            for (int col = 0; col < grid.columnCount(); ++col)
                titles.push_back(grid.model()->headerData(col, Qt::Horizontal).toString().toStdString());
            // The titles are the same in all the cases: a column that is not offered is hidden,
            // not removed, and the column numbers stay valid.
            EXPECT_EQ(titles, (std::vector<std::string>{"ТРК", "НП", "Счетчик компьютера", "Счетчик колонки",
                                                        "Расхождение", "Объем коррекции", "Сумма коррекции"}));
            EXPECT_EQ(!grid.isColumnHidden(3), c.hardwareShown);
            EXPECT_EQ(!grid.isColumnHidden(4), c.hardwareShown);
            EXPECT_EQ(!grid.isColumnHidden(5), c.correctionShown);
            EXPECT_EQ(!grid.isColumnHidden(6), c.correctionShown);
            if (!c.correctionShown)
                continue;
            // An entered counter shows its correction and the correction's sum.
            const pumppanel::TCounterRow& first = logic.Rows().front();
            // QString::number writes a dot, which is replaced by the comma used for entry. Ten
            // more than the raw counter must give a correction of 10.00 and a sum of ten times the
            // price: at a price of 50 that is 500.
            grid.item(0, 2)->setText(QString::number(first.rawCounter + 10, 'f', 2).replace('.', ','));
            EXPECT_EQ(grid.item(0, 5)->text().toStdString(), "10.00");
            EXPECT_EQ(grid.item(0, 6)->text().toStdString(),
                      core::utils::CurrStr(rtl::Currency::FromDouble(first.price.ToDouble() * 10), false));
            EXPECT_FALSE(grid.item(0, 6)->text().isEmpty());
            // The reset button is found by its hint among all the form's buttons, so one match is
            // enough.
            bool hinted = false;
            for (QPushButton* b : form.findChildren<QPushButton*>())
                hinted = hinted || b->toolTip() == QString::fromUtf8("Отмена изменений счетчиков");
            EXPECT_TRUE(hinted) << "the reset button's hint";
        }
        core::SetProgOpt(0x10004000, false);

        // Pylon: the display follows the thread's pending flag.
        pumppanel::testing::TScriptedStellaThread thread;
        // The panel gets a pointer to the scripted thread, which is declared first and so
        // destroyed after the panel.
        pumppanel::TStellaPanel pylonLogic(data, &thread);
        pylonLogic.Load();
        station::ui::TStellaControlPanel pylon(pylonLogic);
        EXPECT_EQ(pylon.StateLabel()->text().toStdString(), "Свободно");
        // The click alone starts the exchange and updates the window: the label changes and both
        // buttons are locked before Follow is called.
        pylon.ReadButton()->click();
        EXPECT_EQ(pylon.StateLabel()->text().toStdString(), "ИДЕТ ОБМЕН");
        EXPECT_FALSE(pylon.CloseButton()->isEnabled());
        EXPECT_FALSE(pylon.ReadButton()->isEnabled());
        // Only unit 2 answers before the exchange ends. Its row 1 therefore shows "OK", while row
        // 0, whose unit stayed silent, shows "Прервано".
        thread.Queried(2, "", 40, 70, 1);
        thread.Finish();
        // The window takes over the thread's state here, so the label and the buttons are checked
        // after this call.
        pylon.Follow();
        EXPECT_EQ(pylon.StateLabel()->text().toStdString(), "Свободно");
        EXPECT_EQ(pylon.Grid()->item(1, 5)->text().toStdString(), "OK");
        EXPECT_EQ(pylon.Grid()->item(0, 5)->text().toStdString(), "Прервано");
        EXPECT_TRUE(pylon.CloseButton()->isEnabled());
    }
}

// The pylon's section states are chosen in the grid: "Выкл"/"Вкл" for the
// extra symbol section, "Выкл"/"Вкл"/"Вкл доп" for the fuel-type section,
// only for a unit that has the section; "Записать все..." keeps the choice
// in the station's settings.
TEST(PanelForms, PylonSectionStatesAreChosenInTheGrid)
{
    station::ui::testing::DemoStation demo("panel_forms_pylon");
    db::IDeskConnection& db = *demo.db;
    // Only unit 2 has section settings, so only its row gets the two lists. The stored states 0
    // and 1 must come up as "Выкл" and "Вкл", and the choices made below turn them into 1 and 2.
    db.Exec("UPDATE Devices SET StellaParams = 'u1:1;a1:1;t1:1;u2:2;a2:2;t2:2;f2:92;ist2:1;fst2:2', "
            "StellaCtlParams1 = 'iss2:0;fss2:1', StellaCtlParams2 = '' WHERE WSID = 0");
    station::ui::testing::RecordedBoxes boxes;
    {
        station::TData& data = demo.Open();
        pumppanel::testing::TScriptedStellaThread thread;
        pumppanel::TStellaPanel logic(data, &thread);
        logic.Load();
        station::ui::TStellaControlPanel pylon(logic);
        ASSERT_EQ(pylon.Grid()->rowCount(), 2);
        EXPECT_EQ(pylon.Grid()->model()->headerData(7, Qt::Horizontal).toString().toStdString(),
                  "Индикаторы доп. секций|Тип топлива");
        // A null box is how the form reports that a unit has no such section.
        EXPECT_EQ(pylon.IconSectionBox(0), nullptr) << "the clock has no sections";
        EXPECT_EQ(pylon.FuelSectionBox(0), nullptr);
        QComboBox* icon = pylon.IconSectionBox(1);
        QComboBox* fuel = pylon.FuelSectionBox(1);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(fuel, nullptr);
        std::vector<std::string> choices;
        for (int i = 0; i < fuel->count(); ++i)
            choices.push_back(fuel->itemText(i).toStdString());
        EXPECT_EQ(choices, (std::vector<std::string>{"Выкл", "Вкл", "Вкл доп"}));
        EXPECT_EQ(icon->count(), 2);
        EXPECT_EQ(icon->currentText().toStdString(), "Выкл");
        EXPECT_EQ(fuel->currentText().toStdString(), "Вкл") << "as stored";
        fuel->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // Emitting it by hand makes the form take the choice.
        emit fuel->activated(2);
        icon->setCurrentIndex(1);
        emit icon->activated(1);
        // A refresh must not put the stored state back over a choice that has not been written
        // yet.
        pylon.Follow();
        EXPECT_EQ(fuel->currentText().toStdString(), "Вкл доп") << "kept over the next look";
        // A result that tests as false means the write was started. The settings are read back
        // only after that.
        ASSERT_FALSE(logic.WriteAll()) << "the write goes out";
        const db::TDeskRows rows = db.Query("SELECT StellaCtlParams1 FROM Devices WHERE WSID = 0");
        const std::string settings = rtl::VarToStr(rows.Rows.at(0).at(0));
        // Searched as parts of the text, so the order of the entries and any others in the string
        // do not matter. The string itself is printed on failure.
        EXPECT_NE(settings.find("iss2:1"), std::string::npos) << settings;
        EXPECT_NE(settings.find("fss2:2"), std::string::npos) << settings;
        demo.data.reset();
    }
}

}  // namespace
