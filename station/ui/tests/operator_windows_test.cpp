// The collection entry and the backup window, offscreen: the entry's checks
// keep it open with their message, the workstation's dialogs hand the
// checked entry to the data module, and the backup window logs every table
// and closes itself when none failed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/ui/operator_windows.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace operator_windows_test {

using rtl::Currency;

using TNotedErrors = station::ui::testing::RecordedBoxes;

TEST(CollectionEntryForm, ChecksKeepTheWindowOpen)
{
    TNotedErrors boxes;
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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        boxes.shown.clear();
        station::ui::TCollectionEntryForm form(Currency::FromDouble(300), Currency::FromDouble(100),
                                               Currency::FromDouble(50));
        form.AmountEntry()->setText(r.typed);
        form.ToFirm()->setChecked(r.toFirm);
        EXPECT_EQ(form.BagEntry()->isEnabled(), !r.toFirm) << "the bag number belongs to the bank";
        form.OkButton()->click();
        EXPECT_EQ(form.result() == QDialog::Accepted, r.accepted);
        if (r.accepted) {
            ASSERT_TRUE(form.Entry());
            EXPECT_DOUBLE_EQ(form.Entry()->amount.ToDouble(), r.amount);
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].rfind(r.error, 0), 0u) << boxes.shown[0];
        }
    }
}

// A dialog that answers the data module's question through the window.
class TYesShift final : public station::IShiftDialogs {};

TEST(CollectionEntryForm, WorkstationDialogsHandTheEntryOn)
{
    TNotedErrors boxes;
    TYesShift shift;
    station::ui::TWorkstationDialogs dialogs(shift, nullptr);
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<station::ui::TCollectionEntryForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        form->AmountEntry()->setText("120");
        form->BagEntry()->setText("  17 ");
        form->OkButton()->click();
    });
    int kind = -1;
    Currency amount;
    std::string comment;
    ASSERT_TRUE(dialogs.Collection(Currency::FromDouble(10), Currency::FromDouble(20), Currency::FromDouble(500), kind,
                                   amount, comment));
    EXPECT_EQ(kind, 0) << "to the bank";
    EXPECT_DOUBLE_EQ(amount.ToDouble(), 120);
    EXPECT_EQ(comment, "17");
}

TEST(PumpOnOffForm, ChecksFollowThePumpsAndOutOfServiceStaysOn)
{
    station::ui::TPumpOnOffForm form({{1, true, false}, {2, false, false}, {3, false, true}});
    ASSERT_EQ(form.List()->count(), 3);
    EXPECT_EQ(form.Chosen(), (std::set<std::int32_t>{1, 3}));
    EXPECT_FALSE(form.List()->item(2)->flags() & Qt::ItemIsEnabled) << "out of service for good";
    form.List()->item(0)->setCheckState(Qt::Unchecked);
    form.List()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.Chosen(), (std::set<std::int32_t>{2, 3}));
}

// Choosing the shift's second operator swaps him with the first; the row
// and the report's names follow.
TEST(OperatorSelDialog, TheChosenOperatorBecomesFirst)
{
    TNotedErrors boxes;
    station::ui::testing::DemoStation demo("operator_choice");
    demo.db->Exec("UPDATE \"Relay\" SET \"FirstOpID\" = 1, \"SecondOpID\" = 2 WHERE \"WSID\" = 0");
    station::TData& data = demo.Open();
    data.LoadRelayState();
    ASSERT_EQ(data.Shift().operatorIds[0], 1);
    station::ui::TOperatorSelDialog dialog(data);
    ASSERT_GE(dialog.Operators()->count(), 2);
    EXPECT_EQ(dialog.Operators()->currentData().toInt(), 1) << "the first operator preselected";
    dialog.Operators()->setCurrentIndex(dialog.Operators()->findData(2));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(data.Shift().operatorIds[0], 2);
    EXPECT_EQ(data.Shift().operatorIds[1], 1);
    const db::TDeskRows row =
        demo.db->Query("SELECT \"FirstOpID\", \"SecondOpID\" FROM \"Relay\" WHERE \"WSID\" = 0");
    EXPECT_EQ(rtl::VarToInt(row.Rows.at(0).at(0)), 2);
    EXPECT_EQ(rtl::VarToInt(row.Rows.at(0).at(1)), 1);
}

TEST(BackupDBForm, LogsEveryTableAndClosesWhenNoneFailed)
{
    TNotedErrors boxes;
    const std::string dir = os::testing::FreshTestFolder("backup_window") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    db::TSqliteDeskConnection connection(station.DbPath);
    station::ui::TBackupDBForm form(connection, 3);
    form.settings = [&dir] { return station::TBackupSettings{{dir + "archives"}, 2}; };
    std::string record;
    form.record = [&record](const std::string& text) { record = text; };
    form.Run();
    EXPECT_EQ(form.result(), QDialog::Accepted) << "no table failed";
    EXPECT_TRUE(form.CloseButton()->isVisibleTo(&form));
    EXPECT_NE(form.LogView()->toPlainText().toStdString().find("Архивируется таблица pumpstat...ОK"),
              std::string::npos);
    EXPECT_EQ(record.rfind("Архивирование БД\r\n", 0), 0u);
}

}  // namespace operator_windows_test
