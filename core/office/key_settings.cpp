/*
 * Fetches installation settings as trimmed text, parses hexadecimal keys from text and hands the
 * top-up key to the code that uses it. A missing setting is passed over silently, while a refused
 * one is logged by name and the program carries on.
 */
#include "core/office/key_settings.h"

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "core/office/topup_codes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

std::optional<std::string> KeySetting(const char* name)
{
    const std::string value = rtl::text::Trim(InstallationSetting(name));
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseHexKey(std::string_view text, int digits)
{
    // The length is checked before the loop, so with digits up to 16 the shifts below lose no
    // bits.
    if (static_cast<int>(text.size()) != digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 + 15 = 31.
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

void LogBadKeySetting(const char* name, const std::string& reason)
{
    // The value itself is a secret: only its name and what is wrong.
    Log("APP", std::string("Настройка ") + name + " не принята (" + reason + "): используется встроенный ключ");
}

void ApplyTopUpKeySetting()
{
    const std::optional<std::string> key = KeySetting(kTopUpKeySetting);
    if (!key)
        return;
    try {
        SetTopUpKey(*key);
    } catch (const rtl::Exception& e) {
        LogBadKeySetting(kTopUpKeySetting, e.Message());
    }
}

}  // namespace core
