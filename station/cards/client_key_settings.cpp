#include "station/cards/client_key_settings.h"

#include <cstdint>

#include "core/office/key_settings.h"
#include "data/events/event_values.h"
#include "station/cards/client_finance.h"

namespace station {

void ApplyClientKeySettings()
{
    if (const auto text = core::KeySetting(core::kClientFinanceKeySetting)) {
        const std::optional<std::uint64_t> key = core::ParseHexKey(*text, 16);
        if (!key)
            core::LogBadKeySetting(core::kClientFinanceKeySetting, "нужно 16 шестнадцатеричных цифр");
        else if (*key == 0)
            core::LogBadKeySetting(core::kClientFinanceKeySetting, "нулевой ключ");
        else
            SetClientFinanceKey(static_cast<std::uint32_t>(*key), static_cast<std::uint32_t>(*key >> 32));
    }
    if (const auto text = core::KeySetting(core::kAccountPinMultiplierSetting)) {
        const std::optional<std::uint64_t> multiplier = core::ParseHexKey(*text, 8);
        if (!multiplier)
            core::LogBadKeySetting(core::kAccountPinMultiplierSetting, "нужно 8 шестнадцатеричных цифр");
        else if (*multiplier == 0)
            core::LogBadKeySetting(core::kAccountPinMultiplierSetting, "нулевой множитель");
        else
            data::SetAccountPinMultiplier(static_cast<std::uint32_t>(*multiplier));
    }
}

}  // namespace station
