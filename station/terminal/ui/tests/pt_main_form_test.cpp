// The terminal window offscreen over the demo station: the state screens
// follow the application, questions run modally while events flow, and one
// test for each kind of frame.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/money/utils_money.h"
#include "data/events/account_records.h"
#include "data/modules/front_db.h"
#include "data/modules/pt_store.h"
#include "data/sqlite/sq_connection.h"
#include "devices/station/cash/bill_acceptor.h"
#include "devices/station/cash/bill_acceptor_emulator.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/os/system_bus.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/qt_dispatcher.h"
#include "station/app/power_events.h"
#include "station/app/tests/services_test_support.h"
#include "station/logistics/fuel_delivery.h"
#include "platform/rtl/text.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_acceptor.h"
#include "station/terminal/pt_money.h"
#include "station/terminal/pt_receipts.h"
#include "station/terminal/pt_screens.h"
#include "station/terminal/pt_station.h"
#include "station/terminal/ui/pt_frames_ui.h"
#include "station/terminal/ui/pt_main_form.h"

namespace st = station::terminal;
namespace stu = station::terminal::ui;

namespace {

class ReadyRegister final : public st::IPtRegister {
public:
    bool IsPresent() override { return true; }
    bool IsReady() override { return true; }
    std::int32_t RegisterFuelSaleRec(const pumps::TFuelReceipt& r) override
    {
        receipts.push_back(r);
        // The number is the list's size after the push, so the first receipt gets 1 and the second
        // 2; no receipt is numbered 0.
        return static_cast<std::int32_t>(receipts.size());
    }
    std::vector<pumps::TFuelReceipt> receipts;
};

// A connected acceptor without errors that ignores being switched on or stopped. No banknote comes
// through it, so tests on this fixture put money in with SetInsertedCash or TPtMoney's OnBanknote.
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
    // The dispatcher in force before SetUp put its own in place; TearDown gives it back.
    rtl::UiDispatcher* headless = nullptr;
    std::unique_ptr<st::TPtApp> app;
    std::unique_ptr<stu::TPtMainForm> form;
    // The default takes the order and leaves the pump alone, so stages and transactions are set by
    // hand in the tests. The application calls this member through the fixture, so a test may
    // replace it after SetUp and the next start already uses the new one.
    std::function<bool(pumps::TPump&, const pumps::TJobOrder&)> start = [](pumps::TPump&, const pumps::TJobOrder&) {
        return true;
    };

    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The parameters are shared by the whole process, so each test begins from fresh defaults
        // instead of what the test before it changed.
        st::PtParams() = st::TPtParams();
        st::PtParams().AllowFuelSelection = true;
        // The window's questions wait through the dispatcher, so the Qt one must be in place
        // before the application and the window are made.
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
        // The window needs the application in its constructor, and the application needs the
        // window as its screens. Hence the order: application, window, SetScreens, and only then
        // Create.
        app->SetScreens(form.get());
        app->Create();
        form->resize(1280, 1024);
        form->show();
        // This puts up the screen of the current state and turns the listener on. Before it
        // CurrentScreen is a null pointer and Buttons() has nothing to work on.
        form->FirstShow();
    }
    void TearDown() override
    {
        // Taken down in the reverse order: the window holds a reference to the application and so
        // goes first, and the old dispatcher is back in force before the Qt one is freed.
        form.reset();
        app.reset();
        rtl::SetUiDispatcher(headless);
        qt.reset();
        ServicesFixture::TearDown();
    }
    // Runs the action on the top frame once the question is up.
    void WhenAsked(std::function<void(stu::TPtFrame&)> action)
    {
        // Must be called before the question is asked: the question blocks its caller, and the
        // zero timer fires from the event loop that runs inside that wait. With the window as the
        // timer's context, the action is dropped if the window goes first.
        QTimer::singleShot(0, form.get(), [this, action] {
            ASSERT_TRUE(form->HasPopups());
            action(*form->TopFrame());
        });
    }
    // Throws std::bad_cast when the screen is not one of buttons, which fails the test at once. It
    // looks the screen up anew at each call, so it can be used right after a state change, where a
    // kept reference would still mean the earlier screen.
    stu::TPtButtonsFrame& Buttons() { return dynamic_cast<stu::TPtButtonsFrame&>(*form->CurrentScreen()); }
    // Answers the questions as they come up, one action each, in order; a
    // question is answered once, and its action runs outside the poll so
    // that it may open questions of its own.
    void Answer(std::vector<std::function<void(stu::TPtFrame&)>> actions)
    {
        // Shared between the poll's calls, so a step taken off at one tick is gone at the next.
        auto steps = std::make_shared<std::vector<std::function<void(stu::TPtFrame&)>>>(std::move(actions));
        // A child of the window: if fewer questions come up than there are steps, the timer runs
        // on and is freed with the window in TearDown.
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, form.get(), [this, steps, poll] {
            if (steps->empty()) {
                poll->stop();
                poll->deleteLater();
                return;
            }
            auto* top = dynamic_cast<stu::TPtDialogFrame*>(form->HasPopups() ? form->TopFrame() : nullptr);
            // A dialog is taken when it is shown, has no result yet and has not been answered
            // before. Without the "answered" mark the poll, which ticks every millisecond, could
            // spend several steps on one dialog before the first had run.
            if (!top || top->isHidden() || top->ModalResult() != 0 || top->property("answered").toBool()) return;
            top->setProperty("answered", true);
            std::function<void(stu::TPtFrame&)> step = steps->front();
            // Taken off before it runs: a step that opens a question of its own waits inside that
            // question, and the poll must then find the next step at the front.
            steps->erase(steps->begin());
            // The dialog may be freed between this tick and the step's turn; the pointer is then
            // null and the step is skipped, though it has been used up.
            QPointer<stu::TPtDialogFrame> frame(top);
            QTimer::singleShot(0, form.get(), [frame, step] {
                if (frame) step(*frame);
            });
        });
        poll->start(1);
    }
    // Casting to a reference makes a wrong kind of frame throw std::bad_cast, so a step that meets
    // another dialog than expected fails instead of going on with a null pointer.
    template <typename T>
    static T& As(stu::TPtFrame& f)
    {
        return dynamic_cast<T&>(f);
    }
    // Buttons count from 0. In the two-button questions and entry pads 0 refuses or cancels and 1
    // agrees; in a message with one button, 0 closes it.
    static void Press(stu::TPtFrame& f, std::size_t button) { As<stu::TPtDialogFrame>(f).DialogButtonClick(button); }
    // The keys are copied into the step because it runs after this call has returned. A comma is
    // the decimal sign and '<' strikes the last character; an empty string presses OK on the pad
    // as it stands.
    static std::function<void(stu::TPtFrame&)> Type(const std::string& keys)
    {
        return [keys](stu::TPtFrame& f) {
            auto& pad = As<stu::TPtNumEntryFrame>(f);
            for (char c : keys) pad.Key(c);
            pad.DialogButtonClick(1);  // OK
        };
    }
};

// The terminal's own exit: closing its window is refused, with the reason
// in the warning box, while the bill acceptor holds money not yet spent or
// a workstation is connected; with neither the window closes and the
// program ends. A stop by signal is not asked.
TEST_F(PtMainFormTest, TheExitIsRefusedWhileTheBillAcceptorHoldsMoney)
{
    int connected = 0;
    // The guard gets the number of workstations through a callable, so the rows can change the
    // variable after the guard has been made.
    form->canClose = st::PtExitGuard(*data, *app, [&connected] { return connected; });
    int ended = 0;
    form->onClose = [&ended] { ++ended; };
    struct Row {
        const char* name;
        double inserted;
        int connected;
        const char* told;  // nullptr: the window closes
    } rows[] = {
        {"money in the acceptor", 150.75, 0, "Купюроприемник принял сумму: 150руб. Выход из программы невозможен"},
        {"a workstation connected", 0, 1, "Сначала нужно выйти из программы на дополнительных рабочих местах"},
        {"nothing held", 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.Clear();
        // The money is rounded down in the message: 150.75 inserted is told as 150 roubles.
        app->SetInsertedCash(rtl::Currency::FromDouble(row.inserted));
        connected = row.connected;
        // The row that closes must stay last. Closing sets Terminating, after which the guard is
        // not asked, so a refusal could not be tested behind it.
        form->close();
        if (row.told) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_FALSE(form->Terminating());
            EXPECT_EQ(ended, 0);
            // The prefix belongs to the recorded text of a warning box, so this checks the kind of
            // box together with its words.
            EXPECT_NE(boxes.Texts().find(std::string("Предупреждение: ") + row.told), std::string::npos)
                << boxes.Texts();
        } else {
            EXPECT_FALSE(form->isVisible());
            EXPECT_TRUE(form->Terminating());
            EXPECT_EQ(ended, 1);
            EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts();
        }
    }

    // The stop by signal leaves even with money held.
    form->show();
    // Money is held again, so that the guard would have a reason to refuse if it were asked.
    app->SetInsertedCash(rtl::Currency::FromDouble(50));
    form->SetTerminating();
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The counter is not reset after the rows: one end from the last row and one from this close.
    EXPECT_EQ(ended, 2);
}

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
    // The state is reached although its screen is an error frame. No jobs object is set in this
    // fixture; in the fixtures that set one, the same state shows the real cash screen.
    EXPECT_EQ(form->ShownState(), st::ptsCashInput);
    EXPECT_EQ(form->TitleText(), "Ошибка");
    EXPECT_NE(form->CurrentScreen()->MessageText().find("Еще не готово."), std::string::npos);
}

// The home screen has no footer; a fuel touched twice while the first
// touch's question is open is chosen once.
TEST_F(PtMainFormTest, TheHomeHasNoFooterAndASecondFuelTouchWaitsForTheFirst)
{
    // isVisibleTo asks whether the footer would show within its screen, so the answer does not
    // depend on the window itself being visible.
    EXPECT_FALSE(form->CurrentScreen()->Footer->isVisibleTo(form->CurrentScreen()));
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsFuelSelection);
    EXPECT_TRUE(form->CurrentScreen()->Footer->isVisibleTo(form->CurrentScreen())) << "the back button's footer";
    // The first fuel's nozzle goes out of service under the customer's finger.
    pumps::TFuelingPoint& fp = *data->Forecourt().fuelingPoints.Find(1);
    // The pump is fetched while it is still enabled; after the refresh below it is no longer found
    // by its product.
    pumps::TPump* pump = fp.EnabledPumps().front();
    const std::int32_t code = pump->ProductCode();
    // The flag alone does not change what the fuelling point offers; RefreshPumps must follow it.
    // The button is still on the screen by then, which is the situation wanted: a touch on a fuel
    // that has just gone.
    pump->PermanentOutOfService = true;
    fp.RefreshPumps();
    ASSERT_EQ(fp.FindByProduct(code), nullptr) << "the demo's first fuel has one nozzle";
    int errors = 0;
    auto error = [this, &errors](stu::TPtFrame& f) {
        ++errors;
        EXPECT_EQ(f.MessageText(), "Топливо недоступно");
        // This touch arrives while the first one's error is up. If it were not ignored, it would
        // open a second error over the first.
        Buttons().Click(0);  // touched again meanwhile
        Press(f, 0);
    };
    // Two answers for the one question expected. A second error would then be answered and
    // counted, making errors 2, instead of leaving the test waiting in a dialog nobody closes. The
    // unused step goes with the window.
    Answer({error, error});
    Buttons().Click(0);
    QApplication::processEvents();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(app->State(), st::ptsFuelSelection);
    pump->PermanentOutOfService = false;
    fp.RefreshPumps();
}

TEST_F(PtMainFormTest, DialogFramesAnswerByButtonTimeOutAndClose)
{
    // Yes.
    WhenAsked([](stu::TPtFrame& f) { dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(1); });
    EXPECT_TRUE(form->AskYesNo("Продолжить?", "Подтвердите"));
    // Set 7 running out of time answers No (the station's clock is the
    // fixture's: it moves past the time-out, the window's ticker sees it).
    auto passTime = [](stu::TPtFrame&) { pumps::testing::FakeTime::AdvanceMs(1000); };
    // The clock jumps 1000 ms against a time-out of 200 ms, so the next tick of the window finds
    // the question expired. Nothing presses a button here.
    WhenAsked(passTime);
    // The time-out has an answer of its own, so the caller can tell it from a No that was pressed.
    EXPECT_EQ(form->ConfirmWithTimeout("Печатать чек?", "Подтвердите", 200), st::TPtAnswer::TimedOut);
    WhenAsked(passTime);
    // The same expiry through the other method: it is raised as the silent abort instead of
    // returned, which ends the caller's whole operation.
    EXPECT_THROW(form->AskYesNoWithTimeout("Печатать чек?", "Подтвердите", 200), rtl::EAbort);
    // CloseFrame ends a modal dialog with Cancel and clears the reference.
    stu::TPtFrame* seen = nullptr;
    WhenAsked([&](stu::TPtFrame& f) {
        seen = &f;
        // A pointer that is not null and certainly not on the popup stack. The test compares it
        // and nothing more, to see that CloseFrame leaves an unknown reference unchanged.
        stu::TPtFrame* other = reinterpret_cast<stu::TPtFrame*>(form.get());
        stu::TPtFrame* kept = other;
        form->CloseFrame(kept);  // not on the stack: kept as it was
        EXPECT_EQ(kept, other);
        // Called while the question is still waiting: the dialog gets Cancel, the wait ends and
        // AskYesNo returns false, with the reference cleared on the way.
        form->CloseFrame(seen);
    });
    EXPECT_FALSE(form->AskYesNo("Продолжить?", "Подтвердите"));
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(form->HasPopups());
    // The error look with OK.
    WhenAsked([](stu::TPtFrame& f) {
        auto& d = dynamic_cast<stu::TPtDialogFrame&>(f);
        EXPECT_EQ(d.Look(), st::lookError);
        // A single button, so index 0 is OK here, while in a question 0 is the refusal.
        EXPECT_EQ(d.DialogButtons().size(), 1u);
        d.DialogButtonClick(0);
    });
    form->ShowErrorDialog("Топливо недоступно", "ОШИБКА");
}

// A code scanned while an information message is up ends it, as the back
// button would, and only such a message: a question stays for its answer.
TEST_F(PtMainFormTest, AScanEndsTheInformationMessageButNotAQuestion)
{
    EXPECT_FALSE(form->EndInfoMessageForScan()) << "nothing up";
    bool ended = false;
    WhenAsked([&](stu::TPtFrame& f) {
        EXPECT_EQ(dynamic_cast<stu::TPtDialogFrame&>(f).Look(), st::lookPlain);
        // Called from inside the message's own wait. ShowInfoMessage then returns without any
        // button being pressed.
        ended = form->EndInfoMessageForScan();
    });
    form->ShowInfoMessage("Остаток по этому чеку израсходован", "ВНИМАНИЕ!");
    EXPECT_TRUE(ended);
    EXPECT_FALSE(form->HasPopups());
    EXPECT_FALSE(form->EndInfoMessageForScan()) << "the message is gone";
    // Begins as true so that the check at the end also fails if the action did not run at all.
    bool endedQuestion = true;
    WhenAsked([&](stu::TPtFrame& f) {
        endedQuestion = form->EndInfoMessageForScan();
        // The scan leaves the question up, so the action has to answer it itself; otherwise
        // AskYesNo would not return.
        dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(0);
    });
    form->AskYesNo("Продолжить?", "Подтвердите");
    EXPECT_FALSE(endedQuestion);
}

TEST_F(PtMainFormTest, AStateChangeDuringAQuestionShowsAfterIt)
{
    WhenAsked([&](stu::TPtFrame& f) {
        // The application is in the new state at once, but a popup is up, so the window keeps the
        // old screen. ShownState and the application's State differ until the question is gone.
        app->SetState(st::ptsPrices);
        EXPECT_EQ(form->ShownState(), st::ptsFpSelection);
        dynamic_cast<stu::TPtDialogFrame&>(f).DialogButtonClick(0);
    });
    form->AskYesNo("Продолжить?", "Подтвердите");
    // The events are run so that the refresh held back by the question can take place before the
    // check.
    QApplication::processEvents();
    EXPECT_EQ(form->ShownState(), st::ptsPrices);
}

TEST_F(PtMainFormTest, ThePinPadGivesThePinAsDecimalTextAndHoldsTenDigitsAtMost)
{
    // Makes one step from the keys to type and the stars the display must show before OK. '<'
    // strikes the last digit and 'C' strikes them all.
    auto keys = [](const std::string& k, const std::string& shown) {
        return [k, shown](stu::TPtFrame& f) {
            auto& pad = As<stu::TPtPinEntryFrame>(f);
            for (char c : k) pad.Key(c);
            EXPECT_EQ(pad.DisplayText(), shown);
            pad.DialogButtonClick(1);  // OK
        };
    };
    struct TCase {
        std::string keys, shown;
        std::optional<std::string> pin;  // none: no PIN
    };
    // The PIN passes through a number, so leading zeros are lost: "0123" shows four stars and
    // gives "123". In "56C7" the clearing leaves the 7 alone. An entry emptied again by '<' or 'C'
    // counts as nothing typed.
    const TCase cases[] = {
        {"0123", "****", "123"},
        {"56<", "*", "5"},
        {"56C7", "*", "7"},
        {"", "", std::nullopt},  // nothing typed is no PIN, not 0
        {"<C", "", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Answer({keys(c.keys, c.shown)});
        std::string pin;
        EXPECT_EQ(form->AskTerminalPin("Введите пин-код", pin), c.pin.has_value());
        if (c.pin) {
            EXPECT_EQ(pin, *c.pin);
        }
    }
    // An eleventh digit only rings the bell; ten nines are past the
    // largest PIN.
    int bells = 0;
    Answer({[&bells](stu::TPtFrame& f) {
        auto& pad = As<stu::TPtPinEntryFrame>(f);
        // The bell is replaced by a counter, so the refused key can be seen by the test.
        pad.ringBell = [&bells] { ++bells; };
        // The eleventh 9 is refused, so ten stay: 9999999999, more than the 2147483647 that the
        // 32-bit PIN of AskPin can hold.
        for (int i = 0; i < 11; ++i) pad.Key('9');
        EXPECT_EQ(pad.DisplayText(), std::string(10, '*'));
        pad.DialogButtonClick(1);
    }});
    std::string pin;
    // Caught by hand and not with EXPECT_THROW because the text of the error is checked too. The
    // error comes out of the call itself, after the pad has been answered with OK.
    try {
        form->AskTerminalPin("Введите пин-код", pin);
        ADD_FAILURE() << "an overflowing PIN was taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Неправильное значение ПИН-кода");
    }
    EXPECT_EQ(bells, 1);
}

TEST_F(PtMainFormTest, NumberPadKeepsAValueOutsideItsLimitsOpen)
{
    // A value below the minimum is refused and the pad stays open.
    stu::TPtNumEntryFrame pad(form.get());
    std::string refusal;
    // The refusal goes to a string, so the pad can be tested without a second dialog that would
    // wait for an answer.
    pad.showRefusal = [&](const std::string& t) { refusal = t; };
    // The lower limit is 1.0 and there is no upper one, so the 0,5 typed below is too small.
    pad.SetupNumEntry("Сумма", 2, 0, 1.0, std::nullopt);
    // The pad is used directly and not through RunModal, so its model has to be told that it is
    // modal before OK can give or withhold a result.
    pad.Model().SetModal(true);
    for (char c : std::string("0,5")) pad.Key(c);
    pad.DialogButtonClick(1);
    EXPECT_EQ(refusal, "Значение меньше минимально допустимого");
    // A result of 0 means that no answer has been given: the refused OK left the pad open, with
    // the typed text still in it.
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
    // The validator returns the text of its complaint, and an empty string means the entry is
    // accepted. This one only looks for an '@'.
    keys.SetupTextEntry([](const std::string& t) { return t.find('@') == std::string::npos ? "Некорректный E-mail" : ""; });
    for (const char* k : {"A", "B", "C"}) keys.Key(k);
    keys.DialogButtonClick(1);
    EXPECT_EQ(warned, "Некорректный E-mail");
    EXPECT_EQ(keys.ModalResult(), 0);
    // The '@' is typed from the other layout; the letters typed before must survive both the
    // refusal and the switch.
    keys.SwitchMode();
    EXPECT_FALSE(keys.LettersMode());
    keys.Key("@");
    keys.Erase();
    keys.Key("@");
    keys.DialogButtonClick(1);
    // "ABC" stayed after the refusal. The '@' was typed, erased and typed again, so one is left,
    // and the second OK passes the validator.
    EXPECT_EQ(keys.EnteredText(), "ABC@");
    EXPECT_EQ(keys.ModalResult(), st::mrOk);
}

TEST_F(PtMainFormTest, ServiceLoginByThreeTapsAndThePin)
{
    // No PIN set: the PIN is asked but nothing opens.
    WhenAsked([](stu::TPtFrame& f) {
        auto& pad = dynamic_cast<stu::TPtPinEntryFrame&>(f);
        pad.Key('0');
        pad.DialogButtonClick(1);
    });
    // The third tap brings up the PIN pad and does not return before it is answered, so the answer
    // has to be arranged before the taps.
    for (int i = 0; i < 3; ++i) form->TopTap();
    // A typed 0 must not count as a match while no PIN is set, or the service menu would open to
    // anybody.
    EXPECT_EQ(app->State(), st::ptsFpSelection);
    // Set between the two attempts; the login takes the PIN from the parameters when it checks the
    // entry.
    st::PtParams().ServiceModeAdminPin = 4711;
    WhenAsked([](stu::TPtFrame& f) {
        auto& pad = dynamic_cast<stu::TPtPinEntryFrame&>(f);
        for (char c : std::string("4711")) pad.Key(c);
        pad.DialogButtonClick(1);
    });
    for (int i = 0; i < 3; ++i) form->TopTap();
    EXPECT_EQ(app->State(), st::ptsService);
    // The administrator's PIN gives role 1, the role the service screens' fixture sets directly.
    EXPECT_EQ(app->ServiceRole(), 1);
    QApplication::processEvents();
    EXPECT_EQ(form->ShownState(), st::ptsService);
    EXPECT_EQ(Buttons().Captions().front(), "Цены НП");
}

TEST_F(PtMainFormTest, ThePumpStartDialogShowsTheStageAndItsError)
{
    pumps::TPump* started = nullptr;
    // The pump is accepted, yet it reports a stage that has failed, which is how an error shows up
    // after the start itself went through.
    start = [&](pumps::TPump& p, const pumps::TJobOrder&) {
        started = &p;
        p.StartStage = 6;
        p.StageFailed = 1;
        return true;
    };
    // With 2 the confirmed order goes straight to the pump start; with 0 the terminal would first
    // ask how to give the receipt.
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

// The start dialog asks aloud for the card its stage waits for, once a
// stage shows, and never over the bank card's own error.
TEST_F(PtMainFormTest, ThePumpStartDialogAsksForTheCardOfItsStageAloud)
{
    struct Recorder final : st::IPtVoice {
        void Play(const std::string& prompt) override { played.push_back(prompt); }
        std::vector<std::string> played;
    } voice;
    app->SetVoice(&voice);
    struct Case {
        const char* name;
        std::uint8_t stage;
        bool error;
        std::vector<std::string> prompts;
    };
    // Stages 2 and 12 both ask for the bonus card, and a failure does not silence that. The two
    // rows of stage 11 differ in the error flag alone: with it set the bank card is not asked for.
    // Stage 6 waits for no card and says nothing.
    const Case cases[] = {
        {"bonus card debit", 2, false, {"show_me_bonus_card"}},
        {"bonus card debit failed", 12, true, {"show_me_bonus_card"}},
        {"fuel card debit", 7, false, {"show_me_fuel_card"}},
        {"bank card debit", 11, false, {"show_me_bank_card"}},
        {"bank card debit failed", 11, true, {}},
        {"the pump starting", 6, false, {}},
    };
    pumps::TPump* started = nullptr;
    // This start just remembers the pump. The stages are set one after another in the loop, as if
    // the pump's start were moving on.
    start = [&](pumps::TPump& p, const pumps::TJobOrder&) {
        started = &p;
        return true;
    };
    st::PtParams().UseTickets = 2;
    Buttons().Click(0);
    Buttons().Click(0);
    app->SelectPaymentMethod(st::pmCash);
    app->SetInsertedCash(rtl::Currency::FromInt(100));
    app->ConfirmOrder(false);
    ASSERT_NE(started, nullptr);
    ASSERT_EQ(app->State(), st::ptsPumpStart);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voice.played.clear();
        started->StartStage = c.stage;
        started->StageFailed = c.error ? 1 : 0;
        // The poll notices the changed stage, and the events let the window's dialog follow it and
        // speak. Both are needed before the prompts are compared.
        app->FpPollTimer();
        QApplication::processEvents();
        EXPECT_EQ(voice.played, c.prompts);
    }
    started->StageFailed = 0;
    started->StartStage = 0;
    // The application keeps a pointer to the recorder, which is a local of this test, so it is
    // taken away before the test ends.
    app->SetVoice(nullptr);
}

// The style's BackgroundImage (nrptui.ini, a picture in the program folder)
// shows stretched behind the strips and the screens; without it they keep
// the style's colour. It was read and written back, and never shown.
TEST_F(PtMainFormTest, TheStylesBackgroundPictureShowsBehindTheScreens)
{
    // The fixture's own window and application go first, because the background is read from the
    // program folder given to the application, and this test builds a new pair for each case.
    // TearDown resets them once more, which does nothing on empty pointers.
    form.reset();
    app.reset();
    const std::string dir = os::testing::FreshTestFolder("pt_background");
    const QColor green(0, 200, 0);
    struct Case {
        // The second case names the ini file itself: the file exists but cannot be read as a
        // picture, so the loading fails for its contents and not for a missing file.
        const char* name;
        const char* styleLine;
        bool pictureShown;
    } cases[] = {
        {"a picture", "BackgroundImage=back.png", true},
        {"a file that is no picture", "BackgroundImage=nrptui.ini", false},
        {"none", "", false},
    };
    {
        // Much smaller than the 1280 by 1024 window, so it has to be stretched to reach the points
        // looked at. Being of one colour, it looks the same after any scaling.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(green);
        ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/back.png")));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Truncated so that nothing of the previous case remains. The block ends before the
            // application is made, which closes the file and puts its contents on disk.
            std::ofstream ini(dir + "/nrptui.ini", std::ios::trunc);
            ini << "[Style]\n" << c.styleLine << "\n";
        }
        st::TPtAppParts parts;
        parts.forecourt = &data->Forecourt();
        parts.ecr = &ecr;
        parts.station.relayState = [] { return std::uint8_t(1); };
        parts.station.advanceCouponExists = true;
        parts.programDir = dir;
        auto withPicture = std::make_unique<st::TPtApp>(std::move(parts));
        auto window = std::make_unique<stu::TPtMainForm>(*withPicture);
        withPicture->SetScreens(window.get());
        withPicture->Create();
        window->resize(1280, 1024);
        window->show();
        window->FirstShow();
        QApplication::processEvents();
        ASSERT_EQ(withPicture->State(), st::ptsFpSelection);
        EXPECT_EQ(window->HasBackground(), c.pictureShown);
        const QImage shot = window->grab().toImage();
        // The height of the title strip places the second point: 3 pixels below the strip's lower
        // edge, in the content area.
        const int caption = st::PtStyle().CaptionHeight;
        // The title strip and the home screen's money line, left of any text.
        for (const QPoint at : {QPoint(3, 3), QPoint(3, caption + 3)}) {
            const QColor seen = shot.pixelColor(at);
            if (c.pictureShown)
                EXPECT_EQ(seen, green) << at.x() << "," << at.y();
            else
                EXPECT_EQ(seen, QColor(Qt::white)) << at.x() << "," << at.y();
        }
        // The application is told to forget the window before the window is freed, and the window
        // goes before the application it refers to.
        withPicture->SetScreens(nullptr);
        window.reset();
        withPicture.reset();
        EXPECT_FALSE(stu::PtBackgroundShown()) << "the window's end takes it away";
    }
    // The style is shared by the process and was loaded from this test's ini file, so the defaults
    // are put back for the tests that follow.
    st::PtStyle() = st::TPtVisualStyle::Defaults(false);
}

TEST_F(PtMainFormTest, AMessageFrameCountsDownOverTheScreen)
{
    // Unlike the questions, this returns at once and leaves its frame on the stack, so the test
    // can go on with it up.
    form->ShowMessageFrame("Карта принята", 2);
    ASSERT_TRUE(form->HasPopups());
    // Called directly, so the test does not have to wait for the 300 ms ticker.
    form->UpdateTimerText();
    EXPECT_FALSE(form->TimerText().empty());
    // ShowWaitFrame fills this in. The caller keeps it to change the text later and to close the
    // frame, and it is null again after CloseFrame.
    stu::TPtFrame* wait = nullptr;
    form->ShowWaitFrame(wait, "Подождите", "Оплата");
    // The title strip follows the frame on top, here the wait frame above the message.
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
    // The hook writes into a local vector, so the previous one is kept and put back before the
    // vector is gone.
    core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    int calls = 0;
    // Each signal throws, but FeedWatchdog does not let the error out. All three calls reach this
    // function while the log gets one line.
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
        // This type of error tells a missing bus from other failures, and it is the type that
        // stops the timer.
        throw os::ESystemBusUnavailable("Системная шина D-Bus недоступна", 2);
    };
    form->FeedWatchdog();
    EXPECT_FALSE(form->WatchdogRunning());
    core::SetOnLogLine(previous);
    int logged = 0;
    for (const std::string& l : lines)
        logged += l.find("Сервис контроля питания недоступен") != std::string::npos;
    // Four signals failed: three in the same ordinary way, logged once together, and one for want
    // of a bus, logged again because the earlier line does not stand for it.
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
        // Home was already up from the base SetUp, before there were jobs. Resetting the state
        // shows it again with the money path behind it.
        app->SetState(st::ptsReset);
    }
    void TearDown() override
    {
        // The application lets go of the money path before that is freed, and the money path goes
        // before the database it holds a pointer to.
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
    // Read right after the banknote, without running events: the home screen must change together
    // with the money.
    EXPECT_EQ(Buttons().SubCaptionText(), "Получено: 500 р.") << "shown with the banknote";
    EXPECT_TRUE(Buttons().SideVisible());
    Buttons().Click(0);
    Buttons().Click(0);
    // The screen of payment methods is passed over, as money already inserted settles the method.
    ASSERT_EQ(form->ShownState(), st::ptsCashInput) << "with cash the fuel leads to the cash screen";
    EXPECT_EQ(form->TitleText(), "Внесите деньги");
    EXPECT_NE(Middle().find("500"), std::string::npos) << Middle();
    EXPECT_TRUE(Buttons().ActionVisible());
    EXPECT_NE(Buttons().SubCaptionText().find(st::PtStrs().FuelingPointN + "1: "), std::string::npos);
    money->OnBanknote(100);
    // The cash screen stays and its total is renewed: 500 and 100 make 600.
    EXPECT_NE(Middle().find("600"), std::string::npos) << Middle();
}

TEST_F(PtMoneyScreensTest, AnAdvanceReceiptLeadsToItsConfirmationAndAJobToItsScreen)
{
    // The two identities differ in the last number alone, which is enough for their receipt codes
    // to find different records.
    const st::TReceiptIdentity advance{5, 6, 7}, job{5, 6, 8};
    st::TPtAdvanceRecord a;
    a.receipt_id = money->ReceiptCode(advance);
    // Nothing of the advance has been spent, so the confirmation must show the full 250.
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
    // State 1 is a finished job. All 10 litres ordered were delivered, so the screen tells of the
    // end of the fuelling and has no line for a shortfall.
    j.state = 1;
    j.req_vol = 10;
    j.req_sum = 500;
    j.actual_vol = 10;
    j.actual_sum = 500;
    j.Insert(*db);
    j.Update(*db);
    // Back home first: the ticket of a job is scanned here from the home screen, not from the
    // screen that waits for a receipt to pay with.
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
    // The order is recorded and taken, so the receipt mode chosen by the time-out can be read from
    // it afterwards.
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
    // The stubbed start moves no pump, so the notice that the fuelling has begun is given by hand.
    app->FuelTransactionStarted(app->SelectedPump());
    ASSERT_EQ(form->ShownState(), st::ptsFuelingStarted);
    EXPECT_EQ(form->TitleText(), "Можете заправляться");
    EXPECT_NE(form->CurrentScreen()->MessageText().find(st::PtStrs().FuelingPointN + "1: "), std::string::npos)
        << form->CurrentScreen()->MessageText();
}

// With electronic tickets the pump holds its paper receipt back; the
// screen stays TiFinalTimeout + TiRbtTimeout and offers "Чек" in its last
// TiRbtTimeout, which queues the receipt the pump's finished job left.
TEST_F(PtMoneyScreensTest, TheFuellingStartedScreenOffersTheHeldReceiptInItsLastSeconds)
{
    st::PtParams().UseTickets = 2;
    st::PtParams().TiFinalTimeout = 20000;
    // Together with the final time-out this makes the screen stay 20000 + 5000 = 25000 ms, with
    // the button due in the last 5000.
    st::PtParams().TiRbtTimeout = 5000;
    money->OnBanknote(500);
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsCashInput);
    Buttons().ClickAction();
    pumps::TPump* pump = app->SelectedPump();
    ASSERT_NE(pump, nullptr);
    // The job is filled in by hand because the stubbed start leaves it empty. Mode 3 marks the
    // paper receipt as held back, and it must be set before the start notice, when the screen
    // takes its copy.
    pump->Job.ReceiptMode = 3;
    pump->Job.ReceiptData.productName = "АИ-92";
    pump->Job.ReceiptData.ml = 9540;
    app->FuelTransactionStarted(pump);
    ASSERT_EQ(form->ShownState(), st::ptsFuelingStarted);
    // The reference stays good after the terminal has gone home, since the window keeps its state
    // screens for reuse; the checks further down rely on it.
    auto& f = dynamic_cast<stu::TPtFuelingStartedFrame&>(*form->CurrentScreen());
    EXPECT_TRUE(f.ReceiptTimerRunning());
    EXPECT_GT(f.RemainingMs(), 24000);
    EXPECT_LE(f.RemainingMs(), 25000);
    // Of the 25000 ms about 6000 are left, more than the 5000 in which the receipt is offered.
    pumps::testing::FakeTime::AdvanceMs(19000);
    f.ReceiptTick();
    EXPECT_FALSE(f.ReceiptButtonVisible()) << "not before the last five seconds";
    // 20500 ms have passed and about 4500 are left, so the next tick shows the button.
    pumps::testing::FakeTime::AdvanceMs(1500);
    f.ReceiptTick();
    EXPECT_TRUE(f.ReceiptButtonVisible());
    // The pump's job is gone by now: the copy taken at the start prints.
    pump->Job.ReceiptMode = 0;
    f.ClickReceipt();
    ASSERT_EQ(ecr.receipts.size(), 1u);
    EXPECT_EQ(ecr.receipts[0].productName, "АИ-92");
    EXPECT_EQ(ecr.receipts[0].ml, 9540);
    EXPECT_EQ(app->State(), st::ptsFpSelection) << "back home";
    EXPECT_FALSE(f.ReceiptTimerRunning());
    // Without a held receipt there is nothing to offer.
    for (std::int32_t tickets : {0, 1, 3}) {
        // The other ticket modes hold nothing back. The job is given mode 3 again in each turn, so
        // it is the parameter alone that stops the offer.
        st::PtParams().UseTickets = tickets;
        pump->Job.ReceiptMode = 3;
        f.SetupStarted(1, "", pump);
        EXPECT_FALSE(f.ReceiptTimerRunning()) << tickets;
    }
    st::PtParams().UseTickets = 2;
    pump->Job.ReceiptMode = 1;
    f.SetupStarted(1, "", pump);
    EXPECT_FALSE(f.ReceiptTimerRunning()) << "the receipt was printed";
}

TEST_F(PtMoneyScreensTest, CashBelowTheUnitPriceShowsTheStartButItStartsNothing)
{
    money->OnBanknote(10);
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsCashInput);
    // The test depends on the demo's price being above 10; it stops here if the demo data should
    // ever change.
    ASSERT_GT(app->SelectedProduct()->GetPrice(), rtl::Currency::FromInt(10));
    EXPECT_TRUE(Buttons().ActionVisible());
    // It says why: the money is less than one unit's price.
    std::string said;
    // Arranged before the start is pressed, because the warning blocks that call until it is
    // answered.
    Answer({[&said](stu::TPtFrame& f) {
        said = f.MessageText();
        Press(f, 0);
    }});
    Buttons().ClickAction();
    EXPECT_EQ(app->State(), st::ptsCashInput);
    EXPECT_NE(said.find("Внесенной суммы недостаточно"), std::string::npos) << said;
    EXPECT_NE(said.find("10,00 р."), std::string::npos) << said;
}

// ---- the card order and the service screens ----

TEST_F(PtMainFormTest, TheCardOrderTakesLitresOrMoneyFromItsKeypadAndStarts)
{
    Buttons().Click(0);
    Buttons().Click(0);
    ASSERT_EQ(form->ShownState(), st::ptsPaymentMethod);
    // Chosen directly: the screen of this fixture offers cash and the receipt, with no button for
    // a fuel card.
    app->SelectPaymentMethod(st::pmFuelCard);
    ASSERT_EQ(form->ShownState(), st::ptsFuelCard);
    EXPECT_EQ(form->TitleText(), "Оплата топливной картой");
    auto& card = dynamic_cast<stu::TPtCardPaymentFrame&>(*form->CurrentScreen());
    EXPECT_EQ(card.Entry().Mode(), 2) << "a fuel card orders litres";
    EXPECT_EQ(card.HintText(), "Нажмите [Р] для ввода суммы");
    card.Key('2');
    card.Key('0');
    EXPECT_EQ(card.Entry().VolumeText(), "20");
    const rtl::Currency price = app->SelectedProduct()->GetPrice();
    // Multiplied in the currency's raw units, so the comparison is exact. At 52.40 a litre, 20
    // litres make 1048.00.
    EXPECT_EQ(card.Entry().OrderAmount(), rtl::Currency::FromRaw(price.Raw() * 20)) << "the money follows the litres";
    EXPECT_EQ(card.HintText(), "Нажмите [Р] для ввода суммы") << "no discount, no line";
    card.Key('<');
    EXPECT_EQ(card.Entry().VolumeText(), "2");
    card.SwitchMode();
    // Mode 1 orders money and mode 2 litres, and the hint names the mode the key would switch to.
    EXPECT_EQ(card.Entry().Mode(), 1);
    EXPECT_EQ(card.HintText(), "Нажмите [Л] для ввода литров");
    card.Start();
    EXPECT_EQ(app->State(), st::ptsReceiptType) << "the order went on to the receipt question";
}

// The demo station's service screens over the station itself: prices
// written to its table, its tanks' deliveries and its devices.
class PtServiceScreensTest : public PtMainFormTest {
protected:
    std::unique_ptr<st::TPtStationService> service;
    // The pumps' controllers take a tank's lock, its release and the prices
    // on the pollers' thread, as in the program.
    std::atomic<bool> pollersDone{false};
    std::thread pollers;
    void SetUp() override
    {
        PtMainFormTest::SetUp();
        // Started after the base SetUp, when the station and its pollers exist. It runs them over
        // and over, so a call that waits for a pump's controller gets its answer while the test's
        // own thread is blocked.
        pollers = std::thread([this] {
            while (!pollersDone)
                for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->RunOnce();
        });
        service = std::make_unique<st::TPtStationService>(*data, services->Ecr(), nullptr, folder + "/inbox");
        app->SetService(service.get());
        app->SetServiceRole(1);
    }
    void TearDown() override
    {
        // The thread uses the station's pumps, so it is stopped and joined before the service or
        // the station goes. A thread destroyed without a join would end the whole program.
        pollersDone = true;
        pollers.join();
        app->SetService(nullptr);
        service.reset();
        PtMainFormTest::TearDown();
    }
    // Reads the table itself and not the station's memory, so a price counts as written when it is
    // in the database. A missing row gives -1, which cannot be taken for a price.
    double StoredPrice(std::int32_t code)
    {
        const db::TDeskRows r =
            connection->Query("SELECT \"Price\" FROM \"ProdStat\" WHERE \"ProductCode\" = ?", {rtl::Variant(code)});
        return r.Rows.empty() ? -1 : rtl::VarToDouble(r.Rows[0][0]);
    }
};

TEST_F(PtServiceScreensTest, APriceOfZeroIsRefusedAndOneWithACommaIsWritten)
{
    app->SetState(st::ptsPrices);
    ASSERT_EQ(form->ShownState(), st::ptsPrices);
    EXPECT_EQ(form->TitleText(), "Цены НП");
    EXPECT_EQ(Buttons().SubCaptionText(), "Выберите НП для изменения цены:");
    // The first product is the one behind button 0, so the clicks below change this price.
    pumps::TProductState* first = data->Forecourt().products.Items().front();
    const std::int32_t code = first->GetProductCode();
    const double before = StoredPrice(code);
    ASSERT_FALSE(Buttons().Captions().empty());
    EXPECT_EQ(Buttons().Captions().front(),
              first->GetProductName() + ", " + core::utils::CurrStr(first->GetPrice(), true));
    // 0 and an empty entry: "Неправильная цена", nothing written.
    for (const std::string& typed : {std::string("0"), std::string()}) {
        SCOPED_TRACE(typed);
        std::string shown;
        // Two steps for one click: the entry on the price pad, then the error box it leads to. For
        // the empty entry the first step presses OK with nothing typed.
        Answer({Type(typed), [&shown](stu::TPtFrame& f) {
                    shown = f.MessageText();
                    EXPECT_EQ(As<stu::TPtDialogFrame>(f).Look(), st::lookError);
                    Press(f, 0);
                }});
        Buttons().Click(0);
        EXPECT_EQ(shown, "Неправильная цена");
        EXPECT_DOUBLE_EQ(StoredPrice(code), before);
    }
    // Cancelled: nothing.
    Answer({[](stu::TPtFrame& f) { Press(f, 0); }});
    Buttons().Click(0);
    EXPECT_DOUBLE_EQ(StoredPrice(code), before);
    // 0,01 typed with the comma.
    Answer({Type("0,01")});
    Buttons().Click(0);
    EXPECT_DOUBLE_EQ(StoredPrice(code), 0.01);
    // 100 raw units are 0.01, so a whole rouble is 10000 of them.
    EXPECT_EQ(first->GetPrice(), rtl::Currency::FromRaw(100)) << "the station took the price";
    EXPECT_EQ(Buttons().Captions().front(), first->GetProductName() + ", " + core::utils::CurrStr(first->GetPrice(), true));
    // Running out of time leads back to the service menu.
    form->CurrentScreen()->AutoCloseExpired();
    EXPECT_EQ(app->State(), st::ptsService);
}

TEST_F(PtServiceScreensTest, ADeliveryStartsWithTheWaybillVolumeAndIsCancelledFromTheTankScreen)
{
    app->SetState(st::ptsTankSelection);
    ASSERT_EQ(form->ShownState(), st::ptsTankSelection);
    EXPECT_EQ(Buttons().SubCaptionText(), "Выберите резервуар для приема НП:");
    pumps::TTank* tank = data->Forecourt().tanks.Items().front();
    ASSERT_FALSE(Buttons().Captions().empty());
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // asks whether the caption begins with the tank's number.
    EXPECT_EQ(Buttons().Captions().front().rfind("Резервуар " + std::to_string(tank->TankNo) + " - ", 0), 0u)
        << Buttons().Captions().front();
    logistics::TFuelDeliveries& deliveries = *service->Deliveries();
    // No volume of the waybill: warned, nothing started.
    std::string warned;
    // One click leads through four dialogs: start the delivery, go on without a waybill, type its
    // volume, and the warning that 0 is no volume.
    Answer({[](stu::TPtFrame& f) { Press(f, 1); },  // yes, start
            [](stu::TPtFrame& f) { Press(f, 1); },  // yes, without a waybill
            Type("0"), [&warned](stu::TPtFrame& f) {
                warned = f.MessageText();
                Press(f, 0);
            }});
    Buttons().Click(0);
    EXPECT_EQ(warned, "Объем по накладной должен быть указан!");
    EXPECT_EQ(deliveries.Find(tank->TankNo), nullptr);
    EXPECT_GT(form->CurrentScreen()->RemainingMs(), 0) << "the screen counts down again after its questions";
    // With the volume: started, the tank locked, the terminal home.
    std::string info;
    Answer({[](stu::TPtFrame& f) { Press(f, 1); }, [](stu::TPtFrame& f) { Press(f, 1); }, Type("5000"),
            [&info](stu::TPtFrame& f) {
                info = f.MessageText();
                Press(f, 0);
            }});
    Buttons().Click(0);
    logistics::TFuelDeliveryData* delivery = deliveries.Find(tank->TankNo);
    ASSERT_NE(delivery, nullptr) << boxes.Texts();
    EXPECT_EQ(delivery->Record().DocAmount.value_or(0), 5000);
    EXPECT_TRUE(tank->FuelDeliveryInProgress);
    EXPECT_NE(info.find("Начат прием НП в резервуар " + std::to_string(tank->TankNo)), std::string::npos) << info;
    EXPECT_EQ(app->State(), st::ptsFpSelection);

    // The finish dialog starts from the waybill's volume when the tank
    // gives none; a volume set by hand shows; not confirmed, nothing ends.
    app->SetState(st::ptsTankSelection);
    std::string shown, changed;
    std::vector<std::string> choices;
    // The tank now has a delivery running, so the same button opens a list instead of the start
    // question; its item 0 finishes the delivery.
    Answer({[](stu::TPtFrame& f) { As<stu::TPtItemFromListSelectFrame>(f).ItemClick(0); },
            [&](stu::TPtFrame& f) {
                auto& d = As<stu::TPtFinishFuelDeliveryFrame>(f);
                shown = d.MessageText();
                choices = d.Choices();
                // Opens the volume pad over this dialog and returns once the pad is answered by
                // the next step, whose '<' keys first erase the volume already there. The dialog's
                // mark is cleared only after that, so the step behind it meets this dialog a
                // second time.
                d.Choice(0);
                // Asked again once its own question is answered.
                d.setProperty("answered", false);
            },
            Type("<<<<<<<4990"),
            [&](stu::TPtFrame& f) {
                changed = f.MessageText();
                Press(f, 1);  // OK
            },
            [](stu::TPtFrame& f) { Press(f, 0); }});  // not confirmed
    Buttons().Click(0);
    // Worked out from the same delivery, so the check holds whether or not the tank has a gauge.
    // The 4990 entered in the dialog was not confirmed and so must not appear in it.
    const st::TPtFinishDelivery expected(*delivery);
    EXPECT_EQ(shown, std::to_string(expected.Volume()));
    if (!tank->HasGauge()) {
        EXPECT_EQ(shown, "5000");
    }
    EXPECT_EQ(choices, (std::vector<std::string>{"Изменить фактический объем", "Установить вручную значения уровней"}));
    EXPECT_EQ(changed, "4990");
    EXPECT_NE(deliveries.Find(tank->TankNo), nullptr) << "not confirmed: the delivery runs on";

    // Cancelled from the tank screen.
    app->SetState(st::ptsTankSelection);
    Answer({[](stu::TPtFrame& f) {
                auto& list = As<stu::TPtItemFromListSelectFrame>(f);
                EXPECT_EQ(list.Items(), (std::vector<std::string>{"Завершить прием НП", "Отменить прием НП"}));
                list.ItemClick(1);
            },
            [](stu::TPtFrame& f) { Press(f, 1); }});
    Buttons().Click(0);
    EXPECT_EQ(deliveries.Find(tank->TankNo), nullptr);
    EXPECT_FALSE(tank->FuelDeliveryInProgress);
    EXPECT_EQ(app->State(), st::ptsFpSelection);
}

TEST_F(PtServiceScreensTest, TheFinishFiguresFollowTheLevelsAndAVolumeByHandClearsAGaugesLevels)
{
    logistics::TFuelDeliveries& deliveries = *service->Deliveries();
    pumps::TTank* tank = data->Forecourt().tanks.Items().front();
    logistics::TFuelDeliveryData* delivery = nullptr;
    ASSERT_TRUE(deliveries.StartFuelDelivery(tank->TankNo, true, false, "", delivery, nullptr));
    ASSERT_NE(delivery, nullptr);
    // A reference to the delivery's own record: what the finish model writes is seen here at once.
    logistics::TDeliveryRecord& r = delivery->Record();
    r.DocAmount = 3000.4;
    // With neither an amount nor a volume by the levels, and no gauge, the waybill is the last
    // source left: 3000.4 gives 3000.
    r.Amount.reset();
    r.QtyByLm.reset();
    st::TPtFinishDelivery finish(*delivery);
    if (!tank->HasGauge()) {
        EXPECT_EQ(finish.Volume(), 3000) << "neither the gauge nor the delivery: the waybill";
    }
    // Levels are stored as whole numbers, rounded to the nearest: 1000.4 becomes 1000 and 1500.6
    // becomes 1501.
    finish.SetLevels(1000.4, 1500.6);
    EXPECT_EQ(r.InitialLevel.value_or(-1), 1000);
    EXPECT_EQ(r.FinalLevel.value_or(-1), 1501);
    EXPECT_EQ(finish.Volume(), static_cast<std::int32_t>(std::lround(r.QtyByLm.value_or(0))));
    // A half is rounded up, so 2999.5 becomes 3000. From here the volume is one set by hand and no
    // longer follows the levels.
    finish.ChangeVolume(2999.5);
    EXPECT_EQ(finish.Volume(), 3000);
    EXPECT_EQ(r.InitialLevel.has_value(), !tank->HasGauge()) << "by hand, a gauge's levels no longer match";
    // Until now the volume was held by the model. Confirm writes it to the record as the amount
    // and drops whatever levels were still there.
    finish.Confirm();
    EXPECT_EQ(r.Amount.value_or(0), 3000);
    EXPECT_FALSE(r.InitialLevel || r.FinalLevel) << "no levels stay with a volume set by hand";
    deliveries.CancelFuelDelivery(tank->TankNo);
}

// A service whose diagnostics are whatever the test puts in, so that the empty case can be shown
// as well. Prices sent to it go nowhere.
class LinesService final : public st::IPtService {
public:
    void SetProductPrice(std::int32_t, double) override {}
    std::vector<std::string> DiagnosticsLines() override { return lines; }
    std::vector<std::string> lines;
};

TEST_F(PtServiceScreensTest, DiagnosticsShowTheDevicesLinesOrThatThereAreNone)
{
    LinesService lines;
    struct TCase {
        std::vector<std::string> lines;
        std::string shown;
    };
    const TCase cases[] = {
        {{}, "Диагностические сообщения отсутствуют"},
        {{"Проблема: нет бумаги", " Важность проблемы: высокая"}, "Проблема: нет бумаги\n Важность проблемы: высокая"},
    };
    app->SetService(&lines);
    // The lines are joined by line breaks, with the leading space of the second one kept; an empty
    // list gives a sentence of its own instead of a blank dialog.
    for (const TCase& c : cases) {
        lines.lines = c.lines;
        app->SetState(st::ptsDiagnostics);
        ASSERT_EQ(form->ShownState(), st::ptsDiagnostics);
        EXPECT_EQ(form->TitleText(), "Диагностика терминала");
        EXPECT_EQ(form->CurrentScreen()->MessageText(), c.shown);
        auto& d = dynamic_cast<stu::TPtDialogFrame&>(*form->CurrentScreen());
        d.DialogButtonClick(0);
        EXPECT_EQ(app->State(), st::ptsService) << "back to the service menu";
    }
    // The local service is about to go out of scope, so the station's own is put back for the last
    // check and for TearDown.
    app->SetService(service.get());
    // The demo station's own devices.
    app->SetState(st::ptsDiagnostics);
    EXPECT_FALSE(form->CurrentScreen()->MessageText().empty());
}

TEST_F(PtMainFormTest, TheCriticalTemperatureWarningFollowsTheMonitorAndGoesBack)
{
    station::TPowerEvents power({});
    // The low byte is the state and the next one the degrees: 2 and 61 make 2 + 61 * 256 = 15618.
    // The dialog must take both out again.
    power.TemperatureStateMessage(2 | (61u << 8), 400);
    app->SetPowerEvents(&power);
    app->SetState(st::ptsCritTemperature);
    ASSERT_EQ(form->ShownState(), st::ptsCritTemperature);
    EXPECT_EQ(form->TitleText(), "КРИТИЧЕСКАЯ ТЕМПЕРАТУРА!");
    auto& warn = dynamic_cast<stu::TPtCritTemperatureWarnFrame&>(*form->CurrentScreen());
    EXPECT_TRUE(warn.Updating());
    // The text as one line (the frame wraps it).
    auto text = [&warn] {
        std::string t = warn.MessageText();
        for (char& c : t)
            if (c == '\n') c = ' ';
        return t;
    };
    EXPECT_EQ(text(), st::CritTemperatureText(2, 61, power.SecondsToCritical()));
    EXPECT_NE(text().find("(61°C)"), std::string::npos) << text();
    // The count-down moves on.
    power.TemperatureStateMessage(2 | (62u << 8), 200);
    // Called by hand in place of the frame's own timer, so the new reading shows without waiting.
    warn.UpdateText();
    EXPECT_EQ(text(), st::CritTemperatureText(2, 62, power.SecondsToCritical()));
    // The module fails: its text, no count-down.
    power.TemperatureStateMessage(4 | (61u << 8), 0);
    // State 4 is the failure of the module itself: the temperature still sent with it is not
    // shown.
    warn.UpdateText();
    EXPECT_EQ(text(), "СБОЙ МОДУЛЯ ТЕРМОКОНТРОЛЯ ТК3. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!");
    warn.DialogButtonClick(0);
    EXPECT_EQ(app->State(), st::ptsFpSelection) << "back where the terminal was";
    EXPECT_FALSE(warn.Updating());
    // The monitor is a local of this test and the application holds a pointer to it, so the
    // pointer is cleared first.
    app->SetPowerEvents(nullptr);
}

// ---- the customer's road through the window ----

// The terminal window on the demo station as the program runs it: the
// money path in front.db3, the bill acceptor's emulator, the pumps' real
// starts and their notices.
class PtWindowRoadTest : public PtMainFormTest {
protected:
    data::TFrontDbPtr db;
    std::unique_ptr<st::TPtMoney> money;
    std::unique_ptr<st::TPtJobNotices> notices;
    devices::TBillAcceptorEmulator emulator;
    std::unique_ptr<st::TPtAcceptorPort> port;
    std::vector<data::TFuelAdvanceOperationRec> advanceRecords;
    // A fixed date, so that the last day printed for the customer can be compared as text.
    rtl::TDateTime now = rtl::EncodeDateTime(2026, 5, 10, 15, 30, 0, 0);
    std::int64_t micros = 1000;

    void SetUp() override
    {
        PtMainFormTest::SetUp();
        data->Forecourt().site.unattendedMode = true;
        // Unlike in the other fixtures the pump really starts, so the stages and the fuel come
        // from the demo's controllers as the turns go by.
        start = [](pumps::TPump& p, const pumps::TJobOrder& o) { return p.StartByTerminal(o); };
        // The controllers need some turns before the first pump reports itself idle; the loop
        // gives it up to 30.
        for (int i = 0; i < 30 && Pump1().GetCtlState() != pumps::psIdle; ++i) Turn();
        db = data::OpenLocalFrontDb(folder + "/front.db3");
        data::InitLocalStoreDb(*db);
        st::TPtAcceptorWaits waits;
        waits.processMessages = [] { QApplication::processEvents(); };
        // The pumps' clock is the fixture's; the late-banknote wait runs
        // in real time.
        waits.clockMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        // As the program joins them: the acceptor's state reaches the window.
        waits.stateEvent = [this] { form->OnBillAcceptorStateEvent(); };
        port = std::make_unique<st::TPtAcceptorPort>(emulator, waits);
        st::TPtMoneyParts m;
        m.app = app.get();
        m.store = db.get();
        m.wsid = 0;
        m.stationNumber = 1234;
        m.installation = 7;
        m.minReturnDoseMl = 100;
        m.receiptKey = 0x1122334455667788ULL;
        m.acceptor = port.get();
        m.logAdvance = [this](const data::TFuelAdvanceOperationRec& r) { advanceRecords.push_back(r); };
        m.now = [this] { return now; };
        m.micros = [this] { return ++micros; };
        money = std::make_unique<st::TPtMoney>(std::move(m));
        app->SetJobs(money.get());
        app->SetBillAcceptor(port.get());
        // Comes after the application has both the money path and the port, as it ties the
        // acceptor's events to those two.
        port->Bind(*money, *app);
        notices = std::make_unique<st::TPtJobNotices>(*app, *money);
        // The pumps report their jobs through this object to the application and the money path.
        // Without it a started pump would not bring up the screen that the fuelling has begun.
        data->Forecourt().services.notices = notices.get();
        st::PtParams().UseTickets = 2;
        app->SetState(st::ptsReset);
    }
    void TearDown() override
    {
        // The station keeps a plain pointer to the notices. It is cleared before they are freed,
        // unless someone else's has been put there since.
        if (data->Forecourt().services.notices == notices.get()) data->Forecourt().services.notices = nullptr;
        port->Unbind();
        // The fixture's stub is put back before the port is freed, so the application does not
        // hold a dead acceptor through the rest of the teardown.
        app->SetBillAcceptor(&acceptor);
        app->SetJobs(nullptr);
        notices.reset();
        money.reset();
        port.reset();
        db.reset();
        PtMainFormTest::TearDown();
    }
    pumps::TFuelingPoint& Point(std::int32_t n) { return *data->Forecourt().fuelingPoints.Find(n); }
    pumps::TPump& Pump1() { return *Point(1).EnabledPumps().front(); }
    // One round moves the pumps, lets the application poll them and runs the window's events.
    // After the given number of rounds it gives up without a word, so callers check the condition
    // again with an assertion.
    void TurnUntil(const std::function<bool()>& done, int turns = 600)
    {
        for (int i = 0; i < turns && !done(); ++i) {
            Turn();
            app->FpPollTimer();
            QApplication::processEvents();
        }
    }
    std::string Middle() { return form->CurrentScreen()->MiddlePane->text().toStdString(); }
    std::int64_t Int(const std::string& sql) { return rtl::VarToInt64(db->SelectValue(sql)); }
    // Home, fuelling point 1, its first fuel.
    void ToFuel()
    {
        ASSERT_EQ(form->ShownState(), st::ptsFpSelection);
        Buttons().Click(0);
        ASSERT_EQ(form->ShownState(), st::ptsFuelSelection);
        Buttons().Click(0);
    }
};

// A customer still busy with a banknote keeps the cash screen: each state
// the acceptor tells (a note being checked, refused) starts the screen's
// count again, which ran out under a customer feeding a crumpled note.
std::atomic<std::int64_t> g_fakeNanos{0};
// The clock is set as a plain function, which cannot capture anything, so the time it tells lives
// in a global variable.
std::int64_t FakeNanos() { return g_fakeNanos.load(); }

TEST_F(PtWindowRoadTest, TheAcceptorsStateKeepsTheCashScreen)
{
    ToFuel();
    Buttons().Click(0);  // "Наличные"
    ASSERT_EQ(form->ShownState(), st::ptsCashInput);
    // The false clock begins at the real one's value, so the switch itself does not make any
    // running count jump.
    g_fakeNanos = core::monotime::NanosSinceOsStart();
    const core::monotime::ClockSource previous = core::monotime::SetClockSource(&FakeNanos);
    // Puts the real clock back on every way out of the test, including the early return of a
    // failed ASSERT.
    struct TClockBack {
        core::monotime::ClockSource previous;
        ~TClockBack() { core::monotime::SetClockSource(previous); }
    } clockBack{previous};
    const std::int32_t full = st::PtParams().Timeout(st::kTimeoutMedium);
    // Started again under the false clock, so the count begins at exactly the full time.
    form->CurrentScreen()->StartAutoClose(full, -1);
    // Moves to 5000 ms before the end, where a screen that is not renewed would soon close.
    g_fakeNanos += core::monotime::FromMillis(full - 5000);
    EXPECT_LE(form->CurrentScreen()->RemainingMs(), 5000);
    devices::TStateInfoEvent refused;
    refused.Kind = 5;  // a state that does not stop the acceptor
    refused.Text = "купюра возвращена";
    // The way of the event: the port tells its state, the fixture's stateEvent passes it to the
    // window, and the window starts the cash screen's count again.
    port->Handle(refused);
    EXPECT_GT(form->CurrentScreen()->RemainingMs(), full - 1000) << "counted again from the acceptor's word";
    EXPECT_EQ(app->State(), st::ptsCashInput);
    // Elsewhere the acceptor's state changes no screen's count.
    app->SetState(st::ptsReset);
    ASSERT_EQ(form->ShownState(), st::ptsFpSelection);
    port->Handle(refused);
    EXPECT_EQ(form->CurrentScreen()->RemainingMs(), -1) << "the home screen has no count";
}

TEST_F(PtWindowRoadTest, CashFuelsShortAndTheReceiptsCodePaysTheRest)
{
    // 500 and 100 through the emulator on the cash screen.
    ToFuel();
    ASSERT_EQ(form->ShownState(), st::ptsPaymentMethod);
    Buttons().Click(0);  // "Наличные"
    ASSERT_EQ(form->ShownState(), st::ptsCashInput);
    EXPECT_FALSE(Buttons().ActionVisible()) << "no money yet: no start";
    emulator.ClickNote(500);
    emulator.ClickNote(100);
    QApplication::processEvents();
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(600));
    EXPECT_NE(Middle().find("600"), std::string::npos) << Middle();
    EXPECT_EQ(Int("select counter from pt_bill_counters where wsid = 0 and bill_denomination = 500"), 1);
    EXPECT_EQ(Int("select counter from pt_bill_counters where wsid = 0 and bill_denomination = 100"), 1);
    ASSERT_TRUE(Buttons().ActionVisible());
    Buttons().ClickAction();
    EXPECT_TRUE(emulator.IsIdle()) << "the acceptor stopped before the start";
    // Taken now because the same text is scanned twice later on, at home and to pay. The code made
    // from it is the key of the job and of the advance in the database.
    const std::string ticket = app->TicketText();
    st::TReceiptIdentity id;
    ASSERT_TRUE(st::ParseReceiptText(ticket, id));
    const std::string code = money->ReceiptCode(id);
    TurnUntil([&] { return form->ShownState() == st::ptsFuelingStarted; });
    ASSERT_EQ(form->ShownState(), st::ptsFuelingStarted);
    EXPECT_EQ(form->TitleText(), "Можете заправляться");
    EXPECT_EQ(Int("select count(*) from pt_jobs where state = 0 and receipt_id = '" + code + "'"), 1);
    {
        // A cash customer is told to keep the receipt and until when its rest
        // can be fuelled: 30 days after today and the day after that.
        const std::string shown = app->FuelingStartedMessage();
        const std::vector<std::string> lines = rtl::text::Split(shown, '\n');
        // The screen wraps the lines to its width; the words are the same.
        std::string onScreen = form->CurrentScreen()->MessageText(), joined = shown;
        for (std::string* t : {&onScreen, &joined})
            for (char& c : *t)
                if (c == '\n') c = ' ';
        // Compared word by word, so the places where the screen breaks its lines do not matter.
        EXPECT_EQ(rtl::text::Split(onScreen, ' ') , rtl::text::Split(joined, ' ')) << onScreen;
        ASSERT_GE(lines.size(), 11u) << shown;
        EXPECT_EQ(lines[0], "НЕ ЗАБУДЬТЕ ВЕРНУТЬ РАЗДАТОЧНЫЙ КРАН В ТРК ПОСЛЕ ЗАПРАВКИ!");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[3], "Оплата: Наличные");
        // 600 р. buy 11,45 l at 52,40 р.: the order's money, its price per
        // litre, and no discount line.
        EXPECT_EQ(lines[2], st::PtStrs().FuelingPointN + "1: АИ-92, 52,40 р.");
        // 600 / 52.40 is 11.4504, cut to 11.45 litres, and 11.45 * 52.40 is 599.98. The 0.02 left
        // over buys no further step of 0.01 litre.
        EXPECT_EQ(lines[4], "Заказ: 11,45л, 599,98 р.");
        EXPECT_EQ(lines[5], "");
        const std::size_t tail = lines.size() - 6;
        EXPECT_EQ(lines[tail], "");
        EXPECT_EQ(lines[tail + 1], "НЕ ЗАБУДЬТЕ ЗАБРАТЬ ЧЕК!");
        EXPECT_EQ(lines[tail + 3], "Без этого чека вы не сможете забрать недополученное топливо в случае недолива.");
        EXPECT_EQ(lines[tail + 4], "В случае недолива заправиться на оставшуюся сумму можно выбрав тип оплаты "
                                   "\"Чек\" и отсканировав этот чек.");
        // Today is 10.05.2026; 30 days later is 09.06, and the day after that is the 10.06 printed
        // here.
        EXPECT_EQ(lines[tail + 5], "Заправиться на сумму недолива можно будет до 10.06.2026, после этой даты "
                                   "оставшуюся сумму недолива можно будет получить в офисе организации.");
    }

    // The dispenser stops short: the rest becomes an advance under the code.
    pumps::TPump& pump = Pump1();
    // Stopped after more than 2000 ml of the 11450 ordered, so a shortfall is sure to be left.
    TurnUntil([&] { return pump.GetOutputSoFar() > 2000; });
    pump.StopWithReason(true);
    // The advance is made when the job is closed, so the database is not looked at before the list
    // of open jobs is empty.
    TurnUntil([&] { return money->OpenJobs().empty(); });
    ASSERT_TRUE(money->OpenJobs().empty());
    const auto advance = st::FindAdvanceByCode(*db, code);
    ASSERT_TRUE(advance.has_value());
    EXPECT_GT(advance->remains, 0.01);
    ASSERT_EQ(advanceRecords.size(), 1u);
    EXPECT_EQ(advanceRecords[0].identifier, code);

    // At home the ticket shows its job with the shortfall.
    TurnUntil([&] { return !Point(1).IsBusy(); });
    app->SetState(st::ptsReset);
    QApplication::processEvents();
    // The same code means different things by the screen it is scanned at: at home it shows the
    // job, and on the receipt payment screen further down it pays with the advance.
    app->BarcodeScanned(ticket);
    ASSERT_EQ(form->ShownState(), st::ptsJobInfo);
    EXPECT_NE(Middle().find("Недолив: "), std::string::npos) << Middle();
    app->Back();

    // The same ticket pays the rest on a second fuelling.
    TurnUntil([&] { return Pump1().GetCtlState() == pumps::psIdle && !Point(1).IsBusy(); });
    ToFuel();
    ASSERT_EQ(form->ShownState(), st::ptsPaymentMethod);
    const std::vector<std::string> methods = Buttons().Captions();
    // The button is found by its caption, so the test does not depend on how many payment methods
    // come before it.
    const auto receipt = std::find(methods.begin(), methods.end(), "Чек");
    ASSERT_NE(receipt, methods.end());
    Buttons().Click(static_cast<std::size_t>(receipt - methods.begin()));
    ASSERT_EQ(form->ShownState(), st::ptsScanReceipt);
    app->BarcodeScanned(ticket);
    ASSERT_EQ(form->ShownState(), st::ptsConfirmAdvancePayment);
    EXPECT_NE(Middle().find(core::utils::CurrStr(rtl::Currency::FromDouble(advance->remains), true)), std::string::npos)
        << Middle();
    Buttons().ClickAction();  // "Запуск"
    TurnUntil([&] { return form->ShownState() == st::ptsFuelingStarted; });
    ASSERT_EQ(form->ShownState(), st::ptsFuelingStarted);
    EXPECT_EQ(form->CurrentScreen()->MessageText().find("НЕ ЗАБУДЬТЕ ЗАБРАТЬ ЧЕК!"), std::string::npos)
        << "paid with the receipt: nothing more to keep";
    // What the rest buys is used; less than the money of one step of the
    // volume may stay on the receipt.
    const double left =
        rtl::VarToDouble(db->SelectValue("select remains from pt_advances where receipt_id = '" + code + "'"));
    EXPECT_GE(left, 0.0);
    // Volume is sold in steps of 0.01 litre, so at 52.40 a litre a rest of less than 0.524 can
    // stay unspent. The tiny addition covers the rounding of doubles.
    EXPECT_LT(left, Pump1().GetPrice().ToDouble() / 100 + 1e-9);
    EXPECT_EQ(Int("select count(*) from pt_jobs where advance_receipt_id = '" + code + "' and payment_method = 2"), 1);
    // The first record came from the shortfall and the second from its use, so one ticket leaves
    // two entries.
    ASSERT_EQ(advanceRecords.size(), 2u);
    EXPECT_EQ(advanceRecords[1].reason, 1);
    TurnUntil([&] { return money->OpenJobs().empty(); });
    EXPECT_TRUE(money->OpenJobs().empty());
}

}  // namespace
