// The card alarm window: its siren figure, one siren for any number of
// alarm windows that stops with the last of them, and the window put up in
// place of the plain box for a stolen card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include "core/base/runtime/message_dialogs.h"
#include "station/app/ui/alarm_form.h"
#include "station/cards/card_reader_notices.h"

namespace station::ui {
namespace {

// Tones pass one by one as the test lets them.
struct Gate {
    // Guards the three fields below, which the test's thread and the siren's thread share.
    std::mutex m;
    std::condition_variable cv;
    int permits = 0, played = 0;
    bool open = false;
    // n is the total of tones begun since the gate was made, not a number of further ones. False
    // after 10 seconds, so a silent siren fails the test and does not hang it.
    bool WaitPlayed(int n)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return played >= n; });
    }
    void Permit(int n)
    {
        std::lock_guard<std::mutex> lock(m);
        permits += n;
        cv.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

class GatedPlayer final : public ITonePlayer {
public:
    explicit GatedPlayer(Gate& g) : g_(g) {}
    void Play(int, int) override
    {
        std::unique_lock<std::mutex> lock(g_.m);
        // Counted before the wait, so WaitPlayed(n) can return while tone n is still held. That
        // lets a test act at a known point of the figure.
        ++g_.played;
        g_.cv.notify_all();
        g_.cv.wait(lock, [&] { return g_.open || g_.permits > 0; });
        if (!g_.open) --g_.permits;
    }

private:
    // The gate must outlive the siren, so the tests declare it first.
    Gate& g_;
};

TEST(AlarmForm, SirenFigure)
{
    const std::vector<TTone> round = TAlarmSiren::Round();
    // Entries 0 to 16 rise from 400 to 1200 and entries 17 to 34 fall from 1250 to 400: 17 + 18 =
    // 35. Four rounds make the 140 tones named in the next test.
    ASSERT_EQ(round.size(), 35u);
    EXPECT_EQ(round.front(), (TTone{400, 15}));
    EXPECT_EQ(round[16], (TTone{1200, 15})) << "the top of the rise";
    EXPECT_EQ(round[17], (TTone{1250, 15})) << "the fall starts above it";
    EXPECT_EQ(round.back(), (TTone{400, 15}));
    for (const TTone& t : round) EXPECT_EQ(t.milliseconds, 15);
    EXPECT_EQ(TAlarmSiren::kRounds, 4);
}

TEST(AlarmForm, OneSirenForAllWindowsStoppedByTheLast)
{
    Gate gate;
    TAlarmSiren siren([&] { return std::make_unique<GatedPlayer>(gate); });
    {
        TAlarmForm first(siren), second(siren);
        first.SetMessage("Карта в стоп-листе");
        first.show();
        ASSERT_TRUE(gate.WaitPlayed(1));
        EXPECT_TRUE(siren.Sounding());
        second.show();
        EXPECT_EQ(siren.Started(), 1) << "a second alarm does not start a second siren";
        EXPECT_EQ(siren.OpenWindows(), 2);

        first.accept();
        // Tone 1 is held here; three permits let tones 1 to 3 end, then tone 4 begins and is held.
        gate.Permit(3);
        ASSERT_TRUE(gate.WaitPlayed(4)) << "the siren goes on while an alarm window is up";
        EXPECT_TRUE(siren.Sounding());

        // The last window is closed while tone 4 is held, and only then is the gate opened; in the
        // other order further tones could begin and the count of 4 would not hold.
        second.accept();
        gate.Open();
        EXPECT_TRUE(siren.WaitSilent(10000));
        EXPECT_EQ(gate.played, 4) << "closing the last window stopped it at the next tone, not after 140";
    }
    // A new alarm after the silence sounds again; a window destroyed without
    // being closed stops it too.
    {
        TAlarmForm again(siren);
        again.show();
        // The gate stays open and its count goes on from 4, so the fifth tone is the first of the
        // new siren.
        ASSERT_TRUE(gate.WaitPlayed(5));
        EXPECT_EQ(siren.Started(), 2);
    }
    EXPECT_TRUE(siren.WaitSilent(10000));
    EXPECT_EQ(siren.OpenWindows(), 0);
}

TEST(AlarmForm, StolenCardPutsUpTheWindow)
{
    Gate gate;
    gate.Open();
    TAlarmSiren siren([&] { return std::make_unique<GatedPlayer>(gate); });
    TAlarmWindows windows(siren);
    std::string title, message, button;
    // Queued before the call below, which blocks in the window's modal loop; the timer fires
    // inside that loop and clicks the button, without which the call would not return.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        auto* form = dynamic_cast<TAlarmForm*>(w);
        ASSERT_TRUE(form);
        title = form->windowTitle().toStdString();
        message = form->MessageLabel()->text().toStdString();
        button = form->OkButton()->text().toStdString();
        form->OkButton()->click();
    });
    ShowCardReaderError(-11, "Предъявлена украденная карта", "Касса 2");
    EXPECT_EQ(title, "ТРЕВОГА!!!");
    EXPECT_EQ(message, "Предъявлена украденная карта");
    EXPECT_EQ(button, "Ok");
    EXPECT_EQ(siren.Started(), 1);
    EXPECT_EQ(siren.OpenWindows(), 0);
    EXPECT_TRUE(siren.WaitSilent(10000));

    // Unattended: the plain box, which answers at once.
    core::CustomDlgAutoMode = true;
    // No click is queued this time, so a modal window here would hold up the test.
    ShowCardReaderError(-11, "Предъявлена украденная карта", "Касса 2");
    core::CustomDlgAutoMode = false;
    EXPECT_EQ(siren.Started(), 1) << "no window, no siren";
}

}  // namespace
}  // namespace station::ui
