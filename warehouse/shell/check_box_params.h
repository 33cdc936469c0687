// The check-box parameter dialog's logic: a list of named parameters shown
// as check boxes (or as option buttons in single-choice mode) under the
// root "Параметры", each optionally remembered in a registry value.
//
// The window (ui/) is a port: it shows a TCheckBoxParamState, forwards
// clicks to Click and says whether "Ок" was pressed. The registry values
// are written as integers 0 and 1, as the programs' other Boolean values.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace os {
class TRegistry;
}

namespace warehouse {

// The answer: one flag per parameter.
using TCheckParams = std::vector<bool>;

// The state images of the tree's nodes.
inline constexpr int kStateUnchecked = 1, kStateChecked = 2;
inline constexpr int kStateOptionOff = 4, kStateOptionOn = 5;

struct TCheckBoxParamState {
    std::string caption;
    std::string info;
    std::vector<std::string> names;
    std::vector<bool> checked;
    bool singleChoice = false;

    // The state image of parameter i.
    int StateImage(std::size_t i) const;
    // A click on parameter `index` (-1: the root): in single-choice mode
    // every other parameter is cleared first; a click on the state image
    // toggles the parameter.
    void Click(int index, bool onStateImage);
};

// True when "Ок" was pressed; the window may change `checked` through Click.
using TCheckBoxParamWindow = std::function<bool(TCheckBoxParamState& state)>;

// Parameter i is remembered under valueNames[i] when the list is that
// long; key is the open registry key (null: nothing remembered). The
// answer is emptied first and filled on "Ок" only.
bool ShowCheckBoxParam(const TCheckBoxParamWindow& window, const std::string& caption, const std::string& info,
                       const std::vector<std::string>& names, os::TRegistry* key,
                       const std::vector<std::string>& valueNames, TCheckParams& answer, bool singleChoice);
// A parameter's remembered state without asking: false when the key is
// null or the value is absent or not an integer.
bool RememberedCheckParam(os::TRegistry* key, const std::string& valueName);
// One parameter, multiple-choice: true on "Ок"; answer is its state,
// false on cancel.
bool ShowCheckBoxParam(const TCheckBoxParamWindow& window, const std::string& caption, const std::string& info,
                       const std::string& name, os::TRegistry* key, const std::string& valueName, bool& answer);

}  // namespace warehouse
