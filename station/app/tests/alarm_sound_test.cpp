// The alarm sound figures through a recording player, sound off silencing
// the alarm, the sound thread's end, and the handle wait: 63 and 64 handles,
// a worker that synchronises with the waiting main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/app/alarm_sound.h"

namespace {

using namespace station;

struct TRecordingPlayer : ITonePlayer {
    std::vector<TTone> tones;
    void Play(int f, int ms) override { tones.push_back({f, ms}); }
};

TEST(AlarmSound, Figures)
{
    struct Row {
        const char* name;
        bool enabled;
        std::uint8_t code;
        std::vector<TTone> tones;
        int pause;
    } rows[] = {
        {"code 4: a 250 ms beep, then 100 ms", true, 4, {{1112, 250}}, 100},
        {"code 1", true, 1, {{660, 50}, {720, 20}, {660, 20}, {720, 20}}, 250},
        {"code 2: twice with pauses", true, 2, {{523, 100}, {0, 20}, {523, 100}, {0, 20}}, 250},
        {"sound off: only the pause", false, 4, {}, 250},
        {"code 0", true, 0, {}, 250},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingPlayer p;
        std::vector<int> sleeps;
        PlaySoundTurn(p, r.enabled, r.code, [&](int ms) { sleeps.push_back(ms); });
        EXPECT_EQ(p.tones, r.tones);
        EXPECT_EQ(sleeps, std::vector<int>{r.pause});
    }
    SetSoundEnabled(true);
    SetAlarmSoundCode(kSoundOverflow);
    SetSoundEnabled(false);
    EXPECT_EQ(AlarmSoundCode(), kSoundSilence);

    // The thread ends when told, within its wait.
    TSoundThread thread(std::make_unique<TRecordingPlayer>());
    thread.Terminate();
    EXPECT_TRUE(thread.WaitFor(5000));
}

// A player that holds each tone until the test lets it go, so the queue's
// state while a tone plays can be looked at.
struct TGatedPlayer : ITonePlayer {
    std::mutex m;
    std::condition_variable cv;
    std::vector<TTone> tones;
    int started = 0, released = 0;
    std::vector<TTone>* sink = nullptr;  // gets the tones when the queue frees the player
    ~TGatedPlayer() override
    {
        if (sink)
            *sink = tones;
    }
    void Play(int f, int ms) override
    {
        std::unique_lock lock(m);
        tones.push_back({f, ms});
        const int mine = ++started;
        cv.notify_all();
        cv.wait(lock, [&] { return released >= mine; });
    }
    void WaitStarted(int n)
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return started >= n; }));
    }
    void Release(int n)
    {
        std::lock_guard lock(m);
        released = n;
        cv.notify_all();
    }
};

TEST(ToneQueue, PlaysInOrderWithoutBlockingTheCallerAndDropsBeyondItsRoom)
{
    auto owned = std::make_unique<TGatedPlayer>();
    TGatedPlayer& player = *owned;
    TToneQueue queue(std::move(owned), 2);
    // The first tone plays (held by the player): the caller was not held.
    ASSERT_TRUE(queue.Enqueue(990, 70));
    player.WaitStarted(1);
    EXPECT_TRUE(queue.Enqueue(0, 20));
    EXPECT_TRUE(queue.Enqueue(440, 200));
    EXPECT_FALSE(queue.Enqueue(880, 10)) << "a third waiting tone is beyond the room";
    EXPECT_FALSE(queue.Enqueue(880, 0)) << "a tone without length";
    EXPECT_FALSE(queue.WaitIdle(0));
    player.Release(3);
    ASSERT_TRUE(queue.WaitIdle(5000));
    std::lock_guard lock(player.m);
    EXPECT_EQ(player.tones, (std::vector<TTone>{{990, 70}, {0, 20}, {440, 200}}));
}

TEST(ToneQueue, EndsAfterTheTonePlayingAndDropsTheRest)
{
    auto owned = std::make_unique<TGatedPlayer>();
    TGatedPlayer& player = *owned;
    std::vector<TTone> played;
    player.sink = &played;
    {
        auto queue = std::make_unique<TToneQueue>(std::move(owned));
        queue->Enqueue(660, 50);
        player.WaitStarted(1);
        queue->Enqueue(720, 20);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            player.Release(100);
        });
        queue.reset();  // waits for the tone playing, not for the one waiting
        release.join();
    }
    EXPECT_EQ(played, (std::vector<TTone>{{660, 50}}));
}

TEST(WaitForHandles, CountsAndTheMainThread)
{
    const TWaitHandle signalled = [](std::int32_t) { return true; };
    EXPECT_EQ(WaitForHandles(std::vector<TWaitHandle>(63, signalled), 0), kWaitObject0);
    try {
        WaitForHandles(std::vector<TWaitHandle>(64, signalled), 0);
        FAIL() << "64 handles accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Too big wait object array (64)");
    }
    EXPECT_EQ(WaitForHandles({[](std::int32_t) { return false; }}, 0), kWaitTimeout);

    // A worker that runs a call on the main thread before it ends: the
    // waiting main thread serves the call, so the worker finishes.
    rtl::testing::ScopedDispatcher dispatcher;
    std::atomic<bool> done{false};
    int ranOnMain = 0;
    std::thread worker([&] {
        rtl::CurrentUiDispatcher().Invoke([&] { ++ranOnMain; });
        done = true;
    });
    const TWaitHandle workerEnded = [&](std::int32_t ms) {
        for (int i = 0; i < ms && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done.load();
    };
    EXPECT_EQ(WaitForHandles({workerEnded}, -1), kWaitObject0);
    worker.join();
    EXPECT_EQ(ranOnMain, 1);
}

}  // namespace
