// Arbitrary bytes as a Firebird settings file and as an SQL trace line: the
// reader never fails on its text, the local server's place is a usable
// port or a refusal, and masking a masked line changes nothing.
#include <cstdint>
#include <string>

#include "data/firebird/fb_settings.h"
#include "data/firebird/installation_firebird.h"
#include "data/firebird/ib_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const data::FirebirdLogin login = data::ParseFirebirdSettings(text);
    if (login.password.size() > text.size())
        __builtin_trap();
    // The local server's place: a port or a refusal, never anything else.
    try {
        const data::LocalFirebirdServer server = data::ParseLocalServerSettings(text, "/st/trade.ini");
        if (server.port == 0 || server.port == 3050 || server.root.empty())
            __builtin_trap();
    } catch (const data::EFirebirdSettingsError&) {
    }
    const std::string masked = data::MaskSqlPasswords(text);
    if (data::MaskSqlPasswords(masked) != masked)
        __builtin_trap();
    return 0;
}
