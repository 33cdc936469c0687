// The cash windows offscreen over a demo station: refused entries focus
// their cell or edit, accepted ones end the window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "station/pumppanel/ui/cash_forms.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

// Drives each window through its own widgets: set a text, click OK, then read the recorded
// messages and the dialog's result. The recorder lives for the whole test, so its list is cleared
// before comparisons that expect one exact message.
TEST(CashForms, RefusalsFocusTheirEntry)
{
    station::ui::testing::RecordedBoxes boxes;
    // The safe transfer needs no station.
    station::ui::TMoneyBoxToSafeTransferForm safe;
    // The proposed transfer is the difference, 300 - 100 = 200, which is why 250 is refused below
    // and 150,5 is accepted.
    safe.Prepare(rtl::Currency::FromDouble(100), rtl::Currency::FromDouble(300));
    EXPECT_EQ(safe.TransferAmount(), rtl::Currency::FromDouble(200));
    safe.Entry()->setText("250");
    safe.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // printed limit open.
    EXPECT_EQ(boxes.shown[0].rfind("Перенести в сейф можно не более ", 0), 0u);
    EXPECT_EQ(safe.result(), QDialog::Rejected);
    safe.Entry()->setText("150,5");
    safe.OkButton()->click();
    EXPECT_EQ(safe.result(), QDialog::Accepted);
    EXPECT_EQ(safe.TransferAmount(), rtl::Currency::FromDouble(150.5));

    station::ui::testing::DemoStation demo("cash_forms");
    {
        station::TData& data = demo.Open();
        data.LoadRelayState();

        pumppanel::TCashIncome income(data);
        station::ui::TCashIncomeForm deposit(income);
        ASSERT_EQ(deposit.Grid()->rowCount(), 1);
        ASSERT_EQ(deposit.Grid()->columnCount(), 2);
        EXPECT_EQ(deposit.Grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Вид внесения"))
            << "captions, not the columns' numbers";
        EXPECT_EQ(deposit.Grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Сумма"));
        deposit.Grid()->item(0, 1)->setText("12x");
        // The cursor is parked in column 0, so finding it in column 1 afterwards proves that the
        // refusal moved it.
        deposit.Grid()->setCurrentCell(0, 0);
        boxes.shown.clear();
        deposit.OkButton()->click();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неправильная сумма."}));
        EXPECT_EQ(deposit.Grid()->currentColumn(), 1);
        deposit.Grid()->item(0, 1)->setText("");
        deposit.OkButton()->click();
        EXPECT_EQ(deposit.result(), QDialog::Accepted) << "nothing entered: OK, nothing booked";

        pumppanel::TWorkTimeTable table(data);
        // Add returns an error when it refuses, so false means the record was stored. It makes the
        // later entry for the same person a duplicate.
        ASSERT_FALSE(table.Add(1, "08:00"));
        station::ui::TWorkTableRecordEditForm record(table, -1, 0);
        EXPECT_EQ(record.windowTitle().toStdString(), "Добавление записи");
        struct Row {
            const char* name;
            int personIndex;
            const char* time;
            const char* error;
        } rows[] = {
            {"24:01", 1, "24:01", "Время работы не может превышать двадцать четыре часа."},
            {"00:00", 1, "00:00", "Не введено время работы."},
            {"a second record", 0, "01:00", "Запись для данного сотрудника уже введена."},
        };
        ASSERT_EQ(record.Person()->itemData(0).toInt(), 1) << "Иванов sorts first";
        // 24:01 is 1441 minutes, one more than a full day, so it tests the limit from just above.
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            boxes.shown.clear();
            record.Person()->setCurrentIndex(r.personIndex);
            record.Time()->setText(r.time);
            record.OkButton()->click();
            EXPECT_EQ(boxes.shown, (std::vector<std::string>{r.error}));
        }
        record.Person()->setCurrentIndex(1);
        // Minutes above 59 are carried over and not refused: 60 + 75 = 135.
        record.Time()->setText("01:75");
        record.OkButton()->click();
        EXPECT_EQ(record.result(), QDialog::Accepted);
        EXPECT_EQ(record.Minutes(), 135);
        EXPECT_EQ(record.PersId(), 2);
    }
}

}  // namespace
