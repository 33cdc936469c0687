// The shift opening window offscreen, inside a real opening on a demo
// station: a refused starting cash focuses its edit, the inventory window
// books its correction, and the accepted window opens the shift.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/pump_poller.h"
#include "data/report/tests/recording_output.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/level_header.h"
#include "station/pumppanel/tank_inventory.h"
#include "station/pumppanel/ui/new_relay_form.h"
#include "station/pumppanel/ui/panel_forms.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

// Stands in for the dialogs the station calls while opening a shift. NewShift runs whatever the
// test has put into opening, so that member must be assigned before OpenRelay: calling an empty
// std::function throws std::bad_function_call.
struct FormDialogs : station::IShiftDialogs {
    std::function<bool()> opening;
    bool NewShift() override { return opening(); }
    int EcrClockChoice(const std::string&, bool) override { return 4; }
};

// Keeps the opening moment fixed at 09:00 on 16 December 2026. TDateTime counts in days, so nine
// hours are added as 9.0 / 24 = 0.375. Attempts to set the clock are ignored.
struct OpeningClock : station::IComputerClock {
    rtl::TDateTime Now() override { return rtl::EncodeDate(2026, 12, 16) + 9.0 / 24; }
    void Set(rtl::TDateTime) override {}
};

TEST(NewRelayForm, OpeningThroughTheWindow)
{
    station::ui::testing::DemoStation demo("new_relay_form");
    db::IDeskConnection& db = *demo.db;
    db.Exec("UPDATE pumps SET DriverParams = 'sdly:100'");
    // Program options are shared by the whole process, so ResetProgramOptions at the end has to
    // undo this, or a test run later would inherit it.
    core::EnableProgOpt(0x08000000);  // keep the tank accumulation sheet: inventory offered
    {
        // The inner block bounds the lifetime of the dialogs, the clock and the box recorder,
        // while the demo itself lives on outside it.
        station::TData& data = demo.Open();
        FormDialogs dialogs;
        OpeningClock clock;
        // The services keep plain pointers to these locals, so both objects have to stay alive for
        // as long as the station data may call them.
        data.ShiftServices().dialogs = &dialogs;
        data.ShiftServices().clock = &clock;
        data.ShiftServices().dataFolder = demo.folders.StationFolder;
        pumps::ResumePumpPollers();
        data.LoadRelayState();
        station::ui::testing::RecordedBoxes boxes;
        // Nothing here runs yet: OpenRelay calls it later through NewShift. It returns whether the
        // window was accepted, which decides if the shift opens. As it returns bool, the ASSERT
        // macros, which need a void function, cannot be used directly in it.
        dialogs.opening = [&] {
            station::ui::TNewRelayForm form(data, {true});
            form.Prepare();
            // Regression: the grids showed the tables' raw fields ("FirstOp",
            // "PumpNo", "OnLine True") in boxes too small for them.
            struct {
                const char* name;
                QTableView* grid;
                std::vector<std::string> titles;
                // Only the leading cells are compared, so a shorter list than the titles is
                // enough: the tank grid has eight titles but checks just "1" and "АИ-92".
                std::vector<std::string> firstRow;
            } grids[] = {
                {"crews", form.CrewGrid(), {"Смена", "Первый оператор", "Второй оператор", "Третий оператор"},
                 {"Смена 1", "Иванов Иван Петрович", "Петрова Мария Сергеевна", ""}},
                {"pump counters", form.PumpGrid(), {"ТРК", "НП", "Счетчик, л"}, {"1", "АИ-92"}},
                {"starting tank figures",
                 form.TankGrid(),
                 {"№ Рез.", "НП", "Класс", "Уровень, мм", "Остаток, л", "Темпера- тура", "Плотность, кг/л",
                  "Вода, мм"},
                 {"1", "АИ-92"}},
            };
            // The scroll bar checks need a shown window. isVisible is false for any child of a
            // hidden one, so without this call they would pass whatever the grid looked like.
            form.show();
            for (const auto& g : grids) {
                SCOPED_TRACE(g.name);
                QAbstractItemModel* m = g.grid->model();
                std::vector<std::string> titles, row;
                for (int c = 0; c < m->columnCount(); ++c) {
                    titles.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
                    // A grid with no rows gives an invalid index, whose data turns into an empty
                    // string, so the comparison below fails with a readable difference instead of
                    // a crash.
                    row.push_back(m->index(0, c).data().toString().toStdString());
                }
                EXPECT_EQ(titles, g.titles);
                // Pads a row that has fewer cells than expected with empty strings, so that
                // begin() + firstRow.size() below cannot pass the end. A row with more cells keeps
                // its length and is cut by the comparison.
                row.resize(std::max(row.size(), g.firstRow.size()));
                EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + g.firstRow.size()), g.firstRow);
                EXPECT_FALSE(g.grid->horizontalScrollBar()->isVisible()) << "every column shows";
                EXPECT_FALSE(g.grid->verticalScrollBar()->isVisible()) << "every row shows";
            }
            form.hide();
            // isHidden tells whether the button itself was hidden, not whether its window is on
            // screen, so the check still means something after form.hide().
            EXPECT_FALSE(form.InventoryButton()->isHidden());
            EXPECT_FALSE(form.CashEdit()->isReadOnly());
            form.CashEdit()->setText("-5");
            // The first of two clicks on this button. The negative cash leaves one message and the
            // window unaccepted, and the same form is then used again for the successful attempt.
            form.OkButton()->click();
            EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неправильное значение остатка в кассе."}));
            EXPECT_NE(form.result(), QDialog::Accepted);
            // The inventory window, run from the button while the window is up.
            QTimer::singleShot(0, [&] {
                // This runs from the event loop that the inventory button's click starts, which is
                // why the window can be found as a child of the form. The timer is set before the
                // click because the click does not come back until the window is closed.
                auto* inventory = form.findChild<station::ui::TInventarizationForm*>();
                if (!inventory) {
                    ADD_FAILURE() << "no inventory window";
                    return;
                }
                // Catches the reports shown from here to the end of the callback, so it has to
                // exist before the preview and run buttons are clicked.
                report::testing::TRecordingOutputScope reports;
                // The two-level grid: actual and book remainders with the
                // density, each by volume and by mass.
                QTableWidget* grid = inventory->Grid();
                std::vector<std::string> titles, first;
                for (int c = 0; c < grid->columnCount(); ++c) {
                    titles.push_back(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
                    first.push_back(grid->item(0, c)->text().toStdString());
                }
                // The bar in a title separates its two levels. Neighbours with the same text
                // before the bar, such as "Книжный остаток|объем" and "Книжный остаток|масса",
                // belong under one upper cell.
                EXPECT_EQ(titles, (std::vector<std::string>{
                                      "№ рез.", "НП", "Фактический остаток с учетом трубопровода|объем",
                                      "Фактический остаток с учетом трубопровода|масса", "Плотность, кг/ед.объема",
                                      "Книжный остаток|объем", "Книжный остаток|масса", "Новый книжный остаток|объем",
                                      "Новый книжный остаток|масса", "Излишек/ Недостача|объем",
                                      "Излишек/ Недостача|масса"}));
                auto* header = dynamic_cast<::ui::TLevelHeaderView*>(grid->horizontalHeader());
                ASSERT_NE(header, nullptr) << "the titles' levels share their upper cells";
                EXPECT_EQ(header->TitleLevels(), 2);
                EXPECT_GE(header->height(), 2 * header->fontMetrics().height()) << "a line for each level";
                const pumppanel::TInventoryRow& tank = inventory->Logic().Rows().front();
                EXPECT_EQ(first[0], "1");
                // The density is optional and a tank without one shows an empty cell. The format
                // keeps three decimals and adds a fourth only when it is not zero.
                EXPECT_EQ(first[4], tank.density ? rtl::FormatFloat("0.000#", *tank.density) : std::string())
                    << "the density";
                EXPECT_EQ(first[5], rtl::FormatFloat("0.##", tank.oldBookRemainder)) << "the book remainder";
                EXPECT_EQ(first[7], first[5]) << "the new book remainder starts from the book one";
                // Walks all the columns, so both a closed entry column and a computed column that
                // became editable are reported, with the column number.
                for (int c = 0; c < grid->columnCount(); ++c)
                    EXPECT_EQ((grid->item(0, c)->flags() & Qt::ItemIsEditable) != 0, c == 7 || c == 8)
                        << "only the new book remainder is entered, column " << c;
                // Setting the text raises the table's change signal, the same path an entry in the
                // cell takes. The 19990 is looked for in tankstat after the shift has opened.
                inventory->Grid()->item(0, 7)->setText("19990");
                // The order of the two clicks fixes the order of the recorded reports: shown[0]
                // comes from the preview and shown[1] from the run.
                inventory->PreviewButton()->click();
                inventory->RunButton()->click();
                EXPECT_EQ(inventory->result(), QDialog::Accepted);
                const auto& shown = reports.output->shown;
                // An ASSERT, because the checks below index both entries. It leaves only this
                // callback, not the whole test.
                ASSERT_EQ(shown.size(), 2u) << "the look before and the list after the inventory";
                for (const auto& s : shown) {
                    const auto& texts = s.pages.at(0);
                    EXPECT_NE(std::find(texts.begin(), texts.end(), "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ НЕФТЕПРОДУКТОВ"),
                              texts.end());
                }
                EXPECT_FALSE(shown[0].preview.allowSave || shown[0].preview.allowPrint) << "only a look";
                EXPECT_TRUE(shown[1].preview.allowSave && shown[1].preview.allowPrint);
            });
            // Blocks until the callback above has accepted the inventory window, so the lines
            // below already work with the inventory done.
            form.InventoryButton()->click();
            // The comma is the decimal separator of the entry. The value comes back from the Relay
            // table as 125.5.
            form.CashEdit()->setText("125,5");
            form.OkButton()->click();
            return form.result() == QDialog::Accepted;
        };
        data.OpenRelay();
        EXPECT_EQ(data.GetRelayState(), station::kRelayOpen);
        // Reads the first cell of the first row. at() throws when the query finds nothing, so a
        // missing row fails the test instead of reading out of range.
        auto num = [&db](const char* sql) { return rtl::VarToDouble(db.Query(sql).Rows.at(0).at(0)); };
        EXPECT_EQ(num("SELECT InitialCashRemainder FROM Relay WHERE WSID = 0"), 125.5);
        // The new remainder is stored as a correction beside the initial one, so the two are
        // added. With an initial 20000 the correction would be -10. coalesce is needed because a
        // NULL would make the whole sum NULL.
        EXPECT_EQ(num("SELECT InventarizedVolume + coalesce(InitialBookRemainder, 0) FROM tankstat WHERE TankNo = 1"),
                  19990.0) << "the new book remainder";
        // The tank whose row was left alone must get no correction.
        EXPECT_EQ(num("SELECT InventarizedVolume FROM tankstat WHERE TankNo = 2"), 0.0);
        // The station data goes first, while the dialogs and the clock it points to still exist.
        // They are destroyed at the end of this block.
        demo.data.reset();
    }
    // The pollers are told to stop and then waited for, so that their threads do not run on into
    // the next test.
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    core::ResetProgramOptions();
}

// "Остаток в кассе:" and "Номер смены:" are this workstation's own shift
// row, whichever row of the shift table its cursor stands on: a station
// with a secondary workstation has that one's row too, first in table
// order while its shift is older. The window showed and wrote the row the
// cursor was on.
TEST(NewRelayForm, TheWindowShowsAndWritesTheOwnShiftRow)
{
    station::ui::testing::DemoStation demo("new_relay_form_own_row");
    db::IDeskConnection& db = *demo.db;
    // The own row has to give 250.00 as cash and 41 + 1 = 42 as the next number.
    db.Exec("UPDATE Relay SET FinalCashRemainder = 250, RelayOrder = 41 WHERE WSID = 0");
    db.Exec("INSERT INTO Wkst (WSID, ComputerName) VALUES (1, 'POS1')");
    // The values differ from the own row's on purpose: a window reading this row would show 777.00
    // and 8, so a mix-up cannot pass unnoticed.
    db.Exec("INSERT INTO Relay (RelayID, WSID, InProgress, Closing, InitialCashRemainder, FinalCashRemainder, "
            "RelayOrder) VALUES (0, 1, 0, 0, 777, 777, 7)");
    {
        station::TData& data = demo.Open();
        FormDialogs dialogs;
        OpeningClock clock;
        data.ShiftServices().dialogs = &dialogs;
        data.ShiftServices().clock = &clock;
        data.ShiftServices().dataFolder = demo.folders.StationFolder;
        pumps::ResumePumpPollers();
        data.LoadRelayState();
        station::ui::testing::RecordedBoxes boxes;
        // Returns nothing, so ASSERT_TRUE is allowed inside. A failure there ends only this helper
        // and is still recorded for the test.
        const auto onSecondary = [&data] {
            ASSERT_TRUE(data.tblRelay.Locate("WSID", rtl::Variant(1), {}));
        };
        dialogs.opening = [&] {
            struct {
                const char* name;
                std::function<void()> moveCursor;
            } rows[] = {
                {"the cursor where the opening left it", [] {}},
                {"the cursor on the secondary's row", onSecondary},
                {"the cursor on the last row", [&data] { data.tblRelay.Last(); }},
            };
            for (const auto& r : rows) {
                SCOPED_TRACE(r.name);
                // The cursor is moved before the form is built and prepared, so the window has to
                // find its own row from each starting place. A new form is made for each case.
                r.moveCursor();
                station::ui::TNewRelayForm form(data, {true});
                form.Prepare();
                EXPECT_EQ(form.CashEdit()->text().toStdString(), "250.00") << "the last shift's final cash";
                EXPECT_EQ(form.RelayOrderEdit()->text().toStdString(), "42") << "the next shift's number";
                EXPECT_FALSE(form.RelayOrderEdit()->isReadOnly()) << "the operator may correct it";
            }
            station::ui::TNewRelayForm form(data, {true});
            form.Prepare();
            form.CashEdit()->setText("300");
            form.RelayOrderEdit()->setText("");
            // Moved again between Prepare and OK: showing the right row is not enough, the write
            // has to find it too.
            onSecondary();
            form.OkButton()->click();
            EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неправильный номер смены."}));
            EXPECT_NE(form.result(), QDialog::Accepted);
            // Only the number is corrected. The cash of 300 is still in its edit from the refused
            // attempt and must be saved by the second one.
            form.RelayOrderEdit()->setText("45");
            onSecondary();
            form.OkButton()->click();
            return form.result() == QDialog::Accepted;
        };
        data.OpenRelay();
        EXPECT_EQ(data.GetRelayState(), station::kRelayOpen);
        const auto row = [&db](std::int32_t wsid) {
            const db::TDeskRows rows =
                db.Query("SELECT InitialCashRemainder, RelayOrder, FirstOpID FROM Relay WHERE WSID = ?",
                         {rtl::Variant(wsid)});
            std::string text;
            // Joins the cells with single spaces and writes a NULL as "-", so one string compares
            // the whole row, as in "300 45 1".
            for (const rtl::Variant& v : rows.Rows.at(0))
                text += (text.empty() ? "" : " ") + (v.IsNull() ? std::string("-") : rtl::VarToStr(v));
            return text;
        };
        EXPECT_EQ(row(0), "300 45 1") << "the cash, the number and the crew in the own row";
        // FirstOpID was not given when this row was inserted, hence the dash. A crew written to
        // the wrong row would replace it.
        EXPECT_EQ(row(1), "777 7 -") << "the secondary's row as it was";
        demo.data.reset();
    }
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    core::ResetProgramOptions();
}

// The crew changed from the opening window: "И&зменить состав смены" opens
// the crew editor over the crew the grid stands on; a row added without an
// operator is refused, an operator chosen joins the crew and the shift
// opens with it.
TEST(NewRelayForm, TheCrewIsChangedFromTheOpeningWindow)
{
    station::ui::testing::DemoStation demo("new_relay_form_crew");
    db::IDeskConnection& db = *demo.db;
    // Two more operators with different jobs: the one with JobID 0 must be offered by the crew
    // editor, the one with JobID 2 must not.
    db.Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (3, 'Сидоров Петр Ильич', 0), "
            "(4, 'Администратор', 2)");
    {
        station::TData& data = demo.Open();
        FormDialogs dialogs;
        OpeningClock clock;
        data.ShiftServices().dialogs = &dialogs;
        data.ShiftServices().clock = &clock;
        data.ShiftServices().dataFolder = demo.folders.StationFolder;
        pumps::ResumePumpPollers();
        data.LoadRelayState();
        station::ui::testing::RecordedBoxes boxes;
        // Declared outside the callbacks because they are filled in the editor and checked after
        // OpenRelay. A chosen of 0 means the editor part did not get as far as picking an
        // operator.
        std::int32_t chosen = 0;
        std::string chosenName;
        dialogs.opening = [&] {
            station::ui::TNewRelayForm form(data, {true});
            form.Prepare();
            form.show();
            EXPECT_EQ(form.CrewButton()->text(), QString("И&зменить состав смены"));
            EXPECT_FALSE(form.CrewButton()->isHidden());
            // The editor works on the crew of the current row, so a row has to be current before
            // the button is clicked.
            form.CrewGrid()->setCurrentIndex(form.CrewGrid()->model()->index(0, 0));
            QTimer::singleShot(0, [&] {
                auto* editor = form.findChild<station::ui::TRelCompEditor*>();
                if (!editor) {
                    ADD_FAILURE() << "no crew editor";
                    return;
                }
                // A failed check must not leave the editor waiting.
                struct Close {
                    QDialog* d;
                    ~Close()
                    {
                        // Runs on every way out of the callback, including an ASSERT that returns
                        // early, since the click on the crew button waits for the editor to close.
                        // After a successful OK the editor is no longer visible, so its accepted
                        // result is kept.
                        if (d->isVisible()) d->reject();
                    }
                } close{editor};
                EXPECT_EQ(editor->windowTitle(), QString("Состав смены"));
                ASSERT_EQ(editor->Grid()->rowCount(), 2);
                EXPECT_EQ(editor->Grid()->item(0, 0)->text(), QString("Иванов Иван Петрович")) << "by name";
                editor->AddButton()->click();
                ASSERT_NE(editor->PendingRow(), nullptr);
                editor->OkButton()->click();
                EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Выберите оператора."}));
                EXPECT_TRUE(editor->isVisible()) << "the editor stays open";
                // The list is asked for again after the refused OK instead of reusing an earlier
                // pointer.
                QComboBox* list = editor->PendingRow();
                ASSERT_NE(list, nullptr);
                // The operators of the shift's jobs, by name.
                std::vector<std::string> names;
                for (int i = 0; i < list->count(); ++i)
                    names.push_back(list->itemText(i).toStdString());
                EXPECT_EQ(names, (std::vector<std::string>{"Иванов Иван Петрович", "Петрова Мария Сергеевна",
                                                           "Сидоров Петр Ильич"}));
                // Index 2 is "Сидоров Петр Ильич", whose item data is his OperatorID, 3. Number
                // and name are copied out before OK closes the editor.
                list->setCurrentIndex(2);
                chosen = list->currentData().toInt();
                chosenName = list->currentText().toStdString();
                ASSERT_EQ(chosen, 3);
                editor->OkButton()->click();
                EXPECT_EQ(editor->result(), QDialog::Accepted);
            });
            form.CrewButton()->click();
            // Column 0 is the crew's name and the operators follow, so column 3 is the third
            // operator, the place the added one takes.
            EXPECT_EQ(form.CrewGrid()->model()->index(0, 3).data().toString().toStdString(), chosenName)
                << "the grid shows the new crew";
            form.OkButton()->click();
            return form.result() == QDialog::Accepted;
        };
        data.OpenRelay();
        EXPECT_EQ(data.GetRelayState(), station::kRelayOpen);
        ASSERT_NE(chosen, 0);
        EXPECT_EQ(rtl::VarToInt(db.Query("SELECT ThirdOpID FROM Relay WHERE WSID = 0").Rows.at(0).at(0)), chosen);
        demo.data.reset();
    }
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    core::ResetProgramOptions();
}

}  // namespace
