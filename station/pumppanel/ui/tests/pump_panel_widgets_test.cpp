// The pump panel's widgets offscreen with synthesized keys and clicks: the
// pump view's letters, long press and moving with the large panel of the
// active view on a demo station, and the six small windows (ID card on a
// test clock, F-key pump choice, coupon amount, return receipt kind,
// returned amount, pump visibility).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/events/event_values.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"
#include "core/drivers/observable_model.h"
#include "data/db/desk_db_adapter.h"
#include "devices/terminals/shared/coupons.h"
#include "station/pumppanel/ui/big_pump_view.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"
#include "station/pumppanel/ui/pump_view.h"
#include "platform/ui/touch_controls.h"

namespace {

using namespace pumppanel;
using namespace station::ui;
using namespace pumppanel::testing;
using Operator = RecordingUi;

// Runs f on the next modal window once the event loop is in it.
template <class W, class F>
void OnModal(F f)
{
    QTimer::singleShot(0, [f] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

// ---------------------------------------------------------------- the pump view

class PumpViewWidget : public ::testing::Test {
protected:
    DemoRun run;
    std::unique_ptr<TDataViewStation> station;
    Operator ui;
    std::unique_ptr<QWidget> pane;
    TPumpView* view = nullptr;
    TBigPumpView* big = nullptr;

    void SetUp() override
    {
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        run.Activate();
        station = std::make_unique<TDataViewStation>(*run.data);
        pane = std::make_unique<QWidget>();
        pane->resize(800, 600);
        big = new TBigPumpView(pane.get());
        view = new TPumpView(*run.data->Forecourt().fuelingPoints.Find(1), *station, ui, pane.get());
        view->SetBigPanel(big);
        view->move(100, 150);
        pane->show();
        run.afterTurn = [this] { view->UpdateState(); };
        for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) Turn();
        ASSERT_EQ(view->Logic().State(), 8);
    }
    void TearDown() override
    {
        run.afterTurn = nullptr;
        pane.reset();
        run.Stop();
    }
    void Turn() { run.Turn(); }
};

// The remaining dose of a prepaid output shows under its hint in the place
// of the volume sold, inside the view; a free view shows neither.
TEST_F(PumpViewWidget, TheRemainingDoseShowsInItsDisplay)
{
    QWidget* remain = view->RemainDozeDisplay();
    QWidget* sold = view->findChild<QWidget*>("SoldDozeDisplay");
    ASSERT_NE(sold, nullptr);
    ASSERT_EQ(remain->toolTip(), QString("Остаток дозы"));
    EXPECT_TRUE(view->RemainDozeDisplay()->text().isEmpty()) << "empty in a fresh view";
    EXPECT_FALSE(remain->isVisible()) << "free";
    EXPECT_FALSE(sold->isVisible()) << "free";
    ASSERT_TRUE(view->Logic().EnterDose(4));
    ASSERT_TRUE(view->Logic().Start({}));
    for (int i = 0; i < 3000 && view->Logic().State() != 20; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 20);
    Turn();
    EXPECT_FALSE(view->RemainDozeDisplay()->text().isEmpty());
    EXPECT_EQ(view->RemainDozeDisplay()->text(), view->DozeEntry()->text());
    QApplication::processEvents();
    ASSERT_TRUE(remain->isVisible());
    EXPECT_FALSE(sold->isVisible()) << "one figure in the place";
    const QRect inView = remain->geometry();
    EXPECT_TRUE(view->rect().contains(inView)) << "inside the view";
    EXPECT_GE(inView.height(), remain->fontMetrics().height()) << "tall enough to read and point at";
    EXPECT_EQ(view->childAt(inView.center()), remain) << "its hint answers the pointer there";
    for (int i = 0; i < 3000 && view->Logic().State() != 8; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    EXPECT_FALSE(remain->isVisible()) << "free again: no last job's figure";
}

TEST_F(PumpViewWidget, LettersMenusLongPressMovingAndTheLargePanel)
{
    // Inactive: the large panel stays untouched.
    view->Repaint();
    EXPECT_EQ(big->Writes(), 0);
    view->SetActive(true);
    EXPECT_GT(big->Writes(), 0);
    EXPECT_EQ(big->Control("bvDozeLabel")->text(), QString("Доза"));
    EXPECT_EQ(big->Control("bvCostLabel")->text(), QString("Сумма"));
    EXPECT_EQ(big->Control("bvPumpNoDisplay")->text(), QString("1"));
    EXPECT_EQ(big->Control("bvDozeDisplay")->toolTip(), QString("Заказываемый объем НП"));
    const int writes = big->Writes();
    view->Repaint();
    EXPECT_EQ(big->Writes(), writes) << "nothing changed, nothing written";
    // Typing shows on the large panel; the first digit after leaving the
    // entry replaces the text.
    view->DozeEntry()->setFocus();
    QTest::keyClicks(view->DozeEntry(), "2");
    EXPECT_EQ(big->Control("bvDozeDisplay")->text(), QString("2"));
    view->Logic().SetOverwriteOnDigit(true);
    QTest::keyClicks(view->DozeEntry(), "3");
    EXPECT_EQ(view->DozeEntry()->text(), QString("3"));
    EXPECT_DOUBLE_EQ(view->Logic().Dose().value, 3);
    view->DozeEntry()->clear();
    view->Logic().EnterDose(std::nullopt);

    // "B" on the dose entry: two nozzles, the menu.
    view->DozeEntry()->setFocus();
    QTest::keyClick(view->DozeEntry(), Qt::Key_B, Qt::NoModifier);
    EXPECT_TRUE(view->DozeEntry()->text().isEmpty()) << "a letter is no dose";
    ASSERT_TRUE(view->NozzleMenu()->isVisible());
    ASSERT_EQ(view->NozzleMenu()->actions().size(), 2);
    EXPECT_EQ(view->NozzleMenu()->actions()[1]->text(), QString("&2 - Пистолет №3"));
    WithPollerThread([&] { view->NozzleMenu()->actions()[1]->trigger(); });
    view->NozzleMenu()->hide();
    for (int i = 0; i < 20 && view->Logic().Pump()->NozzleNumber() != 3; ++i) Turn();
    EXPECT_EQ(view->Logic().Pump()->NozzleNumber(), 3);
    // The Russian layout's key of "A".
    QKeyEvent russianA(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ф"));
    WithPollerThread([&] { QApplication::sendEvent(view, &russianA); });
    for (int i = 0; i < 20 && view->Logic().Pump()->NozzleNumber() != 1; ++i) Turn();
    EXPECT_EQ(view->Logic().Pump()->NozzleNumber(), 1);

    // A long press on the state line opens the product menu; a short one
    // does not.
    QTest::mousePress(view->StateDisplay(), Qt::LeftButton);
    EXPECT_TRUE(view->LongPressTimer()->isActive());
    QTest::mouseRelease(view->StateDisplay(), Qt::LeftButton);
    EXPECT_FALSE(view->LongPressTimer()->isActive());
    QTest::mousePress(view->StateDisplay(), Qt::LeftButton);
    view->LongPressElapsed();
    EXPECT_TRUE(view->FuelMenu()->isVisible());
    EXPECT_EQ(view->FuelMenu()->actions().size(), 2);
    view->FuelMenu()->hide();
    QTest::mouseRelease(view->StateDisplay(), Qt::LeftButton);

    // Moving: Esc puts the view back, a left click keeps it where it is.
    const QPoint home = view->pos();
    view->StartMove();
    view->move(300, 300);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->pos(), home);
    EXPECT_FALSE(view->Keys().Moving());
    view->StartMove();
    view->move(300, 300);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(view->pos(), QPoint(300, 300));
    EXPECT_FALSE(view->Keys().Moving());
}

// ---------------------------------------------------------------- ID card

TEST(PumpPanelDialogs, IdCardFormTakesAFastReaderOnly)
{
    Operator op;
    TIdCardOptions o;
    o.dontCheckPin = true;
    o.disableManualEntry = true;
    std::int64_t now = 0;
    const std::string card = Ean("99000000077" "1");

    TIDCardForm fast(o, op);
    fast.clock = [&] { return now; };
    EXPECT_FALSE(fast.PinEdit()->isVisibleTo(&fast));
    OnModal<TIDCardForm>([&](TIDCardForm* f) {
        EXPECT_TRUE(f->CardEdit()->isReadOnly());
        now = 300;
        for (char c : card) {
            QTest::keyClick(f->CardEdit(), static_cast<Qt::Key>(Qt::Key_0 + (c - '0')));
            now += 150;
        }
        QTest::keyClick(f->CardEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(fast.Ask(""), 77);

    TIDCardForm slow(o, op);
    slow.clock = [&] { return now; };
    OnModal<TIDCardForm>([&](TIDCardForm* f) {
        now = 1000;
        f->TimerFired();
        EXPECT_TRUE(f->isVisible());
        QTest::keyClick(f->CardEdit(), Qt::Key_9);
        now = 1300;
        f->TimerFired();
    });
    now = 900;
    EXPECT_EQ(slow.Ask(""), -1) << "a pause of 300 ms closed the window";
}

TEST(PumpPanelDialogs, IdCardFormTakesTheReadersCode)
{
    Operator op;
    TIdCardOptions o;
    o.dontCheckPin = true;
    core::TVariantHolder reader;
    TIDCardForm form(o, op, &reader);
    OnModal<TIDCardForm>([&](TIDCardForm*) { reader.SetValue(rtl::Variant(Ean("99000000042" "1"))); });
    EXPECT_EQ(form.Ask(""), 42);
    reader.SetValue(rtl::Variant(Ean("99000000043" "1")));
    EXPECT_EQ(form.Entry().Result(), 42) << "a hidden window no longer listens";
}

TEST(PumpPanelDialogs, IdCardFormChecksThePin)
{
    Operator op;
    TIdCardOptions o;
    o.emitentCode = 5;
    TIDCardForm form(o, op);
    const std::string card = Ean("99000000077" "1");
    EXPECT_EQ(form.PinEdit()->echoMode(), QLineEdit::Password) << "the PIN is not shown";
    OnModal<TIDCardForm>([&](TIDCardForm* f) {
        EXPECT_EQ(f->focusWidget(), f->PinEdit());
        QTest::keyClicks(f->PinEdit(), "1");
        QTest::keyClick(f->PinEdit(), Qt::Key_Return);
        EXPECT_EQ(op.errors.back(), "Введен неправильный пин-код карты");
        QTest::keyClicks(f->PinEdit(), QString::number(data::AccountPinCode(77, 5)));
        QTest::keyClick(f->PinEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(form.Ask(card), 77);
}

// ---------------------------------------------------------------- pump choice

TEST(PumpPanelDialogs, FKeysChooseAnAllowedPump)
{
    TPumpNoSet allowed;
    allowed.set(23);
    TPumpNoSelectForm form(allowed);
    OnModal<TPumpNoSelectForm>([](TPumpNoSelectForm* f) {
        QTest::keyClick(f, Qt::Key_F1);
        EXPECT_EQ(f->bells, 1) << "pump 1 is not allowed";
        EXPECT_TRUE(f->isVisible());
        QTest::keyClick(f, Qt::Key_F3, Qt::ControlModifier);
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.Result(), 23);
    OnModal<TPumpNoSelectForm>([](TPumpNoSelectForm* f) { QTest::keyClick(f, Qt::Key_Escape); });
    EXPECT_EQ(SelectPumpNo(allowed), -1);
}

// ---------------------------------------------------------------- coupon amount

TEST(PumpPanelDialogs, CouponAmountAgainstTheInitialValue)
{
    OnModal<TCouponPaymentAmountForm>([](TCouponPaymentAmountForm* f) {
        EXPECT_EQ(f->windowTitle(), QString("Оплата по талонам"));
        QTest::keyClicks(f->Editor(), "30");
        QTest::keyClick(f->Editor(), Qt::Key_Return);
        EXPECT_EQ(f->bells, 1) << "more than the initial value";
        QTest::keyClick(f->Editor(), Qt::Key_Escape);
        EXPECT_EQ(f->Editor()->text().toStdString(), rtl::FormatFloat("0.00", 12.5)) << "Esc restores";
        QTest::keyClicks(f->Editor(), "7");
        QTest::keyClick(f->Editor(), Qt::Key_Return);
    });
    EXPECT_DOUBLE_EQ(AskCouponPaymentAmount(3, nullptr, 12.5), 7.0);
    OnModal<TCouponPaymentAmountForm>([](TCouponPaymentAmountForm* f) { QTest::keyClick(f->Editor(), Qt::Key_Escape); });
    EXPECT_EQ(AskCouponPaymentAmount(3, nullptr, 12.5), -1) << "Esc on the initial value cancels";
}

// ---------------------------------------------------------------- return receipt

TEST(PumpPanelDialogs, ReturnReceiptButtonsAskFirst)
{
    TRetCheckTypeForm form;
    form.Setup("Возврат 10 л", ReturnReceiptChoiceOf(0, 2));
    std::vector<std::string> asked;
    bool yes = false;
    form.confirm = [&](const std::string& q) {
        asked.push_back(q);
        return yes;
    };
    ASSERT_EQ(form.Buttons().size(), 2u);
    EXPECT_EQ(form.Buttons()[1]->text(), QString("Два чека"));
    OnModal<TRetCheckTypeForm>([&](TRetCheckTypeForm* f) {
        QTest::mouseClick(f->Buttons()[1], Qt::LeftButton);
        EXPECT_TRUE(f->isVisible()) << "No leaves it open";
        f->close();
        EXPECT_TRUE(f->isVisible()) << "no close box";
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_TRUE(f->isVisible());
        yes = true;
        QTest::mouseClick(f->Buttons()[1], Qt::LeftButton);
    });
    form.exec();
    EXPECT_EQ(form.Answer(), 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"Печатать чек возврата?", "Печатать чек возврата?"}));
}

// ---------------------------------------------------------------- return amount

TEST(PumpPanelDialogs, ReturnAmountCannotBeCancelled)
{
    Operator op;
    TReturnAmountEntryForm form(false, 0, true, 12.5, op);
    EXPECT_EQ(form.windowTitle(), QString("Возврат по талонам"));
    OnModal<TReturnAmountEntryForm>([&](TReturnAmountEntryForm* f) {
        f->Editor()->setText(QString::fromStdString(rtl::FormatFloat("0.0", 2.5)));
        QTest::keyClick(f->Editor(), Qt::Key_Return);
        EXPECT_EQ(op.errors.back(), "Введите целую величину объема");
        QTest::keyClick(f->Editor(), Qt::Key_Escape);
        EXPECT_EQ(f->Editor()->text().toStdString(), rtl::FormatFloat("0.##", 12.5)) << "the maximum again";
        EXPECT_TRUE(f->isVisible());
        f->Editor()->setText("3");
        QTest::keyClick(f->Editor(), Qt::Key_Return);
    });
    form.exec();
    EXPECT_DOUBLE_EQ(form.Value(), 3);
}

// ---------------------------------------------------------------- pump visibility

TEST(PumpPanelDialogs, VisibilitySavedOnlyOnAChange)
{
    std::vector<std::set<std::int32_t>> saved;
    auto save = [&](const std::set<std::int32_t>& s) { saved.push_back(s); };
    auto clickOk = [](TPumpSideVisiblityDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    };
    OnModal<TPumpSideVisiblityDialog>([&](TPumpSideVisiblityDialog* d) {
        ASSERT_EQ(d->Table()->rowCount(), 3);
        EXPECT_EQ(d->Table()->item(1, 1)->checkState(), Qt::Unchecked);
        clickOk(d);
    });
    EXPECT_FALSE(EditPumpVisibility({1, 2, 3}, {2}, save));
    EXPECT_TRUE(saved.empty()) << "no change: Cancel, nothing saved";
    OnModal<TPumpSideVisiblityDialog>([&](TPumpSideVisiblityDialog* d) {
        d->Table()->item(2, 1)->setCheckState(Qt::Unchecked);
        clickOk(d);
    });
    EXPECT_TRUE(EditPumpVisibility({1, 2, 3}, {2}, save));
    EXPECT_EQ(saved, (std::vector<std::set<std::int32_t>>{{2, 3}}));
}

// ---------------------------------------------------------------- tank choice

TEST(PumpPanelDialogs, TankButtonsMainTankFirst)
{
    OnModal<TTankChoiceForm>([](TTankChoiceForm* f) {
        ASSERT_EQ(f->Buttons().size(), 3u);
        EXPECT_EQ(f->Buttons()[0]->text(), QString("&1"));
        QTest::mouseClick(f->Buttons()[2], Qt::LeftButton);
    });
    EXPECT_EQ(ChooseTankButton({1, 4, 6}), 6);
    OnModal<TTankChoiceForm>([](TTankChoiceForm* f) { f->reject(); });
    EXPECT_EQ(ChooseTankButton({1, 4}), 0) << "closed without a choice";
}

// ---------------------------------------------------------------- coupon numbers

TEST(PumpPanelDialogs, CouponNumbersByTheKindsMask)
{
    db::TSqliteDeskConnection db(os::testing::FreshTestFolder("coupon_numbers") + "/coupons.db3");
    db.Exec("CREATE TABLE coupons (ID INTEGER, Name CHAR(40), InLiters BOOLEAN, IsCard BOOLEAN, IsHidden BOOLEAN, "
            "Nominals CHAR(250), InputByMask BOOLEAN, ImManualInput BOOLEAN, NumberingBySeries BOOLEAN, "
            "InputMask CHAR(40), AdvText CHAR(250), EcrSection INTEGER, DontPrintChecks BOOLEAN, "
            "DontSearchInGivenCoupons BOOLEAN, UseCreditRPT BOOLEAN)");
    db.Exec("CREATE TABLE CouponSeries (CouponCode INTEGER, SeriesID SMALLINT, ProductCode INTEGER, "
            "Series CHAR(10), Nominal INTEGER)");
    db.Exec("CREATE TABLE CouponDiscounts (CouponCode INTEGER, ProductCode INTEGER, DiscountType INTEGER, "
            "DiscountValue FLOAT)");
    db.Exec("INSERT INTO coupons VALUES (2, 'Серийные', 1, 0, 0, '', 1, 1, 1, '$$####', '', NULL, 0, 0, 0)");
    db.Exec("INSERT INTO CouponSeries VALUES (2, 7, 92, 'AB', 20)");
    data::TDeskDbAdapter store(db);
    const auto kinds = terminals::LoadCouponKinds(store);
    ASSERT_EQ(kinds.size(), 1u);

    terminals::TCouponNumbersRecord numbers;
    double amount = 0;
    OnModal<TCouponNumbersForm>([](TCouponNumbersForm* f) {
        f->Input()->setText("AB0002");
        QTest::keyClick(f->Input(), Qt::Key_Return);
        EXPECT_TRUE(f->Input()->text().isEmpty());
        f->Input()->setText("AB0001");
        QTest::keyClick(f->Input(), Qt::Key_Return);
        EXPECT_EQ(f->bells, 1) << "the scanned coupon is taken already";
        f->Input()->setText("XY12");
        QTest::keyClick(f->Input(), Qt::Key_Return);
        EXPECT_EQ(f->bells, 2) << "not the kind's mask";
        EXPECT_EQ(f->CountLabel()->text(), QStringLiteral("Талонов: 2"));
        EXPECT_EQ(f->TotalLabel()->text(), QStringLiteral("Всего: 40л"));
        f->Input()->setText("AB0003");
        QTest::keyClick(f->Input(), Qt::Key_Return);
        f->Grid()->setCurrentCell(2, 0);
        QTest::keyClick(f->Grid(), Qt::Key_Delete);
        EXPECT_EQ(f->Grid()->rowCount(), 2) << "Delete takes the coupon out again";
        EXPECT_DOUBLE_EQ(f->Amount(), 40);
        for (QPushButton* b : f->findChildren<QPushButton*>())
            if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    });
    ASSERT_TRUE(EnterCouponNumbers(*kinds[0], "AB0001", numbers, amount));
    EXPECT_EQ(numbers.Count, 2);
    EXPECT_TRUE(numbers.Contains(1, 7) && numbers.Contains(2, 7));
    EXPECT_DOUBLE_EQ(amount, 40);
    OnModal<TCouponNumbersForm>([](TCouponNumbersForm* f) { f->reject(); });
    EXPECT_FALSE(EnterCouponNumbers(*kinds[0], "", numbers, amount));
    EXPECT_EQ(numbers.Count, 0) << "cancelled: no numbers kept";
}

// A kind whose numbers cannot be typed takes its coupons from the reader:
// the pump view's coupon window listens to the station's barcode holder
// while it is shown, and only then.
TEST(PumpPanelDialogs, CouponNumbersScannedWhileTheWindowIsOpen)
{
    db::TSqliteDeskConnection db(os::testing::FreshTestFolder("coupon_numbers_scanned") + "/coupons.db3");
    db.Exec("CREATE TABLE coupons (ID INTEGER, Name CHAR(40), InLiters BOOLEAN, IsCard BOOLEAN, IsHidden BOOLEAN, "
            "Nominals CHAR(250), InputByMask BOOLEAN, ImManualInput BOOLEAN, NumberingBySeries BOOLEAN, "
            "InputMask CHAR(40), AdvText CHAR(250), EcrSection INTEGER, DontPrintChecks BOOLEAN, "
            "DontSearchInGivenCoupons BOOLEAN, UseCreditRPT BOOLEAN)");
    db.Exec("CREATE TABLE CouponSeries (CouponCode INTEGER, SeriesID SMALLINT, ProductCode INTEGER, "
            "Series CHAR(10), Nominal INTEGER)");
    db.Exec("CREATE TABLE CouponDiscounts (CouponCode INTEGER, ProductCode INTEGER, DiscountType INTEGER, "
            "DiscountValue FLOAT)");
    db.Exec("INSERT INTO coupons VALUES (2, 'Только сканер', 1, 0, 0, '', 1, 0, 1, '$$####', '', NULL, 0, 0, 0)");
    db.Exec("INSERT INTO CouponSeries VALUES (2, 7, 92, 'AB', 20)");
    data::TDeskDbAdapter store(db);
    const auto kinds = terminals::LoadCouponKinds(store);
    ASSERT_EQ(kinds.size(), 1u);

    core::TVariantHolder reader;
    TQtViewCardDialogs dialogs(0, &reader);
    terminals::TCouponNumbersRecord numbers;
    double amount = 0;
    OnModal<TCouponNumbersForm>([&reader](TCouponNumbersForm* f) {
        EXPECT_TRUE(f->Input()->isReadOnly()) << "the kind takes no typed numbers";
        EXPECT_TRUE(reader.HasListeningDependents());
        reader.SetValue(rtl::Variant("AB0002"));
        reader.SetValue(rtl::Variant("AB0003"));
        EXPECT_EQ(f->Grid()->rowCount(), 2) << "each scanned coupon is taken";
        reader.SetValue(rtl::Variant("AB0002"));
        EXPECT_EQ(f->bells, 1) << "a coupon scanned twice is refused";
        QTest::keyClick(f->Input(), Qt::Key_5);
        EXPECT_EQ(f->bells, 2) << "a typed digit only rings";
        EXPECT_EQ(f->TotalLabel()->text(), QStringLiteral("Всего: 40л"));
        QTest::keyClick(f->Input(), Qt::Key_Return);
    });
    ASSERT_TRUE(dialogs.AskCouponNumbers(*kinds[0], 92, 1, "", numbers, amount));
    EXPECT_EQ(numbers.Count, 2);
    EXPECT_TRUE(numbers.Contains(2, 7) && numbers.Contains(3, 7));
    EXPECT_DOUBLE_EQ(amount, 40);
    EXPECT_FALSE(reader.HasListeningDependents()) << "the window stopped listening when it shut";
}

}  // namespace
