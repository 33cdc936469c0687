// The station page's "Архивирование" sheet and the tool bar's
// "Импортировать", without a display: the archiving settings as the
// sheet's edits hold them, their checks on leaving the page, the folder
// and background period checks, and the import of a configuration package
// from a folder through the installer service
// (core/office/config_package_installer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/archive/archiving_params.h"

namespace configurator {

struct TArchivingSheet {
    std::vector<std::string> folders;
    std::string maxRelays;  // "Максимальное число хранимых архивов:"
    std::string minFreeMb;  // "Минимальный объём свободного места на диске, в Мб:"
    bool external = false;
    std::string packCmd, unpackCmd;
};

// The edits of the sheet from the settings (loaded == false: they could not
// be read: built-in packer, 31 shifts and 16 MB).
TArchivingSheet ArchivingSheetFrom(const data::TArchivingParams& params, bool loaded);

enum class TSheetField { None, PackCmd, UnpackCmd, MaxRelays, MinFree };
struct TSheetError {
    TSheetField field = TSheetField::None;
    std::string text;  // caption "Ошибка"
};
// Checks the edits and, when they pass, puts them into params.
TSheetError ArchivingSheetTo(const TArchivingSheet& sheet, data::TArchivingParams& params);

// A folder for archives: empty when it may be added; else the refusal
// (caption "Неправильный каталог архива"). probeError gets the text of a
// failed test file ("tst"), to be confirmed (caption "Подтвердите").
std::string RefusedArchivingFolder(const std::string& folder);
std::string ProbeArchivingFolder(const std::string& folder);

// The background period edit on leaving it: an error (focus back), a
// warning, or nothing.
struct TPeriodCheck {
    std::string error;    // caption "Ошибка"
    std::string warning;  // caption "Предупреждение"
};
TPeriodCheck CheckBackgroundPeriod(const std::string& text);

// The external packer samples of the "?" button.
struct TPackerSample {
    const char* name;
    const char* pack;
    const char* unpack;
};
const std::vector<TPackerSample>& PackerSamples();

struct TImportHooks {
    std::function<void()> postTables;     // every open table posted first
    std::function<void()> refreshTables;  // after a successful install
    std::function<void()> fillVersions;
};
struct TImportResult {
    bool ok = false;
    std::string text;     // the box's text
    std::string caption;  // "Ошибка" or "Информация"
};
// Installs "config.<station code>" of the folder.
TImportResult ImportConfiguration(const std::string& folder, std::int32_t stationCode, const TImportHooks& hooks);

}  // namespace configurator
