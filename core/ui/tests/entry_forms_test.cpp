// The sum and the date-and-time entries: the checks as tables, then each
// window offscreen: a refused entry keeps it open, a good one answers, and
// setting the clock by hand sets it, records the change and sends the pump
// captures again, or fails with the reason.
#include "core/ui/entry_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace core::ui;


// The first two tests hand typed strings straight to the check functions and compare the returned
// flag with everything written to the out-parameters: sum or day fraction, field number, error
// text. The other two put the same rules behind real forms, clicking buttons while TNotedDialogs
// collects the box texts. The sum form is merely shown, so it can be clicked directly; the date
// form blocks inside Execute and SetSystemTime, so its input is queued before the call. The clock
// is a set of replaceable functions, which lets the order of its steps be noted.
TEST(EntryForms, SumChecks)
{
    struct Row {
        const char* typed;
        bool capped;
        // The flag decides, not the number beside it: with a cap of 100, "100.01" passes when
        // capped is false.
        double cap;
        bool ok;
        double sum;
        const char* error;
    } rows[] = {
        {"100", true, 100, true, 100, ""},  // the cap itself
        {"100,01", true, 100, false, 0, "Сумма не должна превышать 100,0000"},
        {"100.01", false, 100, true, 100.01, ""},
        {" 12,5 ", false, 0, true, 12.5, ""},
        {"", false, 0, false, 0, "Сумма не введена"},
        {"  ", true, 5, false, 0, "Сумма не введена"},
        {"12р", false, 0, false, 0, "Введена неправильная сумма"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // No row expects -1, so an accepted sum that was never written fails: "100" has to turn -1
        // into 100.
        rtl::Currency sum = rtl::Currency::FromInt(-1);
        std::string error;
        EXPECT_EQ(CheckEnteredSum(r.typed, r.capped, rtl::Currency::FromDouble(r.cap), sum, error), r.ok);
        EXPECT_EQ(error, r.error);
        if (r.ok) {
            EXPECT_EQ(sum, rtl::Currency::FromDouble(r.sum));
        }
    }
}

TEST(EntryForms, TimeChecks)
{
    struct Row {
        const char *h, *m, *s;
        bool ok;
        // Index of the first wrong part: 0 hours, 1 minutes, 2 seconds, and -1 when the time is
        // good.
        int field;
        const char* error;
    } rows[] = {
        {"23", "59", "59", true, -1, ""},
        {"0", "0", "0", true, -1, ""},
        {"12", "30", "60", false, 2, "Неправильное значение секунд"},
        {"", "30", "0", false, 0, "Неправильное значение часов"},  // not a number: 500
        {"24", "0", "0", false, 0, "Неправильное значение часов"},
        {"1", "60", "0", false, 1, "Неправильное значение минут"},
        {"1", "-1", "0", false, 1, "Неправильное значение минут"},
        {"1", "1", "x", false, 2, "Неправильное значение секунд"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.h) + ":" + r.m + ":" + r.s);
        double fraction = -1;
        // 7 is neither -1 nor a part's index, so a check that leaves the field unset fails on good
        // rows too.
        int field = 7;
        std::string error;
        EXPECT_EQ(CheckEnteredTime(r.h, r.m, r.s, fraction, field, error), r.ok);
        EXPECT_EQ(field, r.field);
        EXPECT_EQ(error, r.error);
    }
    double fraction = 0;
    int field = 0;
    std::string error;
    ASSERT_TRUE(CheckEnteredTime("18", "0", "0", fraction, field, error));
    // The result is a share of the day: 18 of 24 hours is 0.75, which a double holds exactly.
    EXPECT_DOUBLE_EQ(fraction, 0.75);
}

TEST(EntryForms, SumEntryStaysOpenUntilTheSumPasses)
{
    core::testing::TNotedDialogs boxes;
    // The sum given here both fills the field and, with the last argument true, is the cap: 50,01
    // is refused against 50,0000.
    TSumEntryForm form(rtl::Currency::FromInt(50), "Выплата денег", "", true);
    EXPECT_EQ(form.SumField()->text().toStdString(), "50,00");
    form.show();
    form.SumField()->setText("50,01");
    form.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Сумма не должна превышать 50,0000"), std::string::npos);
    EXPECT_TRUE(form.isVisible());
    // The same form is used again after the refusal, so one bad entry must not stop a later good
    // one.
    form.SumField()->setText("49,99");
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Sum(), rtl::Currency::FromDouble(49.99));

    TSumEntryForm empty(rtl::Currency(), "Внесение денег", "", false);
    EXPECT_TRUE(empty.SumField()->text().isEmpty()) << "a zero sum shows an empty field";
}

TEST(EntryForms, DateTimeFormAndTheComputerClock)
{
    core::testing::TNotedDialogs boxes;
    TDateTimeForm form;
    const rtl::TDateTime shown = rtl::EncodeDateTime(2026, 12, 19, 8, 5, 9, 0);
    // Has to be called before Execute or SetSystemTime, which return only when the form closes;
    // the zero timer fires once their event loop runs. Each call serves one opening of the form.
    auto answer = [&](const char* seconds) {
        QTimer::singleShot(0, [&form, seconds] {
            form.SecondsField()->setText(seconds);
            form.SetButton()->click();
            // A refused entry leaves the form open, and without this reject the blocked call would
            // never return.
            if (form.isVisible())  // refused: give up
                form.reject();
        });
    };
    rtl::TDateTime value = shown;
    answer("60");
    EXPECT_FALSE(form.Execute(value));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_NE(boxes.shown.back().find("Неправильное значение секунд"), std::string::npos);
    EXPECT_EQ(form.HoursField()->text().toStdString(), "08");
    EXPECT_EQ(form.DateField()->date(), QDate(2026, 12, 19));
    answer("59");
    ASSERT_TRUE(form.Execute(value));
    // Only the seconds were typed, so 08:05:09 becomes 08:05:59 and the date and the other parts
    // come back as given.
    EXPECT_EQ(value, rtl::EncodeDateTime(2026, 12, 19, 8, 5, 59, 0));

    std::vector<std::string> calls;
    TClockSetting clock;
    clock.now = [&] { return shown; };
    // A wrong argument is noted as "?", so the one comparison of the list checks the values as
    // well as the order of the calls.
    clock.set = [&](rtl::TDateTime t) { calls.push_back(t == rtl::EncodeDateTime(2026, 12, 19, 8, 5, 30, 0) ? "set" : "?"); };
    clock.recordChange = [&](rtl::TDateTime n, rtl::TDateTime o) { calls.push_back(o == shown && n > o ? "record" : "?"); };
    clock.broadcastPumpCaptures = [&] { calls.push_back("captures"); };
    answer("30");
    EXPECT_TRUE(form.SetSystemTime(clock));
    EXPECT_EQ(calls, (std::vector<std::string>{"set", "record", "captures"}));
    EXPECT_EQ(form.CurrentTimeLabel()->text().toStdString(), "08:05:09") << "the clock's time beside the entry";

    calls.clear();
    // This replacement notes nothing, so an entry in the list could only come from the record or
    // broadcast step running after the failure.
    clock.set = [](rtl::TDateTime) { throw rtl::Exception("доступ запрещен"); };
    answer("30");
    try {
        form.SetSystemTime(clock);
        // Does not end the test, so the check of the calls below still runs.
        ADD_FAILURE() << "a refused clock must raise";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Не удалось установить системное время. Ошибка Windows: доступ запрещен");
    }
    EXPECT_TRUE(calls.empty()) << "nothing recorded for a clock that was not set";
}

}  // namespace
