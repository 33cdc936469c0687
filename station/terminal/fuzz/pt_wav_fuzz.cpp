// Fuzz target for the voice prompts' .wav files: any bytes are refused with
// a reason or give whole frames of a supported PCM format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/terminal/pt_voice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    station::terminal::TWavSound sound;
    std::string why;
    if (!station::terminal::ReadWav(std::string(reinterpret_cast<const char*>(data), size), sound, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if ((sound.channels != 1 && sound.channels != 2) || (sound.bits != 8 && sound.bits != 16)) std::abort();
    if (sound.samples.size() % (sound.channels * (sound.bits / 8)) != 0 || sound.samples.size() > size) std::abort();
    return 0;
}
