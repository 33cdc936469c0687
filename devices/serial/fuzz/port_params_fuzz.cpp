// Fuzz target for the texts a device's settings hold: parameter strings
// (reading, editing, the serial line keys), port addresses with their
// channel and integer lists. The input is split at its first zero byte: the
// parameter or port text, then the channel text. Nothing may fail but by
// rtl::Exception where the function says it raises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devices/serial/app_utils.h"
#include "devices/serial/param_string.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string_view text = input.substr(0, zero);
    const std::string_view channel = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    const core::TParametersString read{std::string(text)};
    (void)read.GetParam("b");
    (void)read.HasParam("nm");
    (void)read.GetIntParam("to", 300);

    serial::TAddParamsString edit{std::string(text)};
    (void)edit.TakeBool("nm");
    (void)edit.TakeInt("b", 9600);
    (void)edit.TakeChar("p", U'n');
    (void)edit.TakeFloat("k", 1.5);
    (void)edit.TakeFloatStr("f", 0);
    edit.PutInt("b", 19200, 9600);
    edit.SetParam("zz", channel);
    edit.PutStr("s", text, "");
    // What SetParam stored reads back unless the key was already taken by
    // an item that matches first. A value ending in a backslash has no
    // stored form once an item follows it ("\;" is the escape of ";"), so
    // the check skips it.
    if (!read.HasParam("zz") && !channel.ends_with('\\') && edit.GetParam("zz") != channel)
        std::abort();

    const serial::TLineParams defaults;
    const serial::TParsedLineParams parsed = serial::ParseAddParams(text, defaults);
    (void)serial::BuildAddParams(parsed.Rest, parsed.Values, defaults);
    (void)serial::FormatLineParams(parsed.Values);

    serial::TComPortParams port;
    try {
        (void)serial::ExtractComPortParams(text, channel, port);
    } catch (const rtl::Exception&) {
    }
    (void)serial::StrToIntList(text);
    (void)serial::StrToIntList(channel);
    return 0;
}
