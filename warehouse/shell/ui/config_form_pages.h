// What the scales room puts into the settings window "Настройки": the page
// of data-collection terminals and the label scale's settings dialog. The
// settings window (the catalogue room) hosts them; the scales room
// registers them at start-up. Until it does, the terminals tab holds no
// page and a scale's parameters cannot be edited (the window says so).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace warehouse {

// A page the settings window hosts on its tab: its widget, owned by the
// given parent, and what the window's OK saves (Cancel saves nothing).
class IConfigFormPage {
public:
    virtual ~IConfigFormPage() = default;
    virtual QWidget* Widget() = 0;
    // Raises with the reason when the page cannot save; the window stays.
    virtual void Save() = 0;
};

using TConfigFormPageFactory = std::function<std::unique_ptr<IConfigFormPage>(QWidget* parent)>;
// "Настройки весов" for a scale of that driver type (1 "ВП-6Ф", 2 "Штрих М")
// over its parameter string: the new string when confirmed.
using TScalesParamsEditor =
    std::function<std::optional<std::string>(int driverType, const std::string& params, QWidget* parent)>;

// Each registration returns the previous one (empty: none).
TConfigFormPageFactory SetDctTerminalsPageFactory(TConfigFormPageFactory factory);
TConfigFormPageFactory DctTerminalsPageFactory();
TScalesParamsEditor SetScalesParamsEditor(TScalesParamsEditor editor);
TScalesParamsEditor ScalesParamsEditor();

}  // namespace warehouse
