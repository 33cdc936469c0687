// The journal reports' windows offscreen: the wait window follows its
// collector's notices and ends with OK or Cancel, the shift chooser refuses
// a start after the end, the progress window shows and hides, the period
// dialog hands its dates to the prompter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "platform/ui/qt_dispatcher.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/ui/ev_report_windows.h"

namespace ev_report_windows_test {

using station::ev::testing::At;

// Takes the place of the program's message boxes for as long as it lives: the text is noted and
// the call returns at once, so a refusal does not wait for a click. The previous service is put
// back on destruction.
class TNotedBoxes final : public core::IDialogService {
public:
    TNotedBoxes() : previous_(core::SetDialogService(this)) {}
    ~TNotedBoxes() override { core::SetDialogService(previous_); }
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

// Collects nothing: the overrides are empty, and PostToWindow is made public so that a test can
// send the notices itself, with the text and code it chooses.
class TPostingCollector : public station::ev::TAbstractCollector {
public:
    explicit TPostingCollector(rtl::TStream& stream)
        : TAbstractCollector(nullptr, station::ev::kJournalStreamVersion, stream)
    {
    }
    using TAbstractCollector::PostToWindow;

protected:
    void ProcessRecord(data::TDataRec&) override {}
    void BeginCollect() override {}
    void EndCollect() override {}
    void ReportProgress() override {}
};

TEST(EvWaitForm, EndsWithOkWhenTheDataAreThereAndWithCancelAfterAnError)
{
    // The collector's notices come through the program's dispatcher.
    ::ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    // Puts the previous dispatcher back however the test ends. It is declared after the local
    // dispatcher and so destroyed before it, which means the program is never left pointing at a
    // dead object.
    struct TPutBack {
        rtl::UiDispatcher* previous;
        ~TPutBack() { rtl::SetUiDispatcher(previous); }
    } putBack{previous};
    station::ev::testing::TJournalBuilder journal;
    // Finished: the window closes by itself with OK.
    {
        // Declared in the order collector, logic, form, so the form goes first and the objects it
        // works on are still there while it is destroyed.
        TPostingCollector collector(journal.Stream());
        station::ev::TWaitFormLogic logic;
        logic.SetCollector(collector, "Отчет за <b>период</b>", "Обрабатываются события...");
        station::ui::TEvWaitForm form(logic);
        EXPECT_EQ(form.windowTitle().toStdString(), "Подождите...");
        EXPECT_EQ(form.SecondLine()->text().toStdString(), "Обрабатываются события...");
        // A zero timer fires only when an event loop runs, here the one inside Run, so both
        // notices reach a window that is already waiting.
        QTimer::singleShot(0, [&] {
            collector.PostToWindow("Обработано событий: 3", station::ev::kCollectorProgress);
            collector.PostToWindow("Данные подготовлены!", station::ev::kCollectorDone);
        });
        EXPECT_TRUE(form.Run());
        // Each notice replaces the text before it: the progress line is gone and only the last
        // message remains.
        EXPECT_EQ(form.Detail()->toPlainText().toStdString(), "Данные подготовлены!");
    }
    // An error stays on screen until "Отмена".
    {
        TPostingCollector collector(journal.Stream());
        station::ev::TWaitFormLogic logic;
        logic.SetCollector(collector, "Отчет", "Обрабатываются события...");
        station::ui::TEvWaitForm form(logic);
        std::string captionSeen, secondSeen;
        QTimer::singleShot(0, [&] { collector.PostToWindow("Нет данных для построения отчёта", -1); });
        // Fires well after the error notice. The caption and second line are read while the window
        // is still up, then the click ends Run. Had the error closed the window by itself,
        // captionSeen would have stayed empty and the check below would fail.
        QTimer::singleShot(50, [&] {
            captionSeen = form.windowTitle().toStdString();
            secondSeen = form.SecondLine()->text().toStdString();
            form.CancelButton()->click();
        });
        EXPECT_FALSE(form.Run());
        EXPECT_EQ(captionSeen, "Ошибка выполнения");
        EXPECT_EQ(secondSeen, "");
        EXPECT_EQ(form.Detail()->toPlainText().toStdString(), "Нет данных для построения отчёта");
        EXPECT_EQ(logic.Result(), station::ev::TWaitResult::Cancel);
    }
}

TEST(RelaysChooserForm, StartAfterEndIsRefusedAndTheDialogStays)
{
    TNotedBoxes boxes;
    station::ev::TRelaysChooserLogic logic;
    // Three shifts in ascending order, each with its number, start and end. At takes the day and
    // the hour, so At(2, 8) appears in row 1 as "02.12.2026 8:00".
    logic.CreateWithRelays("01.12.2026 - 03.12.2026", {{1, At(1, 8), At(1, 20)}, {2, At(2, 8), At(2, 20)},
                                                       {3, At(3, 8), At(3, 20)}});
    station::ui::TRelaysChooserForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Выбор периода с точностью до смены");
    EXPECT_EQ(form.PeriodLabel()->text().toStdString(), "01.12.2026 - 03.12.2026");
    EXPECT_EQ(form.StartGrid()->rowCount(), 3);
    EXPECT_EQ(form.StartGrid()->item(1, 1)->text().toStdString(), "02.12.2026 8:00");
    // Before any choice the whole period is selected: the first shift as the start and the last as
    // the end.
    EXPECT_EQ(form.StartGrid()->currentRow(), 0);
    EXPECT_EQ(form.EndGrid()->currentRow(), 2);

    int results = 0;
    // Counts how often the dialog finishes, since a refused OK must not end it even with a
    // rejecting result.
    QObject::connect(&form, &QDialog::finished, [&](int) { ++results; });
    form.show();
    // Row 2 is shift 3 and row 0 is shift 1, so the start falls two days after the end.
    form.StartGrid()->setCurrentCell(2, 0);
    form.EndGrid()->setCurrentCell(0, 0);
    form.OkButton()->click();
    // The message box ends the text with a full stop.
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Начальная смена должна быть не позже конечной."});
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(form.isVisible());

    // The same dialog is used after the refusal, which shows that it left the form usable.
    form.StartGrid()->setCurrentCell(1, 0);
    form.EndGrid()->setCurrentCell(2, 0);
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The logic gives shift numbers, not grid rows: rows 1 and 2 become shifts 2 and 3.
    EXPECT_EQ(logic.Start().relayId, 2);
    EXPECT_EQ(logic.End().relayId, 3);
}

TEST(EvProgressForm, FollowsTheIndexing)
{
    // The test calls only the logic; the form has to be built on it beforehand to follow its Show,
    // SetPosition and Close.
    station::ev::TProgressFormLogic logic;
    station::ui::TEvProgressForm form(logic);
    EXPECT_FALSE(form.isVisible());
    // The total is above what the bar's int range can hold, so the bar cannot take the position as
    // it is and shows a percentage: 1,000,000,000 of 4,000,000,000 gives 25.
    logic.Show("Индексация новых событий...", 4'000'000'000LL, 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle().toStdString(), "Индексация новых событий...");
    logic.SetPosition(1'000'000'000LL);
    EXPECT_EQ(form.Bar()->value(), 25);
    logic.Close();
    EXPECT_FALSE(form.isVisible());
}

TEST(EvPeriodDialog, HandsItsDatesToThePrompter)
{
    TNotedBoxes boxes;
    station::ev::TPeriodPrompter prompter;
    // Execute calls this in place of the program's own dialog, and the result returned here
    // decides whether it succeeds.
    prompter.runDialog = [](station::ev::TPeriodPrompter& p, const std::string& caption) {
        station::ui::TEvPeriodDialog dialog(p, caption);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Период");
        // Begin after end first: refused, the dialog stays.
        dialog.BeginEdit()->setDateTime(QDateTime(QDate(2026, 12, 5), QTime(0, 0)));
        dialog.EndEdit()->setDateTime(QDateTime(QDate(2026, 12, 3), QTime(0, 0)));
        // Clicked directly, before exec, because a refusal only notes a message and leaves the
        // result unaccepted.
        dialog.OkButton()->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.BeginEdit()->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        // exec blocks and clears the earlier result, so the accepting click is queued to run
        // inside its loop. Only the start was changed, so the period is now 1 to 3 December.
        QTimer::singleShot(0, [&] { dialog.OkButton()->click(); });
        return dialog.exec() == QDialog::Accepted;
    };
    ASSERT_TRUE(prompter.Execute("", false, false));
    // One message, from the refused attempt; the accepted one adds none.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(prompter.Begin(), At(1, 0));
    EXPECT_EQ(prompter.PeriodStr(), "01.12.2026 - 03.12.2026");
}

}  // namespace ev_report_windows_test
