// The terminal's voice prompts: recorded phrases from the "sounds" folder
// of the program, female ("f_") or male ("m_") by VoiceType, queued and
// played one after another by a thread of their own, so that no screen
// waits for the sound. A phrase without a recording is skipped, which lets
// an installation speak only the phrases it has files for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "station/terminal/pt_app.h"

namespace station::terminal {

// A PCM recording of a .wav file.
struct TWavSound {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;  // 8 or 16
    std::string samples;
};
// The RIFF/WAVE file's "fmt " (PCM, 1 or 2 channels, 8 or 16 bits) and
// "data" chunks; false with the reason for anything else.
bool ReadWav(const std::string& bytes, TWavSound& sound, std::string& why);

class IWavOutput {
public:
    virtual ~IWavOutput() = default;
    // Plays the sound to its end.
    virtual void Play(const TWavSound& sound) = 0;
};
// ALSA's default output when the program is built with it, else silent.
std::unique_ptr<IWavOutput> MakeWavOutput();

// The queue of files and the thread that plays them in order.
class TSoundPlayer {
public:
    explicit TSoundPlayer(std::unique_ptr<IWavOutput> output);
    // Ends after the sound playing now; what still waits is dropped.
    ~TSoundPlayer();
    TSoundPlayer(const TSoundPlayer&) = delete;
    TSoundPlayer& operator=(const TSoundPlayer&) = delete;
    void Enqueue(const std::string& path);
    // Waits up to the time until nothing waits or plays; true when idle.
    bool WaitIdle(std::int32_t ms);

private:
    void Execute();
    std::unique_ptr<IWavOutput> output_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool playing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// "f_" for voice type 0, "m_" for 1, nothing for others.
std::string PromptFile(const std::string& programDir, std::int32_t voiceType, const std::string& prompt);

// The application's voice: nothing while EnableVoice is off; the player is
// made on the first prompt that has a file.
class TPtVoice final : public IPtVoice {
public:
    // output: empty makes the program's (MakeWavOutput).
    explicit TPtVoice(std::string programDir, std::function<std::unique_ptr<IWavOutput>()> output = {});
    ~TPtVoice() override;
    void Play(const std::string& prompt) override;
    TSoundPlayer* Player() { return player_.get(); }

private:
    std::string programDir_;
    std::function<std::unique_ptr<IWavOutput>()> makeOutput_;
    std::unique_ptr<TSoundPlayer> player_;
};

}  // namespace station::terminal
