// The automation window's placement; see pa_runtime.h.
#include "devices/station/tanks/pa_runtime.h"

#include <exception>

#include "core/base/runtime/log.h"
#include "core/text/ini_sections.h"

namespace devices {

// Stored numbers come back as they are, with no range check, so a negative Left reaches the caller
// unchanged. The size defaults to what the caller passes: with 800 by 600 given and no Width key,
// the width stays 800.
TPARuntimePlacement TPARuntimeSettings::Load(int currentWidth, int currentHeight) const
{
    core::TIniSections ini;
    core::TIniSections::LoadFile(file_, ini);
    TPARuntimePlacement p;
    p.left = ini.ReadInteger(kPARuntimeSection, "Left", 0);
    p.top = ini.ReadInteger(kPARuntimeSection, "Top", 0);
    p.width = ini.ReadInteger(kPARuntimeSection, "Width", currentWidth);
    p.height = ini.ReadInteger(kPARuntimeSection, "Height", currentHeight);
    p.minimized = ini.ReadBool(kPARuntimeSection, "Minimized", false);
    p.showSecondLevel = ini.ReadBool(kPARuntimeSection, "ShowSecondLevel", false);
    return p;
}

// The private template is defined here and not in the header, so it can be used by the writers
// below but not from another source file.
template <class Fill>
void TPARuntimeSettings::Write(const Fill& fill) const
{
    // The file also holds the controller's tables: read whole, one group
    // of keys changed, written whole.
    core::TIniSections ini;
    core::TIniSections::LoadFile(file_, ini);
    fill(ini);
    // A std::exception from the save ends here as a log line, so the writers below return normally
    // and the window's handlers need no error path.
    try {
        ini.SaveFile(file_);
    } catch (const std::exception& e) {
        core::Log("PACR", std::string("Не удалось сохранить положение окна: ") + e.what());
    }
}

void TPARuntimeSettings::WritePosition(int left, int top) const
{
    // Both coordinates change in one pass, so a move costs one save and never stores a new Left
    // beside an old Top.
    Write([&](core::TIniSections& ini) {
        ini.WriteInteger(kPARuntimeSection, "Left", left);
        ini.WriteInteger(kPARuntimeSection, "Top", top);
    });
}

void TPARuntimeSettings::WriteSize(int width, int height) const
{
    Write([&](core::TIniSections& ini) {
        ini.WriteInteger(kPARuntimeSection, "Width", width);
        ini.WriteInteger(kPARuntimeSection, "Height", height);
    });
}

void TPARuntimeSettings::WriteMinimized(bool minimized) const
{
    Write([&](core::TIniSections& ini) { ini.WriteBool(kPARuntimeSection, "Minimized", minimized); });
}

void TPARuntimeSettings::WriteShowSecondLevel(bool shown) const
{
    Write([&](core::TIniSections& ini) { ini.WriteBool(kPARuntimeSection, "ShowSecondLevel", shown); });
}

}  // namespace devices
