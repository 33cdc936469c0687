#include "warehouse/shell/check_box_params.h"

#include "platform/os/registry.h"

namespace warehouse {

int TCheckBoxParamState::StateImage(std::size_t i) const
{
    const bool on = i < checked.size() && checked[i];
    if (singleChoice)
        return on ? kStateOptionOn : kStateOptionOff;
    return on ? kStateChecked : kStateUnchecked;
}

void TCheckBoxParamState::Click(int index, bool onStateImage)
{
    if (singleChoice)
        for (std::size_t i = 0; i < checked.size(); ++i)
            if (static_cast<int>(i) != index)
                checked[i] = false;
    if (onStateImage && index >= 0 && static_cast<std::size_t>(index) < checked.size())
        checked[static_cast<std::size_t>(index)] = !checked[static_cast<std::size_t>(index)];
}

bool RememberedCheckParam(os::TRegistry* key, const std::string& valueName)
{
    if (!key || valueName.empty())
        return false;
    try {
        return key->ValueExists(valueName) && key->ReadInteger(valueName) != 0;
    } catch (...) {
        return false;  // a value of another type is no answer
    }
}

bool ShowCheckBoxParam(const TCheckBoxParamWindow& window, const std::string& caption, const std::string& info,
                       const std::vector<std::string>& names, os::TRegistry* key,
                       const std::vector<std::string>& valueNames, TCheckParams& answer, bool singleChoice)
{
    answer.clear();
    TCheckBoxParamState state{caption, info, names, std::vector<bool>(names.size(), false), singleChoice};
    for (std::size_t i = 0; i < names.size() && i < valueNames.size(); ++i)
        state.checked[i] = RememberedCheckParam(key, valueNames[i]);
    if (!window || !window(state))
        return false;
    answer = state.checked;
    if (key)
        for (std::size_t i = 0; i < names.size() && i < valueNames.size(); ++i)
            if (!valueNames[i].empty())
                key->WriteInteger(valueNames[i], answer[i] ? 1 : 0);
    return true;
}

bool ShowCheckBoxParam(const TCheckBoxParamWindow& window, const std::string& caption, const std::string& info,
                       const std::string& name, os::TRegistry* key, const std::string& valueName, bool& answer)
{
    TCheckParams params;
    const bool ok = ShowCheckBoxParam(window, caption, info, {name}, key, {valueName}, params, false);
    answer = ok && params[0];
    return ok;
}

}  // namespace warehouse
