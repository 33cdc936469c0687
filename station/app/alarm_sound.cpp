/*
 * Plays tones on background threads and provides a wait for several handles. TSoundThread repeats
 * the figure of the global alarm code, while TToneQueue plays queued single tones in order. Each
 * owns its player and calls it only from its own thread, so the player needs no lock. Both
 * destructors set a stop flag under the mutex, wake the thread and join it.
 */
#include "station/app/alarm_sound.h"

#include <chrono>
#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"

#if NR_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace station {

namespace {

// Atomic because the sound thread reads them at each turn while other threads may set them. A new
// code is heard from the next turn on, after the current figure and its pause.
std::atomic<std::uint8_t> g_code{0};
std::atomic<bool> g_soundEnabled{false};

class TSilentPlayer final : public ITonePlayer {
public:
    void Play(int, int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

#if NR_HAVE_ALSA
// ALSA's own complaints (no sound card) go nowhere: the player just stays
// silent.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class TAlsaPlayer final : public ITonePlayer {
public:
    TAlsaPlayer()
    {
        snd_lib_error_set_handler(&QuietAlsa);
        // When the device cannot be opened or set up, pcm_ stays null and Play sleeps for the
        // tone's length, so the timing of a figure is kept without sound.
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return;
        }
        // One channel of 16-bit samples, with resampling allowed and a latency of 50000
        // microseconds.
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 50000) < 0) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }
    ~TAlsaPlayer() override
    {
        if (pcm_)
            snd_pcm_close(pcm_);
    }
    void Play(int frequencyHz, int milliseconds) override
    {
        if (!pcm_ || frequencyHz <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        // Rounded down to whole frames: 50 ms at 22050 Hz gives 1102.
        const std::size_t frames = static_cast<std::size_t>(kRate) * milliseconds / 1000;
        std::vector<std::int16_t> samples(frames);
        // A square wave, like the speaker's.
        const double period = static_cast<double>(kRate) / frequencyHz;
        // At 660 Hz a period is about 33.4 frames, so frames 0 to 16 are high and 17 to 33 low.
        // Keeping the period fractional stops the pitch from being rounded to whole frames.
        for (std::size_t i = 0; i < frames; ++i)
            samples[i] = std::fmod(static_cast<double>(i), period) < period / 2 ? 8000 : -8000;
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples.data(), frames);
        // Recovery readies the device after an underrun; the samples of this tone are not written
        // again.
        if (n < 0)
            snd_pcm_recover(pcm_, static_cast<int>(n), 1);
        // Draining blocks until the tone has been heard and leaves the stream stopped, so it must
        // be prepared again before the next write.
        snd_pcm_drain(pcm_);
        snd_pcm_prepare(pcm_);
    }

private:
    static constexpr unsigned kRate = 22050;
    snd_pcm_t* pcm_ = nullptr;
};
#endif

}  // namespace

void SetAlarmSoundCode(std::uint8_t code) { g_code = code; }
std::uint8_t AlarmSoundCode() { return g_code; }
void SetSoundEnabled(bool on)
{
    g_soundEnabled = on;
    // The code is lost here: switching sound on again stays silent until a code is set anew.
    if (!on)
        g_code = kSoundSilence;
}
bool SoundEnabled() { return g_soundEnabled; }

std::unique_ptr<ITonePlayer> MakeTonePlayer()
{
#if NR_HAVE_ALSA
    return std::make_unique<TAlsaPlayer>();
#else
    return std::make_unique<TSilentPlayer>();
#endif
}

bool TonePlayerIsAlsa() { return NR_HAVE_ALSA != 0; }

std::vector<TTone> SoundFigure(std::uint8_t code)
{
    // Silence and unknown codes give an empty figure, so their turn is only the pause. Code 2
    // lasts 240 ms and, with its pause of 250 ms, repeats about every 490 ms.
    switch (code) {
    case 1: return {{660, 50}, {720, 20}, {660, 20}, {720, 20}};
    case 2: return {{523, 100}, {0, 20}, {523, 100}, {0, 20}};
    case 3: return {{261, 50}, {0, 20}, {261, 50}, {0, 20}};
    case 4: return {{1112, 250}};
    default: return {};
    }
}

int PauseAfterFigure(std::uint8_t code) { return code == 4 ? 100 : 250; }

void PlaySoundTurn(ITonePlayer& player, bool enabled, std::uint8_t code, const std::function<void(int)>& sleep)
{
    if (!enabled) {
        // The pause keeps the caller's loop from spinning while sound is off.
        sleep(250);
        return;
    }
    for (const TTone& t : SoundFigure(code))
        player.Play(t.frequencyHz, t.milliseconds);
    sleep(PauseAfterFigure(code));
}

TSoundThread::TSoundThread(std::unique_ptr<ITonePlayer> player) : player_(std::move(player))
{
    // Started in the body, once all the members exist, because Execute uses them at once.
    thread_ = std::thread([this] { Execute(); });
}

TSoundThread::~TSoundThread()
{
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TSoundThread::Terminate()
{
    {
        // Although stop_ is atomic, it is set under the mutex: otherwise the notification could
        // fall between the sleeper's test and its wait, and be missed.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

bool TSoundThread::WaitFor(std::int32_t ms)
{
    std::unique_lock lock(mutex_);
    // This only watches the flag set at the end of Execute; joining the thread is left to the
    // destructor.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; });
}

void TSoundThread::Execute()
{
    auto sleep = [this](int ms) {
        std::unique_lock lock(mutex_);
        // Terminate cuts this pause short, but not a figure being played, whose remaining tones
        // are still heard.
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    };
    while (!stop_)
        PlaySoundTurn(*player_, SoundEnabled(), AlarmSoundCode(), sleep);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    cv_.notify_all();
}

TToneQueue::TToneQueue(std::unique_ptr<ITonePlayer> player, std::size_t capacity)
    : player_(std::move(player)), capacity_(capacity)
{
    thread_ = std::thread([this] { Execute(); });
}

TToneQueue::~TToneQueue()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        pending_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool TToneQueue::Enqueue(int frequencyHz, int milliseconds)
{
    if (milliseconds <= 0)
        return false;
    {
        std::lock_guard lock(mutex_);
        // The tone being played has already left pending_, so a capacity of 8 allows eight waiting
        // besides it.
        if (stop_ || pending_.size() >= capacity_)
            return false;
        pending_.push_back({frequencyHz, milliseconds});
    }
    // The worker and WaitIdle share this condition variable; waking just one could pick the idle
    // waiter and leave the tone lying.
    cv_.notify_all();
    return true;
}

bool TToneQueue::WaitIdle(std::int32_t ms)
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return pending_.empty() && !playing_; });
}

void TToneQueue::Execute()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_)
            break;
        const TTone tone = pending_.front();
        pending_.erase(pending_.begin());
        // Set under the same lock that removes the tone, so WaitIdle cannot see an empty queue
        // before the tone has played.
        playing_ = true;
        // Unlocked while playing, so Enqueue does not wait for the sound.
        lock.unlock();
        player_->Play(tone.frequencyHz, tone.milliseconds);
        lock.lock();
        playing_ = false;
        cv_.notify_all();
    }
}

int WaitForHandles(const std::vector<TWaitHandle>& handles, std::int32_t timeoutMs)
{
    if (handles.size() >= 64)
        throw rtl::Exception("Too big wait object array (" + std::to_string(handles.size()) + ")");
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    const bool mainThread = dispatcher && dispatcher->InMainThread();
    if (!mainThread) {
        // The handles share one time limit: with 1000 ms, if the first takes 300, the second gets
        // 700. Once the time is used up, the remaining handles are still asked, with 0.
        for (const TWaitHandle& h : handles) {
            const std::int32_t left =
                timeoutMs < 0 ? -1 : static_cast<std::int32_t>(std::max<std::int64_t>(0, timeoutMs - elapsed()));
            if (!h(left))
                return kWaitTimeout;
        }
        return kWaitObject0;
    }
    std::size_t next = 0;  // handles before it are signalled
    for (;;) {
        // A handle that has answered true is not asked again. Only the first one still open costs
        // a slice of waiting.
        while (next < handles.size() && handles[next](10))
            ++next;
        if (next == handles.size())
            return kWaitObject0;
        // Runs before the time is checked, so pending calls are served at least once even with a
        // timeout of 0.
        dispatcher->ProcessPending();
        if (timeoutMs >= 0 && elapsed() > timeoutMs)
            return kWaitTimeout;
    }
}

}  // namespace station
