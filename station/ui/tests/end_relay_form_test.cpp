// The shift closing window offscreen over a demo station: the intermediate
// mode's buttons, and a refused tank figure focusing its cell.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/data/station_data.h"
#include "station/ui/end_relay_form.h"

namespace {

// Types wrong figures into the tank grid of the shift closing window and checks both the message
// raised and the cell left current. The window stands on a chain built in order: demo database,
// data module with its configuration and then its relay state, logic, form. RecordedBoxes stands
// in for the dialog service meanwhile, so a click on the check button leaves its message in a
// vector that the test reads.
class RecordedBoxes : public core::IDialogService {
public:
    // Installs itself and keeps the service it replaced, which the destructor puts back; nested
    // instances therefore have to end in reverse order.
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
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

TEST(EndRelayForm, IntermediateReportFocusesARefusedFigure)
{
    // The driver registry outlives a test, so it is emptied before the drivers are registered and
    // again at the end.
    pumps::ClearPumpDriverRegistry();
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    const auto station = data::stationdb::BuildDemoStation(os::testutil::FreshTestFolder("end_relay_form"));
    db::TSqliteDeskConnection db(station.DbPath);
    {
        // The inner block ends the form, the logic and the data before the registry is emptied
        // below.
        station::TData data(db);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        data.LoadConfiguration(options);
        data.LoadRelayState();
        RecordedBoxes boxes;
        pumppanel::TEndRelayLogic logic(data);
        station::ui::TEndRelayForm form(logic);
        form.Prepare();
        EXPECT_EQ(form.windowTitle().toStdString(), "Промежуточный сменный отчет");
        EXPECT_TRUE(form.SaveButton()->isHidden());
        EXPECT_EQ(form.CancelButton()->text().toStdString(), "Закры&ть");
        ASSERT_EQ(form.TankGrid()->rowCount(), 3);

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
            // With a negative column item() would return null and the setText below would crash.
            ASSERT_GE(column, 0);
            // The current cell is parked at 0, 0 and setText does not move it, so finding row 1
            // current afterwards proves that the check moved it.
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
    pumps::ClearPumpDriverRegistry();
}

}  // namespace
