// The collection entry, offscreen: the entry's checks keep it open with
// their message, and the workstation's dialogs hand the checked entry to
// the data module.
#include <gtest/gtest.h>
#include <QTest>
#include <QScrollBar>
#include <QHeaderView>

#include <filesystem>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "data/ui/wait_message_form.h"
#include "platform/rtl/exceptions.h"
#include "core/ui/entry_forms.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/pumppanel/ui/shift_windows.h"
#include "station/ui/operator_windows.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace operator_windows_test {

using rtl::Currency;

using TNotedErrors = station::ui::testing::RecordedBoxes;

TEST(CollectionEntryForm, ChecksKeepTheWindowOpen)
{
    // Message boxes raised by the form are collected in shown, where the rows below count them and
    // read their text.
    TNotedErrors boxes;
    // The error is the expected beginning of the message; the amount is compared only for accepted
    // rows.
    struct Row {
        const char* name;
        const char* typed;
        bool toFirm;
        bool accepted;
        const char* error;
        double amount;
    } rows[] = {
        {"not a number", "abc", false, false, "Введена неправильная сумма инкассации", 0},
        {"more than the cash", "300.01", false, false, "Инкассировать можно не более", 0},
        {"the cash with more decimals", "300.004", false, true, "", 300},
        {"a firm correction beyond its total", "-60", true, false,
         "Исправить сумму инкассации фирмы можно не более чем на", 0},
        {"a bank correction within its total", "-40", false, true, "", -40},
    };
    // The cash limit is 300. 300.01 is refused, while 300.004 passes as 300, so the entry is
    // brought to two decimals before it is compared. The firm's total is the last argument, 50: a
    // correction of -60 is beyond it, though it would fit the 100 of the bank. Swapping the two
    // totals would let that row through.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The recorder is shared by the rows, and each refused one must add exactly one box.
        boxes.shown.clear();
        station::ui::TCollectionEntryForm form(Currency::FromDouble(300), Currency::FromDouble(100),
                                               Currency::FromDouble(50));
        form.AmountEntry()->setText(r.typed);
        form.ToFirm()->setChecked(r.toFirm);
        EXPECT_EQ(form.BagEntry()->isEnabled(), !r.toFirm) << "the bag number belongs to the bank";
        form.OkButton()->click();
        // The form is never shown. A new QDialog has the result Rejected, so a refused click
        // leaves it there and only an accepted entry changes it.
        EXPECT_EQ(form.result() == QDialog::Accepted, r.accepted);
        if (r.accepted) {
            ASSERT_TRUE(form.Entry());
            EXPECT_DOUBLE_EQ(form.Entry()->amount.ToDouble(), r.amount);
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            // rfind from position 0 tests for a prefix, which leaves room for a limit written
            // after the fixed words.
            EXPECT_EQ(boxes.shown[0].rfind(r.error, 0), 0u) << boxes.shown[0];
        }
    }
}

// A dialog that answers the data module's question through the window.
class TYesShift final : public station::IShiftDialogs {};

// A long shift step runs under its wait message and the hourglass, which
// go when it ends, also by an error.
TEST(WorkstationDialogs, ALongShiftStepRunsUnderItsWaitMessage)
{
    TYesShift shift;
    station::ui::TWorkstationDialogs dialogs(shift, nullptr);
    std::string shownDuring;
    bool hourglass = false;
    // The step runs inside this call. Message and cursor are noted from within it, because both
    // are gone again when the call returns.
    dialogs.WithWaitMessage("Подготовка к закрытию смены", [&] {
        shownDuring = station::ui::WaitStack().Displayed().message;
        hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    EXPECT_EQ(shownDuring, "Подготовка к закрытию смены...") << "the wait form adds its dots";
    EXPECT_TRUE(hourglass);
    EXPECT_EQ(station::ui::WaitStack().Current(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The exception must come out to the caller, and the clean-up has to happen on that way too:
    // the two checks after it repeat those made after the normal end.
    EXPECT_THROW(dialogs.WithWaitMessage("Обновление статистических таблиц", [] { throw rtl::Exception("сбой"); }),
                 rtl::Exception);
    EXPECT_EQ(station::ui::WaitStack().Current(), 0) << "the message goes with the error";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(CollectionEntryForm, WorkstationDialogsHandTheEntryOn)
{
    TNotedErrors boxes;
    TYesShift shift;
    station::ui::TWorkstationDialogs dialogs(shift, nullptr);
    // Collection blocks in its modal window, so the answer has to be queued before the call; the
    // zero timer fires once that window's event loop runs.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<station::ui::TCollectionEntryForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        form->AmountEntry()->setText("120");
        form->BagEntry()->setText("  17 ");
        form->OkButton()->click();
    });
    // Starts at -1, so the 0 expected below must have been written by the call.
    int kind = -1;
    Currency amount;
    std::string comment;
    // The answer chooses no receiver, so the bank is the form's default. The bag number comes back
    // as the comment with its outer spaces cut: "  17 " becomes "17".
    ASSERT_TRUE(dialogs.Collection(Currency::FromDouble(10), Currency::FromDouble(20), Currency::FromDouble(500), kind,
                                   amount, comment));
    EXPECT_EQ(kind, 0) << "to the bank";
    EXPECT_DOUBLE_EQ(amount.ToDouble(), 120);
    EXPECT_EQ(comment, "17");
}

TEST(PumpOnOffForm, RowsFollowThePumpsAndOutOfServiceIsNotOffered)
{
    // The second field is the switched-on flag and the third takes a pump out of service. Pumps 1
    // and 2 therefore make the two rows, with pump 1 alone shown as on, and pump 3 gets no row.
    station::ui::TPumpOnOffForm form(
        {{1, true, false, 1, "АИ-92"}, {2, false, false, 1, "ДТ"}, {3, false, true, 2, "АИ-95"}});
    ASSERT_EQ(form.Grid()->rowCount(), 2) << "out of service for good: not offered";
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "1");
    EXPECT_EQ(form.Grid()->item(1, 1)->text().toStdString(), "ДТ");
    EXPECT_EQ(form.Grid()->item(0, 2)->text().toStdString(), "Да");
    EXPECT_EQ(form.Grid()->item(1, 2)->text().toStdString(), "Нет");
    EXPECT_EQ(form.Chosen(), (std::set<std::int32_t>{1})) << "unchanged: the pumps switched on";
    // Changing the check state alone must rewrite the cell's text.
    form.Grid()->item(0, 2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.Grid()->item(0, 2)->text().toStdString(), "Нет") << "a click on the check";
    // The first argument is the row, not the pump number: row 1 is pump 2. Pump 1 was just
    // unchecked, so pump 2 alone remains chosen.
    form.SetOnLine(1, true);
    EXPECT_EQ(form.Chosen(), (std::set<std::int32_t>{2}));
}

// The window opens showing every pump and column (it opened at 278 x 242
// with its columns cut), and fits a 1280 x 1024 screen.
TEST(PumpOnOffForm, OpensShowingEveryPumpAndColumn)
{
    // Twelve pumps, two to each number in the fourth field: 1 and 2 give 1, 11 and 12 give 6.
    // Every third has the other product name, so the columns must fit both texts.
    std::vector<station::TPumpOnOffState> pumps;
    for (int i = 1; i <= 12; ++i)
        pumps.emplace_back(i, i % 2 == 0, false, (i + 1) / 2, i % 3 == 0 ? "ДТ Евро класс 5" : "АИ-95 Премиум");
    station::ui::TPumpOnOffForm form(pumps);
    form.show();
    // Widths and scroll ranges are settled only once the window is laid out on the screen, so they
    // are read after it is exposed and the pending events have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    QTableWidget& grid = *form.Grid();
    // A scroll bar with the maximum 0 has nowhere to go, which means that the whole content fits
    // the view.
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << "no column cut";
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0) << "no pump out of view";
    for (int c = 0; c < grid.columnCount(); ++c)
        EXPECT_GE(grid.columnWidth(c), grid.horizontalHeader()->sectionSizeHint(c)) << "column " << c;
    EXPECT_LE(form.frameGeometry().width(), 1280);
    EXPECT_LE(form.frameGeometry().height(), 1024);
}

// The clock set by hand at a shift opening: the chosen time reaches the
// shift's clock; a clock that refuses it is shown and nothing escapes.
TEST(ShiftWindows, TheComputerClockIsSetThroughTheDateTimeWindow)
{
    // Now is fixed at 10:00 so that the chosen time can be compared exactly. Set either notes the
    // time or, with refuse on, throws as a system without the right to change the clock would.
    struct TFakeClock final : station::IComputerClock {
        rtl::TDateTime Now() override { return rtl::EncodeDateTime(2026, 12, 19, 10, 0, 0, 0); }
        void Set(rtl::TDateTime local) override
        {
            if (refuse)
                throw rtl::Exception("нет прав");
            set.push_back(local);
        }
        bool refuse = false;
        std::vector<rtl::TDateTime> set;
    } clock;
    TNotedErrors boxes;
    station::ui::testing::DemoStation demo("clock_by_hand");
    station::TData& data = demo.Open();
    // The services keep a plain pointer to this local object; it is taken back at the end of the
    // test.
    data.ShiftServices().clock = &clock;
    station::ui::TShiftWindows windows(data, nullptr);
    int captures = 0;
    windows.broadcastPumpCaptures = [&] { ++captures; };
    // Queues the operator's answer for the window that EditComputerClock opens, so it must be
    // called before each edit. Only the minutes are changed: 10:00 becomes 10:15.
    auto answer = [] {
        QTimer::singleShot(0, [] {
            core::ui::DateTimeForm().MinutesField()->setText("15");
            core::ui::DateTimeForm().SetButton()->click();
        });
    };
    answer();
    windows.EditComputerClock();
    ASSERT_EQ(clock.set.size(), 1u);
    EXPECT_EQ(clock.set[0], rtl::EncodeDateTime(2026, 12, 19, 10, 15, 0, 0));
    EXPECT_EQ(captures, 1);
    // The same answer again, now with a failing clock. The error text must end up in a box, and
    // the count of captures stays at 1 from the first edit.
    clock.refuse = true;
    answer();
    windows.EditComputerClock();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_NE(boxes.shown.back().find("Не удалось установить системное время. Ошибка Windows: нет прав"),
              std::string::npos);
    EXPECT_EQ(captures, 1) << "nothing sent for a clock that was not set";
    data.ShiftServices().clock = nullptr;
}

// Choosing the shift's second operator swaps him with the first; the row
// and the report's names follow.
TEST(OperatorSelDialog, TheChosenOperatorBecomesFirst)
{
    TNotedErrors boxes;
    station::ui::testing::DemoStation demo("operator_choice");
    // Written before the station is opened and its shift state loaded, so that the load finds
    // operators 1 and 2 in this order.
    demo.db->Exec("UPDATE \"Relay\" SET \"FirstOpID\" = 1, \"SecondOpID\" = 2 WHERE \"WSID\" = 0");
    station::TData& data = demo.Open();
    data.LoadRelayState();
    ASSERT_EQ(data.Shift().operatorIds[0], 1);
    station::ui::TOperatorSelDialog dialog(data);
    ASSERT_GE(dialog.Operators()->count(), 2);
    EXPECT_EQ(dialog.Operators()->currentData().toInt(), 1) << "the first operator preselected";
    // The entry is found by the operator's number kept in its data, so the test doesn't depend on
    // the order of the list.
    dialog.Operators()->setCurrentIndex(dialog.Operators()->findData(2));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(data.Shift().operatorIds[0], 2);
    EXPECT_EQ(data.Shift().operatorIds[1], 1);
    // Read back from the table: the swap from 1, 2 to 2, 1 must be stored as well as held in
    // memory.
    const db::TDeskRows row =
        demo.db->Query("SELECT \"FirstOpID\", \"SecondOpID\" FROM \"Relay\" WHERE \"WSID\" = 0");
    EXPECT_EQ(rtl::VarToInt(row.Rows.at(0).at(0)), 2);
    EXPECT_EQ(rtl::VarToInt(row.Rows.at(0).at(1)), 1);
}

}  // namespace operator_windows_test
