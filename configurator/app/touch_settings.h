// The touch-screen settings of every workstation (TTouchConfigForm's
// rules without a display): one TWSSettings a workstation, edited in
// memory while the window is open and written when the main window
// closes outside view-only mode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace configurator {

inline constexpr std::uint32_t kMainTouchOption = 0x40000008;
inline constexpr std::uint32_t kDefaultTouchColour = 0x800080;

struct TWSSettings {
    std::int32_t WSID = 0;
    bool ApplyToAll = false;
    bool UseTouchScreen = false;
    bool ShowShortcuts = false;
    std::uint32_t BrushColor = kDefaultTouchColour;
    // The quick-pick lists (ManualSet rows); a null value stays null.
    std::vector<std::optional<double>> DoseTable;
    std::vector<std::optional<double>> CostTable;

    // From the station database through the process's adapter.
    void Load();
    // mainTouch: the main workstation's touch option as the option tree
    // holds it (read for WSID 0 only).
    void Save(bool mainTouch) const;
};

class TTouchConfigLogic {
public:
    // The main workstation's option as the main window's option tree holds
    // it, read and set there.
    struct TMainOption {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    TTouchConfigLogic(bool viewOnly, TMainOption mainOption);

    // FormCreate: "0: Основное рабочее место." and one item a workstation.
    void Create();
    std::string Caption() const { return "Конфигурация: Основное рабочее место."; }
    const std::vector<std::string>& Items() const { return items_; }
    std::vector<TWSSettings>& Settings() { return settings_; }
    int Selected() const { return selected_; }
    void Select(int index);
    TWSSettings& Current() { return settings_.at(static_cast<std::size_t>(selected_)); }

    // What the window shows for the selected workstation.
    bool TouchChecked() const;
    bool ShortcutsEnabled() const { return TouchChecked(); }
    bool ApplyToAllEnabled() const { return selected_ == 0; }

    // The check boxes; the two flags are refused in view-only mode with
    // "Изменять флаги нельзя." and the silent abort.
    void SetTouch(bool checked);
    void SetShortcuts(bool checked);
    void SetApplyToAll(bool checked) { Current().ApplyToAll = checked; }
    void SetColour(std::uint32_t colour) { Current().BrushColor = colour; }

    // Every workstation in list order.
    void SaveAll() const;

private:
    bool viewOnly_;
    TMainOption main_;
    std::vector<TWSSettings> settings_;
    std::vector<std::string> items_;
    int selected_ = 0;
};

}  // namespace configurator
