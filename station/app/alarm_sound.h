// The alarm sound: a thread that plays the figure of the program's alarm
// sound code over and over while sound is on, and the handle wait that keeps
// the main thread serving worker threads while it waits for them.
//
// Tones go to a tone player: ALSA's default device when the program is built
// with ALSA, else a silent one; tests record the tones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace station {

// Alarm sound codes.
inline constexpr std::uint8_t kSoundSilence = 0;
inline constexpr std::uint8_t kSoundNozzleLifted = 1;
inline constexpr std::uint8_t kSoundOverflow = 2;
inline constexpr std::uint8_t kSoundLinkLost = 3;
inline constexpr std::uint8_t kSoundTankAlarm = 4;

void SetAlarmSoundCode(std::uint8_t code);
std::uint8_t AlarmSoundCode();
// Switching sound off silences the alarm too.
void SetSoundEnabled(bool on);
bool SoundEnabled();

class ITonePlayer {
public:
    virtual ~ITonePlayer() = default;
    // Plays the tone (frequency 0: a pause) for the duration; blocks.
    virtual void Play(int frequencyHz, int milliseconds) = 0;
};
// ALSA's default output when built with it, else silent.
std::unique_ptr<ITonePlayer> MakeTonePlayer();
bool TonePlayerIsAlsa();

struct TTone {
    int frequencyHz = 0;  // 0: pause
    int milliseconds = 0;
    bool operator==(const TTone&) const = default;
};
// The figure of a code and the pause after it.
std::vector<TTone> SoundFigure(std::uint8_t code);
int PauseAfterFigure(std::uint8_t code);

// One turn of the sound loop: the figure when sound is on, then the pause
// (through the player's pause, so that a test clock sees it).
void PlaySoundTurn(ITonePlayer& player, bool enabled, std::uint8_t code,
                   const std::function<void(int ms)>& sleep);

class TSoundThread {
public:
    explicit TSoundThread(std::unique_ptr<ITonePlayer> player);
    ~TSoundThread();  // Terminate and wait
    void Terminate();
    // Waits up to the time; true when the thread has ended.
    bool WaitFor(std::int32_t ms);

private:
    void Execute();
    std::unique_ptr<ITonePlayer> player_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ended_ = false;
    std::thread thread_;
};

// The program's short signals (a key refused, a pump view's tone): played
// one after another on a thread of their own, so the window that beeps
// never waits for the sound card. Tones that would wait behind a full queue
// are dropped: a held key must not leave seconds of beeping behind it.
class TToneQueue {
public:
    explicit TToneQueue(std::unique_ptr<ITonePlayer> player, std::size_t capacity = 8);
    ~TToneQueue();  // drops what waits, ends after the tone playing now
    // False when the tone was dropped.
    bool Enqueue(int frequencyHz, int milliseconds);
    // Waits up to the time until nothing waits or plays; true when idle.
    bool WaitIdle(std::int32_t ms);

private:
    void Execute();
    std::unique_ptr<ITonePlayer> player_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<TTone> pending_;
    bool playing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Waits until every handle is signalled or the time passes (-1: no limit).
// A handle answers whether it became signalled within the time it is given.
// 64 handles or more raise "Too big wait object array (N)". On the main
// thread the wait goes in slices of 10 ms and the dispatcher's pending calls
// run between them, so workers that synchronise with the main thread finish.
inline constexpr int kWaitObject0 = 0;
inline constexpr int kWaitTimeout = 258;
using TWaitHandle = std::function<bool(std::int32_t ms)>;
int WaitForHandles(const std::vector<TWaitHandle>& handles, std::int32_t timeoutMs);

}  // namespace station
