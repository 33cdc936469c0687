// The splash, the hint and the wait window offscreen: the splash shows the
// start-up texts in order and is gone after it is freed; a hint is sized to
// its widest line and frees itself on its timer; the wait window runs its
// job and follows a worker's notices to its result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <thread>

#include "platform/ui/qt_dispatcher.h"
#include "warehouse/shell/base_forms.h"
#include "warehouse/shell/startup_logic.h"
#include "warehouse/shell/ui/hint_form.h"
#include "warehouse/shell/ui/sk_splash_form.h"
#include "warehouse/shell/ui/wait_form.h"

namespace warehouse {
namespace {

// Runs three kinds of window under a live Qt event loop and watches when each appears, changes and
// goes away. Windows freed during a test are tracked with QPointer, which turns null on deletion.
// The wait window tests share a fixture that installs a Qt dispatcher, joins the worker thread and
// then puts the earlier dispatcher back. A worker's notices are posted, not applied at once, so
// they take effect while ShowModal runs its loop.
TEST(SkSplashForm, ShowsTheStartupTextsInOrderUntilFreed)
{
    TSkSplashForm* splash = ShowStartupSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint) << "no caption bar";
    EXPECT_EQ(splash->TitleLabel()->text(), QStringLiteral("Нирт Склад"));
    EXPECT_TRUE(splash->VersionLabel()->text().startsWith(QStringLiteral("Версия ")));
    EXPECT_TRUE(splash->BuildLabel()->text().startsWith(QStringLiteral("от "))) << "the program file's build line";
    EXPECT_TRUE(splash->BuildLabel()->text().contains(QStringLiteral("(размер файла: ")));
    EXPECT_TRUE(splash->InfoPanel()->isVisible());
    EXPECT_FALSE(splash->OkButton()->isVisible());
    EXPECT_EQ(ShowStartupSplash(), splash) << "one splash";

    // Each text is read back right after it is printed, because the next one overwrites the same
    // panel.
    std::vector<QString> shown;
    for (const char* text : {kSplashUpgradingDb, kSplashLogin, kSplashInitApp, kSplashOfficeLink}) {
        PrintOnSplash(text);
        shown.push_back(splash->InfoPanel()->text());
    }
    EXPECT_EQ(shown, (std::vector<QString>{QString::fromUtf8(kSplashUpgradingDb), QString::fromUtf8(kSplashLogin),
                                          QString::fromUtf8(kSplashInitApp), QString::fromUtf8(kSplashOfficeLink)}));

    // The watch must be taken before the free; afterwards the raw splash pointer dangles and only
    // the watch may be asked.
    QPointer<TSkSplashForm> watch(splash);
    FreeStartupSplash();
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(SplashExists());
    EXPECT_NO_THROW(PrintOnSplash("после главного окна")) << "nothing to print on";
    // A second free with no splash left must pass quietly too.
    FreeStartupSplash();
}

TEST(SkSplashForm, TheAboutWindow)
{
    std::unique_ptr<TSkSplashForm> about(TSkSplashForm::CreateAsAbout());
    EXPECT_TRUE(about->About());
    EXPECT_FALSE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
    EXPECT_FALSE(SplashExists()) << "the about window takes no start-up texts";
    // exec() blocks until the dialog ends, so the checks and the click are queued first and run
    // once its loop has started.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(about->OkButton()->isVisible());
        EXPECT_FALSE(about->InfoPanel()->isVisible());
        about->OkButton()->click();
    });
    EXPECT_EQ(about->exec(), QDialog::Accepted);
}

TEST(HintForm, SizedToItsWidestLineAndOnePerOwner)
{
    auto owner = std::make_unique<QWidget>();
    THintForm* hint = THintForm::ShowForComponent(owner.get(), "Найден документ\r\nДважды щелкните, чтобы открыть",
                                                  32, 400, false);
    ASSERT_NE(hint, nullptr);
    // Measured with the label's own font, since another font would give other widths. If the two
    // lines came to 100 and 190 pixels, the window would be 198 wide.
    const QFontMetrics fm(hint->Label()->font());
    const int widest = std::max(fm.horizontalAdvance(QStringLiteral("Найден документ")),
                                fm.horizontalAdvance(QStringLiteral("Дважды щелкните, чтобы открыть")));
    EXPECT_EQ(hint->width(), widest + 8);
    EXPECT_EQ(hint->height(), 2 * fm.height() + 8);
    EXPECT_EQ(hint->pos(), QPoint(32, 400));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(hint->Timer()->isActive()) << "not self-closing: no timer";
    EXPECT_EQ(THintForm::HintOf(owner.get()), hint);

    int clicks = 0;
    // Asking again for the same owner must return the same window, now with a running timer and an
    // action, neither of which the first call gave it.
    EXPECT_EQ(THintForm::ShowForComponent(owner.get(), "Другой", 10, 20, true, [&](THintForm&) { ++clicks; }), hint)
        << "the owner's one hint is shown again";
    EXPECT_TRUE(hint->Timer()->isActive());
    EXPECT_EQ(hint->Timer()->interval(), 2000);
    QTest::mouseDClick(hint->Label(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "a double click runs the action";

    THintForm::HideForComponent(owner.get());
    EXPECT_FALSE(hint->isVisible());
    // The bare address serves only as a lookup key once the owner is destroyed; it is not
    // dereferenced here.
    const QWidget* gone = owner.get();
    QPointer<THintForm> watch(hint);
    owner.reset();
    EXPECT_TRUE(watch.isNull()) << "the hint goes with its owner";
    EXPECT_EQ(THintForm::HintOf(gone), nullptr) << "and leaves the map";
}

TEST(HintForm, ASelfClosingHintFreesItselfOnTheSecondQuietTick)
{
    QWidget owner;
    QPointer<THintForm> hint = THintForm::ShowForComponent(&owner, "Подсказка", 0, 0, true);
    EXPECT_EQ(hint->ShowCount(), 1);
    // Ticks now rather than every 2 s.
    hint->Timer()->start(0);
    // The ticks and the deletion both need the event loop, which qWaitFor keeps running; 5000 ms
    // is a ceiling, not a fixed delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint.isNull(); }, 5000));
    EXPECT_EQ(THintForm::HintOf(&owner), nullptr) << "the map forgets a freed hint";
}

// Puts a Qt dispatcher in place before a test body builds its TWaitForm, because the form's logic
// picks up the current dispatcher in its constructor when it is given none.
struct WaitFormRun : ::testing::Test {
    WaitFormRun() { previous = rtl::SetUiDispatcher(&dispatcher); }
    ~WaitFormRun() override
    {
        // Destroying a joinable std::thread ends the process, so the worker is joined first, even
        // when a test has failed early. Joining also comes before the dispatcher is swapped back.
        if (worker.joinable())
            worker.join();
        rtl::SetUiDispatcher(previous);
    }
    ::ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
    std::thread worker;
};

TEST_F(WaitFormRun, AWorkersNoticesToOk)
{
    TWaitForm form;
    // The worker gets its own copy of the handle, so it never needs to touch the form from its
    // thread.
    const TWaitWindowHandle h = form.Handle();
    // Attach only stores the job. It runs after the window is up, starts the thread and returns at
    // once, leaving the modal loop free to take the notices.
    form.Attach("<b>Обработка документов</b>", "Остатки", [&, h] {
        worker = std::thread([h] {
            PostNotify(h, "Документ 1", kWaitTextDetail);
            PostNotify(h, 10, true);
            PostNotify(h, 4, false);
            PostOverallNotify(h, 3, true);
            PostNotify(h, "Шаг 2", kWaitTextInfo2);
            PostNotify(h, "Готово", kWaitTextFinished);
        });
    });
    EXPECT_EQ(form.ShowModal(), kWaitResultOk);
    // Texts of all three kinds reach the memo, so the second info line appears there as well; the
    // number notices add nothing.
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("Документ 1\nШаг 2\nГотово"));
    EXPECT_EQ(form.Info1Label()->text(), QStringLiteral("<b>Обработка документов</b>"));
    EXPECT_EQ(form.Info2Label()->text(), QStringLiteral("Шаг 2"));
    EXPECT_EQ(form.ProgressBar()->maximum(), 10);
    EXPECT_EQ(form.ProgressBar()->value(), 4);
    // The window is closed by now, which makes isVisible() false for every child; isHidden() still
    // tells the bar's own state.
    EXPECT_FALSE(form.OverallBar()->isHidden());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подождите..."));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(WaitFormRun, CancelIsAnsweredAndEndsWithCancel)
{
    TWaitForm form;
    const TWaitWindowHandle h = form.Handle();
    form.Attach("Отчет", "", [&, h] {
        // Escape goes through reject() to CancelPressed, which sets the cancel flag. This happens
        // before the thread starts, so the worker is certain to read it as set.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible()) << "a job runs: Escape only asks it to stop";
        worker = std::thread([h] {
            PostNotify(h, SendNotifyTerminated(h) ? "прервано" : "не прервано", kWaitTextFinished);
        });
    });
    // The worker ends with an ordinary finish notice; the flag alone turns the result into cancel.
    EXPECT_EQ(form.ShowModal(), kWaitResultCancel);
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("прервано"));
}

TEST_F(WaitFormRun, OnlyTheProgressBars)
{
    TWaitForm form;
    // The window has to be shown first, as isVisible() is false for any child of a hidden window.
    form.show();
    form.SetShowOnlyProgress(true);
    EXPECT_FALSE(form.Info1Label()->isVisible());
    EXPECT_FALSE(form.Memo()->isVisible());
    EXPECT_TRUE(form.ProgressBar()->isVisible());
    form.SetShowOnlyProgress(false);
    EXPECT_TRUE(form.Info1Label()->isVisible());
    EXPECT_TRUE(form.Memo()->isVisible());
    form.hide();
}

TEST_F(WaitFormRun, AnErrorAndCancelWithoutAJob)
{
    TWaitForm form;
    // Queued ahead of ShowModal, so it runs inside the modal loop. It is already in the main
    // thread and may call the logic directly, without a handle.
    QTimer::singleShot(0, [&] {
        form.Logic().TextNotice(kWaitTextError, "Нет связи");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Ошибка выполнения"));
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
        form.CancelButton()->click();
    });
    EXPECT_EQ(form.ShowModal(), kWaitResultCancel) << "no job: Отмена closes";
    EXPECT_TRUE(form.Logic().Failed());
}

}  // namespace
}  // namespace warehouse
