// The slice building form, the period closing dialog and the slices list:
// rights, options, checks in their order, messages, the one run a form
// makes, and what reaches the build and the database.
#include <gtest/gtest.h>

#include "warehouse/documents/slice_forms_logic.h"
#include "warehouse/documents/tests/journal_fixture.h"

namespace warehouse::testing {
namespace {

// Stands in for the program around the form. The defaults grant the right, need no reposting, have
// a shift open and no closed period, so a test sets just what it wants to go wrong. What the form
// does to its surroundings lands in calls, in order.
struct TSliceWorld {
    bool allowed = true, needed = false, relay = true, closed = false;
    int inactive = 0;
    int result = 12;
    std::vector<std::string> calls;

    // The callbacks capture this, so the world must outlive the logic that gets the host. They
    // read the fields when called, so a field changed later still takes effect.
    TSliceFormsHost Host()
    {
        TSliceFormsHost h;
        h.IsAllowedToReorganize = [this] { return allowed; };
        h.IsReorganizingNeeded = [this] { return needed; };
        h.RelayInProgress = [this] { return relay; };
        h.IsDateTimeInClosedPeriod = [this](rtl::TDateTime) { return closed; };
        h.InactiveSlicesUpTo = [this](rtl::TDateTime) { return inactive; };
        h.MakeWareSlice = [this](bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& cb,
                                 rtl::TDateTime moment) {
            // The three flags become letters or dashes, followed by the moment: "make R-C" is a
            // reposting that closes the period without applying rests, "make R--" a reposting
            // alone.
            calls.push_back(std::string("make ") + (reorganize ? "R" : "-") + (apply ? "A" : "-") +
                            (closePeriod ? "C" : "-") + " " + std::to_string(moment.Value()));
            // Calling an empty std::function throws, so both callbacks are tested first. One log
            // line and one progress step are enough to see that they reach the form.
            if (cb.OnLog) cb.OnLog("шаг");
            if (cb.OnProgress) cb.OnProgress(3, 10);
            return result;
        };
        h.PostEvent = [this](const std::string& e) { calls.push_back("event " + e); };
        // A fixed clock makes the moment of a run predictable. At takes day, hour and minute in
        // December 2026, so this is 07.12.2026 09:00.
        h.Now = [] { return At(7, 9); };
        h.CheckReorganizingNeeded = [this] { calls.push_back("recheck"); };
        h.NoteReorganizationNeeded = [this] { calls.push_back("note"); };
        return h;
    }
};

TEST(SliceBuilding, OptionsFollowTheRightAndTheReposting)
{
    struct Case {
        bool allowed, needed;
        TSliceOption selected;
        bool reorganize, apply, plain;
        const char* hint;
    };
    // Without the right only the plain slice is open, whether or not reposting is needed. With the
    // right, a needed reposting closes the plain slice and selects Reorganize; otherwise all three
    // are open and ReorganizeAndApply is selected.
    const std::vector<Case> cases = {
        {false, false, TSliceOption::MakeSlice, false, false, true, "без перепроведения документов"},
        {false, true, TSliceOption::MakeSlice, false, false, true, "без перепроведения документов"},
        {true, true, TSliceOption::Reorganize, true, true, false, "с перепроведением документов"},
        {true, false, TSliceOption::ReorganizeAndApply, true, true, true, "с перепроведением документов"},
    };
    for (const auto& c : cases) {
        TSliceWorld w;
        w.allowed = c.allowed;
        w.needed = c.needed;
        TSliceBuildingLogic logic(w.Host());
        EXPECT_EQ(logic.Option(), c.selected);
        EXPECT_EQ(logic.OptionEnabled(TSliceOption::Reorganize), c.reorganize);
        EXPECT_EQ(logic.OptionEnabled(TSliceOption::ReorganizeAndApply), c.apply);
        EXPECT_EQ(logic.OptionEnabled(TSliceOption::MakeSlice), c.plain);
        ASSERT_EQ(logic.LogLines().size(), 3u);
        EXPECT_EQ(logic.LogLines()[0], "");
        EXPECT_EQ(logic.LogLines()[2], c.hint);
    }
    TSliceWorld w;
    TSliceBuildingLogic logic(w.Host());
    // The default world selects ReorganizeAndApply, which hides the moment field; the plain slice
    // takes a moment from the user, so selecting it brings the field up.
    EXPECT_FALSE(logic.MomentVisible());
    logic.SelectOption(TSliceOption::MakeSlice);
    EXPECT_TRUE(logic.MomentVisible());
    EXPECT_EQ(logic.LogLines()[1], "Создание среза остатков на указанный момент времени,");
}

TEST(SliceBuilding, RefusalsBeforeTheRunInTheirOrder)
{
    struct Case {
        bool closed, relay, emptyMoment;
        std::string box;
    };
    // The first case breaks all three conditions, the second the last two, the third just the
    // moment. As each expects a single box, the rows fix the order: closed period, shift, moment.
    const std::vector<Case> cases = {
        {true, false, true,
         "Ошибка: Выбрана дата создания среза ранее даты закрытия периода. Нельзя перепроводить документы созданные "
         "ранее даты закрытия периода."},
        {false, false, true, "Ошибка: Создание срезов возможно только при открытой смене."},
        {false, true, true, "Ошибка: Укажите момент времени."},
    };
    for (const auto& c : cases) {
        TSliceWorld w;
        w.closed = c.closed;
        w.relay = c.relay;
        TJournalBoxes boxes;
        TSliceBuildingLogic logic(w.Host());
        logic.SelectOption(TSliceOption::Reorganize);
        if (c.emptyMoment) logic.SetMomentEmpty();
        logic.Calc();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{c.box}));
        EXPECT_TRUE(w.calls.empty());
        EXPECT_EQ(logic.LogLines().size(), 3u);  // the hint only: nothing logged
        EXPECT_TRUE(logic.ControlsEnabled());    // a refusal leaves the form ready
    }
}

TEST(SliceBuilding, APlainSliceOverDisabledOnesAsksToRepost)
{
    for (bool yes : {false, true}) {
        TSliceWorld w;
        // Two disabled slices up to the chosen moment are what makes the plain slice ask. With 0,
        // the default, the question has no cause.
        w.inactive = 2;
        TJournalBoxes boxes;
        boxes.answers = {yes};
        TSliceBuildingLogic logic(w.Host());
        logic.SelectOption(TSliceOption::MakeSlice);
        logic.SetMoment(At(6, 12));
        logic.Calc();
        // The first box is checked and not the whole list, since a confirmed run goes on to show
        // its outcome as well.
        EXPECT_EQ(boxes.shown.front(), "Подтвердите: Для создания среза необходимо перепроведение. Выполнить?");
        if (!yes) {
            EXPECT_TRUE(w.calls.empty());
            continue;
        }
        // A yes switches the option itself, so the run goes out as "make R--": reposting without
        // applying rests, still at the chosen 6 December 12:00 and not at the current time.
        EXPECT_EQ(logic.Option(), TSliceOption::Reorganize);
        ASSERT_FALSE(w.calls.empty());
        EXPECT_EQ(w.calls[0], "make R-- " + std::to_string(At(6, 12).Value()));
    }
}

TEST(SliceBuilding, TheRunPostsTheEventAndAFormRunsOnce)
{
    TSliceWorld w;
    TJournalBoxes boxes;
    TSliceBuildingLogic logic(w.Host());
    // No answers are queued in the boxes, and the run goes ahead, so an unqueued question counts
    // as confirmed.
    logic.Calc();  // apply: asks first
    EXPECT_EQ(boxes.shown[0], "Подтвердите: Документы от ближайшего среза до текущего момента будут перепроведены.\r\n"
                              "Затем будут установлены оперативные остатки и цены.\r\nПродолжить?");
    // The need for reposting is checked again before UpdateSlices is posted; the comparison of the
    // whole list holds that order.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"make RA- " + std::to_string(At(7, 9).Value()), "recheck",
                                                 "event UpdateSlices"}));
    EXPECT_EQ(boxes.shown.back(), "Информация: Срез успешно создан.");
    EXPECT_EQ(logic.Result(), 12);
    // The three hint lines are gone once the run starts: the one line left is the step the host
    // logged, with a bracketed prefix put before it.
    ASSERT_EQ(logic.LogLines().size(), 1u);
    EXPECT_EQ(logic.LogLines()[0].front(), '[');
    EXPECT_NE(logic.LogLines()[0].find("] шаг"), std::string::npos);
    // The host reported OnProgress(3, 10), so the position comes first and the maximum second.
    EXPECT_EQ(logic.ProgressMaximum(), 10);
    EXPECT_EQ(logic.ProgressPosition(), 3);
    // Unlike a refusal, a finished run leaves the controls disabled.
    EXPECT_FALSE(logic.ControlsEnabled());
    EXPECT_FALSE(logic.OptionEnabled(TSliceOption::MakeSlice));
    logic.Calc();  // a second press does nothing
    EXPECT_EQ(w.calls.size(), 3u);

    TSliceWorld failing;
    // A negative result means no slice was made. The need for reposting is still checked again, so
    // two calls remain: the run and the recheck.
    failing.result = -2;
    TJournalBoxes boxes2;
    TSliceBuildingLogic failed(failing.Host());
    // With the question turned off, the outcome is the sole box, which lets the test compare the
    // whole list.
    failed.SetAskBeforeApply(false);
    failed.Calc();
    EXPECT_EQ(boxes2.shown, (std::vector<std::string>{"Информация: Срез не был создан."}));
    EXPECT_EQ(failing.calls.size(), 2u);  // no event
}

TEST(SliceBuilding, RepostingOnConfirmAndAtOnce)
{
    {
        TSliceWorld w;
        w.allowed = false;
        TJournalBoxes boxes;
        int shown = 0;
        // The second argument shows the form and gets the logic with a function that starts the
        // run. Without the right it must not be called, which the counter proves; the need is
        // noted instead.
        ReorganizeAndChangeRestsOnConfirm(w.Host(), [&](TSliceBuildingLogic&, const std::function<void()>&) { ++shown; });
        EXPECT_EQ(boxes.shown,
                  (std::vector<std::string>{"Информация: Требуется перепроведение данных.\r\n У Вас нет прав для "
                                            "перепроведения."}));
        EXPECT_EQ(w.calls, (std::vector<std::string>{"note"}));
        EXPECT_EQ(shown, 0);
        // An empty form callback will do here, because the missing right raises EAbort before the
        // callback would be used.
        EXPECT_THROW(ReorganizeAndChangeRests(w.Host(), {}), rtl::EAbort);
    }
    for (bool yes : {false, true}) {
        TSliceWorld w;
        TJournalBoxes boxes;
        boxes.answers = {yes};
        ReorganizeAndChangeRestsOnConfirm(w.Host(), [&](TSliceBuildingLogic&, const std::function<void()>& run) {
            run();
        });
        EXPECT_EQ(boxes.shown[0], "Подтвердите: Требуется перепроведение данных. Выполнить его сейчас?");
        if (yes) {
            EXPECT_EQ(w.calls[0], "make RA- " + std::to_string(At(7, 9).Value()));  // no second question
        } else {
            // A no leaves the reposting undone, so the need for it is noted and no run is made.
            EXPECT_EQ(w.calls, (std::vector<std::string>{"note"}));
        }
    }
}

TEST(SliceBuilding, ClosingAPeriodReturnsTheSliceOrMinusOne)
{
    struct Case {
        int result;
        int returned;
        const char* last;
    };
    // A slice code such as 15 comes back unchanged, while -1, -2 and -3 all become -1, so a caller
    // has one failure value to test.
    for (const Case& c : std::vector<Case>{{15, 15, "Период был успешно закрыт"},
                                           {-1, -1, "Закрытие периода не было выполнено"},
                                           {-2, -1, "Закрытие периода не было выполнено"},
                                           {-3, -1, "Закрытие периода не было выполнено"}}) {
        TSliceWorld w;
        w.result = c.result;
        TJournalBoxes boxes;
        std::vector<std::string> log;
        // The callback plays the dialog: it finds Reorganize already selected and starts the run
        // itself. If it never called run, no slice would be made.
        const int r = ClosePeriod(w.Host(),
                                  [&](TSliceBuildingLogic& logic, const std::function<void()>& run) {
                                      EXPECT_EQ(logic.Option(), TSliceOption::Reorganize);
                                      run();
                                      log = logic.LogLines();
                                  },
                                  true, At(3, 0));
        EXPECT_EQ(r, c.returned) << c.result;
        EXPECT_EQ(w.calls[0], "make R-C " + std::to_string(At(3, 0).Value()));
    }
    TSliceWorld w;
    w.allowed = false;
    TJournalBoxes boxes;
    EXPECT_THROW(ClosePeriod(w.Host(), {}, false, At(3, 0)), rtl::EAbort);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка: Нет прав для закрытия периода."}));
}

// The same kind of double for the closing dialog. An empty closing means that no period has been
// closed yet, and result is the slice code that closing returns, negative on failure. The lambdas
// hold this, so the world must outlive the logic.
struct TCloseWorld {
    std::optional<rtl::TDateTime> closing;
    bool admin = true;
    bool inClosed = false;
    int result = 21;
    std::vector<std::string> calls;
    TClosePeriodHost Host()
    {
        TClosePeriodHost h;
        h.ClosePeriodDate = [this] { return closing; };
        h.IsAdmin = [this] { return admin; };
        h.IsDateTimeInClosedPeriod = [this](rtl::TDateTime) { return inClosed; };
        h.Now = [] { return At(7, 9); };
        h.ClosePeriod = [this](bool clear, rtl::TDateTime m) {
            calls.push_back(std::string("close ") + (clear ? "clear " : "") + std::to_string(m.Value()));
            return result;
        };
        h.LogInfo = [this](const std::string& t) { calls.push_back("log " + t); };
        h.StoreClosingSlice = [this](std::int32_t code) { calls.push_back("store " + std::to_string(code)); };
        h.RefreshTradeConfig = [this] { calls.push_back("refresh"); };
        return h;
    }
};

TEST(ClosePeriodDialog, StatesChecksAndTheStoredClosing)
{
    // Without an earlier closing the prompt asks for a date; the cases below have one and are
    // asked for a new date. Clearing documents is not offered to a user who is no administrator.
    TCloseWorld open;
    open.admin = false;
    TClosePeriodLogic fresh(open.Host());
    EXPECT_EQ(fresh.StateText(), "Период не закрыт");
    EXPECT_EQ(fresh.Prompt(), "Выберите дату и время закрытия периода:");
    EXPECT_FALSE(fresh.ClearDocsEnabled());
    EXPECT_FALSE(fresh.ConfirmPanelVisible());
    EXPECT_EQ(fresh.Result(), -1);

    struct Case {
        std::optional<rtl::TDateTime> date;
        bool inClosed;
        std::vector<bool> answers;
        std::string box;
    };
    // The clock stands at 7 December 09:00, so the 8th is in the future. The 2nd passes that check
    // and is refused by the closed period in one row, and by the user's no in the other.
    const std::vector<Case> cases = {
        {std::nullopt, false, {}, "Ошибка: Не задана дата на которую необходимо закрыть период."},
        {rtl::EncodeDate(2026, 12, 8), false, {}, "Ошибка: Нельзя закрывать период на будующую дату."},
        {rtl::EncodeDate(2026, 12, 2), true, {}, "Ошибка: Выбранная дата не может быть ранее текущей даты закрытия периода."},
        {rtl::EncodeDate(2026, 12, 2), false, {false}, "Подтвердите: ВНИМАНИЕ!!! После закрытия периода НЕВОЗМОЖНО "
                                                       "будет отредактировать документы, созданные ранее даты закрытия "
                                                       "периода. Вы уверены что хотите закрыть период?"},
    };
    for (const auto& c : cases) {
        TCloseWorld w;
        w.closing = At(1, 0);
        w.inClosed = c.inClosed;
        TJournalBoxes boxes;
        boxes.answers = {c.answers.begin(), c.answers.end()};
        TClosePeriodLogic logic(w.Host());
        EXPECT_EQ(logic.Prompt(), "Выберите новую дату и время закрытия периода:");
        // Date and time come as separate values. 30.12.1899 is day zero of TDateTime, so the
        // second one carries just a time of day, 10:00.
        logic.CalcClick(c.date, rtl::EncodeDateTime(1899, 12, 30, 10, 0, 0, 0), false);
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{c.box}));
        EXPECT_TRUE(w.calls.empty());
        EXPECT_FALSE(logic.ConfirmPanelVisible());  // the input panel stays
        EXPECT_EQ(logic.Result(), -1);
    }

    for (bool clearDocs : {false, true}) {
        TCloseWorld w;
        TJournalBoxes boxes;
        TClosePeriodLogic logic(w.Host());
        EXPECT_TRUE(logic.ClearDocsEnabled());
        // The date and the time of day are joined into one moment, 02.12.2026 10:30, which is what
        // reaches the host.
        logic.CalcClick(rtl::EncodeDate(2026, 12, 2), rtl::EncodeDateTime(1899, 12, 30, 10, 30, 0, 0), clearDocs);
        EXPECT_EQ(logic.Result(), 21);
        EXPECT_EQ(logic.StateText(), "Период закрыт 02.12.2026 10:30:00");
        EXPECT_TRUE(logic.ConfirmPanelVisible());
        // Once documents were cleared, the dialog can no longer be cancelled and OK stores the
        // closing without another question.
        EXPECT_EQ(logic.CancelEnabled(), !clearDocs);
        const std::size_t asked = boxes.shown.size();
        EXPECT_TRUE(logic.OkClick());
        EXPECT_EQ(boxes.shown.size(), asked + (clearDocs ? 0 : 1));  // asks again unless clearing
        // CalcClick makes the first two entries, the closing and its log line. The rest comes from
        // OkClick: the code 21 that the closing returned is stored and logged before the trade
        // settings are refreshed.
        EXPECT_EQ(w.calls, (std::vector<std::string>{
                               std::string("close ") + (clearDocs ? "clear " : "") +
                                   std::to_string(At(2, 10, 30).Value()),
                               "log Период закрыт 02.12.2026 10:30:00", "store 21",
                               "log Период закрыт на 02.12.2026 10:30:00", "refresh"}));
    }
    TCloseWorld failing;
    // After a failed closing the confirm panel stays hidden, and OkClick returns false.
    failing.result = -1;
    TJournalBoxes boxes;
    TClosePeriodLogic logic(failing.Host());
    logic.CalcClick(rtl::EncodeDate(2026, 12, 2), rtl::TDateTime(0.0), false);
    EXPECT_FALSE(logic.ConfirmPanelVisible());
    EXPECT_FALSE(logic.OkClick());  // nothing stored before a closing
}

TEST(SlicesList, RightsOpeningAndDeletion)
{
    // Either of the two rights is enough to delete; both have to be missing to disable it.
    EXPECT_TRUE(SliceDeleteEnabled(true, false));
    EXPECT_TRUE(SliceDeleteEnabled(false, true));
    EXPECT_FALSE(SliceDeleteEnabled(false, false));

    TJournalBoxes boxes;
    // The last field of the row decides: true opens the slice without a message, false refuses it
    // with the one box expected below.
    EXPECT_TRUE(ConfirmSliceOpening({1, At(3, 0), "a", true}));
    EXPECT_FALSE(ConfirmSliceOpening({2, At(3, 0), "b", false}));
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Информация: Для просмотра требуется перепроведение."}));

    struct Case {
        bool yes;
        bool fails;
        bool deleted;
        std::vector<std::string> calls;
    };
    // The refresh runs even when the deletion throws, but the recheck follows a successful
    // deletion only. A no stops before the first call.
    const std::vector<Case> cases = {
        {false, false, false, {}},
        {true, false, true, {"delete 5", "refresh", "recheck"}},
        {true, true, false, {"delete 5", "refresh"}},  // refreshed in any case
    };
    for (const auto& c : cases) {
        TJournalBoxes b;
        b.answers = {c.yes};
        std::vector<std::string> calls;
        const bool deleted = DeleteSliceRow(
            {5, At(3, 10), "срез", true},
            [&](std::int32_t code) {
                calls.push_back("delete " + std::to_string(code));
                // The exception must not leave DeleteSliceRow: its text is shown as an error box,
                // with a full stop added, and the result is false.
                if (c.fails) throw rtl::Exception("Нельзя удалять данный срез т.к. он закрывает период");
            },
            [&] { calls.push_back("refresh"); }, [&] { calls.push_back("recheck"); });
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(b.shown[0], "Подтвердите: Удалить срез 5 на момент времени 03.12.2026 10:00:00?");
        if (c.fails) {
            EXPECT_EQ(b.shown.back(), "Ошибка: Нельзя удалять данный срез т.к. он закрывает период.");
        }
    }
}

}  // namespace
}  // namespace warehouse::testing
