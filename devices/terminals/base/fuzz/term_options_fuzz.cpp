// Fuzz target for the terminal's option word: the input is the parameter
// text of the terminal settings file. Parsing never raises, the remaining
// text holds none of the four option keys, and parsing that text again
// gives every option set (a text without the word).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/serial/param_string.h"
#include "devices/terminals/base/term_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    terminals::TTermOptions options{};
    std::string rest;
    terminals::ParseTermOptionFlags(text, options, rest);
    const serial::TParametersString left(rest);
    for (const char* key : {"pcf", "pmb", "cmb", "tb"})
        if (left.HasParam(key)) std::abort();
    terminals::TTermOptions again{};
    std::string restAgain;
    terminals::ParseTermOptionFlags(rest, again, restAgain);
    for (bool option : again)
        if (!option) std::abort();
    return 0;
}
