/*
 * Plays the terminal's voice prompts from WAV files without holding up the caller. TPtVoice picks
 * the file and hands its path to TSoundPlayer, whose single thread reads it, lets ReadWav check
 * and unpack it, and passes the samples to an output. The queue and the stop and playing flags are
 * shared with that thread under one mutex, and one condition variable announces their changes. A
 * prompt that cannot be read or played is skipped, with a log line where the cause is found, and
 * the next one follows.
 */
#include "station/terminal/pt_voice.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/base/runtime/log.h"
#include "platform/os/folders.h"

#if NR_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace station::terminal {

namespace {

// Reads a little-endian number of up to four bytes, highest byte first: 44 AC 00 00 (hex) gives
// 0xAC44, or 44100. The caller must have checked that the bytes exist.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

// Drops the sound at once; used in builds without ALSA and when the player is given no output.
class TSilentOutput final : public IWavOutput {
public:
    void Play(const TWavSound&) override {}
};

#if NR_HAVE_ALSA
// Opens the device anew for each sound and closes it afterwards, so it is not held between
// prompts. Play blocks until the sound has been heard, which is why it belongs on the player's
// thread.
class TAlsaOutput final : public IWavOutput {
public:
    void Play(const TWavSound& s) override
    {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            // Logged once per output object, as a terminal without a sound card would otherwise
            // repeat it at each prompt.
            if (!warned_) core::Log("PT", "Звуковое устройство недоступно, голосовые подсказки не звучат");
            warned_ = true;
            return;
        }
        const snd_pcm_format_t format = s.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, s.channels, s.rate, 1, 100000) == 0) {
            // ALSA counts in frames, the buffer in bytes: 16-bit stereo has 2 * 2 = 4 bytes per
            // frame. ReadWav admits only 8 or 16 bits and one or two channels, so this is not
            // zero.
            const std::size_t frameBytes = std::size_t(s.channels) * (s.bits / 8);
            const char* p = s.samples.data();
            snd_pcm_uframes_t left = s.samples.size() / frameBytes;
            while (left > 0) {
                const snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, left);
                if (n < 0) {
                    // Recovers from an underrun or a suspend and tries the same position again; an
                    // error that cannot be recovered ends this sound.
                    if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) break;
                    continue;
                }
                left -= static_cast<snd_pcm_uframes_t>(n);
                p += static_cast<std::size_t>(n) * frameBytes;
            }
            // Waits for the frames still buffered; closing right away would cut off the end.
            snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }

private:
    bool warned_ = false;
};
#endif

}  // namespace

// Walks the chunks up to the first data chunk and skips unknown ones. The sound is assigned only
// on success and the reason only on failure, so a rejected file leaves the caller's sound
// untouched.
bool ReadWav(const std::string& b, TWavSound& sound, std::string& why)
{
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        why = "не файл RIFF/WAVE";
        return false;
    }
    bool haveFormat = false;
    TWavSound s;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = Le(b, at + 4, 4);
        at += 8;
        // Written as a subtraction because the loop condition keeps "at" within the buffer, so a
        // huge declared size cannot wrap the sum around.
        if (size > b.size() - at) {
            why = "блок " + id + " короче своей длины";
            return false;
        }
        if (id == "fmt ") {
            if (size < 16) {
                why = "блок fmt короче 16 байт";
                return false;
            }
            const std::uint32_t tag = Le(b, at, 2);
            s.channels = static_cast<std::uint16_t>(Le(b, at + 2, 2));
            s.rate = Le(b, at + 4, 4);
            s.bits = static_cast<std::uint16_t>(Le(b, at + 14, 2));
            if (tag != 1) {
                why = "формат не PCM";
                return false;
            }
            if ((s.channels != 1 && s.channels != 2) || (s.bits != 8 && s.bits != 16) || s.rate < 1000 ||
                s.rate > 192000) {
                why = "неподдерживаемые параметры звука";
                return false;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                why = "блок data раньше блока fmt";
                return false;
            }
            const std::size_t frame = std::size_t(s.channels) * (s.bits / 8);
            // An incomplete last frame is cut off: 1003 bytes of 16-bit stereo leave 1000.
            s.samples = b.substr(at, size - size % frame);
            sound = std::move(s);
            return true;
        }
        // RIFF pads chunks to an even length, so a chunk of 5 bytes moves the position by 6.
        at += size + (size & 1);
    }
    why = haveFormat ? "нет блока data" : "нет блока fmt";
    return false;
}

std::unique_ptr<IWavOutput> MakeWavOutput()
{
#if NR_HAVE_ALSA
    return std::make_unique<TAlsaOutput>();
#else
    return std::make_unique<TSilentOutput>();
#endif
}

TSoundPlayer::TSoundPlayer(std::unique_ptr<IWavOutput> output) : output_(std::move(output))
{
    if (!output_) output_ = std::make_unique<TSilentOutput>();
    // Started in the body, when the other members are constructed and output_ is certain to be
    // non-null; the thread uses them immediately.
    thread_ = std::thread([this] { Execute(); });
}

// Waiting prompts are dropped, but one already playing is finished first, so destruction can take
// as long as that sound.
TSoundPlayer::~TSoundPlayer()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TSoundPlayer::Enqueue(const std::string& path)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        queue_.push_back(path);
    }
    cv_.notify_all();
}

// Answers false if prompts are still waiting or playing after ms milliseconds.
bool TSoundPlayer::WaitIdle(std::int32_t ms)
{
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return queue_.empty() && !playing_; });
}

void TSoundPlayer::Execute()
{
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> g(mutex_);
            cv_.wait_for(g, std::chrono::milliseconds(500), [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            if (queue_.empty()) continue;
            path = queue_.front();
            queue_.pop_front();
            // Set under the same lock as the removal from the queue; otherwise WaitIdle could see
            // an empty queue and report idle just before the sound starts.
            playing_ = true;
        }
        // Reading and playing happen without the lock, so Enqueue does not wait for a sound to
        // end.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        TWavSound sound;
        std::string why;
        if (!in) core::Log("PT", "Голосовая подсказка не прочитана: " + path);
        else if (!ReadWav(bytes.str(), sound, why)) core::Log("PT", "Голосовая подсказка " + path + " пропущена: " + why);
        else output_->Play(sound);
        {
            std::lock_guard<std::mutex> g(mutex_);
            playing_ = false;
        }
        // Wakes WaitIdle, which shares this condition variable with the worker; this is also why
        // notify_all is used throughout.
        cv_.notify_all();
    }
}

// Type 0 selects "f_", type 1 "m_" and other values no prefix: type 1 with prompt "hello" gives
// "<programDir>/sounds/m_hello.wav".
std::string PromptFile(const std::string& programDir, std::int32_t voiceType, const std::string& prompt)
{
    const char* prefix = voiceType == 0 ? "f_" : voiceType == 1 ? "m_" : "";
    return programDir + "/sounds/" + prefix + prompt + ".wav";
}

TPtVoice::TPtVoice(std::string programDir, std::function<std::unique_ptr<IWavOutput>()> output)
    : programDir_(std::move(programDir)), makeOutput_(std::move(output))
{
}

TPtVoice::~TPtVoice() = default;

void TPtVoice::Play(const std::string& prompt)
{
    if (!PtParams().EnableVoice) return;
    const std::string path = PromptFile(programDir_, PtParams().VoiceType, prompt);
    // A prompt without a recording is passed over silently, before a player is made for it.
    if (!os::FileExists(path)) return;
    // The player and its thread are created with the first prompt that can be played, so a
    // terminal with voice switched off starts neither.
    if (!player_) player_ = std::make_unique<TSoundPlayer>(makeOutput_ ? makeOutput_() : MakeWavOutput());
    player_->Enqueue(path);
}

}  // namespace station::terminal
