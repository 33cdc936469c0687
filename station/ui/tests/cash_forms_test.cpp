// The cash windows offscreen over a demo station: refused entries focus
// their cell or edit, accepted ones end the window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/data/station_data.h"
#include "station/ui/cash_forms.h"

namespace {

// Stands in for the dialog service while it lives: messages are recorded and answered with 1
// instead of waiting for a user. The former service is put back on destruction, even when an
// ASSERT leaves the test early.
class CashBoxes : public core::IDialogService {
public:
    CashBoxes() : previous_(core::SetDialogService(this)) {}
    ~CashBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

// Runs three cash windows in turn, each with refused entries first and then an accepted one on the
// same window, so a refusal must leave the window usable.
TEST(CashForms, RefusalsFocusTheirEntry)
{
    CashBoxes boxes;
    // The safe transfer needs no station.
    station::ui::TMoneyBoxToSafeTransferForm safe;
    // The amount offered is the difference, 300 - 100 = 200, which is also the limit: 250 is
    // refused below and 150,5 passes.
    safe.Prepare(rtl::Currency::FromDouble(100), rtl::Currency::FromDouble(300));
    EXPECT_EQ(safe.TransferAmount(), rtl::Currency::FromDouble(200));
    safe.Entry()->setText("250");
    safe.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind from position 0 tests the beginning only, so the way the amount is printed after it
    // does not matter.
    EXPECT_EQ(boxes.shown[0].rfind("Перенести в сейф можно не более ", 0), 0u);
    EXPECT_EQ(safe.result(), QDialog::Rejected);
    // A comma as the decimal separator must be read as 150.5.
    safe.Entry()->setText("150,5");
    safe.OkButton()->click();
    EXPECT_EQ(safe.result(), QDialog::Accepted);
    EXPECT_EQ(safe.TransferAmount(), rtl::Currency::FromDouble(150.5));

    // Cleared before registering and again at the end, so drivers do not carry over between tests
    // in one process.
    pumps::ClearPumpDriverRegistry();
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    const auto station = data::stationdb::BuildDemoStation(os::testutil::FreshTestFolder("cash_forms"));
    db::TSqliteDeskConnection db(station.DbPath);
    {
        station::TData data(db);
        station::TForecourtLoadOptions options;
        // A fixed day keeps the loaded station independent of the clock.
        options.today = rtl::EncodeDate(2026, 12, 16);
        data.LoadConfiguration(options);
        data.LoadRelayState();

        pumppanel::TCashIncome income(data);
        station::ui::TCashIncomeForm deposit(income);
        ASSERT_EQ(deposit.Grid()->rowCount(), 1);
        deposit.Grid()->item(0, 1)->setText("12x");
        // The cursor is moved off the amount first; otherwise currentColumn being 1 would not
        // prove that the refusal moved it there.
        deposit.Grid()->setCurrentCell(0, 0);
        boxes.shown.clear();
        deposit.OkButton()->click();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Неправильная сумма."}));
        EXPECT_EQ(deposit.Grid()->currentColumn(), 1);
        deposit.Grid()->item(0, 1)->setText("");
        deposit.OkButton()->click();
        EXPECT_EQ(deposit.result(), QDialog::Accepted) << "nothing entered: OK, nothing booked";

        pumppanel::TWorkTimeTable table(data);
        // Person 1 gets a record up front, which the duplicate case below relies on.
        ASSERT_FALSE(table.Add(1, "08:00"));
        station::ui::TWorkTableRecordEditForm record(table, -1, 0);
        EXPECT_EQ(record.windowTitle().toStdString(), "Добавление записи");
        // Each case breaks one rule: 24:01 is 1441 minutes, one over a day, and 00:00 is no time
        // at all, both for a person without a record. The last has a valid time but picks index 0,
        // the person already entered.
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
        // The cases choose people by list index, so the order is checked before they run.
        ASSERT_EQ(record.Person()->itemData(0).toInt(), 1) << "Иванов sorts first";
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            boxes.shown.clear();
            record.Person()->setCurrentIndex(r.personIndex);
            record.Time()->setText(r.time);
            record.OkButton()->click();
            EXPECT_EQ(boxes.shown, (std::vector<std::string>{r.error}));
        }
        record.Person()->setCurrentIndex(1);
        // Minutes above 59 are accepted and carried over: 60 + 75 = 135.
        record.Time()->setText("01:75");
        record.OkButton()->click();
        EXPECT_EQ(record.result(), QDialog::Accepted);
        EXPECT_EQ(record.Minutes(), 135);
        EXPECT_EQ(record.PersId(), 2);
    }
    pumps::ClearPumpDriverRegistry();
}

}  // namespace
