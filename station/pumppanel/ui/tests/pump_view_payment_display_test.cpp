// The main window's pump views on a demo station, offscreen: the keypad "*"
// on a running fuelling opens the payment type display with the job's
// payment type, a statement account's lines included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

#include "data/db/station_demo.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/rud_app.h"
#include "station/data/data_timers.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/ui/main_form.h"
#include "station/pumppanel/ui/payment_type_display.h"
#include "station/pumppanel/ui/pump_view.h"
#include "platform/ui/touch_controls.h"
#include "station/ui/tests/demo_workstation_fixture.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;

// The fixture provides the main window as form and the turns of the station. This class adds the
// account rows and records message boxes, so that a box can be checked by its text.
class PaymentDisplayWorkstation : public station::ui::testing::DemoWorkstationFixture {
protected:
    station::ui::testing::RecordedBoxes boxes;

    // The account inserted is number 5, the one that the job's payment kind 0x20000005 leads to in
    // the test. There is no account 9, which the deleted account case relies on.
    void PrepareStation(db::TSqliteDeskConnection& db) override
    {
        db.Exec("INSERT INTO clients (ClientCode, ClientName, InStopList) VALUES (1, 'ООО Альфа', 0)");
        db.Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, AccountName, CarNumber, "
                "Credit, Debit, IsBlocked) VALUES (5, 1, 6, 'Иванов И.И.', 'А123ВС', 100, 0, 0)");
    }
};

// What the display showed when the keypad "*" opened it on the view.
struct Shown {
    // Stays null when no display opened, which is how the caller tells that case from a display
    // with empty text.
    station::ui::TPaymentTypeDisplay* display = nullptr;
    QString text, account;
    bool accountShown = false;
};

// The display is modal, so the key press does not return until it closes. The reading is therefore
// queued first and runs inside the display's own event loop.
Shown PressStar(station::ui::TPumpView* view)
{
    // Shared: when no display opens the timer outlives this call.
    auto shown = std::make_shared<Shown>();
    QTimer::singleShot(0, [shown] {
        auto* d = qobject_cast<station::ui::TPaymentTypeDisplay*>(QApplication::activeModalWidget());
        if (!d) return;
        shown->display = d;
        shown->text = d->Disp()->text();
        shown->account = d->PaymentInfo()->text();
        shown->accountShown = d->PaymentInfo()->isVisible();
        // Space closes the display and lets the key press below return, so it comes after the
        // texts and visibility have been read.
        QTest::keyClick(d, Qt::Key_Space);
    });
    QTest::keyClick(view, Qt::Key_Asterisk, Qt::KeypadModifier);
    return *shown;
}

TEST_F(PaymentDisplayWorkstation, KeypadStarOnARunningJobShowsItsPaymentType)
{
    station::ui::TPumpView* view = form->FindView(1);
    ASSERT_NE(view, nullptr);
    auto stateText = [&] { return view->StateDisplay()->text().toStdString(); };
    for (int i = 0; i < 50 && stateText() != "Свободна"; ++i) Turn();
    ASSERT_EQ(stateText(), "Свободна");
    // The entry is emptied first, so that the typed dose does not join a figure already there.
    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "2,5");
    QTest::keyClick(view, Qt::Key_Return);
    for (int i = 0; i < 1000 && stateText() != "Отпуск"; ++i) Turn();
    ASSERT_EQ(stateText(), "Отпуск");
    ASSERT_FALSE(view->Logic().CanChangeOrder()) << "the star shows, it does not choose";
    pumps::TPump* pump = view->Logic().Pump();
    ASSERT_TRUE(pump && pump->HasJobHere());

    // The job was started without choosing a payment type, and the display names cash with no
    // account lines.
    const Shown cash = PressStar(view);
    ASSERT_NE(cash.display, nullptr) << "the display opened";
    EXPECT_EQ(cash.text, QString("Наличные"));
    EXPECT_FALSE(cash.accountShown);
    EXPECT_FALSE(cash.display->isVisible()) << "Space closed it";

    // The job's own payment kind is what the display names.
    pump->Job.PaymentKind = 0x20000005;
    const Shown account = PressStar(view);
    EXPECT_EQ(account.display, cash.display) << "one display, kept";
    EXPECT_EQ(account.text, QString("По ведомости"));
    EXPECT_TRUE(account.accountShown);
    // The four lines are the client's name, the account's name, its number and the car number, as
    // PrepareStation inserted them.
    EXPECT_EQ(account.account, QString("ООО Альфа\nИванов И.И.\n5\nА123ВС"));
    EXPECT_TRUE(boxes.shown.empty());

    // With no row for account 9, one box appears and the display still opens. The account lines
    // shown by the previous press must be gone.
    pump->Job.PaymentKind = 0x20000009;
    const Shown deleted = PressStar(view);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Счет удален.") << "the box closes the sentence";
    EXPECT_EQ(deleted.text, QString("По ведомости")) << "not the previous sale's lines";
    EXPECT_FALSE(deleted.accountShown);

    // The made-up kind is taken off the job before the fixture tears the station down.
    pump->Job.PaymentKind = 0;
}

}  // namespace
