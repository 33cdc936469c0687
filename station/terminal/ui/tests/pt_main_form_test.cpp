// The terminal window offscreen over the demo station: the state screens
// follow the application, questions run modally while events flow, and one
// test for each kind of frame.
#include <QApplication>
#include <QFontMetrics>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/modules/front_db.h"
#include "data/modules/pt_store.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "core/base/runtime/log.h"
#include "platform/os/system_bus.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/qt_dispatcher.h"
#include "station/app/tests/services_test_support.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_money.h"
#include "station/terminal/ui/pt_frames_ui.h"
#include "station/terminal/ui/pt_main_form.h"

namespace st = station::terminal;
namespace stu = station::terminal::ui;

namespace {

class ReadyRegister final : public st::IPtRegister {
public:
    bool IsPresent() override { return true; }
    bool IsReady() override { return true; }
};

class AcceptorStub final : public st::IPtBillAcceptor {
public:
    bool Connected() override { return true; }
    bool HasError() override { return false; }
    void Accept(bool) override {}
    void StopAndWait() override {}
};

class PtMainFormTest : public station::testing::ServicesFixture {
protected:
    ReadyRegister ecr;
    AcceptorStub acceptor;
    std::unique_ptr<ui::QtDispatcher> qt;
    rtl::UiDispatcher* headless = nullptr;
    std::unique_ptr<st::TPtApp> app;
    std::unique_ptr<stu::TPtMainForm> form;
    std::function<bool(pumps::TPump&, const pumps::TJobOrder&)> start = [](pumps::TPump&, const pumps::TJobOrder&) {
        return true;
    };

    void SetUp() override
    {
        ServicesFixture::SetUp();
        st::PtParams() = st::TPtParams();
        st::PtParams().AllowFuelSelection = true;
        qt = std::make_unique<ui::QtDispatcher>();
        headless = rtl::SetUiDispatcher(qt.get());
        st::TPtAppParts parts;
        parts.forecourt = &data->Forecourt();
        parts.ecr = &ecr;
        parts.billAcceptor = &acceptor;
        parts.station.relayState = [] { return std::uint8_t(1); };
        parts.station.advanceCouponExists = true;
        parts.startPump = [this](pumps::TPump& p, const pumps::TJobOrder& o) { return start(p, o); };
        app = std::make_unique<st::TPtApp>(std::move(parts));
        form = std::make_unique<stu::TPtMainForm>(*app);
        app->SetScreens(form.get());
        app->Create();
        form->resize(1280, 1024);
        form->show();
        form->FirstShow();
    }
    void TearDown() override
    {
        form.reset();
        app.reset();
        rtl::SetUiDispatcher(headless);
        qt.reset();
        ServicesFixture::TearDown();
    }
    // Runs the action on the top frame once the question is up.
    void WhenAsked(std::function<void(stu::TPtFrame&)> action)
    {
        QTimer::singleShot(0, form.get(), [this, action] {
            ASSERT_TRUE(form->HasPopups());
            action(*form->TopFrame());
        });
    }
    stu::TPtButtonsFrame& Buttons() { return dynamic_cast<stu::TPtButtonsFrame&>(*form->CurrentScreen()); }
};

TEST_F(PtMainFormTest, TheScreensFollowTheOrderFromHomeToThePaymentMethods)
{
    EXPECT_EQ(form->ShownState(), st::ptsFpSelection);
    EXPECT_EQ(form->TitleText(), "Выбор ТРК");
    EXPECT_EQ(Buttons().Captions(), (std::vector<std::string>{"1", "2"}));
    Buttons().Click(0);
    EXPECT_EQ(form->ShownState(), st::ptsFuelSelection);
    EXPECT_EQ(Buttons().Captions().size(), 3u);
    EXPECT_FALSE(form->TimerText().empty());  // the medium time-out counts
    Buttons().Click(0);
    EXPECT_EQ(form->ShownState(), st::ptsPaymentMethod);
    EXPECT_EQ(form->TitleText(), "Выберите метод оплаты");
    EXPECT_EQ(Buttons().Captions(), (std::vector<std::string>{"Наличные", "Чек"}));
    // The cash screen is not built here yet.
    Buttons().Click(0);
    EXPECT_EQ(form->ShownState(), st::ptsCashInput);
    EXPECT_EQ(form->TitleText(), "Ошибка");
    EXPECT_NE(form->CurrentScreen()->MessageText().find("Еще не готово."), std::string::npos);
}

TEST_F(PtMainFormTest, DialogFramesAnswerByButtonTimeOutAndClose)
{
    // Yes.
    WhenAsked([](stu::TPtFrame& f) { dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(1); });
    EXPECT_TRUE(form->AskYesNo("Продолжить?", "Подтвердите"));
    // Set 7 running out of time answers No (the station's clock is the
    // fixture's: it moves past the time-out, the window's ticker sees it).
    auto passTime = [](stu::TPtFrame&) { pumps::testing::FakeTime::AdvanceMs(1000); };
    WhenAsked(passTime);
    EXPECT_EQ(form->ConfirmWithTimeout("Печатать чек?", "Подтвердите", 200), st::TPtAnswer::TimedOut);
    WhenAsked(passTime);
    EXPECT_THROW(form->AskYesNoWithTimeout("Печатать чек?", "Подтвердите", 200), rtl::EAbort);
    // CloseFrame ends a modal dialog with Cancel and clears the reference.
    stu::TPtFrame* seen = nullptr;
    WhenAsked([&](stu::TPtFrame& f) {
        seen = &f;
        stu::TPtFrame* other = reinterpret_cast<stu::TPtFrame*>(form.get());
        stu::TPtFrame* kept = other;
        form->CloseFrame(kept);  // not on the stack: kept as it was
        EXPECT_EQ(kept, other);
        form->CloseFrame(seen);
    });
    EXPECT_FALSE(form->AskYesNo("Продолжить?", "Подтвердите"));
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(form->HasPopups());
    // The error look with OK.
    WhenAsked([](stu::TPtFrame& f) {
        auto& d = dynamic_cast<stu::TPtDialogFrame&>(f);
        EXPECT_EQ(d.Look(), st::lookError);
        EXPECT_EQ(d.DialogButtons().size(), 1u);
        d.DialogButtonClick(0);
    });
    form->ShowErrorDialog("Топливо недоступно", "ОШИБКА");
}

TEST_F(PtMainFormTest, AStateChangeDuringAQuestionShowsAfterIt)
{
    WhenAsked([&](stu::TPtFrame& f) {
        app->SetState(st::ptsPrices);
        EXPECT_EQ(form->ShownState(), st::ptsFpSelection);
        dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(0);
    });
    form->AskYesNo("Продолжить?", "Подтвердите");
    QApplication::processEvents();
    EXPECT_EQ(form->ShownState(), st::ptsPrices);
}

TEST_F(PtMainFormTest, NumberPadGivesThePinAsDecimalText)
{
    WhenAsked([](stu::TPtFrame& f) {
        auto& pad = dynamic_cast<stu::TPtNumEntryFrame&>(f);
        for (char c : std::string("0123")) pad.Key(c);
        pad.DialogButtonClick(1);  // OK
    });
    std::string pin;
    EXPECT_TRUE(form->AskTerminalPin("Введите пин-код", pin));
    EXPECT_EQ(pin, "123");
    // Nothing typed is no PIN.
    WhenAsked([](stu::TPtFrame& f) { dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(1); });
    EXPECT_FALSE(form->AskTerminalPin("Введите пин-код", pin));
    // A value below the minimum is refused and the pad stays open.
    stu::TPtNumEntryFrame pad(form.get());
    std::string refusal;
    pad.showRefusal = [&](const std::string& t) { refusal = t; };
    pad.SetupNumEntry("Сумма", 2, 0, 1.0, std::nullopt);
    pad.Model().SetModal(true);
    for (char c : std::string("0,5")) pad.Key(c);
    pad.DialogButtonClick(1);
    EXPECT_EQ(refusal, "Значение меньше минимально допустимого");
    EXPECT_EQ(pad.ModalResult(), 0);
    EXPECT_EQ(pad.EnteredText(), "0,5");
    // A prompt of two lines: the strip is two lines of "T" and 12 pixels.
    pad.SetupNumEntry("Сумма\nк оплате", 2, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(pad.SubCaption->height(), 2 * QFontMetrics(pad.SubCaption->font()).boundingRect("T").height() + 12);
}

TEST_F(PtMainFormTest, TextKeyboardKeepsABadAddressOpen)
{
    stu::TPtTextEntryFrame keys(form.get());
    std::string warned;
    keys.showWarning = [&](const std::string& t) { warned = t; };
    keys.SetupTextEntry([](const std::string& t) { return t.find('@') == std::string::npos ? "Некорректный E-mail" : ""; });
    for (const char* k : {"A", "B", "C"}) keys.Key(k);
    keys.DialogButtonClick(1);
    EXPECT_EQ(warned, "Некорректный E-mail");
    EXPECT_EQ(keys.ModalResult(), 0);
    keys.SwitchMode();
    EXPECT_FALSE(keys.LettersMode());
    keys.Key("@");
    keys.Erase();
    keys.Key("@");
    keys.DialogButtonClick(1);
    EXPECT_EQ(keys.EnteredText(), "ABC@");
    EXPECT_EQ(keys.ModalResult(), st::mrOk);
}

TEST_F(PtMainFormTest, ServiceLoginByThreeTapsAndThePin)
{
    // No PIN set: the PIN is asked but nothing opens.
    WhenAsked([](stu::TPtFrame& f) {
        auto& pad = dynamic_cast<stu::TPtNumEntryFrame&>(f);
        pad.Key('0');
        pad.DialogButtonClick(1);
    });
    for (int i = 0; i < 3; ++i) form->TopTap();
    EXPECT_EQ(app->State(), st::ptsFpSelection);
    st::PtParams().ServiceModeAdminPin = 4711;
    WhenAsked([](stu::TPtFrame& f) {
        auto& pad = dynamic_cast<stu::TPtNumEntryFrame&>(f);
        for (char c : std::string("4711")) pad.Key(c);
        pad.DialogButtonClick(1);
    });
    for (int i = 0; i < 3; ++i) form->TopTap();
    EXPECT_EQ(app->State(), st::ptsService);
    EXPECT_EQ(app->ServiceRole(), 1);
    QApplication::processEvents();
    EXPECT_EQ(form->ShownState(), st::ptsService);
    EXPECT_EQ(Buttons().Captions().front(), "Цены НП");
}

TEST_F(PtMainFormTest, ThePumpStartDialogShowsTheStageAndItsError)
{
    pumps::TPump* started = nullptr;
    start = [&](pumps::TPump& p, const pumps::TJobOrder&) {
        started = &p;
        p.StartStage = 6;
        p.StageFailed = 1;
        return true;
    };
    st::PtParams().UseTickets = 2;
    Buttons().Click(0);
    Buttons().Click(0);
    app->SelectPaymentMethod(st::pmCash);
    app->SetInsertedCash(rtl::Currency::FromInt(100));
    app->ConfirmOrder(false);
    ASSERT_NE(started, nullptr);
    app->FpPollTimer();  // the stage moved: the dialog follows
    QApplication::processEvents();
    EXPECT_EQ(form->ShownState(), st::ptsPumpStart);
    EXPECT_EQ(form->TitleText(), "Запуск ТРК");
    auto& d = dynamic_cast<stu::TPtDialogFrame&>(*form->CurrentScreen());
    EXPECT_NE(d.MessageText().find("Ошибка запуска ТРК"), std::string::npos);
    ASSERT_EQ(d.DialogButtons().size(), 2u);  // Retry, Cancel
    started->StageFailed = 0;
    started->StartStage = 0;
    d.DialogButtonClick(1);  // Cancel
    EXPECT_EQ(app->State(), st::ptsFpSelection);
}

TEST_F(PtMainFormTest, AMessageFrameCountsDownOverTheScreen)
{
    form->ShowMessageFrame("Карта принята", 2);
    ASSERT_TRUE(form->HasPopups());
    form->UpdateTimerText();
    EXPECT_FALSE(form->TimerText().empty());
    stu::TPtFrame* wait = nullptr;
    form->ShowWaitFrame(wait, "Подождите", "Оплата");
    EXPECT_EQ(form->TitleText(), "Оплата");
    form->UpdateFrameText(wait, "Приложите карту", 0, "Оплата картой");
    EXPECT_EQ(form->TitleText(), "Оплата картой");
    form->CloseFrame(wait);
    EXPECT_EQ(wait, nullptr);
}

// A machine without a system bus has no power monitor to signal: the
// watchdog says so once and stops instead of asking every second; another
// failure keeps it signalling, logged once.
TEST_F(PtMainFormTest, TheWatchdogStopsWithoutASystemBusAndGoesOnAfterOtherFailures)
{
    ASSERT_TRUE(form->WatchdogRunning());
    std::vector<std::string> lines;
    core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    int calls = 0;
    form->watchdog = [&] {
        ++calls;
        throw std::runtime_error("отказ службы");
    };
    for (int i = 0; i < 3; ++i)
        form->FeedWatchdog();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(form->WatchdogRunning()) << "a failed signal is tried again";
    form->watchdog = [&] {
        ++calls;
        throw os::ESystemBusUnavailable("Системная шина D-Bus недоступна", 2);
    };
    form->FeedWatchdog();
    EXPECT_FALSE(form->WatchdogRunning());
    core::SetOnLogLine(previous);
    int logged = 0;
    for (const std::string& l : lines)
        logged += l.find("Сервис контроля питания недоступен") != std::string::npos;
    EXPECT_EQ(logged, 2) << "once for the failures, once for the missing bus";
}

// ---- the money path's screens ----

class PtMoneyScreensTest : public PtMainFormTest {
protected:
    data::TFrontDbPtr db;
    std::unique_ptr<st::TPtMoney> money;
    void SetUp() override
    {
        PtMainFormTest::SetUp();
        db = data::OpenLocalFrontDb(folder + "/front.db3");
        data::InitLocalStoreDb(*db);
        st::TPtMoneyParts m;
        m.app = app.get();
        m.store = db.get();
        m.receiptKey = 1;
        money = std::make_unique<st::TPtMoney>(std::move(m));
        app->SetJobs(money.get());
        app->SetState(st::ptsReset);
    }
    void TearDown() override
    {
        app->SetJobs(nullptr);
        money.reset();
        db.reset();
        PtMainFormTest::TearDown();
    }
    std::string Middle() { return form->CurrentScreen()->MiddlePane->text().toStdString(); }
};

TEST_F(PtMoneyScreensTest, HomeShowsTheCashAndItsRefundAndTheCashScreenItsStart)
{
    EXPECT_EQ(Buttons().SubCaptionText(), "");
    EXPECT_FALSE(Buttons().SideVisible()) << "no money: no refund";
    money->OnBanknote(500);
    EXPECT_EQ(Buttons().SubCaptionText(), "Получено: 500 р.") << "shown with the banknote";
    EXPECT_TRUE(Buttons().SideVisible());
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsCashInput) << "with cash the fuel leads to the cash screen";
    EXPECT_EQ(form->TitleText(), "Внесите деньги");
    EXPECT_NE(Middle().find("500"), std::string::npos) << Middle();
    EXPECT_TRUE(Buttons().ActionVisible());
    EXPECT_NE(Buttons().SubCaptionText().find(st::PtStrs().FuelingPointN + "1: "), std::string::npos);
    money->OnBanknote(100);
    EXPECT_NE(Middle().find("600"), std::string::npos) << Middle();
}

TEST_F(PtMoneyScreensTest, AnAdvanceReceiptLeadsToItsConfirmationAndAJobToItsScreen)
{
    const st::TReceiptIdentity advance{5, 6, 7}, job{5, 6, 8};
    st::TPtAdvanceRecord a;
    a.receipt_id = money->ReceiptCode(advance);
    a.initial_sum = a.remains = 250;
    a.expires = st::AdvanceExpiryDate(rtl::Now(), 30);
    money->InsertAdvance(a);
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsPaymentMethod);
    Buttons().Click(1);  // "Чек"
    ASSERT_EQ(form->ShownState(), st::ptsScanReceipt);
    app->BarcodeScanned(st::TicketText(advance));
    ASSERT_EQ(form->ShownState(), st::ptsConfirmAdvancePayment);
    EXPECT_EQ(form->TitleText(), "Отпуск по чеку");
    EXPECT_NE(Middle().find("250"), std::string::npos) << Middle();
    EXPECT_TRUE(Buttons().ActionVisible());

    st::TPtJobRecord j;
    j.receipt_id = money->ReceiptCode(job);
    j.pump_id = data->Forecourt().fuelingPoints.Find(1)->EnabledPumps().front()->ID();
    j.fueling_point = 1;
    j.state = 1;
    j.req_vol = 10;
    j.req_sum = 500;
    j.actual_vol = 10;
    j.actual_sum = 500;
    j.Insert(*db);
    j.Update(*db);
    app->SetState(st::ptsReset);
    app->BarcodeScanned(st::TicketText(job));
    ASSERT_EQ(form->ShownState(), st::ptsJobInfo);
    EXPECT_EQ(form->TitleText(), "Информация");
    EXPECT_NE(Middle().find("Оплата: Наличные"), std::string::npos) << Middle();
    EXPECT_NE(Middle().find("Заправка завершена: "), std::string::npos) << Middle();
    EXPECT_EQ(Middle().find("Недолив: "), std::string::npos) << Middle();
}

TEST_F(PtMoneyScreensTest, TheReceiptQuestionAndItsTimeOutAndTheFuellingStartedScreen)
{
    std::vector<pumps::TJobOrder> orders;
    start = [&orders](pumps::TPump&, const pumps::TJobOrder& o) {
        orders.push_back(o);
        return true;
    };
    money->OnBanknote(500);
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsCashInput);
    Buttons().ClickAction();
    ASSERT_EQ(form->ShownState(), st::ptsReceiptType) << "UseTickets 0 asks how to give the receipt";
    EXPECT_EQ(Buttons().Captions(), (std::vector<std::string>{"Нет", "Да"}));
    EXPECT_EQ(Buttons().SubCaptionText(), "Отправить чек по E-mail?");
    // Nobody answers: with UseTickets 0 the receipt is printed.
    form->CurrentScreen()->AutoCloseExpired();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].receiptMode, 1);
    EXPECT_EQ(app->ReceiptType(), 0);
    EXPECT_EQ(form->ShownState(), st::ptsPumpStart);
    app->FuelTransactionStarted(app->SelectedPump());
    ASSERT_EQ(form->ShownState(), st::ptsFuelingStarted);
    EXPECT_EQ(form->TitleText(), "Можете заправляться");
    EXPECT_NE(form->CurrentScreen()->MessageText().find(st::PtStrs().FuelingPointN + "1: "), std::string::npos)
        << form->CurrentScreen()->MessageText();
}

}  // namespace
