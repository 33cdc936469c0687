// The main window on a demo station, offscreen: the operator starts a cash
// fuelling from a pump view and the view follows it through starting,
// output and completion while the pump's poller runs on the test's thread
// and clock; the sale ends up in "output" and on the status line.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <utility>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/version_info.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/alarm_sound.h"
#include "station/app/main_window_logic.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/data/start_work.h"
#include "core/base/runtime/program_options.h"
#include "station/pumppanel/ui/big_pump_view.h"
#include "station/ui/main_form.h"
#include "station/ui/main_menu_bar.h"
#include <QKeySequence>
#include "station/app/menu_registry.h"
#include "station/ui/tests/demo_workstation_fixture.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/touch_keyboard.h"
#include "station/ui/touch_fuel_panel.h"
#include "station/ui/touch_menu_panel.h"
#include "station/ui/touch_operator_panel.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/touch_controls.h"
#include "station/app/power_events.h"
#include "station/cards/ui/card_info_form.h"
#include "station/app/ui/card_menu_station.h"
#include "station/cards/ui/card_payment_forms.h"
#include "station/data/ui/credit_entry_form.h"
#include "station/cards/ui/purse_credit_window.h"
#include "station/cards/card_operation.h"
#include "devices/pumps/product_state.h"
#include "station/cards/card_reader_manager.h"
#include <QDoubleSpinBox>
#include <QTextEdit>

#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/os/registry.h"
#include "station/ui/window_placement.h"
#include "station/data/payment_type_change.h"
#include "station/data/ui/payment_type_change_form.h"
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;

class DemoWorkstation : public station::ui::testing::DemoWorkstationFixture {
protected:
    core::HeadlessDialogService dialogs;

    void SetUp() override
    {
        core::SetDialogService(&dialogs);
        DemoWorkstationFixture::SetUp();
    }
    void TearDown() override
    {
        DemoWorkstationFixture::TearDown();
        core::SetDialogService(nullptr);
    }
};

TEST_F(DemoWorkstation, CashFuellingFromAPumpViewRunsToASaleInOutput)
{
    ASSERT_EQ(form->Views().size(), 2u) << "one view per fuelling point";
    EXPECT_FALSE(form->BigPanel()->isHidden());
    station::ui::TPumpView* view = form->FindView(1);
    ASSERT_NE(view, nullptr);
    auto stateText = [&] { return view->StateDisplay()->text().toStdString(); };
    for (int i = 0; i < 50 && stateText() != "Свободна"; ++i) Turn();
    ASSERT_EQ(stateText(), "Свободна") << "the first pump of the point is activated";
    EXPECT_EQ(view->ProductNameDisplay()->text(), QString("АИ-92, нал"));
    EXPECT_EQ(view->PumpNoDisplay()->Text(), QString("1"));
    EXPECT_EQ(view->PumpNoDisplay()->BrushColor(), pumppanel::colour::kSilver) << "the state colour fills the number";

    // Typed text that is no dose leaves the entry empty and starts nothing.
    // A pasted "-5" arrives whole; typed, the "-" alone is refused and the
    // 5 after it would be a dose of its own.
    struct Entry {
        const char* name;
        const char* text;
        bool pasted;
    } refused[] = {
        {"no number", "abc", false},
        {"negative", "-5", true},
    };
    for (const Entry& e : refused) {
        SCOPED_TRACE(e.name);
        view->DozeEntry()->clear();
        if (e.pasted)
            view->DozeEntry()->insert(QString::fromUtf8(e.text));
        else
            QTest::keyClicks(view->DozeEntry(), QString::fromUtf8(e.text));
        EXPECT_TRUE(view->Logic().Dose().empty);
        EXPECT_TRUE(view->DozeEntry()->text().isEmpty()) << "the refused text is taken back";
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(data->Forecourt().pumps.Items().front()->HasJob());
    }

    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "2,5");
    EXPECT_EQ(view->SumEntry()->text(), QString("131.00")) << "2.5 l at 52.40";
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(data->Forecourt().pumps.Items().front()->HasJob());

    std::vector<std::string> states;
    double peakLitres = 0;
    int turns = 0, rises = 0;
    double last = 0;
    for (; turns < 3000; ++turns) {
        Turn();
        const std::string s = stateText();
        if (states.empty() || states.back() != s) states.push_back(s);
        const double litres = view->SoldDozeDisplay()->text().toDouble();
        if (litres > last) ++rises;
        last = litres;
        peakLitres = std::max(peakLitres, litres);
        if (s == "Свободна" && states.size() > 2) break;
    }
    auto seen = [&](const char* text) { return std::find(states.begin(), states.end(), text) != states.end(); };
    EXPECT_LT(turns, 3000) << "the pump is free again";
    EXPECT_TRUE(seen("Запуск"));
    EXPECT_TRUE(seen("Отпуск"));
    EXPECT_TRUE(seen("Отпуск завершен"));
    EXPECT_GT(rises, 3) << "litres rise while the fuel runs";
    EXPECT_DOUBLE_EQ(peakLitres, 2.5);
    EXPECT_TRUE(view->DozeEntry()->text().isEmpty()) << "a fresh order";

    const db::TDeskRows out = connection->Query("SELECT \"PumpNo\", \"Amount\", \"Cost\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][0]), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][1]), 2.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][2]), 131.0);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][3]), 0) << "cash";
    EXPECT_EQ(data->ShiftRevenue(), rtl::Currency::FromDouble(131.0));
    EXPECT_TRUE(form->StatusPanel(3)->text().startsWith("Выручка: 131")) << form->StatusPanel(3)->text().toStdString();

    // The shift closes elsewhere: the hub's notice repaints the shift panel.
    EXPECT_EQ(form->StatusPanel(1)->text(), QString("Смена 1"));
    data->SetShiftState(false, rtl::Now());
    evts->RelayStateChanged.Notify();
    EXPECT_EQ(form->StatusPanel(1)->text(), QString("НЕТ СМЕНЫ"));
}

TEST_F(DemoWorkstation, TheWindowAsksHowAReturnReceiptIsMade)
{
    pumps::TForecourt& fc = data->Forecourt();
    pumps::IReturnReceiptDialog* dialog = fc.services.returnReceiptDialog;
    ASSERT_NE(dialog, nullptr) << "the job's return receipt question reaches the operator";
    // Answers the station's settings give without showing "Чек возврата".
    struct Case {
        const char* name;
        std::int32_t retCheckType;
        int kind, answer;
    } cases[] = {
        {"returns are off", 1, 2, -1},
        {"the station's one receipt", 0, 0, 0},
        {"the station's two receipts", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fc.config.retCheckType = c.retCheckType;
        EXPECT_EQ(dialog->Ask("ТРК 1: Пауза.", c.kind), c.answer);
    }
}

// An account job that ends short: the pump asks the operator how much of
// the undelivered rest goes back to the account ("Возврат по ведомости"),
// and the job books the dose less what was returned.
TEST_F(DemoWorkstation, TheWindowAsksTheReturnOfAnUndeliveredAccountPart)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_NE(fc.services.returnDialog, nullptr) << "the job's return question reaches the operator";
    pumps::TPump* pump = fc.pumps.Items().front();
    pump->Job.PaymentKind = 0x20000005;
    pump->Job.Dose = 40000;
    pump->Job.FinalDose = 26500;
    QString caption, shown;
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<station::ui::TReturnAmountEntryForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr) << "the return amount window is shown";
        caption = f->windowTitle();
        shown = f->Editor()->text();
        f->Editor()->setText("10");
        QTest::keyClick(f->Editor(), Qt::Key_Return);
    });
    pump->AskAccountReturn();
    EXPECT_EQ(caption, QString("Возврат по ведомости"));
    EXPECT_EQ(shown.toStdString(), rtl::FormatFloat("0.##", 13.5)) << "the undelivered litres are proposed";
    EXPECT_EQ(pump->Job.FinalDose, 30000) << "10 l of the 13.5 went back";
}

TEST_F(DemoWorkstation, TheActiveViewTakesCardsAndFillsTheLargePanel)
{
    core::SetProgOpt(0x20000080, true);  // discounts
    core::SetProgOpt(0x30040000, true);  // percent discount cards
    station::ui::TPumpView* view = form->FindView(1);
    station::ui::TPumpView* other = form->FindView(2);
    ASSERT_TRUE(view && other);
    for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    // No active view: a card reaches nobody.
    form->ActiveViewDiscountCardCode("9900123050023");
    EXPECT_EQ(view->Logic().PaymentType(), 0);
    EXPECT_TRUE(form->BigPumpView()->isHidden());

    form->ActivatePumpView(1);
    EXPECT_FALSE(form->BigPumpView()->isHidden());
    EXPECT_TRUE(form->BigPanel()->isHidden());
    EXPECT_EQ(form->BigPumpView()->Control("bvDozeLabel")->text(), QString("Доза"));
    EXPECT_EQ(form->BigPumpView()->toolTip(), QString("Окно активной ТРК"));
    for (const auto& [name, hint] : {std::pair{"bvFuelName", "Тип НП и оплата"}, {"bvPriceDisplay", "Цена НП"},
                                     {"bvStateDisplay", "Состояние ТРК"}, {"bvCounter", "Счетчик ТРК"}})
        EXPECT_EQ(form->BigPumpView()->Control(name)->toolTip(), QString::fromUtf8(hint)) << name;
    EXPECT_EQ(form->BigPumpView()->ProgressBar()->toolTip(), QString("Индикатор процесса отпуска НП"));
    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "3");
    // 5 % off, card 123 (EAN-13 "99" "00123" "0500" "2" + check digit).
    form->ActiveViewDiscountCardCode("9900123050023");
    EXPECT_EQ(view->Logic().PaymentType(), -3);
    EXPECT_EQ(other->Logic().PaymentType(), 0) << "only the active view";
    EXPECT_TRUE(form->BigPumpView()->InfoLine()->text().contains(QString("скидочная карта №<b>123</b>")));
    // Page Up goes to the plug-ins' cumulative discount information (none
    // loaded here: nothing shows, nothing breaks).
    EXPECT_TRUE(view->Keys().hooks.cumulativeInfo);
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(view->Logic().PaymentType(), -3) << "the order as it was";
    EXPECT_EQ(form->BigPumpView()->Control("bvCostDisplay")->text(), view->SumEntry()->text());

    // The output moves on the large panel.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(view->Logic().Pump()->HasJob());
    QLabel* sold = form->BigPumpView()->Control("bvDozeDisplay");
    for (int i = 0; i < 300 && !(view->Logic().State() == 20 && view->Logic().SoldMl() > 0); ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 20);
    EXPECT_EQ(form->BigPumpView()->Control("bvDozeLabel")->text(), QString("Отпущено"));
    EXPECT_EQ(sold->text(), view->SoldDozeDisplay()->text());
    EXPECT_EQ(sold->text().toDouble(), view->Logic().SoldMl() / 1000.0);
    EXPECT_EQ(form->BigPumpView()->Control("bvCostDisplay")->text(), view->DozeEntry()->text()) << "what is left";
    EXPECT_TRUE(form->BigPumpView()->InfoLine()->text().contains(QString("Заказ: ")));
    for (int i = 0; i < 3000 && view->Logic().State() != 8; ++i) Turn();
    core::ResetProgramOptions();
}

// The operator types an order on the active view and watches the large
// panel, runs a post-paid fuelling to its end, types the money at once and
// pays; through all of it the view stays the active one.
TEST_F(DemoWorkstation, TheActiveViewIsTypedOnPaidAndKeptThroughAPostpaidFuelling)
{
    station::ui::TPumpView* view = form->FindView(1);
    station::ui::TPumpView* other = form->FindView(2);
    ASSERT_TRUE(view && other);
    for (int i = 0; i < 50 && (view->Logic().State() != 8 || other->Logic().State() != 8); ++i) Turn();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ActivatePumpView(1);
    ASSERT_TRUE(view->IsActive());
    station::ui::TBigPumpView* big = form->BigPumpView();

    // Regression: the large panel kept the first character typed.
    struct {
        const char* name;
        QLineEdit* entry;
        const char* typed;
        const char* display;
    } typing[] = {
        {"a dose of ten litres", view->DozeEntry(), "10", "bvDozeDisplay"},
        {"a dose of 999 litres", view->DozeEntry(), "999", "bvDozeDisplay"},
        {"a sum of 500", view->SumEntry(), "500", "bvCostDisplay"},
    };
    for (const auto& t : typing) {
        SCOPED_TRACE(t.name);
        view->Logic().ResetEntry(false);
        view->Repaint();
        t.entry->setFocus();
        t.entry->clear();
        QTest::keyClicks(t.entry, t.typed);
        EXPECT_EQ(big->Control(t.display)->text(), t.entry->text());
        EXPECT_EQ(big->Control("bvCostDisplay")->text(), view->SumEntry()->text());
        EXPECT_EQ(big->Control("bvDozeDisplay")->text(), view->DozeEntry()->text());
    }

    // Three litres paid after the fuelling (Ctrl+Enter).
    view->Logic().ResetEntry(false);
    view->Repaint();
    view->DozeEntry()->setFocus();
    QTest::keyClicks(view->DozeEntry(), "3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(view->Logic().Pump()->HasJob());
    bool othersActive = false;
    for (int i = 0; i < 3000 && view->Logic().State() != 31; ++i) {
        Turn();
        othersActive = othersActive || other->IsActive();
    }
    ASSERT_EQ(view->Logic().State(), 31) << "Отпуск завершен";
    EXPECT_FALSE(othersActive) << "the running fuelling keeps its view active";
    // Regression: the money typed at once went nowhere until the sum was
    // clicked.
    EXPECT_EQ(QApplication::focusWidget(), view->SumEntry());
    QTest::keyClicks(QApplication::focusWidget(), "200");
    EXPECT_EQ(view->SumEntry()->text(), QString("200"));
    const double cost = view->Logic().Pump()->DoseToAmount(3000).ToDouble();
    EXPECT_NEAR(view->Logic().Change().value, 200 - cost, 0.005);
    // Regression: the large panel never showed the change.
    EXPECT_EQ(big->Control("bvCostDisplay")->text(), QString("200"));
    EXPECT_FALSE(big->Control("bvRemainderDisplay")->isHidden());
    EXPECT_EQ(big->Control("bvRemainderDisplay")->text(), view->RemainderDisplay()->text());
    EXPECT_FALSE(view->RemainderDisplay()->text().isEmpty());

    // Paid: the job ends and the view is free again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    for (int i = 0; i < 3000 && !(view->Logic().State() == 8 && !view->Logic().Pump()->HasJob()); ++i) {
        Turn();
        othersActive = othersActive || other->IsActive();
    }
    ASSERT_EQ(view->Logic().State(), 8);
    EXPECT_TRUE(view->IsActive());
    EXPECT_FALSE(othersActive);
    EXPECT_EQ(view->StateDisplay()->text(), QString("Свободна"));
    EXPECT_EQ(big->Control("bvStateDisplay")->text(), QString("Свободна"));
    // Regression: the line after the sale read "[Отпущено: 0л / 0,00 р.]".
    const QString info = big->InfoLine()->text();
    EXPECT_TRUE(info.contains(QString("Отпущено: <font color=\"blue\"><b>3л</b></font>"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QString("Уплачено/Сдача: "))) << info.toStdString();

    // Regression: a state that hides the entries (the reset after a job,
    // here the shift closed elsewhere) let the focused entry pass the focus
    // on (to the other entry, then to the next view), and the next view
    // became the active one while this view was left half painted. The
    // same while another window (a wait message, the register's tape) is
    // active: the main window gives the focus back when it is active again.
    struct {
        const char* name;
        QLineEdit* entry;
        bool otherWindow;
    } hiding[] = {
        {"the dose has the focus", view->DozeEntry(), false},
        {"the sum has the focus, as after a post-payment", view->SumEntry(), false},
        {"the sum has it, another window is active", view->SumEntry(), true},
    };
    for (const auto& h : hiding) {
        SCOPED_TRACE(h.name);
        data->Forecourt().site.shiftOpen = true;
        for (station::ui::TPumpView* v : form->Views()) v->UpdateState();
        ASSERT_EQ(view->Logic().State(), 8);
        h.entry->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), h.entry);
        QWidget elsewhere;
        if (h.otherWindow) {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        // Where the toolkit passes the focus on depends on the window's
        // focus chain: an entry taking it while they are hidden is the
        // fault, whichever widget comes next.
        struct TFocusIns : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::FocusIn) ++count;
                return false;
            }
        } focusIns;
        view->DozeEntry()->installEventFilter(&focusIns);
        view->SumEntry()->installEventFilter(&focusIns);
        data->Forecourt().site.shiftOpen = false;
        for (station::ui::TPumpView* v : form->Views()) v->UpdateState();
        view->DozeEntry()->removeEventFilter(&focusIns);
        view->SumEntry()->removeEventFilter(&focusIns);
        ASSERT_TRUE(view->DozeEntry()->isHidden()) << view->StateDisplay()->text().toStdString();
        EXPECT_EQ(focusIns.count, 0) << "no entry took the focus on its way out";
        if (h.otherWindow) {
            elsewhere.close();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        EXPECT_TRUE(view->IsActive());
        EXPECT_FALSE(other->IsActive());
        EXPECT_EQ(QApplication::focusWidget(), view) << "the view keeps the focus for its keys";
        EXPECT_EQ(big->Control("bvStateDisplay")->text(), view->StateDisplay()->text());
    }
    data->Forecourt().site.shiftOpen = true;
    for (station::ui::TPumpView* v : form->Views()) v->UpdateState();
    ASSERT_EQ(view->Logic().State(), 8);
    EXPECT_TRUE(view->IsActive());
    // The sum was left last: the dose takes it, as a click on the view
    // would give it.
    EXPECT_EQ(QApplication::focusWidget(), view->DozeEntry()) << "the next order is typed at once";
}

// A scanned code no window waited for reaches the view the main window marks
// active, as the input routing decides; with no active view it is consumed.
TEST_F(DemoWorkstation, ScannedCardsReachTheActiveViewThroughTheRouting)
{
    core::SetProgOpt(0x20000080, true);  // discounts
    core::SetProgOpt(0x30040000, true);  // percent discount cards
    station::ui::TPumpView* view = form->FindView(1);
    station::ui::TPumpView* other = form->FindView(2);
    ASSERT_TRUE(view && other);
    for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    station::ui::TMainFormBarcodeTargets targets(*form);
    station::TRouteOptions options;
    options.shiftOpen = true;
    // Discount card 123, card type 2 (EAN-13 "99" "00123" "0500" "2" + check digit).
    const std::string card = "9900123050023";
    EXPECT_FALSE(targets.PumpViewActive());
    EXPECT_EQ(station::RouteBarcode(card, options, targets).route, station::TRoute::MagneticCard);
    EXPECT_EQ(view->Logic().PaymentType(), 0) << "no active view: consumed";

    form->ActivatePumpView(1);
    EXPECT_TRUE(targets.PumpViewActive());
    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "3");
    // The view stays the routing's target while another widget has the
    // focus (a reader's entry window).
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.setFocus();
    EXPECT_TRUE(targets.PumpViewActive());
    EXPECT_EQ(station::RouteBarcode(card, options, targets).route, station::TRoute::MagneticCard);
    EXPECT_EQ(view->Logic().PaymentType(), -3) << "the discount card of the active view";
    EXPECT_EQ(other->Logic().PaymentType(), 0);
    EXPECT_TRUE(form->BigPumpView()->InfoLine()->text().contains(QString("скидочная карта №<b>123</b>")));

    // While the shop sale window is shown it takes every code: the plug-ins
    // first, else the window as a ware or a discount card.
    std::vector<std::string> added;
    bool pluginTakes = false;
    form->shopWindowVisible = [] { return true; };
    form->shopAddBarcode = [&](const std::string& code) { added.push_back(code); };
    form->shopHandleBarcode = [&](const std::string&) { return pluginTakes; };
    options.shopSupport = true;
    EXPECT_EQ(station::RouteBarcode("4600000000015", options, targets).route, station::TRoute::ShopWindow);
    EXPECT_EQ(added, std::vector<std::string>{"4600000000015"});
    pluginTakes = true;
    EXPECT_EQ(station::RouteBarcode("4600000000022", options, targets).route, station::TRoute::ShopWindow);
    EXPECT_EQ(added.size(), 1u) << "a plug-in took the second";
    form->shopWindowVisible = nullptr;
    form->shopAddBarcode = nullptr;
    form->shopHandleBarcode = nullptr;
    core::ResetProgramOptions();
}

// A numbered coupon scanned at the main window: the kinds whose mask takes
// the number are found, the active view sells the coupon with the scanned
// number as its first one; without a view or a shift the bell says why.
TEST_F(DemoWorkstation, AScannedCouponIsSoldOnTheActiveView)
{
    core::SetProgOpt(0x00000080, true);  // coupon sales
    station::ui::TPumpView* view = form->FindView(1);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    const std::int32_t product = view->Logic().Pump()->ProductCode();
    connection->Exec("DELETE FROM coupons");
    connection->Exec("DELETE FROM CouponSeries");
    connection->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, "
                     "InLiters, InputByMask, InputMask) VALUES (3, 'Номерной', 0, 0, 0, 0, '', 1, 1, '$$####')");
    connection->Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (3, 7, " +
                     std::to_string(product) + ", 'AB', 10)");
    data->LoadCouponKinds();

    struct BellTargets final : station::ui::TMainFormBarcodeTargets {
        using TMainFormBarcodeTargets::TMainFormBarcodeTargets;
        void RingBell(const std::string& text) override { bells.push_back(text); }
        std::vector<std::string> bells;
    } targets(*form);
    station::TRouteOptions options;
    options.shiftOpen = true;

    struct Case {
        const char* name;
        const char* code;
        station::TRoute route;
        const char* bell;  // nullptr: none
    } refused[] = {
        {"no active view", "AB0042", station::TRoute::Coupon, "ТРК не выбрана"},
        {"no kind's mask", "AB42", station::TRoute::NotAccepted, "ШТРИХ-КОД НЕ ПРИНЯТ"},
        {"a series nobody has", "XY0042", station::TRoute::NotAccepted, "ШТРИХ-КОД НЕ ПРИНЯТ"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        targets.bells.clear();
        EXPECT_EQ(station::RouteBarcode(c.code, options, targets).route, c.route);
        EXPECT_EQ(targets.bells, std::vector<std::string>{c.bell});
        EXPECT_EQ(view->Logic().PaymentType(), 0) << "the order is untouched";
    }

    // The active view takes it: the coupon numbers window opens with the
    // scanned coupon in it.
    form->ActivatePumpView(1);
    targets.bells.clear();
    int rows = -1;
    QTimer::singleShot(0, [&rows] {
        auto* numbers = qobject_cast<station::ui::TCouponNumbersForm*>(QApplication::activeModalWidget());
        ASSERT_NE(numbers, nullptr);
        rows = numbers->Grid()->rowCount();
        for (QPushButton* b : numbers->findChildren<QPushButton*>())
            if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    });
    EXPECT_EQ(station::RouteBarcode("ab0042", options, targets).route, station::TRoute::Coupon);
    EXPECT_TRUE(targets.bells.empty());
    EXPECT_EQ(rows, 1) << "the scanned coupon is the first one";
    EXPECT_EQ(view->Logic().PaymentType(), 3) << "a coupon-paid order of the kind";
    EXPECT_TRUE(view->Logic().CouponNumbers().Contains(42, 7));

    // With the shift closed the coupon is refused.
    view->Logic().ResetOrder();
    data->SetShiftState(false, rtl::Now());
    targets.bells.clear();
    EXPECT_EQ(station::RouteBarcode("AB0043", options, targets).route, station::TRoute::Coupon);
    EXPECT_EQ(targets.bells, std::vector<std::string>{"Смена не открыта"});
    EXPECT_NE(view->Logic().PaymentType(), 3);
    core::ResetProgramOptions();
}

// The operator picks a pump view with the mouse: whatever part of it is
// clicked, that view becomes the active one and fills the large panel in
// place of "ТРК не выбрана"; a click into an entry keeps the focus there.
// The journals' payment change keeps its list between changes; a package
// installed meanwhile that brings a coupon kind puts it on the list.
TEST_F(DemoWorkstation, AnInstalledPackagesCouponKindReachesThePaymentChange)
{
    const bool wasOn = core::IsOpt(0x00000080);
    core::SetProgOpt(0x00000080, true);  // coupon sales
    auto* changer = dynamic_cast<station::ui::TPaymentTypeChanger*>(station::PaymentTypeChanger());
    ASSERT_NE(changer, nullptr);
    const auto listed = [&](const char* name) {
        QListWidget* list = changer->Form()->PaymentTypeList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(QString::fromUtf8(name))) return true;
        return false;
    };
    QTimer::singleShot(0, [&] {
        if (changer->Form()) changer->Form()->reject();
    });
    station::TPaymentChangeArgs args;
    args.code = 0;
    EXPECT_FALSE(changer->ChangePaymentType(args));
    ASSERT_NE(changer->Form(), nullptr);
    EXPECT_FALSE(listed("Талон новый"));
    connection->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, "
                     "InLiters, InputByMask) VALUES (41, 'Талон новый', 0, 0, 0, 0, '', 1, 0)");
    evts->ConfigInstalled.Notify();
    EXPECT_TRUE(listed("Талон новый"));
    core::SetProgOpt(0x00000080, wasOn);
}

TEST_F(DemoWorkstation, AClickOnAPumpViewMakesItActive)
{
    station::ui::TPumpView* first = form->FindView(1);
    station::ui::TPumpView* second = form->FindView(2);
    ASSERT_TRUE(first && second);
    for (int i = 0; i < 50 && (first->Logic().State() != 8 || second->Logic().State() != 8); ++i) Turn();
    ASSERT_FALSE(form->BigPanel()->isHidden());
    EXPECT_EQ(form->BigPanel()->text(), QString("ТРК не выбрана"));
    EXPECT_TRUE(form->BigPumpView()->isHidden());
    // Shown, the window puts the focus into a view, which makes that one
    // active; the clicks below move it.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // A click elsewhere on a free view hands the focus to an entry: the dose,
    // or the sum when the view's dose entry was left last.
    enum Focus { kTarget, kDose, kSum };
    struct {
        const char* name;
        std::function<QWidget*()> target;
        station::ui::TPumpView* active;
        Focus focus;
    } cases[] = {
        {"the state line of the second view", [&] { return second->StateDisplay(); }, second, kDose},
        // Shown, the window had put the focus into the first view's dose.
        {"the number of the first view, its dose left", [&] { return first->PumpNoDisplay(); }, first, kSum},
        {"the sum entry of the second view", [&] { return second->SumEntry(); }, second, kTarget},
        {"the product line of the first view, its sum left", [&] { return first->ProductNameDisplay(); }, first,
         kDose},
        {"the dose entry of the first view, already active", [&] { return first->DozeEntry(); }, first, kTarget},
        {"the frame of the second view, its sum left", [&] { return second; }, second, kDose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.target();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        station::ui::TPumpView* other = c.active == first ? second : first;
        EXPECT_TRUE(c.active->IsActive());
        EXPECT_FALSE(other->IsActive()) << "one active view at a time";
        EXPECT_TRUE(form->BigPanel()->isHidden());
        EXPECT_FALSE(form->BigPumpView()->isHidden());
        EXPECT_EQ(form->BigPumpView()->Control("bvPumpNoDisplay")->text(), c.active->PumpNoDisplay()->Text());
        EXPECT_EQ(form->ActivePumpView(), c.active->Logic().PointNo());
        QWidget* focus = c.focus == kTarget ? target : c.focus == kDose ? c.active->DozeEntry() : c.active->SumEntry();
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
    // Digits typed after the pump was chosen are its dose, by a click or
    // from the keyboard.
    second->DozeEntry()->clear();
    QTest::mouseClick(second->StateDisplay(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClicks(QApplication::focusWidget(), "12");
    EXPECT_EQ(second->DozeEntry()->text(), QString("12"));
    QTest::mouseClick(second->PumpNoDisplay(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(QApplication::focusWidget(), second->DozeEntry()) << "a click on its own line keeps the entry";
    first->SumEntry()->clear();
    form->ActivatePumpView(1);
    ASSERT_EQ(QApplication::focusWidget(), first->SumEntry()) << "its dose entry was left last";
    QTest::keyClicks(QApplication::focusWidget(), "100");
    EXPECT_EQ(first->SumEntry()->text(), QString("100"));
}

TEST_F(DemoWorkstation, PumpVisibilityIsSavedAndAnnouncedOnlyOnAChange)
{
    app->SaveHiddenPumpSides({});  // the registry outlives a run
    int changes = 0;
    core::TDependent listener;
    listener.OnUpdate = [&](core::TDependent*, void*) { ++changes; };
    listener.SetModel(&evts->PumpViewsChanged);
    auto answer = [](bool hideSecond) {
        QTimer::singleShot(0, [hideSecond] {
            auto* d = qobject_cast<station::ui::TPumpSideVisiblityDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->Table()->rowCount(), 2);
            if (hideSecond) d->Table()->item(1, 1)->setCheckState(Qt::Unchecked);
            d->accept();
        });
    };
    answer(true);
    EXPECT_TRUE(station::ui::ShowPumpVisibility(*app));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(app->LoadHiddenPumpSides(false), (std::set<std::int32_t>{2}));
    answer(false);
    EXPECT_FALSE(station::ui::ShowPumpVisibility(*app));
    EXPECT_EQ(changes, 1) << "reopened without a change: nothing announced";
}

TEST_F(DemoWorkstation, PumpViewsStandRowByRowAndFollowThePaneWidth)
{
    ASSERT_EQ(form->Views().size(), 2u);
    station::ui::TPumpView* first = form->Views()[0];
    station::ui::TPumpView* second = form->Views()[1];
    QWidget* pane = first->parentWidget();
    ASSERT_NE(pane, nullptr);
    const int w = first->width(), h = first->height();
    ASSERT_GT(w, 0);
    pane->resize(2 * w + 40, pane->height());
    form->ArrangePumpViews();
    EXPECT_EQ(first->pos(), QPoint(6, 6));
    EXPECT_EQ(second->pos(), QPoint(6 + w + 6, 6)) << "side by side while both fit";
    pane->resize(w + 20, pane->height());
    form->ArrangePumpViews();
    EXPECT_EQ(second->pos(), QPoint(6, 6 + h + 6)) << "a narrower pane starts a new row";
    EXPECT_GE(form->ViewsMessage()->y(), second->geometry().bottom()) << "the message line stays below the views";
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
}

TEST_F(DemoWorkstation, PowerAndTemperatureNoticesFollowTheMonitor)
{
    station::TPowerEventHooks hooks;
    hooks.powerUpdated = [&] { evts->PowerStateUpdated.Notify(); };
    hooks.temperatureUpdated = [&] { evts->TemperatureStateUpdated.Notify(); };
    hooks.getLock = [] { return std::uint8_t{0}; };
    hooks.setLock = [](std::uint8_t) {};
    station::TPowerEvents power(hooks);
    QLabel* pane = form->PowerPane();
    power.PowerStateMessage(2, 300000 + 900000);
    EXPECT_TRUE(pane->isHidden()) << "no notice before the window knows the monitor";
    form->SetPowerEvents(&power);
    struct Row {
        const char* name;
        bool power;
        std::uint32_t first;
        std::int32_t second;
        const char* text;
    } rows[] = {
        {"mains failure, 15 minutes left", true, 2, 300000 + 900000,
         "СБОЙ ЭЛЕКТРОПИТАНИЯ!  ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 15 МИН. 00 СЕК."},
        {"power monitor failure", true, 1, 0,
         "СБОЙ МОНИТОРА ЭЛЕКТРОПИТАНИЯ. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!"},
        {"critical temperature", false, 2 | (71 << 8), 75, "КРИТИЧЕСКАЯ ТЕМПЕРАТУРА! (71°C). ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 60 СЕК."},
    };
    for (const Row& r : rows) {
        if (r.power)
            power.PowerStateMessage(r.first, r.second);
        else
            power.TemperatureStateMessage(r.first, r.second);
        EXPECT_FALSE(pane->isHidden()) << r.name;
        EXPECT_EQ(pane->text().toStdString(), r.text) << r.name;
        EXPECT_TRUE(pane->styleSheet().contains("red")) << r.name;
    }
    power.TemperatureStateMessage(1 | (40 << 8), 0);
    EXPECT_EQ(pane->text().toStdString(), "Температура в норме (40°C)");
    EXPECT_TRUE(pane->styleSheet().contains("green"));
    // A notice hides itself only while it is still the one shown: the
    // temperature's 5 s do not take the mains failure shown after it away.
    power.PowerStateMessage(2, 300000 + 2000000);
    QTest::qWait(5300);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(pane->text().toStdString(),
              "СБОЙ ЭЛЕКТРОПИТАНИЯ! РЕКОМЕНДУЕТСЯ ЗАВЕРШИТЬ ВСЕ ОПЕРАЦИИ И ВЫКЛЮЧИТЬ КОМПЬЮТЕР");
    power.PowerStateMessage(4, 0);
    EXPECT_EQ(pane->text().toStdString(), "Электропитание восстановлено");
    QTest::qWait(2300);
    EXPECT_TRUE(pane->isHidden()) << "restored power hides its notice after 2 s";
    power.PowerStateMessage(4, 0);
    power.PowerStateMessage(2, 300000 + 2000000);
    QTest::qWait(2300);
    EXPECT_FALSE(pane->isHidden()) << "a failure again before the 2 s: the notice stays";
    form->ShowKeyNotice("Для выхода продолжайте удерживать ключ");
    EXPECT_TRUE(pane->styleSheet().contains("red"));
    form->ShowKeyNotice("");
    EXPECT_TRUE(pane->isHidden());
    form->SetPowerEvents(nullptr);
}

// The office link's indicator: hidden without a link, else painted with the
// link state's colour at each tick; a double click asks for the hang-up.
TEST_F(DemoWorkstation, TheOfficeLinkIndicatorShowsTheLinkState)
{
    QLabel* indicator = form->LinkIndicator();
    ASSERT_NE(indicator, nullptr);
    form->Tick();
    EXPECT_TRUE(indicator->isHidden()) << "no link runs";
    std::uint8_t state = 0;
    int hangUps = 0;
    form->officeLinkState = [&state] { return state; };
    form->officeLinkHangUp = [&hangUps] { ++hangUps; };
    struct Row {
        std::uint8_t state;
        const char* style;
    } rows[] = {{1, "background: red;"}, {2, "background: lime;"}, {3, "background: aqua;"}, {0, ""}};
    for (const Row& r : rows) {
        state = r.state;
        form->Tick();
        EXPECT_FALSE(indicator->isHidden()) << int(r.state);
        EXPECT_EQ(indicator->styleSheet().toStdString(), r.style) << int(r.state);
    }
    QTest::mouseDClick(indicator, Qt::LeftButton);
    EXPECT_EQ(hangUps, 1);
    form->officeLinkState = nullptr;
    form->officeLinkHangUp = nullptr;
    form->Tick();
    EXPECT_TRUE(indicator->isHidden());
}

// The card terminal submenu's windows on the workstation: prices from the
// forecourt, the amount with four decimals, the information window.
TEST_F(DemoWorkstation, CardMenuWindowsOfTheWorkstation)
{
    station::ui::TQtCardMenuStation windows(*data, form.get());
    const auto prices = windows.ProductPrices();
    ASSERT_EQ(prices.size(), data->Forecourt().products.Items().size());
    ASSERT_FALSE(prices.empty());
    EXPECT_EQ(prices[0].productCode, data->Forecourt().products.Items()[0]->Code32());
    EXPECT_EQ(prices[0].price, data->Forecourt().products.Items()[0]->Price());

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<station::ui::TCreditEntryForm*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Кредитование карты");
        d->Editor()->setValue(12.3456);
        d->accept();
    });
    rtl::Currency amount;
    ASSERT_TRUE(windows.AskAmount("Кредитование карты", "Введите сумму кредита", amount));
    EXPECT_EQ(amount, rtl::Currency::FromDouble(12.3456)) << "four decimals kept";

    terminals::TFormattedInfo info;
    info.Text = "Баланс: 100 л";
    windows.ShowInformation(3, "Касса", true, info);
    ASSERT_NE(windows.LastInformation(), nullptr);
    EXPECT_TRUE(windows.LastInformation()->Box()->toPlainText().contains("Баланс: 100 л"));
    windows.LastInformation()->close();

    // The data module settles a queued information query: its text reaches
    // the same window through the workstation's result windows.
    station::SetCardMenuStation(&windows);
    {
        station::ui::TCardResultWindows results(*data);
        station::TCardOperation op(3, 42);
        op.FormattedInfo().Text = "Терминал v2";
        ASSERT_EQ(data->cardResultTakers, &results);
        data->cardResultTakers->ShowCardInfo(op, "Касса", false);
        ASSERT_NE(windows.LastInformation(), nullptr);
        EXPECT_TRUE(windows.LastInformation()->Box()->toPlainText().contains("Терминал v2"));
        windows.LastInformation()->close();
    }
    station::SetCardMenuStation(nullptr);
    EXPECT_EQ(data->cardResultTakers, nullptr) << "taken back with the windows";

    // The payment-card operations window: the display hooks change nothing
    // before it is shown; shown once with "Закрыть", its rows then follow
    // the hooks.
    station::TCardTransactionRow row;
    row.termId = 3;
    row.tranId = 51;
    row.tranType = 4;
    row.price = rtl::Currency::FromDouble(48);
    row.qtyThousandths = 12500;
    row.sum = rtl::Currency::FromDouble(600);
    windows.ShowCardTransaction(row);
    EXPECT_EQ(windows.CardTransactions(), nullptr);
    windows.ShowCardTransactions({row});
    station::ui::TCashCardTranDisplay* shown = windows.CardTransactions();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->OkButton()->text(), "Закрыть");
    EXPECT_EQ(shown->Grid()->rowCount(), 1);
    station::TCardTransactionState done;
    done.tranId = 51;
    done.status = 3;
    done.withAmounts = true;
    done.quantity10000 = 20000;
    done.amount10000 = 1000000;
    windows.SetCardTransactionState(done);
    ASSERT_EQ(shown->List().Rows().size(), 1u);
    EXPECT_EQ(shown->List().Rows()[0].TranStatus, 3);
    EXPECT_DOUBLE_EQ(shown->List().Rows()[0].Qty, 2.0) << "2 litres";
    EXPECT_EQ(shown->List().Rows()[0].Sum, rtl::Currency::FromDouble(100));
    EXPECT_EQ(shown->List().Rows()[0].Price, rtl::Currency::FromDouble(48)) << "the price stays";
    row.tranId = 52;
    windows.ShowCardTransaction(row);
    windows.ShowCardTransactions({row});
    EXPECT_EQ(windows.CardTransactions(), shown) << "made once";
    EXPECT_EQ(shown->Grid()->rowCount(), 2) << "a known transaction's row is updated, not added";
    station::TCardTransactionState failed;
    failed.tranId = 52;
    failed.status = 4;
    windows.SetCardTransactionState(failed);
    EXPECT_EQ(shown->List().Rows()[1].TranStatus, 4);
    shown->hide();
}

}  // namespace

namespace {

// A touch workstation: the window shows the touch column beside the views.
class TouchWorkstation : public DemoWorkstation {
protected:
    void SetUp() override
    {
        DemoWorkstation::SetUp();
        // The data module read the options from the station; the window
        // built after the option is set is a touch workstation's.
        core::SetProgOpt(0x40000008, true);  // touch screen
        form.reset();
        form = std::make_unique<station::ui::TMainForm>(*app);
    }
    void TearDown() override
    {
        DemoWorkstation::TearDown();
        core::ResetProgramOptions();
    }
};

// The column follows the active pump view: the pad's Enter and Cancel read
// what they do to it, the fuel strip offers its fuels, the dose transfer
// lists the other free views, and the menu panel opened for one view closes
// when another becomes active.
TEST_F(TouchWorkstation, TheTouchColumnFollowsTheActivePumpView)
{
    station::ui::TTouchOperatorPanel* touch = form->TouchPanel();
    ASSERT_NE(touch, nullptr);
    station::ui::TPumpView* first = form->FindView(1);
    station::ui::TPumpView* second = form->FindView(2);
    for (int i = 0; i < 50 && (first->Logic().State() != 8 || second->Logic().State() != 8); ++i) Turn();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(first->DozeEntry(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(first->IsActive());
    touch->CheckState();

    EXPECT_EQ(touch->Pad()->KeyOf(station::ui::kVkReturn)->Caption(), "Пуск") << "a free view starts";
    ASSERT_FALSE(touch->Fuels()->FuelButtons().empty());
    EXPECT_NE(touch->Fuels()->FuelButtons()[0]->Caption().find("АИ-92"), std::string::npos);
    touch->Pad()->SwitchTo(8);
    touch->CheckState();
    EXPECT_TRUE(touch->Pad()->TransferList()->Items().empty()) << "a free view has no dose to move";

    QMenu* shift = form->findChild<QMenuBar*>()->addMenu("Смена");
    shift->addAction("Открыть смену");
    touch->ToggleMenu();
    ASSERT_NE(touch->Menu(), nullptr);
    EXPECT_TRUE(touch->Pad()->isHidden());
    EXPECT_FALSE(touch->Menu()->Captions().empty()) << "the window's main menu";
    touch->CheckState();
    EXPECT_NE(touch->Menu(), nullptr) << "still the same view";
    QTest::mouseClick(second->DozeEntry(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(second->IsActive());
    touch->CheckState();
    EXPECT_EQ(touch->Menu(), nullptr) << "another view: the menu was the last one's";
    EXPECT_FALSE(touch->Pad()->isHidden());
}

// The floating keyboard of the touch column opens where the station keeps
// it for this workstation and stores where it is dragged to; it goes with
// the window.
TEST_F(TouchWorkstation, TheFloatingKeyboardKeepsItsPlaceInTheStation)
{
    db::IDeskConnection& c = data->Connection();
    const int wsid = data->Wsid();
    if (c.Query("SELECT 1 FROM TouchScrSettings WHERE WSID = ?", {rtl::Variant(wsid)}).Rows.empty())
        c.Query("INSERT INTO TouchScrSettings (WSID, BrushColor, ApplyToAll) VALUES (?, 8388736, 0)",
                {rtl::Variant(wsid)});
    c.Query("UPDATE TouchScrSettings SET KBLeft = 200, KBTop = 150, KBMinimized = 0 WHERE WSID = ?",
            {rtl::Variant(wsid)});
    station::ui::TTouchOperatorPanel* touch = form->TouchPanel();
    ASSERT_NE(touch, nullptr);
    form->show();
    // The keyboard button is on the switch strip a swipe over "/" brings.
    {
        QWidget* slash = touch->Pad()->KeyOf(111);
        ASSERT_NE(slash, nullptr);
        QTest::mousePress(slash, Qt::LeftButton, {}, QPoint(2, 2));
        QMouseEvent swipe(QEvent::MouseMove, QPointF(40, 2), QPointF(slash->mapToGlobal(QPoint(40, 2))), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slash, &swipe);
        QTest::mouseRelease(slash, Qt::LeftButton, {}, QPoint(40, 2));
    }
    ASSERT_TRUE(touch->Pad()->Button("keyboardBtn3")->isVisibleTo(touch->Pad()));
    QTest::mouseClick(touch->Pad()->Button("keyboardBtn3"), Qt::LeftButton);
    QPointer<station::ui::TKeyBoardFrm> kb = station::ui::FloatingKeyboard();
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->pos(), QPoint(200, 150));
    EXPECT_FALSE(kb->Minimised());

    const QPoint from(60, 10), to(100, 30);
    QTest::mousePress(kb, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(kb->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(kb, &move);
    QTest::mouseRelease(kb, Qt::LeftButton, {}, to);
    const db::TDeskRows stored =
        c.Query("SELECT KBLeft, KBTop FROM TouchScrSettings WHERE WSID = ?", {rtl::Variant(wsid)});
    ASSERT_EQ(stored.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(stored.Rows[0][0]), 240);
    EXPECT_EQ(rtl::VarToInt(stored.Rows[0][1]), 170);

    form.reset();
    EXPECT_TRUE(kb.isNull()) << "gone with the window";
}

TEST_F(DemoWorkstation, NoTouchColumnWithoutATouchScreen)
{
    EXPECT_EQ(form->TouchPanel(), nullptr);
}

// At a loading point the window keeps the orders over its pump views, hands
// the job notices to them and offers the two windows; elsewhere neither.
TEST_F(DemoWorkstation, ALoadingPointOffersTheOrdersAndSectionsWindows)
{
    EXPECT_EQ(form->FwsData(), nullptr);
    EXPECT_FALSE(station::MenuRegistry().HasCommand("Наряды"));
    pumps::TForecourt& fc = data->Forecourt();
    form.reset();
    fc.services.notices = nullptr;
    fc.site.workplaceType = 8;
    form = std::make_unique<station::ui::TMainForm>(*app);
    ASSERT_NE(form->FwsData(), nullptr);
    EXPECT_NE(fc.services.notices, nullptr) << "the job notices reach the orders";
    EXPECT_TRUE(station::MenuRegistry().HasCommand("Наряды"));
    EXPECT_TRUE(station::MenuRegistry().HasCommand("Секции"));
    ASSERT_TRUE(station::MenuRegistry().Click("Наряды"));
    ASSERT_TRUE(station::MenuRegistry().Click("Секции"));
    bool orders = false, sections = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        orders = orders || (w->objectName() == "FwsForm" && w->isVisible());
        sections = sections || (w->objectName() == "FwsDetailsForm" && w->isVisible());
    }
    EXPECT_TRUE(orders);
    EXPECT_TRUE(sections);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FwsForm" || w->objectName() == "FwsDetailsForm") w->close();
    QApplication::processEvents();
    form.reset();
    EXPECT_FALSE(station::MenuRegistry().HasCommand("Наряды")) << "the items leave with the window";
    EXPECT_EQ(fc.services.notices, nullptr) << "the notices the window set are gone with it";
    fc.site.workplaceType = 0;
}

}  // namespace

// The main window's panes, items and views as the operator meets them:
// the notice panes, the new-prices panel, the fiscal queue panel and its
// box, the money figures of the info switch, the views' saved places, their
// move and arrangement from the menu, the views made again when the shown
// sides change, and the big panel's clicks.
namespace {

using station::ui::TMainForm;
using station::ui::TPumpView;

// Every box noted with its title; a question answered as told.
class NotedBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        if (!r.buttons.empty() && r.buttons.front() == core::kCaptionYes)
            return yes ? 1 : 2;
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    bool yes = true;
};

// The saved places of the demo station's two views; none when a value is
// empty (it does not read).
void SavePlaces(const std::string& first, const std::string& second)
{
    os::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(station::kWorkstationKey, true));
    registry.WriteString("Pump1", first);
    registry.WriteString("Pump2", second);
}

class MainWindowPanes : public station::ui::testing::DemoWorkstationFixture {
protected:
    NotedBoxes boxes;
    void SetUp() override
    {
        core::SetDialogService(&boxes);
        SavePlaces("", "");
        DemoWorkstationFixture::SetUp();
    }
    void TearDown() override
    {
        DemoWorkstationFixture::TearDown();
        SavePlaces("", "");
        core::SetDialogService(nullptr);
    }
    TPumpView* View(int i) { return form->Views().at(static_cast<std::size_t>(i)); }
    QWidget* Pane() { return View(0)->parentWidget(); }
    void Press(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    void Release(QWidget* w)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

TEST_F(MainWindowPanes, NoticePanesFollowTheModeAndTheRegister)
{
    bool admin = false, noReceipts = false;
    form->adminModeOn = [&] { return admin; };
    form->receiptPrintingDisabled = [&] { return noReceipts; };
    form->RefreshNoticePanes();
    EXPECT_TRUE(form->AdminPane()->isHidden());
    EXPECT_TRUE(form->NoReceiptsPane()->isHidden());
    admin = true;
    evts->AccessModeChanged.Notify();
    EXPECT_FALSE(form->AdminPane()->isHidden());
    EXPECT_EQ(form->AdminPane()->text().toStdString(), "АДМИНИСТРАТОРСКИЙ РЕЖИМ");
    noReceipts = true;
    evts->PrintReceiptsStateChanged.Notify();
    EXPECT_FALSE(form->NoReceiptsPane()->isHidden());
    EXPECT_EQ(form->NoReceiptsPane()->text().toStdString(), "ПЕЧАТЬ ЧЕКОВ ОТКЛЮЧЕНА");
    admin = noReceipts = false;
    evts->AccessModeChanged.Notify();
    EXPECT_TRUE(form->AdminPane()->isHidden());
    EXPECT_TRUE(form->NoReceiptsPane()->isHidden());
    // The test version pane follows this build's own version block.
    const core::TVersionInfo version;
    EXPECT_EQ(!form->TestVersionPane()->isHidden(), station::TestVersionPaneShown(version.Valid(), version.FileFlags()));

    std::vector<std::string> opened;
    form->openWebAddress = [&](const std::string& address) { opened.push_back(address); };
    Release(form->WebAddressLabel());
    EXPECT_EQ(opened, std::vector<std::string>{station::kProductWebAddress});
}

TEST_F(MainWindowPanes, NewPricesAskForTheirLabels)
{
    int printed = 0;
    form->printTodaysWareLabels = [&] { ++printed; };
    QWidget* panel = form->NewPricesPanel();
    auto* print = panel->findChild<QPushButton*>("btPrintTodaysWareLabels");
    auto* skip = panel->findChild<QPushButton*>("btNotPrintWareLabels");
    ASSERT_TRUE(print && skip);
    EXPECT_TRUE(panel->isHidden());
    struct Case {
        const char* what;
        QPushButton* button;
        int printed;
    } cases[] = {{"not needed", skip, 0}, {"printed", print, 1}};
    for (const Case& c : cases) {
        evts->WarePricesExternallyChanged.Notify();
        EXPECT_FALSE(panel->isHidden()) << c.what;
        evts->WarePricesExternallyChanged.Notify();  // already shown: no second message
        c.button->click();
        EXPECT_TRUE(panel->isHidden()) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
    }
}

TEST_F(MainWindowPanes, FiscalQueuePanelAndItsBox)
{
    QLabel* panel = form->StatusPanel(4);
    EXPECT_TRUE(panel->isHidden()) << "no register reports its queue yet";
    form->SetFiscalQueueReported(true);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->text(), "");
    form->ShowFiscalQueueStatus();
    EXPECT_TRUE(boxes.shown.empty()) << "no box before the register answered";

    devices::TEtnOfdQueueStatus answer;
    answer.Status.Valid = true;
    answer.Status.OfdLinkUp = false;
    answer.Status.UnsentCount = 0;
    evts->OfdQueueStatusUpdated.Signal(static_cast<devices::TEcrEventData*>(&answer));
    EXPECT_EQ(panel->text(), "0");
    form->ShowFiscalQueueStatus();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Статус очереди документов в ОФД: Связь с ОФД: НЕТ\r\nВсе документы отправлены.");
    answer.Status.Valid = false;
    evts->OfdQueueStatusUpdated.Signal(static_cast<devices::TEcrEventData*>(&answer));
    EXPECT_EQ(panel->text(), "???");
}

TEST_F(MainWindowPanes, TheInfoSwitchHidesTheMoneyFigures)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    form->Tick();
    EXPECT_NE(form->StatusPanel(2)->text(), "");
    EXPECT_NE(form->StatusPanel(3)->text(), "");
    ASSERT_TRUE(menu.Click(station::ui::kToggleInfoItem));
    EXPECT_EQ(form->StatusPanel(2)->text(), "");
    form->Tick();
    EXPECT_EQ(form->StatusPanel(3)->text(), "") << "and stay hidden at the next tick";
    ASSERT_TRUE(menu.Click(station::ui::kToggleInfoItem));
    EXPECT_EQ(form->StatusPanel(2)->text().left(9), "В ящике: ");
    EXPECT_EQ(form->StatusPanel(3)->text().left(9), "Выручка: ");
}

TEST_F(MainWindowPanes, TankAlarmOutputsAreSetOnChange)
{
    std::vector<std::pair<int, bool>> set;
    form->alarm90Channel = 5;
    form->alarm95Channel = 6;
    form->alarmOutput = [&](std::int32_t channel, bool on) { set.push_back({channel, on}); };
    form->Tick();
    EXPECT_EQ(set, (std::vector<std::pair<int, bool>>{{5, false}, {6, false}})) << "no alarm: both off";
    form->Tick();
    EXPECT_EQ(set.size(), 2u) << "nothing changed, nothing sent";
}

// The views stand at their saved places unless one falls outside the pane
// or two stand on one place.
TEST_F(MainWindowPanes, SavedViewPlaces)
{
    const int w = View(0)->width(), h = View(0)->height();
    struct Case {
        const char* what;
        std::string first, second;
        bool kept, overlapMessage;
    } cases[] = {
        {"apart inside the pane", "20,30,1,1", std::to_string(40 + w) + ",30,1,1", true, false},
        {"2 pixels apart", "20,30,1,1", "22,32,1,1", false, true},
        {"one outside", "20,30,1,1", "-5,30,1,1", false, false},
        {"none saved", "", "", false, false},
    };
    for (const Case& c : cases) {
        SavePlaces(c.first, c.second);
        boxes.shown.clear();
        Pane()->resize(3 * w + 200, 2 * h + 200);
        form->PlacePumpViews();
        QApplication::processEvents();
        EXPECT_EQ(form->ViewsFollowPaneWidth(), !c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(View(0)->pos(), QPoint(20, 30)) << c.what;
            EXPECT_EQ(View(1)->pos(), QPoint(40 + w, 30)) << c.what;
        } else {
            EXPECT_EQ(View(0)->pos(), QPoint(6, 6)) << c.what << ": arranged";
            EXPECT_EQ(View(1)->pos(), QPoint(12 + w, 6)) << c.what << ": arranged";
        }
        const std::vector<std::string> message{"Информация: " + std::string(station::kOverlapText) + "."};
        EXPECT_EQ(boxes.shown, c.overlapMessage ? message : std::vector<std::string>{}) << c.what;
    }
    // The places go back to where they were read from.
    View(0)->move(50, 60);
    form->SavePumpViewPlacements();
    QRect saved;
    ASSERT_TRUE(station::ui::ReadWindowGeometry("Pump1", saved));
    EXPECT_EQ(saved.topLeft(), QPoint(50, 60));
}

// "&Передвинуть окно ТРК" moves the active view with the mouse; a left click
// keeps it there, and "&Расположить окна ТРК" puts the views in order again
// once the operator agrees.
TEST_F(MainWindowPanes, MovingAndArrangingFromTheMenu)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    const int w = View(0)->width();
    Pane()->resize(3 * w + 200, 600);
    form->ArrangePumpViews();
    EXPECT_TRUE(menu.Click(station::ui::kMoveViewItem));
    EXPECT_FALSE(View(0)->Moving()) << "without an active view nothing moves";
    form->ActivatePumpView(1);
    ASSERT_TRUE(menu.Click(station::ui::kMoveViewItem));
    ASSERT_TRUE(View(0)->Moving());
    View(0)->move(100, 120);
    Press(View(0), Qt::RightButton);
    EXPECT_FALSE(View(0)->Moving());
    EXPECT_EQ(View(0)->pos(), QPoint(6, 6)) << "another button puts it back";
    EXPECT_TRUE(form->ViewsFollowPaneWidth());
    ASSERT_TRUE(menu.Click(station::ui::kMoveViewItem));
    View(0)->move(100, 120);
    Press(View(0));
    EXPECT_EQ(View(0)->pos(), QPoint(100, 120)) << "the left button keeps it";
    EXPECT_FALSE(form->ViewsFollowPaneWidth());
    Pane()->resize(3 * w + 100, 600);
    EXPECT_EQ(View(0)->pos(), QPoint(100, 120)) << "a moved view stays where it was put";

    boxes.yes = false;
    ASSERT_TRUE(menu.Click(station::ui::kArrangeViewsItem));
    EXPECT_EQ(boxes.shown.back(), "Подтвердите: Вы действительно хотите расположить окна по порядку?");
    EXPECT_EQ(View(0)->pos(), QPoint(100, 120)) << "not agreed";
    boxes.yes = true;
    ASSERT_TRUE(menu.Click(station::ui::kArrangeViewsItem));
    EXPECT_EQ(View(0)->pos(), QPoint(6, 6));
    EXPECT_TRUE(form->ViewsFollowPaneWidth());
}

TEST_F(MainWindowPanes, SwitchingTanksAndThePeerFromTheMenu)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    form->ActivatePumpView(1);
    EXPECT_FALSE(menu.HasCommand(station::ui::kSwitchAllPumpsTankItem))
        << "the demo station's pumps draw from one tank each: nothing to switch over";
    ASSERT_TRUE(menu.Click(station::ui::kSwitchTankItem));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Дополнительных резервуаров для данного пистолета не задано.")
        << "the active view's pump has no other tank";
    // Typed into a view's entry, the window's shortcuts are not the entry's
    // undo.
    for (const Qt::Key key : {Qt::Key_Z}) {
        QKeyEvent over(QEvent::ShortcutOverride, key, Qt::ControlModifier);
        over.ignore();
        QApplication::sendEvent(View(0)->DozeEntry(), &over);
        EXPECT_FALSE(over.isAccepted()) << "Ctrl+" << static_cast<char>(key);
    }
    QKeyEvent copy(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
    copy.ignore();
    QApplication::sendEvent(View(0)->DozeEntry(), &copy);
    EXPECT_TRUE(copy.isAccepted()) << "the entry keeps its own copy";
    int peer = 0;
    form->switchToPeer = [&] { return ++peer > 0; };
    ASSERT_TRUE(menu.Click(station::ui::kSwitchToPeerItem));
    EXPECT_EQ(peer, 1);
}

TEST_F(MainWindowPanes, BigPanelFiguresStartEntryAndActivationFollowsTheApplication)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    form->ActivatePumpView(1);
    Turn();
    ASSERT_TRUE(View(0)->IsActive());
    ASSERT_TRUE(View(0)->Logic().IsFree()) << static_cast<int>(View(0)->Logic().State());
    Press(form->BigPumpView()->Control("bvCostDisplay"));
    EXPECT_EQ(QApplication::focusWidget(), View(0)->SumEntry());
    Press(form->BigPumpView()->Control("bvDozeLabel"));
    EXPECT_EQ(QApplication::focusWidget(), View(0)->DozeEntry());

    evts->AppDeactivated.Notify();
    EXPECT_FALSE(View(0)->IsActive());
    EXPECT_TRUE(form->BigPumpView()->isHidden());
    evts->AppActivated.Notify();
    EXPECT_TRUE(View(0)->IsActive()) << "the view with the focus is active again";
    EXPECT_FALSE(form->BigPumpView()->isHidden());
}

// A pump that may draw from a second tank: its tank's pumps are switched
// over together (Ctrl+X), and typed into a view's entry that key is the
// window's, not the entry's cut.
class MainWindowWithAnExtraTank : public MainWindowPanes {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE \"pumps\" SET \"ExtraTankNumbersEx\" = '2' WHERE \"PumpNo\" = 1", {});
    }
};

TEST_F(MainWindowWithAnExtraTank, TheTankOfAllItsPumpsIsSwitchedFromTheMenu)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    ASSERT_TRUE(menu.HasCommand(station::ui::kSwitchAllPumpsTankItem));
    station::ui::TMainMenuBar bar(menu, form.get());
    ASSERT_NE(bar.ActionOf(station::ui::kSwitchAllPumpsTankItem), nullptr);
    EXPECT_EQ(bar.ActionOf(station::ui::kSwitchAllPumpsTankItem)->shortcut(), QKeySequence("Ctrl+X"));
    form->ActivatePumpView(1);
    QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_X, Qt::ControlModifier);
    over.ignore();
    QApplication::sendEvent(View(0)->DozeEntry(), &over);
    EXPECT_FALSE(over.isAccepted()) << "Ctrl+X is the window's";
}

// A station with another workstation: the sides hidden here count.
class MainWindowViewsRebuilt : public MainWindowPanes {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
    }
};

TEST_F(MainWindowViewsRebuilt, ViewsFollowTheShownSides)
{
    app->SaveHiddenPumpSides({});
    evts->PumpViewsChanged.Notify();
    ASSERT_EQ(form->Views().size(), 2u);
    form->ActivatePumpView(2);
    struct Case {
        const char* what;
        std::set<std::int32_t> hidden;
        std::vector<std::int32_t> views;
        std::int32_t active;
    } cases[] = {
        {"the first side hidden", {1}, {2}, 2},
        {"both shown again", {}, {1, 2}, 2},
        {"the active one hidden", {2}, {1}, 1},
        {"none shown", {1, 2}, {}, -1},
        {"all back", {}, {1, 2}, 1},
    };
    for (const Case& c : cases) {
        app->SaveHiddenPumpSides(c.hidden);
        evts->PumpViewsChanged.Notify();
        QApplication::processEvents();
        EXPECT_EQ(form->PumpViews(), c.views) << c.what;
        TPumpView* active = nullptr;
        for (TPumpView* v : form->Views())
            if (v->IsActive()) active = v;
        EXPECT_EQ(active ? active->Logic().PointNo() : -1, c.active) << c.what;
        // The big panel: the active view's figures, or "ТРК не выбрана".
        EXPECT_EQ(form->BigPanel()->isHidden() && form->BigPumpView()->isHidden(), c.views.empty()) << c.what;
        EXPECT_EQ(form->Logic().NoPumpViews(), c.views.empty()) << c.what;
    }
    // From the menu: the operator hides the first side.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<station::ui::TPumpSideVisiblityDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->Table()->item(0, 1)->setCheckState(Qt::Unchecked);
        d->accept();
    });
    ASSERT_TRUE(station::MenuRegistry().Click(station::ui::kPumpSidesItem));
    EXPECT_EQ(form->PumpViews(), std::vector<std::int32_t>{2});
    app->SaveHiddenPumpSides({});
}

}  // namespace

namespace {

class TouchMainWindow : public station::ui::testing::DemoWorkstationFixture {
protected:
    core::HeadlessDialogService dialogs;
    void SetUp() override
    {
        core::SetDialogService(&dialogs);
        DemoWorkstationFixture::SetUp();
        core::SetProgOpt(0x40000008, true);  // touch screen
        form.reset();
        form = std::make_unique<TMainForm>(*app);
    }
    void TearDown() override
    {
        DemoWorkstationFixture::TearDown();
        core::ResetProgramOptions();
        core::SetDialogService(nullptr);
    }
};

TEST_F(TouchMainWindow, TheKeyboardColumnMovesToTheOtherSide)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    form->resize(1200, 800);
    form->show();
    QApplication::processEvents();
    QWidget* touch = form->TouchPanel();
    ASSERT_NE(touch, nullptr);
    QWidget* views = form->Views().front()->parentWidget();
    auto x = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
    EXPECT_GT(x(touch), x(views)) << "at the right at first";
    EXPECT_EQ(menu.Caption(station::ui::kTouchPanelItem), "Экранная клавиатура слева");
    ASSERT_TRUE(menu.Click(station::ui::kTouchPanelItem));
    QApplication::processEvents();
    EXPECT_TRUE(form->TouchPanelOnLeft());
    EXPECT_LT(x(touch), x(views));
    EXPECT_EQ(menu.Caption(station::ui::kTouchPanelItem), "Экранная клавиатура справа");
    ASSERT_TRUE(menu.Click(station::ui::kTouchPanelItem));
    QApplication::processEvents();
    EXPECT_GT(x(touch), x(views));
}

}  // namespace

namespace {

// The alarm's code at the window's tick: an alert of the tank and valve
// automation that waits for the operator sounds code 4 once the start's
// delay is over, and nothing without one.
TEST_F(MainWindowPanes, AnUnacknowledgedAutomationAlertSoundsTheAlarm)
{
    station::SetSoundEnabled(true);
    struct Case {
        const char* name;
        bool alert;
        std::uint8_t code;
    } cases[] = {
        {"no alert", false, 0},
        {"an alert waits for the operator", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->tankAutomationAlert = [&c] { return c.alert; };
        for (int i = 0; i <= station::TAlarmSoundCheck::kStartDelayTicks; ++i) form->Tick();
        EXPECT_EQ(station::AlarmSoundCode(), c.code);
    }
    form->tankAutomationAlert = nullptr;
    station::SetSoundEnabled(false);
    station::SetAlarmSoundCode(0);
}

}  // namespace
